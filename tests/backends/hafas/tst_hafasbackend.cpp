/*
 * Checks how the HAFAS base backend turns its configured options into a parser, without any
 * network access. Options are written through the meta-object, a backend identifier is set, and
 * init() then configures a HafasParser from them, whose lookups of line modes and location
 * identifiers are compared with expected values. Some tests use a bare parser instead, to see how
 * it behaves with a hand-made mode table or with nothing configured. Each test builds its own
 * backend or parser, so the logging filter rules are the state to watch between tests.
 */
#include "hafastestutil.h"
#include "testmain.h"

#include <hafasbackend.h>
#include <hafasmgatebackend.h>
#include <hafasparser.h>
#include <line.h>
#include <location.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTest>

using namespace Velmora;

namespace {

/** A HAFAS backend whose init() wires its options into a parser the test can reach. */
class TestHafasBackend : public HafasBackend
{
public:
    // Nothing reaches the parser before this runs, so options and identifier have to be set first.
    void init() override { configureParser(parser); }
    using HafasBackend::lineModeMap;
    HafasParser parser;
};

// Malformed JSON gives a null document and so an empty array: a typo in a test's JSON shows up as
// missing entries, not as a parse error.
QJsonArray jsonArray(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

/** A backend configured through the meta-object, as the loader does it. */
void configure(TestHafasBackend &backend, const QJsonObject &options, const QString &id = QStringLiteral("test"))
{
    // A failed QVERIFY returns from this helper only; the calling test is marked as failed but
    // goes on with a backend that was not initialised.
    QVERIFY(HafasTest::writeOptions(backend, HafasBackend::staticMetaObject, options));
    // The identifier has to precede init(), because it stands in as the location identifier type
    // when that option is not set.
    backend.setBackendId(id);
    backend.init();
}

} // namespace

class HafasBackendTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void metaObject()
    {
        const auto mo = &HafasBackend::staticMetaObject;
        QCOMPARE(mo->className(), "Velmora::HafasBackend");
        QCOMPARE(mo->superClass(), &AbstractBackend::staticMetaObject);
        QCOMPARE(HafasMgateBackend::staticMetaObject.superClass(), mo);
        QCOMPARE(HafasTest::ownOptions(*mo),
                 QStringList({QStringLiteral("endpoint: QString"), QStringLiteral("products: QJsonArray"),
                              QStringLiteral("locationIdentifierType: QString"),
                              QStringLiteral("standardLocationIdentifierType: QString"),
                              QStringLiteral("standardLocationIdentifierCountries: QJsonArray")}));

        TestHafasBackend backend;
        configure(backend,
                  QJsonObject {{QStringLiteral("endpoint"), QStringLiteral("https://hafas.example/bin/mgate.exe")},
                               {QStringLiteral("locationIdentifierType"), QStringLiteral("de_vbb")},
                               {QStringLiteral("standardLocationIdentifierType"), QStringLiteral("ibnr")}});
        QCOMPARE(backend.endpoint(), QStringLiteral("https://hafas.example/bin/mgate.exe"));
        QCOMPARE(backend.locationIdentifierType(), QStringLiteral("de_vbb"));
        QCOMPARE(backend.standardLocationIdentifierType(), QStringLiteral("ibnr"));
        // configuration inputs only: they do not read back
        QVERIFY(mo->property(mo->indexOfProperty("products")).readOnGadget(&backend).toJsonArray().isEmpty());
    }

    void products()
    {
        TestHafasBackend backend;
        // Expected warnings have to be announced before the code that prints them, and the test
        // fails if one does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Invalid product mode: .*\"Tram\"")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Invalid product mode: .*\"id\"")));
        configure(backend, QJsonObject {{QStringLiteral("products"), jsonArray(R"([
            {"id": "tram", "name": "Tram", "bitmasks": [4], "mode": "Tram"},
            {"id": "bus", "name": "Bus", "bitmasks": [32, 64], "mode": "Bus"},
            {"id": "train", "name": "Train", "bitmasks": [1, 2], "mode": "Train"},
            {"id": "unknown", "bitmasks": [128]},
            {"id": "none", "mode": "Ferry"}
        ])")}});

        QStringList table;
        for (const auto &entry : backend.lineModeMap()) {
            table.push_back(QString::number(entry.bitmask) + QLatin1Char('=') + Line::modeIconName(entry.mode));
        }
        const auto icon = [](Line::Mode mode) {
            return Line::modeIconName(mode);
        };
        // The table comes out sorted by bitmask although the products list 4, 32, 64, 1, 2, 128. A
        // product with several bitmasks gets a row for each, one without bitmasks gets none, and a
        // product whose mode is missing or not recognised keeps its rows as Unknown, here 4 and
        // 128.
        QCOMPARE(table,
                 QStringList({QLatin1String("1=") + icon(Line::Train), QLatin1String("2=") + icon(Line::Train),
                              QLatin1String("4=") + icon(Line::Unknown), QLatin1String("32=") + icon(Line::Bus),
                              QLatin1String("64=") + icon(Line::Bus), QLatin1String("128=") + icon(Line::Unknown)}));
        // The same table has to have arrived in the parser: 2 is the second bitmask of the train
        // product, 64 that of the bus product.
        QCOMPARE(backend.parser.parseLineMode(2), Line::Train);
        QCOMPARE(backend.parser.parseLineMode(64), Line::Bus);
        QCOMPARE(backend.parser.parseLineMode(4), Line::Unknown);
    }

    void parseLineMode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        // Tells whether the lookup is to report an unknown line type; text that is no number ends
        // as Unknown without that message.
        QTest::addColumn<bool>("logged");
        QTest::newRow("text with entry") << QStringLiteral("8") << int(Line::Bus) << false;
        QTest::newRow("no number") << QStringLiteral("S8") << int(Line::Unknown) << false;
        QTest::newRow("empty") << QString() << int(Line::Unknown) << false;
        // 3 is 1 | 2, and both bits have entries, but the lookup matches whole values and not
        // single bits.
        QTest::newRow("combined bits") << QStringLiteral("3") << int(Line::Unknown) << true;
        QTest::newRow("below the table") << QStringLiteral("0") << int(Line::Unknown) << true;
        QTest::newRow("above the table") << QStringLiteral("16") << int(Line::Unknown) << true;
        QTest::newRow("lowest entry") << QStringLiteral("1") << int(Line::LongDistanceTrain) << false;
    }
    void parseLineMode()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(bool, logged);

        // The entries ascend by bitmask, as in the table the backend builds. The array is declared
        // before the parser and so outlives it, which keeps the pointer valid for the parser's
        // whole life.
        const HafasLineModeMapEntry map[] = {{1, Line::LongDistanceTrain}, {2, Line::LocalTrain}, {8, Line::Bus}};
        HafasParser parser;
        parser.setLineModeMap(map, std::size(map));
        // The message is a debug one, and ignoreMessage() fails the test when it does not appear,
        // so the category has to be switched on.
        QLoggingCategory::setFilterRules(QStringLiteral("org.zanthe.velmora.debug=true"));
        if (logged) {
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Encountered unknown line type: ")));
        }
        QCOMPARE(parser.parseLineMode(text), Line::Mode(mode));
        // Filter rules are global to the process; resetting them keeps the debug output out of the
        // tests that follow.
        QLoggingCategory::setFilterRules(QString());
    }

    void emptyParser()
    {
        // With no mode table the lookup finds nothing, and with no identifier type the location
        // identifier is stored under the empty type.
        HafasParser parser;
        QCOMPARE(parser.error(), Reply::NoError);
        QVERIFY(parser.errorMessage().isNull());
        QCOMPARE(parser.parseLineMode(1), Line::Unknown);
        Location loc;
        parser.setLocationIdentifier(loc, QStringLiteral("8011160"));
        QCOMPARE(loc.identifier(QString()), QStringLiteral("8011160"));
    }

    void setLocationIdentifier_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("standardType");
        QTest::addColumn<QString>("countries");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("standard");

        const auto ibnr = QStringLiteral("ibnr");
        // The first two digits are the country code: 80 is listed, so the number also counts as a
        // standard identifier.
        QTest::newRow("standard code") << QStringLiteral("8011160") << ibnr << "[80]" << QStringLiteral("8011160")
                                       << QStringLiteral("8011160");
        // The leading zeros are dropped for the standard identifier only; the own one is stored as
        // received.
        QTest::newRow("zero padded") << QStringLiteral("008011160") << ibnr << "[80]" << QStringLiteral("008011160")
                                     << QStringLiteral("8011160");
        QTest::newRow("other country") << QStringLiteral("8011160") << ibnr << "[81]" << QStringLiteral("8011160")
                                       << QString();
        QTest::newRow("country list unsorted") << QStringLiteral("8011160") << ibnr << "[88, 80, 81]"
                                               << QStringLiteral("8011160") << QStringLiteral("8011160");
        // 336 keeps its low 8 bits, 80
        QTest::newRow("country truncated")
            << QStringLiteral("8011160") << ibnr << "[336]" << QStringLiteral("8011160") << QStringLiteral("8011160");
        QTest::newRow("no countries") << QStringLiteral("8011160") << ibnr << "[]" << QStringLiteral("8011160")
                                      << QStringLiteral("8011160");
        // An empty country list accepts the plain seven digits of the row above, but leading zeros
        // are not removed then, so eight digits do not qualify.
        QTest::newRow("no countries, padded")
            << QStringLiteral("08011160") << ibnr << "[]" << QStringLiteral("08011160") << QString();
        QTest::newRow("no standard type")
            << QStringLiteral("8011160") << QString() << "[80]" << QStringLiteral("8011160") << QString();
        // Nine digits as in the zero-padded row, but with no leading zeros to drop, so it stays a
        // local number.
        QTest::newRow("local number") << QStringLiteral("900100004") << ibnr << "[80]" << QStringLiteral("900100004")
                                      << QString();
        QTest::newRow("empty") << QString() << ibnr << "[80]" << QString() << QString();
    }
    void setLocationIdentifier()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, standardType);
        QFETCH(QString, countries);
        QFETCH(QString, own);
        QFETCH(QString, standard);

        TestHafasBackend backend;
        configure(backend,
                  QJsonObject {{QStringLiteral("locationIdentifierType"), QStringLiteral("de_db")},
                               {QStringLiteral("standardLocationIdentifierType"), standardType},
                               {QStringLiteral("standardLocationIdentifierCountries"),
                                jsonArray(countries.toUtf8().constData())}});
        Location loc;
        backend.parser.setLocationIdentifier(loc, identifier);
        QCOMPARE(loc.identifier(QStringLiteral("de_db")), own);
        QCOMPARE(loc.identifier(QStringLiteral("ibnr")), standard);
        // Counts what is stored in total, so that an empty value or an extra type would be
        // noticed: for "other country" 1 + 0 = 1.
        QCOMPARE(loc.identifiers().size(), int(!own.isEmpty()) + int(!standard.isEmpty()));
    }

    void effectiveIdentifierType()
    {
        // without the option the backend identifier is the type
        TestHafasBackend backend;
        configure(backend, QJsonObject {{QStringLiteral("standardLocationIdentifierType"), QStringLiteral("uic")}},
                  QStringLiteral("ch_sbb"));
        QVERIFY(backend.locationIdentifierType().isEmpty());
        QCOMPARE(backend.effectiveLocationIdentifierType(), QStringLiteral("ch_sbb"));
        Location loc;
        // No country list is configured, so the seven digits are stored under both types.
        backend.parser.setLocationIdentifier(loc, QStringLiteral("8503000"));
        QCOMPARE(loc.identifier(QStringLiteral("ch_sbb")), QStringLiteral("8503000"));
        QCOMPARE(loc.identifier(QStringLiteral("uic")), QStringLiteral("8503000"));

        // the own identifier first, the standard one as fallback
        QCOMPARE(backend.locationIdentifier(loc), QStringLiteral("8503000"));
        loc.setIdentifier(QStringLiteral("ch_sbb"), QStringLiteral("own"));
        QCOMPARE(backend.locationIdentifier(loc), QStringLiteral("own"));
        Location standardOnly;
        standardOnly.setIdentifier(QStringLiteral("uic"), QStringLiteral("8503000"));
        QCOMPARE(backend.locationIdentifier(standardOnly), QStringLiteral("8503000"));
        // An own identifier that is set but empty counts as absent, so the standard one is still
        // used.
        standardOnly.setIdentifier(QStringLiteral("ch_sbb"), QString());
        QCOMPARE(backend.locationIdentifier(standardOnly), QStringLiteral("8503000"));
        QVERIFY(backend.locationIdentifier(Location()).isEmpty());

        TestHafasBackend explicitType;
        configure(explicitType, QJsonObject {{QStringLiteral("locationIdentifierType"), QStringLiteral("sbb")}},
                  QStringLiteral("ch_sbb"));
        QCOMPARE(explicitType.effectiveLocationIdentifierType(), QStringLiteral("sbb"));
        // no standard type: nothing to fall back on
        QVERIFY(explicitType.locationIdentifier(standardOnly).isEmpty());
    }
};

VELMORA_TEST_MAIN(HafasBackendTest)

#include "tst_hafasbackend.moc"
