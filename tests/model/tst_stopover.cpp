/*
 * Checks the values a Stopover keeps for one call at a stop: times, platforms, notes, load, route
 * and layouts, together with the comparison, merging, JSON form and time zone handling built on
 * them. Table slots are paired, the _data slot supplying rows and its partner running once for
 * each. Time tests compare through describe(), because QDateTime equality looks at the instant and
 * ignores the form it is held in. Several tests copy a Stopover before changing it, to check that
 * the copy keeps its old values. The zone and line lookups work from the stop point, so these
 * tests set it before calling them.
 */
#include "testmain.h"

#include <gadgetjson.h>
#include <line.h>
#include <linemetadata.h>
#include <loadinfo.h>
#include <location.h>
#include <platform.h>
#include <platformsection.h>
#include <route.h>
#include <stopover.h>
#include <stopoverutil.h>
#include <vehicle.h>

#include <QJsonDocument>
#include <QMetaProperty>
#include <QTimeZone>

#include <cmath>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// Europe/Berlin is at UTC+1 on the winter date and at UTC+2 on the summer one, so the same
// wall-clock time needs a different offset on each. Helpers default to winter, where 10:00 in
// Berlin is 09:00 UTC.
const QDate Winter(2024, 1, 15);
const QDate Summer(2024, 7, 15);

// The instant behind a local time depends on the zone of the machine running the test. Expected
// values may therefore rely on its wall-clock reading only, never on a fixed UTC equivalent.
QDateTime local(int h, int m, int s = 0, QDate date = Winter)
{
    return QDateTime(date, QTime(h, m, s), Qt::LocalTime);
}

QDateTime utc(int h, int m, int s = 0, QDate date = Winter)
{
    return QDateTime(date, QTime(h, m, s), Qt::UTC);
}

// The zone name is looked up in the system's time zone data. An unknown name would give an invalid
// time instead of an error, and describe() would then report "invalid".
QDateTime zoned(const char *zone, int h, int m, int s = 0, QDate date = Winter)
{
    return QDateTime(date, QTime(h, m, s), QTimeZone(zone));
}

// The offset is in seconds east of UTC, so 3600 means +01:00. Such a time has an offset but no
// zone name, which is why it needs its own cases next to zoned().
QDateTime offset(int offsetSeconds, int h, int m, QDate date = Winter)
{
    return QDateTime(date, QTime(h, m), Qt::OffsetFromUTC, offsetSeconds);
}

QDateTime berlin(int h, int m, int s = 0, QDate date = Winter)
{
    return zoned("Europe/Berlin", h, m, s, date);
}

// Kind of time (local, UTC, offset, zone), zone and wall-clock time with offset: equal descriptions mean the
// same value in the same form.
QString describe(const QDateTime &dt)
{
    // Invalid times all get the same text, whatever form they have, so missing values compare as
    // equal.
    if (!dt.isValid()) {
        return u"invalid"_s;
    }
    // The ISO text alone is not enough: 10:00 in Berlin in winter and 10:00 at a fixed +01:00 both
    // end in "+01:00". The number of the time spec keeps them apart.
    QString s = dt.toString(Qt::ISODate) + u" spec "_s + QString::number(dt.timeSpec());
    // Two zones can share an offset on the same day, so the zone's id is part of the description.
    if (dt.timeSpec() == Qt::TimeZone) {
        s += u" zone "_s + QString::fromUtf8(dt.timeZone().id());
    }
    return s;
}

Location stopPoint(const QString &name, float lat = NAN, float lon = NAN)
{
    Location loc;
    loc.setType(Location::Stop);
    loc.setName(name);
    // Without a latitude the coordinate is never set, and a longitude given alone is ignored.
    if (!std::isnan(lat)) {
        loc.setCoordinate(lat, lon);
    }
    return loc;
}

// Mode is the same for each route built here, so two results can differ only in line name,
// direction and destination.
Route route(const QString &lineName, const QString &direction, const Location &destination = {})
{
    Line line;
    line.setName(lineName);
    line.setMode(Line::RapidTransit);
    Route r;
    r.setLine(line);
    r.setDirection(direction);
    r.setDestination(destination);
    return r;
}

// The parameter order is departure first, then arrival, the reverse of how a stop happens. Passing
// an invalid QDateTime leaves that side without a time.
Stopover stopover(const QDateTime &departure, const QDateTime &arrival, const Route &r, const QString &platform = {})
{
    Stopover s;
    s.setScheduledDepartureTime(departure);
    s.setScheduledArrivalTime(arrival);
    s.setRoute(r);
    s.setScheduledPlatform(platform);
    return s;
}

QJsonObject parseObject(const char *json)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(QByteArray(json), &error);
    // A typing error in a literal stops the test here when assertions are enabled. Without them
    // the document is null and the object returned is empty.
    Q_ASSERT(error.error == QJsonParseError::NoError);
    return doc.object();
}

QByteArray compact(const QJsonObject &obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

// Entries keep the order of the list, which testMergeNested relies on to show that the merged
// result is ordered differently.
std::vector<LoadInfo> loads(std::initializer_list<std::pair<const char *, Load::Category>> l)
{
    std::vector<LoadInfo> infos;
    for (const auto &[seatingClass, category] : l) {
        LoadInfo info;
        info.setSeatingClass(QString::fromLatin1(seatingClass));
        info.setLoad(category);
        infos.push_back(info);
    }
    return infos;
}

// A real position in Berlin, since the time zone and line lookups derive their answers from it:
// propagateTimeZones() has to find Europe/Berlin here and applyMetaData() the data for tram line
// M4.
constexpr float BerlinLatitude = 52.5219f;
constexpr float BerlinLongitude = 13.4132f;

} // namespace

class StopoverTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testPropertySurface()
    {
        const auto &mo = Stopover::staticMetaObject;
        QStringList all;
        QStringList schema;
        // Collects two lists in declaration order: all properties, and those both stored and
        // writable. The second leaves out values computed from others, such as arrivalDelay and
        // platformChanged.
        for (int i = 0; i < mo.propertyCount(); ++i) {
            const auto p = mo.property(i);
            all.push_back(QString::fromLatin1(p.name()));
            if (p.isStored() && p.isWritable()) {
                schema.push_back(QString::fromLatin1(p.name()));
            }
        }
        QCOMPARE(all,
                 QStringList({u"scheduledArrivalTime"_s,
                              u"expectedArrivalTime"_s,
                              u"hasExpectedArrivalTime"_s,
                              u"arrivalDelay"_s,
                              u"scheduledDepartureTime"_s,
                              u"expectedDepartureTime"_s,
                              u"hasExpectedDepartureTime"_s,
                              u"departureDelay"_s,
                              u"scheduledPlatform"_s,
                              u"expectedPlatform"_s,
                              u"hasExpectedPlatform"_s,
                              u"platformChanged"_s,
                              u"route"_s,
                              u"stopPoint"_s,
                              u"disruptionEffect"_s,
                              u"notes"_s,
                              u"loadInformation"_s,
                              u"vehicleLayout"_s,
                              u"platformLayout"_s,
                              u"features"_s}));
        QCOMPARE(
            schema,
            QStringList({u"scheduledArrivalTime"_s, u"expectedArrivalTime"_s, u"scheduledDepartureTime"_s,
                         u"expectedDepartureTime"_s, u"scheduledPlatform"_s, u"expectedPlatform"_s, u"route"_s,
                         u"stopPoint"_s, u"disruptionEffect"_s, u"notes"_s, u"vehicleLayout"_s, u"platformLayout"_s}));
        // Features are stored but cannot be written through the property. They live inside the
        // vehicle layout, so JSON carries them there and has no separate "features" member.
        const auto features = mo.property(mo.indexOfProperty("features"));
        QVERIFY(features.isStored());
        QVERIFY(!features.isWritable());
        // read only and not stored, as for JourneySection
        const auto load = mo.property(mo.indexOfProperty("loadInformation"));
        QVERIFY(!load.isStored());
        QVERIFY(!load.isWritable());
    }

    void testDelay_data()
    {
        QTest::addColumn<QDateTime>("scheduled");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("hasExpected");

        // Delays are whole minutes with the rest cut off toward zero: 59 s late gives 0, 61 s
        // gives 1, 119 s early gives -1 and only 120 s early gives -2. Rounding down would turn
        // 119 s early into -2.
        QTest::newRow("on time") << utc(10, 0) << utc(10, 0) << 0 << true;
        QTest::newRow("59 s late") << utc(10, 0) << utc(10, 0, 59) << 0 << true;
        QTest::newRow("61 s late") << utc(10, 0) << utc(10, 1, 1) << 1 << true;
        QTest::newRow("119 s early") << utc(10, 0) << utc(9, 58, 1) << -1 << true;
        QTest::newRow("120 s early") << utc(10, 0) << utc(9, 58) << -2 << true;
        // The dates are part of the difference: 23:55 to 00:10 on the next day is 15 minutes.
        QTest::newRow("over midnight") << utc(23, 55) << utc(0, 10, 0, Winter.addDays(1)) << 15 << true;
        QTest::newRow("no expected time") << utc(10, 0) << QDateTime() << 0 << false;
        // The flag depends on the expected time alone. Without a scheduled time there is nothing
        // to subtract, so the delay is 0 although the flag is true.
        QTest::newRow("no scheduled time") << QDateTime() << utc(10, 5) << 0 << true;
        QTest::newRow("nothing") << QDateTime() << QDateTime() << 0 << false;
        // a local time is read in the other time's zone, whatever zone the device is in
        QTest::newRow("local against zoned") << local(10, 0) << berlin(10, 5) << 5 << true;
        QTest::newRow("zoned against local") << berlin(10, 0) << local(10, 7) << 7 << true;
        // Both sides are compared as instants: 10:00 in Berlin is 09:00 UTC and 10:03 at +01:00 is
        // 09:03 UTC, which makes 3 minutes. In the next row 10:04 in Berlin is 09:04 UTC, 4
        // minutes after 09:00.
        QTest::newRow("zone against offset") << berlin(10, 0) << offset(3600, 10, 3) << 3 << true;
        QTest::newRow("UTC against zone") << utc(9, 0) << berlin(10, 4) << 4 << true;
    }

    void testDelay()
    {
        QFETCH(QDateTime, scheduled);
        QFETCH(QDateTime, expected);
        QFETCH(int, delay);
        QFETCH(bool, hasExpected);

        // Only the arrival is set here and only the departure on the second object, so the checks
        // on the unset side show that the two pairs do not leak into each other.
        Stopover s;
        s.setScheduledArrivalTime(scheduled);
        s.setExpectedArrivalTime(expected);
        QCOMPARE(s.arrivalDelay(), delay);
        QCOMPARE(s.hasExpectedArrivalTime(), hasExpected);
        QCOMPARE(s.departureDelay(), 0);
        QVERIFY(!s.hasExpectedDepartureTime());

        Stopover t;
        t.setScheduledDepartureTime(scheduled);
        t.setExpectedDepartureTime(expected);
        QCOMPARE(t.departureDelay(), delay);
        QCOMPARE(t.hasExpectedDepartureTime(), hasExpected);
        QCOMPARE(t.arrivalDelay(), 0);

        // the QML surface reads the same values
        const auto mo = Stopover::staticMetaObject;
        QCOMPARE(mo.property(mo.indexOfProperty("departureDelay")).readOnGadget(&t).toInt(), delay);
    }

    void testPlatforms_data()
    {
        QTest::addColumn<QString>("scheduledIn");
        QTest::addColumn<QString>("expectedIn");
        QTest::addColumn<QString>("scheduled");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("hasExpected");
        QTest::addColumn<bool>("changed");

        QTest::newRow("none") << QString() << QString() << QString() << QString() << false << false;
        QTest::newRow("same") << u"3"_s << u"3"_s << u"3"_s << u"3"_s << true << false;
        QTest::newRow("changed") << u"3"_s << u"4"_s << u"3"_s << u"4"_s << true << true;
        QTest::newRow("only scheduled") << u"3"_s << QString() << u"3"_s << QString() << false << false;
        // A change needs both platforms. An expected platform with no scheduled one is known but
        // not changed.
        QTest::newRow("only expected") << QString() << u"4"_s << QString() << u"4"_s << true << false;
        // Leading words such as "Gleis", "Platform" and "Bstg." are removed whatever their case,
        // and this happens before comparing, so "Gleis 7" and "GLEIS 7" are no change. The rest
        // keeps its case, hence "2a" and "2A" do differ.
        QTest::newRow("gleis prefix") << u"Gleis 7"_s << u"GLEIS 7"_s << u"7"_s << u"7"_s << true << false;
        QTest::newRow("gleis lower case") << u"gleis 7"_s << u"gLeIs 8"_s << u"7"_s << u"8"_s << true << true;
        QTest::newRow("platform prefix") << u"Platform 2a"_s << u"Bstg. 2b"_s << u"2a"_s << u"2b"_s << true << true;
        QTest::newRow("case matters for changes") << u"2a"_s << u"2A"_s << u"2a"_s << u"2A"_s << true << true;
        // Nothing remains after the prefix, so the platform counts as unset and
        // hasExpectedPlatform() is false. A null and an empty QString compare as equal, so the
        // expected columns do not tell which of the two is stored.
        QTest::newRow("only a prefix") << u"Gleis"_s << u"Gleis "_s << QString() << QString() << false << false;
    }

    void testPlatforms()
    {
        QFETCH(QString, scheduledIn);
        QFETCH(QString, expectedIn);
        QFETCH(QString, scheduled);
        QFETCH(QString, expected);
        QFETCH(bool, hasExpected);
        QFETCH(bool, changed);

        Stopover s;
        s.setScheduledPlatform(scheduledIn);
        s.setExpectedPlatform(expectedIn);
        QCOMPARE(s.scheduledPlatform(), scheduled);
        QCOMPARE(s.expectedPlatform(), expected);
        QCOMPARE(s.hasExpectedPlatform(), hasExpected);
        QCOMPARE(s.platformChanged(), changed);

        // the generic reader goes through the same setters
        QJsonObject obj;
        // A null input leaves the key out of the object, so the rows with missing platforms also
        // test how absent members are read.
        if (!scheduledIn.isNull()) {
            obj.insert(u"scheduledPlatform"_s, scheduledIn);
        }
        if (!expectedIn.isNull()) {
            obj.insert(u"expectedPlatform"_s, expectedIn);
        }
        const auto read = Stopover::fromJson(obj);
        QCOMPARE(read.scheduledPlatform(), scheduled);
        QCOMPARE(read.expectedPlatform(), expected);
    }

    void testAddNote_data()
    {
        QTest::addColumn<QStringList>("initial");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("notes");

        QTest::newRow("appended in order")
            << QStringList() << QStringList({u"a"_s, u"b"_s}) << QStringList({u"a"_s, u"b"_s});
        QTest::newRow("duplicate dropped") << QStringList() << QStringList({u"a"_s, u"a"_s}) << QStringList({u"a"_s});
        // Containment counts as duplication, not just equality: "long" is part of "a long note"
        // and adds nothing new.
        QTest::newRow("contained note dropped")
            << QStringList({u"a long note"_s}) << QStringList({u"long"_s}) << QStringList({u"a long note"_s});
        // The new note contains an old one and takes over its position, so index 1 changes from
        // "note" to "note plus" and the list stays at three entries.
        QTest::newRow("extension replaces in place")
            << QStringList({u"x"_s, u"note"_s, u"y"_s}) << QStringList({u"note plus"_s})
            << QStringList({u"x"_s, u"note plus"_s, u"y"_s});
        // The entity becomes a plain space first, so "a&nbsp;b" is found to equal the existing "a
        // b". Compared as raw text they would both be kept.
        QTest::newRow("normalised before comparing")
            << QStringList({u"a b"_s}) << QStringList({u"a&nbsp;b"_s}) << QStringList({u"a b"_s});
        // Runs of spaces collapse to one and the ends are trimmed, so the stored text is "a b".
        QTest::newRow("normalised when stored")
            << QStringList() << QStringList({u"  a&nbsp;&nbsp;b  "_s}) << QStringList({u"a b"_s});
        // A note that holds only markup and blanks is empty once normalised and is dropped like a
        // null or empty one.
        QTest::newRow("empty notes ignored")
            << QStringList({u"x"_s}) << QStringList({QString(), u""_s, u"<p> </p>"_s}) << QStringList({u"x"_s});
        // setNotes() neither normalises nor removes duplicates, so both raw entries survive. Only
        // adding applies those rules.
        QTest::newRow("set notes are kept as they are") << QStringList({u"a&nbsp;b"_s, u"a&nbsp;b"_s}) << QStringList()
                                                        << QStringList({u"a&nbsp;b"_s, u"a&nbsp;b"_s});
    }

    void testAddNote()
    {
        QFETCH(QStringList, initial);
        QFETCH(QStringList, added);
        QFETCH(QStringList, notes);

        Stopover s;
        s.setNotes(initial);
        // Taken before the notes are added. If adding changed data shared with this copy, the
        // later check against the initial list would fail.
        const Stopover copy = s;
        s.addNotes(added);
        QCOMPARE(s.notes(), notes);
        QCOMPARE(copy.notes(), initial);

        Stopover t;
        // Adding one note at a time must end in the same list as addNotes(), including the order
        // and the replacements.
        t.setNotes(initial);
        for (const auto &note : added) {
            t.addNote(note);
        }
        QCOMPARE(t.notes(), notes);
    }

    void testSharing()
    {
        Stopover s;
        s.setLoadInformation(loads({{"2", Load::High}}));
        std::vector<Feature> features;
        features.emplace_back(Feature::WiFi, Feature::Available);
        s.setFeatures(std::move(features));
        // setFeatures() puts the features into the vehicle layout, and features() reads them back,
        // so both views show the same single entry.
        QCOMPARE(s.vehicleLayout().features().size(), 1u);
        QCOMPARE(s.features().size(), 1u);
        QCOMPARE(s.loadInformationVariant().size(), 1);
        QCOMPARE(s.loadInformationVariant().at(0).value<LoadInfo>().load(), Load::High);

        // The copy shares its content with s until one of them changes. Taking features or load
        // out of s must separate the two first, otherwise the copy would be emptied as well.
        const Stopover copy = s;
        const auto taken = s.takeFeatures();
        QCOMPARE(taken.size(), 1u);
        QCOMPARE(taken[0].type(), Feature::WiFi);
        QVERIFY(s.features().empty());
        QCOMPARE(copy.features().size(), 1u);

        const auto takenLoad = s.takeLoadInformation();
        QCOMPARE(takenLoad.size(), 1u);
        QVERIFY(s.loadInformation().empty());
        QCOMPARE(copy.loadInformation().size(), 1u);

        s.setScheduledPlatform(u"1"_s);
        QVERIFY(copy.scheduledPlatform().isEmpty());
    }

    void testIsSame_data()
    {
        QTest::addColumn<Stopover>("lhs");
        QTest::addColumn<Stopover>("rhs");
        QTest::addColumn<bool>("same");

        const auto s1 = route(u"S1"_s, u"Wannsee"_s);
        const auto s2 = route(u"S2"_s, u"Wannsee"_s);
        const auto u5 = route(u"U5"_s, u"Hönow"_s);
        const QDateTime none;

        // Times match when they are less than 60 seconds apart: 59 s passes and exactly 60 s
        // fails, in either direction.
        QTest::newRow("departure 59 s apart")
            << stopover(utc(10, 0), none, s1) << stopover(utc(10, 0, 59), none, s1) << true;
        QTest::newRow("departure 60 s apart")
            << stopover(utc(10, 0), none, s1) << stopover(utc(10, 1), none, s1) << false;
        // One matching pair is enough. Departures are 60 s apart and fail, but arrivals are 30 s
        // apart, so the stopovers are the same. The next row is the mirror image.
        QTest::newRow("departure 60 s apart, arrival matches")
            << stopover(utc(10, 0), utc(9, 58), s1) << stopover(utc(10, 1), utc(9, 58, 30), s1) << true;
        QTest::newRow("departure matches, arrival 60 s apart")
            << stopover(utc(10, 0), utc(9, 58), s1) << stopover(utc(10, 0, 30), utc(9, 59), s1) << true;
        QTest::newRow("arrival 59 s apart")
            << stopover(none, utc(10, 0), s1) << stopover(none, utc(10, 0, 59), s1) << true;
        QTest::newRow("arrival 60 s apart")
            << stopover(none, utc(10, 0), s1) << stopover(none, utc(9, 59), s1) << false;
        // A departure is never held against an arrival, even at the same instant, so with no pair
        // filled on both sides there is no match.
        QTest::newRow("departure against arrival")
            << stopover(utc(10, 0), none, s1) << stopover(none, utc(10, 0), s1) << false;
        // Missing times are no evidence of equality: two stopovers with the same route but no
        // times are not the same.
        QTest::newRow("no times") << stopover(none, none, s1) << stopover(none, none, s1) << false;
        QTest::newRow("one side without times")
            << stopover(utc(10, 0), utc(10, 0), s1) << stopover(none, none, s1) << false;
        // The local 10:00 is taken as 10:00 in Berlin and lies 30 s before the other time.
        // Converting it from the machine's own zone would make the result depend on where the test
        // runs.
        QTest::newRow("local time read in the other zone")
            << stopover(local(10, 0), none, s1) << stopover(berlin(10, 0, 30), none, s1) << true;
        // 10:00 in Berlin is 09:00 UTC, so these are 20 s apart. In the next row 10:00 UTC is
        // 11:00 in Berlin, a full hour later, although the clock readings agree.
        QTest::newRow("same instant in two zones")
            << stopover(berlin(10, 0), none, s1) << stopover(utc(9, 0, 20), none, s1) << true;
        QTest::newRow("an hour apart in two zones")
            << stopover(berlin(10, 0), none, s1) << stopover(utc(10, 0), none, s1) << false;

        // identity of the service
        QTest::newRow("same route, platforms differ")
            << stopover(utc(10, 0), none, s1, u"1"_s) << stopover(utc(10, 0), none, s1, u"2"_s) << true;
        // When the routes are not the same, the platform decides next. "1" against "2" rules out a
        // match, although both services go to the same place at the same time.
        QTest::newRow("different routes, platforms differ, same destination")
            << stopover(utc(10, 0), none, route(u"S1"_s, u"X"_s, stopPoint(u"Wannsee"_s, 52.421f, 13.179f)), u"1"_s)
            << stopover(utc(10, 0), none, route(u"S7"_s, u"Y"_s, stopPoint(u"Wannsee"_s, 52.421f, 13.179f)), u"2"_s)
            << false;
        // With matching times and platform, a shared destination is enough to accept different
        // line names and direction texts.
        QTest::newRow("different routes, same platform, same destination")
            << stopover(utc(10, 0), none, route(u"S1"_s, u"X"_s, stopPoint(u"Wannsee"_s, 52.421f, 13.179f)), u"1"_s)
            << stopover(utc(10, 0), none, route(u"S7"_s, u"Y"_s, stopPoint(u"Wannsee"_s, 52.421f, 13.179f)), u"1"_s)
            << true;
        // An unknown platform does not contradict a known one, so the equal direction text
        // "Wannsee" decides.
        QTest::newRow("different routes, one platform empty, same direction")
            << stopover(utc(10, 0), none, s1, u"1"_s) << stopover(utc(10, 0), none, s2) << true;
        QTest::newRow("different routes, no platforms, same direction")
            << stopover(utc(10, 0), none, s1) << stopover(utc(10, 0), none, s2) << true;
        QTest::newRow("different routes, different directions")
            << stopover(utc(10, 0), none, s1) << stopover(utc(10, 0), none, u5) << false;
        QTest::newRow("different routes, platforms differ, same direction")
            << stopover(utc(10, 0), none, s1, u"1"_s) << stopover(utc(10, 0), none, s2, u"2"_s) << false;
        // Unlike a merely empty platform, "1a" and "1A" count as two different ones, since the
        // case is compared.
        QTest::newRow("platform compared exactly")
            << stopover(utc(10, 0), none, s1, u"1a"_s) << stopover(utc(10, 0), none, s2, u"1A"_s) << false;
        // The destinations differ in name and place, but the equal direction texts still make a
        // match, so either of the two is sufficient.
        QTest::newRow("different routes, destinations not the same, same direction")
            << stopover(utc(10, 0), none, route(u"S1"_s, u"Wannsee"_s, stopPoint(u"A"_s, 52.0f, 13.0f)))
            << stopover(utc(10, 0), none, route(u"S2"_s, u"Wannsee"_s, stopPoint(u"B"_s, 53.0f, 10.0f))) << true;

        // Both objects have the same time and route but stop points in different cities. The
        // result is still true, so a caller has to make sure it compares calls at the same stop.
        Stopover elsewhere = stopover(utc(10, 0), none, s1);
        elsewhere.setStopPoint(stopPoint(u"Somewhere else"_s, 48.1f, 11.5f));
        Stopover here = stopover(utc(10, 0), none, s1);
        here.setStopPoint(stopPoint(u"Alexanderplatz"_s, BerlinLatitude, BerlinLongitude));
        QTest::newRow("stop points not compared") << here << elsewhere << true;
    }

    void testIsSame()
    {
        QFETCH(Stopover, lhs);
        QFETCH(Stopover, rhs);
        QFETCH(bool, same);

        QCOMPARE(Stopover::isSame(lhs, rhs), same);
        // The comparison must not depend on the order of its arguments, so each row is also run
        // with the sides swapped.
        QCOMPARE(Stopover::isSame(rhs, lhs), same);
    }

    void testMergeTimes_data()
    {
        QTest::addColumn<QDateTime>("lhsScheduled");
        QTest::addColumn<QDateTime>("rhsScheduled");
        QTest::addColumn<QDateTime>("lhsExpected");
        QTest::addColumn<QDateTime>("rhsExpected");
        QTest::addColumn<QDateTime>("scheduled");
        QTest::addColumn<QDateTime>("expected");

        const QDateTime none;
        QTest::newRow("nothing") << none << none << none << none << none << none;
        QTest::newRow("one side only") << none << utc(10, 0) << utc(10, 2) << none << utc(10, 0) << utc(10, 2);
        // two UTC scheduled times give rhs, two expected times the later one
        QTest::newRow("UTC") << utc(10, 1) << utc(10, 0) << utc(10, 5) << utc(10, 2) << utc(10, 0) << utc(10, 5);
        // The scheduled time comes from the side that has a zone. For the expected time 10:05 is
        // later but only local, so it is relabelled as 10:05 in Berlin: the value comes from one
        // side and the zone from the other.
        QTest::newRow("zone wins for scheduled, later wins for expected")
            << local(10, 0) << berlin(10, 0) << berlin(10, 0) << local(10, 5) << berlin(10, 0) << berlin(10, 5);
        // The same rule with the sides swapped, so a zone is preferred wherever it stands and not
        // because it is on the right.
        QTest::newRow("later expected time relabelled in the zone")
            << berlin(10, 0) << local(10, 0) << local(10, 5) << berlin(10, 3) << berlin(10, 0) << berlin(10, 5);
        // A fixed offset also says more than a local time, so it is kept, without being turned
        // into a named zone.
        QTest::newRow("offset kept") << offset(3600, 10, 0) << local(10, 0) << local(10, 3) << offset(3600, 10, 5)
                                     << offset(3600, 10, 0) << offset(3600, 10, 5);
    }

    void testMergeTimes()
    {
        QFETCH(QDateTime, lhsScheduled);
        QFETCH(QDateTime, rhsScheduled);
        QFETCH(QDateTime, lhsExpected);
        QFETCH(QDateTime, rhsExpected);
        QFETCH(QDateTime, scheduled);
        QFETCH(QDateTime, expected);

        Stopover lhs;
        lhs.setScheduledDepartureTime(lhsScheduled);
        lhs.setExpectedDepartureTime(lhsExpected);
        // Arrivals are the departures moved back by two minutes, so one table covers both pairs.
        // addSecs() keeps the form of a time and leaves an invalid one invalid, so rows with
        // missing values work too.
        lhs.setScheduledArrivalTime(lhsScheduled.addSecs(-120));
        lhs.setExpectedArrivalTime(lhsExpected.addSecs(-120));
        Stopover rhs;
        rhs.setScheduledDepartureTime(rhsScheduled);
        rhs.setExpectedDepartureTime(rhsExpected);
        rhs.setScheduledArrivalTime(rhsScheduled.addSecs(-120));
        rhs.setExpectedArrivalTime(rhsExpected.addSecs(-120));

        const auto res = Stopover::merge(lhs, rhs);
        // Compares descriptions because plain equality would accept a correct instant in the wrong
        // zone or form.
        QCOMPARE(describe(res.scheduledDepartureTime()), describe(scheduled));
        QCOMPARE(describe(res.expectedDepartureTime()), describe(expected));
        QCOMPARE(describe(res.scheduledArrivalTime()), describe(scheduled.addSecs(-120)));
        QCOMPARE(describe(res.expectedArrivalTime()), describe(expected.addSecs(-120)));
    }

    void testMergePlatforms_data()
    {
        QTest::addColumn<QString>("lhsScheduled");
        QTest::addColumn<QString>("rhsScheduled");
        QTest::addColumn<QString>("lhsExpected");
        QTest::addColumn<QString>("rhsExpected");
        QTest::addColumn<QString>("scheduled");
        QTest::addColumn<QString>("expected");

        QTest::newRow("none") << QString() << QString() << QString() << QString() << QString() << QString();
        QTest::newRow("expected only on the right") << u"1"_s << u"1"_s << QString() << u"5"_s << u"1"_s << u"5"_s;
        // The left platform is kept wherever it is set, for scheduled and expected separately, so
        // 1 and 3 win over 2 and 5. The right side only fills gaps, as the last row shows.
        QTest::newRow("left kept") << u"1"_s << u"2"_s << u"3"_s << u"5"_s << u"1"_s << u"3"_s;
        QTest::newRow("scheduled only on the right") << QString() << u"2"_s << u"3"_s << QString() << u"2"_s << u"3"_s;
    }

    void testMergePlatforms()
    {
        QFETCH(QString, lhsScheduled);
        QFETCH(QString, rhsScheduled);
        QFETCH(QString, lhsExpected);
        QFETCH(QString, rhsExpected);
        QFETCH(QString, scheduled);
        QFETCH(QString, expected);

        Stopover lhs;
        lhs.setScheduledPlatform(lhsScheduled);
        lhs.setExpectedPlatform(lhsExpected);
        Stopover rhs;
        rhs.setScheduledPlatform(rhsScheduled);
        rhs.setExpectedPlatform(rhsExpected);
        const auto res = Stopover::merge(lhs, rhs);
        QCOMPARE(res.scheduledPlatform(), scheduled);
        QCOMPARE(res.expectedPlatform(), expected);
    }

    void testMergeDisruption_data()
    {
        QTest::addColumn<Disruption::Effect>("lhs");
        QTest::addColumn<Disruption::Effect>("rhs");
        QTest::addColumn<Disruption::Effect>("effect");

        QTest::newRow("normal") << Disruption::NormalService << Disruption::NormalService << Disruption::NormalService;
        // NoService wins from whichever side it comes, so a cancellation known to one source is
        // not hidden by normal service in the other.
        QTest::newRow("no service right")
            << Disruption::NormalService << Disruption::NoService << Disruption::NoService;
        QTest::newRow("no service left") << Disruption::NoService << Disruption::NormalService << Disruption::NoService;
        QTest::newRow("both") << Disruption::NoService << Disruption::NoService << Disruption::NoService;
    }

    void testMergeDisruption()
    {
        QFETCH(Disruption::Effect, lhs);
        QFETCH(Disruption::Effect, rhs);
        QFETCH(Disruption::Effect, effect);

        Stopover l;
        l.setDisruptionEffect(lhs);
        Stopover r;
        r.setDisruptionEffect(rhs);
        QCOMPARE(Stopover::merge(l, r).disruptionEffect(), effect);
    }

    void testMergeNotes_data()
    {
        QTest::addColumn<QStringList>("lhs");
        QTest::addColumn<QStringList>("rhs");
        QTest::addColumn<QStringList>("notes");

        QTest::newRow("added") << QStringList({u"a"_s}) << QStringList({u"a"_s, u"b"_s})
                               << QStringList({u"a"_s, u"b"_s});
        // An empty left side takes over the right list unchanged, so its duplicate "x" stays.
        // Duplicates are filtered only when there are notes on both sides.
        QTest::newRow("left empty, right kept as it is")
            << QStringList() << QStringList({u"x"_s, u"x"_s}) << QStringList({u"x"_s, u"x"_s});
        QTest::newRow("right empty") << QStringList({u"x"_s}) << QStringList() << QStringList({u"x"_s});
        // "delay 5 min" contains "delay" and replaces it at index 0, ahead of "z", by the same
        // rule as in addNote().
        QTest::newRow("longer note replaces") << QStringList({u"delay"_s, u"z"_s}) << QStringList({u"delay 5 min"_s})
                                              << QStringList({u"delay 5 min"_s, u"z"_s});
        // Merging compares and stores the notes as they are, so the entity remains in the result,
        // where addNote() would have turned it into a space.
        QTest::newRow("not normalised again")
            << QStringList({u"x"_s}) << QStringList({u"a&nbsp;b"_s}) << QStringList({u"x"_s, u"a&nbsp;b"_s});
    }

    void testMergeNotes()
    {
        QFETCH(QStringList, lhs);
        QFETCH(QStringList, rhs);
        QFETCH(QStringList, notes);

        Stopover l;
        l.setNotes(lhs);
        Stopover r;
        r.setNotes(rhs);
        QCOMPARE(Stopover::merge(l, r).notes(), notes);
    }

    void testMergeNested()
    {
        // The two sides describe the same call with different detail: the longer direction,
        // vehicle and platform layouts are on the right, and seating class "2" has a load on both.
        Stopover lhs = stopover(utc(10, 0), QDateTime(), route(u"S1"_s, u"Wannsee"_s));
        lhs.setStopPoint(stopPoint(u"Alex"_s, BerlinLatitude, BerlinLongitude));
        lhs.setLoadInformation(loads({{"2", Load::Low}}));
        Platform platform;
        platform.setName(u"1"_s);
        PlatformSection section;
        section.setName(u"A"_s);
        section.setBegin(0.0f);
        section.setEnd(0.5f);
        platform.setSections({section});

        Stopover rhs = stopover(utc(10, 0), QDateTime(), route(u"S1"_s, u"S Wannsee Bhf"_s));
        rhs.setStopPoint(stopPoint(u"Alexanderplatz"_s, BerlinLatitude, BerlinLongitude));
        rhs.setLoadInformation(loads({{"2", Load::High}, {"1", Load::Medium}}));
        Vehicle vehicle;
        vehicle.setName(u"ICE 1"_s);
        rhs.setVehicleLayout(vehicle);
        rhs.setPlatformLayout(platform);

        // Written out before the merge, so that a change to an input through shared data shows up
        // in the last two comparisons.
        const auto lhsJson = Stopover::toJson(lhs);
        const auto rhsJson = Stopover::toJson(rhs);
        const auto res = Stopover::merge(lhs, rhs);

        // The nested values must equal what their own merge functions give, so the rules for
        // routes and locations are not repeated here.
        QCOMPARE(Route::toJson(res.route()), Route::toJson(Route::merge(lhs.route(), rhs.route())));
        QCOMPARE(res.route().direction(), u"S Wannsee Bhf"_s);
        QCOMPARE(Location::toJson(res.stopPoint()),
                 Location::toJson(Location::merge(lhs.stopPoint(), rhs.stopPoint())));
        QCOMPARE(res.loadInformation().size(), 2u);
        // Class "1" comes first although the right side lists it second, so the result is ordered
        // by class. Class "2" appears once, with High from the right in place of Low.
        QCOMPARE(res.loadInformation()[0].seatingClass(), u"1"_s);
        QCOMPARE(res.loadInformation()[0].load(), Load::Medium);
        QCOMPARE(res.loadInformation()[1].seatingClass(), u"2"_s);
        QCOMPARE(res.loadInformation()[1].load(), Load::High);
        QCOMPARE(res.vehicleLayout().name(), u"ICE 1"_s);
        QCOMPARE(res.platformLayout().sections().size(), 1u);
        QCOMPARE(res.platformLayout().name(), u"1"_s);

        // neither input is touched
        QCOMPARE(Stopover::toJson(lhs), lhsJson);
        QCOMPARE(Stopover::toJson(rhs), rhsJson);
    }

    void testGenericWriter()
    {
        // The generic writer includes the disruption effect even for a default object, whereas
        // Stopover::toJson() gives an empty object for it, as the first row of the next table
        // shows.
        QCOMPARE(compact(GadgetJson::toJson(Stopover())), QByteArray(R"({"disruptionEffect":"NormalService"})"));
    }

    void testToJson_data()
    {
        QTest::addColumn<Stopover>("stopover");
        QTest::addColumn<QByteArray>("json");

        QTest::newRow("default") << Stopover() << QByteArray("{}");
        {
            // A disruption effect alone does not count as content, so even NoService gives an
            // empty object.
            Stopover s;
            s.setDisruptionEffect(Disruption::NoService);
            QTest::newRow("only disruption") << s << QByteArray("{}");
        }
        {
            // As soon as one other value is present, the effect is written too, even when it is
            // NormalService. UTC times are plain strings ending in Z.
            Stopover s;
            s.setScheduledDepartureTime(utc(10, 0));
            QTest::newRow("scheduled departure")
                << s
                << QByteArray(
                       R"({"disruptionEffect":"NormalService","scheduledDepartureTime":"2024-01-15T10:00:00Z"})");
        }
        {
            // A time with a zone becomes an object holding the zone's id and the text, because
            // "+01:00" alone could not restore Europe/Berlin on reading.
            Stopover s;
            s.setScheduledArrivalTime(berlin(10, 0));
            s.setDisruptionEffect(Disruption::NoService);
            QTest::newRow("zoned arrival")
                << s
                << QByteArray(R"({"disruptionEffect":"NoService","scheduledArrivalTime":)"
                              R"({"timezone":"Europe/Berlin","value":"2024-01-15T10:00:00+01:00"}})");
        }
        {
            // "Gleis" is stripped down to nothing when set, so both platforms are empty and the
            // whole object counts as empty.
            Stopover s;
            s.setScheduledPlatform(u""_s);
            s.setExpectedPlatform(u"Gleis"_s);
            QTest::newRow("empty platforms left out") << s << QByteArray("{}");
        }
        {
            Stopover s;
            s.setScheduledPlatform(u"Gleis 7"_s);
            s.setExpectedPlatform(u""_s);
            QTest::newRow("scheduled platform")
                << s << QByteArray(R"({"disruptionEffect":"NormalService","scheduledPlatform":"7"})");
        }
        {
            Stopover s;
            s.setExpectedPlatform(u"3"_s);
            QTest::newRow("expected platform")
                << s << QByteArray(R"({"disruptionEffect":"NormalService","expectedPlatform":"3"})");
        }
        {
            Stopover s;
            s.setNotes({u"a"_s, u"b"_s});
            QTest::newRow("notes") << s << QByteArray(R"({"disruptionEffect":"NormalService","notes":["a","b"]})");
        }
        {
            Stopover s;
            // The line has a name but no mode, so only the name is written, and the route contains
            // no direction because there is neither a text nor a destination to derive it from.
            Line line;
            line.setName(u"X9"_s);
            Route r;
            r.setLine(line);
            s.setRoute(r);
            Location stop;
            stop.setName(u"Alexanderplatz"_s);
            s.setStopPoint(stop);
            QTest::newRow("route and stop point")
                << s
                << QByteArray(R"({"disruptionEffect":"NormalService","route":{"line":{"name":"X9"}},)"
                              R"("stopPoint":{"name":"Alexanderplatz"}})");
        }
        {
            // Setting default values explicitly is the same as never setting them: no empty member
            // objects or arrays are written.
            Stopover s;
            s.setRoute(Route());
            s.setStopPoint(Location());
            s.setVehicleLayout(Vehicle());
            s.setPlatformLayout(Platform());
            s.setLoadInformation({});
            QTest::newRow("empty nested values left out") << s << QByteArray("{}");
        }
        {
            // The member is called "load" in JSON, although the property is named loadInformation.
            Stopover s;
            s.setLoadInformation(loads({{"2", Load::High}}));
            QTest::newRow("load")
                << s
                << QByteArray(R"({"disruptionEffect":"NormalService","load":[{"load":"High","seatingClass":"2"}]})");
        }
    }

    void testToJson()
    {
        QFETCH(Stopover, stopover);
        QFETCH(QByteArray, json);

        QCOMPARE(compact(Stopover::toJson(stopover)), json);
    }

    void testNestedLayouts()
    {
        Stopover s;
        Vehicle vehicle;
        vehicle.setName(u"ICE 1"_s);
        s.setVehicleLayout(vehicle);
        Platform platform;
        platform.setName(u"5"_s);
        s.setPlatformLayout(platform);
        // Set after the vehicle layout and added to it, so the layout ends up with both the name
        // "ICE 1" and the feature.
        std::vector<Feature> features;
        features.emplace_back(Feature::WiFi, Feature::Available);
        s.setFeatures(std::move(features));

        const auto obj = Stopover::toJson(s);
        // Compared with the layout read back from s, since the local vehicle has no features. The
        // platform is unchanged by other setters, so the local one will do.
        QCOMPARE(obj.value(u"vehicleLayout"_s).toObject(), Vehicle::toJson(s.vehicleLayout()));
        QCOMPARE(obj.value(u"platformLayout"_s).toObject(), Platform::toJson(platform));
        QVERIFY(!obj.contains(u"features"_s));

        const auto read = Stopover::fromJson(obj);
        QCOMPARE(read.vehicleLayout().name(), u"ICE 1"_s);
        QCOMPARE(read.features().size(), 1u);
        QCOMPARE(read.features()[0].type(), Feature::WiFi);
        QCOMPARE(read.platformLayout().name(), u"5"_s);
        QCOMPARE(Stopover::toJson(read), obj);
    }

    void testRoundTrip()
    {
        Stopover s;
        // The four times mix zone, UTC and fixed offset, so reading has to restore each form and
        // not just the instant.
        s.setScheduledArrivalTime(berlin(9, 58));
        s.setExpectedArrivalTime(berlin(9, 59));
        s.setScheduledDepartureTime(utc(9, 0));
        s.setExpectedDepartureTime(offset(3600, 10, 2));
        s.setScheduledPlatform(u"1"_s);
        s.setExpectedPlatform(u"2"_s);
        s.setRoute(route(u"X99"_s, u"Nowhere"_s, stopPoint(u"Nowhere"_s, 52.0f, 13.0f)));
        s.setStopPoint(stopPoint(u"Somewhere"_s, 52.4f, 13.1f));
        s.setDisruptionEffect(Disruption::NoService);
        s.setNotes({u"note"_s});
        s.setLoadInformation(loads({{"1", Load::Low}, {"2", Load::Full}}));

        // A few members are compared one by one to show which one broke, and the final comparison
        // of the two objects covers the rest.
        const auto obj = Stopover::toJson(s);
        const auto read = Stopover::fromJson(obj);
        QCOMPARE(describe(read.scheduledArrivalTime()), describe(s.scheduledArrivalTime()));
        QCOMPARE(describe(read.expectedDepartureTime()), describe(s.expectedDepartureTime()));
        QCOMPARE(read.disruptionEffect(), Disruption::NoService);
        QCOMPARE(read.route().line().name(), u"X99"_s);
        QCOMPARE(read.route().destination().name(), u"Nowhere"_s);
        QCOMPARE(read.stopPoint().name(), u"Somewhere"_s);
        QCOMPARE(read.loadInformation().size(), 2u);
        QVERIFY(read.platformChanged());
        QCOMPARE(Stopover::toJson(read), obj);
    }

    void testFromJsonBadInput()
    {
        // Each member of the wrong kind is ignored and leaves the default, without spoiling the
        // valid disruptionEffect next to it. Read-only names such as hasExpectedPlatform and
        // features are skipped like the unknown key, so no feature appears.
        const auto s = Stopover::fromJson(parseObject(
            R"({"route": 5, "stopPoint": "x", "load": {"load": "High"}, "vehicleLayout": [], "platformLayout": true,)"
            R"( "notes": "a", "scheduledDepartureTime": 7, "disruptionEffect": "NoService", "unknownKey": 1,)"
            R"( "hasExpectedPlatform": true, "features": [{"type": "WiFi"}]})"));
        QCOMPARE(s.disruptionEffect(), Disruption::NoService);
        QVERIFY(!s.scheduledDepartureTime().isValid());
        QVERIFY(s.notes().isEmpty());
        QVERIFY(s.loadInformation().empty());
        QVERIFY(s.features().empty());
        QVERIFY(s.vehicleLayout().isEmpty());
        QVERIFY(s.platformLayout().isEmpty());
        QVERIFY(s.stopPoint().isEmpty());
        QCOMPARE(Route::toJson(s.route()), QJsonObject());
        QCOMPARE(Stopover::toJson(Stopover::fromJson(QJsonObject())), QJsonObject());
    }

    void testJsonLists()
    {
        Stopover s;
        s.setScheduledDepartureTime(utc(10, 0));
        // A default stopover still takes its place in the array as an empty object, so positions
        // in the list and the array correspond.
        const auto array = Stopover::toJson(std::vector<Stopover> {Stopover(), s});
        QCOMPARE(array.size(), 2);
        QCOMPARE(array.at(0).toObject(), QJsonObject());
        QCOMPARE(array.at(1).toObject(), Stopover::toJson(s));

        QJsonArray in = array;
        // An element that is not an object becomes a default stopover instead of being dropped.
        // The array {}, 42, s therefore gives three entries, with s at index 2.
        in.insert(1, 42);
        const auto read = Stopover::fromJson(in);
        QCOMPARE(read.size(), 3u);
        QCOMPARE(Stopover::toJson(read[0]), QJsonObject());
        QCOMPARE(Stopover::toJson(read[1]), QJsonObject());
        QCOMPARE(describe(read[2].scheduledDepartureTime()), describe(utc(10, 0)));
        QVERIFY(Stopover::fromJson(QJsonArray()).empty());
    }

    void testApplyMetaData()
    {
        Stopover s;
        Line line;
        line.setName(u"M4"_s);
        line.setMode(Line::Tramway);
        Route r;
        r.setLine(line);
        s.setRoute(r);
        s.setStopPoint(stopPoint(u"Alexanderplatz"_s, BerlinLatitude, BerlinLongitude));

        // The lookup writes into the line nested in the route, so the copy has to stay without
        // metadata afterwards.
        const Stopover copy = s;
        s.applyMetaData(false);
        QVERIFY(!s.route().line().metaData().isNull());
        QVERIFY(copy.route().line().metaData().isNull());

        // reading JSON looks the line up again
        const auto read = Stopover::fromJson(Stopover::toJson(copy));
        QVERIFY(!read.route().line().metaData().isNull());

        // The same line name and mode without a coordinate find nothing, so the name alone does
        // not identify a line.
        Stopover noCoordinate = copy;
        noCoordinate.setStopPoint(stopPoint(u"Alexanderplatz"_s));
        noCoordinate.applyMetaData(false);
        QVERIFY(noCoordinate.route().line().metaData().isNull());
    }

    void testApplyTimeZoneToTime_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("result");

        QTest::newRow("invalid") << QDateTime() << QByteArray("Europe/Berlin") << QDateTime();
        // A local time keeps its clock reading and only gains the zone: 10:00 stays 10:00.
        // Converting it as an instant would shift it on a machine in another zone.
        QTest::newRow("local relabelled") << local(10, 0) << QByteArray("Europe/Berlin") << berlin(10, 0);
        QTest::newRow("local relabelled in summer")
            << local(10, 0, 0, Summer) << QByteArray("Europe/Berlin") << berlin(10, 0, 0, Summer);
        // UTC is a definite instant, so it is converted and the reading changes: 09:00 becomes
        // 10:00 in winter and, in the next row, 11:00 in summer.
        QTest::newRow("UTC converted") << utc(9, 0) << QByteArray("Europe/Berlin") << berlin(10, 0);
        QTest::newRow("UTC converted in summer")
            << utc(9, 0, 0, Summer) << QByteArray("Europe/Berlin") << berlin(11, 0, 0, Summer);
        // The instant and the reading stay the same, but the form changes from plain UTC to a time
        // in a zone called UTC, which describe() tells apart.
        QTest::newRow("UTC into UTC zone") << utc(9, 0) << QByteArray("UTC") << zoned("UTC", 9, 0);
        // A time that already has a real zone is left alone, even if it differs from the zone to
        // apply.
        QTest::newRow("other zone kept") << zoned("America/New_York", 10, 0) << QByteArray("Europe/Berlin")
                                         << zoned("America/New_York", 10, 0);
        QTest::newRow("same zone kept") << berlin(10, 0) << QByteArray("Europe/Berlin") << berlin(10, 0);
        // A zone that is merely a name for UTC is treated like plain UTC and converted, unlike
        // other named zones.
        QTest::newRow("zoned UTC converted") << zoned("UTC", 9, 0) << QByteArray("Europe/Berlin") << berlin(10, 0);
        QTest::newRow("zoned Etc/UTC converted")
            << zoned("Etc/UTC", 9, 0) << QByteArray("Europe/Berlin") << berlin(10, 0);
        // Every other name of UTC, whatever its first letter; other Etc zones are real offsets.
        QTest::newRow("zoned GMT converted") << zoned("GMT", 9, 0) << QByteArray("Europe/Berlin") << berlin(10, 0);
        QTest::newRow("zoned Zulu converted") << zoned("Zulu", 9, 0) << QByteArray("Europe/Berlin") << berlin(10, 0);
        QTest::newRow("zoned Universal converted")
            << zoned("Universal", 9, 0) << QByteArray("Europe/Berlin") << berlin(10, 0);
        QTest::newRow("zoned Etc/GMT0 converted")
            << zoned("Etc/GMT0", 9, 0) << QByteArray("Europe/Berlin") << berlin(10, 0);
        // Names of this kind have the sign reversed, so Etc/GMT-1 is one hour ahead of UTC. It
        // matches Berlin's winter offset, but a named zone is kept regardless.
        QTest::newRow("zoned Etc/GMT-1 kept")
            << zoned("Etc/GMT-1", 9, 0) << QByteArray("Europe/Berlin") << zoned("Etc/GMT-1", 9, 0);
        QTest::newRow("zoned UTC against UTC kept")
            << zoned("UTC", 9, 0) << QByteArray("Etc/UTC") << zoned("UTC", 9, 0);
        // London is at offset 0 in January, so a check of the offset alone would wrongly take it
        // for UTC. The zone's name has to decide.
        QTest::newRow("zone at UTC offset kept")
            << zoned("Europe/London", 9, 0) << QByteArray("Europe/Berlin") << zoned("Europe/London", 9, 0);
        QTest::newRow("offset differs") << offset(5 * 3600, 10, 0) << QByteArray("Europe/Berlin")
                                        << offset(5 * 3600, 10, 0);
        // A fixed offset is replaced by the zone only if the zone has that offset at that moment:
        // +01:00 fits Berlin in January, whereas +05:00 in the row before is kept.
        QTest::newRow("offset matches") << offset(3600, 10, 0) << QByteArray("Europe/Berlin") << berlin(10, 0);
        QTest::newRow("offset matches in summer")
            << offset(7200, 10, 0, Summer) << QByteArray("Europe/Berlin") << berlin(10, 0, 0, Summer);
        // Berlin is at +02:00 in July, so +01:00 does not fit and stays. The zone's offset must be
        // looked up for the time's own date, not for today or for standard time.
        QTest::newRow("winter offset in summer")
            << offset(3600, 10, 0, Summer) << QByteArray("Europe/Berlin") << offset(3600, 10, 0, Summer);
        // no zone to apply: the time must not become invalid
        QTest::newRow("invalid zone, local") << local(10, 0) << QByteArray() << local(10, 0);
        QTest::newRow("invalid zone, UTC") << utc(10, 0) << QByteArray() << utc(10, 0);
        QTest::newRow("unknown zone, local") << local(10, 0) << QByteArray("Mars/Olympus_Mons") << local(10, 0);
    }

    void testApplyTimeZoneToTime()
    {
        QFETCH(QDateTime, time);
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, result);

        // An empty name stands for a default-constructed zone, which is invalid. A name that does
        // not exist also gives an invalid zone, so both ways of having none are covered.
        const QTimeZone tz = zone.isEmpty() ? QTimeZone() : QTimeZone(zone);
        const auto res = StopoverUtil::applyTimeZoneToTime(time, tz);
        // The description checks the form and the comparison after it checks the instant,
        // including parts the text leaves out, such as milliseconds.
        QCOMPARE(describe(res), describe(result));
        QCOMPARE(res, result);
    }

    void testPropagateTimeZones_data()
    {
        QTest::addColumn<Location>("stopPoint");
        QTest::addColumn<QDateTime>("scheduledDeparture");
        QTest::addColumn<QDateTime>("expectedDeparture");
        QTest::addColumn<QDateTime>("scheduledArrival");
        QTest::addColumn<QDateTime>("expectedArrival");

        // This stop has a zone but no coordinate, so the zone can only come from the location
        // itself. The table holds expected results only, as the input times are fixed in the test.
        Location withZone = stopPoint(u"Alexanderplatz"_s);
        withZone.setTimeZone(QTimeZone("Europe/Berlin"));
        QTest::newRow("zone of the stop")
            << withZone << berlin(10, 0) << berlin(10, 5) << berlin(9, 58) << berlin(9, 59);
        QTest::newRow("zone of the coordinate") << stopPoint(u"Alexanderplatz"_s, BerlinLatitude, BerlinLongitude)
                                                << berlin(10, 0) << berlin(10, 5) << berlin(9, 58) << berlin(9, 59);
        // The coordinate lies in Berlin on purpose, so the two sources disagree and the location's
        // own zone must win. Local 10:00 becomes 10:00 in New York, 09:05 UTC becomes 04:05, and
        // the +01:00 arrival stays because New York is at -05:00.
        Location newYork = stopPoint(u"Penn Station"_s, BerlinLatitude, BerlinLongitude);
        newYork.setTimeZone(QTimeZone("America/New_York"));
        QTest::newRow("own zone before the coordinate")
            << newYork << zoned("America/New_York", 10, 0) << zoned("America/New_York", 4, 5)
            << zoned("America/New_York", 9, 58) << offset(3600, 9, 59);
        // With neither zone nor coordinate there is nothing to apply, so the four times keep their
        // original form.
        QTest::newRow("no zone") << stopPoint(u"Nowhere"_s) << local(10, 0) << utc(9, 5) << local(9, 58)
                                 << offset(3600, 9, 59);
    }

    void testPropagateTimeZones()
    {
        QFETCH(Location, stopPoint);
        QFETCH(QDateTime, scheduledDeparture);
        QFETCH(QDateTime, expectedDeparture);
        QFETCH(QDateTime, scheduledArrival);
        QFETCH(QDateTime, expectedArrival);

        Stopover s;
        s.setStopPoint(stopPoint);
        // Two local times, one in UTC and one at a fixed offset, so one call covers relabelling,
        // converting and matching an offset across all four fields.
        s.setScheduledDepartureTime(local(10, 0));
        s.setExpectedDepartureTime(utc(9, 5));
        s.setScheduledArrivalTime(local(9, 58));
        s.setExpectedArrivalTime(offset(3600, 9, 59));
        // Serves twice: it shows that the call below leaves copies alone, and it supplies the
        // unchanged times for applyTimeZone() at the end.
        const Stopover copy = s;

        StopoverUtil::propagateTimeZones(s);
        QCOMPARE(describe(s.scheduledDepartureTime()), describe(scheduledDeparture));
        QCOMPARE(describe(s.expectedDepartureTime()), describe(expectedDeparture));
        QCOMPARE(describe(s.scheduledArrivalTime()), describe(scheduledArrival));
        QCOMPARE(describe(s.expectedArrivalTime()), describe(expectedArrival));
        QCOMPARE(describe(copy.scheduledDepartureTime()), describe(local(10, 0)));

        // applyTimeZone with the same zone gives the same result
        Stopover t = copy;
        // Passes the zone the location reports, so for the row with only a coordinate timeZone()
        // has to derive Berlin from the position for both results to agree. In the row without a
        // zone both functions must leave the times as they are.
        StopoverUtil::applyTimeZone(t, stopPoint.timeZone());
        QCOMPARE(Stopover::toJson(t), Stopover::toJson(s));
    }
};

VELMORA_TEST_MAIN(StopoverTest)

#include "tst_stopover.moc"
