/*
 * Checks Journey and the JourneyUtil helpers: values derived from the sections, ordering,
 * sameness, merging, time zones and JSON. Many tables write sections as short texts;
 * journeyFromTexts builds a journey from them, the code under test works on it, and textsOf or
 * timeText turns the result back into text, so a mismatch is easy to read. Times lie on one fixed
 * day, which keeps the offset between Berlin and UTC constant. Several tests keep a copy of a
 * journey and look at it again after the change, because copies must not be affected by each
 * other.
 */
#include "testmain.h"

#include <journey.h>
#include <journeysection.h>
#include <journeyutil.h>
#include <line.h>
#include <location.h>
#include <route.h>
#include <stopover.h>

#include <QJsonDocument>
#include <QMetaProperty>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// A winter day, when Berlin is one hour ahead of UTC: 10:00 in Berlin is 09:00Z. Rows that pair
// the two forms depend on this; on a summer day the difference would be two hours and they would
// fail.
const QDate Day(2024, 1, 15);

QDateTime berlin(int h, int m, int s = 0)
{
    return QDateTime(Day, QTime(h, m, s), QTimeZone("Europe/Berlin"));
}

// The result has no zone of its own. Which instant it means depends on the device, until code
// under test reads it in some other zone.
QDateTime local(int h, int m, int s = 0)
{
    return QDateTime(Day, QTime(h, m, s), Qt::LocalTime);
}

QDateTime utc(int h, int m, int s = 0)
{
    return QDateTime(Day, QTime(h, m, s), Qt::UTC);
}

// Kind, zone and wall-clock time with offset: equal descriptions mean the same value in the same form.
QString describe(const QDateTime &dt)
{
    if (!dt.isValid()) {
        return u"invalid"_s;
    }
    // QDateTime's == compares instants, so 10:00 in Berlin equals 09:00 UTC. The text with the
    // spec number keeps such values apart.
    QString s = dt.toString(Qt::ISODate) + u" spec "_s + QString::number(dt.timeSpec());
    // The offset in the text does not identify a zone, since Berlin and Vienna share theirs, so
    // the zone id is added.
    if (dt.timeSpec() == Qt::TimeZone) {
        s += u" zone "_s + QString::fromUtf8(dt.timeZone().id());
    }
    return s;
}

// Without coordinates the location has only a name and a type. Only the latitude is tested, so
// pass both numbers or neither.
Location place(const QString &name, float lat = NAN, float lon = NAN)
{
    Location loc;
    loc.setType(Location::Stop);
    loc.setName(name);
    // NaN is not equal even to itself, so a comparison with NAN could not detect the default.
    if (!std::isnan(lat)) {
        loc.setCoordinate(lat, lon);
    }
    return loc;
}

Route route(const QString &lineName, const QString &direction)
{
    Line line;
    line.setName(lineName);
    line.setMode(Line::LocalTrain);
    Route r;
    r.setLine(line);
    r.setDirection(direction);
    return r;
}

// Without an arrival argument the arrival time is set to an invalid QDateTime, which many tables
// rely on as they only give departures.
JourneySection section(JourneySection::Mode mode, const QDateTime &departure, const QDateTime &arrival = {})
{
    JourneySection s;
    s.setMode(mode);
    s.setScheduledDepartureTime(departure);
    s.setScheduledArrivalTime(arrival);
    return s;
}

// Start and end are the same for all trains built here, so two of them can differ only in line,
// direction and times.
JourneySection train(const QString &lineName, const QDateTime &departure, const QDateTime &arrival = {})
{
    auto s = section(JourneySection::PublicTransport, departure, arrival);
    s.setFrom(place(u"Potsdam Hbf"_s, 52.3916f, 13.0671f));
    s.setTo(place(u"Berlin Hbf"_s, 52.5251f, 13.3694f));
    // lines differ in direction too, so that different lines are never the same leg
    s.setRoute(route(lineName, u"Direction "_s + lineName));
    return s;
}

// Takes an rvalue, so callers move a named vector in or pass a braced list, which becomes a
// temporary vector. The elements of a braced list are copied, so the named sections stay usable.
Journey journey(std::vector<JourneySection> &&sections)
{
    Journey j;
    j.setSections(std::move(sections));
    return j;
}

/* Compact section texts for the tables: "<mode>[:<line>]@<time>", mode one of walk, train, transfer, wait, bike,
 * own; time "hh:mm" in Europe/Berlin, "hh:mmL" local, "hh:mmZ" UTC, "--" invalid. Trains run between the same
 * two stations; trains of one line at the same time are the same leg, other lines never are.
 */
JourneySection::Mode modeOf(QStringView name)
{
    if (name == u"walk") {
        return JourneySection::Walking;
    }
    if (name == u"train") {
        return JourneySection::PublicTransport;
    }
    if (name == u"transfer") {
        return JourneySection::Transfer;
    }
    if (name == u"wait") {
        return JourneySection::Waiting;
    }
    if (name == u"bike") {
        return JourneySection::RentedVehicle;
    }
    if (name == u"own") {
        return JourneySection::IndividualTransport;
    }
    // A name that matches nothing gives Invalid instead of stopping the test, so a misspelt table
    // row shows up only as an unexpected result.
    return JourneySection::Invalid;
}

QString modeName(JourneySection::Mode mode)
{
    // There is no default label, so a compiler can warn when an enumerator is added but not
    // handled here.
    switch (mode) {
    case JourneySection::Walking:
        return u"walk"_s;
    case JourneySection::PublicTransport:
        return u"train"_s;
    case JourneySection::Transfer:
        return u"transfer"_s;
    case JourneySection::Waiting:
        return u"wait"_s;
    case JourneySection::RentedVehicle:
        return u"bike"_s;
    case JourneySection::IndividualTransport:
        return u"own"_s;
    // Invalid leaves the switch and shares the final return. The word "invalid" is not among the
    // names modeOf knows, so it leads back to Invalid.
    case JourneySection::Invalid:
        break;
    }
    return u"invalid"_s;
}

QDateTime timeOf(QStringView text)
{
    if (text == u"--") {
        return {};
    }
    // Only the first five characters are parsed as the time; a suffix decides the form afterwards.
    // "10:00L" gives 10:00 and then local time, plain "10:00" falls through to Berlin.
    const QTime t = QTime::fromString(text.left(5).toString(), u"hh:mm"_s);
    if (text.endsWith(u'L')) {
        return QDateTime(Day, t, Qt::LocalTime);
    }
    if (text.endsWith(u'Z')) {
        return QDateTime(Day, t, Qt::UTC);
    }
    return QDateTime(Day, t, QTimeZone("Europe/Berlin"));
}

QString timeText(const QDateTime &dt)
{
    if (!dt.isValid()) {
        return u"--"_s;
    }
    // Seconds are dropped, so 10:00:30 reads "10:00". Use describe or a direct comparison where
    // they matter.
    const auto t = dt.time().toString(u"hh:mm"_s);
    switch (dt.timeSpec()) {
    case Qt::LocalTime:
        return t + u'L';
    case Qt::UTC:
        return t + u'Z';
    // Any time that is neither local nor UTC is written without a mark. A time in New York would
    // look like one in Berlin, so zone checks use describe or the zone id instead.
    default:
        return t;
    }
}

// For "train:S1@10:40" the @ is at 8, the head is "train:S1" and its colon is at 5. That gives
// mode "train", line "S1" and the time text "10:40".
JourneySection sectionFromText(const QString &text)
{
    const auto at = text.indexOf(u'@');
    const auto head = QStringView(text).left(at);
    // The colon is searched for in the head only. The time has a colon as well, which would be
    // found for a text such as "walk@10:00".
    const auto colon = head.indexOf(u':');
    const auto mode = modeOf(colon < 0 ? head : head.left(colon));
    const auto departure = timeOf(QStringView(text).mid(at + 1));
    if (mode == JourneySection::PublicTransport) {
        // A train without a line name becomes RE1, so "train@10:00" on both sides of a row is the
        // same leg.
        return train(colon < 0 ? u"RE1"_s : head.mid(colon + 1).toString(), departure);
    }
    auto s = section(mode, departure);
    // The section gets a Walk value, so an "own" section and a "walk" section differ by section
    // mode although both are on foot.
    if (mode == JourneySection::IndividualTransport) {
        IndividualTransport it;
        it.setMode(IndividualTransport::Walk);
        s.setIndividualTransport(it);
    }
    return s;
}

// Keeps the order of the texts and does not sort, so rows can describe journeys whose times are
// out of order.
Journey journeyFromTexts(const QStringList &texts)
{
    std::vector<JourneySection> sections;
    for (const auto &text : texts) {
        sections.push_back(sectionFromText(text));
    }
    return journey(std::move(sections));
}

// Reverses journeyFromTexts but shows only mode, line and scheduled departure. Differences in
// arrival, platform or notes are invisible in it and need their own checks.
QStringList textsOf(const Journey &j)
{
    QStringList texts;
    for (const auto &s : j.sections()) {
        QString head = modeName(s.mode());
        // RE1 is left out because sectionFromText fills it in. With the name added, "train@10:00"
        // would come back as "train:RE1@10:00" and not match its row.
        if (s.mode() == JourneySection::PublicTransport && s.route().line().name() != u"RE1") {
            head += u':' + s.route().line().name();
        }
        texts.push_back(head + u'@' + timeText(s.scheduledDepartureTime()));
    }
    return texts;
}

QByteArray compact(const QJsonObject &obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

} // namespace

class JourneyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testPropertySurface()
    {
        const auto &mo = Journey::staticMetaObject;
        QStringList all;
        for (int i = 0; i < mo.propertyCount(); ++i) {
            const auto p = mo.property(i);
            all.push_back(QString::fromLatin1(p.name()));
            // nothing is writable, so the generic JSON form is empty and "sections" is written by hand
            QVERIFY2(!p.isWritable(), p.name());
            // qstrcmp gives 0 for equal strings, so this demands that sections is stored and that
            // the derived properties are not.
            QCOMPARE(p.isStored(), qstrcmp(p.name(), "sections") == 0);
        }
        QCOMPARE(all,
                 QStringList({u"sections"_s, u"scheduledDepartureTime"_s, u"hasExpectedDepartureTime"_s,
                              u"expectedDepartureTime"_s, u"departureDelay"_s, u"scheduledArrivalTime"_s,
                              u"hasExpectedArrivalTime"_s, u"expectedArrivalTime"_s, u"arrivalDelay"_s, u"duration"_s,
                              u"numberOfChanges"_s, u"disruptionEffect"_s}));
    }

    void testEmptyJourney()
    {
        // There is no first or last section to ask here. Each derived value has to fall back to an
        // invalid time, false, 0 or NormalService without touching an element.
        const Journey j;
        QVERIFY(j.sections().empty());
        QVERIFY(!j.scheduledDepartureTime().isValid());
        QVERIFY(!j.expectedDepartureTime().isValid());
        QVERIFY(!j.scheduledArrivalTime().isValid());
        QVERIFY(!j.expectedArrivalTime().isValid());
        QVERIFY(!j.hasExpectedDepartureTime());
        QVERIFY(!j.hasExpectedArrivalTime());
        QCOMPARE(j.departureDelay(), 0);
        QCOMPARE(j.arrivalDelay(), 0);
        QCOMPARE(j.duration(), 0);
        QCOMPARE(j.numberOfChanges(), 0);
        QCOMPARE(j.disruptionEffect(), Disruption::NormalService);
        QVERIFY(j.sectionsVariant().isEmpty());
    }

    void testTimes()
    {
        // first and last are positions, whatever the modes
        auto walk = section(JourneySection::Walking, berlin(9, 50), berlin(9, 58));
        walk.setExpectedDepartureTime(berlin(9, 52, 30));
        auto ride = train(u"RE1"_s, berlin(10, 2), berlin(10, 40));
        // Set on the middle section on purpose: if the journey searched for any expected arrival
        // instead of asking its last section, it would find this one.
        ride.setExpectedArrivalTime(berlin(10, 37));
        auto wait = section(JourneySection::Waiting, berlin(10, 40), berlin(10, 45));
        const auto j = journey({walk, ride, wait});

        QCOMPARE(j.scheduledDepartureTime(), berlin(9, 50));
        QVERIFY(j.hasExpectedDepartureTime());
        QCOMPARE(j.expectedDepartureTime(), berlin(9, 52, 30));
        // From 9:50:00 to 9:52:30 are 150 seconds, or two and a half minutes. The result is 2, so
        // the started minute does not count.
        QCOMPARE(j.departureDelay(), 2);
        QCOMPARE(j.scheduledArrivalTime(), berlin(10, 45));
        QVERIFY(!j.hasExpectedArrivalTime()); // the wait has none, the train's does not count
        QCOMPARE(j.arrivalDelay(), 0);
        // The duration is in seconds and uses scheduled times: 9:50 to 10:45 is 55 minutes. From
        // the expected departure it would be only 52 and a half.
        QCOMPARE(j.duration(), 55 * 60);

        const auto variant = j.sectionsVariant();
        QCOMPARE(variant.size(), 3);
        QCOMPARE(variant.at(1).value<JourneySection>().route().line().name(), u"RE1"_s);

        // a local time is read in the zone of the other end, whatever the device's zone
        QCOMPARE(journey({section(JourneySection::Walking, local(10, 0), berlin(10, 30))}).duration(), 30 * 60);
        // an invalid end gives no duration
        QCOMPARE(
            journey({section(JourneySection::Walking, berlin(9, 0)), section(JourneySection::Walking, {})}).duration(),
            0);
    }

    void testNumberOfChanges_data()
    {
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<int>("changes");

        // One less than the number of trains would be -1 here; the result stays at 0.
        QTest::newRow("none") << QStringList() << 0;
        QTest::newRow("walk only") << QStringList({u"walk@10:00"_s}) << 0;
        QTest::newRow("one train") << QStringList({u"train@10:00"_s}) << 0;
        // Two trains make one change, however many walks lie around or between them.
        QTest::newRow("walk, train, walk, train")
            << QStringList({u"walk@10:00"_s, u"train@10:05"_s, u"walk@10:30"_s, u"train:S1@10:40"_s}) << 1;
        QTest::newRow("three trains") << QStringList({u"train@10:00"_s, u"train:S1@10:30"_s, u"train:S2@11:00"_s}) << 2;
        // The rented bike is not a leg to change from. If it counted, this row would give 1.
        QTest::newRow("rented bike and train") << QStringList({u"bike@10:00"_s, u"train@10:20"_s}) << 0;
    }

    void testNumberOfChanges()
    {
        QFETCH(QStringList, sections);
        QFETCH(int, changes);
        QCOMPARE(journeyFromTexts(sections).numberOfChanges(), changes);
    }

    void testDisruptionEffect_data()
    {
        // The effects travel through the table as plain numbers and are cast back to the enum in
        // testDisruptionEffect.
        QTest::addColumn<QList<int>>("effects");
        QTest::addColumn<int>("expected");

        QTest::newRow("normal") << QList<int>({Disruption::NormalService, Disruption::NormalService})
                                << int(Disruption::NormalService);
        QTest::newRow("one cancelled") << QList<int>({Disruption::NormalService, Disruption::NoService})
                                       << int(Disruption::NoService);
        // Together with the row before, this shows that the position of the cancelled section does
        // not matter.
        QTest::newRow("first cancelled") << QList<int>({Disruption::NoService, Disruption::NormalService})
                                         << int(Disruption::NoService);
    }

    void testDisruptionEffect()
    {
        QFETCH(QList<int>, effects);
        QFETCH(int, expected);
        std::vector<JourneySection> sections;
        for (const auto effect : effects) {
            auto s = train(u"RE1"_s, berlin(10, 0));
            s.setDisruptionEffect(static_cast<Disruption::Effect>(effect));
            sections.push_back(s);
        }
        QCOMPARE(int(journey(std::move(sections)).disruptionEffect()), expected);
    }

    void testTakeSections()
    {
        auto j = journeyFromTexts({u"walk@10:00"_s, u"train@10:05"_s});
        const auto copy = j;
        // Taking empties j while the copy made just before keeps both sections, even if the two
        // shared their data until now.
        auto sections = j.takeSections();
        QCOMPARE(sections.size(), 2u);
        QVERIFY(j.sections().empty());
        QCOMPARE(copy.sections().size(), 2u); // the copy keeps its own

        sections.pop_back();
        // This is the whole cycle of taking the sections out, changing them and handing them back.
        // The change must reach j and not the copy.
        j.setSections(std::move(sections));
        QCOMPARE(textsOf(j), QStringList({u"walk@10:00"_s}));
        QCOMPARE(textsOf(copy), QStringList({u"walk@10:00"_s, u"train@10:05"_s}));
    }

    void testSectionLessThan_data()
    {
        QTest::addColumn<QString>("lhs");
        QTest::addColumn<QString>("rhs");
        // Two flags are needed because neither side may come first: both false means that the
        // comparator treats the sections as equal.
        QTest::addColumn<bool>("lhsFirst");
        QTest::addColumn<bool>("rhsFirst");

        QTest::newRow("earlier") << u"train@10:00"_s << u"walk@10:05"_s << true << false;
        // At the same instant the mode decides by its enum value. PublicTransport is lower than
        // Walking, so the train comes first although it is on the right.
        QTest::newRow("same instant, lower mode first") << u"walk@10:00"_s << u"train@10:00"_s << false << true;
        QTest::newRow("same instant, same mode") << u"walk@10:00"_s << u"walk@10:00"_s << false << false;
        // 09:00Z is 10:00 in Berlin, so the instants tie and the mode decides: the transfer goes
        // before the wait.
        QTest::newRow("same instant in other forms") << u"wait@09:00Z"_s << u"transfer@10:00"_s << false << true;
        // an invalid departure only compares by mode, against any time
        QTest::newRow("invalid, lower mode") << u"train@--"_s << u"walk@10:00"_s << true << false;
        QTest::newRow("invalid, higher mode") << u"wait@--"_s << u"walk@10:00"_s << false << true;
        QTest::newRow("both invalid") << u"walk@--"_s << u"transfer@--"_s << false << true;
        // a local time is read in the other time's zone: 10:00 local is 10:00 in Berlin
        QTest::newRow("local against zoned") << u"walk@10:00L"_s << u"train@10:01"_s << true << false;
        QTest::newRow("local against zoned, same wall time") << u"walk@10:00L"_s << u"train@10:00"_s << false << true;
    }

    void testSectionLessThan()
    {
        QFETCH(QString, lhs);
        QFETCH(QString, rhs);
        QFETCH(bool, lhsFirst);
        QFETCH(bool, rhsFirst);
        QCOMPARE(JourneyUtil::sectionLessThan(sectionFromText(lhs), sectionFromText(rhs)), lhsFirst);
        // The swapped call catches a comparator that claims both sides come first, which a sort
        // cannot cope with.
        QCOMPARE(JourneyUtil::sectionLessThan(sectionFromText(rhs), sectionFromText(lhs)), rhsFirst);
    }

    void testFirstTransportDeparture_data()
    {
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QString>("departure");

        QTest::newRow("walk then train") << QStringList({u"walk@10:00"_s, u"train@10:07"_s}) << u"10:07"_s;
        QTest::newRow("walk only") << QStringList({u"walk@10:00"_s}) << u"10:00"_s;
        // The first public transport section wins over everything before it, rented bike included:
        // 10:02, not 09:40. The later S1 plays no part.
        QTest::newRow("bike, walk, train")
            << QStringList({u"bike@09:40"_s, u"walk@09:55"_s, u"train@10:02"_s, u"train:S1@10:30"_s}) << u"10:02"_s;
        // Without public transport the departure of the first section is used, whatever its mode.
        QTest::newRow("no public transport") << QStringList({u"bike@09:40"_s, u"walk@09:55"_s}) << u"09:40"_s;
        QTest::newRow("nothing") << QStringList() << u"--"_s;
        // the train's own time counts even when invalid
        QTest::newRow("train without time") << QStringList({u"walk@10:00"_s, u"train@--"_s}) << u"--"_s;
    }

    void testFirstTransportDeparture()
    {
        QFETCH(QStringList, sections);
        QFETCH(QString, departure);
        // Compared as text, so that an invalid result can be written as "--" in the table.
        QCOMPARE(timeText(JourneyUtil::firstTransportDeparture(journeyFromTexts(sections))), departure);
    }

    void testFirstTransportDepartureOrder_data()
    {
        QTest::addColumn<QStringList>("lhs");
        QTest::addColumn<QStringList>("rhs");
        QTest::addColumn<bool>("lessThan");
        QTest::addColumn<bool>("equal");

        // The left journey starts later, 09:58 against 09:40, but its train leaves earlier, 10:05
        // against 10:10. The train decides, so the left one is less.
        QTest::newRow("earlier train, later walk") << QStringList({u"walk@09:58"_s, u"train@10:05"_s})
                                                   << QStringList({u"walk@09:40"_s, u"train@10:10"_s}) << true << false;
        QTest::newRow("same train") << QStringList({u"walk@09:58"_s, u"train@10:05"_s})
                                    << QStringList({u"train@10:05"_s}) << false << true;
        // 10:05 in Berlin and 09:05Z are the same instant, so the journeys are equal although the
        // stored forms differ.
        QTest::newRow("same instant, other form")
            << QStringList({u"train@10:05"_s}) << QStringList({u"train@09:05Z"_s}) << false << true;
        QTest::newRow("later") << QStringList({u"train@10:15"_s}) << QStringList({u"train@10:05"_s}) << false << false;
        // A journey without sections has an invalid departure, and that sorts before a valid one.
        QTest::newRow("empty before any") << QStringList() << QStringList({u"train@10:05"_s}) << true << false;
    }

    void testFirstTransportDepartureOrder()
    {
        QFETCH(QStringList, lhs);
        QFETCH(QStringList, rhs);
        QFETCH(bool, lessThan);
        QFETCH(bool, equal);
        const auto l = journeyFromTexts(lhs);
        const auto r = journeyFromTexts(rhs);
        QCOMPARE(JourneyUtil::firstTransportDepartureLessThan(l, r), lessThan);
        QCOMPARE(JourneyUtil::firstTransportDepartureEqual(l, r), equal);
        // Equality must not depend on the order of the arguments, so every row is also checked the
        // other way round.
        QCOMPARE(JourneyUtil::firstTransportDepartureEqual(r, l), equal);
    }

    void testIsSame_data()
    {
        QTest::addColumn<QStringList>("lhs");
        QTest::addColumn<QStringList>("rhs");
        QTest::addColumn<bool>("same");

        // Walks, transfers and waits are passed over. What remains on both sides is RE1 at 10:00
        // and S1 at 10:40.
        QTest::newRow("same trains, other walks")
            << QStringList({u"walk@09:50"_s, u"train@10:00"_s, u"transfer@10:30"_s, u"train:S1@10:40"_s})
            << QStringList({u"train@10:00"_s, u"walk@10:30"_s, u"wait@10:35"_s, u"train:S1@10:40"_s}) << true;
        // The first two trains agree, but one list ends sooner. A comparison that stopped at the
        // shorter list would wrongly call these the same.
        QTest::newRow("one extra train") << QStringList({u"train@10:00"_s, u"train:S1@10:40"_s})
                                         << QStringList({u"train@10:00"_s, u"train:S1@10:40"_s, u"train:S2@11:10"_s})
                                         << false;
        QTest::newRow("other train") << QStringList({u"train@10:00"_s}) << QStringList({u"train@10:20"_s}) << false;
        // The legs are compared in sequence, not as a set, so the same two in the other order are
        // a different journey.
        QTest::newRow("other order") << QStringList({u"train@10:00"_s, u"bike@10:40"_s})
                                     << QStringList({u"bike@10:40"_s, u"train@10:00"_s}) << false;
        QTest::newRow("rented vehicle counts")
            << QStringList({u"bike@09:40"_s, u"train@10:00"_s}) << QStringList({u"train@10:00"_s}) << false;
        QTest::newRow("individual transport counts") << QStringList({u"own@09:40"_s, u"train@10:00"_s})
                                                     << QStringList({u"walk@09:40"_s, u"train@10:00"_s}) << false;
        // Nothing is left to compare once walks are passed over, so the journeys are the same even
        // with four hours between them.
        QTest::newRow("walks only") << QStringList({u"walk@09:00"_s}) << QStringList({u"walk@13:00"_s}) << true;
        QTest::newRow("nothing against walks") << QStringList() << QStringList({u"walk@13:00"_s}) << true;
        QTest::newRow("nothing against a train") << QStringList() << QStringList({u"train@13:00"_s}) << false;
    }

    void testIsSame()
    {
        QFETCH(QStringList, lhs);
        QFETCH(QStringList, rhs);
        QFETCH(bool, same);
        const auto l = journeyFromTexts(lhs);
        const auto r = journeyFromTexts(rhs);
        QCOMPARE(Journey::isSame(l, r), same);
        QCOMPARE(Journey::isSame(r, l), same);
    }

    void testMerge_data()
    {
        QTest::addColumn<QStringList>("lhs");
        QTest::addColumn<QStringList>("rhs");
        QTest::addColumn<QStringList>("merged");

        const QStringList plain({u"walk@09:50"_s, u"train@10:00"_s, u"transfer@10:30"_s, u"train:S1@10:40"_s});
        // The two inputs have eight sections together. Each falls next to its twin and merges with
        // it, which leaves the original four.
        QTest::newRow("with itself") << plain << plain << plain;
        QTest::newRow("walks at the same instant")
            << QStringList({u"walk@09:50"_s, u"train@10:00"_s}) << QStringList({u"walk@09:50"_s, u"train@10:00"_s})
            << QStringList({u"walk@09:50"_s, u"train@10:00"_s});
        // Of the two walks, 09:50 and 09:45, one remains and it starts at the earlier time.
        QTest::newRow("walks of different length merge")
            << QStringList({u"walk@09:50"_s, u"train@10:00"_s}) << QStringList({u"walk@09:45"_s, u"train@10:00"_s})
            << QStringList({u"walk@09:45"_s, u"train@10:00"_s});
        // the first pair merges, the third walk is not compared with the merged one
        QTest::newRow("three adjacent walks") << QStringList({u"walk@09:50"_s, u"train@10:00"_s})
                                              << QStringList({u"walk@09:50"_s, u"walk@09:55"_s, u"train@10:00"_s})
                                              << QStringList({u"walk@09:50"_s, u"walk@09:55"_s, u"train@10:00"_s});
        // The wait and the transfer start together but do not merge, so both stay, and the lower
        // mode puts the transfer first. The trains merge in pairs, which turns six sections into
        // four.
        QTest::newRow("interleaved") << QStringList({u"train@10:00"_s, u"wait@10:30"_s, u"train:S1@10:40"_s})
                                     << QStringList({u"train@10:00"_s, u"transfer@10:30"_s, u"train:S1@10:40"_s})
                                     << QStringList({u"train@10:00"_s, u"transfer@10:30"_s, u"wait@10:30"_s,
                                                     u"train:S1@10:40"_s});
        // different trains are never merged, however close
        QTest::newRow("adjacent trains stay") << QStringList({u"train@10:00"_s}) << QStringList({u"train:S1@10:00"_s})
                                              << QStringList({u"train@10:00"_s, u"train:S1@10:00"_s});
        // a section without departure time only compares by mode, so the walk goes behind the trains
        QTest::newRow("invalid times") << QStringList({u"walk@--"_s, u"train@10:00"_s})
                                       << QStringList({u"train@10:00"_s})
                                       << QStringList({u"train@10:00"_s, u"walk@--"_s});
        QTest::newRow("empty") << QStringList() << QStringList() << QStringList();
        // With nothing on one side the other comes through unchanged. In particular, its own
        // neighbouring sections are not merged into each other.
        QTest::newRow("one empty") << QStringList() << plain << plain;
    }

    void testMerge()
    {
        QFETCH(QStringList, lhs);
        QFETCH(QStringList, rhs);
        QFETCH(QStringList, merged);
        QCOMPARE(textsOf(Journey::merge(journeyFromTexts(lhs), journeyFromTexts(rhs))), merged);
    }

    void testMergeCombinesSections()
    {
        // the merged sections carry what either side knew
        auto lhsWalk = section(JourneySection::Walking, berlin(9, 50), berlin(9, 58));
        lhsWalk.setDistance(300);
        auto rhsWalk = section(JourneySection::Walking, berlin(9, 50), berlin(9, 59));
        rhsWalk.setDistance(450);
        auto lhsTrain = train(u"RE1"_s, berlin(10, 0), berlin(10, 30));
        auto rhsTrain = train(u"RE1"_s, berlin(10, 0), berlin(10, 30));
        // The expected time, the platform and the note exist on the right side only, so they can
        // reach the result only through the merge of the two trains.
        rhsTrain.setExpectedDepartureTime(berlin(10, 4));
        rhsTrain.setExpectedDeparturePlatform(u"7"_s);
        rhsTrain.addNote(u"Quiet zone in coach 3."_s);

        const auto lhs = journey({lhsWalk, lhsTrain});
        const auto rhs = journey({rhsWalk, rhsTrain});
        const auto res = Journey::merge(lhs, rhs);
        QCOMPARE(res.sections().size(), 2u);
        const auto &walk = res.sections()[0];
        // The walks start together but end at 9:58 and 9:59, with distances of 300 and 450. The
        // merged walk has the longer distance and the later arrival.
        QCOMPARE(walk.distance(), 450);
        QCOMPARE(walk.scheduledArrivalTime(), berlin(9, 59));
        const auto &ride = res.sections()[1];
        QCOMPARE(ride.expectedDepartureTime(), berlin(10, 4));
        QCOMPARE(ride.expectedDeparturePlatform(), u"7"_s);
        QCOMPARE(ride.notes(), QStringList({u"Quiet zone in coach 3."_s}));
        QCOMPARE(res.departureDelay(), 0); // the walk is first
        // The changed walk is passed over by isSame, and the added expected time does not make the
        // train a different leg.
        QVERIFY(Journey::isSame(res, lhs));

        // the inputs are left alone
        QVERIFY(!lhs.sections()[1].hasExpectedDepartureTime());
        QCOMPARE(lhs.sections()[0].distance(), 300);
    }

    void testMergeManySections_data()
    {
        // The number selects a way to generate departure times, see the switch in
        // testMergeManySections.
        QTest::addColumn<int>("pattern");
        QTest::newRow("ordered") << 0;
        QTest::newRow("reversed") << 1;
        QTest::newRow("every third time invalid") << 2;
        QTest::newRow("local, zoned and invalid mixed") << 3;
        QTest::newRow("all invalid") << 4;
    }

    // More sections than an introsort handles by insertion sort, ordered by a comparator that is no strict weak
    // ordering (an invalid time equals every other time): the merge must neither read out of bounds nor lose or
    // duplicate a section. Run under AddressSanitizer as well.
    void testMergeManySections()
    {
        QFETCH(int, pattern);
        // With 20 on each side there are 40 sections to order, well above the 16 up to which
        // libstdc++ uses insertion sort alone.
        constexpr int count = 20;
        const auto timeFor = [pattern](int side, int i) -> QDateTime {
            // The sides are two minutes apart and the steps five, so valid times never tie: 8:00
            // left, 8:02 right, 8:05 left and so on. The last is minute 97, which becomes 9:37.
            const int minute = side * 2 + i * 5;
            const QTime t(8 + minute / 60, minute % 60);
            switch (pattern) {
            case 0:
                return QDateTime(Day, t, QTimeZone("Europe/Berlin"));
            case 1:
                // Counts backwards from 18:00, so each input runs from late to early and the merge
                // has to turn the whole order around.
                return QDateTime(Day, QTime(18, 0).addSecs(-minute * 60), QTimeZone("Europe/Berlin"));
            case 2:
                // The indexes 0, 3, 6 up to 18 have no time, which are 7 of the 20 sections on
                // each side.
                return i % 3 == 0 ? QDateTime() : QDateTime(Day, t, QTimeZone("Europe/Berlin"));
            case 3:
                // Adding the side shifts the cycle, so sections with the same index get different
                // forms: index 0 is local on the left and UTC on the right.
                switch ((i + side) % 3) {
                case 0:
                    return QDateTime(Day, t, Qt::LocalTime);
                case 1:
                    // One hour less in UTC is the same instant as the time t in Berlin on this
                    // day, so the forms mix but the intended sequence stays.
                    return QDateTime(Day, t.addSecs(-3600), Qt::UTC);
                default:
                    return QDateTime();
                }
            default:
                return QDateTime();
            }
        };

        QStringList expectedNames;
        std::vector<JourneySection> lhsSections;
        std::vector<JourneySection> rhsSections;
        for (int side = 0; side < 2; ++side) {
            for (int i = 0; i < count; ++i) {
                // distinct lines, directions and stops: no two of these are the same leg
                const QString name = (side ? u"R"_s : u"L"_s) + QString::number(i);
                JourneySection s;
                s.setMode(JourneySection::PublicTransport);
                s.setScheduledDepartureTime(timeFor(side, i));
                s.setFrom(place(u"From "_s + name));
                s.setTo(place(u"To "_s + name));
                s.setRoute(route(name, u"Direction "_s + name));
                (side ? rhsSections : lhsSections).push_back(s);
                expectedNames.push_back(name);
            }
        }
        const auto lhs = journey(std::move(lhsSections));
        const auto rhs = journey(std::move(rhsSections));
        const auto res = Journey::merge(lhs, rhs);

        // No two sections are the same leg, so nothing may merge, not even where the times are
        // invalid and the comparator sees no difference.
        QCOMPARE(res.sections().size(), std::size_t(2 * count));
        QStringList names;
        for (const auto &s : res.sections()) {
            names.push_back(s.route().line().name());
        }
        auto sortedNames = names;
        // Sorting both lists as text makes the comparison independent of the merged order. A
        // section that is lost, doubled or swapped for another still shows up as a differing name.
        sortedNames.sort();
        expectedNames.sort();
        QCOMPARE(sortedNames, expectedNames);

        // Only these two patterns have valid times throughout. With invalid ones mixed in, "equal"
        // does not carry over from one pair to the next, so no single correct order could be
        // checked.
        if (pattern <= 1) {
            // a consistent order is kept exactly
            for (std::size_t i = 1; i < res.sections().size(); ++i) {
                // Asks that no section sorts before its predecessor. Written this way round,
                // neighbours that compare equal would pass as well.
                QVERIFY(!JourneyUtil::sectionLessThan(res.sections()[i], res.sections()[i - 1]));
            }
        }
        // All sections are trains without a time, so the comparator calls every pair equal and the
        // order depends on the merge being stable.
        if (pattern == 4) {
            // nothing to order by: the input order stays, lhs before rhs
            QCOMPARE(names.first(), u"L0"_s);
            QCOMPARE(names.last(), u"R19"_s);
            // Index 20 is the first place behind the 20 left sections. With the first and last
            // name this pins down where the sides meet.
            QCOMPARE(names.at(count), u"R0"_s);
        }

        // the same with sections that do merge: adjacent walks, any order of times
        std::vector<JourneySection> walks;
        for (int i = 0; i < 2 * count; ++i) {
            // The parity of i picks the mode and the side for timeFor, and i / 2 runs from 0 to 19
            // for each. Transfers and walks alternate, 40 in all.
            walks.push_back(section(i % 2 ? JourneySection::Walking : JourneySection::Transfer, timeFor(i % 2, i / 2)));
        }
        const auto walking = journey(std::move(walks));
        const auto mixed = Journey::merge(walking, walking);
        // Merging the journey with itself brings 80 sections together. How many pairs meet depends
        // on the order, but each section merges at most once, so between 40 and 80 remain.
        QVERIFY(mixed.sections().size() >= std::size_t(2 * count));
        QVERIFY(mixed.sections().size() <= std::size_t(4 * count));
        for (const auto &s : mixed.sections()) {
            // Merging a transfer with a walk must not yield some third mode.
            QVERIFY(s.mode() == JourneySection::Walking || s.mode() == JourneySection::Transfer);
        }
    }

    void testApplyMetaData()
    {
        // S3 at a Berlin stop gets its colour from the line table; copies keep theirs
        Line line;
        line.setName(u"S3"_s);
        line.setMode(Line::RapidTransit);
        Route r;
        r.setLine(line);
        auto ride = section(JourneySection::PublicTransport, berlin(10, 0));
        ride.setFrom(place(u"Berlin Hauptbahnhof"_s, 52.5251f, 13.3694f));
        ride.setRoute(r);
        auto j = journey({section(JourneySection::Walking, berlin(9, 50)), ride});
        // Made before the metadata is applied. If the change were written into shared data, the
        // colour would appear in the copy as well.
        const auto copy = j;

        j.applyMetaData(false);
        QVERIFY(j.sections()[1].route().line().hasColor());
        QVERIFY(!copy.sections()[1].route().line().hasColor());
    }

    void testApplyTimeZone()
    {
        // Each time on this section starts in a form of its own, so one call covers local, UTC and
        // foreign zones, for scheduled and expected times alike.
        auto s = section(JourneySection::PublicTransport, local(10, 0), utc(11, 0));
        s.setExpectedDepartureTime(QDateTime(Day, QTime(4, 5), QTimeZone("America/New_York")));
        s.setExpectedArrivalTime(local(12, 3));
        Stopover stop;
        stop.setScheduledArrivalTime(local(10, 30));
        stop.setScheduledDepartureTime(utc(9, 31));
        s.setIntermediateStops({stop});
        auto j = journey({s, section(JourneySection::Walking, local(12, 10), local(12, 20))});
        const auto copy = j;

        // A local time keeps its clock reading and gets the zone, so 10:00 becomes 10:00 in
        // Berlin. A UTC time keeps its instant, so 11:00Z becomes 12:00. A time already in some
        // zone is left as it is.
        JourneyUtil::applyTimeZone(j, QTimeZone("Europe/Berlin"));
        const auto &res = j.sections()[0];
        // Compared through describe, because on a device set to Berlin time an unchanged local
        // 10:00 would equal the expected value and the check would prove nothing.
        QCOMPARE(describe(res.scheduledDepartureTime()), describe(berlin(10, 0)));
        QCOMPARE(describe(res.expectedDepartureTime()), // another zone stays
                 describe(QDateTime(Day, QTime(4, 5), QTimeZone("America/New_York"))));
        QCOMPARE(describe(res.scheduledArrivalTime()), describe(berlin(12, 0))); // UTC is converted
        QCOMPARE(describe(res.expectedArrivalTime()), describe(berlin(12, 3)));
        QCOMPARE(describe(res.intermediateStops()[0].scheduledArrivalTime()), describe(berlin(10, 30)));
        // The stop's departure was given as 09:31Z, so it is converted to 10:31. The same rules
        // hold for intermediate stops as for the section itself.
        QCOMPARE(describe(res.intermediateStops()[0].scheduledDepartureTime()), describe(berlin(10, 31)));
        QCOMPARE(describe(j.sections()[1].scheduledArrivalTime()), describe(berlin(12, 20)));

        // The copy is checked down to its stops, since they are nested one level deeper and would
        // also have to be detached before the change.
        QCOMPARE(copy.sections()[0].scheduledDepartureTime().timeSpec(), Qt::LocalTime);
        QCOMPARE(copy.sections()[0].intermediateStops()[0].scheduledArrivalTime().timeSpec(), Qt::LocalTime);
    }

    void testPropagateTimeZones_data()
    {
        QTest::addColumn<Location>("from");
        QTest::addColumn<Location>("to");
        QTest::addColumn<QString>("departureZone");
        QTest::addColumn<QString>("arrivalZone");

        auto zonedFrom = place(u"Zürich HB"_s);
        zonedFrom.setTimeZone(QTimeZone("Europe/Zurich"));
        auto zonedTo = place(u"Wien Hbf"_s);
        zonedTo.setTimeZone(QTimeZone("Europe/Vienna"));
        // This place has no zone set, only coordinates, and the zone has to be found from them.
        const auto berlinByCoordinate = place(u"Berlin Hbf"_s, 52.5251f, 13.3694f);
        // With neither a zone nor coordinates there is nothing to derive a zone from, so times at
        // this place must stay local.
        const auto nowhere = place(u"Somewhere"_s);

        QTest::newRow("zone at from only") << zonedFrom << nowhere << u"Europe/Zurich"_s << QString();
        QTest::newRow("zone at to only") << nowhere << zonedTo << QString() << u"Europe/Vienna"_s;
        QTest::newRow("both") << zonedFrom << zonedTo << u"Europe/Zurich"_s << u"Europe/Vienna"_s;
        QTest::newRow("zone from the coordinate")
            << berlinByCoordinate << zonedTo << u"Europe/Berlin"_s << u"Europe/Vienna"_s;
        QTest::newRow("none") << nowhere << nowhere << QString() << QString();
    }

    void testPropagateTimeZones()
    {
        QFETCH(Location, from);
        QFETCH(Location, to);
        QFETCH(QString, departureZone);
        QFETCH(QString, arrivalZone);

        // All times start as local, so a zone found on them afterwards can only come from the call
        // under test.
        auto s = section(JourneySection::PublicTransport, local(10, 0), local(11, 0));
        s.setExpectedDepartureTime(local(10, 2));
        s.setExpectedArrivalTime(local(11, 5));
        s.setFrom(from);
        s.setTo(to);
        // The stop has a zone of its own. It becomes Vienna time even in the row where neither end
        // has a zone, while plainStop stays local even where both ends have one.
        Stopover zonedStop;
        auto stopPoint = place(u"Innsbruck Hbf"_s);
        stopPoint.setTimeZone(QTimeZone("Europe/Vienna"));
        zonedStop.setStopPoint(stopPoint);
        zonedStop.setScheduledArrivalTime(local(10, 30));
        Stopover plainStop;
        plainStop.setStopPoint(place(u"Nowhere"_s));
        plainStop.setScheduledArrivalTime(local(10, 40));
        s.setIntermediateStops({zonedStop, plainStop});
        auto j = journey({s});

        JourneyUtil::propagateTimeZones(j);
        const auto &res = j.sections()[0];
        // Gives the zone id only for a time that is tied to a zone. Local times give no id, which
        // is what rows without an expected zone look for.
        const auto zoneOf = [](const QDateTime &dt) {
            return dt.timeSpec() == Qt::TimeZone ? QString::fromUtf8(dt.timeZone().id()) : QString();
        };
        QCOMPARE(zoneOf(res.scheduledDepartureTime()), departureZone);
        QCOMPARE(zoneOf(res.expectedDepartureTime()), departureZone);
        QCOMPARE(zoneOf(res.scheduledArrivalTime()), arrivalZone);
        QCOMPARE(zoneOf(res.expectedArrivalTime()), arrivalZone);
        // wall-clock times stay
        QCOMPARE(res.scheduledDepartureTime().time(), QTime(10, 0));
        QCOMPARE(res.expectedArrivalTime().time(), QTime(11, 5));
        // each stop by its own stop point
        QCOMPARE(zoneOf(res.intermediateStops()[0].scheduledArrivalTime()), u"Europe/Vienna"_s);
        QCOMPARE(res.intermediateStops()[1].scheduledArrivalTime().timeSpec(), Qt::LocalTime);
    }

    void testJson_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("sectionCount");

        QTest::newRow("empty object") << QByteArray("{}") << 0;
        // An object in place of the array is treated like a missing key and gives no sections.
        QTest::newRow("sections not an array") << QByteArray(R"({"sections": {"mode": "Walking"}})") << 0;
        QTest::newRow("empty array") << QByteArray(R"({"sections": []})") << 0;
        // The 5 is not dropped but becomes a default section, so elements keep their positions and
        // the count is 2.
        QTest::newRow("non-object element") << QByteArray(R"({"sections": [5, {"mode": "Walking"}]})") << 2;
    }

    void testJson()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, sectionCount);
        const auto j = Journey::fromJson(QJsonDocument::fromJson(input).object());
        QCOMPARE(int(j.sections().size()), sectionCount);
        if (sectionCount > 0) {
            // In the only row that has sections, the first comes from the number 5 and therefore
            // has no mode.
            QCOMPARE(j.sections()[0].mode(), JourneySection::Invalid);
        }
    }

    void testJsonForms()
    {
        // The sections key is written even when there are none, so the output is not an empty
        // object.
        QCOMPARE(compact(Journey::toJson(Journey())), QByteArray(R"({"sections":[]})"));

        // a section with nothing to say stays in the array as an empty object
        auto j = journey({section(JourneySection::Walking, {}), train(u"RE1"_s, utc(10, 0))});
        const auto obj = Journey::toJson(j);
        // Only sections is written. The derived times, the duration and the number of changes
        // follow from it and are not stored.
        QCOMPARE(obj.size(), 1);
        const auto sections = obj.value(u"sections").toArray();
        QCOMPARE(sections.size(), 2);
        QVERIFY(sections.at(0).toObject().isEmpty());
        QCOMPARE(sections.at(1).toObject().value(u"scheduledDepartureTime").toString(), u"2024-01-15T10:00:00Z"_s);

        const auto back = Journey::fromJson(obj);
        // The walk was written as an empty object, without its mode, and so reads back as Invalid.
        // The train keeps its mode and its UTC time.
        QCOMPARE(textsOf(back), QStringList({u"invalid@--"_s, u"train@10:00Z"_s}));
        // The lost walking mode makes no difference here, because isSame compares the trains only
        // in this pair.
        QVERIFY(Journey::isSame(back, j));

        // list forms, in order
        const std::vector<Journey> list({j, Journey()});
        const auto array = Journey::toJson(list);
        QCOMPARE(array.size(), 2);
        // The empty journey keeps its place in the array instead of being left out, so positions
        // in both lists match.
        QCOMPARE(array.at(1).toObject(), Journey::toJson(Journey()));
        const auto listBack = Journey::fromJson(array);
        QCOMPARE(listBack.size(), 2u);
        QCOMPARE(listBack[0].sections().size(), 2u);
        QVERIFY(listBack[1].sections().empty());
        QVERIFY(Journey::fromJson(QJsonArray()).empty());
    }
};

// As the Q_OBJECT class is defined in this .cpp file, its moc output has to be included after it
// for the test to link.
VELMORA_TEST_MAIN(JourneyTest)

#include "tst_journey.moc"
