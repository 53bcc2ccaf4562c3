/*
 * Tests the backend base class through a small subclass: options written by name, language choice,
 * user agent, TLS settings and the dump of requests and replies to disk. Before each test
 * VELMORA_LOG_DIR is pointed at a path in a fresh temporary directory; afterwards process-wide
 * settings are put back. Certificates are generated once per run, and the tests that need them
 * skip when that fails. Dump tests call logRequest or logReply, then list the files and split each
 * name into time stamp and suffix. Replies are fetched from an HTTP server started in the test, so
 * the backend gets real QNetworkReply objects.
 */
#include "httpserver.h"
#include "testmain.h"

#include <abstractbackend.h>
#include <asynctask.h>
#include <location.h>
#include <urlqueryutil_p.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QMetaProperty>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QResource>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <memory>

using namespace Velmora;
using namespace Velmora::Test;

namespace Velmora {

/** A request type as the real ones are: a gadget with a static toJson. */
class DumpTestRequest
{
    Q_GADGET
public:
    QString name;
    static QJsonObject toJson(const DumpTestRequest &request)
    {
        return QJsonObject {{QStringLiteral("name"), request.name}, {QStringLiteral("maximumResults"), 12}};
    }
};

// Lives in the library's namespace so that the tests can see it stripped: files are named
// DumpTestReply, without Velmora. Q_OBJECT is needed, as the meta-object would otherwise be
// QObject's and report that name.
class DumpTestReply : public QObject
{
    Q_OBJECT
};

} // namespace Velmora

/** A reply type without namespace keeps its whole class name. */
class PlainDumpReply : public QObject
{
    Q_OBJECT
};

namespace {

/** A backend with an option of its own and declared secrets. */
class TestBackend : public AbstractBackend
{
    Q_GADGET
    Q_PROPERTY(QString apiKey MEMBER m_apiKey)
public:
    QString m_apiKey;
    QStringList extraCredentials;

protected:
    QStringList credentials() const override
    {
        // The key is appended even when it is unset. Dump tests that never set it thus hand over
        // an empty credential and still expect exact file contents, so the masking must pass over
        // empty entries.
        auto result = extraCredentials;
        result.push_back(m_apiKey);
        return result;
    }
};

void setLogDir(const QString &dir)
{
    qputenv("VELMORA_LOG_DIR", dir.toLocal8Bit());
}

QStringList dumpFiles(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

QByteArray readFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QFile::ReadOnly)) {
        // A file that cannot be opened reads as empty, so a missing dump shows up as a failed
        // comparison with the expected content.
        return {};
    }
    return f.readAll();
}

/** Time stamp and the rest of a dump file name. */
QPair<QString, QString> splitDumpName(const QString &fileName)
{
    // The stamp has fixed-width digits and ends at the first hyphen; the rest may hold more
    // hyphens. For example 12345678T123456.789-DumpTestReply-4-http-reply.txt splits into
    // 12345678T123456.789 and DumpTestReply-4-http-reply.txt. A name that does not match gives two
    // empty strings.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{8}T\\d{6}\\.\\d{3})-(.+)$"));
    const auto match = pattern.match(fileName);
    if (!match.hasMatch()) {
        return {};
    }
    return {match.captured(1), match.captured(2)};
}

bool runTool(const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished is also false when the program could not start, so this one condition covers
    // a missing tool, a run over 60 seconds, a crash and a non-zero exit code.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << process.readAll();
        return false;
    }
    return true;
}

/** Fetches @p path from the server; the reply is finished and its body read. */
struct FetchedReply
{
    // Must stay declared before reply. The manager is the parent of its replies and members are
    // destroyed in reverse order, so the reply goes first; the other way round it would be deleted
    // twice.
    QNetworkAccessManager nam;
    std::unique_ptr<QNetworkReply> reply;
    QByteArray body;

    // Runs the event loop until the reply finishes and returns false on timeout. An HTTP error
    // status still counts as fetched, which replyTypeName relies on with its 404.
    bool fetch(const QUrl &url)
    {
        reply.reset(nam.get(QNetworkRequest(url)));
        QSignalSpy spy(reply.get(), &QNetworkReply::finished);
        if (!spy.wait()) {
            return false;
        }
        body = reply->readAll();
        return true;
    }
};

} // namespace

class AbstractBackendTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_logDir;

    // Certificates made for this run; never stored in the repository.
    QTemporaryDir m_certDir;
    QString m_certResource;
    QSslCertificate m_caCertificate;
    QSslCertificate m_clientCertificate;
    // Empty when everything is ready. Any text makes the certificate tests skip with it as the
    // reason, instead of failing on machines that lack the tools.
    QString m_certSkipReason;

    // Makes two self-signed certificates, packs the client one with its key and the CA into a
    // PKCS#12 bundle, and registers the results as a resource. Later steps need the files of
    // earlier ones, so the first failure records a reason and returns without failing the run.
    void prepareCertificates()
    {
        const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
        const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QLatin1String("/rcc");
        if (openssl.isEmpty()) {
            m_certSkipReason = QStringLiteral("openssl not available");
            return;
        }
        if (!QFileInfo(rcc).isExecutable()) {
            m_certSkipReason = QStringLiteral("rcc not available");
            return;
        }
        const QString dir = m_certDir.path();
        const QStringList selfSigned {QStringLiteral("req"),      QStringLiteral("-x509"),  QStringLiteral("-newkey"),
                                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                                      QStringLiteral("2")};
        // The short-circuit keeps the order: the pkcs12 call reads client.key, client.pem and
        // ca.pem, which the first two calls write. The client certificate is not signed by the CA;
        // adding the CA with -certfile lets sslPkcs12 check that further certificates in a bundle
        // are picked up.
        if (!runTool(openssl,
                     selfSigned +
                         QStringList {QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                      QStringLiteral("ca.pem"), QStringLiteral("-subj"),
                                      QStringLiteral("/CN=Velmora Test CA")},
                     dir) ||
            !runTool(openssl,
                     selfSigned +
                         QStringList {QStringLiteral("-keyout"), QStringLiteral("client.key"), QStringLiteral("-out"),
                                      QStringLiteral("client.pem"), QStringLiteral("-subj"),
                                      QStringLiteral("/CN=Velmora Test Client")},
                     dir) ||
            !runTool(openssl,
                     {QStringLiteral("pkcs12"), QStringLiteral("-export"), QStringLiteral("-inkey"),
                      QStringLiteral("client.key"), QStringLiteral("-in"), QStringLiteral("client.pem"),
                      QStringLiteral("-certfile"), QStringLiteral("ca.pem"), QStringLiteral("-out"),
                      QStringLiteral("client.p12"), QStringLiteral("-passout"), QStringLiteral("pass:")},
                     dir)) {
            m_certSkipReason = QStringLiteral("openssl failed to make test certificates");
            return;
        }
        QFile broken(dir + QLatin1String("/broken.p12"));
        QFile empty(dir + QLatin1String("/empty.pem"));
        if (!broken.open(QFile::WriteOnly) || broken.write("not a PKCS#12 bundle") <= 0 ||
            !empty.open(QFile::WriteOnly)) {
            m_certSkipReason = QStringLiteral("cannot write test files");
            return;
        }
        broken.close();
        empty.close();

        // Embedded where the backend looks for them, as a resource registered at run time.
        QFile qrc(dir + QLatin1String("/certs.qrc"));
        if (!qrc.open(QFile::WriteOnly)) {
            m_certSkipReason = QStringLiteral("cannot write resource file");
            return;
        }
        // File names are relative to the qrc file, so rcc finds them beside it. The aliases are
        // the names the tests pass as option values, such as test-ca.pem.
        qrc.write("<RCC><qresource prefix=\"/org.zanthe.velmora/network-certificates\">"
                  "<file alias=\"test-ca.pem\">ca.pem</file>"
                  "<file alias=\"client.p12\">client.p12</file>"
                  "<file alias=\"broken.p12\">broken.p12</file>"
                  "<file alias=\"empty.pem\">empty.pem</file>"
                  "</qresource></RCC>");
        qrc.close();
        if (!runTool(rcc,
                     {QStringLiteral("--binary"), QStringLiteral("-o"), QStringLiteral("certs.rcc"),
                      QStringLiteral("certs.qrc")},
                     dir)) {
            m_certSkipReason = QStringLiteral("rcc failed");
            return;
        }
        // Assigned before the registration because the same path is needed to unregister later,
        // and cleared again if registering fails.
        m_certResource = dir + QLatin1String("/certs.rcc");
        if (!QResource::registerResource(m_certResource)) {
            m_certSkipReason = QStringLiteral("cannot register resource");
            m_certResource.clear();
            return;
        }
        // fromPath gives an empty list if nothing could be read, and value(0) turns that into a
        // null certificate instead of an out-of-range access.
        m_caCertificate = QSslCertificate::fromPath(dir + QLatin1String("/ca.pem")).value(0);
        m_clientCertificate = QSslCertificate::fromPath(dir + QLatin1String("/client.pem")).value(0);
        if (m_caCertificate.isNull() || m_clientCertificate.isNull()) {
            m_certSkipReason = QStringLiteral("no TLS support to read certificates");
        }
    }

    // Writes an option as a caller that only knows its name would; the lookup covers inherited
    // properties too. The gadget is passed on as an untyped pointer, so backend must really be a
    // TestBackend. True means the property exists and took the value, not that a file named by it
    // could be loaded.
    static bool writeOption(AbstractBackend &backend, const char *name, const QVariant &value)
    {
        const auto mo = &TestBackend::staticMetaObject;
        const int idx = mo->indexOfProperty(name);
        return idx >= 0 && mo->property(idx).writeOnGadget(&backend, value);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_certDir.isValid());
        // The broken bundle makes the TLS backend complain too; only our own warnings are checked.
        QLoggingCategory::setFilterRules(QStringLiteral("qt.tlsbackend.*.warning=false"));
        prepareCertificates();
    }

    void cleanupTestCase()
    {
        if (!m_certResource.isEmpty()) {
            QResource::unregisterResource(m_certResource);
        }
    }

    void init()
    {
        m_tempDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tempDir->isValid());
        // Only a path: the directory is not created here. loggingSwitch relies on that, and
        // requestDump shows that the backend creates it.
        m_logDir = m_tempDir->path() + QLatin1String("/logs");
        setLogDir(m_logDir);
    }

    // Undoes process-wide state that single tests change. It also runs after a failed check, so a
    // changed locale or application name cannot leak into the next test.
    void cleanup()
    {
        qunsetenv("VELMORA_LOG_DIR");
        QLocale::setDefault(QLocale::c());
        QCoreApplication::setApplicationName(QString());
        QCoreApplication::setApplicationVersion(QString());
    }

    // Pins the numbers behind the enumerators. The capabilities are separate bits, 0x01 to 0x20,
    // so a new one must take a free bit and leave these alone. The rest checks what a backend
    // answers before and after its setters are used.
    void enumsAndDefaults()
    {
        QCOMPARE(static_cast<int>(AbstractBackend::Capability::SecureTransport), 0x01);
        QCOMPARE(static_cast<int>(AbstractBackend::Capability::NextJourneyPaging), 0x02);
        QCOMPARE(static_cast<int>(AbstractBackend::Capability::PreviousJourneyPaging), 0x04);
        QCOMPARE(static_cast<int>(AbstractBackend::Capability::NextDeparturePaging), 0x08);
        QCOMPARE(static_cast<int>(AbstractBackend::Capability::PreviousDeparturePaging), 0x10);
        QCOMPARE(static_cast<int>(AbstractBackend::Capability::ArrivalBoards), 0x20);
        QCOMPARE(static_cast<int>(AbstractBackend::QueryType::StopoverLookup), 0);
        QCOMPARE(static_cast<int>(AbstractBackend::QueryType::JourneyLookup), 1);

        TestBackend backend;
        backend.init();
        QCOMPARE(backend.capabilities(), 0);
        QVERIFY(!backend.needsLocationQuery(Location(), AbstractBackend::JourneyLookup));
        QVERIFY(!backend.timeZone().isValid());
        QVERIFY(backend.backendId().isEmpty());
        QVERIFY(backend.attribution().isEmpty());

        backend.setBackendId(QStringLiteral("de_db"));
        backend.setTimeZone(QTimeZone("Europe/Berlin"));
        QCOMPARE(backend.backendId(), QStringLiteral("de_db"));
        QCOMPARE(backend.timeZone().id(), QByteArray("Europe/Berlin"));
    }

    void metaObject()
    {
        const auto mo = &AbstractBackend::staticMetaObject;
        QCOMPARE(mo->className(), "Velmora::AbstractBackend");
        for (const char *name : {"customCaCertificate", "pkcs12"}) {
            const int idx = mo->indexOfProperty(name);
            QVERIFY2(idx >= 0, name);
            QVERIFY(mo->property(idx).isWritable());
            QVERIFY(!mo->property(idx).isReadable());
            QCOMPARE(mo->property(idx).metaType(), QMetaType::fromType<QString>());
        }
        // Options of a backend class and the base's are written by name through the subclass's meta-object.
        QCOMPARE(TestBackend::staticMetaObject.superClass(), mo);
        QVERIFY(TestBackend::staticMetaObject.indexOfProperty("customCaCertificate") >= 0);
        TestBackend backend;
        QVERIFY(writeOption(backend, "apiKey", QStringLiteral("abc")));
        QCOMPARE(backend.m_apiKey, QStringLiteral("abc"));
    }

    // The rows show the fallbacks: the full tag or its bare language if listed, otherwise the
    // first entry, and en for an empty list. So with en and de supported, de_AT gives de and fr_FR
    // gives en.
    void preferredLanguage_data()
    {
        QTest::addColumn<QStringList>("supported");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");

        const QStringList enDe {QStringLiteral("en"), QStringLiteral("de")};
        QTest::newRow("language of region") << enDe << QStringLiteral("de_AT") << QStringLiteral("de");
        QTest::newRow("no match, first supported") << enDe << QStringLiteral("fr_FR") << QStringLiteral("en");
        QTest::newRow("nothing supported") << QStringList() << QStringLiteral("fr_FR") << QStringLiteral("en");
        QTest::newRow("exact tag") << QStringList {QStringLiteral("it"), QStringLiteral("de-CH")}
                                   << QStringLiteral("de_CH") << QStringLiteral("de-CH");
        // Tags are compared as written: de does not match DE, so the first entry is returned, with
        // its case unchanged.
        QTest::newRow("case-sensitive") << QStringList {QStringLiteral("EN"), QStringLiteral("DE")}
                                        << QStringLiteral("de_DE") << QStringLiteral("EN");
        QTest::newRow("C locale") << QStringList {QStringLiteral("nl")} << QStringLiteral("C") << QStringLiteral("nl");
    }

    void preferredLanguage()
    {
        QFETCH(QStringList, supported);
        QFETCH(QString, locale);
        QFETCH(QString, expected);

        QLocale::setDefault(QLocale(locale));
        TestBackend backend;
        backend.setSupportedLanguages(supported);
        QCOMPARE(backend.supportedLanguages(), supported);
        QCOMPARE(backend.preferredLanguage(), expected);
    }

    void userAgent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("with version") << QStringLiteral("Itinerary") << QStringLiteral("1.2.3")
                                      << QByteArray("org.zanthe.velmora/Itinerary/1.2.3");
        // With no application version set, the last part becomes 24.08.0, so the header keeps its
        // three parts. This row fails if that number changes.
        QTest::newRow("without version") << QStringLiteral("Itinerary") << QString()
                                         << QByteArray("org.zanthe.velmora/Itinerary/24.08.0");
        QTest::newRow("non-ASCII name") << QStringLiteral("Fahrplän") << QStringLiteral("2")
                                        << QStringLiteral("org.zanthe.velmora/Fahrplän/2").toUtf8();
    }

    void userAgent()
    {
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(QByteArray, expected);

        QCoreApplication::setApplicationName(name);
        QCoreApplication::setApplicationVersion(version);
        QNetworkRequest request(QUrl(QStringLiteral("https://example.org/")));
        AbstractBackend::applyUserAgent(request);
        QCOMPARE(request.rawHeader("User-Agent"), expected);
    }

    void sslDefaults()
    {
        TestBackend backend;
        QNetworkRequest request(QUrl(QStringLiteral("https://example.org/")));
        // Taken before the call, because the default CA list differs from system to system and
        // cannot be written down as a constant.
        const auto before = request.sslConfiguration();
        backend.applySslConfiguration(request);
        const auto after = request.sslConfiguration();
        QCOMPARE(after.caCertificates(), before.caCertificates());
        QVERIFY(after.localCertificate().isNull());
        QVERIFY(after.privateKey().isNull());
    }

    // A custom CA replaces the whole list: afterwards it holds this one certificate and none of
    // the system's.
    void sslCustomCa()
    {
        if (!m_certSkipReason.isEmpty()) {
            QSKIP(qPrintable(m_certSkipReason));
        }
        TestBackend backend;
        QVERIFY(writeOption(backend, "customCaCertificate", QStringLiteral("test-ca.pem")));
        QNetworkRequest request(QUrl(QStringLiteral("https://example.org/")));
        backend.applySslConfiguration(request);
        QCOMPARE(request.sslConfiguration().caCertificates(), QList<QSslCertificate> {m_caCertificate});
        QVERIFY(request.sslConfiguration().localCertificate().isNull());
    }

    void sslPkcs12_data()
    {
        QTest::addColumn<bool>("caFirst");
        QTest::newRow("bundle alone") << false;
        // With the CA set first, the bundle brings the same certificate a second time, and the
        // expected list of one shows that it is not added twice. In the other row the bundle alone
        // has to supply it.
        QTest::newRow("after custom CA") << true;
    }

    void sslPkcs12()
    {
        QFETCH(bool, caFirst);
        if (!m_certSkipReason.isEmpty()) {
            QSKIP(qPrintable(m_certSkipReason));
        }
        TestBackend backend;
        if (caFirst) {
            QVERIFY(writeOption(backend, "customCaCertificate", QStringLiteral("test-ca.pem")));
        }
        QVERIFY(writeOption(backend, "pkcs12", QStringLiteral("client.p12")));
        QNetworkRequest request(QUrl(QStringLiteral("https://example.org/")));
        backend.applySslConfiguration(request);
        const auto config = request.sslConfiguration();
        QCOMPARE(config.localCertificate(), m_clientCertificate);
        QVERIFY(!config.privateKey().isNull());
        QCOMPARE(config.privateKey().algorithm(), QSsl::Rsa);
        // The bundle's CA joins the list, once.
        QCOMPARE(config.caCertificates(), QList<QSslCertificate> {m_caCertificate});
    }

    void sslFailuresKeepSettings_data()
    {
        QTest::addColumn<QByteArray>("option");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("warning");

        QTest::newRow("missing CA file") << QByteArray("customCaCertificate") << QStringLiteral("missing.pem")
                                         << QStringLiteral("^Failed to open CA certificate file \"missing.pem\"");
        QTest::newRow("no certificate in CA file") << QByteArray("customCaCertificate") << QStringLiteral("empty.pem")
                                                   << QStringLiteral("^No certificate found in \"empty.pem\"$");
        QTest::newRow("missing bundle") << QByteArray("pkcs12") << QStringLiteral("missing.p12")
                                        << QStringLiteral("^Failed to open PKCS#12 file \"missing.p12\"");
        QTest::newRow("broken bundle") << QByteArray("pkcs12") << QStringLiteral("broken.p12")
                                       << QStringLiteral("^Failed to load PKCS#12 bundle \"broken.p12\"$");
    }

    // Loads a good bundle first, then lets a second write fail. Certificate, key and CA list must
    // still be those of the bundle, so a setter may change nothing until its file has been read
    // and found usable.
    void sslFailuresKeepSettings()
    {
        QFETCH(QByteArray, option);
        QFETCH(QString, fileName);
        QFETCH(QString, warning);
        if (!m_certSkipReason.isEmpty()) {
            QSKIP(qPrintable(m_certSkipReason));
        }

        TestBackend backend;
        QVERIFY(writeOption(backend, "pkcs12", QStringLiteral("client.p12")));
        // Must come before the write that warns. It also turns a missing warning into a failure,
        // so the message is checked, not just silenced.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        // The write itself still reports success although the file cannot be loaded, so the
        // warning is what tells the two outcomes apart.
        QVERIFY(writeOption(backend, option.constData(), fileName));

        QNetworkRequest request(QUrl(QStringLiteral("https://example.org/")));
        backend.applySslConfiguration(request);
        const auto config = request.sslConfiguration();
        QCOMPARE(config.localCertificate(), m_clientCertificate);
        QVERIFY(!config.privateKey().isNull());
        QCOMPARE(config.caCertificates(), QList<QSslCertificate> {m_caCertificate});
    }

    // The presence of the variable is the switch, not its content. With it gone, none of the log
    // calls below may warn or create anything.
    void loggingSwitch()
    {
        TestBackend backend;
        backend.setBackendId(QStringLiteral("test"));
        QVERIFY(backend.isLoggingEnabled());

        // An empty value counts as set.
        qputenv("VELMORA_LOG_DIR", QByteArray(""));
        QVERIFY(qEnvironmentVariableIsSet("VELMORA_LOG_DIR"));
        QVERIFY(backend.isLoggingEnabled());

        qunsetenv("VELMORA_LOG_DIR");
        QVERIFY(!backend.isLoggingEnabled());
        // Matches any text. A request dump announces itself with a warning, so silence is part of
        // the proof that nothing was dumped.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        DumpTestRequest request;
        DumpTestReply reply;
        QNetworkRequest netRequest(QUrl(QStringLiteral("https://example.org/")));
        backend.logRequest(request, netRequest, QByteArray("body"));
        // The null reply works here because logging is off: the call has to check the switch
        // before it touches the reply.
        backend.logReply(&reply, nullptr, QByteArray("body"));
        // The untyped forms check too; backends may call them directly.
        backend.logRequest("DumpTestRequest", QJsonObject(), netRequest, QByteArray("body"));
        backend.logReply("DumpTestReply", nullptr, QByteArray("body"));
        QVERIFY(!QFileInfo::exists(m_logDir));
    }

    // Slashes and backslashes become underscores, while dots inside a longer name stay: ../evil/x
    // turns into .._evil_x. A name of just two dots would mean the parent directory, so there the
    // dots are replaced as well.
    void logDirectory_data()
    {
        QTest::addColumn<QString>("backendId");
        QTest::addColumn<QString>("directoryName");

        QTest::newRow("plain") << QStringLiteral("de_db") << QStringLiteral("de_db");
        QTest::newRow("separators") << QStringLiteral("../evil/x") << QStringLiteral(".._evil_x");
        QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a_b");
        QTest::newRow("dot-dot") << QStringLiteral("..") << QStringLiteral("__");
    }

    void logDirectory()
    {
        QFETCH(QString, backendId);
        QFETCH(QString, directoryName);

        setLogDir(m_logDir + QLatin1String("/nested"));
        TestBackend backend;
        backend.setBackendId(backendId);
        const QString dir = backend.logDir();
        QCOMPARE(dir, m_logDir + QLatin1String("/nested/") + directoryName + QLatin1Char('/'));
        QVERIFY(QFileInfo(dir).isDir());
        // The listing asks for hidden entries because a name such as .._evil_x begins with a dot
        // and would be left out otherwise. A single entry shows that the identifier was not split
        // into several directories.
        QCOMPARE(
            QDir(m_logDir + QLatin1String("/nested")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList {directoryName});
        // Everything the dump made is for the owner only.
        for (const QString &path : QStringList {m_logDir, m_logDir + QLatin1String("/nested"), dir}) {
            const auto permissions = QFileInfo(path).permissions();
            QVERIFY2(!(permissions &
                       (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                        QFile::ExeOther)),
                     qPrintable(path));
        }
        // An existing directory is used as it is.
        QCOMPARE(backend.logDir(), dir);
    }

    // Without post data there is no third file, not an empty one. The lists are in name order, as
    // dumpFiles returns them.
    void requestDump_data()
    {
        QTest::addColumn<QByteArray>("postData");
        QTest::addColumn<QStringList>("files");

        QTest::newRow("GET") << QByteArray()
                             << QStringList {QStringLiteral("DumpTestRequest-1-request.json"),
                                             QStringLiteral("DumpTestRequest-2-http-request.txt")};
        QTest::newRow("POST") << QByteArray("{\"q\":1}")
                              << QStringList {QStringLiteral("DumpTestRequest-1-request.json"),
                                              QStringLiteral("DumpTestRequest-2-http-request.txt"),
                                              QStringLiteral("DumpTestRequest-3-post-data")};
    }

    void requestDump()
    {
        QFETCH(QByteArray, postData);
        QFETCH(QStringList, files);

        TestBackend backend;
        backend.setBackendId(QStringLiteral("test_backend"));
        // The encoded space shows that the dump holds the readable form: %20 comes out as a plain
        // space, while & still separates the items.
        QNetworkRequest netRequest(QUrl(QStringLiteral("https://api.example.org/search?q=Berlin%20Hbf&n=5")));
        netRequest.setRawHeader("Accept", "application/json");
        netRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        netRequest.setRawHeader("X-Client", "velmora");
        DumpTestRequest request;
        request.name = QStringLiteral("Berlin");

        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(QStringLiteral(
                "^Logging requests to: \".*/test_backend/[^/]+-DumpTestRequest-2-http-request\\.txt\"$")));
        backend.logRequest(request, netRequest, postData);

        const QString dir = m_logDir + QLatin1String("/test_backend/");
        const auto names = dumpFiles(dir);
        QCOMPARE(names.size(), files.size());
        QString stamp;
        QStringList suffixes;
        for (const auto &name : names) {
            const auto parts = splitDumpName(name);
            QVERIFY2(!parts.first.isEmpty(), qPrintable(name));
            if (stamp.isEmpty()) {
                stamp = parts.first;
            }
            // One time stamp for the whole request.
            QCOMPARE(parts.first, stamp);
            suffixes.push_back(parts.second);
        }
        QCOMPARE(suffixes, files);

        const QString base = dir + stamp + QLatin1String("-DumpTestRequest");
        QCOMPARE(readFile(base + QLatin1String("-2-http-request.txt")),
                 QByteArray("https://api.example.org/search?q=Berlin Hbf&n=5\n"
                            "Accept: application/json\n"
                            "Content-Type: application/json\n"
                            "X-Client: velmora\n"));
        // Parsing makes this comparison independent of layout and key order; the indentation gets
        // its own check below.
        const auto json = QJsonDocument::fromJson(readFile(base + QLatin1String("-1-request.json")));
        QCOMPARE(json.object(), DumpTestRequest::toJson(request));
        QVERIFY(readFile(base + QLatin1String("-1-request.json")).contains("\n    \"maximumResults\": 12"));
        if (!postData.isEmpty()) {
            QCOMPARE(readFile(base + QLatin1String("-3-post-data")), postData);
        }
        const auto permissions = QFileInfo(base + QLatin1String("-2-http-request.txt")).permissions();
        QVERIFY(!(permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)));
    }

    // The extension comes either from an exact content type or from the start of the body. With a
    // charset added, application/json no longer matches, so {"a":1} gets .json from its brace
    // while [1] ends up without an extension.
    void replyDump_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("dataFile");

        QTest::newRow("JSON") << QByteArray("application/json") << QByteArray("[1]")
                              << QStringLiteral("DumpTestReply-5-reply-data.json");
        QTest::newRow("JSON with charset, array") << QByteArray("application/json; charset=utf-8") << QByteArray("[1]")
                                                  << QStringLiteral("DumpTestReply-5-reply-data");
        QTest::newRow("JSON with charset, object")
            << QByteArray("application/json; charset=utf-8") << QByteArray("{\"a\":1}")
            << QStringLiteral("DumpTestReply-5-reply-data.json");
        QTest::newRow("XML") << QByteArray("application/xml") << QByteArray("x")
                             << QStringLiteral("DumpTestReply-5-reply-data.xml");
        QTest::newRow("XML by content") << QByteArray("text/plain") << QByteArray("<a/>")
                                        << QStringLiteral("DumpTestReply-5-reply-data.xml");
        // The length is given because the fourth byte is zero and would otherwise end the literal
        // early; 8 counts four escaped bytes and four letters.
        QTest::newRow("gzip") << QByteArray("application/octet-stream") << QByteArray("\x1f\x8b\x08\x00rest", 8)
                              << QStringLiteral("DumpTestReply-5-reply-data.gz");
        QTest::newRow("other") << QByteArray("text/plain") << QByteArray("hello")
                               << QStringLiteral("DumpTestReply-5-reply-data");
        QTest::newRow("empty body") << QByteArray("application/json") << QByteArray() << QString();
    }

    void replyDump()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, dataFile);

        HttpServer server;
        server.addRoute(HttpRoute::get(QStringLiteral("/data")),
                        HttpResponse(200, body, contentType).withHeader("X-Trace", "42"));
        FetchedReply fetched;
        QVERIFY(fetched.fetch(server.url(QStringLiteral("/data"))));
        QCOMPARE(fetched.body, body);

        TestBackend backend;
        backend.setBackendId(QStringLiteral("test_backend"));
        DumpTestReply reply;
        backend.logReply(&reply, fetched.reply.get(), fetched.body);

        const QString dir = m_logDir + QLatin1String("/test_backend/");
        const auto names = dumpFiles(dir);
        QStringList suffixes;
        QString stamp;
        for (const auto &name : names) {
            const auto parts = splitDumpName(name);
            QVERIFY2(!parts.first.isEmpty(), qPrintable(name));
            // The last stamp serves for both files. Should they differ, the header file would be
            // looked up under a wrong name, read as empty and fail below.
            stamp = parts.first;
            suffixes.push_back(parts.second);
        }
        QStringList expected {QStringLiteral("DumpTestReply-4-http-reply.txt")};
        if (!dataFile.isEmpty()) {
            expected.push_back(dataFile);
        }
        QCOMPARE(suffixes, expected);
        if (!dataFile.isEmpty()) {
            QCOMPARE(readFile(dir + stamp + QLatin1Char('-') + dataFile), body);
        }

        const auto header = readFile(dir + stamp + QLatin1String("-DumpTestReply-4-http-reply.txt"));
        QVERIFY2(header.startsWith("200 OK\n"), header.constData());
        // Built from the reply itself, since the server may send headers the test does not know.
        // This also fixes their order and layout.
        QByteArray expectedHeaders;
        for (const auto &pair : fetched.reply->rawHeaderPairs()) {
            expectedHeaders += pair.first + ": " + pair.second + '\n';
        }
        QCOMPARE(header, QByteArray("200 OK\n") + expectedHeaders);
        QVERIFY(header.contains("\nX-Trace: 42\n"));
    }

    // The class has no namespace, so nothing may be cut from its name. The empty 404 also shows
    // that error replies are dumped, with the header file alone.
    void replyTypeName()
    {
        HttpServer server;
        server.addRoute(HttpRoute::get(QStringLiteral("/data")), HttpResponse(404, {}));
        FetchedReply fetched;
        QVERIFY(fetched.fetch(server.url(QStringLiteral("/data"))));

        TestBackend backend;
        backend.setBackendId(QStringLiteral("test_backend"));
        PlainDumpReply reply;
        backend.logReply(&reply, fetched.reply.get(), fetched.body);
        const auto names = dumpFiles(m_logDir + QLatin1String("/test_backend/"));
        QCOMPARE(names.size(), 1);
        QCOMPARE(splitDumpName(names.at(0)).second, QStringLiteral("PlainDumpReply-4-http-reply.txt"));
        QVERIFY(readFile(m_logDir + QLatin1String("/test_backend/") + names.at(0)).startsWith("404 Not Found\n"));
    }

    // Runs a whole exchange: dump the request, send it, dump the reply. Step numbers go on across
    // both, 1 to 3 for the request and 4 to 5 for the reply, so a sorted listing reads in time
    // order.
    void exchangeOrder()
    {
        HttpServer server;
        server.addRoute(HttpRoute::post(QStringLiteral("/trip")), HttpResponse::json("{\"trips\":[]}"));
        TestBackend backend;
        backend.setBackendId(QStringLiteral("exchange"));

        QNetworkAccessManager nam;
        QNetworkRequest netRequest(server.url(QStringLiteral("/trip")));
        netRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        const QByteArray postData("{\"from\":\"A\"}");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Logging requests to: ")));
        backend.logRequest(DumpTestRequest(), netRequest, postData);
        // Names sort by stamp first. Were the stamps equal, DumpTestReply would come before
        // DumpTestRequest, because p sorts before q, and the order expected below would break.
        QTest::qWait(2); // distinct time stamps for request and reply
        std::unique_ptr<QNetworkReply> netReply(nam.post(netRequest, postData));
        QSignalSpy spy(netReply.get(), &QNetworkReply::finished);
        QVERIFY(spy.wait());
        DumpTestReply reply;
        backend.logReply(&reply, netReply.get(), netReply->readAll());

        QStringList suffixes;
        QStringList stamps;
        for (const auto &name : dumpFiles(m_logDir + QLatin1String("/exchange/"))) {
            const auto parts = splitDumpName(name);
            stamps.push_back(parts.first);
            suffixes.push_back(parts.second);
        }
        // Sorted by name, the request files come first, then the reply's.
        QCOMPARE(suffixes,
                 (QStringList {QStringLiteral("DumpTestRequest-1-request.json"),
                               QStringLiteral("DumpTestRequest-2-http-request.txt"),
                               QStringLiteral("DumpTestRequest-3-post-data"),
                               QStringLiteral("DumpTestReply-4-http-reply.txt"),
                               QStringLiteral("DumpTestReply-5-reply-data.json")}));
        // Index 0 and 2 are the first and last request files, 3 and 4 the reply's. Comparing
        // stamps as text gives time order because their digit groups have a fixed width.
        QCOMPARE(stamps.at(0), stamps.at(2));
        QCOMPARE(stamps.at(3), stamps.at(4));
        QVERIFY(stamps.at(0) < stamps.at(3));
    }

    void masking_data()
    {
        QTest::addColumn<int>("placement");
        QTest::newRow("query item") << 0;
        QTest::newRow("encoded query") << 1;
        QTest::newRow("path") << 2;
        QTest::newRow("encoded path") << 3;
        QTest::newRow("password") << 4;
        QTest::newRow("query item, arriving as typed") << 5;
    }

    // Dumps one request and one reply that carry secrets in URL, headers and bodies, then searches
    // the files for traces of them. Declared credentials must be masked by value wherever they
    // appear; s3ss10n is not declared, so it has to be caught by the name of the header that holds
    // it.
    void masking()
    {
        QFETCH(int, placement);

        // Characters that URLs and forms encode, so each form of the secret must be caught.
        const QString apiKey = QStringLiteral("k3y/with+plus=");
        // Gives k3y%2Fwith%2Bplus%3D, which does not contain the original text, so a search for
        // the plain key alone would miss it.
        const QString encodedKey = QString::fromLatin1(QUrl::toPercentEncoding(apiKey));
        TestBackend backend;
        backend.setBackendId(QStringLiteral("secret"));
        backend.m_apiKey = apiKey;
        // The empty entry stands for a credential that was not filled in. Replacing it as text
        // would match between any two characters; the Accept line checked at the end shows that
        // other text stays intact.
        backend.extraCredentials = QStringList {QStringLiteral("tok3n"), QString()};

        QUrl url(QStringLiteral("https://api.example.org/v1"));
        switch (placement) {
        case 0: {
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("key"), apiKey);
            query.addQueryItem(QStringLiteral("x"), QStringLiteral("1"));
            url.setQuery(query);
            break;
        }
        case 1:
            url.setQuery(QLatin1String("key=") + encodedKey + QLatin1String("&x=1"));
            break;
        case 2:
            // The path is taken as decoded text, so the slash in the key stays a separator and the
            // key spans two path segments.
            url.setPath(QLatin1String("/v1/") + apiKey);
            url.setQuery(QStringLiteral("x=1"));
            break;
        case 3:
            // TolerantMode keeps the existing escapes. The default mode would encode the percent
            // signs again, %2F becoming %252F.
            url.setPath(QLatin1String("/v1/") + encodedKey, QUrl::TolerantMode);
            url.setQuery(QStringLiteral("x=1"));
            break;
        case 5: {
            QUrlQuery query;
            // Uses the library's own helper instead of QUrlQuery's method, so that the form it
            // writes is covered as well.
            UrlQueryUtil::addQueryItem(query, QStringLiteral("key"), apiKey);
            query.addQueryItem(QStringLiteral("x"), QStringLiteral("1"));
            url.setQuery(query);
            break;
        }
        case 4:
            url.setUserName(QStringLiteral("user"));
            // This password is not among the credentials, so it must be masked for its place in
            // the URL. It starts with k3y, so the search further down finds it too.
            url.setPassword(QStringLiteral("k3yp4ss"));
            url.setQuery(QStringLiteral("x=1"));
            break;
        }
        QVERIFY(url.isValid());

        QNetworkRequest netRequest(url);
        netRequest.setRawHeader("Authorization", "Bearer s3ss10n");
        netRequest.setRawHeader("Cookie", "id=s3ss10n");
        netRequest.setRawHeader("X-Api-Key", apiKey.toUtf8());
        netRequest.setRawHeader("Accept", "application/json");
        // Not valid JSON as a whole: it holds the plain key, the token and the percent-encoded
        // key, so one body covers JSON and form data.
        const QByteArray postData =
            "{\"auth\":{\"aid\":\"" + apiKey.toUtf8() + "\"},\"token\":\"tok3n\"}&form=" + encodedKey.toLatin1();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Logging requests to: ")));
        backend.logRequest(DumpTestRequest(), netRequest, postData);

        HttpServer server;
        // The reply gives the secrets back, in its body and in two headers. Set-Cookie has the
        // undeclared session value, X-Echo the declared token.
        server.addRoute(HttpRoute::get(QStringLiteral("/echo")),
                        HttpResponse::json("{\"echo\":\"" + apiKey.toUtf8() + "\",\"t\":\"tok3n\"}")
                            .withHeader("Set-Cookie", "id=s3ss10n; HttpOnly")
                            .withHeader("X-Echo", "tok3n"));
        FetchedReply fetched;
        QVERIFY(fetched.fetch(server.url(QStringLiteral("/echo"))));
        DumpTestReply reply;
        backend.logReply(&reply, fetched.reply.get(), fetched.body);

        const QString dir = m_logDir + QLatin1String("/secret/");
        const auto names = dumpFiles(dir);
        // Three files for the request and two for the reply. Without this check a missing file
        // would pass the search below unnoticed.
        QCOMPARE(names.size(), 5);
        QByteArray httpRequest;
        for (const auto &name : names) {
            const auto content = readFile(dir + name);
            // Short beginnings are enough: k3y has no character that gets encoded, so it finds the
            // key in plain, encoded and partly masked form.
            for (const char *secret : {"k3y", "s3ss10n", "tok3n"}) {
                QVERIFY2(!content.contains(secret), qPrintable(name + QLatin1Char(' ') + QString::fromUtf8(content)));
            }
            if (name.endsWith(QLatin1String("-2-http-request.txt"))) {
                httpRequest = content;
            }
        }
        const auto lines = httpRequest.split('\n');
        // The URL must be masked and still readable around the mask: the scheme in front and the
        // unrelated x=1 at the end have to survive.
        QVERIFY(lines.at(0).contains("***"));
        QVERIFY(lines.at(0).startsWith("https://"));
        QVERIFY(lines.at(0).endsWith("x=1"));
        QVERIFY(lines.contains("Authorization: ***"));
        QVERIFY(lines.contains("Cookie: ***"));
        QVERIFY(lines.contains("X-Api-Key: ***"));
        QVERIFY(lines.contains("Accept: application/json"));
    }

    // A dump that cannot be written must end in a warning and nothing more. With post data the -3-
    // file is written first, so its failure ends the dump before the announcement is made.
    void unwritableDumpDirectory()
    {
        TestBackend backend;
        backend.setBackendId(QStringLiteral("blocked"));
        // A file where the backend's directory belongs.
        QVERIFY(QDir().mkpath(m_logDir));
        // A plain file of that name keeps the directory from being created. This holds for root
        // too, unlike a directory without write permission.
        QFile blocker(m_logDir + QLatin1String("/blocked"));
        QVERIFY(blocker.open(QFile::WriteOnly));
        blocker.close();

        QNetworkRequest netRequest(QUrl(QStringLiteral("https://example.org/")));
        // With post data the first file fails and nothing else is tried.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^could not open .*-3-post-data")));
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^Logging requests to")));
        backend.logRequest(DumpTestRequest(), netRequest, QByteArray("x"));
    }

    // Without post data the dump starts at the announcement and then fails on the -2- file.
    // Together with the test above this gives the writing order: -3-, -2-, then -1-, the reverse
    // of the sorted listing.
    void unwritableDumpDirectoryGet()
    {
        TestBackend backend;
        backend.setBackendId(QStringLiteral("blocked"));
        QVERIFY(QDir().mkpath(m_logDir));
        QFile blocker(m_logDir + QLatin1String("/blocked"));
        QVERIFY(blocker.open(QFile::WriteOnly));
        blocker.close();

        QNetworkRequest netRequest(QUrl(QStringLiteral("https://example.org/")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Logging requests to: ")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^could not open .*-2-http-request.txt")));
        // The -1- file comes last; a warning about it would mean that it was still tried after the
        // failure.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("request\\.json")));
        backend.logRequest(DumpTestRequest(), netRequest, QByteArray());
    }

    // AsyncTask is a template, and moc does not support Q_OBJECT in those, so the meta-object and
    // the finished signal come from the base class. Code that waits for a task can connect without
    // knowing its result type.
    void asyncTask()
    {
        QObject parent;
        QPointer<AbstractAsyncTask> task = new AsyncTask<void>(&parent);
        QCOMPARE(task->metaObject()->className(), "Velmora::AbstractAsyncTask");
        QCOMPARE(task->parent(), &parent);
        QSignalSpy spy(task.data(), &AbstractAsyncTask::finished);
        Q_EMIT task->finished();
        QCOMPARE(spy.count(), 1);
        task->deleteLater();
        // deleteLater only posts the deletion, so the event loop has to run before the QPointer
        // turns null.
        QTRY_VERIFY(task.isNull());
    }
};

// The moc include that follows provides the meta-objects of the classes defined in this .cpp;
// without it the program would not link.
VELMORA_TEST_MAIN(AbstractBackendTest)

#include "tst_abstractbackend.moc"
