/*
 * Checks the embedded network configurations twice over: as JSON, against the format rules held
 * here, and as backends, against what Manager built from them. initTestCase comes first: it reads
 * the files, makes the manager load them while a message recorder is installed, and looks up one
 * probe backend per type key. everyFile then takes a row per file and compares the loaded backend
 * with its JSON and with the probe of the same type. The remaining tests look at the recorded
 * messages, the order of identifiers and fixed totals over the whole set.
 */
#include "networkconfigurations.h"
#include "testmain.h"

#include <abstractbackend.h>
#include <attribution.h>
#include <backend.h>
#include <backend_p.h>
#include <coveragearea.h>
#include <geojson.h>
#include <location.h>
#include <manager.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <map>
#include <typeinfo>

using namespace Velmora;

namespace {

/** What loading the configurations logged. */
QStringList s_loadMessages;
// The handler that was active before the recorder went in. recordMessage passes messages on to it,
// and initTestCase puts it back after loading.
QtMessageHandler s_previousHandler = nullptr;

// Keeps warnings and anything more severe; debug and info messages are left out of the record. All
// of them still reach the previous handler, so the test output loses nothing.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        s_loadMessages.push_back(message);
    }
    s_previousHandler(type, context, message);
}

/** The probe configurations of this test: one per "type" key, without options. */
QString probeId(const QString &typeKey)
{
    // The key "efa" gives "xx_probe_efa".
    return QLatin1String("xx_probe_") + typeKey;
}

// everyFile fails on a top-level key outside this list, so a new key in the files has to be added
// here as well.
const QStringList knownTopLevelKeys = {
    QStringLiteral("ZanPlugin"),          QStringLiteral("type"),        QStringLiteral("options"),
    QStringLiteral("coverage"),           QStringLiteral("attribution"), QStringLiteral("timezone"),
    QStringLiteral("supportedLanguages"), QStringLiteral("comment")};

// The order matters: checkCoverage casts a position in this list to CoverageArea::Type, so
// "regularCoverage" stands for the value 1. Reordering the list would ask the loaded backend for
// the wrong tier.
const QStringList coverageTiers = {QStringLiteral("realtimeCoverage"), QStringLiteral("regularCoverage"),
                                   QStringLiteral("anyCoverage")};

/** An option of an embedded configuration that no backend class takes; loading reports it and goes on. */
const QStringList expectedUnknownSettings = {QStringLiteral("supportedOutputFormats")};

/** Whether the network answers everywhere (the region "UN"). */
bool isWorldwide(const QJsonObject &config)
{
    // One tier that names "UN" is enough, whatever the others say. Without a coverage object there
    // is nothing to visit and the answer is false.
    const auto coverage = config.value(QLatin1String("coverage")).toObject();
    for (auto it = coverage.begin(); it != coverage.end(); ++it) {
        if (it.value().toObject().value(QLatin1String("region")).toArray().contains(QLatin1String("UN"))) {
            return true;
        }
    }
    return false;
}

// Accepts one or more pairs of lower-case hexadecimal digits, that is, whole bytes: "0a1f" passes,
// while "0a1", "0A" and an empty or non-string value do not.
bool isHexSecret(const QJsonValue &value)
{
    static const QRegularExpression hex(QStringLiteral("^(?:[0-9a-f]{2})+$"));
    return value.isString() && hex.match(value.toString()).hasMatch();
}

} // namespace

// The tests only read what initTestCase set up, so they do not depend on one another's order and
// can be run singly.
class NetworkConfigurationsTest : public QObject
{
    Q_OBJECT

    Manager m_manager;
    // The data rows carry positions in this vector, so it must stay unchanged once initTestCase
    // has filled it.
    std::vector<Test::NetworkConfiguration> m_configurations;
    /** The backend the factory builds for a file that sets only that "type" key, by key. */
    std::map<QString, const AbstractBackend *> m_probes;

    /** The loaded backend of that identifier; an empty one when the file was not loaded. */
    Backend loadedBackend(const QString &id) const
    {
        const auto &backends = m_manager.backends();
        const auto it = std::find_if(backends.begin(), backends.end(),
                                     [&id](const Backend &backend) { return backend.identifier() == id; });
        return it != backends.end() ? *it : Backend();
    }

    // The pointer is used after the temporary Backend is gone, so it counts on the manager's own
    // entry keeping the implementation alive.
    const AbstractBackend *loaded(const QString &id) const { return BackendPrivate::impl(loadedBackend(id)); }

    /** Number of embedded files for which @p predicate holds. */
    int countFiles(const std::function<bool(const QJsonObject &)> &predicate) const
    {
        return int(std::count_if(m_configurations.begin(), m_configurations.end(),
                                 [&predicate](const auto &entry) { return predicate(entry.config); }));
    }

private Q_SLOTS:
    // A failure here stops the whole run, since Qt Test skips the test functions when initTestCase
    // fails. The others may thus take a non-empty file list and a probe for each type key for
    // granted.
    void initTestCase()
    {
        m_configurations = Test::embeddedNetworkConfigurations();
        QVERIFY(!m_configurations.empty());

        s_previousHandler = qInstallMessageHandler(recordMessage);
        // The result is dropped on purpose: the call is there to trigger loading while the
        // recorder is installed. An earlier call to the manager would load the configurations
        // unrecorded and leave loadingLogsNoSurprises with nothing to check.
        m_manager.backends();
        qInstallMessageHandler(s_previousHandler);

        // The factory builds a class for every key.
        for (const auto &key : Test::backendTypeKeys()) {
            const auto probe = loaded(probeId(key));
            QVERIFY2(probe, qPrintable(key));
            m_probes.emplace(key, probe);
        }
    }

    /** Loading logs nothing but the options no class takes. */
    void loadingLogsNoSurprises()
    {
        // Captures the option name between the quotes, which is then looked up in
        // expectedUnknownSettings. A warning with any other wording fails, even if it mentions an
        // expected option.
        static const QRegularExpression unknownSetting(QStringLiteral("^Unknown backend setting: \"(.*)\"$"));
        for (const auto &message : std::as_const(s_loadMessages)) {
            const auto match = unknownSetting.match(message);
            QVERIFY2(match.hasMatch() && expectedUnknownSettings.contains(match.captured(1)), qPrintable(message));
        }
    }

    void everyFile_data()
    {
        QTest::addColumn<int>("index");
        for (std::size_t i = 0; i < m_configurations.size(); ++i) {
            // Naming the row after the identifier makes a failure point at its file and lets a
            // single network be run by name.
            QTest::newRow(qPrintable(m_configurations[i].id)) << int(i);
        }
    }

    void everyFile()
    {
        QFETCH(int, index);
        const auto &entry = m_configurations[std::size_t(index)];
        const auto &config = entry.config;
        // Comes first because a file that failed to parse would read as an empty object, and the
        // checks below would then report missing keys instead of the real cause.
        QCOMPARE(entry.parseError, QJsonParseError::NoError);

        for (auto it = config.begin(); it != config.end(); ++it) {
            QVERIFY2(knownTopLevelKeys.contains(it.key()), qPrintable(it.key()));
        }

        // Lower case: a country code, "un" or "eu", then an optional region part and a short name.
        static const QRegularExpression idPattern(QStringLiteral("^(?:[a-z]{2})(?:_[a-z0-9]+)+$"));
        // At least one part must follow the two letters: "de_by_abc" passes, while "de", "de_" and
        // "DE_abc" fail.
        QVERIFY2(idPattern.match(entry.id).hasMatch(), qPrintable(entry.id));

        const auto plugin = config.value(QLatin1String("ZanPlugin")).toObject();
        QVERIFY(!plugin.value(QLatin1String("Name")).toString().isEmpty());
        QVERIFY(!plugin.value(QLatin1String("Description")).toString().isEmpty());

        const auto type = config.value(QLatin1String("type")).toObject();
        QVERIFY(!type.isEmpty());
        for (auto it = type.begin(); it != type.end(); ++it) {
            QVERIFY2(Test::backendTypeKeys().contains(it.key()), qPrintable(it.key()));
            // The value has to be the JSON literal true; a key switched off with false fails here
            // instead of being ignored.
            QCOMPARE(it.value(), QJsonValue(true));
        }
        const auto typeKey = Test::primaryTypeKey(config);
        QVERIFY(!typeKey.isEmpty());

        // One time zone and language list for the network; a worldwide service has neither.
        const auto timeZone = config.value(QLatin1String("timezone")).toString();
        // A network that is not worldwide must give a valid zone. A worldwide one may leave it
        // out, but a zone it does give is still validated.
        if (!timeZone.isEmpty() || !isWorldwide(config)) {
            QVERIFY2(!timeZone.isEmpty() && QTimeZone(timeZone.toUtf8()).isValid(), qPrintable(timeZone));
        }
        const auto languages = config.value(QLatin1String("supportedLanguages")).toArray();
        // Holds in both directions: a worldwide service with languages fails just as a regional
        // one without them does.
        QCOMPARE(languages.isEmpty(), isWorldwide(config));
        for (const auto &language : languages) {
            QVERIFY(!language.toString().isEmpty());
        }

        const auto attribution = config.value(QLatin1String("attribution"));
        // Attribution is optional, but once the key is present it needs a name and a licence, so
        // an empty object is not accepted.
        if (!attribution.isUndefined()) {
            const auto value = Attribution::fromJson(attribution.toObject());
            QVERIFY(!value.name().isEmpty());
            QVERIFY(value.hasLicense());
        }

        checkCoverage(entry);
        checkSecretsFormat(config.value(QLatin1String("options")).toObject());
        // QVERIFY and QCOMPARE return only from the function they stand in. A failure inside the
        // two helpers would otherwise let this function carry on with the loaded backend.
        if (QTest::currentTestFailed()) {
            return;
        }

        // The class of the first key set, as a file with only that key gets.
        const auto impl = loaded(entry.id);
        QVERIFY(impl);
        // typeid on the dereferenced pointers compares the concrete classes behind
        // AbstractBackend. The map lookup with at() relies on initTestCase having stored a probe
        // for each of backendTypeKeys().
        QVERIFY2(typeid(*impl) == typeid(*m_probes.at(typeKey)), qPrintable(typeKey));
        QCOMPARE(impl->backendId(), entry.id);
        QCOMPARE(impl->timeZone(), timeZone.isEmpty() ? QTimeZone() : QTimeZone(timeZone.toUtf8()));
        // Compares the number of languages, not the codes themselves.
        QCOMPARE(impl->supportedLanguages().size(), languages.size());

        const auto backend = loadedBackend(entry.id);
        QCOMPARE(backend.name(), plugin.value(QLatin1String("Name")).toString());
        const auto endpoint = config.value(QLatin1String("options")).toObject().value(QLatin1String("endpoint"));
        // Without an endpoint, or without options at all, the backend is expected to count as
        // secure; with one, the scheme decides, so "http" must give false.
        const bool secure = endpoint.isUndefined() || QUrl(endpoint.toString()).scheme() == QLatin1String("https");
        QCOMPARE(backend.isSecure(), secure);
    }

    void identifiersAreSortedAndUnique()
    {
        const auto &backends = m_manager.backends();
        QVERIFY(!backends.empty());
        // The strict comparison of neighbours proves both properties at once: two equal
        // identifiers next to each other fail just like a wrong order.
        for (std::size_t i = 1; i < backends.size(); ++i) {
            QVERIFY2(backends[i - 1].identifier() < backends[i].identifier(), qPrintable(backends[i].identifier()));
        }
    }

    void countsByType_data()
    {
        QTest::addColumn<QString>("typeKey");
        QTest::addColumn<int>("expected");
        // These counts add up to 68, the total that keyCounts expects for "type". Adding or
        // removing a file therefore means changing both tables, and a 0 turns into a failure as
        // soon as a file of that type appears.
        const std::pair<const char *, int> counts[] = {
            {"hafasMgate", 26},
            {"deutschebahn", 0},
            {"oebb", 1},
            {"hafasQuery", 2},
            {"efa", 20},
            {"ivvass", 0},
            {"a11y_cloud", 0},
            {"otpGraphQl", 6},
            {"otpRest", 7},
            {"navitia", 0},
            {"openJourneyPlanner", 2},
            {"motis", 0},
            {"gbfs", 1},
            {"ltglink", 1},
            {"zpcg", 1},
            {"srbijavoz", 1},
        };
        for (const auto &[key, count] : counts) {
            QTest::newRow(key) << QString::fromLatin1(key) << count;
        }
    }

    void countsByType()
    {
        QFETCH(QString, typeKey);
        QFETCH(int, expected);
        // A file counts once, under its primary key: one that sets both "oebb" and "hafasMgate"
        // belongs to the "oebb" row and not to the 26 of "hafasMgate".
        const int actual =
            countFiles([&typeKey](const QJsonObject &config) { return Test::primaryTypeKey(config) == typeKey; });
        QCOMPARE(actual, expected);
        // The operators' classes extend the HAFAS mgate one, and their files say so.
        if (typeKey == QLatin1String("deutschebahn") || typeKey == QLatin1String("oebb")) {
            QCOMPARE(countFiles([&typeKey](const QJsonObject &config) {
                         const auto type = config.value(QLatin1String("type")).toObject();
                         return type.value(typeKey).toBool() && type.value(QLatin1String("hafasMgate")).toBool();
                     }),
                     expected);
        }
    }

    void keyCounts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("expected");
        const std::pair<const char *, int> counts[] = {
            {"ZanPlugin", 68},          {"type", 68},       {"coverage", 68}, {"options", 67}, {"timezone", 67},
            {"supportedLanguages", 67}, {"attribution", 3}, {"comment", 2},
        };
        for (const auto &[key, count] : counts) {
            QTest::newRow(key) << QString::fromLatin1(key) << count;
        }
    }

    void keyCounts()
    {
        QFETCH(QString, key);
        QFETCH(int, expected);
        // Counts the presence of the key, whatever its value, so an empty object or array is
        // included.
        QCOMPARE(countFiles([&key](const QJsonObject &config) { return config.contains(key); }), expected);
    }

private:
    // Checks the coverage tiers of one file as JSON and, where a geometry file exists, against the
    // loaded backend. A failure returns from here alone, so the caller has to ask
    // currentTestFailed().
    void checkCoverage(const Test::NetworkConfiguration &entry)
    {
        static const QRegularExpression regionPattern(QStringLiteral("^[A-Z]{2}(?:-[A-Z0-9]{1,3})?$"));
        const auto coverage = entry.config.value(QLatin1String("coverage")).toObject();
        QVERIFY(!coverage.isEmpty());
        // Identifiers starting with "un_" or "eu_" name no single country, so the country check at
        // the end is satisfied from the start.
        bool countryCovered = entry.id.startsWith(QLatin1String("un_")) || entry.id.startsWith(QLatin1String("eu_"));
        for (auto it = coverage.begin(); it != coverage.end(); ++it) {
            QVERIFY2(coverageTiers.contains(it.key()), qPrintable(it.key()));
            const auto area = it.value().toObject();
            const auto regions = area.value(QLatin1String("region")).toArray();
            // Every area names its regions, also where a geometry file draws it.
            QVERIFY(!regions.isEmpty());
            for (const auto &region : regions) {
                const auto code = region.toString();
                QVERIFY2(regionPattern.match(code).hasMatch() || code == QLatin1String("UN"), qPrintable(code));
                // Compares the country part alone: "DE-BY" becomes "de" and matches the identifier
                // "de_abc". One match in any tier is enough.
                countryCovered = countryCovered || code.left(2).toLower() == entry.id.left(2);
            }

            const auto areaFile = area.value(QLatin1String("areaFile")).toString();
            // An area described by regions alone has no polygons to compare with; go on to the
            // next tier.
            if (areaFile.isEmpty()) {
                continue;
            }
            QFile file(QLatin1String(":/org.zanthe.velmora/networks/geometry/") + areaFile);
            QVERIFY2(file.open(QFile::ReadOnly), qPrintable(areaFile));
            const auto polygons = GeoJson::readOuterPolygons(QJsonDocument::fromJson(file.readAll()).object());
            QVERIFY(!polygons.empty());
            for (const auto &polygon : polygons) {
                const auto box = polygon.boundingRect();
                QVERIFY(box.isValid());
                // x is the longitude and y the latitude, in degrees, so swapped coordinates show
                // up here once a longitude exceeds 90. isValid() has already ruled out boxes
                // without width or height.
                QVERIFY(box.left() >= -180 && box.right() <= 180 && box.top() >= -90 && box.bottom() <= 90);
            }

            // The loaded area follows the polygons: their centre is covered, a point far outside is not.
            const auto backend = loadedBackend(entry.id);
            // No backend means nothing to compare; everyFile fails on the missing implementation
            // itself.
            if (backend.identifier().isEmpty()) {
                continue;
            }
            const auto tier = CoverageArea::Type(coverageTiers.indexOf(it.key()));
            const auto loadedArea = backend.coverageArea(tier);
            // This needs a first polygon whose box centre lies inside the covered area; a strongly
            // curved shape would not do.
            const auto centre = polygons.front().boundingRect().center();
            Location inside;
            inside.setCoordinate(float(centre.y()), float(centre.x()));
            QVERIFY(loadedArea.coversLocation(inside));
            Location outside;
            // The point on the opposite side of the globe, with the longitude kept within 180
            // degrees: a centre at latitude 48, longitude 11 gives -48 and -169.
            outside.setCoordinate(float(-centre.y()), float(centre.x() > 0 ? centre.x() - 180 : centre.x() + 180));
            QVERIFY(!loadedArea.coversLocation(outside));
        }
        // The identifier's country is among the covered ones.
        QVERIFY2(countryCovered, qPrintable(entry.id));
    }

    /** Salts are hexadecimal digits and access ids are there; their values are never printed. */
    void checkSecretsFormat(const QJsonObject &options)
    {
        for (const auto key : {"micMacSalt", "checksumSalt"}) {
            if (options.contains(QLatin1String(key))) {
                // The failure message is the option's name. QCOMPARE would print the value, which
                // is why the secrets go through QVERIFY.
                QVERIFY2(isHexSecret(options.value(QLatin1String(key))), key);
            }
        }
        if (options.contains(QLatin1String("auth"))) {
            const auto auth = options.value(QLatin1String("auth")).toObject();
            const auto authType = auth.value(QLatin1String("type")).toString();
            QVERIFY(authType == QLatin1String("AID") || authType == QLatin1String("USER"));
            QVERIFY(!auth.value(QLatin1String("aid")).toString().isEmpty());
            // "aid" is required for both types, whereas "user" must be there for "USER" and must
            // be absent for "AID".
            QCOMPARE(auth.contains(QLatin1String("user")), authType == QLatin1String("USER"));
        }
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included below.
VELMORA_TEST_MAIN(NetworkConfigurationsTest)

#include "tst_networkconfigurations.moc"
