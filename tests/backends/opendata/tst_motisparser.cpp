/*
 * Feeds hand-built response documents to MotisParser and compares the stations, stopovers,
 * journeys and paths that come out, without any network. Small builders wrap the shared JSON
 * helpers, so a test spells out little more than the fields it is about. Where a slot has a
 * partner ending in _data, Qt Test runs it once for each row set up there. Times are offsets from
 * t0, and the list from fourStops() is the common input of the connection tests, whose ranges are
 * indexes into it.
 */
#include "motistestsupport.h"
#include "testmain.h"

#include <journey.h>
#include <journeysection.h>
#include <line.h>
#include <location.h>
#include <motisparser_p.h>
#include <path.h>
#include <pathsection.h>
#include <route.h>
#include <stopover.h>

#include <QColor>
#include <QTest>

using namespace Velmora;
using namespace MotisTest;

namespace {

constexpr qint64 t0 = 1709280000; // 2024-03-01 08:00 UTC

// QDateTime compares points in time, so a parser result in another time zone would still match if
// it means the same instant.
QDateTime utc(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

// The events carry no station of their own. The stop point of every resulting stopover therefore
// has to come from this one station entry.
QByteArray stationBoard(const QJsonArray &events)
{
    return envelope(QStringLiteral("RailVizStationResponse"),
                    QJsonObject {{QStringLiteral("station"),
                                  station(QStringLiteral("8011160"), QStringLiteral("Berlin Hbf"), 52.525, 13.369)},
                                 {QStringLiteral("events"), events}});
}

// The identifier sits one level down, in an object that is itself called id. The transport may
// stay empty where a test looks only at times and platforms, as realtime() does.
QJsonObject trip(const QString &id, const QJsonObject &transport = {})
{
    return QJsonObject {{QStringLiteral("id"), QJsonObject {{QStringLiteral("id"), id}}},
                        {QStringLiteral("transport"), transport}};
}

// The type is passed on unchecked, so that a test can also use one the parser does not know, such
// as PASS.
QJsonObject boardEvent(const QString &type, const QJsonObject &event, const QJsonArray &trips)
{
    return QJsonObject {
        {QStringLiteral("type"), type}, {QStringLiteral("event"), event}, {QStringLiteral("trips"), trips}};
}

// In a connection the same two keys sit directly in the move object, see lines_data().
QJsonObject lineTransport(int clasz, const QString &name)
{
    return QJsonObject {{QStringLiteral("clasz"), clasz}, {QStringLiteral("name"), name}};
}

/** Four stops, 10 minutes apart. */
QJsonArray fourStops()
{
    QJsonArray stops;
    for (int i = 0; i < 4; ++i) {
        // This is the arrival time, and the departure follows a minute later: stop 1 arrives at t0
        // + 600 and leaves at t0 + 660. The first stop gets arrival time 0 and the last one
        // departure time 0, which stands for no such event.
        const qint64 t = t0 + i * 600;
        // Track 1 is used for arrivals and track 2 for departures, so a check can tell from which
        // side a platform was taken.
        stops.push_back(connectionStop(
            station(QStringLiteral("s%1").arg(i), QStringLiteral("Stop %1").arg(i), 52.5 + i * 0.01, 13.4),
            eventInfo(i == 0 ? 0 : t, 0, QStringLiteral("FORECAST"), QStringLiteral("1")),
            eventInfo(i == 3 ? 0 : t + 60, 0, QStringLiteral("FORECAST"), QStringLiteral("2"))));
    }
    return stops;
}

// Gives a default Journey, without sections, unless exactly one journey came back. A caller that
// expects no sections cannot tell a missing journey from an empty one this way; connectionRanges()
// parses a list of its own for that.
Journey parseOne(const QJsonObject &conn)
{
    MotisParser parser(idType());
    auto result = parser.parseConnections(connections(QJsonArray {conn}));
    return result.journeys.size() == 1 ? result.journeys.front() : Journey();
}

} // namespace

class MotisParserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Stations can arrive under guesses or under stations. The rows pin the precedence: a guesses
    // array that is present is used even when it is empty, and stations is read only when guesses
    // is absent.
    void stations_data()
    {
        QTest::addColumn<QJsonObject>("content");
        QTest::addColumn<QStringList>("names");

        const auto a = station(QStringLiteral("a"), QStringLiteral("Alpha"), 52.5, 13.4);
        const auto b = station(QStringLiteral("b"), QStringLiteral("Beta"), 48.1, 11.5);
        QTest::newRow("guesser") << QJsonObject {{QStringLiteral("guesses"), QJsonArray {a, b}}}
                                 << QStringList {QStringLiteral("Alpha"), QStringLiteral("Beta")};
        QTest::newRow("geo station") << QJsonObject {{QStringLiteral("stations"), QJsonArray {b}}}
                                     << QStringList {QStringLiteral("Beta")};
        QTest::newRow("guesses win") << QJsonObject {{QStringLiteral("guesses"), QJsonArray {a}},
                                                     {QStringLiteral("stations"), QJsonArray {b}}}
                                     << QStringList {QStringLiteral("Alpha")};
        QTest::newRow("empty guesses") << QJsonObject {{QStringLiteral("guesses"), QJsonArray {}},
                                                       {QStringLiteral("stations"), QJsonArray {b}}}
                                       << QStringList {};
        // An answer with neither key is not an error, just an empty list.
        QTest::newRow("neither") << QJsonObject {} << QStringList {};
    }
    void stations()
    {
        QFETCH(QJsonObject, content);
        QFETCH(QStringList, names);

        MotisParser parser(idType());
        // The content type is the same for the rows that use the stations key, so the parser is
        // expected to choose by the keys it finds and not by this type.
        const auto locations = parser.parseStations(envelope(QStringLiteral("StationGuesserResponse"), content));
        QVERIFY(!parser.hasError());
        QStringList actual;
        for (const auto &loc : locations) {
            actual.push_back(loc.name());
            QCOMPARE(loc.type(), Location::Stop);
            QVERIFY(loc.hasCoordinate());
        }
        QCOMPARE(actual, names);
        // The lists were found equal just above, so a non-empty result means that names.front()
        // exists as well.
        if (!locations.empty()) {
            const auto &first = locations.front();
            QCOMPARE(first.identifier(idType()),
                     names.front() == QLatin1String("Alpha") ? QStringLiteral("a") : QStringLiteral("b"));
            // The latitude is held as a float. 48.1 has no exact binary form, so it matches only
            // when the expected value is a float too.
            QCOMPARE(first.latitude(), names.front() == QLatin1String("Alpha") ? 52.5f : 48.1f);
        }
    }

    void stationWithoutPosition_data()
    {
        QTest::addColumn<QJsonObject>("pos");
        QTest::newRow("no pos") << QJsonObject {};
        QTest::newRow("no lng") << QJsonObject {{QStringLiteral("lat"), 52.5}};
        QTest::newRow("text") << QJsonObject {{QStringLiteral("lat"), QStringLiteral("52.5")},
                                              {QStringLiteral("lng"), 13.4}};
    }
    void stationWithoutPosition()
    {
        QFETCH(QJsonObject, pos);
        auto st = station(QStringLiteral("a"), QStringLiteral("Alpha"), 0, 0);
        // An empty row means that the key is taken out altogether, not that an empty object is
        // sent.
        if (pos.isEmpty()) {
            st.remove(QStringLiteral("pos"));
        } else {
            st.insert(QStringLiteral("pos"), pos);
        }
        MotisParser parser(idType());
        const auto locations = parser.parseStations(envelope(
            QStringLiteral("StationGuesserResponse"), QJsonObject {{QStringLiteral("guesses"), QJsonArray {st}}}));
        // The station itself is kept, as it can still be used by name and identifier.
        QCOMPARE(locations.size(), 1);
        // No invented point at (0, 0).
        QVERIFY(!locations.front().hasCoordinate());
    }

    // The message column also decides whether hasError() is expected: only the row with a reason
    // text sets it. An error without reason, a body that is not a JSON object and an unknown
    // content type expect no error flag, just an empty result.
    void errors_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("message");

        QTest::newRow("error") << motisError(QStringLiteral("routing: station not found"))
                               << QStringLiteral("routing: station not found");
        QTest::newRow("error without reason") << motisError(QString()) << QString();
        QTest::newRow("not json") << QByteArray("<html>502</html>") << QString();
        QTest::newRow("json array") << QByteArray("[1,2]") << QString();
        // The type name is matched with its case, so this is not taken for an error and the reason
        // x is not reported.
        QTest::newRow("lower-case type") << envelope(QStringLiteral("motiserror"),
                                                     QJsonObject {{QStringLiteral("reason"), QStringLiteral("x")}})
                                         << QString();
    }
    void errors()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, message);

        // Every operation reads the envelope the same way and gives an empty result.
        {
            // Each operation gets a parser of its own, so that a message left by one call cannot
            // satisfy the check for the next.
            MotisParser parser(idType());
            QVERIFY(parser.parseStations(data).empty());
            QCOMPARE(parser.hasError(), !message.isEmpty());
            QCOMPARE(parser.errorMessage(), message);
        }
        {
            MotisParser parser(idType());
            QVERIFY(parser.parseEvents(data).empty());
            QCOMPARE(parser.errorMessage(), message);
        }
        {
            MotisParser parser(idType());
            const auto result = parser.parseConnections(data);
            QVERIFY(result.journeys.empty());
            // A failed parse leaves the interval at 0 too, so no search window can be read from
            // it.
            QCOMPARE(result.intervalBegin, 0);
            QCOMPARE(parser.errorMessage(), message);
        }
        {
            MotisParser parser(idType());
            QVERIFY(parser.parsePprRoute(data).isEmpty());
            QCOMPARE(parser.errorMessage(), message);
        }
        {
            MotisParser parser(idType());
            QVERIFY(parser.parseOsrmRoute(data).isEmpty());
            QCOMPARE(parser.errorMessage(), message);
        }
    }

    // The two events of ice1 are separated by one of another trip, so merging has to go by trip
    // identifier and not by neighbouring entries. Three events therefore give two stopovers, with
    // ice1 first.
    void eventsOfOneTripMerge()
    {
        const auto events = QJsonArray {
            boardEvent(QStringLiteral("ARR"), eventInfo(t0, t0 + 120, QStringLiteral("FORECAST"), QStringLiteral("5")),
                       QJsonArray {trip(QStringLiteral("ice1"), lineTransport(1, QStringLiteral("ICE 0079")))}),
            boardEvent(QStringLiteral("DEP"), eventInfo(t0 + 600, 0, QStringLiteral("SCHEDULE")),
                       QJsonArray {trip(QStringLiteral("re1"), lineTransport(5, QStringLiteral("RE 1")))}),
            boardEvent(QStringLiteral("DEP"),
                       eventInfo(t0 + 300, t0 + 420, QStringLiteral("FORECAST"), QStringLiteral("5")),
                       QJsonArray {trip(QStringLiteral("ice1"), lineTransport(1, QStringLiteral("ICE 0079")))}),
        };
        MotisParser parser(idType());
        const auto stopovers = parser.parseEvents(stationBoard(events));
        QCOMPARE(stopovers.size(), 2);

        const auto &ice = stopovers[0];
        // Arrival times come from the first event and departure times from the third: planned
        // 08:00 and 08:05, expected 08:02 and 08:07. Merging must fill the missing side without
        // overwriting the one already set.
        QCOMPARE(ice.scheduledArrivalTime(), utc(t0));
        QCOMPARE(ice.expectedArrivalTime(), utc(t0 + 120));
        QCOMPARE(ice.scheduledDepartureTime(), utc(t0 + 300));
        QCOMPARE(ice.expectedDepartureTime(), utc(t0 + 420));
        QCOMPARE(ice.scheduledPlatform(), QStringLiteral("5"));
        // The leading zeros of ICE 0079 are gone, by the naming rule that lines_data() covers in
        // detail.
        QCOMPARE(ice.route().line().name(), QStringLiteral("ICE 79"));
        QCOMPARE(ice.stopPoint().name(), QStringLiteral("Berlin Hbf"));
        QCOMPARE(ice.stopPoint().identifier(idType()), QStringLiteral("8011160"));

        const auto &re = stopovers[1];
        QCOMPARE(re.route().line().mode(), Line::LocalTrain);
        // Only a departure was given for re1, so the arrival side must stay unset and not be
        // copied from the departure.
        QVERIFY(!re.scheduledArrivalTime().isValid());
        QCOMPARE(re.scheduledDepartureTime(), utc(t0 + 600));
    }

    // Each row has a single defect in an event that would otherwise be usable, so a dropped event
    // can be put down to that defect.
    void eventsDropped_data()
    {
        QTest::addColumn<QJsonObject>("element");

        const auto trips = QJsonArray {trip(QStringLiteral("t"), lineTransport(10, QStringLiteral("100")))};
        auto invalid = eventInfo(t0);
        invalid.insert(QStringLiteral("valid"), false);
        QTest::newRow("not valid") << boardEvent(QStringLiteral("DEP"), invalid, trips);
        QTest::newRow("no trips") << boardEvent(QStringLiteral("DEP"), eventInfo(t0), QJsonArray {});
        QTest::newRow("unknown type") << boardEvent(QStringLiteral("PASS"), eventInfo(t0), trips);
        QTest::newRow("no event") << QJsonObject {{QStringLiteral("type"), QStringLiteral("DEP")},
                                                  {QStringLiteral("trips"), trips}};
    }
    void eventsDropped()
    {
        QFETCH(QJsonObject, element);
        MotisParser parser(idType());
        QVERIFY(parser.parseEvents(stationBoard(QJsonArray {element})).empty());
        // Skipping an event concerns that entry alone; the answer as a whole still counts as read
        // without error.
        QVERIFY(!parser.hasError());
    }

    void eventsWithoutTripIdStayApart()
    {
        // Nothing says that two events without trip identifier belong to the same vehicle.
        const auto events = QJsonArray {
            boardEvent(QStringLiteral("DEP"), eventInfo(t0),
                       QJsonArray {trip(QString(), lineTransport(10, QStringLiteral("100")))}),
            boardEvent(QStringLiteral("DEP"), eventInfo(t0 + 60),
                       QJsonArray {trip(QString(), lineTransport(10, QStringLiteral("200")))}),
        };
        MotisParser parser(idType());
        const auto stopovers = parser.parseEvents(stationBoard(events));
        // If the empty identifier were used as a merge key, both departures would end up in one
        // stopover and one of the two lines would be lost.
        QCOMPARE(stopovers.size(), 2);
        QCOMPARE(stopovers[0].route().line().name(), QStringLiteral("100"));
        QCOMPARE(stopovers[1].route().line().name(), QStringLiteral("200"));
    }

    // The reason decides which real-time values are used. FORECAST and IS give an expected time
    // and platform, REPAIR only the platform, SCHEDULE neither. The input has a time and a track
    // in every row, so a value absent from the result was left out by the parser.
    void realtime_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<qint64>("scheduleTime");
        QTest::addColumn<bool>("hasExpectedTime");
        QTest::addColumn<QString>("expectedPlatform");

        QTest::newRow("forecast") << QStringLiteral("FORECAST") << t0 << true << QStringLiteral("7");
        QTest::newRow("is") << QStringLiteral("IS") << t0 << true << QStringLiteral("7");
        QTest::newRow("repair") << QStringLiteral("REPAIR") << t0 << false << QStringLiteral("7");
        QTest::newRow("schedule") << QStringLiteral("SCHEDULE") << t0 << false << QString();
        // A schedule time of 0 means that it is not known. The scheduled departure must then be
        // invalid and not 1970, while the expected one is still set.
        QTest::newRow("no schedule time") << QStringLiteral("FORECAST") << qint64(0) << true << QStringLiteral("7");
    }
    void realtime()
    {
        QFETCH(QString, reason);
        QFETCH(qint64, scheduleTime);
        QFETCH(bool, hasExpectedTime);
        QFETCH(QString, expectedPlatform);

        // Planned at track 6 and 08:00, now at track 7 and 08:03, so scheduled and expected values
        // can be told apart.
        auto event = eventInfo(t0, t0 + 180, reason, QStringLiteral("6"), QStringLiteral("7"));
        // insert() replaces a value already stored under the key, which lets a row put 0 here
        // although the event was built with t0.
        event.insert(QStringLiteral("schedule_time"), scheduleTime);
        const auto events =
            QJsonArray {boardEvent(QStringLiteral("DEP"), event, QJsonArray {trip(QStringLiteral("t"))})};
        MotisParser parser(idType());
        const auto stopovers = parser.parseEvents(stationBoard(events));
        // The event is kept whatever its reason is, even where no real-time value is taken from
        // it.
        QCOMPARE(stopovers.size(), 1);
        const auto &s = stopovers.front();
        QCOMPARE(s.scheduledDepartureTime().isValid(), scheduleTime != 0);
        if (scheduleTime != 0) {
            QCOMPARE(s.scheduledDepartureTime(), utc(scheduleTime));
        }
        QCOMPARE(s.expectedDepartureTime().isValid(), hasExpectedTime);
        if (hasExpectedTime) {
            QCOMPARE(s.expectedDepartureTime(), utc(t0 + 180));
        }
        // The planned platform does not depend on the reason, unlike the expected one below.
        QCOMPARE(s.scheduledPlatform(), QStringLiteral("6"));
        QCOMPARE(s.expectedPlatform(), expectedPlatform);
    }

    // Range ends are zero-based stop indexes and both are included: 0 to 3 starts at the first
    // stop, ends at the fourth and leaves stops 1 and 2 as intermediate ones.
    void connectionSections()
    {
        const auto journey = parseOne(connection(fourStops(), QJsonArray {transport(0, 3)}));
        QCOMPARE(journey.sections().size(), 1);
        const auto &section = journey.sections().front();
        QCOMPARE(section.mode(), JourneySection::PublicTransport);
        QCOMPARE(section.from().name(), QStringLiteral("Stop 0"));
        QCOMPARE(section.to().name(), QStringLiteral("Stop 3"));
        // The section takes the departure of its first stop and the arrival of its last: 08:01,
        // and 3 * 600 seconds after t0, so 08:30.
        QCOMPARE(section.scheduledDepartureTime(), utc(t0 + 60));
        QCOMPARE(section.scheduledArrivalTime(), utc(t0 + 1800));
        QCOMPARE(section.intermediateStops().size(), 2);
        QCOMPARE(section.intermediateStops()[0].stopPoint().name(), QStringLiteral("Stop 1"));
        QCOMPARE(section.intermediateStops()[1].stopPoint().name(), QStringLiteral("Stop 2"));
        // The departure side's track wins at a stop with both.
        QCOMPARE(section.intermediateStops()[0].scheduledPlatform(), QStringLiteral("2"));
        // The last stop has only an arrival.
        QCOMPARE(section.scheduledArrivalPlatform(), QStringLiteral("1"));
        QCOMPARE(section.scheduledDeparturePlatform(), QStringLiteral("2"));
        // Direction, operator and mode come from what transport() puts into the move; the stop
        // list has none of them.
        QCOMPARE(section.route().direction(), QStringLiteral("Spandau"));
        QCOMPARE(section.route().line().operatorName(), QStringLiteral("S-Bahn Berlin"));
        QCOMPARE(section.route().line().mode(), Line::RapidTransit);

        // Consecutive sections share their boundary stop, here stops 1 and 2. A range over two
        // neighbouring stops has nothing in between, so its list of intermediate stops is empty.
        const auto adjacent =
            parseOne(connection(fourStops(), QJsonArray {transport(0, 1), walk(1, 2), transport(2, 3)}));
        QCOMPARE(adjacent.sections().size(), 3);
        QVERIFY(adjacent.sections()[0].intermediateStops().empty());
        QCOMPARE(adjacent.sections()[1].mode(), JourneySection::Walking);
    }

    // With four stops a range is valid for 0 <= from < to <= 3. The row with 4 is one past the
    // last index and catches an off-by-one check; the row with 100000 is far outside the stop
    // list.
    void connectionRanges_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("valid");

        QTest::newRow("whole") << 0 << 3 << true;
        QTest::newRow("last pair") << 2 << 3 << true;
        QTest::newRow("empty range") << 2 << 2 << false;
        QTest::newRow("backwards") << 3 << 1 << false;
        QTest::newRow("negative") << -1 << 2 << false;
        QTest::newRow("past the last stop") << 2 << 4 << false;
        QTest::newRow("far past the last stop") << 0 << 100000 << false;
    }
    void connectionRanges()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, valid);

        // ignoreMessage() covers one message and fails the test if that message does not come, so
        // it also asserts the warning. It must be called before the parse, and once more for the
        // second parse below.
        if (!valid) {
            QTest::ignoreMessage(QtWarningMsg, "invalid range indices!");
        }
        // A bad range anywhere drops the whole connection's content, also the valid sections before it.
        const auto journey = parseOne(connection(fourStops(), QJsonArray {transport(0, 1), transport(from, to)}));
        QCOMPARE(journey.sections().size(), valid ? 2 : 0);

        // parseOne() would hide what is checked now, a list of two journeys and the interval, so
        // the parser is used directly.
        MotisParser parser(idType());
        if (!valid) {
            QTest::ignoreMessage(QtWarningMsg, "invalid range indices!");
        }
        // The bad connection comes first, so a parser that gave up on the whole list would be
        // noticed by the missing second journey.
        const auto result =
            parser.parseConnections(connections(QJsonArray {connection(fourStops(), QJsonArray {transport(from, to)}),
                                                            connection(fourStops(), QJsonArray {transport(0, 1)})},
                                                t0, t0 + 3600));
        // The empty journey keeps its place in the list.
        QCOMPARE(result.journeys.size(), 2);
        QCOMPARE(result.journeys[0].sections().size(), valid ? 1 : 0);
        QCOMPARE(result.journeys[1].sections().size(), 1);
        // The interval belongs to the whole answer and is therefore not affected by a connection
        // that could not be used.
        QCOMPARE(result.intervalBegin, t0);
        QCOMPARE(result.intervalEnd, t0 + 3600);
    }

    // An itMode of -1 means that no individual transport is expected, and moveTypes() then skips
    // that check. A non-empty warning has to match the logged text exactly.
    void moveTypes_data()
    {
        QTest::addColumn<QJsonObject>("element");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("itMode");
        QTest::addColumn<QString>("warning");

        QTest::newRow("foot") << walk(0, 1) << int(JourneySection::Walking) << -1 << QString();
        // A walk with an empty type is treated like one on foot and gives no warning.
        QTest::newRow("no mumo type") << walk(0, 1, QString()) << int(JourneySection::Walking) << -1 << QString();
        QTest::newRow("car") << walk(0, 1, QStringLiteral("car")) << int(JourneySection::IndividualTransport)
                             << int(IndividualTransport::Car) << QString();
        QTest::newRow("bike") << walk(0, 1, QStringLiteral("bike")) << int(JourneySection::IndividualTransport)
                              << int(IndividualTransport::Bike) << QString();
        QTest::newRow("transport") << transport(0, 1) << int(JourneySection::PublicTransport) << -1 << QString();
        // Starts from a valid ride, so range and line data are fine and only the move type can be
        // the cause of the result.
        auto unknown = transport(0, 1);
        unknown.insert(QStringLiteral("move_type"), QStringLiteral("Teleport"));
        QTest::newRow("unknown") << unknown << int(JourneySection::Invalid) << -1
                                 << QStringLiteral("unknown move_type \"Teleport\"");
        // Without the key the type reads as an empty string, hence the empty quotes in the
        // expected warning.
        unknown.remove(QStringLiteral("move_type"));
        QTest::newRow("missing") << unknown << int(JourneySection::Invalid) << -1
                                 << QStringLiteral("unknown move_type \"\"");
    }
    void moveTypes()
    {
        QFETCH(QJsonObject, element);
        QFETCH(int, mode);
        QFETCH(int, itMode);
        QFETCH(QString, warning);

        if (!warning.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
        }
        // The valid ride that follows shows that parsing goes on after the element under test.
        const auto journey = parseOne(connection(fourStops(), QJsonArray {element, transport(1, 2)}));
        // An unknown section is kept, so the journey stays whole.
        QCOMPARE(journey.sections().size(), 2);
        const auto &section = journey.sections().front();
        QCOMPARE(int(section.mode()), mode);
        if (itMode >= 0) {
            QCOMPARE(int(section.individualTransport().mode()), itMode);
            QCOMPARE(section.individualTransport().qualifier(), IndividualTransport::None);
        }
        // Only a ride may have a line. For the unknown type this matters because its move object
        // was built as a ride, and that data must not be taken over.
        if (mode != JourneySection::PublicTransport) {
            QVERIFY(section.route().line().name().isEmpty());
        }
    }

    // clasz selects the line mode, and together with the name it decides whether the name is
    // shortened. A missing clasz acts like 0, and the values 13 and -1 lie outside the known range
    // and give Unknown.
    void lines_data()
    {
        QTest::addColumn<QJsonObject>("move");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");

        const auto line = [](const QJsonValue &clasz, const QString &name) {
            QJsonObject obj {{QStringLiteral("name"), name}};
            // An undefined clasz leaves the key out, for the row about its absence. Passing a
            // QJsonValue lets that row share the helper with the numeric ones.
            if (!clasz.isUndefined()) {
                obj.insert(QStringLiteral("clasz"), clasz);
            }
            return obj;
        };
        QTest::newRow("clasz 0") << line(0, QStringLiteral("LH 123")) << int(Line::Air) << QStringLiteral("LH 123");
        QTest::newRow("clasz missing") << line(QJsonValue::Undefined, QStringLiteral("LH 123")) << int(Line::Air)
                                       << QStringLiteral("LH 123");
        // The zeros in EC 0012, and in RB 0 below, stay as they are, since neither name falls
        // under a shortening rule.
        QTest::newRow("clasz 2") << line(2, QStringLiteral("EC 0012")) << int(Line::LongDistanceTrain)
                                 << QStringLiteral("EC 0012");
        QTest::newRow("clasz 3") << line(3, QStringLiteral("FLX")) << int(Line::Coach) << QStringLiteral("FLX");
        QTest::newRow("clasz 6") << line(6, QStringLiteral("RB 0")) << int(Line::LocalTrain) << QStringLiteral("RB 0");
        QTest::newRow("clasz 11") << line(11, QStringLiteral("F1")) << int(Line::Ferry) << QStringLiteral("F1");
        QTest::newRow("clasz 12") << line(12, QStringLiteral("X")) << int(Line::Taxi) << QStringLiteral("X");
        QTest::newRow("clasz 13") << line(13, QStringLiteral("X")) << int(Line::Unknown) << QStringLiteral("X");
        QTest::newRow("clasz -1") << line(-1, QStringLiteral("X")) << int(Line::Unknown) << QStringLiteral("X");
        // For a metro a trailing space and 0 are cut off, so U2 0 becomes U2. A name without that
        // ending is left alone, as the next row shows.
        QTest::newRow("metro") << line(8, QStringLiteral("U2 0")) << int(Line::Metro) << QStringLiteral("U2");
        QTest::newRow("metro kept") << line(8, QStringLiteral("U2")) << int(Line::Metro) << QStringLiteral("U2");
        // The word and its space are removed only at the start: Tram M10 gives M10, while M10 Tram
        // in the next row keeps its full text, trailing space included.
        QTest::newRow("tram") << line(9, QStringLiteral("Tram M10")) << int(Line::Tramway) << QStringLiteral("M10");
        QTest::newRow("tram only as prefix")
            << line(9, QStringLiteral("M10 Tram ")) << int(Line::Tramway) << QStringLiteral("M10 Tram ");
        // Zeros in front of the number are dropped after ICE and IC: ICE 0079 becomes ICE 79 and
        // IC 02 becomes IC 2.
        QTest::newRow("ICE") << line(1, QStringLiteral("ICE 0079")) << int(Line::LongDistanceTrain)
                             << QStringLiteral("ICE 79");
        QTest::newRow("IC") << line(4, QStringLiteral("IC 02")) << int(Line::LongDistanceTrain)
                            << QStringLiteral("IC 2");
        // Here the number consists of nothing but a zero, so no digit is left and the name ends in
        // the space.
        QTest::newRow("IC zero") << line(4, QStringLiteral("IC 0")) << int(Line::LongDistanceTrain)
                                 << QStringLiteral("IC ");
        // The name alone is not enough for the shortening: with clasz 5 the same text as in the
        // ICE row stays unchanged.
        QTest::newRow("ICE on a local train")
            << line(5, QStringLiteral("ICE 0079")) << int(Line::LocalTrain) << QStringLiteral("ICE 0079");
    }
    void lines()
    {
        QFETCH(QJsonObject, move);
        QFETCH(int, mode);
        QFETCH(QString, name);

        // The rows hold line data only; the range turns them into a ride between the first two
        // stops.
        move.insert(QStringLiteral("range"), range(0, 1));
        const auto element =
            QJsonObject {{QStringLiteral("move_type"), QStringLiteral("Transport")}, {QStringLiteral("move"), move}};
        const auto journey = parseOne(connection(fourStops(), QJsonArray {element}));
        QCOMPARE(journey.sections().size(), 1);
        const auto line = journey.sections().front().route().line();
        QCOMPARE(int(line.mode()), mode);
        QCOMPARE(line.name(), name);
    }

    // Colours are hexadecimal digits without a leading #, in upper or lower case. An invalid
    // QColor in a row means that no colour is expected.
    void routeDetails_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("textColor");
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<QString>("routeName");

        QTest::newRow("colours") << QJsonObject {{QStringLiteral("route_color"), QStringLiteral("ff0000")},
                                                 {QStringLiteral("route_text_color"), QStringLiteral("FFFFFF")},
                                                 {QStringLiteral("provider"), QStringLiteral("DB Regio")},
                                                 {QStringLiteral("train_nr"), 4711}}
                                 << QColor(Qt::red) << QColor(Qt::white) << QStringLiteral("DB Regio")
                                 << QStringLiteral("4711");
        // An empty colour, the provider UNKNOWN_AGENCY and train number 0 all count as not given.
        // They must not show up as an operator called UNKNOWN_AGENCY or a route named 0.
        QTest::newRow("empty") << QJsonObject {{QStringLiteral("route_color"), QString()},
                                               {QStringLiteral("provider"), QStringLiteral("UNKNOWN_AGENCY")},
                                               {QStringLiteral("train_nr"), 0}}
                               << QColor() << QColor() << QString() << QString();
        // Text that cannot be read as a colour has to give an unset colour, not black. Provider
        // and train number are absent here, which gives empty texts as well.
        QTest::newRow("not a colour") << QJsonObject {{QStringLiteral("route_color"), QStringLiteral("red!")}}
                                      << QColor() << QColor() << QString() << QString();
    }
    void routeDetails()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QColor, color);
        QFETCH(QColor, textColor);
        QFETCH(QString, operatorName);
        QFETCH(QString, routeName);

        QJsonObject move = fields;
        move.insert(QStringLiteral("range"), range(0, 1));
        move.insert(QStringLiteral("clasz"), 5);
        // Set for every row, so the last check shows that the direction survives even when the
        // other fields are empty or unusable.
        move.insert(QStringLiteral("direction"), QStringLiteral("Potsdam"));
        const auto element =
            QJsonObject {{QStringLiteral("move_type"), QStringLiteral("Transport")}, {QStringLiteral("move"), move}};
        // Taken by value, because the journey is a temporary that is gone after this statement and
        // a reference into it could dangle.
        const auto route = parseOne(connection(fourStops(), QJsonArray {element})).sections().front().route();
        // Validity is compared first and the colour itself only when one is expected, so an unset
        // colour is judged by validity alone.
        QCOMPARE(route.line().color().isValid(), color.isValid());
        if (color.isValid()) {
            QCOMPARE(route.line().color(), color);
        }
        QCOMPARE(route.line().textColor().isValid(), textColor.isValid());
        if (textColor.isValid()) {
            QCOMPARE(route.line().textColor(), textColor);
        }
        QCOMPARE(route.line().operatorName(), operatorName);
        QCOMPARE(route.name(), routeName);
        QCOMPARE(route.direction(), QStringLiteral("Potsdam"));
    }

    // ppr selects which of the two route operations reads the data. points is the expected number
    // of points, where 0 stands for an empty path.
    void paths_data()
    {
        QTest::addColumn<bool>("ppr");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("points");

        // Given as longitude, latitude. The middle point differs from the first in both values, so
        // repeated points or swapped axes are noticed.
        const QList<QPointF> points {{13.4, 52.5}, {13.41, 52.51}, {13.42, 52.5}};
        QTest::newRow("ppr") << true << pprRoute(points) << 3;
        QTest::newRow("osrm") << false << osrmRoute(points) << 3;
        QTest::newRow("ppr empty coordinates") << true << pprRoute({}) << 0;
        QTest::newRow("ppr no routes") << true
                                       << envelope(QStringLiteral("FootRoutingResponse"),
                                                   QJsonObject {{QStringLiteral("routes"), QJsonArray {}}})
                                       << 0;
        // Foot routes are nested, a routes list within the elements of another one. Either level
        // can be empty, and neither case may lead to access to a first element that is not there.
        QTest::newRow("ppr no inner routes")
            << true
            << envelope(QStringLiteral("FootRoutingResponse"),
                        QJsonObject {{QStringLiteral("routes"),
                                      QJsonArray {QJsonObject {{QStringLiteral("routes"), QJsonArray {}}}}}})
            << 0;
        QTest::newRow("osrm no polyline")
            << false << envelope(QStringLiteral("OSRMViaRouteResponse"), QJsonObject {}) << 0;
        // The polyline is a flat list of latitude and longitude in turn. 52.5 and 13.4 form one
        // point; 52.6 has no partner and is dropped, so the result is 1 point and not 2.
        auto odd = QJsonObject {{QStringLiteral("coordinates"), QJsonArray {52.5, 13.4, 52.6}}};
        QTest::newRow("osrm odd count") << false
                                        << envelope(QStringLiteral("OSRMViaRouteResponse"),
                                                    QJsonObject {{QStringLiteral("polyline"), odd}})
                                        << 1;
    }
    void paths()
    {
        QFETCH(bool, ppr);
        QFETCH(QByteArray, data);
        QFETCH(int, points);

        MotisParser parser(idType());
        const Path path = ppr ? parser.parsePprRoute(data) : parser.parseOsrmRoute(data);
        // Checked before the early return below, so it also holds for the rows without points: an
        // empty path is not an error.
        QVERIFY(!parser.hasError());
        // The checks further down read the first section, which an empty path does not have.
        if (points == 0) {
            QVERIFY(path.isEmpty());
            return;
        }
        QCOMPARE(path.sections().size(), 1);
        const auto polygon = path.sections().front().path();
        QCOMPARE(polygon.size(), points);
        // x is the longitude, y the latitude.
        QCOMPARE(polygon.front(), QPointF(13.4, 52.5));
        // The row with the odd count ends up with a single point, so index 1 exists only in the
        // rows with three.
        if (points == 3) {
            QCOMPARE(polygon.at(1), QPointF(13.41, 52.51));
        }
    }
};

VELMORA_TEST_MAIN(MotisParserTest)

#include "tst_motisparser.moc"
