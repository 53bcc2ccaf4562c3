/*
 * Loads the xx_loader_ JSON configurations through Manager and checks which backends result, which
 * options reach them and what is logged. initTestCase registers the backend classes defined here
 * with BackendFactory and installs a handler that collects log output in s_messages. Every test
 * then creates its own Manager, and the first query on it performs the load. Because each load
 * logs its warnings again, expectLoaderMessages() has to run before that first query. The tests
 * reach the loaded objects through findImpl() and findLoaderBackend(), or through the public
 * Backend values.
 */
#include "testmain.h"

#include <abstractbackend.h>
#include <attribution.h>
#include <attributionlistutil.h>
#include <backend.h>
#include <backend_p.h>
#include <backendfactory_p.h>
#include <manager.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <typeinfo>

using namespace Velmora;

namespace {

/** A backend with one option of every value type the configurations use. */
class LoaderTestBackend : public AbstractBackend
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER m_name)
    Q_PROPERTY(QUrl endpoint MEMBER m_endpoint)
    Q_PROPERTY(QStringList modes MEMBER m_modes)
    Q_PROPERTY(QJsonArray rawList MEMBER m_rawList)
    Q_PROPERTY(QJsonValue headers MEMBER m_headers)
    Q_PROPERTY(QJsonObject networks MEMBER m_networks)
    Q_PROPERTY(bool flag MEMBER m_flag)
    Q_PROPERTY(QByteArray contentType MEMBER m_contentType)
    Q_PROPERTY(QString nullable MEMBER m_nullable)
    Q_PROPERTY(QString authorization MEMBER m_authorization)
public:
    // Copies what is already set at the moment of the call, so a test can tell whether the
    // identifier, the options and the time zone were in place before init() ran.
    void init() override
    {
        ++initCount;
        idAtInit = backendId();
        nameAtInit = m_name;
        timeZoneAtInit = timeZone();
    }

    QString m_name;
    QUrl m_endpoint;
    QStringList m_modes;
    QJsonArray m_rawList;
    QJsonValue m_headers;
    QJsonObject m_networks;
    // Starts as false, so a true value proves a write and a false one shows that a bad value left
    // the option untouched.
    bool m_flag = false;
    QByteArray m_contentType;
    // Starts non-empty because a null in the configuration is expected to write an empty string:
    // "preset" must be gone afterwards, which an empty start value could not show.
    QString m_nullable = QStringLiteral("preset");
    QString m_authorization;

    // This and the members below are not properties, so no configuration key can set them; only
    // init() changes them.
    int initCount = 0;
    QString idAtInit;
    QString nameAtInit;
    QTimeZone timeZoneAtInit;
};

/** Stand-ins for a base class and its specialisation, to follow the order of the factory table. */
class MgateTestBackend : public LoaderTestBackend
{
    Q_GADGET
};
// Has no Q_GADGET, so it adds no meta-object of its own and is registered with that of
// MgateTestBackend. The two classes can still be told apart by typeid.
class DbTestBackend : public MgateTestBackend
{ };

/** A backend that is a QObject too, so its AbstractBackend part does not start at its own address. */
class QObjectTestBackend
    : public QObject
    , public AbstractBackend
{
    Q_OBJECT
};

QStringList s_messages;
// The handler that was active before recordMessage was installed. Qt Test matches ignoreMessage()
// expectations in its own handler, so messages must be passed on to it.
QtMessageHandler s_previousHandler = nullptr;

// Stores the message first and then forwards it, so the tests can inspect the log while expected
// warnings are still consumed by Qt Test.
void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    s_messages.push_back(message);
    s_previousHandler(type, context, message);
}

/** What loading the test configurations logs, once per Manager. */
void expectLoaderMessages()
{
    // Each call registers one expected warning, and a test fails if one of them never arrives. The
    // anchors force the pattern to cover the whole message, since an unanchored expression would
    // also accept a longer text that merely contains it.
    const auto expect = [](const QString &pattern) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')));
    };
    // objectName is a real property of QObject, yet it is expected to be reported as unknown:
    // options must not reach the QObject part of a backend.
    for (const auto key : {"supportedOutputFormats", "auth", "token", "checksumSalt", "objectName"}) {
        expect(QStringLiteral("Unknown backend setting: \"%1\"").arg(QLatin1String(key)));
    }
    for (const auto key : {"endpoint", "flag", "authorization"}) {
        expect(
            QStringLiteral("Invalid backend setting: \"%1\" in \"xx_loader_wrongtypes.json\"").arg(QLatin1String(key)));
    }
    // The two file names differ, so a single failed certificate load cannot satisfy both
    // expectations. The end of each message is left open.
    expect(QStringLiteral("Failed to open CA certificate file \"xx-missing.pem\" .*"));
    expect(QStringLiteral("Failed to open CA certificate file \"xx-missing-qobject.pem\" .*"));
    expect(QStringLiteral("Invalid timezone: \"Mars/Olympus_Mons\""));
    expect(QStringLiteral("Failed to parse public transport network configuration: .+ \"xx_loader_broken.json\""));
    // Each of these files causes two warnings. The first does not name the file, so the same
    // pattern is registered four times. In total one load has 5 + 3 + 2 + 1 + 1 + 8 = 20 expected
    // warnings.
    for (const auto file : {"unknowntype", "nulltype", "notype", "array"}) {
        expect(QStringLiteral("Unknown backend type: QJsonObject\\(.*\\)"));
        expect(QStringLiteral("Failed to load public transport network configuration config: \"xx_loader_%1.json\"")
                   .arg(QLatin1String(file)));
    }
}

/** Only the configurations of this test: the library may bring its own. */
std::vector<Backend> testBackends(const Manager &manager)
{
    std::vector<Backend> result;
    // Keeps the order in which the manager lists its backends; badFilesAreSkipped() compares
    // against that order. On a fresh Manager this call triggers the load.
    for (const auto &backend : manager.backends()) {
        if (backend.identifier().startsWith(QLatin1String("xx_loader_"))) {
            result.push_back(backend);
        }
    }
    return result;
}

// Returns null for an unknown identifier, so callers verify the result before using it. The caller
// does not own the object, and the tests use it only while their Manager is alive.
const AbstractBackend *findImpl(const Manager &manager, const QString &id)
{
    for (const auto &backend : manager.backends()) {
        if (backend.identifier() == id) {
            return BackendPrivate::impl(backend);
        }
    }
    return nullptr;
}

const LoaderTestBackend *findLoaderBackend(const Manager &manager, const QString &id)
{
    // Gives null both for an unknown identifier and for a backend of an unrelated class. Classes
    // derived from LoaderTestBackend pass as well, so this cannot tell them apart; factoryOrder()
    // compares typeid for that.
    return dynamic_cast<const LoaderTestBackend *>(findImpl(manager, id));
}

} // namespace

class ManagerLoaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The registrations have to be in place before the first Manager loads, or the
        // configurations could not be matched to these classes.
        BackendFactory::registerTestBackend<LoaderTestBackend>("loaderTest");
        BackendFactory::registerTestBackend<QObjectTestBackend>("qobjectTest");
        BackendFactory::registerTestBackend("hafasMgate", &BackendFactory::create<MgateTestBackend>,
                                            &MgateTestBackend::staticMetaObject);
        // The creation function and the meta-object are passed separately here because the created
        // class and the class describing its properties differ.
        BackendFactory::registerTestBackend("deutschebahn", &BackendFactory::create<DbTestBackend>,
                                            &MgateTestBackend::staticMetaObject);
        // As if these classes did not exist, whether or not the library has them by now.
        BackendFactory::registerTestBackend("oebb", nullptr, nullptr);
        BackendFactory::registerTestBackend("navitia", nullptr, nullptr);
        s_previousHandler = qInstallMessageHandler(recordMessage);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(s_previousHandler);
        BackendFactory::clearTestBackends();
    }

    // Runs before every test function and every data row, so s_messages holds only what the
    // current one logged.
    void init() { s_messages.clear(); }

    void loadsOnFirstUseOnly()
    {
        Manager manager;
        // Checked before any expectation is registered: constructing a Manager must not load
        // anything yet.
        QVERIFY(s_messages.isEmpty());

        expectLoaderMessages();
        const auto first = testBackends(manager);
        // Without this, two empty results would pass the comparisons below.
        QVERIFY(!first.empty());
        // Taken after the first load. Unexpected warnings alone would not fail the test, so a
        // repeated scan is caught by this count growing.
        const auto messageCount = s_messages.size();

        // No second scan: nothing logged again, the same backend objects.
        const auto second = testBackends(manager);
        QCOMPARE(s_messages.size(), messageCount);
        QCOMPARE(second.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i) {
            // The Backend values are separate copies, so the implementation pointers are compared
            // to show that both calls refer to the same objects.
            QCOMPARE(BackendPrivate::impl(second[i]), BackendPrivate::impl(first[i]));
        }
    }

    void badFilesAreSkipped()
    {
        Manager manager;
        expectLoaderMessages();
        QStringList ids;
        for (const auto &backend : testBackends(manager)) {
            ids.push_back(backend.identifier());
        }
        const QStringList expected {
            QStringLiteral("xx_loader_attributed"),  QStringLiteral("xx_loader_badtz"),
            QStringLiteral("xx_loader_db"),          QStringLiteral("xx_loader_dup"),
            QStringLiteral("xx_loader_oebb"),        QStringLiteral("xx_loader_options"),
            QStringLiteral("xx_loader_proprietary"), QStringLiteral("xx_loader_qobject"),
            QStringLiteral("xx_loader_secrets"),     QStringLiteral("xx_loader_wrongtypes"),
        };
        // Compares content and order. The broken, unknowntype, nulltype, notype and array files
        // must give no entry, while badtz and wrongtypes still load despite their bad values.
        QCOMPARE(ids, expected);
    }

    void sortedByIdentifier()
    {
        Manager manager;
        expectLoaderMessages();
        const auto &backends = manager.backends();
        // Covers the library's own backends too, not just those of this test. Equal neighbours
        // would pass here; firstFileOfAnIdentifierWins() checks for duplicates.
        QVERIFY(std::is_sorted(backends.begin(), backends.end(), [](const Backend &lhs, const Backend &rhs) {
            return lhs.identifier() < rhs.identifier();
        }));
        // The property form keeps the order.
        const auto list = manager.property("backends").toList();
        // Equal sizes are established first because the loop indexes both lists with the same i.
        QCOMPARE(list.size(), static_cast<qsizetype>(backends.size()));
        for (qsizetype i = 0; i < list.size(); ++i) {
            QCOMPARE(list.at(i).value<Backend>().identifier(), backends[i].identifier());
        }
    }

    void factoryOrder_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("className");
        QTest::newRow("specialised class before its base")
            << QStringLiteral("xx_loader_db") << QByteArray(typeid(DbTestBackend).name());
        // "oebb" was registered with a null function and a null meta-object, so the lookup has to
        // move on and end at MgateTestBackend.
        QTest::newRow("missing specialised class: the base")
            << QStringLiteral("xx_loader_oebb") << QByteArray(typeid(MgateTestBackend).name());
        QTest::newRow("key outside the table")
            << QStringLiteral("xx_loader_options") << QByteArray(typeid(LoaderTestBackend).name());
        QTest::newRow("QObject-based class")
            << QStringLiteral("xx_loader_qobject") << QByteArray(typeid(QObjectTestBackend).name());
    }

    void factoryOrder()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, className);
        Manager manager;
        expectLoaderMessages();
        const auto impl = findImpl(manager, id);
        // Must precede the typeid below, which throws std::bad_typeid when given a dereferenced
        // null pointer.
        QVERIFY(impl);
        // Compares the exact dynamic type. A dynamic_cast to MgateTestBackend would also accept a
        // DbTestBackend. The spelling of typeid names depends on the compiler, but both sides come
        // from the same one.
        QCOMPARE(QByteArray(typeid(*impl).name()), className);
        QCOMPARE(impl->backendId(), id);
    }

    void optionsWritten()
    {
        Manager manager;
        expectLoaderMessages();
        const auto backend = findLoaderBackend(manager, QStringLiteral("xx_loader_options"));
        QVERIFY(backend);
        QCOMPARE(backend->m_name, QStringLiteral("Options"));
        // A string for a URL property arrives parsed.
        QCOMPARE(backend->m_endpoint, QUrl(QStringLiteral("https://example.test/api?x=1")));
        // Arrays: a string list for a string-list property (non-strings empty), else the array unchanged.
        QCOMPARE(backend->m_modes, (QStringList {QStringLiteral("BUS"), QString(), QStringLiteral("TRAM")}));
        // The elements keep their own JSON types: a string, a number and a boolean. The extra
        // parentheses stop the macro from splitting its arguments at the commas inside the braces.
        QCOMPARE(backend->m_rawList, (QJsonArray {QStringLiteral("a"), 1, true}));
        QCOMPARE(backend->m_headers, QJsonValue(QJsonArray {QStringLiteral("x"), QStringLiteral("y")}));
        QCOMPARE(backend->m_networks, (QJsonObject {{QStringLiteral("a"), QJsonObject {{QStringLiteral("b"), 1}}}}));
        QCOMPARE(backend->m_flag, true);
        QCOMPARE(backend->m_contentType, QByteArray("text/xml"));
        // null writes the default value.
        QCOMPARE(backend->m_nullable, QString());

        QCOMPARE(backend->timeZone(), QTimeZone("Europe/Berlin"));
        QCOMPARE(backend->supportedLanguages(), (QStringList {QStringLiteral("de"), QStringLiteral("en")}));
        QCOMPARE(backend->attribution().name(), QStringLiteral("Options Data"));
        QCOMPARE(backend->attribution().license(), QStringLiteral("CC-BY-4.0"));

        // init() runs once, after everything else was set.
        QCOMPARE(backend->initCount, 1);
        QCOMPARE(backend->idAtInit, QStringLiteral("xx_loader_options"));
        QCOMPARE(backend->nameAtInit, QStringLiteral("Options"));
        QCOMPARE(backend->timeZoneAtInit, QTimeZone("Europe/Berlin"));

        // The public description comes from the same document.
        const auto it = std::find_if(manager.backends().begin(), manager.backends().end(), [](const Backend &b) {
            return b.identifier() == QLatin1String("xx_loader_options");
        });
        // Differs on purpose from the option value "Options" checked above, so mixing up the two
        // names would show. The iterator can be dereferenced because the same identifier was
        // already found at the start of this test.
        QCOMPARE(it->name(), QStringLiteral("Options test"));
        // One kind of coverage is filled and the other empty, which shows that areas are not
        // copied from one kind to another.
        QVERIFY(!it->coverageArea(CoverageArea::Regular).isEmpty());
        QVERIFY(it->coverageArea(CoverageArea::Realtime).isEmpty());
    }

    void writeOnlyOptionsAreFound()
    {
        // customCaCertificate has no reader; its setter runs (and reports the missing file) instead of
        // the option being taken for an unknown one.
        Manager manager;
        expectLoaderMessages();
        // This lookup triggers the load, so it must come before the log is inspected.
        QVERIFY(findLoaderBackend(manager, QStringLiteral("xx_loader_options")));
        // contains() compares whole strings, so this text has to match the wording expected in
        // expectLoaderMessages() exactly. That the setter ran is shown by the expected warning
        // about xx-missing.pem.
        QVERIFY(!s_messages.contains(QStringLiteral("Unknown backend setting: \"customCaCertificate\"")));
    }

    void badValuesAreIgnored()
    {
        Manager manager;
        expectLoaderMessages();
        const auto backend = findLoaderBackend(manager, QStringLiteral("xx_loader_wrongtypes"));
        QVERIFY(backend);
        // A valid option next to the invalid ones is still written, so one bad value does not
        // discard the rest.
        QCOMPARE(backend->m_name, QStringLiteral("Still loaded"));
        QVERIFY(backend->m_endpoint.isEmpty());
        QCOMPARE(backend->m_flag, false);
        QVERIFY(backend->m_authorization.isEmpty());

        const auto badTimeZone = findLoaderBackend(manager, QStringLiteral("xx_loader_badtz"));
        QVERIFY(badTimeZone);
        // An unknown zone name leaves the time zone invalid instead of replacing it with another
        // one, and the backend is still created.
        QVERIFY(!badTimeZone->timeZone().isValid());
        QCOMPARE(badTimeZone->m_name, QStringLiteral("Bad time zone"));
    }

    void credentialsNeverLogged()
    {
        Manager manager;
        expectLoaderMessages();
        const auto backend = findLoaderBackend(manager, QStringLiteral("xx_loader_secrets"));
        QVERIFY(backend);
        // Proves that the value was really read; otherwise its absence from the log would mean
        // nothing.
        QCOMPARE(backend->m_authorization, QStringLiteral("SECRET-AUTHORIZATION"));
        QVERIFY(!s_messages.isEmpty());
        for (const auto &message : std::as_const(s_messages)) {
            // Looks for the common part of the marker in every message of this load, whichever
            // configuration caused it, and prints the offending message on failure.
            QVERIFY2(!message.contains(QLatin1String("SECRET")), qPrintable(message));
        }
    }

    void qobjectBackendKeepsItsObject()
    {
        Manager manager;
        expectLoaderMessages();
        const auto impl = findImpl(manager, QStringLiteral("xx_loader_qobject"));
        // AbstractBackend is the second base, so its address differs from that of the whole
        // object. dynamic_cast adjusts the pointer, which a reinterpreting cast would not do.
        const auto backend = dynamic_cast<const QObjectTestBackend *>(impl);
        QVERIFY(backend);
        // Written neither into the QObject part nor over the AbstractBackend part.
        QVERIFY(backend->objectName().isEmpty());
        QCOMPARE(backend->backendId(), QStringLiteral("xx_loader_qobject"));
    }

    void firstFileOfAnIdentifierWins()
    {
        QString first;
        QDirIterator it(QStringLiteral(":/org.zanthe.velmora/networks"), {QStringLiteral("*.json")}, QDir::Files);
        while (it.hasNext() && first.isEmpty()) {
            it.next();
            // baseName() ends at the first dot, so names such as xx_loader_dup.a.json and
            // xx_loader_dup.b.json both count as xx_loader_dup.
            if (it.fileInfo().baseName() == QLatin1String("xx_loader_dup")) {
                // Keeps the full name of the first match, which also ends the loop. The
                // configuration is expected to carry its own file name as the name option, so the
                // backend reveals which file it came from.
                first = it.fileName();
            }
        }
        // Without a match, the name comparison at the end would be made against an empty string.
        QVERIFY(!first.isEmpty());

        Manager manager;
        expectLoaderMessages();
        const auto backends = testBackends(manager);
        QCOMPARE(std::count_if(backends.begin(), backends.end(),
                               [](const Backend &b) { return b.identifier() == QLatin1String("xx_loader_dup"); }),
                 1);
        const auto backend = findLoaderBackend(manager, QStringLiteral("xx_loader_dup"));
        QVERIFY(backend);
        QCOMPARE(backend->m_name, first);
    }

    void configuredAttributions()
    {
        Manager manager;
        expectLoaderMessages();
        QStringList names;
        // No backend was queried before this, so asking for attributions must trigger the load as
        // well.
        for (const auto &attribution : manager.attributions()) {
            names.push_back(attribution.name());
        }
        QVERIFY(names.contains(QStringLiteral("Options Data")));
        QVERIFY(names.contains(QStringLiteral("Another Open Source")));
        // Proprietary data is attributed to nobody.
        QVERIFY(!names.contains(QStringLiteral("Closed Data Corp")));
        const auto &list = manager.attributions();
        // Uses the library's own comparison, so the check follows the order it defines instead of
        // repeating it here.
        QVERIFY(std::is_sorted(list.begin(), list.end(), &AttributionListUtil::lessThan));
        QCOMPARE(manager.property("attributions").toList().size(), static_cast<qsizetype>(list.size()));
    }
};

VELMORA_TEST_MAIN(ManagerLoaderTest)

#include "tst_managerloader.moc"
