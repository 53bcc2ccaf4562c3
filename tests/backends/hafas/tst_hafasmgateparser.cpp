/*
 * Checks how HafasMgateParser turns HAFAS mgate JSON into stopovers, locations, routes and error
 * states. Many tests are table-driven: a _data slot lists small JSON snippets with the values
 * expected from them, and Qt Test runs the slot of the same name once per row. Some snippets go
 * straight to a list-level parse function, others are wrapped as a service result first, so that
 * error handling and the lookup of the result run as well. The recorded tests do the same with
 * answers read from shared fixtures. Error state and journey contexts stay in the parser between
 * calls, so some tests reuse one parser to check what the next call resets or keeps.
 */
#include "hafastestutil.h"
#include "testmain.h"

#include <hafasmgateparser.h>
#include <ifoptutil.h>
#include <line.h>
#include <location.h>
#include <route.h>
#include <stopover.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <cmath>

using namespace Velmora;

namespace {

using HafasTest::TestParser;

// Builds the JSON of a table row. qFatal ends the test program on a typo in a row; without it the
// row would go on with an empty object, which rows expecting empty fields could mistake for a
// correct result.
QJsonObject jsonObject(const char *json)
{
    const auto doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) {
        qFatal("test fixture is no JSON object: %s", json);
    }
    return doc.object();
}

// Unlike jsonObject this does not stop on bad text: anything that is no JSON array comes back as
// an empty array, so a typo shows up as missing entries in the parsed result.
QJsonArray jsonArray(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

// Expected value for times without an offset: wall clock time in the time zone of the machine
// running the test, with seconds at 0.
QDateTime local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// Takes the offset in minutes, as the JSON fields do, while Qt wants seconds: 60 becomes 3600 and
// -300 becomes -18000. The date and time are the wall clock at that offset, not UTC.
QDateTime withOffset(int y, int mo, int d, int h, int mi, int offsetMinutes)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::OffsetFromUTC, offsetMinutes * 60);
}

/** Equal instant, and equal kind of time: local, UTC or the same fixed offset. */
bool sameTime(const QDateTime &actual, const QDateTime &expected)
{
    // An invalid expected time means "no time at all". Every invalid actual value matches it,
    // whatever kind of time it carries.
    if (!expected.isValid()) {
        return !actual.isValid();
    }
    // QDateTime's == compares instants, so 12:00 at +60 minutes equals 11:00 UTC. The two further
    // checks catch a parser that finds the right moment but loses the offset.
    return actual == expected && actual.timeSpec() == expected.timeSpec() &&
        actual.offsetFromUtc() == expected.offsetFromUtc();
}

// Names are relative to the hafas-mgate folder. Some tests check the returned bytes for being
// empty before they parse them, so that an unreadable file fails there.
QByteArray readFixture(const QString &name)
{
    return Test::readSharedFixture(QLatin1String("hafas-mgate/") + name);
}

/** A recorded station board result, parsed by a TestParser as a whole answer. */
std::vector<Stopover> recordedBoard(const QString &name)
{
    // The board recordings hold just the inner result, so the envelope that names the StationBoard
    // method is added here. The error recordings are complete answers and are parsed without it.
    TestParser parser;
    auto board = parser.parseDepartures(HafasTest::wrapServiceResult("StationBoard", readFixture(name)));
    // A parser error does not fail the test here, since this is no test slot. It is logged next to
    // the fixture name, and the caller's check of the board size then fails.
    if (parser.error() != Reply::NoError) {
        qWarning() << name << parser.errorMessage();
    }
    return board;
}

/** The common lists of the station board tests: three stops, one product. */
constexpr const char boardCommon[] = R"("common": {
    "locL": [{"name": "A", "type": "S", "extId": "1"}, {"name": "B", "type": "S"}, {"name": "C", "type": "S"}],
    "prodL": [{"name": "S1", "cls": 16}]
})";

} // namespace

// Keeps no members, so nothing passes from one test to the next except global Qt state such as the
// logging rules. Each test slot creates the parser it needs, and parseDateTime uses the static
// function without one.
class HafasMgateParserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after every test function and every data row, also after a failed check
    // has returned early. That removes the debug rule set in locationResults before the next test
    // runs.
    void cleanup() { QLoggingCategory::setFilterRules(QString()); }

    // The entry column selects the parse function and the body is a complete answer. Together the
    // rows fix the order of the checks: readable JSON object, top-level error, first result with
    // the wanted method, then the error of that result.
    void errors_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");

        const auto board = QStringLiteral("departures");
        QTest::newRow("ok") << board
                            << QByteArray(R"({"err": "OK", "svcResL": [{"meth": "StationBoard", "err": "OK"}]})")
                            << int(Reply::NoError) << QString();
        // A missing err field counts as success, both at the top level and in the service result.
        QTest::newRow("no error fields") << board << QByteArray(R"({"svcResL": [{"meth": "StationBoard", "res": {}}]})")
                                         << int(Reply::NoError) << QString();
        // The top-level error wins although a StationBoard result without an error follows. An
        // empty errTxt is treated like a missing one, so the code itself becomes the message.
        QTest::newRow("top-level code without text")
            << board << QByteArray(R"({"err": "AUTH", "errTxt": "", "svcResL": [{"meth": "StationBoard"}]})")
            << int(Reply::UnknownError) << QStringLiteral("AUTH");
        // The result list is empty here, yet the message is the server's text and not "no
        // StationBoard result", because the top-level error is looked at before the list is
        // searched.
        QTest::newRow("top-level code with text")
            << board << QByteArray(R"({"err": "AUTH", "errTxt": "invalid aid", "svcResL": []})")
            << int(Reply::UnknownError) << QStringLiteral("invalid aid");
        // LOCATION is the one code in this table that maps to NoResults; the other codes end up as
        // UnknownError. Callers can thus tell an unknown stop from a failed request.
        QTest::newRow("unknown location")
            << board << QByteArray(R"({"svcResL": [{"meth": "StationBoard", "err": "LOCATION", "errTxt": "missing"}]})")
            << int(Reply::NoResults) << QStringLiteral("missing");
        QTest::newRow("unknown location without text")
            << board << QByteArray(R"({"svcResL": [{"meth": "StationBoard", "err": "LOCATION", "errTxt": ""}]})")
            << int(Reply::NoResults) << QStringLiteral("LOCATION");
        // The lower-case "ok" is not recognised as success and is reported as an unknown error
        // code.
        QTest::newRow("codes are case-sensitive")
            << board << QByteArray(R"({"svcResL": [{"meth": "StationBoard", "err": "ok"}]})")
            << int(Reply::UnknownError) << QStringLiteral("ok");
        // ServerInfo is passed over despite its error, then H890 from the first StationBoard entry
        // is final. The later entry with OK is not used as a replacement.
        QTest::newRow("first result of the method counts")
            << board
            << QByteArray(
                   R"({"svcResL": [{"meth": "ServerInfo", "err": "FAIL"}, {"meth": "StationBoard", "err": "H890"},
                                          {"meth": "StationBoard", "err": "OK"}]})")
            << int(Reply::UnknownError) << QStringLiteral("H890");
        // Counterpart to the row above: the ServerInfo failure alone must not turn a good
        // StationBoard result into an error.
        QTest::newRow("other services are skipped")
            << board << QByteArray(R"({"svcResL": [{"meth": "ServerInfo", "err": "FAIL"}, {"meth": "StationBoard"}]})")
            << int(Reply::NoError) << QString();
        // An answer that cannot be read is no empty answer.
        QTest::newRow("not JSON") << board << QByteArray("<html>Bad Gateway</html>") << int(Reply::UnknownError)
                                  << QStringLiteral("Invalid response: not a JSON object");
        QTest::newRow("JSON array") << board << QByteArray("[]") << int(Reply::UnknownError)
                                    << QStringLiteral("Invalid response: not a JSON object");
        // The top level says OK but svcResL is missing, which is handled like a list without a
        // matching result.
        QTest::newRow("no result list") << board << QByteArray(R"({"err": "OK"})") << int(Reply::UnknownError)
                                        << QStringLiteral("Invalid response: no StationBoard result");
        QTest::newRow("method is case-sensitive")
            << board << QByteArray(R"({"svcResL": [{"meth": "stationboard", "err": "OK"}]})")
            << int(Reply::UnknownError) << QStringLiteral("Invalid response: no StationBoard result");

        // Location queries accept two methods, LocMatch and LocGeoPos, whereas boards and trip
        // searches look for one each.
        const auto locations = QStringLiteral("locations");
        QTest::newRow("LocMatch") << locations
                                  << QByteArray(R"({"svcResL": [{"meth": "LocMatch", "res": {"locL": []}}]})")
                                  << int(Reply::NoError) << QString();
        QTest::newRow("LocGeoPos error")
            << locations << QByteArray(R"({"svcResL": [{"meth": "LocGeoPos", "err": "LOCATION", "errTxt": "far"}]})")
            << int(Reply::NoResults) << QStringLiteral("far");
        // An otherwise good answer to another kind of request is an error. The message names
        // LocGeoPos although LocMatch would have been accepted too.
        QTest::newRow("locations of a board")
            << locations << QByteArray(R"({"svcResL": [{"meth": "StationBoard", "err": "OK"}]})")
            << int(Reply::UnknownError) << QStringLiteral("Invalid response: no LocGeoPos result");
        QTest::newRow("trip search error")
            << QStringLiteral("journeys")
            << QByteArray(R"({"svcResL": [{"meth": "TripSearch", "err": "H9380", "errTxt": "too close"}]})")
            << int(Reply::UnknownError) << QStringLiteral("too close");
        // No connections is an empty but successful answer, unlike a missing location list, which
        // locationResults expects to be an error.
        QTest::newRow("trip search without connections")
            << QStringLiteral("journeys") << QByteArray(R"({"svcResL": [{"meth": "TripSearch", "res": {}}]})")
            << int(Reply::NoError) << QString();
    }
    void errors()
    {
        QFETCH(QString, entry);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        QFETCH(QString, message);

        // A new parser per row, so an error seen below comes from this body and not from an
        // earlier row.
        TestParser parser;
        std::size_t count = 0;
        if (entry == QLatin1String("departures")) {
            count = parser.parseDepartures(body).size();
        } else if (entry == QLatin1String("locations")) {
            count = parser.parseLocations(body).size();
        } else {
            count = parser.parseJourneys(body).size();
        }
        QCOMPARE(int(parser.error()), error);
        // QCOMPARE treats null and empty QStrings as equal, so the success rows do not tell them
        // apart. The isNull check at the end of this test does.
        QCOMPARE(parser.errorMessage(), message);
        // Failed answers and empty ones both give an empty list, so error() is what tells them
        // apart.
        QCOMPARE(count, std::size_t(0));

        // the next answer has its own state
        parser.parseDepartures(R"({"svcResL": [{"meth": "StationBoard", "err": "OK", "res": {}}]})");
        // After the "AUTH" row, for example, the parser still holds UnknownError and its text. A
        // good answer parsed with the same object has to clear both.
        QCOMPARE(parser.error(), Reply::NoError);
        QVERIFY(parser.errorMessage().isNull());
    }

    void recordedErrors_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        // The recorded LOCATION error takes the same way to NoResults as the made-up one in
        // errors_data, but with the server's own text as the message.
        QTest::newRow("location") << QStringLiteral("error-location.json") << int(Reply::NoResults)
                                  << QStringLiteral("HCI Service: location missing or invalid");
        QTest::newRow("H9360") << QStringLiteral("error-h9360.json") << int(Reply::UnknownError)
                               << QStringLiteral("HAFAS Kernel: Date outside of the timetable period.");
        // answers of other services are no station board
        QTest::newRow("no match") << QStringLiteral("error-no-match.json") << int(Reply::UnknownError)
                                  << QStringLiteral("Invalid response: no StationBoard result");
        QTest::newRow("parameter") << QStringLiteral("error-parameter.json") << int(Reply::UnknownError)
                                   << QStringLiteral("Invalid response: no StationBoard result");
    }
    // Feeds the files to parseDepartures unwrapped, because they are complete answers with their
    // own error fields.
    void recordedErrors()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        QFETCH(QString, file);
        QFETCH(int, error);
        QFETCH(QString, message);
        const auto body = readFixture(file);
        // Stops at an unreadable fixture. An empty body would otherwise be reported as "not a JSON
        // object" and look like a fault of the parser.
        QVERIFY(!body.isEmpty());
        TestParser parser;
        QVERIFY(parser.parseDepartures(body).empty());
        QCOMPARE(int(parser.error()), error);
        QCOMPARE(parser.errorMessage(), message);
    }

    // A time is HHmmss with an optional day count in front: the last six digits are the time,
    // whatever precedes them is added to the date as days. The offset is in minutes from UTC. Time
    // and offset are QJsonValue columns so that rows can tell absent, null, empty and numeric
    // values apart.
    void parseDateTime_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QJsonValue>("time");
        QTest::addColumn<QJsonValue>("offset");
        QTest::addColumn<QDateTime>("expected");

        // Undefined is what QJsonObject returns for a key that does not exist, so this stands for
        // a field left out of the JSON.
        const QJsonValue none(QJsonValue::Undefined);
        const auto d = QStringLiteral("20241231");
        QTest::newRow("same day") << d << QJsonValue(QStringLiteral("235900")) << none << local(2024, 12, 31, 23, 59);
        // "1000500" splits into 1 day and 00:05:00. One day after 31 December 2024 is 1 January
        // 2025, so month and year have to roll over as well.
        QTest::newRow("next day, next year")
            << d << QJsonValue(QStringLiteral("1000500")) << none << local(2025, 1, 1, 0, 5);
        // "01003000" splits into "01" and 00:30:00, giving 16 March at 00:30. The offset of 60
        // labels this wall clock time and does not shift it.
        QTest::newRow("two-digit day offset with offset")
            << QStringLiteral("20240315") << QJsonValue(QStringLiteral("01003000")) << QJsonValue(60)
            << withOffset(2024, 3, 16, 0, 30, 60);
        // 300 minutes west is UTC-5. The hour stays at 12, so the instant is 17:00 UTC.
        QTest::newRow("offset west") << d << QJsonValue(QStringLiteral("120000")) << QJsonValue(-300)
                                     << withOffset(2024, 12, 31, 12, 0, -300);
        // An offset of 0 is a real offset and differs from a missing one: the result must be UTC,
        // not local time, and sameTime tells the two apart even on a machine set to UTC.
        QTest::newRow("offset 0 is UTC") << d << QJsonValue(QStringLiteral("120000")) << QJsonValue(0)
                                         << QDateTime(QDate(2024, 12, 31), QTime(12, 0), Qt::UTC);
        // beyond what QTimeZone(int) accepts in Qt 6.4
        QTest::newRow("offset +16 h") << d << QJsonValue(QStringLiteral("120000")) << QJsonValue(960)
                                      << withOffset(2024, 12, 31, 12, 0, 960);
        QTest::newRow("offset -16 h") << d << QJsonValue(QStringLiteral("120000")) << QJsonValue(-960)
                                      << withOffset(2024, 12, 31, 12, 0, -960);
        // 960 minutes are accepted in either direction; 1000 and, in the next row, -961 are not.
        // The whole time then becomes invalid instead of falling back to local time, which would
        // be a wrong but plausible departure.
        QTest::newRow("offset too large")
            << d << QJsonValue(QStringLiteral("120000")) << QJsonValue(1000) << QDateTime();
        QTest::newRow("offset too small")
            << d << QJsonValue(QStringLiteral("120000")) << QJsonValue(-961) << QDateTime();
        // Null is treated like a missing offset and gives local time, not UTC as the number 0
        // does.
        QTest::newRow("null offset") << d << QJsonValue(QStringLiteral("120000")) << QJsonValue(QJsonValue::Null)
                                     << local(2024, 12, 31, 12, 0);
        // The offset alone gives no time. The same goes for a missing time or an empty date in the
        // rows below.
        QTest::newRow("empty time") << d << QJsonValue(QString()) << QJsonValue(60) << QDateTime();
        QTest::newRow("no time") << d << none << none << QDateTime();
        QTest::newRow("empty date") << QString() << QJsonValue(QStringLiteral("120000")) << none << QDateTime();
        // Month 13 makes the date invalid, and it is not carried over into the next year.
        QTest::newRow("bad date") << QStringLiteral("20241331") << QJsonValue(QStringLiteral("120000")) << none
                                  << QDateTime();
        // Fewer than six digits are rejected rather than padded or read as HHmm.
        QTest::newRow("short time") << d << QJsonValue(QStringLiteral("1200")) << none << QDateTime();
        // Hour 24 is no valid time. Midnight of the following day has to be written with a day
        // count, as in "1000000".
        QTest::newRow("hour 24") << d << QJsonValue(QStringLiteral("240000")) << none << QDateTime();
        QTest::newRow("letters in the time") << d << QJsonValue(QStringLiteral("12a000")) << none << QDateTime();
        // The last six digits are still a good time. A prefix that is no number counts as 0 days,
        // so the date stays as it is and the time is not lost.
        QTest::newRow("day offset no number")
            << d << QJsonValue(QStringLiteral("x120000")) << none << local(2024, 12, 31, 12, 0);
    }
    void parseDateTime()
    {
        QFETCH(QString, date);
        QFETCH(QJsonValue, time);
        QFETCH(QJsonValue, offset);
        QFETCH(QDateTime, expected);
        const auto actual = HafasMgateParser::parseDateTime(date, time, offset);
        // sameTime yields just a bool, so the parsed value is added to the failure message to make
        // a failing row readable.
        QVERIFY2(sameTime(actual, expected), qPrintable(actual.toString(Qt::ISODate)));
    }

    // Entries of gidL have the form kind×value; kind A carries an IFOPT and kind U a UIC number.
    // An empty expected string means that the location must not have that identifier.
    void locations_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QString>("ifopt");
        QTest::addColumn<QString>("uic");
        QTest::addColumn<QString>("ibnr");

        QTest::newRow("ifopt") << QByteArray(R"({"gidL": ["A×de:11000:900100004"]})")
                               << QStringLiteral("de:11000:900100004") << QString() << QString();
        // The kind is right but the value lacks the country and region parts of an IFOPT, so it is
        // dropped and not stored unchecked.
        QTest::newRow("invalid ifopt") << QByteArray(R"({"gidL": ["A×900100004"]})") << QString() << QString()
                                       << QString();
        // The value is padded with zeros: "008011160" becomes the seven digits 8011160. The ibnr
        // stays empty, since there is no extId and the UIC number is not copied to it.
        QTest::newRow("uic") << QByteArray(R"({"gidL": ["U×008011160"]})") << QString() << QStringLiteral("8011160")
                             << QString();
        // As long as the value in the row above, but without its leading zeros it has six digits,
        // 801116, and is therefore no UIC number.
        QTest::newRow("uic with leading 0")
            << QByteArray(R"({"gidL": ["U×000801116"]})") << QString() << QString() << QString();
        // Without the padding this is 80111601, one digit too many. It is rejected and not cut to
        // seven digits.
        QTest::newRow("uic of eight digits")
            << QByteArray(R"({"gidL": ["U×0080111601"]})") << QString() << QString() << QString();
        // Three entries to skip: an unknown kind, an entry without the × separator, and a number
        // where a string is expected. None of them may disturb the parsing of the location.
        QTest::newRow("other kinds") << QByteArray(R"({"gidL": ["L×8011160", "Ade:11000:9001", 17]})") << QString()
                                     << QString() << QString();
        // The identifiers come from separate sources: extId provides the ibnr, the two gidL
        // entries the others. The order within gidL does not matter, as U comes before A here.
        QTest::newRow("both, and the station code")
            << QByteArray(R"({"extId": "8011160", "gidL": ["U×008011160", "A×de:11000:900100004"]})")
            << QStringLiteral("de:11000:900100004") << QStringLiteral("8011160") << QStringLiteral("8011160");
    }
    void locations()
    {
        QFETCH(QByteArray, location);
        QFETCH(QString, ifopt);
        QFETCH(QString, uic);
        QFETCH(QString, ibnr);
        TestParser parser;
        const auto result = parser.parseLocations(QJsonArray {jsonObject(location.constData())});
        QCOMPARE(result.size(), std::size_t(1));
        QCOMPARE(result[0].identifier(IfoptUtil::identifierType()), ifopt);
        QCOMPARE(result[0].identifier(QStringLiteral("uic")), uic);
        QCOMPARE(result[0].identifier(QStringLiteral("ibnr")), ibnr);
    }

    // Uses one list for several cases because mMastLocX refers to other entries by index, which
    // cannot be tested with single locations.
    void locationList()
    {
        TestParser parser;
        // The raw string needs the json delimiter: "Berlin Hbf (tief)" contains a closing
        // parenthesis followed by a quote, which would end a plain raw string in the middle of the
        // list.
        const auto result = parser.parseLocations(jsonArray(R"json([
            {"name": "Berlin Hbf", "type": "S", "extId": "8011160", "crd": {"x": 13369549, "y": 52525589}},
            {"name": "Berlin Hbf (tief)", "type": "S", "extId": "8098160", "mMastLocX": 0
    },
            {"name": "Alexanderplatz", "type": "P", "crd": {"y": 52521508}},
            {"name": "Zoo", "type": "S", "mMastLocX": 9},
            {"name": "Nowhere", "crd": {"x": "13369549", "y": "52525589"}}
        ])json"));
        // Each entry yields one location, also when it is a copy or lacks data. Other parts of an
        // answer refer to locations by index, so dropping one would shift all that follow.
        QCOMPARE(result.size(), std::size_t(5));

        QCOMPARE(result[0].name(), QStringLiteral("Berlin Hbf"));
        QCOMPARE(result[0].type(), Location::Stop);
        // Coordinates are integers in millionths of a degree: y 52525589 is latitude 52.525589,
        // and x is the longitude.
        QCOMPARE(result[0].latitude(), 52.525589f);
        QCOMPARE(result[0].longitude(), 13.369549f);
        QCOMPARE(result[0].identifier(QStringLiteral("test")), QStringLiteral("8011160"));
        // The one extId is stored under two types here: "test" as the backend's own identifier and
        // "ibnr" as the standard one.
        QCOMPARE(result[0].identifier(QStringLiteral("ibnr")), QStringLiteral("8011160"));

        // a stop point that repeats its station is a copy of it; its own data is not read
        QCOMPARE(result[1].name(), QStringLiteral("Berlin Hbf"));
        // The entry has its own extId 8098160, but mMastLocX 0 points to the already parsed
        // station, so 8011160 is what remains.
        QCOMPARE(result[1].identifier(QStringLiteral("test")), QStringLiteral("8011160"));
        QVERIFY(Location::isSame(result[0], result[1]));

        // no coordinate without both components, and none from text
        QCOMPARE(result[2].type(), Location::Place);
        // This entry has y but no x. Half a coordinate must leave both values NaN, since a
        // longitude of 0 would put the stop somewhere else.
        QVERIFY(!result[2].hasCoordinate());
        QVERIFY(std::isnan(result[2].latitude()) && std::isnan(result[2].longitude()));
        QVERIFY(result[2].identifiers().isEmpty());
        // Both components are present but are strings. They are not converted, although their text
        // is the same as the numbers of the first entry.
        QVERIFY(!result[4].hasCoordinate());

        // a reference ahead of the entry is read from the entry itself
        QCOMPARE(result[3].name(), QStringLiteral("Zoo"));
        // Index 9 lies beyond the five entries, so it must neither be followed nor cost the entry
        // its own name and type.
        QCOMPARE(result[3].type(), Location::Stop);

        // a reference to itself, as the first entry
        const auto first = parser.parseLocations(jsonArray(R"([{"name": "Self", "mMastLocX": 0}])"));
        // Nothing has been parsed yet when entry 0 refers to index 0, so there is no location to
        // copy and the entry's own data has to be used.
        QCOMPARE(first.size(), std::size_t(1));
        QCOMPARE(first[0].name(), QStringLiteral("Self"));
    }

    // Uses a plain parser with "uic" as the standard identifier type, so that the station code and
    // the U entry of gidL compete for the same key. The entry from gidL wins with 8000001, while
    // "test" keeps the station code 8011160.
    void gidReplacesStationCode()
    {
        HafasMgateParser parser;
        parser.setLocationIdentifierTypes(QStringLiteral("test"), QStringLiteral("uic"));
        const auto result = parser.parseLocations(jsonArray(R"([{"extId": "8011160", "gidL": ["U×008000001"]}])"));
        QCOMPARE(result[0].identifier(QStringLiteral("uic")), QStringLiteral("8000001"));
        QCOMPARE(result[0].identifier(QStringLiteral("test")), QStringLiteral("8011160"));
    }

    // Each row is one entry of a product list; products() supplies the icons, operators and name
    // mappings that its indexes and class refer to. Rows with an index outside those lists still
    // expect a usable line, just without the missing detail.
    void products_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<QString>("lineName");
        QTest::addColumn<QString>("routeName");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("textColor");
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<int>("mode");

        const QColor red(200, 0, 10);
        const QColor white(255, 255, 255);
        QTest::newRow("plain") << QByteArray(R"({"name": "ICE 1", "cls": 1, "icoX": 0, "oprX": 0})")
                               << QStringLiteral("ICE 1") << QString() << red << white
                               << QStringLiteral("DB Fernverkehr") << int(Line::LongDistanceTrain);
        // A missing icoX means icon 0, hence red on white. A missing oprX has no such default: the
        // operator stays empty although the list has an entry 0.
        QTest::newRow("no icon index: the first icon")
            << QByteArray(R"({"name": "ICE 2", "cls": 1})") << QStringLiteral("ICE 2") << QString() << red << white
            << QString() << int(Line::LongDistanceTrain);
        // The icon at index 1 has no valid colours; how the raw numbers lead to that is tested in
        // icons_data.
        QTest::newRow("colour out of range, no foreground")
            << QByteArray(R"({"name": "Bus 1", "cls": 32, "icoX": 1})") << QStringLiteral("Bus 1") << QString()
            << QColor() << QColor() << QString() << int(Line::Bus);
        // The two colours are independent, so a text colour is kept without a background.
        QTest::newRow("no background") << QByteArray(R"({"name": "Bus 2", "cls": 32, "icoX": 2})")
                                       << QStringLiteral("Bus 2") << QString() << QColor() << white << QString()
                                       << int(Line::Bus);
        QTest::newRow("icon without colours")
            << QByteArray(R"({"name": "Bus 3", "cls": 32, "icoX": 3})") << QStringLiteral("Bus 3") << QString()
            << QColor() << QColor() << QString() << int(Line::Bus);
        // One past the end in both cases: there are four icons, 0 to 3, and one operator, index 0.
        QTest::newRow("indexes outside the lists")
            << QByteArray(R"({"name": "Bus 4", "cls": 32, "icoX": 4, "oprX": 1})") << QStringLiteral("Bus 4")
            << QString() << QColor() << QColor() << QString() << int(Line::Bus);
        // -1 is not the same as a missing index. It must not fall back to icon 0, which would show
        // up here as red.
        QTest::newRow("negative indexes")
            << QByteArray(R"({"name": "Bus 5", "cls": 32, "icoX": -1, "oprX": -1})") << QStringLiteral("Bus 5")
            << QString() << QColor() << QColor() << QString() << int(Line::Bus);
        // Class 3 has no mode assigned. The product is kept with an unknown mode and its name.
        QTest::newRow("unknown class") << QByteArray(R"({"name": "X", "cls": 3, "icoX": 3})") << QStringLiteral("X")
                                       << QString() << QColor() << QColor() << QString() << int(Line::Unknown);
        // Class 256 is mapped: the line name is read from nameS, giving "5" instead of "STR 5",
        // and the route name from /prodCtx/num.
        QTest::newRow("mapped: first pointer")
            << QByteArray(R"({"name": "STR 5", "nameS": "5", "cls": 256, "icoX": 3, "prodCtx": {"num": "4711"}})")
            << QStringLiteral("5") << QStringLiteral("4711") << QColor() << QColor() << QString() << int(Line::Tramway);
        // An empty nameS counts as not found, so the next pointer, name, is tried. Without prodCtx
        // there is no route name.
        QTest::newRow("mapped: empty first pointer")
            << QByteArray(R"({"name": "STR 6", "nameS": "", "cls": 256, "icoX": 3})") << QStringLiteral("STR 6")
            << QString() << QColor() << QColor() << QString() << int(Line::Tramway);
        // For a mapped class just the listed pointers are tried. None matches here, so the line
        // name stays empty and the name field "RE 7" is not used as a fallback.
        QTest::newRow("mapped: nothing found")
            << QByteArray(R"({"name": "RE 7", "cls": 8, "icoX": 3})") << QString() << QString() << QColor() << QColor()
            << QString() << int(Line::LocalTrain);
    }
    void products()
    {
        QFETCH(QByteArray, product);
        QFETCH(QString, lineName);
        QFETCH(QString, routeName);
        QFETCH(QColor, color);
        QFETCH(QColor, textColor);
        QFETCH(QString, operatorName);
        QFETCH(int, mode);

        TestParser parser;
        // Each mapping has a product class, pointers for the line name and pointers for the route
        // name, tried in order. Class 256 is listed twice on purpose: the first match counts, and
        // using the second would leave the line name of the "STR" rows empty.
        parser.setProductNameMappings(
            {{256, {QStringLiteral("nameS"), QStringLiteral("name")}, {QStringLiteral("/prodCtx/num")}},
             {8, {QStringLiteral("prodCtx/line")}, {}},
             {256, {QStringLiteral("never")}, {}}});
        // red on white, a colour out of range, only a foreground, none
        const std::vector<HafasMgateParser::Ico> icons = {
            {QColor(200, 0, 10), QColor(255, 255, 255)}, {}, {QColor(), QColor(255, 255, 255)}, {}};
        // Calls the list-level function with icons and operators already parsed, so a failing row
        // points to the product handling itself.
        const auto routes = parser.parseProducts(QJsonArray {jsonObject(product.constData())}, icons,
                                                 {QStringLiteral("DB Fernverkehr")});
        QCOMPARE(routes.size(), std::size_t(1));
        const auto line = routes[0].line();
        QCOMPARE(line.name(), lineName);
        QCOMPARE(routes[0].name(), routeName);
        QCOMPARE(line.color(), color);
        QCOMPARE(line.textColor(), textColor);
        QCOMPARE(line.operatorName(), operatorName);
        QCOMPARE(int(line.mode()), mode);
        // A product describes a line and not a single trip, so it has no direction. That is filled
        // in from dirTxt of the journey, as stationBoard() checks.
        QVERIFY(routes[0].direction().isEmpty());
    }

    void icons_data()
    {
        QTest::addColumn<QByteArray>("icon");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QColor>("textColor");
        QTest::newRow("both")
            << QByteArray(R"({"bg": {"r": 200, "g": 0, "b": 10}, "fg": {"r": 255, "g": 255, "b": 255, "a": 255}})")
            << QColor(200, 0, 10) << QColor(255, 255, 255);
        // 256 is above the valid maximum of 255. The background is dropped as a whole, not
        // clamped, and the foreground is still read.
        QTest::newRow("red out of range")
            << QByteArray(R"({"bg": {"r": 256, "g": 0, "b": 0}, "fg": {"r": 1, "g": 2, "b": 3}})") << QColor()
            << QColor(1, 2, 3);
        QTest::newRow("negative component")
            << QByteArray(R"({"bg": {"r": 0, "g": -1, "b": 0}})") << QColor() << QColor();
        // With b alone, r and g are taken as 0, which gives pure blue.
        QTest::newRow("missing components are 0")
            << QByteArray(R"({"bg": {"b": 255}})") << QColor(0, 0, 255) << QColor();
        // An object without any component is no colour, although missing components otherwise
        // count as 0. Without this exception the line would turn black.
        QTest::newRow("empty background")
            << QByteArray(R"({"bg": {}, "fg": {"r": 1, "g": 2, "b": 3}})") << QColor() << QColor(1, 2, 3);
        QTest::newRow("no colours") << QByteArray(R"({"res": "U"})") << QColor() << QColor();
    }
    // Follows the chain of references of a whole board: the journey's prodX 0 leads to product U1,
    // whose icoX 1 leads to the icon of the row.
    void icons()
    {
        QFETCH(QByteArray, icon);
        QFETCH(QColor, color);
        QFETCH(QColor, textColor);
        // The icon is placed at index 1 behind an empty one, so a parser that ignored icoX would
        // find no colours and fail the rows that expect some.
        const QByteArray res = QByteArray(R"({"common": {"prodL": [{"name": "U1", "cls": 128, "icoX": 1}], "icoL": [{}, )") +
            icon + QByteArray(R"(]}, "jnyL": [{"prodX": 0, "date": "20240315", "stbStop": {"dTimeS": "120000"}}]})");
        TestParser parser;
        const auto board = parser.parseDepartures(HafasTest::wrapServiceResult("StationBoard", res));
        QCOMPARE(board.size(), std::size_t(1));
        QCOMPARE(board[0].route().line().color(), color);
        QCOMPARE(board[0].route().line().textColor(), textColor);
    }

    // Each row is one journey without date, direction and, mostly, product, which stationBoard()
    // adds. The indexes 0, 1 and 2 in locX stand for the stops A, B and C of boardCommon. An
    // invalid time or empty string means that the field must stay unset.
    void stationBoard_data()
    {
        QTest::addColumn<QByteArray>("journey");
        QTest::addColumn<QDateTime>("scheduledDeparture");
        QTest::addColumn<QDateTime>("expectedDeparture");
        QTest::addColumn<QDateTime>("scheduledArrival");
        QTest::addColumn<QDateTime>("expectedArrival");
        QTest::addColumn<QString>("scheduledPlatform");
        QTest::addColumn<QString>("expectedPlatform");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("stopPoint");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("lineName");

        const QDateTime none;
        const auto t1744 = local(2024, 3, 15, 17, 44);
        QTest::newRow("departure") << QByteArray(R"({"stbStop": {"locX": 0, "dTimeS": "174400", "dPlatfS": "3"}})")
                                   << t1744 << none << none << none << QStringLiteral("3") << QString() << false
                                   << QStringLiteral("A") << QString() << QStringLiteral("S1");
        // On an arrival board the stopover gets its platform from the arrival fields, and the
        // departure times stay invalid.
        QTest::newRow("arrival") << QByteArray(R"({"stbStop": {"locX": 0, "aTimeS": "174400", "aPlatfS": "4"}})")
                                 << none << none << t1744 << none << QStringLiteral("4") << QString() << false
                                 << QStringLiteral("A") << QString() << QStringLiteral("S1");
        // The trip crosses midnight: dTimeR "01000300" is one day on at 00:03, so the expected
        // departure falls on 16 March while the schedule stays on 15 March. With both kinds of
        // platform given, the departure's 1 and 2 win over the arrival's 3 and 4.
        QTest::newRow("real-time with offsets")
            << QByteArray(R"({"stbStop": {"locX": 0, "dTimeS": "235800", "dTimeR": "01000300", "dTZOffset": 60,
                                          "aTimeS": "235600", "aTimeR": "235900", "aTZOffset": 60,
                                          "dPlatfS": "1", "dPlatfR": "2", "aPlatfS": "3", "aPlatfR": "4"}})")
            << withOffset(2024, 3, 15, 23, 58, 60) << withOffset(2024, 3, 16, 0, 3, 60)
            << withOffset(2024, 3, 15, 23, 56, 60) << withOffset(2024, 3, 15, 23, 59, 60) << QStringLiteral("1")
            << QStringLiteral("2") << false << QStringLiteral("A") << QString() << QStringLiteral("S1");
        // The plain dPlatfS is empty, so the object form dPltfS is used and "Gleis 5" is reduced
        // to "5". The real-time object already has a bare number.
        QTest::newRow("platform objects")
            << QByteArray(R"({"stbStop": {"locX": 0, "dTimeS": "174400", "dPlatfS": "", "dPltfS": {"txt": "Gleis 5"},
                                          "dPltfR": {"type": "PL", "txt": "6"}}})")
            << t1744 << none << none << none << QStringLiteral("5") << QStringLiteral("6") << false
            << QStringLiteral("A") << QString() << QStringLiteral("S1");
        // There is no departure platform, so the arrival's is used. Scheduled and real-time values
        // are filled in separately and may come in different forms, here an object and a string.
        QTest::newRow("arrival platforms fill in")
            << QByteArray(R"({"stbStop": {"locX": 0, "dTimeS": "174400", "aPltfS": {"txt": "7"}, "aPlatfR": "8"}})")
            << t1744 << none << none << none << QStringLiteral("7") << QStringLiteral("8") << false
            << QStringLiteral("A") << QString() << QStringLiteral("S1");
        QTest::newRow("cancelled") << QByteArray(R"({"stbStop": {"locX": 0, "dTimeS": "174400", "dCncl": true}})")
                                   << t1744 << none << none << none << QString() << QString() << true
                                   << QStringLiteral("A") << QString() << QStringLiteral("S1");
        // The last entry of stopL, index 2, names the destination C. The board stop A at the front
        // does not get in the way.
        QTest::newRow("last stop is the destination")
            << QByteArray(
                   R"({"stbStop": {"locX": 0, "dTimeS": "174400"}, "stopL": [{"locX": 0}, {"locX": 1}, {"locX": 2}]})")
            << t1744 << none << none << none << QString() << QString() << false << QStringLiteral("A")
            << QStringLiteral("C") << QStringLiteral("S1");
        // The last entry is the board stop itself. A place that has already been reached is no
        // destination, so it stays empty.
        QTest::newRow("journey ends here")
            << QByteArray(R"({"stbStop": {"locX": 0, "aTimeS": "174400"}, "stopL": [{"locX": 1}, {"locX": 0}]})")
            << none << none << t1744 << none << QString() << QString() << false << QStringLiteral("A") << QString()
            << QStringLiteral("S1");
        // Here the board stop comes second and C is last, yet no destination is expected. Compare
        // the row "last stop is the destination", where A is the first entry.
        QTest::newRow("board stop recurs")
            << QByteArray(
                   R"({"stbStop": {"locX": 0, "dTimeS": "174400"}, "stopL": [{"locX": 1}, {"locX": 0}, {"locX": 2}]})")
            << t1744 << none << none << none << QString() << QString() << false << QStringLiteral("A") << QString()
            << QStringLiteral("S1");
        // A single entry is enough for a destination as long as it is not the board stop.
        QTest::newRow("one other stop")
            << QByteArray(R"({"stbStop": {"locX": 0, "dTimeS": "174400"}, "stopL": [{"locX": 2}]})") << t1744 << none
            << none << none << QString() << QString() << false << QStringLiteral("A") << QStringLiteral("C")
            << QStringLiteral("S1");
        QTest::newRow("only the board stop")
            << QByteArray(R"({"stbStop": {"locX": 0, "dTimeS": "174400"}, "stopL": [{"locX": 0}]})") << t1744 << none
            << none << none << QString() << QString() << false << QStringLiteral("A") << QString()
            << QStringLiteral("S1");
        // Index 3 is one past the three stops. The destination stays empty and the departure
        // itself is kept.
        QTest::newRow("destination outside the list")
            << QByteArray(R"({"stbStop": {"locX": 0, "dTimeS": "174400"}, "stopL": [{"locX": 0}, {"locX": 3}]})")
            << t1744 << none << none << none << QString() << QString() << false << QStringLiteral("A") << QString()
            << QStringLiteral("S1");
        // The one product has index 0, so prodX 1 leads nowhere. The line name is empty, but the
        // time and stop of the departure remain.
        QTest::newRow("product outside the list")
            << QByteArray(R"({"prodX": 1, "stbStop": {"locX": 0, "dTimeS": "174400"}})") << t1744 << none << none
            << none << QString() << QString() << false << QStringLiteral("A") << QString() << QString();
        QTest::newRow("no stop point") << QByteArray(R"({"stbStop": {"locX": 5, "dTimeS": "174400"}})") << t1744 << none
                                       << none << none << QString() << QString() << false << QString() << QString()
                                       << QStringLiteral("S1");
    }
    void stationBoard()
    {
        QFETCH(QByteArray, journey);
        QFETCH(QDateTime, scheduledDeparture);
        QFETCH(QDateTime, expectedDeparture);
        QFETCH(QDateTime, scheduledArrival);
        QFETCH(QDateTime, expectedArrival);
        QFETCH(QString, scheduledPlatform);
        QFETCH(QString, expectedPlatform);
        QFETCH(bool, cancelled);
        QFETCH(QString, stopPoint);
        QFETCH(QString, destination);
        QFETCH(QString, lineName);

        // Adds what the rows have in common. The time fields have no date of their own, so the
        // expected values all build on 15 March 2024.
        auto jny = jsonObject(journey.constData());
        jny.insert(QLatin1String("date"), QStringLiteral("20240315"));
        jny.insert(QLatin1String("dirTxt"), QStringLiteral("Richtung"));
        // Rows that set prodX keep their value; the others get the first product, S1. An
        // unconditional insert would overwrite the index of "product outside the list".
        if (!jny.contains(QLatin1String("prodX"))) {
            jny.insert(QLatin1String("prodX"), 0);
        }
        // boardCommon is a bare "common" member, so braces are put around it to make an object.
        // The pointer from constData() stays valid because the temporary lives until jsonObject
        // has returned.
        auto res = jsonObject(QByteArray(QByteArray("{") + boardCommon + "}").constData());
        res.insert(QLatin1String("jnyL"), QJsonArray {jny});

        TestParser parser;
        const auto board =
            parser.parseDepartures(HafasTest::wrapServiceResult("StationBoard", QJsonDocument(res).toJson()));
        QCOMPARE(parser.error(), Reply::NoError);
        QCOMPARE(board.size(), std::size_t(1));
        const auto &stopover = board[0];
        // Not QCOMPARE, since that would accept a time with the right instant but the wrong
        // offset.
        QVERIFY(sameTime(stopover.scheduledDepartureTime(), scheduledDeparture));
        QVERIFY(sameTime(stopover.expectedDepartureTime(), expectedDeparture));
        QVERIFY(sameTime(stopover.scheduledArrivalTime(), scheduledArrival));
        QVERIFY(sameTime(stopover.expectedArrivalTime(), expectedArrival));
        QCOMPARE(stopover.scheduledPlatform(), scheduledPlatform);
        QCOMPARE(stopover.expectedPlatform(), expectedPlatform);
        // The cancelled row sets dCncl; the others lack it and must come out as normal service.
        QCOMPARE(stopover.disruptionEffect(), cancelled ? Disruption::NoService : Disruption::NormalService);
        QCOMPARE(stopover.stopPoint().name(), stopPoint);
        QCOMPARE(stopover.route().destination().name(), destination);
        // The direction text is independent of the destination: it is expected in every row, also
        // where no destination could be found.
        QCOMPARE(stopover.route().direction(), QStringLiteral("Richtung"));
        QCOMPARE(stopover.route().line().name(), lineName);
    }

    // A board without a journey list means that nothing departs and is no error. Location answers
    // are stricter, see the end of locationResults.
    void emptyBoard()
    {
        TestParser parser;
        QVERIFY(parser.parseDepartures(HafasTest::wrapServiceResult("StationBoard", "{\"common\": {}}")).empty());
        QCOMPARE(parser.error(), Reply::NoError);
    }

    // The two methods put the list in different places, locL directly in the result or inside
    // match. Both ways must give the same locations.
    void locationResults()
    {
        TestParser parser;
        const QByteArray locL(R"([{"name": "A", "type": "S", "extId": "1"}, {"name": "B", "mMastLocX": 0}])");
        const auto direct =
            parser.parseLocations(HafasTest::wrapServiceResult("LocGeoPos", "{\"locL\": " + locL + "}"));
        QCOMPARE(parser.error(), Reply::NoError);
        const auto matched =
            parser.parseLocations(HafasTest::wrapServiceResult("LocMatch", "{\"match\": {\"locL\": " + locL + "}}"));
        QCOMPARE(parser.error(), Reply::NoError);
        QCOMPARE(direct.size(), std::size_t(2));
        QCOMPARE(matched.size(), direct.size());
        for (std::size_t i = 0; i < direct.size(); ++i) {
            // Comparing the JSON form covers all serialised properties at once, not just names.
            QCOMPARE(Location::toJson(matched[i]), Location::toJson(direct[i]));
        }
        // the copy stays in the list
        QCOMPARE(direct[1].name(), QStringLiteral("A"));

        // a match without locations is an empty answer
        QVERIFY(parser.parseLocations(HafasTest::wrapServiceResult("LocMatch", "{\"match\": {}}")).empty());
        QCOMPARE(parser.error(), Reply::NoError);

        // neither list: reported, since it cannot be told from an answer in an unknown form
        QLoggingCategory::setFilterRules(QStringLiteral("org.zanthe.velmora.debug=true"));
        // Has to be set up before the parse call that logs the message, and the test fails if the
        // message never comes. The dump of the answer spans several lines, so the dot must match
        // line breaks to reach the method name.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^Failed to parse location query response: \\{\\n.*"
                                                               "\"meth\": \"LocMatch\""),
                                                QRegularExpression::DotMatchesEverythingOption));
        QVERIFY(parser.parseLocations(HafasTest::wrapServiceResult("LocMatch", "{\"common\": {}}")).empty());
        // The empty list is the same as for the empty match above; it is the error state that
        // differs.
        QCOMPARE(parser.error(), Reply::UnknownError);
        QCOMPARE(parser.errorMessage(), QStringLiteral("Invalid response: no location list"));
    }

    // The contexts are opaque strings for asking for later (outCtxScrF) or earlier (outCtxScrB)
    // connections. They must survive unrelated calls and vanish with the next trip search that
    // lacks them.
    void tripSearchContexts()
    {
        TestParser parser;
        // The value has to come back unchanged, separators included, because it is handed back to
        // the server as it is.
        parser.parseJourneys(HafasTest::wrapServiceResult("TripSearch", "{\"outCtxScrF\": \"3|OF|MT#14#1\"}"));
        QCOMPARE(parser.error(), Reply::NoError);
        QCOMPARE(parser.nextJourneyContext(), QStringLiteral("3|OF|MT#14#1"));
        QVERIFY(parser.previousJourneyContext().isEmpty());
        // a failed search leaves none behind
        parser.parseJourneys("no json");
        // The context of the search before must be gone. Keeping it would let a caller page on
        // from a result that no longer belongs to the last search.
        QVERIFY(parser.nextJourneyContext().isEmpty());
        // boards do not touch them
        parser.parseJourneys(HafasTest::wrapServiceResult("TripSearch", R"({"outCtxScrB": "b", "outCtxScrF": "f"})"));
        // An empty board is parsed between the search and the checks, so resetting the contexts on
        // every call instead of on trip searches would be noticed.
        parser.parseDepartures(HafasTest::wrapServiceResult("StationBoard", "{}"));
        QCOMPARE(parser.previousJourneyContext(), QStringLiteral("b"));
        QCOMPARE(parser.nextJourneyContext(), QStringLiteral("f"));
    }

    // The method decides both how the file is wrapped and which parse function runs. The count is
    // the number of journeys or locations in the recording.
    void recordedAnswers_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("count");
        QTest::newRow("vbb departures") << QStringLiteral("vbb-departures.json") << QByteArray("StationBoard") << 12;
        QTest::newRow("vsn departures") << QStringLiteral("vsn-departures.json") << QByteArray("StationBoard") << 1;
        QTest::newRow("db arrivals") << QStringLiteral("db-arrivals.json") << QByteArray("StationBoard") << 1;
        QTest::newRow("insa stop") << QStringLiteral("insa-stop.json") << QByteArray("LocGeoPos") << 1;
        QTest::newRow("sncb stop") << QStringLiteral("sncb-stop.json") << QByteArray("LocGeoPos") << 1;
    }
    // Checks what every entry of these recordings must have, across several backends; exact values
    // are left to the tests below.
    void recordedAnswers()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        QFETCH(QString, file);
        QFETCH(QByteArray, method);
        QFETCH(int, count);
        const auto res = readFixture(file);
        QVERIFY(!res.isEmpty());
        TestParser parser;
        const auto body = HafasTest::wrapServiceResult(method, res);
        if (method == "StationBoard") {
            const auto board = parser.parseDepartures(body);
            QCOMPARE(int(board.size()), count);
            for (const auto &stopover : board) {
                // The files include departure and arrival boards, so either scheduled time is
                // enough.
                QVERIFY(stopover.scheduledDepartureTime().isValid() || stopover.scheduledArrivalTime().isValid());
                QVERIFY(!stopover.route().line().name().isEmpty());
                QVERIFY(!stopover.route().direction().isEmpty());
                QVERIFY(stopover.stopPoint().hasCoordinate());
                QVERIFY(!stopover.stopPoint().name().isEmpty());
            }
        } else {
            const auto locations = parser.parseLocations(body);
            QCOMPARE(int(locations.size()), count);
            for (const auto &loc : locations) {
                QVERIFY(loc.hasCoordinate());
                QVERIFY(!loc.name().isEmpty());
                QCOMPARE(loc.type(), Location::Stop);
            }
        }
        // Comes last because a wrong count or an empty field says more about a failure than the
        // error code.
        QCOMPARE(parser.error(), Reply::NoError);
    }

    void recordedVbbDepartures()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        const auto board = recordedBoard(QStringLiteral("vbb-departures.json"));
        // Guards the accesses by index below: QCOMPARE leaves the test on a mismatch, so board[4]
        // is not touched on a short list.
        QCOMPARE(board.size(), std::size_t(12));

        const auto &first = board[0];
        QCOMPARE(first.route().line().name(), QStringLiteral("S3"));
        QCOMPARE(first.route().direction(), QStringLiteral("S Erkner Bhf"));
        QVERIFY(sameTime(first.scheduledDepartureTime(), local(2021, 10, 12, 17, 44)));
        // The trip is on time, and still the expected time must be set. It differs from an invalid
        // one, which means that there is no real-time data.
        QVERIFY(sameTime(first.expectedDepartureTime(), local(2021, 10, 12, 17, 44)));
        QVERIFY(!first.scheduledArrivalTime().isValid());
        QCOMPARE(first.scheduledPlatform(), QStringLiteral("3"));
        QCOMPARE(first.expectedPlatform(), QStringLiteral("3"));
        QCOMPARE(first.route().line().operatorName(), QStringLiteral("S-Bahn Berlin GmbH"));
        const auto stop = first.stopPoint();
        QCOMPARE(stop.name(), QStringLiteral("S+U Jannowitzbrücke (Berlin)"));
        QCOMPARE(stop.latitude(), 52.515503f);
        QCOMPARE(stop.longitude(), 13.418027f);
        // Both identifiers come from the same stop: the station code under the backend's own type
        // and the full IFOPT under the standard one.
        QCOMPARE(stop.identifier(QStringLiteral("test")), QStringLiteral("900100004"));
        QCOMPARE(stop.identifier(IfoptUtil::identifierType()), QStringLiteral("de:11000:900100004"));

        // a bus without platform, with its own product entry
        const auto &second = board[1];
        QCOMPARE(second.route().direction(), QStringLiteral("Tiergarten, Philharmonie"));
        QVERIFY(sameTime(second.scheduledDepartureTime(), local(2021, 10, 12, 17, 45)));
        // Nothing may be carried over from the first departure, which has platform 3.
        QVERIFY(second.scheduledPlatform().isEmpty());
        QCOMPARE(board[4].scheduledPlatform(), QStringLiteral("4"));
        QCOMPARE(board[4].route().direction(), QStringLiteral("S Westkreuz (Berlin)"));
    }

    void recordedVsnDepartures()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        const auto board = recordedBoard(QStringLiteral("vsn-departures.json"));
        QCOMPARE(board.size(), std::size_t(1));
        const auto &dep = board[0];
        const auto line = dep.route().line();
        QCOMPARE(line.name(), QStringLiteral("IC 2315"));
        QCOMPARE(line.mode(), Line::LongDistanceTrain);
        QCOMPARE(line.operatorName(), QStringLiteral("DB Fernverkehr"));
        QCOMPARE(line.textColor(), QColor(255, 255, 255));
        QCOMPARE(dep.route().direction(), QStringLiteral("Frankfurt(Main) Hbf"));
        QVERIFY(sameTime(dep.scheduledDepartureTime(), local(2020, 8, 1, 17, 44)));
        QVERIFY(sameTime(dep.expectedDepartureTime(), local(2020, 8, 1, 18, 42)));
        // From 17:44 to 18:42 are 58 minutes. The delay follows from the two times checked above.
        QCOMPARE(dep.departureDelay(), 58);
        QCOMPARE(dep.scheduledPlatform(), QStringLiteral("8"));
        QCOMPARE(dep.expectedPlatform(), QStringLiteral("8"));
        // the station entry refers ahead to its master and is read from its own data
        QCOMPARE(dep.stopPoint().name(), QStringLiteral("Bremen Hbf"));
        // The station code has seven digits here and is accepted as an IBNR.
        QCOMPARE(dep.stopPoint().identifier(QStringLiteral("ibnr")), QStringLiteral("8000050"));
        QCOMPARE(dep.stopPoint().latitude(), 53.083478f);
        QCOMPARE(dep.stopPoint().longitude(), 8.813833f);
    }

    void recordedDbArrivals()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        const auto board = recordedBoard(QStringLiteral("db-arrivals.json"));
        QCOMPARE(board.size(), std::size_t(1));
        const auto &arr = board[0];
        QCOMPARE(arr.route().line().name(), QStringLiteral("U 7"));
        QCOMPARE(arr.route().line().mode(), Line::Metro);
        QCOMPARE(arr.route().direction(), QStringLiteral("Rathaus Spandau (S+U), Berlin"));
        // This recording has offsets of 120 minutes, so a fixed offset is expected and not local
        // time as in the departures above.
        QVERIFY(sameTime(arr.scheduledArrivalTime(), withOffset(2020, 6, 9, 17, 4, 120)));
        QVERIFY(sameTime(arr.expectedArrivalTime(), withOffset(2020, 6, 9, 17, 21, 120)));
        // From 17:04 to 17:21 are 17 minutes.
        QCOMPARE(arr.arrivalDelay(), 17);
        QVERIFY(!arr.scheduledDepartureTime().isValid());
        QCOMPARE(arr.stopPoint().name(), QStringLiteral("Jungfernheide Bahnhof (S+U), Berlin"));
        QCOMPARE(arr.stopPoint().identifier(QStringLiteral("test")), QStringLiteral("730985"));
        // The six-digit code 730985 is kept under the backend's own type but is not passed off as
        // an IBNR.
        QVERIFY(arr.stopPoint().identifier(QStringLiteral("ibnr")).isEmpty());
    }

    // Parses two answers with one parser. The second result must have one entry as well, so
    // nothing of the first list may be left over.
    void recordedStops()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        TestParser parser;
        const auto insa = parser.parseLocations(
            HafasTest::wrapServiceResult("LocGeoPos", readFixture(QStringLiteral("insa-stop.json"))));
        QCOMPARE(insa.size(), std::size_t(1));
        QCOMPARE(insa[0].name(), QStringLiteral("Magdeburg, S-Bahnhof SKET Industriepark"));
        QCOMPARE(insa[0].latitude(), 52.096849f);
        QCOMPARE(insa[0].longitude(), 11.637444f);
        QCOMPARE(insa[0].identifier(QStringLiteral("test")), QStringLiteral("7341"));
        // As with the arrivals above, a short local code, here 7341, must not end up as an IBNR.
        QVERIFY(insa[0].identifier(QStringLiteral("ibnr")).isEmpty());

        const auto sncb = parser.parseLocations(
            HafasTest::wrapServiceResult("LocGeoPos", readFixture(QStringLiteral("sncb-stop.json"))));
        QCOMPARE(sncb.size(), std::size_t(1));
        QCOMPARE(sncb[0].name(), QStringLiteral("Antwerpen Centraal Station Perron 1 [De Lijn]"));
        QCOMPARE(sncb[0].latitude(), 51.218818f);
        QCOMPARE(sncb[0].longitude(), 4.421263f);
        QCOMPARE(sncb[0].identifier(QStringLiteral("test")), QStringLiteral("232853"));
    }
};

// The moc file is included below because a class with Q_OBJECT is defined in this source file;
// without it the meta-object that Qt Test uses to find the slots would not be linked.
VELMORA_TEST_MAIN(HafasMgateParserTest)

#include "tst_hafasmgateparser.moc"
