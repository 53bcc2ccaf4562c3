/*
 * Feeds HafasQueryParser with station boards in XML, stop lists in JSON or script form, and
 * compressed binary journey documents, and checks the objects, error codes and warnings that come
 * back. The binary documents are described through JourneyDocumentWriter, built into bytes,
 * sometimes patched at known offsets, and then framed as zlib or gzip. Slots ending in _data
 * supply the rows, and Qt Test runs the slot of the same name once for each row. No parser is
 * shared between rows, but some slots reuse one for several answers to check that the error state
 * is reset. Expected warnings have to be registered before the parse call that emits them.
 */
#include "hafasqueryjourneywriter.h"
#include "testmain.h"

#include <hafasqueryparser.h>
#include <journey.h>
#include <journeysection.h>
#include <line.h>
#include <location.h>
#include <route.h>
#include <stopover.h>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>

using namespace Velmora;
using HafasTest::JourneyDocumentWriter;
using HafasTest::journeyTime;
using HafasTest::noTime;

namespace {

// The class number of a journey is looked up here, both for boards and for binary journeys: 8
// gives LocalTrain, 16 gives RapidTransit. Class 2 is left out on purpose, since the "unknown
// class" row relies on it ending up as Line::Unknown. The vector lives at namespace scope, so the
// pointer that configure() hands out remains valid as long as any parser in these tests.
const std::vector<HafasLineModeMapEntry> lineModeMap {
    {1, Line::LongDistanceTrain}, {4, Line::LocalTrain}, {8, Line::LocalTrain},
    {16, Line::RapidTransit},     {64, Line::Bus},       {256, Line::Tramway},
};

/** A parser configured as HafasQueryBackend::init() does it. */
void configure(HafasQueryParser &parser)
{
    // Station numbers are stored under "test" in every case, and under "ibnr" as well when they
    // are a UIC number of a standard country. With 80 as the only such country, 8011160 gets both
    // identifiers while 730123 gets "test" alone.
    parser.setLocationIdentifierTypes(QStringLiteral("test"), QStringLiteral("ibnr"));
    parser.setLineModeMap(lineModeMap.data(), lineModeMap.size());
    parser.setStandardLocationIdentfierCountries({80});
}

// Builds a time in the system's local zone, with no zone attached, which is the form the parser
// results are compared in. The arguments run from year to minute, so the times in the rows read
// from left to right.
QDateTime local(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

// Takes the bare file name used in the recordedBoards rows and puts the directory in front of it.
QByteArray boardFixture(const char *name)
{
    return Test::readSharedFixture(QLatin1String("hafas-query/") + QLatin1String(name));
}

/** Four stations, a walk, a train with two intermediate stops, a transfer and a second train with one. */
JourneyDocumentWriter exampleDocument()
{
    JourneyDocumentWriter w;
    // Sections and stops refer to stations by their position in this list, from 0 for Berlin Hbf
    // to 6 for Jungfernstieg, so inserting an entry shifts every index used below. After the name
    // and number come longitude and latitude in millionths of a degree: 13369549 is read back as
    // 13.369549.
    w.stations = {
        {"Berlin Hbf", 8011160, 13369549, 52525589},           {"Berlin Hbf (tief)", 8098160, 13369500, 52525000},
        {"Hamburg Hbf", 8002549, 10006909, 53552733},          {"Wittenberge", 8010382, 11757280, 52994380},
        {"Ludwigslust", 8010215, 11494440, 53329990},          {"Hamburg Dammtor", 8002548, 9989568, 53560750},
        {"Hamburg, Jungfernstieg", 730123, 9993150, 53552680},
    };
    // The arguments are the section type, station and time of departure, then station and time of
    // arrival. Type 1 is read back as a walk, 2 as public transport and 3 as a transfer. The first
    // argument of journeyTime() is the day counted from the date of the journey.
    auto walk = JourneyDocumentWriter::section(1, 0, journeyTime(0, 9, 0), 1, journeyTime(0, 9, 5));

    auto train = JourneyDocumentWriter::section(2, 1, journeyTime(0, 9, 10), 2, journeyTime(0, 11, 5));
    // The outer blanks have to go while the double blank inside stays, so journeys() expects "ICE
    // 802". Board names taken from the product behave differently: there, runs of blanks collapse
    // to one.
    train.line = "  ICE  802 ";
    // The word in front is dropped by the parser, leaving "1" as the platform.
    train.departurePlatform = "Gleis 1";
    train.arrivalPlatform = "8";
    train.attributes = {{"Class", "1"}, {"Direction", "  Hamburg-Altona  "}, {"Operator", "DB"}};
    // One comment for each form: the first starts with a code and " - ", which is cut off, the
    // second has no blanks around its dash and is kept whole.
    train.comments = {"FR - Fahrradmitnahme reservierungspflichtig", "OK-Bordbistro"};
    // Real-time data is given for both times but only for the departure platform, so journeys()
    // can check that the expected arrival platform stays empty.
    train.expectedDeparture = journeyTime(0, 9, 12);
    train.expectedArrival = journeyTime(0, 11, 7);
    train.expectedDeparturePlatform = "2";
    // Each stop lists its departure before its arrival, first as scheduled and then as expected:
    // station 3 is left at 9:58 after an arrival at 9:56, and the real-time values are 10:00 and
    // 9:58. The second stop has no real-time data, which has to come out as invalid times and not
    // as a delay of zero.
    train.stops = {
        {3, journeyTime(0, 9, 58), journeyTime(0, 9, 56), "1", journeyTime(0, 10, 0), journeyTime(0, 9, 58), "3"},
        {4, journeyTime(0, 10, 20), journeyTime(0, 10, 18), "2", noTime, noTime, {}},
    };

    auto transfer = JourneyDocumentWriter::section(3, 2, journeyTime(0, 11, 10), 5, journeyTime(0, 11, 20));

    // Leaves at 23:55 on day 0 and arrives at 0:30 on day 1, so the arrival has to fall on the
    // following date.
    auto night = JourneyDocumentWriter::section(2, 5, journeyTime(0, 23, 55), 6, journeyTime(1, 0, 30));
    night.line = "S 21";
    // A direction made of dashes stands for none and has to be read as an empty string.
    night.attributes = {{"Direction", "---"}, {"Class", "16"}};
    // This stop is stored behind the two of the train section. A parser that started each section
    // at the beginning of the stop table would return Wittenberge here instead of Hamburg Hbf.
    night.stops = {{2, journeyTime(1, 0, 10), journeyTime(1, 0, 9), {}, noTime, noTime, {}}};

    JourneyDocumentWriter::Connection first;
    first.sections = {walk, train, transfer, night};
    // The leading 1 is the index of the section concerned, here the train. Both texts become notes
    // of that section, the attribute does not.
    first.disruptions = {{1, "Bauarbeiten", "Ersatzverkehr", {{"prio", "1"}}}};
    first.attributes = {{"ConnectionId", "C-1"}};

    // A copy of the walk with another destination forms a connection of its own. Having two
    // connections lets journeyOutOfBounds() damage one and check that the other survives.
    JourneyDocumentWriter::Section shortWalk = walk;
    shortWalk.to = 6;
    JourneyDocumentWriter::Connection second;
    second.sections = {shortWalk};
    w.connections = {first, second};
    return w;
}

} // namespace

// Each private slot is a test of its own. QCOMPARE and QVERIFY return from the slot when they
// fail, which is why a size is checked before any element is accessed. Each row runs with a fresh
// parser, so rows don't depend on their order.
class HafasQueryParserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every row describes the first journey of the result, while "count" covers the whole result.
    // An invalid QDateTime in a time column means that the parser must leave that time unset. Rows
    // have to expect at least one journey, because stationBoard() reads the front element.
    void stationBoard_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("arrival");
        QTest::addColumn<int>("count");
        QTest::addColumn<QDateTime>("scheduled");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<QString>("lineName");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("effect");

        const auto at = local(2024, 2, 1, 13, 5);
        // Makes a complete journey element of 1 February 2024, 13:05, with room for further
        // attributes. Its class 8 and its name explain the LocalTrain and "RE 1" expected in the
        // rows that use it.
        const auto journey = [](const char *attributes) -> QByteArray {
            return QByteArray("<Journey fpDate=\"01.02.24\" fpTime=\"13:05\" hafasname=\"RE 1\" class=\"8\" ") +
                attributes + "/>";
        };
        // Several elements side by side are not a well-formed XML document, yet all three journeys
        // have to be found.
        QTest::newRow("fragments without root")
            << journey("") + journey("") + journey("") << false << 3 << at << QDateTime() << QStringLiteral("RE 1")
            << int(Line::LocalTrain) << int(Disruption::NormalService);
        // With an XML declaration in front, the first element counts as the root and reading ends
        // at the second one. The journey read so far is kept and no error is reported, hence a
        // count of 1 for three elements.
        QTest::newRow("fragments after a declaration")
            << QByteArray("<?xml version=\"1.0\"?>") + journey("") + journey("") + journey("") << false << 1 << at
            << QDateTime() << QStringLiteral("RE 1") << int(Line::LocalTrain) << int(Disruption::NormalService);
        QTest::newRow("four-digit year")
            << QByteArray("<StationTable><Journey fpDate=\"01.02.2024\" fpTime=\"13:05\"/></StationTable>") << false
            << 1 << at << QDateTime() << QString() << int(Line::Unknown) << int(Disruption::NormalService);
        // Two-digit years belong to this century, so 99 is 2099 and not 1999.
        QTest::newRow("year 99") << QByteArray(
                                        "<StationTable><Journey fpDate=\"31.12.99\" fpTime=\"23:59\"/></StationTable>")
                                 << false << 1 << local(2099, 12, 31, 23, 59) << QDateTime() << QString()
                                 << int(Line::Unknown) << int(Disruption::NormalService);
        // The year 2000 has a 29 February but 1900 has none, so reading "00" as 1900 and adding a
        // century afterwards would lose this date.
        QTest::newRow("leap day of 2000")
            << QByteArray("<StationTable><Journey fpDate=\"29.02.00\" fpTime=\"06:00\"/></StationTable>") << false << 1
            << local(2000, 2, 29, 6, 0) << QDateTime() << QString() << int(Line::Unknown)
            << int(Disruption::NormalService);
        // An impossible date costs only the time: the journey is still counted, with an invalid
        // scheduled departure.
        QTest::newRow("no such date") << QByteArray("<StationTable><Journey fpDate=\"31.02.24\" fpTime=\"06:00\"/>"
                                                    "</StationTable>")
                                      << false << 1 << QDateTime() << QDateTime() << QString() << int(Line::Unknown)
                                      << int(Disruption::NormalService);
        // The delay is given in minutes and added to the scheduled time: 5 becomes 300 seconds,
        // which makes 13:10.
        QTest::newRow("delay") << journey("e_delay=\"5\"") << false << 1 << at << at.addSecs(300)
                               << QStringLiteral("RE 1") << int(Line::LocalTrain) << int(Disruption::NormalService);
        QTest::newRow("arrival delay") << journey("e_delay=\"5\"") << true << 1 << at << at.addSecs(300)
                                       << QStringLiteral("RE 1") << int(Line::LocalTrain)
                                       << int(Disruption::NormalService);
        // An empty delay means that there is no real-time data, so the expected time stays unset.
        // The next two rows differ: text that is present but can't be read as a number counts as a
        // delay of 0, and the expected time equals the scheduled one.
        QTest::newRow("empty delay") << journey("e_delay=\"\"") << false << 1 << at << QDateTime()
                                     << QStringLiteral("RE 1") << int(Line::LocalTrain)
                                     << int(Disruption::NormalService);
        QTest::newRow("delay no number") << journey("e_delay=\"-\"") << false << 1 << at << at << QStringLiteral("RE 1")
                                         << int(Line::LocalTrain) << int(Disruption::NormalService);
        // 99999999999 is larger than 2147483647, the highest 32-bit value. It has to be treated
        // like text that is no number, not wrapped round into some arbitrary delay.
        QTest::newRow("delay beyond 32 bits")
            << journey("e_delay=\"99999999999\"") << false << 1 << at << at << QStringLiteral("RE 1")
            << int(Line::LocalTrain) << int(Disruption::NormalService);
        // A cancellation is recognised by this exact lower-case word; the row after this one
        // checks that another spelling has no effect. No expected time is set in either case.
        QTest::newRow("cancelled") << journey("delay=\"cancel\"") << false << 1 << at << QDateTime()
                                   << QStringLiteral("RE 1") << int(Line::LocalTrain) << int(Disruption::NoService);
        QTest::newRow("Cancel is no cancellation")
            << journey("delay=\"Cancel\"") << false << 1 << at << QDateTime() << QStringLiteral("RE 1")
            << int(Line::LocalTrain) << int(Disruption::NormalService);
        // An empty hafasname falls back to the product. The part from "#" on is dropped and runs
        // of blanks shrink to one, so "ICE   599  #ICE" becomes "ICE 599".
        QTest::newRow("name from the product")
            << QByteArray("<Journey fpDate=\"01.02.24\" fpTime=\"13:05\" hafasname=\"\" prod=\"ICE   599  #ICE\" "
                          "class=\"1\"/>")
            << false << 1 << at << QDateTime() << QStringLiteral("ICE 599") << int(Line::LongDistanceTrain)
            << int(Disruption::NormalService);
        QTest::newRow("unknown class")
            << QByteArray("<Journey fpDate=\"01.02.24\" fpTime=\"13:05\" prod=\"Bus 7\" class=\"2\"/>") << false << 1
            << at << QDateTime() << QStringLiteral("Bus 7") << int(Line::Unknown) << int(Disruption::NormalService);
    }
    // The arrival flag goes to the parser and also selects the getters, so a single set of rows
    // covers both kinds of board.
    void stationBoard()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, arrival);
        QFETCH(int, count);
        QFETCH(QDateTime, scheduled);
        QFETCH(QDateTime, expected);
        QFETCH(QString, lineName);
        QFETCH(int, mode);
        QFETCH(int, effect);

        HafasQueryParser parser;
        configure(parser);
        const auto result = parser.parseStationBoardResponse(body, arrival);
        QCOMPARE(parser.error(), Reply::NoError);
        // Has to come before front(), which must not be called on an empty result.
        QCOMPARE(int(result.size()), count);
        const auto &first = result.front();
        QCOMPARE(arrival ? first.scheduledArrivalTime() : first.scheduledDepartureTime(), scheduled);
        QCOMPARE(arrival ? first.expectedArrivalTime() : first.expectedDepartureTime(), expected);
        // A board tells only one side of a stop. The time for the other direction must stay unset
        // and not be filled with the same value.
        QVERIFY(!(arrival ? first.scheduledDepartureTime() : first.scheduledArrivalTime()).isValid());
        QCOMPARE(first.route().line().name(), lineName);
        QCOMPARE(int(first.route().line().mode()), mode);
        QCOMPARE(int(first.disruptionEffect()), effect);
    }

    // The station is given by St elements that stand between the journeys, so every journey takes
    // the stop as it is known at that point of the document. The second St changes the name but
    // has an empty number, which shows which parts are replaced and which are kept.
    void stationBoardStop()
    {
        HafasQueryParser parser;
        configure(parser);
        const auto result = parser.parseStationBoardResponse(
            "<StationTable><St name=\"Berlin Hbf\" evaId=\"8011160\"/>"
            "<Journey fpDate=\"01.02.24\" fpTime=\"13:05\" platform=\"Gleis 5\" newpl=\"6\" targetLoc=\"Hamburg\"/>"
            "<St name=\"Berlin Hbf (tief)\" evaId=\"\"/>"
            "<Journey fpDate=\"01.02.24\" fpTime=\"13:06\"/></StationTable>",
            false);
        QCOMPARE(result.size(), std::size_t(2));
        const auto &first = result[0];
        QCOMPARE(first.stopPoint().name(), QStringLiteral("Berlin Hbf"));
        // The same number is expected under both identifier types because 8011160 begins with 80,
        // the country set in configure().
        QCOMPARE(first.stopPoint().identifier(QStringLiteral("test")), QStringLiteral("8011160"));
        QCOMPARE(first.stopPoint().identifier(QStringLiteral("ibnr")), QStringLiteral("8011160"));
        // "Gleis 5" loses its prefix here as well, just as in binary journeys.
        QCOMPARE(first.scheduledPlatform(), QStringLiteral("5"));
        QCOMPARE(first.expectedPlatform(), QStringLiteral("6"));
        QCOMPARE(first.route().direction(), QStringLiteral("Hamburg"));
        // later St elements update the stop in place; an empty number keeps the earlier one
        QCOMPARE(result[1].stopPoint().name(), QStringLiteral("Berlin Hbf (tief)"));
        QCOMPARE(result[1].stopPoint().identifier(QStringLiteral("test")), QStringLiteral("8011160"));
        // Only the stop carries over from one journey to the next. The platform belongs to the
        // first journey and must not show up at the second.
        QVERIFY(result[1].scheduledPlatform().isEmpty());
    }

    // Separates answers that can't be read at all from those that yield something or are merely
    // empty. Only the former are errors.
    void stationBoardUnreadable_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        QTest::newRow("not XML") << QByteArray("Internal Server Error") << int(Reply::UnknownError);
        QTest::newRow("empty") << QByteArray() << int(Reply::UnknownError);
        // A bare "<" is not allowed in an attribute value, so the second journey breaks the
        // document. The first is delivered nevertheless, and because there is a result the parser
        // reports no error.
        QTest::newRow("broken after a journey")
            << QByteArray("<StationTable><Journey fpDate=\"01.02.24\" fpTime=\"13:05\"/><Journey x=\"<\"/>")
            << int(Reply::NoError);
        // Well-formed markup without any journey counts as an empty board, even if it is an HTML
        // page.
        QTest::newRow("no journeys") << QByteArray("<html><body>No departures</body></html>") << int(Reply::NoError);
    }
    void stationBoardUnreadable()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        HafasQueryParser parser;
        configure(parser);
        const auto result = parser.parseStationBoardResponse(body, false);
        QCOMPARE(int(parser.error()), error);
        // The expected size is derived from the body: the one row that contains "Journey" yields
        // its first, intact journey, the others yield nothing.
        QCOMPARE(result.size(), std::size_t(body.contains("Journey") ? 1 : 0));
        // the next parse starts clean
        parser.parseStationBoardResponse("<StationTable/>", false);
        QCOMPARE(parser.error(), Reply::NoError);
        QVERIFY(parser.errorMessage().isEmpty());
    }

    // Each row picks one journey by its index from a recorded board, and "count" is the number of
    // journeys in the whole file. Empty strings stand for values the result lacks. Line::Unknown
    // is expected where the class of the journey has no entry in lineModeMap, so changing that map
    // affects these rows.
    void recordedBoards_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<QDateTime>("scheduled");
        QTest::addColumn<QDateTime>("expected");
        QTest::addColumn<QString>("lineName");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("stopName");

        // the first departure of each board, and one further on, read off the XML
        QTest::newRow("DB, first") << QByteArray("db-berlin-jannowitzbruecke.xml") << 73 << 0
                                   << local(2020, 6, 13, 14, 15) << local(2020, 6, 13, 14, 17) << QStringLiteral("S 5")
                                   << int(Line::Unknown) << QStringLiteral("4") << QStringLiteral("Berlin Westkreuz")
                                   << QString();
        QTest::newRow("DB, bus") << QByteArray("db-berlin-jannowitzbruecke.xml") << 73 << 2
                                 << local(2020, 6, 13, 14, 17) << local(2020, 6, 13, 14, 17)
                                 << QStringLiteral("Bus 300") << int(Line::Unknown) << QString()
                                 << QStringLiteral("Warschauer Str. (S+U), Berlin") << QString();
        QTest::newRow("NASA, first") << QByteArray("nasa-wernigerode-hbf.xml") << 15 << 0 << local(2020, 6, 13, 14, 18)
                                     << local(2020, 6, 13, 14, 19) << QStringLiteral("RE21") << int(Line::LocalTrain)
                                     << QStringLiteral("1") << QStringLiteral("Goslar")
                                     << QStringLiteral("Wernigerode, Hauptbahnhof");
        QTest::newRow("NASA, no real-time")
            << QByteArray("nasa-wernigerode-hbf.xml") << 15 << 2 << local(2020, 6, 13, 14, 29) << QDateTime()
            << QStringLiteral("Bus  270") << int(Line::Bus) << QStringLiteral("4")
            << QStringLiteral("Stapelburg, Teichdamm") << QStringLiteral("Wernigerode, Hauptbahnhof");
        QTest::newRow("NASA, escaped umlaut")
            << QByteArray("nasa-wernigerode-hbf.xml") << 15 << 1 << local(2020, 6, 13, 14, 23)
            << local(2020, 6, 13, 14, 23) << QStringLiteral("Bus  204") << int(Line::Bus) << QStringLiteral("2")
            << QStringLiteral("Wernigerode, Floßplatz") << QStringLiteral("Wernigerode, Hauptbahnhof");
        // the server put raw markup into an attribute of the seventh journey's message: reading ends there
        QTest::newRow("NVV, up to the broken message")
            << QByteArray("nvv-kassel-hbf.xml") << 7 << 0 << local(2020, 6, 13, 14, 1) << local(2020, 6, 13, 14, 34)
            << QStringLiteral("Bus 52") << int(Line::Unknown) << QStringLiteral("D")
            << QStringLiteral("Schauenburg-Martinhagen Sportplatz") << QString();
        // Index 6 is the last of the seven journeys. It is kept although its message is broken,
        // with its line, platform and direction intact.
        QTest::newRow("NVV, the journey of the broken message")
            << QByteArray("nvv-kassel-hbf.xml") << 7 << 6 << local(2020, 6, 13, 14, 22) << QDateTime()
            << QStringLiteral("Bus 17") << int(Line::Unknown) << QStringLiteral("E")
            << QStringLiteral("Kassel Schulzentrum Brückenhof") << QString();
        // This board writes its years with four digits, so it covers the longer date format with
        // recorded data.
        QTest::newRow("ÖBB, four-digit year")
            << QByteArray("oebb-wien-praterstern.xml") << 98 << 0 << local(2020, 6, 13, 14, 17) << QDateTime()
            << QStringLiteral("U1") << int(Line::Tramway) << QStringLiteral("1")
            << QStringLiteral("Wien Leopoldau Bahnhst (U1)") << QString();
        QTest::newRow("ÖBB, after messages")
            << QByteArray("oebb-wien-praterstern.xml") << 98 << 3 << local(2020, 6, 13, 14, 18)
            << local(2020, 6, 13, 14, 18) << QStringLiteral("R 2341") << int(Line::RapidTransit) << QStringLiteral("2")
            << QStringLiteral("Payerbach-Reichenau Bahnhof") << QString();
        // Index 97 is the last of 98 journeys, which shows that the board is read to its end.
        QTest::newRow("ÖBB, last") << QByteArray("oebb-wien-praterstern.xml") << 98 << 97 << local(2020, 6, 13, 15, 15)
                                   << local(2020, 6, 13, 15, 15) << QStringLiteral("S 7") << int(Line::Unknown)
                                   << QStringLiteral("2") << QStringLiteral("Wolfsthal Bahnhof") << QString();
        QTest::newRow("RSAG, tram delay")
            << QByteArray("rsag-rostock-hbf.xml") << 48 << 0 << local(2020, 6, 13, 13, 58) << local(2020, 6, 13, 14, 24)
            << QStringLiteral("Tram 5") << int(Line::Tramway) << QStringLiteral("A")
            << QStringLiteral("Rostock Mecklenburger Allee") << QString();
    }
    void recordedBoards()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        QFETCH(QByteArray, file);
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(QDateTime, scheduled);
        QFETCH(QDateTime, expected);
        QFETCH(QString, lineName);
        QFETCH(int, mode);
        QFETCH(QString, platform);
        QFETCH(QString, direction);
        QFETCH(QString, stopName);

        const auto body = boardFixture(file.constData());
        // An empty body would also fail the comparisons below, but here the failure points at the
        // fixture and not at the parser.
        QVERIFY(!body.isEmpty());
        HafasQueryParser parser;
        configure(parser);
        const auto result = parser.parseStationBoardResponse(body, false);
        QCOMPARE(parser.error(), Reply::NoError);
        // Also keeps the index in range for the access that follows.
        QCOMPARE(int(result.size()), count);
        const auto &stopover = result[index];
        QCOMPARE(stopover.scheduledDepartureTime(), scheduled);
        QCOMPARE(stopover.expectedDepartureTime(), expected);
        QCOMPARE(stopover.route().line().name(), lineName);
        QCOMPARE(int(stopover.route().line().mode()), mode);
        QCOMPARE(stopover.scheduledPlatform(), platform);
        QCOMPARE(stopover.route().direction(), direction);
        QCOMPARE(stopover.stopPoint().name(), stopName);
        QCOMPARE(stopover.disruptionEffect(), Disruption::NormalService);
        // The rows look at single journeys only. This loop makes sure that no other journey of the
        // board came out without a time or a line name.
        for (const auto &s : result) {
            QVERIFY(s.scheduledDepartureTime().isValid());
            QVERIFY(!s.route().line().name().isEmpty());
        }
    }

    // Covers both stop searches, with byName choosing the parser function. The second* columns
    // describe the second stop, which lacks some of its data: an empty secondId means that it has
    // no station number, and a latitude of 0 that it has no coordinate.
    void stopSearch_data()
    {
        QTest::addColumn<bool>("byName");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("warning");
        QTest::addColumn<QString>("secondId");
        QTest::addColumn<float>("secondLatitude");

        // a suggestion without station number is skipped
        QTest::newRow("name: JSONP") << true
                                     << QByteArray(
                                            "SLs.sls={\"suggestions\":[{\"value\":\"Berlin Hbf\",\"extId\":\"8011160\","
                                            "\"xcoord\":\"13369549\",\"ycoord\":\"52525589\"},"
                                            "{\"value\":\"Berlin, Unter den Linden\",\"extId\":\"\"},"
                                            "{\"value\":\"Berlin Zoo\",\"extId\":\"730985\",\"ycoord\":\"52520000\"}]};"
                                            "SLs.showSuggestion();")
                                     << 2 << int(Reply::NoError) << false << QStringLiteral("730985") << 52.52f;
        // An empty list is a valid answer, in contrast to the row below, where the body is no JSON
        // and an error is expected.
        QTest::newRow("name: no suggestions")
            << true << QByteArray("{\"suggestions\":[]}") << 0 << int(Reply::NoError) << false << QString() << 0.0f;
        QTest::newRow("name: not JSON") << true << QByteArray("<html>Error</html>") << 0 << int(Reply::UnknownError)
                                        << true << QString() << 0.0f;
        // a stop without station number is kept
        QTest::newRow("coordinate: JSON")
            << false
            << QByteArray("{\"stops\":[{\"extId\":\"8011160\",\"name\":\"Berlin Hbf\","
                          "\"x\":\"13369549\",\"y\":\"52525589\"},{\"name\":\"Unnamed\"}]}")
            << 2 << int(Reply::NoError) << false << QString() << 0.0f;
        // Keys without quotes are not JSON. The first attempt fails and logs a warning, then the
        // parser quotes the keys and tries again, which is why this row expects a warning together
        // with NoError. The blank in "extId :" checks that the repair copes with space before the
        // colon.
        QTest::newRow("coordinate: script literal") << false
                                                    << QByteArray("{stops:[{extId : \"8011160\",name:\"Berlin Hbf\","
                                                                  "x:\"13369549\",y:\"52525589\"},{name:\"Unnamed\"}]}")
                                                    << 2 << int(Reply::NoError) << true << QString() << 0.0f;
        // Quoting the keys does not help against the doubled comma, so the second attempt fails
        // too and the answer becomes an error.
        QTest::newRow("coordinate: beyond repair") << false << QByteArray("{stops:[{extId:8011160,,}]}") << 0
                                                   << int(Reply::UnknownError) << true << QString() << 0.0f;
        // the repair quotes words before a colon inside values too, which breaks them
        QTest::newRow("coordinate: value with a colon") << false << QByteArray("{stops:[{name:\"Halle: Markt\"}]}") << 0
                                                        << int(Reply::UnknownError) << true << QString() << 0.0f;
    }
    void stopSearch()
    {
        QFETCH(bool, byName);
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        QFETCH(int, error);
        QFETCH(bool, warning);
        QFETCH(QString, secondId);
        QFETCH(float, secondLatitude);
        HafasQueryParser parser;
        configure(parser);
        // Has to be registered before the parse call. Qt Test also fails a row when a registered
        // message does not arrive, so this checks that the warning is really given.
        if (warning) {
            // the parse error, followed by the body
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\"")));
        }
        const auto result = byName ? parser.parseGetStopResponse(body) : parser.parseQueryLocationResponse(body);
        QCOMPARE(int(parser.error()), error);
        QCOMPARE(int(result.size()), count);
        // Without results there is no element to look at, and the error code has already been
        // compared.
        if (count == 0) {
            return;
        }
        QCOMPARE(result[0].name(), QStringLiteral("Berlin Hbf"));
        QCOMPARE(result[0].identifier(QStringLiteral("test")), QStringLiteral("8011160"));
        QCOMPARE(result[0].identifier(QStringLiteral("ibnr")), QStringLiteral("8011160"));
        // QCOMPARE allows for rounding when it compares floats, but against 0 only an exact 0
        // passes. That suits the missing coordinates of the second stop below.
        QCOMPARE(result[0].latitude(), 52.525589f);
        QCOMPARE(result[0].longitude(), 13.369549f);
        QCOMPARE(result[1].identifier(QStringLiteral("test")), secondId);
        // Holds for two reasons: the second stop has either no number at all or 730985, which does
        // not begin with country code 80.
        QVERIFY(!result[1].hasIdentifier(QStringLiteral("ibnr")));
        QCOMPARE(result[1].latitude(), secondLatitude);
        QCOMPARE(result[1].longitude(), 0.0f);
    }

    // The same document is sent in both compressed forms, and every expectation applies to both.
    void journeys_data()
    {
        QTest::addColumn<bool>("gzip");
        QTest::newRow("zlib") << false;
        QTest::newRow("gzip") << true;
    }
    // Checks the document of exampleDocument() field by field. Values changed there have to be
    // changed here too.
    void journeys()
    {
        QFETCH(bool, gzip);
        const auto doc = exampleDocument().build();
        HafasQueryParser parser;
        configure(parser);
        const auto journeys =
            parser.parseQueryJourneyResponse(gzip ? HafasTest::gzipFramed(doc) : HafasTest::zlibFramed(doc));
        QCOMPARE(parser.error(), Reply::NoError);
        QVERIFY(parser.errorMessage().isEmpty());
        QCOMPARE(journeys.size(), std::size_t(2));

        const auto &sections = journeys[0].sections();
        QCOMPARE(sections.size(), std::size_t(4));
        const auto &walk = sections[0];
        QCOMPARE(walk.mode(), JourneySection::Walking);
        QCOMPARE(walk.from().name(), QStringLiteral("Berlin Hbf"));
        QCOMPARE(walk.from().latitude(), 52.525589f);
        QCOMPARE(walk.from().longitude(), 13.369549f);
        QCOMPARE(walk.from().identifier(QStringLiteral("test")), QStringLiteral("8011160"));
        QCOMPARE(walk.from().identifier(QStringLiteral("ibnr")), QStringLiteral("8011160"));
        QCOMPARE(walk.scheduledDepartureTime(), local(2024, 3, 15, 9, 0));
        QCOMPARE(walk.scheduledArrivalTime(), local(2024, 3, 15, 9, 5));
        // The walk was written without real-time data, so its expected time has to be invalid and
        // not a copy of the scheduled one.
        QVERIFY(!walk.expectedDepartureTime().isValid());

        const auto &train = sections[1];
        QCOMPARE(train.mode(), JourneySection::PublicTransport);
        QCOMPARE(train.route().line().name(), QStringLiteral("ICE  802"));
        QCOMPARE(train.route().line().mode(), Line::LongDistanceTrain);
        QCOMPARE(train.route().direction(), QStringLiteral("Hamburg-Altona"));
        QCOMPARE(train.scheduledDeparturePlatform(), QStringLiteral("1"));
        QCOMPARE(train.expectedDeparturePlatform(), QStringLiteral("2"));
        QCOMPARE(train.scheduledArrivalPlatform(), QStringLiteral("8"));
        QVERIFY(train.expectedArrivalPlatform().isEmpty());
        QCOMPARE(train.expectedDepartureTime(), local(2024, 3, 15, 9, 12));
        QCOMPARE(train.expectedArrivalTime(), local(2024, 3, 15, 11, 7));
        // Fixes the order of the notes: first the comments of the section, then the two texts of
        // the disruption. The code "FR - " is gone, while "OK-Bordbistro" is unchanged.
        QCOMPARE(train.notes(),
                 QStringList({QStringLiteral("Fahrradmitnahme reservierungspflichtig"), QStringLiteral("OK-Bordbistro"),
                              QStringLiteral("Bauarbeiten"), QStringLiteral("Ersatzverkehr")}));
        const auto &stops = train.intermediateStops();
        QCOMPARE(stops.size(), std::size_t(2));
        QCOMPARE(stops[0].stopPoint().name(), QStringLiteral("Wittenberge"));
        QCOMPARE(stops[0].stopPoint().latitude(), 52.99438f);
        // Intermediate stops get a name and a coordinate but no identifiers, although the station
        // table holds 8010382 for this one.
        QVERIFY(stops[0].stopPoint().identifiers().isEmpty());
        QCOMPARE(stops[0].scheduledArrivalTime(), local(2024, 3, 15, 9, 56));
        QCOMPARE(stops[0].scheduledDepartureTime(), local(2024, 3, 15, 9, 58));
        QCOMPARE(stops[0].expectedArrivalTime(), local(2024, 3, 15, 9, 58));
        QCOMPARE(stops[0].expectedDepartureTime(), local(2024, 3, 15, 10, 0));
        QCOMPARE(stops[0].scheduledPlatform(), QStringLiteral("1"));
        QCOMPARE(stops[0].expectedPlatform(), QStringLiteral("3"));
        QCOMPARE(stops[1].stopPoint().name(), QStringLiteral("Ludwigslust"));
        QVERIFY(!stops[1].expectedDepartureTime().isValid());

        QCOMPARE(sections[2].mode(), JourneySection::Transfer);
        QCOMPARE(sections[2].to().name(), QStringLiteral("Hamburg Dammtor"));

        const auto &night = sections[3];
        QCOMPARE(night.route().line().mode(), Line::RapidTransit);
        // The dashes written as the direction must not reach the user as a destination.
        QVERIFY(night.route().direction().isEmpty());
        QCOMPARE(night.scheduledArrivalTime(), local(2024, 3, 16, 0, 30));
        // a number that is no UIC code of the standard countries
        QCOMPARE(night.to().identifier(QStringLiteral("test")), QStringLiteral("730123"));
        QVERIFY(!night.to().hasIdentifier(QStringLiteral("ibnr")));
        // the stops of this section follow those of the previous one
        QCOMPARE(night.intermediateStops().size(), std::size_t(1));
        QCOMPARE(night.intermediateStops()[0].stopPoint().name(), QStringLiteral("Hamburg Hbf"));
        QCOMPARE(night.intermediateStops()[0].scheduledDepartureTime(), local(2024, 3, 16, 0, 10));

        QCOMPARE(journeys[1].sections().size(), std::size_t(1));
        QCOMPARE(journeys[1].sections()[0].to().name(), QStringLiteral("Hamburg, Jungfernstieg"));
    }

    // Times are stored as hours times 100 plus minutes, and hours from 24 on lead into the next
    // day: 2430 is 24 hours and 30 minutes, thus 0:30 a day later. 0xFFFF marks a missing time.
    // 1275 would be 12 hours and 75 minutes and gives an invalid time.
    void journeyTimes_data()
    {
        QTest::addColumn<int>("baseDays");
        QTest::addColumn<int>("value");
        QTest::addColumn<QDateTime>("time");
        QTest::newRow("first day") << 1 << 725 << local(1980, 1, 1, 7, 25);
        QTest::newRow("next day") << 1 << 2430 << local(1980, 1, 2, 0, 30);
        QTest::newRow("no time") << 1 << 0xFFFF << QDateTime();
        QTest::newRow("no such minute") << 1 << 1275 << QDateTime();
    }
    void journeyTimes()
    {
        QFETCH(int, baseDays);
        QFETCH(int, value);
        QFETCH(QDateTime, time);
        JourneyDocumentWriter w;
        // Day 1 is 1 January 1980, so the rows count from 31 December 1979 as day 0.
        w.baseDate = QDate(1979, 12, 31).addDays(baseDays);
        w.stations = {{"A", 1, 0, 0}};
        JourneyDocumentWriter::Section walk;
        walk.departure = static_cast<quint16>(value);
        // The three parts of a connection are its sections, disruptions and attributes; only the
        // first is needed here.
        w.connections = {{{walk}, {}, {}}};
        HafasQueryParser parser;
        const auto journeys = parser.parseQueryJourneyResponse(HafasTest::zlibFramed(w.build()));
        QCOMPARE(journeys.size(), std::size_t(1));
        QCOMPARE(journeys[0].sections()[0].scheduledDepartureTime(), time);
    }

    // Covers the section types without a line; type 2 is part of journeys(). Types 3 and 4 both
    // give a transfer. An unknown type logs a warning, but its section stays in the journey as
    // Invalid, so the count is still 4.
    void journeySectionTypes()
    {
        JourneyDocumentWriter w;
        w.stations = {{"A", 1, 0, 0}};
        w.connections = {{{}, {}, {}}};
        for (const quint16 type : {1, 3, 4, 7}) {
            JourneyDocumentWriter::Section section;
            section.type = type;
            w.connections[0].sections.push_back(section);
        }
        HafasQueryParser parser;
        QTest::ignoreMessage(QtWarningMsg, "Unknown section mode: 7");
        const auto journeys = parser.parseQueryJourneyResponse(HafasTest::zlibFramed(w.build()));
        QCOMPARE(journeys.size(), std::size_t(1));
        const auto &sections = journeys[0].sections();
        QCOMPARE(sections.size(), std::size_t(4));
        QCOMPARE(sections[0].mode(), JourneySection::Walking);
        QCOMPARE(sections[1].mode(), JourneySection::Transfer);
        QCOMPARE(sections[2].mode(), JourneySection::Transfer);
        QCOMPARE(sections[3].mode(), JourneySection::Invalid);
    }

    // A prefix of two characters and " - " is five characters long and is removed only if text
    // follows. "WL - " consists of nothing but the prefix and is therefore kept, apart from the
    // trailing blank.
    void journeyComments_data()
    {
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<QString>("note");
        QTest::newRow("code and text") << QByteArray("WL - WLAN verfügbar") << QStringLiteral("WLAN verfügbar");
        QTest::newRow("without blanks") << QByteArray("WL-WLAN verfügbar") << QStringLiteral("WL-WLAN verfügbar");
        QTest::newRow("five characters") << QByteArray("WL - ") << QStringLiteral("WL -");
    }
    void journeyComments()
    {
        QFETCH(QByteArray, comment);
        QFETCH(QString, note);
        JourneyDocumentWriter w;
        w.stations = {{"A", 1, 0, 0}};
        JourneyDocumentWriter::Section train;
        // Comments are written for a public transport section, as in exampleDocument().
        train.type = 2;
        train.comments = {comment};
        w.connections = {{{train}, {}, {}}};
        HafasQueryParser parser;
        const auto journeys = parser.parseQueryJourneyResponse(HafasTest::zlibFramed(w.build()));
        QCOMPARE(journeys.size(), std::size_t(1));
        QCOMPARE(journeys[0].sections()[0].notes(), QStringList {note});
    }

    // The document names the codec of its strings, and the same name is written in two encodings:
    // ö is the single byte F6 in ISO 8859-1 but C3 B6 in UTF-8. With an unknown codec the name is
    // empty, yet the journey is still returned.
    void journeyCodec_data()
    {
        QTest::addColumn<QByteArray>("codec");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("decoded");
        // The escape ends at the "l" because that is no hexadecimal digit. A following letter from
        // a to f would be swallowed by it, and the literal would have to be split.
        QTest::newRow("ISO 8859-1") << QByteArray("ISO-8859-1") << QByteArray("K\xf6ln Hbf")
                                    << QStringLiteral("Köln Hbf");
        QTest::newRow("UTF-8") << QByteArray("UTF-8") << QByteArray("K\xc3\xb6ln Hbf") << QStringLiteral("Köln Hbf");
        QTest::newRow("unknown codec") << QByteArray("no-such-codec") << QByteArray("Koeln Hbf") << QString();
    }
    void journeyCodec()
    {
        QFETCH(QByteArray, codec);
        QFETCH(QByteArray, name);
        QFETCH(QString, decoded);
        JourneyDocumentWriter w;
        w.codec = codec;
        w.stations = {{name, 8015458, 6958730, 50943029}};
        w.connections = {{{JourneyDocumentWriter::Section()}, {}, {}}};
        HafasQueryParser parser;
        const auto journeys = parser.parseQueryJourneyResponse(HafasTest::zlibFramed(w.build()));
        QCOMPARE(journeys.size(), std::size_t(1));
        QCOMPARE(journeys[0].sections()[0].from().name(), decoded);
    }

    // An error code in the document outranks its content: the two connections are still in there
    // but must not be returned. 890 is reported as NoResults without a message.
    void journeyServiceError()
    {
        auto w = exampleDocument();
        w.errorCode = 890;
        HafasQueryParser parser;
        configure(parser);
        QVERIFY(parser.parseQueryJourneyResponse(HafasTest::zlibFramed(w.build())).empty());
        QCOMPARE(parser.error(), Reply::NoResults);
        QVERIFY(parser.errorMessage().isEmpty());

        // no connections at all is an answer without journeys
        JourneyDocumentWriter empty;
        // The same parser is used again, so this also checks that NoResults does not linger from
        // the answer before.
        QVERIFY(parser.parseQueryJourneyResponse(HafasTest::zlibFramed(empty.build())).empty());
        QCOMPARE(parser.error(), Reply::NoError);
    }

    // Damage to the frame or the headers makes the whole answer unreadable, in contrast to
    // journeyOutOfBounds(), where only single journeys are lost. Each row names the one warning
    // that tells which check rejected the document.
    void journeyFrame_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("warning");

        // The fixed header takes 74 bytes, so 73 is the longest document that fails the very first
        // check.
        QTest::newRow("73 bytes") << HafasTest::zlibFramed(QByteArray(73, '\0'))
                                  << QStringLiteral("Response too small for header structure.");
        // 74 bytes pass the first check; the extended header at offset 0 then has length 0
        QTest::newRow("74 bytes") << HafasTest::zlibFramed(QByteArray(74, '\0'))
                                  << QStringLiteral("Extended header is shorter than expected 0");
        auto w = exampleDocument();
        // One byte below the minimum of 48 that journeyFrame() tests as sufficient.
        w.extendedHeaderLength = 47;
        QTest::newRow("extended header of 47 bytes")
            << HafasTest::zlibFramed(w.build()) << QStringLiteral("Extended header is shorter than expected 47");
        JourneyDocumentWriter::Layout layout;
        auto doc = exampleDocument().build(&layout);
        // Offset 70 of the header holds the position of the extended header. Placed 47 bytes
        // before the end, it lacks a single byte of its minimum length.
        HafasTest::putI32(doc, 70, static_cast<qint32>(doc.size() - 47));
        QTest::newRow("extended header past the end")
            << HafasTest::zlibFramed(doc) << QStringLiteral("Response too short for extended header structure.");
        // The offset is signed, so a check of the upper end alone would let this value pass and
        // read in front of the buffer.
        HafasTest::putI32(doc, 70, -20);
        QTest::newRow("negative extended header offset")
            << HafasTest::zlibFramed(doc) << QStringLiteral("Response too short for extended header structure.");
        // Built afresh because the previous rows have changed the bytes in place; otherwise the
        // bad offset would be reported first.
        doc = exampleDocument().build(&layout);
        // The number of connections is stored at offset 30. 65535 records of 12 bytes each would
        // need 786420 bytes, far more than the document has.
        HafasTest::putU16(doc, 30, 0xFFFF);
        QTest::newRow("more connections than the document holds")
            << HafasTest::zlibFramed(doc) << QStringLiteral("Response too short for connection table.");
        doc = exampleDocument().build(&layout);
        // The position of the details is stored 12 bytes into the extended header. Only 4 bytes
        // are left after the one written here, too few for the details header.
        HafasTest::putI32(doc, layout.extendedHeader + 12, static_cast<qint32>(doc.size() - 4));
        QTest::newRow("details header past the end")
            << HafasTest::zlibFramed(doc) << QStringLiteral("Response too short for details header.");
        // Without a compressed stream there is nothing to inflate, so the result is too short and
        // the first check reports it.
        QTest::newRow("not compressed") << exampleDocument().build()
                                        << QStringLiteral("Response too small for header structure.");
    }
    void journeyFrame()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, warning);
        HafasQueryParser parser;
        configure(parser);
        // Compared as the exact text, so a reworded warning in the parser has to be changed in the
        // rows as well.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        const auto journeys = parser.parseQueryJourneyResponse(body);
        QVERIFY(journeys.empty());
        // an answer that cannot be read is no answer without journeys
        QCOMPARE(parser.error(), Reply::UnknownError);
        QVERIFY(!parser.errorMessage().isEmpty());

        // 48 bytes of extended header are enough
        auto w = exampleDocument();
        w.extendedHeaderLength = 48;
        // The parser that has just failed reads this answer completely, which also shows that the
        // error does not stick.
        QCOMPARE(parser.parseQueryJourneyResponse(HafasTest::zlibFramed(w.build())).size(), std::size_t(2));
        QCOMPARE(parser.error(), Reply::NoError);
    }

    // The limit for inflated data is 64 MiB, and this document exceeds it by a single byte:
    // 67108865 zeros. Such a run compresses very well, so a small answer is enough to reach the
    // limit.
    void journeyOversized()
    {
        QByteArray huge(64 * 1024 * 1024 + 1, '\0');
        const auto body = HafasTest::zlibFramed(huge);
        // Releases the 64 MiB before the parser starts to inflate its own copy.
        huge.clear();
        HafasQueryParser parser;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Inflated response exceeds")));
        QVERIFY(parser.parseQueryJourneyResponse(body).empty());
        QCOMPARE(parser.error(), Reply::UnknownError);
    }

    // Each row breaks one offset, index or count inside a document whose headers are in order. The
    // parser has to drop the journey concerned and keep the other, so 1 is expected unless the
    // damage hits something both of them need.
    void journeyOutOfBounds_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("journeys");

        JourneyDocumentWriter::Layout layout;
        const auto good = exampleDocument().build(&layout);
        // Works on a copy, so each row contains exactly one change and the offsets in the layout
        // remain correct for it.
        const auto broken = [&good](auto change) {
            auto doc = good;
            change(doc);
            return doc;
        };
        // The connection records follow the header of 74 bytes and take 12 bytes each, so the
        // second starts at 86. Within a record, the position of its sections is at 2 and their
        // number at 6.
        const qint64 secondConnection = 74 + 12;
        QTest::newRow("section records past the end")
            << broken([&](QByteArray &d) { HafasTest::putI32(d, secondConnection + 2, d.size()); }) << 1;
        QTest::newRow("negative section offset")
            << broken([&](QByteArray &d) { HafasTest::putI32(d, secondConnection + 2, -1000); }) << 1;
        QTest::newRow("more sections than the document holds")
            << broken([&](QByteArray &d) { HafasTest::putU16(d, secondConnection + 6, 0xFFFF); }) << 1;
        // Seven stations are written, with the indices 0 to 6, so 65535 lies far outside the
        // table.
        QTest::newRow("station beyond the table")
            << broken([&](QByteArray &d) { HafasTest::putU16(d, layout.sections[1] + 6, 0xFFFF); }) << 1;
        // Offset 54 of the header leads to the station table, which both journeys use, so none is
        // left. The highest 32-bit value also catches a bounds check whose addition would
        // overflow.
        QTest::newRow("station table past the end")
            << broken([&](QByteArray &d) { HafasTest::putI32(d, 54, 0x7FFFFFFF); }) << 0;
        QTest::newRow("intermediate stops past the end")
            << broken([&](QByteArray &d) { HafasTest::putU16(d, layout.sectionDetails[0][1] + 14, 0xFFFF); }) << 1;
        // A section record has 20 bytes, so this is the field at 18 of the second record, the
        // train of the first connection.
        QTest::newRow("comment list past the end")
            << broken([&](QByteArray &d) { HafasTest::putU16(d, layout.sections[0] + 20 + 18, 0xFFF0); }) << 1;
        QTest::newRow("section detail past the end")
            << broken([&](QByteArray &d) { HafasTest::putU16(d, layout.details + 8, 0xFFFF); }) << 1;
    }
    void journeyOutOfBounds()
    {
        QFETCH(QByteArray, document);
        QFETCH(int, journeys);
        HafasQueryParser parser;
        configure(parser);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Journey data outside the response")));
        // One warning is given for each journey dropped, and every registration covers a single
        // message. The row that loses both journeys therefore needs a second one.
        if (journeys == 0) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^Journey data outside the response")));
        }
        const auto result = parser.parseQueryJourneyResponse(HafasTest::zlibFramed(document));
        // Dropped journeys are no error of the answer, not even when none remains.
        QCOMPARE(parser.error(), Reply::NoError);
        QCOMPARE(int(result.size()), journeys);
    }

    // Cuts the document first and compresses the piece, then cuts the compressed data itself, so
    // that both the reading of the structures and the inflating meet every possible end.
    void journeyTruncated()
    {
        // every prefix of a document, and of its compressed form, is read without touching bytes outside it
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false\norg.zanthe.velmora.warning=false"));
        const auto doc = exampleDocument().build();
        const auto compressed = HafasTest::zlibFramed(doc);
        HafasQueryParser parser;
        configure(parser);
        for (qsizetype n = 0; n < doc.size(); ++n) {
            const auto journeys = parser.parseQueryJourneyResponse(HafasTest::zlibFramed(doc.left(n)));
            QVERIFY(journeys.size() <= 2);
            // Below 74 bytes the header is incomplete and an error is certain. For longer pieces
            // the outcome depends on where the cut falls, so only the number of journeys is
            // limited.
            if (n < 74) {
                QCOMPARE(parser.error(), Reply::UnknownError);
            }
        }
        for (qsizetype n = 0; n < compressed.size(); ++n) {
            QVERIFY(parser.parseQueryJourneyResponse(compressed.left(n)).size() <= 2);
        }
        // An empty rule set removes the filter again, so the tests that follow can see the
        // warnings they wait for.
        QLoggingCategory::setFilterRules(QString());
    }

    // Strings are less essential than stations: with an unusable string table the names are empty,
    // but both journeys are still returned.
    void journeyStringsOutOfBounds()
    {
        auto doc = exampleDocument().build();
        HafasTest::putI32(doc, 36, -5); // the string table
        HafasQueryParser parser;
        const auto journeys = parser.parseQueryJourneyResponse(HafasTest::zlibFramed(doc));
        QCOMPARE(journeys.size(), std::size_t(2));
        QVERIFY(journeys[0].sections()[0].from().name().isEmpty());
        QVERIFY(journeys[0].sections()[1].route().line().name().isEmpty());
    }

    // The disruptions of a connection form a chain in which each record gives the position of the
    // next. Both rows damage the link of the second record and expect the texts of the first
    // exactly once.
    void journeyDisruptionChain_data()
    {
        QTest::addColumn<int>("next"); // -1: to the record itself, -2: past the end
        QTest::addColumn<QStringList>("notes");
        const QStringList once {QStringLiteral("Bauarbeiten"), QStringLiteral("Ersatzverkehr")};
        QTest::newRow("loop to itself") << -1 << once;
        QTest::newRow("record past the end") << -2 << once;
    }
    void journeyDisruptionChain()
    {
        QFETCH(int, next);
        QFETCH(QStringList, notes);
        auto w = exampleDocument();
        // Removes the ordinary comments so that the notes consist of disruption texts alone.
        w.connections[0].sections[1].comments.clear();
        // The connection has the sections 0 to 3, so 9 fits none of them. The record is skipped
        // with a warning, but the chain is still followed from there.
        w.connections[0].disruptions.push_back({9, "Sektion fehlt", {}, {}});
        // Can be reached only through the link that is overwritten below. If "Umleitung" appeared
        // among the notes, the parser would not have followed the chain.
        w.connections[0].disruptions.push_back({1, "Umleitung", {}, {}});
        JourneyDocumentWriter::Layout layout;
        auto doc = w.build(&layout);
        // The layout holds positions from the start of the document, whereas the link, 16 bytes
        // into a record, counts from the start of the disruption table. That is why the table
        // position is subtracted for the loop. The other value, 0xFFF0, is the 65520 in the
        // warning expected below.
        const auto &records = layout.disruptions[0];
        // the second record leads back to the first, or out of the document
        HafasTest::putU16(doc, records[1] + 16,
                          next == -1 ? static_cast<quint16>(records[0] - layout.disruptionTable) : 0xFFF0);

        HafasQueryParser parser;
        QTest::ignoreMessage(QtWarningMsg, "Disruption of a section the journey does not have: 9");
        if (next == -2) {
            QTest::ignoreMessage(QtWarningMsg, "Disruption record outside the response: 65520");
        }
        const auto journeys = parser.parseQueryJourneyResponse(HafasTest::zlibFramed(doc));
        QCOMPARE(journeys.size(), std::size_t(2));
        QCOMPARE(journeys[0].sections()[1].notes(), notes);
    }
};

// The moc output has to be included after the class, since Q_OBJECT is used in a source file and
// not in a header.
VELMORA_TEST_MAIN(HafasQueryParserTest)

#include "tst_hafasqueryparser.moc"
