/*
 * Tests how a vehicle-layout request is keyed, validated and serialised, and how a reply merges,
 * normalises and finishes. Request tests build a stopover from ISO strings and compare the derived
 * values directly. Reply tests feed answers in, either by calling the reply themselves or through
 * fake backends that answer from timers, and then read the merged stopover, the error and the
 * signals. Coach lists travel as compact strings, parsed on the way in and rendered again for
 * comparison. Where fake backends are used, the queries are started first, then the pending count
 * is set, and only then does the event loop run, so no answer can arrive before the count is
 * known.
 */
#include "testmain.h"

#include <abstractbackend.h>
#include <line.h>
#include <location.h>
#include <locationutil.h>
#include <platform.h>
#include <platformsection.h>
#include <route.h>
#include <stopover.h>
#include <vehicle.h>
#include <vehiclelayoutreply.h>
#include <vehiclelayoutrequest.h>
#include <vehiclesection.h>

#include <QDir>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

using namespace Velmora;

namespace {

/** A stopover as a vehicle-layout request names it; empty arguments leave the field unset. */
Stopover makeStopover(const QString &departure, const QString &arrival, const QString &lineName,
                      const Location &stop = {})
{
    // Fields are set only for non-empty arguments, so a row with an empty departure yields an
    // invalid QDateTime, which is what the arrival fallback and the validity rows depend on.
    Stopover s;
    if (!departure.isEmpty()) {
        // Qt::ISODate keeps a trailing "Z" or an offset such as "+01:00" in the value, so the rows
        // name exact instants and don't depend on the time zone of the machine.
        s.setScheduledDepartureTime(QDateTime::fromString(departure, Qt::ISODate));
    }
    if (!arrival.isEmpty()) {
        s.setScheduledArrivalTime(QDateTime::fromString(arrival, Qt::ISODate));
    }
    // The line name sits two levels down, in the line of the route. The objects are filled from
    // the inside out, and each is set on its parent only once it is complete.
    Line line;
    line.setName(lineName);
    Route route;
    route.setLine(line);
    s.setRoute(route);
    s.setStopPoint(stop);
    return s;
}

// A stop with a coordinate. The name is the same for every such stop, so two of them differ only
// by latitude and longitude.
Location makeStop(float latitude, float longitude)
{
    Location stop;
    stop.setName(QStringLiteral("Hauptbahnhof"));
    stop.setCoordinate(latitude, longitude);
    return stop;
}

// A stop with a name and no coordinate, for the case where the location part of a key can't be
// built from latitude and longitude.
Location namedStop(const QString &name)
{
    Location stop;
    stop.setName(name);
    return stop;
}

/** A backend that answers its query later from the event loop with a planned layout or error. */
class FakeBackend : public AbstractBackend
{
public:
    // The id is set in the constructor because the log test looks for it in the message text.
    explicit FakeBackend(const QString &id) { setBackendId(id); }

    bool queryVehicleLayout(const VehicleLayoutRequest &, VehicleLayoutReply *reply,
                            QNetworkAccessManager *) const override
    {
        // The reply is the timer's context object, so the answer is dropped if the reply is
        // destroyed first. The backend is captured as a bare pointer and has to stay alive and at
        // the same address until the timer has fired. Even a delay of 0 answers only once the
        // event loop runs.
        QTimer::singleShot(delay, reply, [this, reply]() {
            // The plan is read when the timer fires, not when the query starts. Each query gives
            // exactly one answer, a result or an error, which is what the reply's pending count
            // relies on.
            if (error == Reply::NoError) {
                reply->appendResult(result);
            } else {
                reply->reportBackendError(this, error, message);
            }
        });
        // True means a query was started and an answer will follow. The tests add up these return
        // values to get the pending count.
        return true;
    }

    // With the defaults a backend answers on the next pass of the event loop with an empty
    // stopover and no error. Tests change these fields before the event loop runs.
    Reply::Error error = Reply::NoError;
    QString message;
    Stopover result;
    int delay = 0;
};

/** The Manager sets the pending count once its fan-out is done; tests play the Manager. */
class TestReply : public VehicleLayoutReply
{
public:
    using Reply::setPendingQueryCount;
    using VehicleLayoutReply::VehicleLayoutReply;
};

// Sections are written as "name:type:begin:sides" (type E engine, W power car, C control car, P passenger
// car, R restaurant car; sides "FB", "F", "B" or "-"), results as "name:type:sides".

VehicleSection::Type typeFromLetter(QChar c)
{
    // toLatin1() gives 0 for characters outside Latin-1, so these end up as UnknownType like any
    // unlisted letter.
    switch (c.toLatin1()) {
    case 'E':
        return VehicleSection::Engine;
    case 'W':
        return VehicleSection::PowerCar;
    case 'C':
        return VehicleSection::ControlCar;
    case 'P':
        return VehicleSection::PassengerCar;
    case 'R':
        return VehicleSection::RestaurantCar;
    }
    return VehicleSection::UnknownType;
}

// The inverse of typeFromLetter() for the five listed types. Everything else becomes 'U', which
// typeFromLetter() maps back to UnknownType, so an unexpected type shows up in a comparison
// instead of passing for a known one.
QChar letterFromType(VehicleSection::Type type)
{
    switch (type) {
    case VehicleSection::Engine:
        return QLatin1Char('E');
    case VehicleSection::PowerCar:
        return QLatin1Char('W');
    case VehicleSection::ControlCar:
        return QLatin1Char('C');
    case VehicleSection::PassengerCar:
        return QLatin1Char('P');
    case VehicleSection::RestaurantCar:
        return QLatin1Char('R');
    default:
        return QLatin1Char('U');
    }
}

// Turns one "name:type:begin:sides" string into a section. "3:P:0.6:FB" gives a passenger car
// named 3 that begins at 0.6 and is open at both ends. Names can't contain a colon, and the type
// field must not be empty because its first character is read unconditionally.
VehicleSection parseSection(const QString &description)
{
    const auto parts = description.split(QLatin1Char(':'));
    Q_ASSERT(parts.size() == 4);
    VehicleSection section;
    section.setName(parts[0]);
    section.setType(typeFromLetter(parts[1].at(0)));
    // toFloat() also accepts "nan", which one normalisation row uses, and returns 0 for text it
    // can't parse, so a typo in a row would silently place the coach at the start of the platform.
    section.setPlatformPositionBegin(parts[2].toFloat());
    // The flags start out empty and are added letter by letter, so "-" needs no branch of its own:
    // it contains neither F nor B and leaves both ends closed.
    VehicleSection::Sides sides;
    if (parts[3].contains(QLatin1Char('F'))) {
        sides |= VehicleSection::Front;
    }
    if (parts[3].contains(QLatin1Char('B'))) {
        sides |= VehicleSection::Back;
    }
    section.setConnectedSides(sides);
    return section;
}

// Renders a section for comparison as "name:type:sides". The position is left out on purpose: the
// order of the list already shows the result of sorting, and the expected strings stay short.
QString describe(const VehicleSection &section)
{
    QString sides;
    if (section.connectedSides() & VehicleSection::Front) {
        sides += QLatin1Char('F');
    }
    if (section.connectedSides() & VehicleSection::Back) {
        sides += QLatin1Char('B');
    }
    // A closed coach is written as "-" so that the third field is never empty and matches the
    // notation used for input.
    if (sides.isEmpty()) {
        sides = QStringLiteral("-");
    }
    return section.name() + QLatin1Char(':') + letterFromType(section.type()) + QLatin1Char(':') + sides;
}

// Builds what a backend would deliver: a stopover with nothing but a vehicle layout, its sections
// in exactly the order given. Sorting and closing of ends is left to the reply under test.
Stopover stopoverWithLayout(const QStringList &sections, Vehicle::Direction direction)
{
    std::vector<VehicleSection> list;
    list.reserve(sections.size());
    for (const auto &s : sections) {
        list.push_back(parseSection(s));
    }
    Vehicle vehicle;
    vehicle.setDirection(direction);
    vehicle.setSections(std::move(list));
    Stopover stopover;
    stopover.setVehicleLayout(vehicle);
    return stopover;
}

// The directory whose absence shows that a reply wrote no cache entry. The check needs it to be
// absent when the test starts, since it can't tell an old directory from a new one.
QString cacheBaseDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
        QLatin1String("/org.zanthe.velmora/backends/");
}

/** Collects what goes to the library's logging category while alive. */
class LogCapture
{
public:
    // The list is emptied first because it is shared by all instances and still holds what an
    // earlier capture collected. The filter rule is in place before the handler, so debug output
    // of the category is already enabled when capturing begins.
    LogCapture()
    {
        s_messages.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("org.zanthe.velmora.debug=true"));
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    // Puts the previous handler back and drops the filter rule. As this runs on scope exit, it
    // also happens when a failing QCOMPARE returns early from the test function.
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    QStringList messages() const { return s_messages; }

private:
    // Qt takes a plain function pointer as message handler, so this has to be static and can't
    // reach an instance. Messages are not passed on to the previous handler: those of other
    // categories are dropped while a capture is active.
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (context.category && qstrcmp(context.category, "org.zanthe.velmora") == 0) {
            s_messages.push_back(message);
        }
    }
    // Static because the handler has no instance to write to. Two captures alive at the same time
    // would therefore share, and clear, one list.
    static QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};
QStringList LogCapture::s_messages;

} // namespace

// Each private slot is a test function that QtTest finds through the meta-object. A slot with the
// suffix _data fills the table for the function of the same name, which then runs once per row and
// reads its columns with QFETCH. The column names and types in both must match. Every test builds
// its own request or reply, so they don't depend on the order they run in.
class VehicleLayoutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The expected keys read minute_location_line. The minute is the count of whole minutes since
    // the epoch, and the location part is the coordinate in millionths of a degree, so 52.52 and
    // 13.405 become 52520000x13405000.
    void cacheKey_data()
    {
        QTest::addColumn<QString>("departure");
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<QString>("lineName");
        QTest::addColumn<QString>("expected");

        // 2024-03-01T10:00:00Z is 1709287200 s, minute 28488120.
        QTest::newRow("departure") << QStringLiteral("2024-03-01T10:00:00Z") << QString() << QStringLiteral("ICE 123")
                                   << QStringLiteral("28488120_52520000x13405000_ICE 123");
        // 59 seconds later is 1709287259 s, which is still minute 28488120 when divided by 60 and
        // cut off. Rounding would give 28488121 and split one departure over two keys.
        QTest::newRow("seconds cut off") << QStringLiteral("2024-03-01T10:00:59Z") << QString()
                                         << QStringLiteral("ICE 123")
                                         << QStringLiteral("28488120_52520000x13405000_ICE 123");
        // The two times lie five minutes apart so that the key tells which one was used: 28488125
        // is the departure, 28488120 would be the arrival.
        QTest::newRow("departure wins over arrival")
            << QStringLiteral("2024-03-01T10:05:00Z") << QStringLiteral("2024-03-01T10:00:00Z")
            << QStringLiteral("ICE 123") << QStringLiteral("28488125_52520000x13405000_ICE 123");
        QTest::newRow("arrival fallback")
            << QString() << QStringLiteral("2024-03-01T10:00:00Z") << QStringLiteral("ICE 123")
            << QStringLiteral("28488120_52520000x13405000_ICE 123");
        // 11:00 at +01:00 is 10:00 UTC and has to give minute 28488120 again. Using the local
        // clock time would give 28488180.
        QTest::newRow("offset time counts as UTC instant")
            << QStringLiteral("2024-03-01T11:00:00+01:00") << QString() << QStringLiteral("RE 1")
            << QStringLiteral("28488120_52520000x13405000_RE 1");
        // Without a line name the separator goes as well, so the key ends after the location.
        QTest::newRow("without line name") << QStringLiteral("2024-03-01T10:00:00Z") << QString() << QString()
                                           << QStringLiteral("28488120_52520000x13405000");
        // Space, slash and umlaut pass into the key unescaped. A caller that needs a restricted
        // character set has to encode the key itself.
        QTest::newRow("line name used as it is")
            << QStringLiteral("2024-03-01T10:00:00Z") << QString() << QStringLiteral("S 1/2 ä")
            << QStringLiteral("28488120_52520000x13405000_S 1/2 ä");
        // With neither time the minute part is 0. The key is still well formed, although such a
        // request does not count as valid.
        QTest::newRow("no time at all") << QString() << QString() << QStringLiteral("ICE 123")
                                        << QStringLiteral("0_52520000x13405000_ICE 123");
    }
    void cacheKey()
    {
        QFETCH(QString, departure);
        QFETCH(QString, arrival);
        QFETCH(QString, lineName);
        QFETCH(QString, expected);
        const VehicleLayoutRequest request(makeStopover(departure, arrival, lineName, makeStop(52.52f, 13.405f)));
        QCOMPARE(request.cacheKey(), expected);
    }

    void cacheKeyWithoutCoordinate()
    {
        // The location part is whatever the location key is, also the hashed form of a stop without coordinate.
        const Location stop = namedStop(QStringLiteral("Bahnhof Süd"));
        const VehicleLayoutRequest request(
            makeStopover(QStringLiteral("2024-03-01T10:00:00Z"), QString(), QStringLiteral("IC 5"), stop));
        // The location part is taken from LocationUtil instead of being spelled out, so this test
        // pins how the parts are joined and not the form of the hash.
        QCOMPARE(request.cacheKey(),
                 QStringLiteral("28488120_") + LocationUtil::cacheKey(stop) + QStringLiteral("_IC 5"));
    }

    // Each row holds two stopovers that differ in one respect and states whether they may share a
    // key. A shared key for different trains would let one train's cached layout be returned for
    // another.
    void cacheKeysApart_data()
    {
        QTest::addColumn<Stopover>("lhs");
        QTest::addColumn<Stopover>("rhs");
        QTest::addColumn<bool>("sameKey");

        const auto stop = makeStop(48.137154f, 11.576124f);
        const auto ten = QStringLiteral("2024-03-01T10:00:00Z");
        QTest::newRow("two trains at one stop in one minute")
            << makeStopover(ten, QString(), QStringLiteral("ICE 599"), stop)
            << makeStopover(ten, QString(), QStringLiteral("RE 4011"), stop) << false;
        // Trains that end here have no departure, so time comes from the arrival and only the line
        // name tells the two apart.
        QTest::newRow("two trains ending at one stop")
            << makeStopover(QString(), ten, QStringLiteral("ICE 599"), stop)
            << makeStopover(QString(), ten, QStringLiteral("RE 4011"), stop) << false;
        // The keys hold minutes 28488120 and 28488121. If the arrival were ignored, both would
        // fall back to 0 and collide, since line and stop are the same.
        QTest::newRow("terminating trains a minute apart")
            << makeStopover(QString(), ten, QStringLiteral("ICE 599"), stop)
            << makeStopover(QString(), QStringLiteral("2024-03-01T10:01:00Z"), QStringLiteral("ICE 599"), stop)
            << false;
        QTest::newRow("same train, other stop")
            << makeStopover(ten, QString(), QStringLiteral("ICE 599"), stop)
            << makeStopover(ten, QString(), QStringLiteral("ICE 599"), makeStop(52.52f, 13.405f)) << false;
        QTest::newRow("same train within the minute")
            << makeStopover(ten, QString(), QStringLiteral("ICE 599"), stop)
            << makeStopover(QStringLiteral("2024-03-01T10:00:30Z"), QString(), QStringLiteral("ICE 599"), stop) << true;
    }
    void cacheKeysApart()
    {
        QFETCH(Stopover, lhs);
        QFETCH(Stopover, rhs);
        QFETCH(bool, sameKey);
        // Compares the equality of the keys with the expected flag, so one check covers both the
        // rows that must differ and the one that must match.
        QCOMPARE(VehicleLayoutRequest(lhs).cacheKey() == VehicleLayoutRequest(rhs).cacheKey(), sameKey);
    }

    // The key describes the train at the stop, not who is asked. Restricting a request to certain
    // backends must leave it unchanged.
    void cacheKeyIgnoresBackends()
    {
        VehicleLayoutRequest a(makeStopover(QStringLiteral("2024-03-01T10:00:00Z"), QString(), QStringLiteral("IC 5"),
                                            makeStop(52.52f, 13.405f)));
        VehicleLayoutRequest b(a);
        b.setBackendIds({QStringLiteral("de_db")});
        QCOMPARE(a.cacheKey(), b.cacheKey());
    }

    // A valid request needs a line name and at least one of the two times. The rows cover each
    // time alone, both together, and each requirement missing.
    void validity_data()
    {
        QTest::addColumn<QString>("departure");
        QTest::addColumn<QString>("arrival");
        QTest::addColumn<QString>("lineName");
        QTest::addColumn<bool>("valid");

        const auto t = QStringLiteral("2024-03-01T10:00:00Z");
        QTest::newRow("departure and line") << t << QString() << QStringLiteral("ICE 1") << true;
        QTest::newRow("arrival only and line") << QString() << t << QStringLiteral("ICE 1") << true;
        QTest::newRow("both times and line") << t << t << QStringLiteral("ICE 1") << true;
        QTest::newRow("time without line name") << t << QString() << QString() << false;
        QTest::newRow("line without time") << QString() << QString() << QStringLiteral("ICE 1") << false;
        QTest::newRow("nothing") << QString() << QString() << QString() << false;
    }
    void validity()
    {
        QFETCH(QString, departure);
        QFETCH(QString, arrival);
        QFETCH(QString, lineName);
        QFETCH(bool, valid);
        QCOMPARE(VehicleLayoutRequest(makeStopover(departure, arrival, lineName)).isValid(), valid);
        // The stop point does not enter validity.
        QCOMPARE(VehicleLayoutRequest(makeStopover(departure, arrival, lineName, makeStop(1.0f, 2.0f))).isValid(),
                 valid);
    }

    // A default-constructed request is invalid but usable: the chain of getters down to the line
    // name works and ends in an empty string.
    void defaultRequest()
    {
        const VehicleLayoutRequest request;
        QVERIFY(!request.isValid());
        QVERIFY(request.backendIds().isEmpty());
        QVERIFY(request.stopover().route().line().name().isEmpty());
    }

    void valueSemantics()
    {
        const auto stopover = makeStopover(QStringLiteral("2024-03-01T10:00:00Z"), QString(), QStringLiteral("IC 5"));
        VehicleLayoutRequest original(stopover);
        original.setBackendIds({QStringLiteral("de_db")});

        // Both members of the copy are changed, then both objects are checked. If copies shared
        // their data without detaching on write, the original would now name RE 2 and at_oebb.
        VehicleLayoutRequest copy(original);
        copy.setStopover(makeStopover(QString(), QStringLiteral("2024-03-01T11:00:00Z"), QStringLiteral("RE 2")));
        copy.setBackendIds({QStringLiteral("at_oebb")});
        QCOMPARE(original.stopover().route().line().name(), QStringLiteral("IC 5"));
        QCOMPARE(original.backendIds(), QStringList {QStringLiteral("de_db")});
        QCOMPARE(copy.stopover().route().line().name(), QStringLiteral("RE 2"));
        QCOMPARE(copy.backendIds(), QStringList {QStringLiteral("at_oebb")});

        // Through QVariant and the introspectable property, as QML sees it.
        const QVariant v = original;
        QCOMPARE(v.metaType(), QMetaType::fromType<VehicleLayoutRequest>());
        const auto fromVariant = v.value<VehicleLayoutRequest>();
        QCOMPARE(fromVariant.cacheKey(), original.cacheKey());
        QCOMPARE(fromVariant.backendIds(), original.backendIds());

        const auto &mo = VehicleLayoutRequest::staticMetaObject;
        // The stopover is the only property. Backend ids are reachable from C++ but not through
        // the meta-object, so adding a property to the request means changing this count too.
        QCOMPARE(mo.propertyCount(), 1);
        const auto prop = mo.property(0);
        // QCOMPARE compares two C strings by content, not by pointer, so the literal can be used
        // directly.
        QCOMPARE(prop.name(), "stopover");
        QVERIFY(prop.isWritable());
        QVERIFY(prop.isStored());
        VehicleLayoutRequest written;
        // The write goes through the meta-object, as a script engine would do it, and is then read
        // back with the C++ getter to show that both reach the same data.
        QVERIFY(prop.writeOnGadget(&written, QVariant::fromValue(stopover)));
        QCOMPARE(written.stopover().route().line().name(), QStringLiteral("IC 5"));
    }

    void json()
    {
        const auto stopover = makeStopover(QStringLiteral("2024-03-01T10:00:00Z"), QString(), QStringLiteral("IC 5"),
                                           makeStop(52.52f, 13.405f));
        VehicleLayoutRequest request(stopover);
        // The ids are set here so that the key list checked below can show they are left out of
        // the JSON.
        request.setBackendIds({QStringLiteral("de_db")});
        const auto obj = VehicleLayoutRequest::toJson(request);
        QCOMPARE(obj.keys(), QStringList {QStringLiteral("stopover")});
        QCOMPARE(obj.value(QLatin1String("stopover")).toObject(), Stopover::toJson(stopover));

        // An empty request still names its (empty) stopover.
        const auto empty = VehicleLayoutRequest::toJson(VehicleLayoutRequest());
        QCOMPARE(empty.keys(), QStringList {QStringLiteral("stopover")});
        QCOMPARE(empty.value(QLatin1String("stopover")).toObject(), Stopover::toJson(Stopover()));
    }

    // The rows pin what a reply does to a delivered coach list. Coaches are sorted by platform
    // position, the outer ends of the train are closed, and a connection closed on one coach is
    // closed on its neighbour too. Engines are cut off on both sides, and a control car is closed
    // on its cab side. With a known direction, a passenger car at the head of the train becomes a
    // control car.
    void normalization_data()
    {
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("expected");

        const QString fb = QStringLiteral(":FB");
        // Delivered as 3, 1, 2 with begins 0.6, 0.0, 0.3. Sorting gives 1, 2, 3, then the front of
        // 1 and the back of 3 are closed because nothing follows there, while 2 keeps both sides.
        QTest::newRow("platform order, open ends closed")
            << QStringList {QStringLiteral("3:P:0.6:FB"), QStringLiteral("1:P:0.0:FB"), QStringLiteral("2:P:0.3:FB")}
            << int(Vehicle::UnknownDirection)
            << QStringList {QStringLiteral("1:P:B"), QStringLiteral("2:P:FB"), QStringLiteral("3:P:F")};
        QTest::newRow("forward: leading passenger car gets a cab")
            << QStringList {QStringLiteral("1:P:0:FB"), QStringLiteral("2:P:0.5:FB")} << int(Vehicle::Forward)
            << QStringList {QStringLiteral("1:C:B"), QStringLiteral("2:P:F")};
        // When running backward the last coach leads, so here 2 becomes the control car and 1
        // stays a passenger car. The connected sides are the same as in the forward row.
        QTest::newRow("backward: trailing passenger car gets a cab")
            << QStringList {QStringLiteral("1:P:0:FB"), QStringLiteral("2:P:0.5:FB")} << int(Vehicle::Backward)
            << QStringList {QStringLiteral("1:P:B"), QStringLiteral("2:C:F")};
        // The leading vehicle is already an engine, so no cab is needed and coach 2 keeps its
        // type. The engine has no passage, which closes its back and in turn the front of 2. As 2
        // is also the last coach, nothing stays open.
        QTest::newRow("forward behind an engine: types kept")
            << QStringList {QStringLiteral("1:E:0:FB"), QStringLiteral("2:P:0.5:FB")} << int(Vehicle::Forward)
            << QStringList {QStringLiteral("1:E:-"), QStringLiteral("2:P:-")};
        QTest::newRow("backward with a restaurant car at the end: types kept")
            << QStringList {QStringLiteral("1:P:0:FB"), QStringLiteral("2:R:0.5:FB")} << int(Vehicle::Backward)
            << QStringList {QStringLiteral("1:P:B"), QStringLiteral("2:R:F")};
        // The only coach is first and last at once: it gets the cab because it leads, and both its
        // ends are closed.
        QTest::newRow("single coach") << QStringList {QStringLiteral("1:P:0:FB")} << int(Vehicle::Forward)
                                      << QStringList {QStringLiteral("1:C:-")};
        // The engine splits the train into two walkable halves. Coaches 1 and 2 stay connected, as
        // do 4 and 5, but 2 loses its back and 4 its front, the sides that face the engine.
        QTest::newRow("engine in the middle")
            << QStringList {QStringLiteral("1:P:0:FB"), QStringLiteral("2:P:0.2:FB"), QStringLiteral("3:E:0.4:FB"),
                            QStringLiteral("4:P:0.6:FB"), QStringLiteral("5:P:0.8:FB")}
            << int(Vehicle::UnknownDirection)
            << QStringList {QStringLiteral("1:P:B"), QStringLiteral("2:P:F"), QStringLiteral("3:E:-"),
                            QStringLiteral("4:P:B"), QStringLiteral("5:P:F")};
        // Nobody can pass between two cabs. Coach 2 keeps only its front and 3 only its back, so
        // each control car stays connected to its own unit. The direction is unknown, so the outer
        // passenger cars are not turned into control cars.
        QTest::newRow("two coupled units meet cab to cab")
            << QStringList {QStringLiteral("1:P:0:FB"), QStringLiteral("2:C:0.25:FB"), QStringLiteral("3:C:0.5:FB"),
                            QStringLiteral("4:P:0.75:FB")}
            << int(Vehicle::UnknownDirection)
            << QStringList {QStringLiteral("1:P:B"), QStringLiteral("2:C:F"), QStringLiteral("3:C:B"),
                            QStringLiteral("4:P:F")};
        // A power car is not treated like an engine: its front stays open towards the control car.
        // The cab of coach 1 faces the outer end, so its back remains connected.
        QTest::newRow("power car after a cab that is closed forward stays connected")
            << QStringList {QStringLiteral("1:C:0:FB"), QStringLiteral("2:W:0.5:FB")} << int(Vehicle::UnknownDirection)
            << QStringList {QStringLiteral("1:C:B"), QStringLiteral("2:W:F")};
        // Coach 1 arrives without an open back. Its front is closed as the outer end, leaving "-",
        // and the front of 2 has to close to match. The link between 2 and 3 is not affected.
        QTest::newRow("closed back closes the next front")
            << QStringList {QStringLiteral("1:P:0:F"), QStringLiteral("2:P:0.5:FB"), QStringLiteral("3:P:0.9:FB")}
            << int(Vehicle::UnknownDirection)
            << QStringList {QStringLiteral("1:P:-"), QStringLiteral("2:P:B"), QStringLiteral("3:P:F")};
        // The same train with the information on the other side: 2 arrives without an open front,
        // so the back of 1 is closed. Both rows expect the same result, so it must not matter
        // which neighbour reports the closed passage.
        QTest::newRow("closed front closes the previous back")
            << QStringList {QStringLiteral("1:P:0:FB"), QStringLiteral("2:P:0.5:B"), QStringLiteral("3:P:0.9:FB")}
            << int(Vehicle::UnknownDirection)
            << QStringList {QStringLiteral("1:P:-"), QStringLiteral("2:P:B"), QStringLiteral("3:P:F")};

        // Without platform positions (all -1) the delivered order must survive sorting; enough coaches that
        // an unstable sort would not get away with it.
        QStringList unknown;
        QStringList unknownExpected;
        // The names run down from 40 to 1, so the delivered order is the reverse of the order by
        // number and any reordering by name would show as well. Coach 40 comes first and keeps
        // only its back, coach 1 comes last and keeps only its front.
        for (int i = 0; i < 40; ++i) {
            const auto name = QString::number(40 - i);
            unknown.push_back(name + QStringLiteral(":P:-1") + fb);
            unknownExpected.push_back(name +
                                      (i == 0        ? QStringLiteral(":P:B")
                                           : i == 39 ? QStringLiteral(":P:F")
                                                     : QStringLiteral(":P:FB")));
        }
        QTest::newRow("unknown positions keep delivered order")
            << unknown << int(Vehicle::UnknownDirection) << unknownExpected;
        // -1 is smaller than every real position, so x moves ahead of 1 and 2 although it was
        // delivered between them.
        QTest::newRow("unknown positions come first")
            << QStringList {QStringLiteral("2:P:0.5:FB"), QStringLiteral("x:P:-1:FB"), QStringLiteral("1:P:0.1:FB")}
            << int(Vehicle::UnknownDirection)
            << QStringList {QStringLiteral("x:P:B"), QStringLiteral("1:P:FB"), QStringLiteral("2:P:F")};
        // Every ordering comparison with NaN is false, so comparing the raw floats would break the
        // strict weak ordering that sorting requires. Handled as unknown, x sorts to the front
        // just like the -1 in the row before.
        QTest::newRow("NaN position counts as unknown")
            << QStringList {QStringLiteral("2:P:0.5:FB"), QStringLiteral("x:P:nan:FB"), QStringLiteral("1:P:0.1:FB")}
            << int(Vehicle::UnknownDirection)
            << QStringList {QStringLiteral("x:P:B"), QStringLiteral("1:P:FB"), QStringLiteral("2:P:F")};
    }
    void normalization()
    {
        QFETCH(QStringList, sections);
        QFETCH(int, direction);
        QFETCH(QStringList, expected);

        TestReply reply(VehicleLayoutRequest(
                            makeStopover(QStringLiteral("2024-03-01T10:00:00Z"), QString(), QStringLiteral("ICE 1"))),
                        nullptr);
        const auto delivered = stopoverWithLayout(sections, Vehicle::Direction(direction));
        // The result is handed over directly and normalised within the call, so the stopover can
        // be read at once. No pending count is set and no event loop runs, because finishing plays
        // no part here.
        reply.appendResult(delivered);

        QStringList result;
        for (const auto &section : reply.stopover().vehicleLayout().sections()) {
            result.push_back(describe(section));
        }
        QCOMPARE(result, expected);
        // Sorting and the cab rule use the direction but must not alter it.
        QCOMPARE(reply.stopover().vehicleLayout().direction(), Vehicle::Direction(direction));
        // What the backend handed over is not changed behind its back.
        QCOMPARE(delivered.vehicleLayout().sections().size(), std::size_t(sections.size()));
        // The first string of the row is parsed again to get an untouched reference. In the first
        // row the delivered list must still begin with coach 3 open on both sides, while the reply
        // already begins with coach 1.
        const auto firstDelivered = parseSection(sections.front());
        QCOMPARE(delivered.vehicleLayout().sections().front().name(), firstDelivered.name());
        QCOMPARE(delivered.vehicleLayout().sections().front().connectedSides(), firstDelivered.connectedSides());
        QCOMPARE(delivered.vehicleLayout().sections().front().type(), firstDelivered.type());
    }

    // Three backends each know a different part of the stopover, and the reply has to end up with
    // all of it plus the requested data. The delays of 0, 5 and 10 ms fix the order: platform,
    // coaches, then vehicle name.
    void mergeOfResults()
    {
        const auto requested = makeStopover(QStringLiteral("2024-03-01T10:00:00Z"), QString(), QStringLiteral("ICE 1"),
                                            makeStop(52.52f, 13.405f));
        TestReply reply(VehicleLayoutRequest(requested), nullptr);
        // Before any answer has arrived the reply already holds the requested stopover, which
        // later results are merged into.
        QCOMPARE(reply.stopover().route().line().name(), QStringLiteral("ICE 1"));
        QCOMPARE(reply.request().cacheKey(), VehicleLayoutRequest(requested).cacheKey());

        FakeBackend platformBackend(QStringLiteral("platforms"));
        Platform platform;
        platform.setName(QStringLiteral("5"));
        platform.setLength(400);
        PlatformSection sectionA;
        sectionA.setName(QStringLiteral("A"));
        sectionA.setBegin(0.0f);
        sectionA.setEnd(0.5f);
        platform.setSections({sectionA});
        platformBackend.result.setPlatformLayout(platform);
        platformBackend.result.setExpectedPlatform(QStringLiteral("5"));

        FakeBackend coachBackend(QStringLiteral("coaches"));
        // Delivered out of order and running forward, so the merged layout has to be sorted and
        // the coach at 0.1 has to get the cab, as in the normalisation rows.
        coachBackend.result =
            stopoverWithLayout({QStringLiteral("2:P:0.5:FB"), QStringLiteral("1:P:0.1:FB")}, Vehicle::Forward);
        coachBackend.delay = 5;

        // A layout without coaches is merged (its name arrives) but there is nothing to put in order.
        FakeBackend nameBackend(QStringLiteral("names"));
        Vehicle named;
        named.setName(QStringLiteral("Tz 4711"));
        nameBackend.result.setVehicleLayout(named);
        // Arriving last, this layout with a name and no sections also checks that an empty coach
        // list doesn't erase the coaches merged before it.
        nameBackend.delay = 10;

        int pending = 0;
        // Starting all queries before setting the count works because the answers come from
        // timers. None of them can fire until wait() below runs the event loop. All three return
        // true, so the count is 3.
        for (const auto backend : {&platformBackend, &coachBackend, &nameBackend}) {
            pending += backend->queryVehicleLayout(reply.request(), &reply, nullptr) ? 1 : 0;
        }
        reply.setPendingQueryCount(pending);
        // Attaching the spy this late is fine: finished() is emitted from the event loop, which
        // has not run since the queries were started.
        QSignalSpy finished(&reply, &Reply::finished);
        QVERIFY(finished.wait());

        const auto result = reply.stopover();
        // Departure, line and stop come from the request alone. No backend delivered them, so
        // merging empty fields must not overwrite them.
        QCOMPARE(result.scheduledDepartureTime(), requested.scheduledDepartureTime());
        QCOMPARE(result.route().line().name(), QStringLiteral("ICE 1"));
        QCOMPARE(result.stopPoint().name(), QStringLiteral("Hauptbahnhof"));
        QCOMPARE(result.expectedPlatform(), QStringLiteral("5"));
        QCOMPARE(result.platformLayout().name(), QStringLiteral("5"));
        QCOMPARE(result.platformLayout().length(), 400);
        QCOMPARE(result.vehicleLayout().name(), QStringLiteral("Tz 4711"));
        QStringList coaches;
        for (const auto &section : result.vehicleLayout().sections()) {
            coaches.push_back(describe(section));
        }
        // The coaches come from the second answer and the vehicle name from the third, so both
        // layouts were merged field by field instead of the later one replacing the earlier.
        QCOMPARE(coaches, (QStringList {QStringLiteral("1:C:B"), QStringLiteral("2:P:F")}));
        QCOMPARE(reply.error(), Reply::NoError);
    }

    void attributions()
    {
        TestReply reply(VehicleLayoutRequest(), nullptr);
        Attribution a;
        a.setName(QStringLiteral("Operator"));
        // Attributions reach the reply separately from the result. The empty stopover appended
        // afterwards must neither remove nor repeat them.
        AbstractBackend::addAttributions(&reply, {a});
        reply.appendResult(Stopover());
        reply.setPendingQueryCount(0);
        QCOMPARE(reply.attributions().size(), std::size_t(1));
        QCOMPARE(reply.attributions().front().name(), QStringLiteral("Operator"));
    }

    // An error and a layout don't exclude each other: the reply keeps the error even if another
    // backend succeeds later, and keeps the layout even if another backend fails later. With
    // several errors the code and text of the last one remain.
    void errors_data()
    {
        QTest::addColumn<QString>("outcomes");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("errorString");
        QTest::addColumn<bool>("hasLayout");

        // One backend per comma-separated item, answering in this order: "L" a layout, "E<code>" an error.
        QTest::newRow("error, then layout")
            << QStringLiteral("E4,L") << int(Reply::UnknownError) << QStringLiteral("backend 0 failed") << true;
        QTest::newRow("layout, then error")
            << QStringLiteral("L,E1") << int(Reply::NetworkError) << QStringLiteral("backend 1 failed") << true;
        QTest::newRow("nothing found, then layout")
            << QStringLiteral("E2,L") << int(Reply::NoResults) << QStringLiteral("backend 0 failed") << true;
        // The answers arrive as codes 1, 4 and 3. The expected code 3 is neither the highest nor
        // the first, so only the order of arrival explains it.
        QTest::newRow("last error wins") << QStringLiteral("E1,E4,E3") << int(Reply::BadRequest)
                                         << QStringLiteral("backend 2 failed") << false;
        QTest::newRow("layout only") << QStringLiteral("L") << int(Reply::NoError) << QString() << true;
        QTest::newRow("two layouts") << QStringLiteral("L,L") << int(Reply::NoError) << QString() << true;
    }
    void errors()
    {
        QFETCH(QString, outcomes);
        QFETCH(int, error);
        QFETCH(QString, errorString);
        QFETCH(bool, hasLayout);

        TestReply reply(VehicleLayoutRequest(
                            makeStopover(QStringLiteral("2024-03-01T10:00:00Z"), QString(), QStringLiteral("ICE 1"))),
                        nullptr);
        // Owned through pointers because each timer holds the address of its backend. Growing the
        // vector then moves only the pointers, not the backends.
        std::vector<std::unique_ptr<FakeBackend>> backends;
        const auto items = outcomes.split(QLatin1Char(','));
        int pending = 0;
        for (const auto &item : items) {
            // Taken before the backend is added, so the first one has index 0. The index sets the
            // id, the delay and the error text, so the expected "backend 2 failed" names the third
            // item.
            const int index = int(backends.size());
            auto backend = std::make_unique<FakeBackend>(QStringLiteral("backend%1").arg(index));
            // Steps of 5 ms make the answers arrive in the order of the items.
            backend->delay = index * 5;
            if (item.startsWith(QLatin1Char('E'))) {
                // The digits after the E are the numeric error code, so "E4" becomes
                // Reply::Error(4). An item without a leading E is a layout.
                backend->error = Reply::Error(item.mid(1).toInt());
                backend->message = QStringLiteral("backend %1 failed").arg(index);
            } else {
                backend->result = stopoverWithLayout({QStringLiteral("1:P:0:FB"), QStringLiteral("2:P:0.5:FB")},
                                                     Vehicle::UnknownDirection);
            }
            pending += backend->queryVehicleLayout(reply.request(), &reply, nullptr) ? 1 : 0;
            backends.push_back(std::move(backend));
        }
        reply.setPendingQueryCount(pending);

        QSignalSpy finished(&reply, &Reply::finished);
        QVERIFY(finished.wait());
        QCOMPARE(int(reply.error()), error);
        QCOMPARE(reply.errorString(), errorString);
        // Every layout holds the same two coaches, so the count is 2 after one layout and still 2
        // after two: the second is merged into the first and not appended to it.
        QCOMPARE(reply.stopover().vehicleLayout().sections().size(), std::size_t(hasLayout ? 2 : 0));
    }

    // Finding nothing is an ordinary outcome and is not logged. The other three errors are, each
    // with one message.
    void errorIntake_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("logged");
        QTest::newRow("network error") << int(Reply::NetworkError) << true;
        QTest::newRow("nothing found") << int(Reply::NoResults) << false;
        QTest::newRow("bad request") << int(Reply::BadRequest) << true;
        QTest::newRow("unknown error") << int(Reply::UnknownError) << true;
    }
    void errorIntake()
    {
        QFETCH(int, error);
        QFETCH(bool, logged);

        FakeBackend backend(QStringLiteral("xx_backend"));
        TestReply reply(VehicleLayoutRequest(makeStopover(QStringLiteral("2024-03-01T10:00:00Z"), QString(),
                                                          QStringLiteral("ICE 1"), makeStop(52.52f, 13.405f))),
                        nullptr);
        // With one answer outstanding, the error reported below is the last one and completes the
        // reply.
        reply.setPendingQueryCount(1);
        {
            // Limited to the reportBackendError() call, so only what is logged during the call
            // itself counts and normal message handling is back for the rest of the test.
            LogCapture log;
            reply.reportBackendError(&backend, Reply::Error(error), QStringLiteral("went wrong"));
            const auto messages = log.messages();
            QCOMPARE(messages.size(), logged ? 1 : 0);
            if (logged) {
                QVERIFY(messages.front().contains(QLatin1String("xx_backend")));
                QVERIFY(messages.front().contains(QLatin1String("went wrong")));
            }
        }
        // The backends keep their own cache entries; the reply writes none, not even a negative one.
        QVERIFY(!QDir(cacheBaseDir()).exists());

        // The error was taken in above, but finished() is still to come from the event loop, so a
        // spy attached now does not miss it.
        QSignalSpy finished(&reply, &Reply::finished);
        QVERIFY(finished.wait());
        QCOMPARE(int(reply.error()), error);
        QCOMPARE(reply.errorString(), QStringLiteral("went wrong"));
    }

    // Records updated() and finished() in a single list to check their order and number. The
    // finished entry also carries the coach count at that moment, so it shows that the result is
    // complete when the signal arrives.
    void signalOrder()
    {
        TestReply reply(VehicleLayoutRequest(
                            makeStopover(QStringLiteral("2024-03-01T10:00:00Z"), QString(), QStringLiteral("ICE 1"))),
                        nullptr);
        QStringList log;
        connect(&reply, &Reply::updated, this, [&log]() { log.push_back(QStringLiteral("updated")); });
        connect(&reply, &Reply::finished, this, [&log, &reply]() {
            log.push_back(QStringLiteral("finished:") +
                          QString::number(reply.stopover().vehicleLayout().sections().size()));
        });

        // A cache hit during the fan-out: delivered at once, but the reply must not finish before the
        // Manager has set the real count.
        reply.appendResult(stopoverWithLayout({QStringLiteral("1:P:0:FB")}, Vehicle::UnknownDirection));
        // Running the event loop for a moment gives a wrongly queued signal the chance to appear.
        // Without it an empty log would prove nothing.
        QTest::qWait(10);
        QVERIFY(log.isEmpty());

        // The count covers answers still to come. The result delivered before it is not
        // subtracted, otherwise the reply would finish during the following wait.
        reply.setPendingQueryCount(1);
        QTest::qWait(10);
        QVERIFY(log.isEmpty());

        // The last answer completes the reply, but finished() comes from the event loop.
        reply.appendResult(stopoverWithLayout({QStringLiteral("1:P:0:FB")}, Vehicle::UnknownDirection));
        QVERIFY(log.isEmpty());
        QTest::qWait(10);
        // Both answers carried the same coach 1, and the merged layout has one section, not two.
        // No "updated" entry precedes it, so the partial result was not announced.
        QCOMPARE(log, QStringList {QStringLiteral("finished:1")});

        // A stray late answer neither emits a second finished() nor updated().
        reply.reportBackendError(nullptr, Reply::UnknownError, QStringLiteral("late"));
        QTest::qWait(10);
        QCOMPARE(log, QStringList {QStringLiteral("finished:1")});
    }

    void nothingStarted()
    {
        // No backend covers the request: finished at once (from the event loop), no error, the requested stopover.
        TestReply reply(VehicleLayoutRequest(
                            makeStopover(QStringLiteral("2024-03-01T10:00:00Z"), QString(), QStringLiteral("ICE 1"))),
                        nullptr);
        // Both spies are attached before the count is set, so they would also catch a signal
        // emitted from within setPendingQueryCount().
        QSignalSpy finished(&reply, &Reply::finished);
        QSignalSpy updated(&reply, &Reply::updated);
        reply.setPendingQueryCount(0);
        // Still zero right after the count is set. Since the signal is deferred, a caller that
        // receives a reply with nothing to wait for can still connect to it in time.
        QCOMPARE(finished.size(), 0);
        QVERIFY(finished.wait());
        QCOMPARE(updated.size(), 0);
        QCOMPARE(reply.error(), Reply::NoError);
        QCOMPARE(reply.stopover().route().line().name(), QStringLiteral("ICE 1"));
    }
};

// The moc file is included below because the class with Q_OBJECT is defined in a .cpp file.
// Without it the meta-object that QtTest uses to find the test slots would be undefined at link
// time.
VELMORA_TEST_MAIN(VehicleLayoutTest)

#include "tst_vehiclelayout.moc"
