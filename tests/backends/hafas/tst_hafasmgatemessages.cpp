/*
 * Feeds small hand-made station boards and recorded ones to the parser and checks what becomes of
 * the messages attached to a departure. A message reference names a type and an index into the
 * shared lists of the answer, and the entry found there can turn into a note, a load, a feature,
 * an operator or a cancellation. The tests build references and lists as JSON, have
 * parseDeparture() embed them in a complete answer, and compare the resulting stopover. No server
 * or manager is involved.
 */
#include "hafastestutil.h"
#include "testmain.h"

#include <feature.h>
#include <line.h>
#include <loadinfo.h>
#include <route.h>
#include <stopover.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>

using namespace Velmora;
using HafasTest::jsonObject;
using HafasTest::TestParser;

namespace {

/** A board of one departure whose journey refers to the messages @p msgL; @p common adds to the lists
 *  of one stop and one product without operator.
 */
Stopover parseDeparture(const QJsonArray &msgL, const QJsonObject &common, const QJsonArray &stopMsgL = {},
                        int prodX = 0)
{
    // The first product has no "oprX" and therefore no operator, while the second points to "DB
    // Regio". With prodX 0 an operator can only come from a message; prodX 1 tests what happens
    // when there already is one.
    auto commonLists = jsonObject(R"({
        "locL": [{"name": "Stop", "type": "S", "extId": "1"}],
        "prodL": [{"name": "RE 1", "cls": 8}, {"name": "RE 2", "cls": 8, "oprX": 0}],
        "opL": [{"name": "DB Regio"}]
    })");
    // Inserting replaces a list of the same name as a whole instead of merging it, so a test
    // passing its own "prodL" would have to supply all products it uses.
    for (auto it = common.begin(); it != common.end(); ++it) {
        commonLists.insert(it.key(), it.value());
    }
    // Messages can hang on the journey and on its stop. Both lists are filled separately, so that
    // tests can check how the two are combined. The "locX" 0 refers to the single stop above.
    const QJsonObject jny {
        {QLatin1String("date"), QStringLiteral("20240315")},
        {QLatin1String("prodX"), prodX},
        {QLatin1String("msgL"), msgL},
        {QLatin1String("stbStop"),
         QJsonObject {{QLatin1String("locX"), 0},
                      {QLatin1String("dTimeS"), QStringLiteral("120000")},
                      {QLatin1String("msgL"), stopMsgL}}},
    };
    const QJsonObject res {{QLatin1String("common"), commonLists}, {QLatin1String("jnyL"), QJsonArray {jny}}};
    TestParser parser;
    const auto board =
        parser.parseDepartures(HafasTest::wrapServiceResult("StationBoard", QJsonDocument(res).toJson()));
    // Without exactly one departure an empty stopover is returned, which avoids indexing an empty
    // board. The callers notice it through values they expect, such as the line name or a note.
    if (parser.error() != Reply::NoError || board.size() != 1) {
        qWarning() << "expected one departure" << parser.errorMessage();
        return {};
    }
    return board[0];
}

// Builds a message reference. Without a key the index is left out, even if one is given:
// reference("REM") has only a type, whereas reference("HIM", "himX", 2) also has "himX": 2.
QJsonObject reference(const QString &type, const char *indexKey = nullptr, int index = 0)
{
    QJsonObject ref {{QLatin1String("type"), type}};
    if (indexKey) {
        ref.insert(QLatin1String(indexKey), index);
    }
    return ref;
}

QByteArray readFixture(const QString &name)
{
    return Test::readSharedFixture(QLatin1String("hafas-mgate/") + name);
}

} // namespace

// The data-driven tests take a single remark or reference at a time. The board tests then cover
// several messages on one departure.
class HafasMgateMessagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this after every test function and every data row, also when a check has failed.
    // It takes back the filter rules that references() sets, so they do not leak into later tests.
    void cleanup() { QLoggingCategory::setFilterRules(QString()); }

    // Each row gives one remark, as type, code and text, followed by everything expected of the
    // departure. The enum values are stored as int, to match the column types.
    void remarks_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("load");
        QTest::addColumn<QString>("seatingClass");
        QTest::addColumn<int>("feature");
        QTest::addColumn<int>("availability");
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<bool>("cancelled");

        const auto a = QStringLiteral("A");
        const auto text = QStringLiteral("Remark text");
        // These two values tell remarks() to expect no load or no feature at all. The availability
        // is not looked at in the latter case.
        const int noLoad = Load::Unknown;
        const int noFeature = Feature::NoFeature;
        const int unknown = Feature::Unknown;
        // The last part of the code is the level, here 13 for a high load. The text is used up by
        // this and must not show up as a note, and "max" gives no seating class.
        QTest::newRow("occupancy of the train")
            << a << QStringLiteral("text.occup.jny.max.13") << text << QString() << int(Load::High) << QString()
            << noFeature << unknown << QString() << false;
        // The additional "rt" before the level must not disturb the parsing: class 2 and level 14
        // are still found.
        QTest::newRow("occupancy, second class, real-time")
            << a << QStringLiteral("text.occup.loc.2nd.rt.14") << text << QString() << int(Load::Full)
            << QStringLiteral("2") << noFeature << unknown << QString() << false;
        QTest::newRow("occupancy, first class")
            << a << QStringLiteral("text.occup.loc.1st.11") << text << QString() << int(Load::Low)
            << QStringLiteral("1") << noFeature << unknown << QString() << false;
        // 15 is not a known level. The remark is then treated like any other text and kept as a
        // note, so that no information is lost.
        QTest::newRow("occupancy level out of range")
            << a << QStringLiteral("text.occup.jny.1st.15") << text << text << noLoad << QString() << noFeature
            << unknown << QString() << false;
        // The same code as in the first row, but occupancy is only read from type A. With type M
        // the text remains a note.
        QTest::newRow("occupancy code of another type")
            << QStringLiteral("M") << QStringLiteral("text.occup.jny.max.13") << text << text << noLoad << QString()
            << noFeature << unknown << QString() << false;
        // A cancellation sets the effect and keeps its text as a note, unlike occupancy and
        // amenities, which use the text up.
        QTest::newRow("journey cancelled")
            << QStringLiteral("M") << QStringLiteral("text.realtime.journey.cancelled") << text << text << noLoad
            << QString() << noFeature << unknown << QString() << true;
        // For cancellations the type makes no difference.
        QTest::newRow("journey cancelled, type A")
            << a << QStringLiteral("text.realtime.journey.cancelled") << text << text << noLoad << QString()
            << noFeature << unknown << QString() << true;
        QTest::newRow("stop cancelled") << QStringLiteral("M") << QStringLiteral("text.realtime.stop.cancelled") << text
                                        << text << noLoad << QString() << noFeature << unknown << QString() << true;
        // A stop where nobody can get on or off counts as no service, just like a cancelled one.
        QTest::newRow("no entry or exit")
            << QStringLiteral("M") << QStringLiteral("text.realtime.stop.entry.exit.disabled") << text << text << noLoad
            << QString() << noFeature << unknown << QString() << true;
        // Codes are compared case-sensitively. Here the capital J leaves a plain note without any
        // effect on the service.
        QTest::newRow("cancellation code in other case")
            << QStringLiteral("M") << QStringLiteral("text.realtime.Journey.cancelled") << text << text << noLoad
            << QString() << noFeature << unknown << QString() << false;
        // A known amenity code becomes a feature, with the remark's text as its name instead of a
        // note.
        QTest::newRow("amenity") << a << QStringLiteral("WV") << QStringLiteral("WLAN") << QString() << noLoad
                                 << QString() << int(Feature::WiFi) << int(Feature::Available) << QString() << false;
        // The type is case-sensitive too, so "a" is not taken for "A" and the text falls through
        // to the notes.
        QTest::newRow("amenity type in lower case")
            << QStringLiteral("a") << QStringLiteral("WV") << QStringLiteral("WLAN") << QStringLiteral("WLAN") << noLoad
            << QString() << noFeature << unknown << QString() << false;
        QTest::newRow("amenity code in other case") << a << QStringLiteral("wv") << text << text << noLoad << QString()
                                                    << noFeature << unknown << QString() << false;
        // The trailing blank belongs to the code, so codes must not be trimmed before they are
        // looked up.
        QTest::newRow("amenity code with a blank")
            << a << QStringLiteral("G ") << text << QString() << noLoad << QString() << int(Feature::BikeStorage)
            << int(Feature::Limited) << QString() << false;
        QTest::newRow("amenity of type H")
            << QStringLiteral("H") << QStringLiteral("vmt.accessible") << text << QString() << noLoad << QString()
            << int(Feature::WheelchairAccessible) << int(Feature::Available) << QString() << false;
        // An amenity that is missing is still reported as a feature, with its availability set to
        // unavailable.
        QTest::newRow("amenity missing") << a << QStringLiteral("KG") << text << QString() << noLoad << QString()
                                         << int(Feature::Restaurant) << int(Feature::Unavailable) << QString() << false;
        // Some codes are dropped on purpose: there is neither a note nor a feature, although the
        // remark has a text.
        QTest::newRow("ignored") << a << QStringLiteral("CK") << text << QString() << noLoad << QString() << noFeature
                                 << unknown << QString() << false;
        // The operator's name is taken from the text. It is applied here because the product used
        // by this test has no operator of its own.
        QTest::newRow("operator") << a << QStringLiteral("OPERATOR") << QStringLiteral("ODEG") << QString() << noLoad
                                  << QString() << noFeature << unknown << QStringLiteral("ODEG") << false;
        QTest::newRow("operator zn") << a << QStringLiteral("zn") << QStringLiteral("ODEG") << QString() << noLoad
                                     << QString() << noFeature << unknown << QStringLiteral("ODEG") << false;
        // The empty text is left out of the remark by remarks(), so this covers an operator remark
        // without any "txtN".
        QTest::newRow("operator without name") << a << QStringLiteral("OPERATOR") << QString() << QString() << noLoad
                                               << QString() << noFeature << unknown << QString() << false;
        QTest::newRow("plain note") << QStringLiteral("M") << QString() << text << text << noLoad << QString()
                                    << noFeature << unknown << QString() << false;
        QTest::newRow("empty note") << QStringLiteral("M") << QString() << QString() << QString() << noLoad << QString()
                                    << noFeature << unknown << QString() << false;
        // layouts are for trip searches
        QTest::newRow("formation") << QStringLiteral("I") << QStringLiteral("JF")
                                   << QStringLiteral("{\"SFormation\": {}}") << QString() << noLoad << QString()
                                   << noFeature << unknown << QString() << false;
        // As with the formation above, the text is markup meant for machines. It must not reach
        // the notes, nor produce a platform layout on a departure board.
        QTest::newRow("platform sections")
            << QStringLiteral("I") << QStringLiteral("XP") << QStringLiteral("<PS n=\"A\" s=\"0\" e=\"10\"/>")
            << QString() << noLoad << QString() << noFeature << unknown << QString() << false;
    }
    // Puts the row's remark alone into the list and refers to it without an index, which means the
    // first entry.
    void remarks()
    {
        QFETCH(QString, type);
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(QString, note);
        QFETCH(int, load);
        QFETCH(QString, seatingClass);
        QFETCH(int, feature);
        QFETCH(int, availability);
        QFETCH(QString, operatorName);
        QFETCH(bool, cancelled);

        QJsonObject rem {{QLatin1String("type"), type}, {QLatin1String("code"), code}};
        // An empty text stands for a remark that lacks the key, not for one with an empty string.
        if (!text.isEmpty()) {
            rem.insert(QLatin1String("txtN"), text);
        }
        // every remark is logged with its kind
        QTest::ignoreMessage(
            QtDebugMsg,
            QRegularExpression(
                QLatin1Char('^') +
                QRegularExpression::escape(QLatin1Char('"') + type + QLatin1String("\" \"") + code + QLatin1Char('"')) +
                QLatin1String(" \\d QJsonObject\\(")));
        // The debug message is expected before this call, since parsing logs it. Type and code are
        // escaped in its pattern because the dots in the codes would otherwise match any
        // character.
        const auto stopover = parseDeparture(QJsonArray {reference(QStringLiteral("REM"))},
                                             QJsonObject {{QLatin1String("remL"), QJsonArray {rem}}});

        QCOMPARE(stopover.notes(), note.isEmpty() ? QStringList() : QStringList {note});
        // Checked for every row, so a remark that wrongly cancels the departure is noticed as
        // well.
        QCOMPARE(stopover.disruptionEffect(), cancelled ? Disruption::NoService : Disruption::NormalService);
        if (load == Load::Unknown) {
            QVERIFY(stopover.loadInformation().empty());
        } else {
            QCOMPARE(stopover.loadInformation().size(), std::size_t(1));
            QCOMPARE(int(stopover.loadInformation()[0].load()), load);
            QCOMPARE(stopover.loadInformation()[0].seatingClass(), seatingClass);
        }
        if (feature == Feature::NoFeature) {
            QVERIFY(stopover.features().empty());
        } else {
            QCOMPARE(stopover.features().size(), std::size_t(1));
            QCOMPARE(int(stopover.features()[0].type()), feature);
            QCOMPARE(int(stopover.features()[0].availability()), availability);
            // The feature takes over the wording of the remark, not a fixed name for its type.
            QCOMPARE(stopover.features()[0].name(), text);
        }
        QCOMPARE(stopover.route().line().operatorName(), operatorName);
        // The product's name must survive every remark. This also catches the empty stopover that
        // parseDeparture() returns on failure.
        QCOMPARE(stopover.route().line().name(), QStringLiteral("RE 1"));
        QVERIFY(stopover.vehicleLayout().sections().empty());
        QVERIFY(stopover.platformLayout().sections().empty());
    }

    // Counterpart to the operator rows above: product 1 already has "DB Regio", so the remark
    // naming "ODEG" must not replace it.
    void operatorKept()
    {
        const auto stopover =
            parseDeparture(QJsonArray {reference(QStringLiteral("REM"))},
                           jsonObject(R"({"remL": [{"type": "A", "code": "OPERATOR", "txtN": "ODEG"}]})"), {}, 1);
        QCOMPARE(stopover.route().line().operatorName(), QStringLiteral("DB Regio"));
    }

    // Each row has one reference, the notes it should produce, and the debug message expected if
    // it cannot be resolved.
    void references_data()
    {
        QTest::addColumn<QJsonObject>("ref");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QString>("log");

        const auto him = QStringLiteral("HIM");
        const auto rem = QStringLiteral("REM");
        // Head, lead and text are joined by line breaks in this order.
        QTest::newRow("HIM by himX") << reference(him, "himX", 2) << QStringList {QStringLiteral("H2\nL2\nT2")}
                                     << QString();
        // For type HIM the index under "remX" also counts into the HIM list. Index 2 would lie
        // outside the remark list, which has two entries.
        QTest::newRow("HIM by remX") << reference(him, "remX", 2) << QStringList {QStringLiteral("H2\nL2\nT2")}
                                     << QString();
        // Without an index the first entry is used. As that entry has no lead, its line stays
        // empty: "H0", a blank line, "T0".
        QTest::newRow("HIM without index") << reference(him) << QStringList {QStringLiteral("H0\n\nT0")} << QString();
        // An empty lead gives the same blank line as a missing one.
        QTest::newRow("HIM without lead")
            << reference(him, "himX", 1) << QStringList {QStringLiteral("Head\n\nText")} << QString();
        // An entry without any text gives no note, rather than one made of line breaks only.
        QTest::newRow("empty HIM") << reference(him, "himX", 3) << QStringList() << QString();
        QTest::newRow("remark") << reference(rem, "remX", 1) << QStringList {QStringLiteral("R1")} << QString();
        QTest::newRow("remark without index") << reference(rem) << QStringList {QStringLiteral("R0")} << QString();
        // An index past the end or below zero is reported and skipped, and so is an unknown type.
        // None of them makes the parsing fail.
        QTest::newRow("remark outside the list")
            << reference(rem, "remX", 99) << QStringList() << QStringLiteral("Invalid message index: 99 \"REM\"");
        QTest::newRow("negative index") << reference(him, "himX", -1) << QStringList()
                                        << QStringLiteral("Invalid message index: -1 \"HIM\"");
        QTest::newRow("unknown type") << reference(QStringLiteral("TXT")) << QStringList()
                                      << QStringLiteral("unsupported message type: \"TXT\"");
    }
    void references()
    {
        QFETCH(QJsonObject, ref);
        QFETCH(QStringList, notes);
        QFETCH(QString, log);
        // Enables the library's debug output, so that the expected messages are not filtered out.
        // cleanup() resets this.
        QLoggingCategory::setFilterRules(QStringLiteral("org.zanthe.velmora.debug=true"));
        // QTest fails a test whose expected message does not appear, so one is registered only for
        // rows that should log something.
        if (!log.isEmpty()) {
            QTest::ignoreMessage(QtDebugMsg, log.toUtf8().constData());
        }
        const auto common = jsonObject(R"({
            "remL": [{"type": "M", "txtN": "R0"}, {"type": "M", "txtN": "R1"}],
            "himL": [
                {"head": "H0", "text": "T0"},
                {"head": "Head", "lead": "", "text": "Text"},
                {"head": "H2", "lead": "L2", "text": "T2"},
                {}
            ]
        })");
        // the next reference is still applied
        const auto stopover = parseDeparture(QJsonArray {ref, reference(QStringLiteral("REM"), "remX", 1)}, common);
        // The trailing reference adds "R1" to the notes of each row. The row "remark" already has
        // it, and as equal notes are kept only once, its expected list stays at one entry.
        auto expected = notes;
        if (!expected.contains(QStringLiteral("R1"))) {
            expected.push_back(QStringLiteral("R1"));
        }
        QCOMPARE(stopover.notes(), expected);
    }

    // Combines messages of the journey and of the stop on one departure, where they can repeat or
    // compete with each other.
    void boardMessages()
    {
        const auto common = jsonObject(R"({
            "remL": [
                {"type": "M", "txtN": "Ersatzverkehr"},
                {"type": "A", "code": "FK", "txtN": "Fahrräder begrenzt"},
                {"type": "A", "code": "text.occup.jny.2nd.12", "txtN": "mittel"},
                {"type": "A", "code": "text.occup.loc.2nd.13", "txtN": "hoch"},
                {"type": "M", "code": "text.realtime.stop.cancelled", "txtN": "Halt entfällt"}
            ]
        })");
        // The journey refers to remarks 0, 1 and 2, the stop to 0, 3 and 4. Remark 0 is thus seen
        // twice but listed once, with the journey's notes ahead of those of the stop.
        const auto stopover =
            parseDeparture(QJsonArray {reference(QStringLiteral("REM")), reference(QStringLiteral("REM"), "remX", 1),
                                       reference(QStringLiteral("REM"), "remX", 2)},
                           common,
                           QJsonArray {reference(QStringLiteral("REM")), reference(QStringLiteral("REM"), "remX", 3),
                                       reference(QStringLiteral("REM"), "remX", 4)});
        // the same note of journey and stop once
        QCOMPARE(stopover.notes(), QStringList({QStringLiteral("Ersatzverkehr"), QStringLiteral("Halt entfällt")}));
        // Only a message of the stop says so, which is enough to mark the departure as cancelled.
        QCOMPARE(stopover.disruptionEffect(), Disruption::NoService);
        // the higher occupancy of the class
        QCOMPARE(stopover.loadInformation().size(), std::size_t(1));
        // The journey gives level 12 and the stop level 13, both for second class. They are merged
        // into a single entry that keeps the higher one.
        QCOMPARE(stopover.loadInformation()[0].load(), Load::High);
        QCOMPARE(stopover.features().size(), std::size_t(1));
        QCOMPARE(stopover.features()[0].type(), Feature::BikeStorage);
    }

    // Runs complete recorded boards through the parser, to check the rules above on real
    // combinations of messages.
    void recordedBoardMessages()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        // The same parser reads both answers, so nothing of the first board may remain in the
        // second result.
        TestParser parser;
        const auto board = parser.parseDepartures(
            HafasTest::wrapServiceResult("StationBoard", readFixture(QStringLiteral("vbb-departures.json"))));
        QCOMPARE(board.size(), std::size_t(12));
        for (const auto &departure : board) {
            // the notice about masks on every departure
            QCOMPARE(departure.notes().size(), 1);
            // Compares only the beginning of the notice: its head and the blank line left by a
            // missing lead.
            QVERIFY(departure.notes()[0].startsWith(QLatin1String(
                "Gemeinsam sicher unterwegs - mit Abstand und medizinischer Maske (in Berlin: FFP2)!\n\n")));
        }
        const auto &first = board[0];
        QCOMPARE(first.features().size(), std::size_t(2));
        QCOMPARE(first.features()[0].type(), Feature::WheelchairAccessible);
        QCOMPARE(first.features()[0].name(), QStringLiteral("barrierefrei"));
        QCOMPARE(first.features()[1].type(), Feature::BikeStorage);
        QCOMPARE(first.features()[1].availability(), Feature::Limited);
        // the operator remarks do not override the product's operators
        QCOMPARE(first.route().line().operatorName(), QStringLiteral("S-Bahn Berlin GmbH"));
        // The second departure has a different operator, so the names are resolved per product and
        // not once for the board.
        QCOMPARE(board[1].route().line().operatorName(), QStringLiteral("Berliner Verkehrsbetriebe"));
        QCOMPARE(board[1].features().size(), std::size_t(1));

        const auto vsn = parser.parseDepartures(
            HafasTest::wrapServiceResult("StationBoard", readFixture(QStringLiteral("vsn-departures.json"))));
        QCOMPARE(vsn.size(), std::size_t(1));
        QCOMPARE(vsn[0].notes().size(), 1);
        // Not a QLatin1String as above, since the umlaut and the ß are stored as several bytes in
        // UTF-8 and would be misread.
        QVERIFY(vsn[0].notes()[0].startsWith(QStringLiteral("Corona-Präventionsmaßnahme\n\nDerzeit gilt")));
        // reservations and limits for bicycles are one feature
        QCOMPARE(vsn[0].features().size(), std::size_t(1));
        // Several remarks about the same type of feature are merged, so the departure does not
        // list bicycles twice.
        QCOMPARE(vsn[0].features()[0].type(), Feature::BikeStorage);
    }
};

VELMORA_TEST_MAIN(HafasMgateMessagesTest)

#include "tst_hafasmgatemessages.moc"
