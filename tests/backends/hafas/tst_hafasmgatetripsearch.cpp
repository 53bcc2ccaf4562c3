/*
 * Feeds trip-search answers to a journey parser and compares the resulting journeys with expected
 * values. Synthetic answers start as JSON sections, mostly from jnySection(); parseConnection()
 * merges extra lists into baseCommon(), wraps the result and parses it, and parseSection() narrows
 * that to a lone section. Sections refer to stops, products, remarks, polylines and coaches by
 * index, so an index in a test makes sense only beside the lists passed with it. The last three
 * tests parse recorded answers through recordedJourneys() instead. Slots ending in _data supply
 * the rows for the slot of the same name without that suffix.
 */
#include "hafastestutil.h"
#include "testmain.h"

#include <feature.h>
#include <individualtransport.h>
#include <journey.h>
#include <journeysection.h>
#include <loadinfo.h>
#include <location.h>
#include <path.h>
#include <pathsection.h>
#include <platform.h>
#include <platformsection.h>
#include <rentalvehicle.h>
#include <rentalvehiclestation.h>
#include <stopover.h>
#include <vehicle.h>
#include <vehiclesection.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

using namespace Velmora;
using HafasTest::jsonObject;
using HafasTest::TestParser;

namespace {

/** Point @p i of the test polylines: a short diagonal through Berlin. */
QPointF polylinePoint(int i)
{
    // The steps are whole multiples of the 1e-5 degrees that encodedPolyline() works in, 100 units
    // of longitude and 50 of latitude, so encoding loses nothing and a decoded point can be
    // compared tightly. Point 10, for example, is 13.41 / 52.505.
    return QPointF(13.4 + i * 0.001, 52.5 + i * 0.0005);
}

// Appends one signed number in the encoded polyline format: the sign moves into the lowest bit,
// then groups of five bits follow, lowest group first, each shifted by 63 into printable
// characters. The value 50 becomes 100, which splits into 4 and 3 and is written as "cB"; 0 is
// written as the single character "?".
void encodeValue(QByteArray &out, qint64 value)
{
    // Small negative numbers stay short this way: -1 doubles to -2, and inverting that gives 1, so
    // odd results stand for negative input and even ones for the rest. The result is not negative,
    // which the loop below relies on to end.
    qint64 v = value < 0 ? ~(value << 1) : (value << 1);
    // Bit 0x20 tells the decoder that another group follows. The last group is below 0x20 and is
    // written without it after the loop, so zero still produces one character.
    while (v >= 0x20) {
        out.append(char((0x20 | (v & 0x1f)) + 63));
        v >>= 5;
    }
    out.append(char(v + 63));
}

/** The first @p count test points as an encoded polyline, latitude first. */
QString encodedPolyline(int count)
{
    // The numbers written are differences from the previous point, starting from 0/0. The first
    // pair is therefore the full position, 5250000 and 1340000, and each later pair is 50 and 100,
    // written as "cBgE".
    QByteArray out;
    qint64 lat = 0;
    qint64 lon = 0;
    for (int i = 0; i < count; ++i) {
        const auto p = polylinePoint(i);
        // Both coordinates are rounded before the difference is taken, and the rounded values are
        // carried to the next turn. Subtracting unrounded values would let rounding errors add up
        // along the line.
        const auto newLat = std::llround(p.y() * 1e5);
        const auto newLon = std::llround(p.x() * 1e5);
        encodeValue(out, newLat - lat);
        encodeValue(out, newLon - lon);
        lat = newLat;
        lon = newLon;
    }
    return QString::fromLatin1(out);
}

/** The common lists of the tests: eight stops "Stop 0" to "Stop 7", one product. */
QJsonObject baseCommon()
{
    // The index in this list is the number in the stop's name, so locX 3 is "Stop 3" with the
    // identifier 8000003. Coordinates are in millionths of a degree. Eight stops make 8 the first
    // index outside the list, which brokenReferences() uses.
    QJsonArray locL;
    for (int i = 0; i < 8; ++i) {
        locL.push_back(QJsonObject {
            {QLatin1String("name"), QStringLiteral("Stop %1").arg(i)},
            {QLatin1String("type"), QStringLiteral("S")},
            {QLatin1String("extId"), QString::number(8000000 + i)},
            {QLatin1String("crd"),
             QJsonObject {{QLatin1String("x"), 13400000 + i * 1000}, {QLatin1String("y"), 52500000 + i * 500}}}});
    }
    // Lists for remarks, polylines, loads and coaches are absent here, so a test that refers to
    // one has to pass it in. The product's oprX points at the single entry of opL.
    return QJsonObject {
        {QLatin1String("locL"), locL},
        {QLatin1String("prodL"),
         QJsonArray {QJsonObject {{QLatin1String("name"), QStringLiteral("ICE 599")},
                                  {QLatin1String("cls"), 1},
                                  {QLatin1String("oprX"), 0}}}},
        {QLatin1String("opL"), QJsonArray {QJsonObject {{QLatin1String("name"), QStringLiteral("DB Fernverkehr")}}}},
    };
}

/** A public transport section from stop @p depLocX at 10:00 to stop @p arrLocX at 11:00 (UTC+1). */
QJsonObject jnySection(int depLocX, int arrLocX, QJsonObject jny = {}, QJsonObject dep = {})
{
    // These three keys overwrite whatever the caller put into the departure object, so a test can
    // add keys such as platforms or a composition but cannot change the stop or the scheduled time
    // this way. The arrival takes no extra keys at all; tests that need some take "arr" out of the
    // returned object, change it and put it back.
    dep.insert(QLatin1String("locX"), depLocX);
    dep.insert(QLatin1String("dTimeS"), QStringLiteral("100000"));
    dep.insert(QLatin1String("dTZOffset"), 60);
    // A caller's own product index is kept, which is how a test can point at a product that does
    // not exist.
    if (!jny.contains(QLatin1String("prodX"))) {
        jny.insert(QLatin1String("prodX"), 0);
    }
    return QJsonObject {{QLatin1String("type"), QStringLiteral("JNY")},
                        {QLatin1String("dep"), dep},
                        {QLatin1String("arr"),
                         QJsonObject {{QLatin1String("locX"), arrLocX},
                                      {QLatin1String("aTimeS"), QStringLiteral("110000")},
                                      {QLatin1String("aTZOffset"), 60}}},
                        {QLatin1String("jny"), jny}};
}

/** The journeys of a trip search with one connection on 15 March 2024 made of @p sections; @p common
 *  adds to or replaces lists of baseCommon().
 */
std::vector<Journey> parseConnection(const QJsonArray &sections, const QJsonObject &common = {})
{
    // Replacement works on whole lists: a "remL" in the argument is added beside the stops, while
    // a "locL" would discard all eight default stops rather than extend them.
    auto commonLists = baseCommon();
    for (auto it = common.begin(); it != common.end(); ++it) {
        commonLists.insert(it.key(), it.value());
    }
    const QJsonObject res {
        {QLatin1String("common"), commonLists},
        {QLatin1String("outConL"),
         QJsonArray {
             QJsonObject {{QLatin1String("date"), QStringLiteral("20240315")}, {QLatin1String("secL"), sections}}}},
    };
    TestParser parser;
    auto journeys = parser.parseJourneys(HafasTest::wrapServiceResult("TripSearch", QJsonDocument(res).toJson()));
    // A parser error is logged and not turned into a failure here. The calling test then fails on
    // its own comparisons, with the message in the log to explain why.
    if (parser.error() != Reply::NoError) {
        qWarning() << parser.errorMessage();
    }
    return journeys;
}

/** The only section of a connection of @p section. */
JourneySection parseSection(const QJsonObject &section, const QJsonObject &common = {})
{
    // An empty section is returned when the counts do not fit, so the caller's comparisons fail
    // instead of the index access below running past the end of a list.
    const auto journeys = parseConnection(QJsonArray {section}, common);
    if (journeys.size() != 1 || journeys[0].sections().size() != 1) {
        qWarning() << "expected one journey of one section";
        return {};
    }
    return journeys[0].sections()[0];
}

// Turns a JSON text into an array. A typing mistake in the text does not stop the test: parsing
// fails quietly and the result is an empty array.
QJsonArray jsonArray(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

// Copies the numbers in order and unchecked, so negative or too large indexes reach the parser as
// written in the test rows.
QJsonArray intArray(const QList<int> &values)
{
    QJsonArray array;
    for (const auto v : values) {
        array.push_back(v);
    }
    return array;
}

/** A remark of @p type and @p code with the text @p text. */
QJsonObject remark(const QString &type, const QString &code, const QString &text)
{
    return QJsonObject {{QLatin1String("type"), type}, {QLatin1String("code"), code}, {QLatin1String("txtN"), text}};
}

/** A reference to remark @p remX for the stops @p fLocX to @p tLocX (left out when below -1). */
QJsonObject remarkReference(int remX, int fLocX = -2, int tLocX = -2)
{
    // The default of -2 and the value -1 are different inputs: -2 leaves the key out of the
    // object, while -1 is sent as a real value. sectionMessages() tests both forms.
    QJsonObject ref {{QLatin1String("type"), QStringLiteral("REM")}, {QLatin1String("remX"), remX}};
    if (fLocX >= -1) {
        ref.insert(QLatin1String("fLocX"), fLocX);
    }
    if (tLocX >= -1) {
        ref.insert(QLatin1String("tLocX"), tLocX);
    }
    return ref;
}

// Reduces a layout to its coach names in order, so one comparison covers the number of coaches,
// their order and which were dropped.
QStringList sectionNames(const Vehicle &vehicle)
{
    QStringList names;
    for (const auto &section : vehicle.sections()) {
        names.push_back(section.name());
    }
    return names;
}

// Writes each load as the number of its enumerator, a slash and the seating class. A "4/1" in an
// expectation is thus load 4 in class "1". Order is kept, so the comparisons also fix the order in
// which loads are reported.
QStringList loadTexts(const std::vector<LoadInfo> &loads)
{
    QStringList texts;
    for (const auto &load : loads) {
        texts.push_back(QString::number(int(load.load())) + QLatin1Char('/') + load.seatingClass());
    }
    return texts;
}

/** "name begin-end" of every platform section, positions with two decimals. */
QStringList platformSections(const Platform &platform)
{
    // Two decimals are enough to tell the expected fractions apart and hide the rounding of the
    // position type, which is widened to double for formatting.
    QStringList texts;
    for (const auto &section : platform.sections()) {
        texts.push_back(QStringLiteral("%1 %2-%3")
                            .arg(section.name())
                            .arg(double(section.begin()), 0, 'f', 2)
                            .arg(double(section.end()), 0, 'f', 2));
    }
    return texts;
}

// Builds the expected time with a fixed offset from UTC, given in minutes as in the answers and
// turned into the seconds Qt wants. Comparing two QDateTime values compares the moment and not the
// offset: 10:00 at +60 equals 09:00 UTC. A test that cares about the offset itself has to check
// offsetFromUtc() as well.
QDateTime withOffset(int y, int mo, int d, int h, int mi, int offsetMinutes)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::OffsetFromUTC, offsetMinutes * 60);
}

// Names are relative to the fixture folder of this protocol, so the tests pass the bare file name.
QByteArray readFixture(const QString &name)
{
    return Test::readSharedFixture(QLatin1String("hafas-mgate/") + name);
}

// Takes the parser by reference because its state outlives the call: the tests read the error, and
// in one case the contexts for earlier and later journeys, from it after parsing.
std::vector<Journey> recordedJourneys(const QString &name, HafasMgateParser &parser)
{
    return parser.parseJourneys(HafasTest::wrapServiceResult("TripSearch", readFixture(name)));
}

} // namespace

// Qt Test runs the private slots as tests and calls a test once for each row of its _data slot.
// Apart from the fixtures no state is shared, since each test builds its own input and parser, so
// the tests can run alone or in another order.
class HafasMgateTripSearchTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Follows one section through all its basic fields: stops, times, platforms, line and
    // direction. The departure and the arrival each also carry a platform key that belongs to the
    // other side, to show that it is ignored there.
    void publicTransportSection()
    {
        // Two spellings of a platform are mixed on purpose: plain text with a leading "Gleis",
        // expected to come out as "4", and an object whose "txt" holds the platform. The aPlatfS
        // in this departure object must have no effect.
        const auto dep = jsonObject(R"({"dPlatfS": "Gleis 4", "dPltfR": {"type": "PL", "txt": "5"},
                                        "dTimeR": "100300", "aPlatfS": "1"})");
        auto sec = jnySection(1, 6, jsonObject(R"({"dirTxt": "Hamburg-Altona"})"), dep);
        // value() returns a copy, so the changed arrival has to be inserted into the section again
        // or the additions would be lost.
        auto arr = sec.value(QLatin1String("arr")).toObject();
        // Seven digits instead of six: the last six are the time 00:05:00 and the digit before
        // them counts days after the connection's date. From 15 March this gives 00:05 on 16
        // March, not a time earlier on the same day.
        arr.insert(QLatin1String("aTimeR"), QStringLiteral("1000500"));
        arr.insert(QLatin1String("aPlatfR"), QStringLiteral("7"));
        arr.insert(QLatin1String("dPlatfS"), QStringLiteral("9"));
        sec.insert(QLatin1String("arr"), arr);

        const auto section = parseSection(sec);
        QCOMPARE(section.mode(), JourneySection::PublicTransport);
        QCOMPARE(section.from().name(), QStringLiteral("Stop 1"));
        QCOMPARE(section.from().identifier(QStringLiteral("test")), QStringLiteral("8000001"));
        QCOMPARE(section.to().name(), QStringLiteral("Stop 6"));
        QCOMPARE(section.scheduledDepartureTime(), withOffset(2024, 3, 15, 10, 0, 60));
        // Needed beside the comparison above, which would also accept the same moment expressed in
        // local time or UTC.
        QCOMPARE(section.scheduledDepartureTime().offsetFromUtc(), 3600);
        QCOMPARE(section.expectedDepartureTime(), withOffset(2024, 3, 15, 10, 3, 60));
        QCOMPARE(section.scheduledArrivalTime(), withOffset(2024, 3, 15, 11, 0, 60));
        // a day offset in the time
        QCOMPARE(section.expectedArrivalTime(), withOffset(2024, 3, 16, 0, 5, 60));
        // departure platforms from dep only, arrival platforms from arr only
        QCOMPARE(section.scheduledDeparturePlatform(), QStringLiteral("4"));
        QCOMPARE(section.expectedDeparturePlatform(), QStringLiteral("5"));
        // Stays empty although the departure object had an arrival platform "1"; the arrival
        // object itself names no scheduled platform.
        QVERIFY(section.scheduledArrivalPlatform().isEmpty());
        QCOMPARE(section.expectedArrivalPlatform(), QStringLiteral("7"));
        QCOMPARE(section.route().line().name(), QStringLiteral("ICE 599"));
        QCOMPARE(section.route().line().mode(), Line::LongDistanceTrain);
        QCOMPARE(section.route().line().operatorName(), QStringLiteral("DB Fernverkehr"));
        QCOMPARE(section.route().direction(), QStringLiteral("Hamburg-Altona"));
        QCOMPARE(section.disruptionEffect(), Disruption::NormalService);
        QVERIFY(section.intermediateStops().empty());
        QVERIFY(section.path().isEmpty());
    }

    // Each index is outside its list: stop 8 is one past the last, -1 is below the first, product
    // 3 exceeds a list of one, and the polyline, load, platform and coach lists are missing
    // altogether. The expected result is a section with those parts empty, while the direction,
    // which is plain text, survives.
    void brokenReferences()
    {
        // nothing that the indexes refer to exists: the section is still there
        const auto section =
            parseSection(jnySection(8, -1, jsonObject(R"({"prodX": 3, "dirTxt": "X", "polyG": {"polyXL": [0]}})"),
                                    jsonObject(R"({"dTrnCmpSX": {"tcocX": [0], "tcpdX": 0, "stcGX": [0]}})")));
        QCOMPARE(section.mode(), JourneySection::PublicTransport);
        QVERIFY(section.from().isEmpty());
        QVERIFY(section.to().isEmpty());
        QVERIFY(section.route().line().name().isEmpty());
        QCOMPARE(section.route().direction(), QStringLiteral("X"));
        QVERIFY(section.loadInformation().empty());
        QVERIFY(section.departureVehicleLayout().isEmpty());
        QVERIFY(section.departurePlatformLayout().isEmpty());
        QVERIFY(section.path().isEmpty());
    }

    // One row for each place where a cancellation can be reported. Any one of the three is enough
    // to make the whole section count as cancelled.
    void cancellations_data()
    {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("key");
        QTest::newRow("journey") << QStringLiteral("jny") << QStringLiteral("isCncl");
        QTest::newRow("departure") << QStringLiteral("dep") << QStringLiteral("dCncl");
        QTest::newRow("arrival") << QStringLiteral("arr") << QStringLiteral("aCncl");
    }
    void cancellations()
    {
        QFETCH(QString, object);
        QFETCH(QString, key);
        // The same section is parsed twice, with the flag true and then false. The second pass
        // shows that the flag's value decides and not merely its presence.
        auto sec = jnySection(0, 1);
        auto obj = sec.value(object).toObject();
        obj.insert(key, true);
        sec.insert(object, obj);
        QCOMPARE(parseSection(sec).disruptionEffect(), Disruption::NoService);
        obj.insert(key, false);
        sec.insert(object, obj);
        QCOMPARE(parseSection(sec).disruptionEffect(), Disruption::NormalService);
    }

    // The stop list of a journey includes its first and last stop, so n stops leave n - 2
    // intermediate ones, and none when there are fewer than two.
    void intermediateStopCount_data()
    {
        QTest::addColumn<int>("stops");
        QTest::addColumn<int>("intermediate");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("two") << 2 << 0;
        QTest::newRow("three") << 3 << 1;
        QTest::newRow("five") << 5 << 3;
    }
    void intermediateStopCount()
    {
        QFETCH(int, stops);
        QFETCH(int, intermediate);
        QJsonArray stopL;
        for (int i = 0; i < stops; ++i) {
            stopL.push_back(QJsonObject {{QLatin1String("locX"), i}});
        }
        // The arrival is stop number "stops", one beyond the last entry of the list. With two
        // entries, Stop 0 and Stop 1, the journey ends at Stop 2 and still no intermediate stop is
        // expected, so the ends are dropped by position and not by comparing them with the
        // section's arrival.
        const auto section = parseSection(jnySection(0, stops, QJsonObject {{QLatin1String("stopL"), stopL}}));
        QCOMPARE(int(section.intermediateStops().size()), intermediate);
        // The loop runs only over the names: entry 0 of the result is entry 1 of the list, hence i
        // + 1.
        for (int i = 0; i < intermediate; ++i) {
            QCOMPARE(section.intermediateStops()[i].stopPoint().name(), QStringLiteral("Stop %1").arg(i + 1));
        }
    }

    // Covers what an intermediate stop can carry, with five listed stops of which the middle three
    // remain. Messages come from two places, the stop's own list and the journey's list, where the
    // range fLocX to tLocX decides whether a message goes to one stop or to the section.
    void intermediateStops()
    {
        // The stops and messages are arranged so that each kind of information has one place to
        // land. Stop 1 has times, platforms and two notes; stop 2 has a composition, an amenity
        // and an occupancy message; the fourth entry has no locX and just a cancelled arrival.
        // Remark 4 is referred to twice, with the ranges 0 to 7 and 1 to 2.
        const auto jny = jsonObject(R"({
            "stopL": [
                {"locX": 0, "dTimeS": "100000"},
                {"locX": 1, "aTimeS": "101000", "aTimeR": "101200", "aTZOffset": 60, "dTimeS": "101100",
                 "dTimeR": "101300", "dTZOffset": 60, "dPlatfS": "Gleis 3", "dPlatfR": "4", "aPlatfS": "8",
                 "msgL": [{"type": "REM", "remX": 0}]},
                {"locX": 2, "dCncl": true, "dTrnCmpSX": {"tcocX": [0, 1], "tcpdX": 0, "stcGX": [0]},
                 "msgL": [{"type": "REM", "remX": 2}]},
                {"aTimeS": "103000", "aCncl": true},
                {"locX": 7, "aTimeS": "110000"}
            ],
            "msgL": [
                {"type": "REM", "remX": 1, "fLocX": 1, "tLocX": 1},
                {"type": "REM", "remX": 3, "fLocX": 2, "tLocX": 2},
                {"type": "REM", "remX": 4, "fLocX": 0, "tLocX": 7},
                {"type": "REM", "remX": 4, "fLocX": 1, "tLocX": 2}
            ]
        })");
        // Remark indexes used above count from 0 in this list. The codes decide what a remark
        // turns into: "WV" becomes an amenity and the "text.occup" code a first-class load, while
        // the "M" remarks without a code become notes.
        const auto common = jsonObject(R"({
            "remL": [
                {"type": "M", "code": "", "txtN": "Own note"},
                {"type": "M", "code": "", "txtN": "Note for stop 1"},
                {"type": "A", "code": "WV", "txtN": "WLAN"},
                {"type": "A", "code": "text.occup.loc.1st.14", "txtN": "full"},
                {"type": "M", "code": "", "txtN": "Not for a stop"}
            ],
            "tcocL": [{"c": "SECOND", "r": 2}, {"c": "FIRST", "r": 1}],
            "tcpdL": [{"PS": [{"n": "A", "s": 0, "e": 100}]}],
            "stcLiL": [{"id": "2"}],
            "stcCarL": [{"number": "5", "type": 0}],
            "stcGrpL": [{"carL": [0]}]
        })");
        const auto section = parseSection(jnySection(0, 7, jny), common);
        const auto &stops = section.intermediateStops();
        QCOMPARE(stops.size(), std::size_t(3));

        const auto &first = stops[0];
        QCOMPARE(first.stopPoint().name(), QStringLiteral("Stop 1"));
        QCOMPARE(first.scheduledArrivalTime(), withOffset(2024, 3, 15, 10, 10, 60));
        QCOMPARE(first.expectedArrivalTime(), withOffset(2024, 3, 15, 10, 12, 60));
        QCOMPARE(first.scheduledDepartureTime(), withOffset(2024, 3, 15, 10, 11, 60));
        QCOMPARE(first.expectedDepartureTime(), withOffset(2024, 3, 15, 10, 13, 60));
        // departure platforms only
        QCOMPARE(first.scheduledPlatform(), QStringLiteral("3"));
        QCOMPARE(first.expectedPlatform(), QStringLiteral("4"));
        QCOMPARE(first.disruptionEffect(), Disruption::NormalService);
        // its own message, then the journey's message for this stop only
        QCOMPARE(first.notes(), QStringList({QStringLiteral("Own note"), QStringLiteral("Note for stop 1")}));

        const auto &second = stops[1];
        QCOMPARE(second.disruptionEffect(), Disruption::NoService);
        // Both remarks that reach this stop are of type "A" and were turned into an amenity and a
        // load, so no text is left over as a note.
        QVERIFY(second.notes().isEmpty());
        // the occupancy of the journey's message merged with the composition's
        QCOMPARE(loadTexts(second.loadInformation()), QStringList({QStringLiteral("4/1"), QStringLiteral("2/2")}));
        QCOMPARE(platformSections(second.platformLayout()), QStringList({QStringLiteral("A 0.00-1.00")}));
        QCOMPARE(sectionNames(second.vehicleLayout()), QStringList({QStringLiteral("5")}));
        // the amenity of the stop's remark stays with the coach layout that replaced the stop's layout
        QCOMPARE(second.features().size(), std::size_t(1));
        QCOMPARE(second.features()[0].type(), Feature::WiFi);

        // no location index: the first location
        QCOMPARE(stops[2].stopPoint().name(), QStringLiteral("Stop 0"));
        // This entry has a cancelled arrival and no departure flag, so one cancelled side is
        // enough for a stop.
        QCOMPARE(stops[2].disruptionEffect(), Disruption::NoService);
        // The journey's message with the range 0 to 7 starts at this stop's location but is not a
        // message for this stop alone, so it does not appear here.
        QVERIFY(stops[2].notes().isEmpty());

        // messages for several stops are the section's
        QCOMPARE(section.notes(), QStringList({QStringLiteral("Not for a stop")}));
    }

    // The indexes select from the four entries of the list in loads(). Entry 1 has the value 7,
    // which is dropped instead of being reported; entry 3 has the value 0 and no class, and is
    // kept as load 0 in class "2". Index 4 is one past the end.
    void loads_data()
    {
        QTest::addColumn<QList<int>>("tcocX");
        QTest::addColumn<bool>("onJourney");
        QTest::addColumn<QStringList>("loads");
        QTest::newRow("medium") << QList<int> {0} << false << QStringList {QStringLiteral("2/2")};
        QTest::newRow("out of range") << QList<int> {1} << false << QStringList();
        QTest::newRow("full, first class") << QList<int> {2} << false << QStringList {QStringLiteral("4/1")};
        QTest::newRow("unknown is a load") << QList<int> {3} << false << QStringList {QStringLiteral("0/2")};
        // The unusable entry in the middle is left out without disturbing its neighbours, and the
        // loads keep the order of the indexes.
        QTest::newRow("two") << QList<int> {0, 1, 2} << false
                             << QStringList {QStringLiteral("2/2"), QStringLiteral("4/1")};
        QTest::newRow("outside the list") << QList<int> {4, -1} << false << QStringList();
        // where Deutsche Bahn gives them
        QTest::newRow("on the journey") << QList<int> {2} << true << QStringList {QStringLiteral("4/1")};
    }
    void loads()
    {
        QFETCH(QList<int>, tcocX);
        QFETCH(bool, onJourney);
        QFETCH(QStringList, loads);
        // The same composition object goes into either the journey or the departure, so both
        // places are tested with identical content.
        const QJsonObject composition {
            {QLatin1String("dTrnCmpSX"), QJsonObject {{QLatin1String("tcocX"), intArray(tcocX)}}}};
        const auto common = jsonObject(
            R"({"tcocL": [{"c": "SECOND", "r": 2}, {"c": "FIRST", "r": 7}, {"c": "FIRST", "r": 4}, {"r": 0}]})");
        const auto section = onJourney ? parseSection(jnySection(0, 1, composition), common)
                                       : parseSection(jnySection(0, 1, {}, composition), common);
        QCOMPARE(loadTexts(section.loadInformation()), loads);
    }

    // The numbers are point indexes at which the polyline is cut. Each section runs from the
    // previous cut to the next and includes both ends, so 0, 3, 5 gives the points 0 to 3 and 3 to
    // 5. The expected columns list the first and last point of each section.
    void paths_data()
    {
        QTest::addColumn<QList<int>>("ppIdx");
        QTest::addColumn<QList<int>>("firstPoints");
        QTest::addColumn<QList<int>>("lastPoints");
        QTest::newRow("two sections") << QList<int> {0, 3, 5} << QList<int> {0, 3} << QList<int> {3, 5};
        // Index 5 lies before the cut at 8 and is passed over, so the next section starts at 8 and
        // runs to 10. Without that, a section would run backwards.
        QTest::newRow("going down is skipped") << QList<int> {0, 8, 5, 10} << QList<int> {0, 8} << QList<int> {8, 10};
        // The path starts at point 0 even when no reference says so; the first section then covers
        // 0 to 3.
        QTest::newRow("without leading 0") << QList<int> {3, 5} << QList<int> {0, 3} << QList<int> {3, 5};
        // An equal index is not passed over as a lower one is: it gives a section of the single
        // point 3, which keeps one section per reference after the first.
        QTest::newRow("repeated index") << QList<int> {0, 3, 3, 5} << QList<int> {0, 3, 3} << QList<int> {3, 3, 5};
        // An index past the end is cut back to the last point, here from 30 to 10, so the rest of
        // the line is not lost.
        QTest::newRow("beyond the polyline") << QList<int> {0, 4, 30} << QList<int> {0, 4} << QList<int> {4, 10};
        // A lone reference at the start encloses no stretch of line, so the path stays empty.
        QTest::newRow("only 0") << QList<int> {0} << QList<int>() << QList<int>();
    }
    void paths()
    {
        QFETCH(QList<int>, ppIdx);
        QFETCH(QList<int>, firstPoints);
        QFETCH(QList<int>, lastPoints);

        QJsonArray refs;
        // Each reference also points to the stop with its own position in the list, which makes
        // the section names below predictable.
        for (int i = 0; i < ppIdx.size(); ++i) {
            refs.push_back(QJsonObject {{QLatin1String("ppIdx"), ppIdx[i]}, {QLatin1String("locX"), i}});
        }
        // Eleven points make 10 the highest valid index, the end that the rows "going down is
        // skipped" and "beyond the polyline" expect.
        const QJsonObject poly {{QLatin1String("crdEncYX"), encodedPolyline(11)}, {QLatin1String("ppLocRefL"), refs}};
        const auto section = parseSection(jnySection(0, 1, jsonObject(R"({"polyG": {"polyXL": [0]}})")),
                                          QJsonObject {{QLatin1String("polyL"), QJsonArray {poly}}});

        const auto &sections = section.path().sections();
        QCOMPARE(int(sections.size()), firstPoints.size());
        for (int i = 0; i < firstPoints.size(); ++i) {
            const auto polygon = sections[i].path();
            // The extra one is for the shared end point: points 3 to 5 are three points, and point
            // 3 is also the last of the section before.
            QCOMPARE(polygon.size(), lastPoints[i] - firstPoints[i] + 1);
            for (int p = 0; p < polygon.size(); ++p) {
                const auto expected = polylinePoint(firstPoints[i] + p);
                // The tolerance is a tenth of the encoding's step of 1e-5 degrees, so
                // floating-point noise passes but a point that is off by one unit fails.
                QVERIFY(std::abs(polygon[p].x() - expected.x()) < 1e-6);
                QVERIFY(std::abs(polygon[p].y() - expected.y()) < 1e-6);
            }
        }
        // The names are checked for one row. A section takes the stop at its end: the section up
        // to point 3 belongs to the second reference, which has locX 1, and so on. The first
        // reference names nothing.
        if (ppIdx == QList<int> {0, 3, 5}) {
            // named by the location each reference points to
            QCOMPARE(sections[0].description(), QStringLiteral("Stop 1"));
            QCOMPARE(sections[1].description(), QStringLiteral("Stop 2"));
        }
    }

    // A section gets a path when it names exactly one polyline that exists. With two indexes no
    // path is expected, even though index 1 alone would have given one.
    void sectionPathReference_data()
    {
        QTest::addColumn<QByteArray>("polyG");
        QTest::addColumn<bool>("hasPath");
        QTest::newRow("one index") << QByteArray(R"({"polyXL": [1]})") << true;
        QTest::newRow("two indexes") << QByteArray(R"({"polyXL": [0, 1]})") << false;
        QTest::newRow("outside the list") << QByteArray(R"({"polyXL": [2]})") << false;
        QTest::newRow("none") << QByteArray(R"({})") << false;
    }
    void sectionPathReference()
    {
        QFETCH(QByteArray, polyG);
        QFETCH(bool, hasPath);
        // The single cut at point 2 makes one section of the points 0, 1 and 2. The reference has
        // no stop index, so a path does not depend on one.
        const QJsonObject poly {{QLatin1String("crdEncYX"), encodedPolyline(3)},
                                {QLatin1String("ppLocRefL"), jsonArray(R"([{"ppIdx": 2}])")}};
        // The usable polyline is the second entry and the first is an empty object. The index 1
        // therefore also proves that the list is looked up by index and not simply read from the
        // front.
        const auto section = parseSection(jnySection(0, 1, QJsonObject {{QLatin1String("polyG"), jsonObject(polyG)}}),
                                          QJsonObject {{QLatin1String("polyL"), QJsonArray {QJsonObject(), poly}}});
        QCOMPARE(!section.path().isEmpty(), hasPath);
        if (hasPath) {
            QCOMPARE(section.path().sections()[0].path().size(), 3);
        }
    }

    // For walks the path is divided by the maneuvers in "segL", not by the polyline's own
    // references: those would give a single section from 0 to 10, while four are expected.
    // Maneuver ranges include both ends, so 0 to 2 is three points.
    void walkingManeuvers()
    {
        const QJsonObject poly {{QLatin1String("crdEncYX"), encodedPolyline(11)},
                                {QLatin1String("ppLocRefL"), jsonArray(R"([{"ppIdx": 0}, {"ppIdx": 10}])")}};
        // The last two maneuvers are invalid in different ways: 11 is one past the last point, and
        // 5 to 4 runs backwards.
        const auto sec = jsonObject(R"({
            "type": "WALK",
            "dep": {"locX": 0, "dTimeS": "100000"},
            "arr": {"locX": 1, "aTimeS": "101000"},
            "gis": {"dist": 250, "polyG": {"polyXL": [0]}, "segL": [
                {"manTx": "left", "polyS": 0, "polyE": 2},
                {"manTx": "right", "polyS": 2, "polyE": 5},
                {"manTx": "arrive", "polyS": 5, "polyE": 11},
                {"manTx": "back", "polyS": 5, "polyE": 4}
            ]}
        })");
        const auto section = parseSection(sec, QJsonObject {{QLatin1String("polyL"), QJsonArray {poly}}});
        QCOMPARE(section.mode(), JourneySection::Walking);
        // Only a lower bound is checked. The drawn part of the path, five steps of roughly 88 m,
        // is longer than the 250 given in the answer.
        QVERIFY(section.distance() >= 250);
        const auto &sections = section.path().sections();
        QCOMPARE(sections.size(), std::size_t(4));
        QCOMPARE(sections[0].description(), QStringLiteral("left"));
        QCOMPARE(sections[0].path().size(), 3);
        QCOMPARE(sections[1].description(), QStringLiteral("right"));
        QCOMPARE(sections[1].path().size(), 4);
        // Consecutive maneuvers share their joint point, so the drawn line has no gap between
        // them.
        QCOMPARE(sections[1].path().first(), section.path().sections()[0].path().last());
        // points outside the polyline or in reverse: no polygon
        QCOMPARE(sections[2].description(), QStringLiteral("arrive"));
        // This differs from the references in paths(), where an index past the end is cut back to
        // the last point. Here the maneuver keeps its place and text but loses its polygon.
        QVERIFY(sections[2].path().isEmpty());
        QVERIFY(sections[3].path().isEmpty());
    }

    // Maps the type text of a section to its mode and to the details of a private or rented
    // vehicle. Enumerators are stored as int columns and the results are cast to int before they
    // are compared.
    void individualSections_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("individualMode");
        QTest::addColumn<int>("qualifier");
        QTest::addColumn<int>("rentalType");
        QTest::addColumn<QString>("network");

        // These are also the values found on sections that are no individual transport, such as
        // transfers and rentals, so in those rows they mean that nothing was set.
        const int walk = IndividualTransport::Walk;
        const int none = IndividualTransport::None;
        const int noRental = RentalVehicle::Unknown;
        QTest::newRow("walk") << QStringLiteral("WALK") << QString() << int(JourneySection::Walking) << walk << none
                              << noRental << QString();
        QTest::newRow("transfer") << QStringLiteral("TRSF") << QString() << int(JourneySection::Transfer) << walk
                                  << none << noRental << QString();
        QTest::newRow("check-out") << QStringLiteral("CHKO") << QString() << int(JourneySection::Transfer) << walk
                                   << none << noRental << QString();
        QTest::newRow("own bike") << QStringLiteral("BIKE") << QString() << int(JourneySection::IndividualTransport)
                                  << int(IndividualTransport::Bike) << none << noRental << QString();
        // The type is the same as in the row above. The provider name at the departure is the sole
        // difference, and it turns the section into a rental and supplies the network name.
        QTest::newRow("rented bike") << QStringLiteral("BIKE") << QStringLiteral("nextbike")
                                     << int(JourneySection::RentedVehicle) << walk << none
                                     << int(RentalVehicle::Bicycle) << QStringLiteral("nextbike");
        QTest::newRow("park and ride") << QStringLiteral("PARK") << QString()
                                       << int(JourneySection::IndividualTransport) << int(IndividualTransport::Car)
                                       << int(IndividualTransport::Park) << noRental << QString();
        // Becomes a rented car without any provider, so the network stays empty and the departure
        // remains an ordinary stop.
        QTest::newRow("kiss and ride") << QStringLiteral("KISS") << QString() << int(JourneySection::RentedVehicle)
                                       << walk << none << int(RentalVehicle::Car) << QString();
        // A type the parser does not know is not dropped: the section stays in the journey with an
        // invalid mode and still has its stops, times and distance.
        QTest::newRow("unknown") << QStringLiteral("DEVI") << QString() << int(JourneySection::Invalid) << walk << none
                                 << noRental << QString();
    }
    void individualSections()
    {
        QFETCH(QString, type);
        QFETCH(QString, provider);
        QFETCH(int, mode);
        QFETCH(int, individualMode);
        QFETCH(int, qualifier);
        QFETCH(int, rentalType);
        QFETCH(QString, network);

        QJsonObject dep {{QLatin1String("locX"), 2}, {QLatin1String("dTimeS"), QStringLiteral("100000")}};
        // The key is added only for rows with a provider, so the remaining rows test a departure
        // that lacks it entirely rather than one with an empty name.
        if (!provider.isEmpty()) {
            dep.insert(
                QLatin1String("mcp"),
                QJsonObject {{QLatin1String("mcpData"), QJsonObject {{QLatin1String("providerName"), provider}}}});
        }
        const QJsonObject sec {{QLatin1String("type"), type},
                               {QLatin1String("dep"), dep},
                               {QLatin1String("arr"), jsonObject(R"({"locX": 3, "aTimeS": "101500"})")},
                               {QLatin1String("gis"), jsonObject(R"({"dist": 1200})")}};
        // The expected warning has to be announced before the parser runs. Qt Test also fails the
        // test if an announced message does not arrive, so this checks that the unknown type is
        // reported.
        if (mode == JourneySection::Invalid) {
            QTest::ignoreMessage(QtWarningMsg, "Unhandled section mode: \"DEVI\"");
        }
        // the stop of the rental section, once more as an ordinary stop
        const auto journeys = parseConnection(QJsonArray {sec, jnySection(2, 4)});
        QCOMPARE(journeys.size(), std::size_t(1));
        QCOMPARE(journeys[0].sections().size(), std::size_t(2));
        const auto &section = journeys[0].sections()[0];

        QCOMPARE(int(section.mode()), mode);
        QCOMPARE(section.distance(), 1200);
        QCOMPARE(section.from().name(), QStringLiteral("Stop 2"));
        QCOMPARE(section.to().name(), QStringLiteral("Stop 3"));
        // The section gives no time zone offset, and the expected value is accordingly a plain
        // local time.
        QCOMPARE(section.scheduledArrivalTime(), QDateTime(QDate(2024, 3, 15), QTime(10, 15)));
        QCOMPARE(int(section.individualTransport().mode()), individualMode);
        QCOMPARE(int(section.individualTransport().qualifier()), qualifier);
        QCOMPARE(int(section.rentalVehicle().type()), rentalType);
        QCOMPARE(section.rentalVehicle().network().name(), network);
        // The provider changes the kind of the departure location as well as the section, since
        // that stop is where the vehicle is picked up.
        QCOMPARE(section.from().type(), provider.isEmpty() ? Location::Stop : Location::RentedVehicleStation);
        QCOMPARE(section.from().rentalVehicleStation().network().name(), provider);
        // the location list is left as it was
        QCOMPARE(journeys[0].sections()[1].from().type(), Location::Stop);
    }

    // A composition names a coach group, the group lists coaches, and a coach names its type, each
    // by index. The expected names of the first group follow the group's own order, not that of
    // the coach list.
    void vehicleLayouts_data()
    {
        QTest::addColumn<int>("stcGX");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("first group") << 0
                                     << QStringList {QStringLiteral("24"), QStringLiteral("21"), QStringLiteral("22"),
                                                     QStringLiteral("23"), QStringLiteral("25"), QStringLiteral("26")};
        QTest::newRow("second group") << 1 << QStringList {QStringLiteral("22")};
        QTest::newRow("outside the list") << 2 << QStringList();
    }
    void vehicleLayouts()
    {
        QFETCH(int, stcGX);
        QFETCH(QStringList, names);
        // Group 0 lists coach 7, which does not exist and is left out while the coaches after it
        // are kept. Coach 23 has its number as a JSON number instead of a string and must come out
        // like the others. Coach 25 has the type index 9 in a list of five.
        const auto common = jsonObject(R"({
            "stcLiL": [{"id": "W2"}, {"id": "WR"}, {"id": "1"}, {"id": "LK"}, {"id": "Bpmz"}],
            "stcCarL": [
                {"number": "21", "type": 0, "attrL": [{"c": "AbteilVeloRes"}, {"c": "AbteilRollstuhl"}, {"c": "FA"}]},
                {"number": "22", "type": 1},
                {"number": 23, "type": 2},
                {"number": "24", "type": 3},
                {"number": "25", "type": 9},
                {"number": "26", "type": 4, "attrL": [{"c": "AbteilVeloPl"}]}
            ],
            "stcGrpL": [{"carL": [3, 0, 1, 2, 7, 4, 5]}, {"carL": [1]}]
        })");
        // A second index, 0, follows the one under test. Only the first counts: the row for group
        // 1 gives a single coach, and the row for group 2 gives none instead of falling back to
        // group 0.
        const QJsonObject dep {
            {QLatin1String("dTrnCmpSX"), QJsonObject {{QLatin1String("stcGX"), QJsonArray {stcGX, 0}}}}};
        const auto section = parseSection(jnySection(0, 1, {}, dep), common);
        const auto layout = section.departureVehicleLayout();
        QCOMPARE(sectionNames(layout), names);
        QVERIFY(section.arrivalVehicleLayout().isEmpty());
        // The checks below index six coaches, which exist for the first group alone; the other
        // rows would read past the end.
        if (stcGX != 0) {
            return;
        }
        const auto &coaches = layout.sections();
        QCOMPARE(coaches[0].type(), VehicleSection::Engine);
        QCOMPARE(coaches[0].classes(), VehicleSection::UnknownClass);
        QCOMPARE(coaches[1].type(), VehicleSection::PassengerCar);
        QCOMPARE(coaches[1].classes(), VehicleSection::SecondClass);
        // Three attributes yield two features, as "FA" stands for none that the parser reports.
        // Wheelchair access comes first although the bicycle attribute is listed before it.
        QCOMPARE(coaches[1].sectionFeatures().size(), std::size_t(2));
        QCOMPARE(coaches[1].sectionFeatures()[0].type(), Feature::WheelchairAccessible);
        QCOMPARE(coaches[1].sectionFeatures()[0].availability(), Feature::Available);
        QCOMPARE(coaches[1].sectionFeatures()[1].type(), Feature::BikeStorage);
        // The reservation form of the bicycle attribute is expected as conditional, while
        // "AbteilVeloPl" on coach 26 is expected as available.
        QCOMPARE(coaches[1].sectionFeatures()[1].availability(), Feature::Conditional);
        QCOMPARE(coaches[2].type(), VehicleSection::RestaurantCar);
        QCOMPARE(coaches[2].classes(), VehicleSection::UnknownClass);
        QCOMPARE(coaches[3].type(), VehicleSection::PassengerCar);
        QCOMPARE(coaches[3].classes(), VehicleSection::FirstClass);
        // a type index outside the type list leaves type and classes unknown
        QCOMPARE(coaches[4].type(), VehicleSection::UnknownType);
        QCOMPARE(coaches[4].classes(), VehicleSection::UnknownClass);
        // any other type text is a passenger car of no known class
        QCOMPARE(coaches[5].type(), VehicleSection::PassengerCar);
        QCOMPARE(coaches[5].classes(), VehicleSection::UnknownClass);
        QCOMPARE(coaches[5].sectionFeatures().size(), std::size_t(1));
        QCOMPARE(coaches[5].sectionFeatures()[0].availability(), Feature::Available);
    }

    // Positions are turned into fractions of the largest end value found in the list, with the
    // platform's length fixed at 1. With 400 as the largest end, a section from 100 to 200 becomes
    // 0.25 to 0.50, whatever the order of the entries.
    void platformLayouts_data()
    {
        QTest::addColumn<QByteArray>("tcpdL");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("two sections")
            << QByteArray(R"([{"PS": [{"n": "A", "s": 0, "e": 100}, {"n": "B", "s": 100, "e": 200}]}])")
            << QStringList {QStringLiteral("A 0.00-0.50"), QStringLiteral("B 0.50-1.00")};
        // Missing positions count as 0. When the largest end is 0 there is nothing to scale by,
        // and the sections are kept with both positions at 0.
        QTest::newRow("no positions") << QByteArray(R"([{"PS": [{"n": "A"}, {"n": "B", "s": 0, "e": 0}]}])")
                                      << QStringList {QStringLiteral("A 0.00-0.00"), QStringLiteral("B 0.00-0.00")};
        QTest::newRow("relative to the farthest end")
            << QByteArray(R"([{"PS": [{"n": "C", "s": 200, "e": 400}, {"n": "D", "s": 100, "e": 200}]}])")
            << QStringList {QStringLiteral("C 0.50-1.00"), QStringLiteral("D 0.25-0.50")};
        // A platform without sections still has the length 1, because the test checks the length
        // for this row too.
        QTest::newRow("empty") << QByteArray(R"([{"PS": []}])") << QStringList();
    }
    void platformLayouts()
    {
        QFETCH(QByteArray, tcpdL);
        QFETCH(QStringList, sections);
        const auto common = jsonObject("{\"tcpdL\": " + tcpdL + "}");
        const auto section = parseSection(jnySection(0, 1, {}, jsonObject(R"({"dTrnCmpSX": {"tcpdX": 0}})")), common);
        const auto platform = section.departurePlatformLayout();
        QCOMPARE(platformSections(platform), sections);
        QCOMPARE(platform.length(), 1);
        QVERIFY(platform.name().isEmpty());
    }

    // A coach formation can also arrive as a JSON document inside the text of a remark. The rows
    // cover its loose shape, where a group or an attribute may be one object or a list of them,
    // and texts that are not a document at all.
    void formationDocuments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("log");

        // The first coach has one attribute as an object and the second has a list of two, so both
        // shapes are read within one row.
        const auto twoCars = QStringLiteral(
            "{\"SFormation\": {\"TrainGroups\": {\"TrainGroup\": {\"Car\": ["
            "{\"number\": \"1\", \"type\": \"1\", \"section\": \"A\", "
            "\"CarAttributes\": {\"Attr\": {\"code\": \"AbteilVeloRes\"}}}, "
            "{\"number\": \"2\", \"type\": \"WR\", \"section\": \"B\", "
            "\"CarAttributes\": {\"Attr\": [{\"code\": \"FA\"}, {\"code\": \"AbteilRollstuhl\"}]}}]}}}}");
        QTest::newRow("one group") << twoCars << QStringList {QStringLiteral("1"), QStringLiteral("2")} << QString();
        // Text after the closing brace does not spoil the document; the coaches are expected as if
        // it were not there.
        QTest::newRow("trailing text") << twoCars + QStringLiteral("\n-- end")
                                       << QStringList {QStringLiteral("1"), QStringLiteral("2")} << QString();
        // When there are several groups, the coaches of the first are used and those of the others
        // ignored.
        QTest::newRow("two groups") << QStringLiteral("{\"SFormation\": {\"TrainGroups\": {\"TrainGroup\": ["
                                                      "{\"Car\": [{\"number\": \"7\", \"type\": \"2\"}]}, "
                                                      "{\"Car\": [{\"number\": \"9\", \"type\": \"2\"}]}]}}}")
                                    << QStringList {QStringLiteral("7")} << QString();
        // An unknown attribute costs the coach that one feature and leaves a line in the log. This
        // coach also has no type, yet it is still listed.
        QTest::newRow("unknown feature code")
            << QStringLiteral("{\"SFormation\": {\"TrainGroups\": {\"TrainGroup\": {\"Car\": [{\"number\": \"3\", "
                              "\"CarAttributes\": {\"Attr\": {\"code\": \"Sauna\"}}}]}}}}")
            << QStringList {QStringLiteral("3")} << QStringLiteral("Unknown vehicle section feature code: \"Sauna\"");
        // The two expected logs here and below are the error texts of Qt's JSON parser, so these
        // rows depend on its wording. A failed document gives no layout but must not disturb the
        // other remarks.
        QTest::newRow("no document") << QStringLiteral("Wagenreihung folgt") << QStringList()
                                     << QStringLiteral("illegal value");
        QTest::newRow("broken document") << QStringLiteral("{\"SFormation\": [1, 2}") << QStringList()
                                         << QStringLiteral("unterminated array");
    }
    void formationDocuments()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QString, log);
        // Rows with an empty log announce nothing. The announcement has to come before parsing,
        // since that is when the message is written.
        if (!log.isEmpty()) {
            QTest::ignoreMessage(QtDebugMsg, log.toUtf8().constData());
        }
        // The formation is remark 0 and an ordinary note is remark 1. If the formation were
        // removed from the list instead of being kept as an empty place, reference 1 would miss
        // the note.
        const QJsonObject common {
            {QLatin1String("remL"),
             QJsonArray {remark(QStringLiteral("I"), QStringLiteral("JF"), text),
                         remark(QStringLiteral("M"), QString(), QStringLiteral("after the formation"))}}};
        const auto section = parseSection(
            jnySection(0, 1,
                       QJsonObject {{QLatin1String("msgL"), QJsonArray {remarkReference(0), remarkReference(1)}}}),
            common);
        const auto layout = section.departureVehicleLayout();
        QCOMPARE(sectionNames(layout), names);
        // the remark is no note, and the remarks after it keep their indexes
        QCOMPARE(section.notes(), QStringList {QStringLiteral("after the formation")});
        // Two coaches occur just in the rows built from the same text, so the details of that text
        // can be checked here.
        if (names.size() == 2) {
            const auto &first = layout.sections()[0];
            QCOMPARE(first.type(), VehicleSection::PassengerCar);
            QCOMPARE(first.classes(), VehicleSection::FirstClass);
            QCOMPARE(first.platformSectionName(), QStringLiteral("A"));
            QCOMPARE(first.sectionFeatures().size(), std::size_t(1));
            QCOMPARE(first.sectionFeatures()[0].type(), Feature::BikeStorage);
            QCOMPARE(first.sectionFeatures()[0].availability(), Feature::Conditional);
            const auto &second = layout.sections()[1];
            QCOMPARE(second.type(), VehicleSection::RestaurantCar);
            QCOMPARE(second.platformSectionName(), QStringLiteral("B"));
            // Of the two attributes in the list "FA" adds nothing, which leaves wheelchair access
            // alone.
            QCOMPARE(second.sectionFeatures().size(), std::size_t(1));
            QCOMPARE(second.sectionFeatures()[0].type(), Feature::WheelchairAccessible);
        } else if (names.size() == 1) {
            // The rows with one coach have either no attributes or the unknown one, and both cases
            // must end without a feature.
            QVERIFY(layout.sections()[0].sectionFeatures().empty());
        }
    }

    // Platform sections can arrive as XML in a remark. They are found at different depths of the
    // document, and their positions are scaled by the largest end in the same way as in
    // platformLayouts().
    void platformSectionMarkup_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QString>("log");
        QTest::newRow("nested") << QStringLiteral("<Platform><Sections><PS n=\"A\" s=\"0\" e=\"100\"/><PS n=\"B\" "
                                                  "s=\"100\" e=\"200\"/></Sections></Platform>")
                                << QStringList {QStringLiteral("A 0.00-0.50"), QStringLiteral("B 0.50-1.00")}
                                << QString();
        // An attribute that is missing or not a number counts as 0. The largest end is then 40, so
        // "B" fills the whole length and "A" shrinks to its start.
        QTest::newRow("no numbers") << QStringLiteral("<P><PS n=\"A\" s=\"x\"/><PS n=\"B\" e=\"40\"/></P>")
                                    << QStringList {QStringLiteral("A 0.00-0.00"), QStringLiteral("B 0.00-1.00")}
                                    << QString();
        // The text breaks off inside the third element. The two sections completed before that are
        // kept and scaled by 100, and the error text of Qt's XML reader is logged.
        QTest::newRow("truncated") << QStringLiteral(
                                          "<P><PS n=\"A\" s=\"0\" e=\"50\"/><PS n=\"B\" s=\"50\" e=\"100\"/><PS n=\"C")
                                   << QStringList {QStringLiteral("A 0.00-0.50"), QStringLiteral("B 0.50-1.00")}
                                   << QStringLiteral("Premature end of document.");
    }
    void platformSectionMarkup()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, sections);
        QFETCH(QString, log);
        if (!log.isEmpty()) {
            QTest::ignoreMessage(QtDebugMsg, log.toUtf8().constData());
        }
        const QJsonObject common {
            {QLatin1String("remL"), QJsonArray {remark(QStringLiteral("I"), QStringLiteral("XP"), text)}}};
        const auto section = parseSection(
            jnySection(0, 1, QJsonObject {{QLatin1String("msgL"), QJsonArray {remarkReference(0)}}}), common);
        QCOMPARE(platformSections(section.departurePlatformLayout()), sections);
        QCOMPARE(section.departurePlatformLayout().length(), 1);
        // The markup itself must not show up as a note for travellers.
        QVERIFY(section.notes().isEmpty());
    }

    // The range of a message decides where its content goes. The section runs from stop 3 to stop
    // 7 with stop 5 between them. A range that is exactly one stop selects that stop; a wider
    // range, or none, belongs to the section, and its layouts then count as those of the
    // departure.
    void sectionMessages_data()
    {
        QTest::addColumn<int>("fLocX");
        QTest::addColumn<int>("tLocX");
        QTest::addColumn<QString>("target");
        QTest::newRow("intermediate stop only") << 5 << 5 << QStringLiteral("stop");
        QTest::newRow("departure stop") << 3 << 3 << QStringLiteral("departure");
        QTest::newRow("arrival stop") << 7 << 7 << QStringLiteral("arrival");
        // The range ends at the arrival stop, but that does not make it an arrival message: for
        // that both ends would have to be 7.
        QTest::newRow("whole section") << 3 << 7 << QStringLiteral("departure");
        QTest::newRow("part of the section") << 5 << 7 << QStringLiteral("departure");
        // Here the keys are present with the value -1, while in the row below they are absent.
        // Both are treated as a message for the section.
        QTest::newRow("no stops") << -1 << -1 << QStringLiteral("departure");
        QTest::newRow("no indexes") << -2 << -2 << QStringLiteral("departure");
    }
    void sectionMessages()
    {
        QFETCH(int, fLocX);
        QFETCH(int, tLocX);
        QFETCH(QString, target);
        // Four remarks that each turn into something different, in this order: a note, a formation
        // of two coaches, a platform with one section, and an amenity. All four are sent with the
        // same range, so a row shows where each kind lands.
        const QJsonObject common {
            {QLatin1String("remL"),
             QJsonArray {
                 remark(QStringLiteral("M"), QString(), QStringLiteral("Note")),
                 remark(QStringLiteral("I"), QStringLiteral("JF"),
                        QStringLiteral("{\"SFormation\": {\"TrainGroups\": {\"TrainGroup\": {\"Car\": "
                                       "[{\"number\": \"1\"}, {\"number\": \"2\"}]}}}}")),
                 remark(QStringLiteral("I"), QStringLiteral("XP"), QStringLiteral("<PS n=\"A\" s=\"0\" e=\"10\"/>")),
                 remark(QStringLiteral("A"), QStringLiteral("KL"), QStringLiteral("Klimaanlage")),
             }}};
        QJsonArray msgL;
        for (int i = 0; i < 4; ++i) {
            msgL.push_back(remarkReference(i, fLocX, tLocX));
        }
        const QJsonObject jny {{QLatin1String("msgL"), msgL},
                               {QLatin1String("stopL"), jsonArray(R"([{"locX": 3}, {"locX": 5}, {"locX": 7}])")}};
        const auto section = parseSection(jnySection(3, 7, jny), common);

        // The departure and arrival rows share their result for notes and amenities, which belong
        // to the section as a whole. The layouts alone are kept apart by end of the section.
        const bool forSection = target != QLatin1String("stop");
        QCOMPARE(section.notes(), forSection ? QStringList {QStringLiteral("Note")} : QStringList());
        QCOMPARE(section.features().size(), std::size_t(forSection ? 1 : 0));
        const bool atArrival = target == QLatin1String("arrival");
        QCOMPARE(section.departureVehicleLayout().sections().size(), std::size_t(forSection && !atArrival ? 2 : 0));
        QCOMPARE(section.departurePlatformLayout().sections().size(), std::size_t(forSection && !atArrival ? 1 : 0));
        QCOMPARE(section.arrivalVehicleLayout().sections().size(), std::size_t(atArrival ? 2 : 0));
        QCOMPARE(section.arrivalPlatformLayout().sections().size(), std::size_t(atArrival ? 1 : 0));

        QCOMPARE(section.intermediateStops().size(), std::size_t(1));
        const auto &stop = section.intermediateStops()[0];
        // The stop must have everything or nothing, the exact opposite of the section, so content
        // that was copied to both places would be noticed as well as content that was lost.
        const bool atStop = !forSection;
        QCOMPARE(stop.notes(), atStop ? QStringList {QStringLiteral("Note")} : QStringList());
        QCOMPARE(stop.vehicleLayout().sections().size(), std::size_t(atStop ? 2 : 0));
        QCOMPARE(stop.platformLayout().sections().size(), std::size_t(atStop ? 1 : 0));
        QCOMPARE(stop.features().size(), std::size_t(atStop ? 1 : 0));
    }

    // Amenities from remarks and a coach layout from a composition meet on the same departure. The
    // layout must not wipe out the amenities, and the coaches themselves have no attributes, so
    // both features can have come only from the remarks.
    void compositionKeepsAmenities()
    {
        const auto common = jsonObject(R"({
            "remL": [{"type": "A", "code": "WV", "txtN": "WLAN"}, {"type": "A", "code": "BR", "txtN": "Bordrestaurant"}],
            "stcLiL": [{"id": "2"}],
            "stcCarL": [{"number": "11", "type": 0}, {"number": "12", "type": 0}],
            "stcGrpL": [{"carL": [0]}, {"carL": [0, 1]}]
        })");
        const auto section = parseSection(
            jnySection(0, 1, jsonObject(R"({"msgL": [{"type": "REM", "remX": 0}, {"type": "REM", "remX": 1}]})"),
                       jsonObject(R"({"dTrnCmpSX": {"stcGX": [1]}})")),
            common);
        // the second coach group, and the amenities its remarks told
        QCOMPARE(sectionNames(section.departureVehicleLayout()),
                 QStringList({QStringLiteral("11"), QStringLiteral("12")}));
        QCOMPARE(section.features().size(), std::size_t(2));
        // The restaurant comes first although its remark is the second one, so the order of the
        // remarks is not the order of the features. The name of a feature is the remark's text.
        QCOMPARE(section.features()[0].type(), Feature::Restaurant);
        QCOMPARE(section.features()[1].type(), Feature::WiFi);
        QCOMPARE(section.features()[1].name(), QStringLiteral("WLAN"));
    }

    // Sections stay in the order of the answer and are not merged, even where one ends at the stop
    // at which the next begins.
    void connections()
    {
        const auto journeys = parseConnection(QJsonArray {jnySection(0, 1), jnySection(1, 2), jnySection(2, 3)});
        QCOMPARE(journeys.size(), std::size_t(1));
        const auto &sections = journeys[0].sections();
        QCOMPARE(sections.size(), std::size_t(3));
        QCOMPARE(sections[0].from().name(), QStringLiteral("Stop 0"));
        QCOMPARE(sections[2].to().name(), QStringLiteral("Stop 3"));

        // connections without sections are kept, in order
        TestParser parser;
        // One connection has no section list and the other an empty one, and the answer has no
        // common lists at all. None of this is an error, and a caller may therefore receive
        // journeys without sections.
        const auto empty = parser.parseJourneys(HafasTest::wrapServiceResult(
            "TripSearch", R"({"outConL": [{"date": "20240315"}, {"date": "20240316", "secL": []}]})"));
        QCOMPARE(parser.error(), Reply::NoError);
        QCOMPARE(empty.size(), std::size_t(2));
        QVERIFY(empty[0].sections().empty());
    }

    // Checks a recorded answer with three connections, including the values that the synthetic
    // tests invent: station identifiers, offsets and remarks from real use. The expectations are
    // tied to this recording.
    void recordedDbJourneys()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        TestParser parser;
        // The warning arises from the first section of the third connection and has to be
        // announced before the file is parsed.
        QTest::ignoreMessage(QtWarningMsg, "Unhandled section mode: \"DEVI\"");
        const auto journeys = recordedJourneys(QStringLiteral("db-journey.json"), parser);
        QCOMPARE(parser.error(), Reply::NoError);
        QCOMPARE(journeys.size(), std::size_t(3));
        // The contexts belong to the whole answer and not to a journey, so they are read from the
        // parser that handled it. Only the beginning is compared, as the rest is specific to the
        // request.
        QVERIFY(parser.previousJourneyContext().startsWith(QLatin1String("1|OB|MT")));
        QVERIFY(parser.nextJourneyContext().startsWith(QLatin1String("1|OF|MT")));

        const auto &first = journeys[0].sections();
        QCOMPARE(first.size(), std::size_t(1));
        QCOMPARE(first[0].mode(), JourneySection::PublicTransport);
        QCOMPARE(first[0].from().name(), QStringLiteral("Köln Hbf"));
        QCOMPARE(first[0].from().identifier(QStringLiteral("ibnr")), QStringLiteral("8000207"));
        QCOMPARE(first[0].to().name(), QStringLiteral("Nürnberg Hbf"));
        // The literal is a float like the stored value; Qt Test compares floats with a small
        // relative tolerance.
        QCOMPARE(first[0].to().latitude(), 49.445435f);
        QCOMPARE(first[0].scheduledDepartureTime(), withOffset(2020, 4, 11, 3, 19, 120));
        QCOMPARE(first[0].scheduledDepartureTime().offsetFromUtc(), 7200);
        QCOMPARE(first[0].scheduledArrivalTime(), withOffset(2020, 4, 11, 6, 59, 120));
        // Without realtime data the expected time stays invalid. It is not filled in from the
        // scheduled time.
        QVERIFY(!first[0].expectedDepartureTime().isValid());
        QCOMPARE(first[0].route().line().name(), QStringLiteral("ICE 827"));
        QCOMPARE(first[0].route().line().mode(), Line::LongDistanceTrain);
        QCOMPARE(first[0].route().line().operatorName(), QStringLiteral("DB Fernverkehr AG"));
        QCOMPARE(first[0].route().direction(), QStringLiteral("München Hbf"));
        // The letters after the number are part of the platform text and are kept as they are.
        QCOMPARE(first[0].scheduledDeparturePlatform(), QStringLiteral("4 A-C"));
        QCOMPARE(first[0].scheduledArrivalPlatform(), QStringLiteral("9"));
        // the comfort check-in remark is ignored
        QVERIFY(first[0].notes().isEmpty());

        QCOMPARE(journeys[1].sections()[0].route().line().name(), QStringLiteral("ICE 521"));
        QCOMPARE(journeys[1].sections()[0].scheduledDepartureTime(), withOffset(2020, 4, 11, 4, 22, 120));

        // a deviation the parser does not know, kept as an invalid section, then the train
        const auto &third = journeys[2].sections();
        QCOMPARE(third.size(), std::size_t(2));
        // The unknown section leads to the stop where the train departs. Because it is kept, the
        // change of station remains visible in the journey.
        QCOMPARE(third[0].mode(), JourneySection::Invalid);
        QCOMPARE(third[0].to().name(), QStringLiteral("Köln Messe/Deutz Gl.11-12"));
        QCOMPARE(third[1].from().name(), QStringLiteral("Köln Messe/Deutz Gl.11-12"));
        QCOMPARE(third[1].to().name(), QStringLiteral("Nürnberg Hbf"));
        QCOMPARE(third[1].route().line().name(), QStringLiteral("ICE 523"));
        QCOMPARE(third[1].scheduledDepartureTime(), withOffset(2020, 4, 11, 5, 20, 120));
        QCOMPARE(third[1].scheduledArrivalTime(), withOffset(2020, 4, 11, 9, 1, 120));
        QCOMPARE(third[1].scheduledDeparturePlatform(), QStringLiteral("11"));
        QVERIFY(third[1].notes().isEmpty());
    }

    // Uses a recording with occupancy, amenities and a long notice, so loads from the composition
    // and content from remarks are seen side by side on the same sections.
    void recordedDbJourneysWithLoads()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        TestParser parser;
        const auto journeys = recordedJourneys(QStringLiteral("db-journey-polyline.json"), parser);
        QCOMPARE(parser.error(), Reply::NoError);
        QCOMPARE(journeys.size(), std::size_t(3));

        const auto &section = journeys[0].sections().at(0);
        QCOMPARE(journeys[0].sections().size(), std::size_t(1));
        QCOMPARE(section.from().name(), QStringLiteral("Berlin Hbf (tief)"));
        QCOMPARE(section.to().name(), QStringLiteral("Hamburg Hbf"));
        QCOMPARE(section.scheduledDepartureTime(), withOffset(2020, 7, 27, 10, 38, 120));
        QCOMPARE(section.scheduledArrivalTime(), withOffset(2020, 7, 27, 12, 34, 120));
        QCOMPARE(section.route().line().name(), QStringLiteral("ICE 696"));
        QCOMPARE(section.route().direction(), QStringLiteral("Kiel Hbf"));
        // occupancy of both classes, from the composition on the journey
        QCOMPARE(loadTexts(section.loadInformation()), QStringList({QStringLiteral("1/1"), QStringLiteral("1/2")}));
        // the restaurant remark, and the notice that applies to the whole connection
        QCOMPARE(section.features().size(), std::size_t(1));
        QCOMPARE(section.features()[0].type(), Feature::Restaurant);
        QCOMPARE(section.notes().size(), 1);
        // A fragment is enough to recognise the notice without tying the test to its full wording.
        QVERIFY(section.notes()[0].contains(QLatin1String("Mund-Nase-Bedeckung")));

        const auto &second = journeys[1].sections().at(0);
        QCOMPARE(second.route().line().name(), QStringLiteral("ICE 602"));
        // The classes are filled differently here, 1 in first and 3 in second, so swapping them
        // would be noticed; in the first journey both have the same value.
        QCOMPARE(loadTexts(second.loadInformation()), QStringList({QStringLiteral("1/1"), QStringLiteral("3/2")}));
        QCOMPARE(second.features().size(), std::size_t(3));
        QCOMPARE(second.features()[0].type(), Feature::Restaurant);
        QCOMPARE(second.features()[1].type(), Feature::WheelchairAccessible);
        QCOMPARE(second.features()[2].type(), Feature::BikeStorage);
    }

    // Checks a recording from another provider: a walk from a place to a station, then a train
    // with intermediate stops and a polyline. Unlike the other two recordings it has no time zone
    // offsets.
    void recordedBvgJourney()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        TestParser parser;
        const auto journeys = recordedJourneys(QStringLiteral("bvg-journey.json"), parser);
        QCOMPARE(parser.error(), Reply::NoError);
        QCOMPARE(journeys.size(), std::size_t(1));
        const auto &sections = journeys[0].sections();
        QCOMPARE(sections.size(), std::size_t(2));

        const auto &walk = sections[0];
        QCOMPARE(walk.mode(), JourneySection::Walking);
        QCOMPARE(walk.from().name(), QStringLiteral("Berlin, Bodemuseum"));
        QCOMPARE(walk.from().type(), Location::Place);
        QCOMPARE(walk.to().name(), QStringLiteral("S Oranienburger Str. (Berlin)"));
        QCOMPARE(walk.distance(), 568);
        // no offsets in this answer: local times
        QCOMPARE(walk.scheduledDepartureTime(), QDateTime(QDate(2019, 8, 18), QTime(14, 6)));
        // Checked separately because equal moments compare equal whatever their time
        // specification, so the line above alone would not prove that the time is local.
        QCOMPARE(walk.scheduledDepartureTime().timeSpec(), Qt::LocalTime);
        QCOMPARE(walk.scheduledArrivalTime(), QDateTime(QDate(2019, 8, 18), QTime(14, 16)));

        const auto &train = sections[1];
        QCOMPARE(train.mode(), JourneySection::PublicTransport);
        QCOMPARE(train.route().line().name(), QStringLiteral("S2"));
        QCOMPARE(train.route().direction(), QStringLiteral("S Blankenfelde (TF) Bhf"));
        QCOMPARE(train.from().name(), QStringLiteral("S Oranienburger Str. (Berlin)"));
        QCOMPARE(train.to().name(), QStringLiteral("S Südkreuz Bhf (Berlin)"));
        QCOMPARE(train.scheduledDepartureTime(), QDateTime(QDate(2019, 8, 18), QTime(14, 16)));
        QCOMPARE(train.expectedArrivalTime(), QDateTime(QDate(2019, 8, 18), QTime(14, 29)));
        QCOMPARE(train.scheduledDeparturePlatform(), QStringLiteral("1"));
        QCOMPARE(train.expectedArrivalPlatform(), QStringLiteral("1"));
        QCOMPARE(train.features().size(), std::size_t(2));

        const auto &stops = train.intermediateStops();
        QCOMPARE(stops.size(), std::size_t(5));
        QCOMPARE(stops[0].stopPoint().name(), QStringLiteral("S+U Friedrichstr. Bhf (Berlin)"));
        QCOMPARE(stops[0].scheduledArrivalTime(), QDateTime(QDate(2019, 8, 18), QTime(14, 18)));
        QCOMPARE(stops[0].scheduledPlatform(), QStringLiteral("11"));
        QCOMPARE(stops[4].stopPoint().name(), QStringLiteral("S+U Yorckstr. S2 S25 S26 U7 (Berlin)"));
        QCOMPARE(stops[4].scheduledDepartureTime(), QDateTime(QDate(2019, 8, 18), QTime(14, 27)));

        // the polyline, cut at each stop, from the departure to the arrival
        const auto path = train.path();
        // Five intermediate stops and the arrival are six ends, and each closes one section. The
        // first section is accordingly named after the first intermediate stop and the last after
        // the arrival.
        QCOMPARE(path.sections().size(), std::size_t(6));
        QCOMPARE(path.sections()[0].path().size(), 9);
        QCOMPARE(path.sections()[0].description(), QStringLiteral("S+U Friedrichstr. Bhf (Berlin)"));
        QCOMPARE(path.sections()[5].description(), QStringLiteral("S Südkreuz Bhf (Berlin)"));
        const auto start = path.sections().front().path().first();
        const auto end = path.sections().back().path().last();
        // The tolerance of 1e-4 degrees is about 11 m in latitude, enough to confirm that the line
        // starts and ends at the right stations.
        QVERIFY(std::abs(start.x() - 13.393064) < 1e-4 && std::abs(start.y() - 52.525158) < 1e-4);
        QVERIFY(std::abs(end.x() - 13.365575) < 1e-4 && std::abs(end.y() - 52.475465) < 1e-4);
        // Neighbouring sections repeat the point at which they were cut. A lost or doubled cut
        // would show up as a difference here.
        for (std::size_t i = 1; i < path.sections().size(); ++i) {
            QCOMPARE(path.sections()[i].path().first(), path.sections()[i - 1].path().last());
        }
        for (const auto &section : path.sections()) {
            for (const auto &point : section.path()) {
                // Every point must lie in a small box around the route. Swapped coordinates would
                // land far outside it, and so would a wrongly decoded difference, since the error
                // would be carried into all later points.
                QVERIFY(point.x() > 13.3 && point.x() < 13.45 && point.y() > 52.45 && point.y() < 52.55);
            }
        }
        // no longer than the line a little way around the stops
        QVERIFY(path.distance() > 5000 && path.distance() < 8000);
    }
};

// Expands to the program's entry point for this test class. The moc output included below it is
// required because the class with Q_OBJECT is defined in a source file and not in a header.
VELMORA_TEST_MAIN(HafasMgateTripSearchTest)

#include "tst_hafasmgatetripsearch.moc"
