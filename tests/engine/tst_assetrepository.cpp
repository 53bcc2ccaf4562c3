/*
 * Exercises the asset repository's download queue and its directory of stored files, with a test
 * HTTP server reached through a redirecting network access manager. A typical test adds routes to
 * the server, calls download(), waits for downloadFinished, and then compares the cache directory,
 * localFile() and the requests the server recorded. Fixture wires server, manager, repository and
 * signal spy together; tests that need another lifetime or provider build the parts themselves.
 * The cache directory and the registered instance are shared by the whole process, so init()
 * clears the first and insists that the second is gone before a test starts.
 */
#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <assetrepository.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace Velmora;
using namespace Velmora::Test;

// Lets QFETCH and addColumn carry HttpResponse values, which failures_data() uses for its rows.
// The macro has to stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Velmora::Test::HttpResponse)

namespace {

const QString commonsHost = QStringLiteral("commons.wikimedia.org");
const QString uploadHost = QStringLiteral("upload.wikimedia.org");
const QString filePath = QStringLiteral("/wiki/Special:Redirect/file/");

// The name must already be percent-encoded, because the whole string is parsed as a URL. A "?"
// therefore starts a query, as in "Logo.svg?width=120", and an empty name yields a URL that ends
// in a slash.
QUrl commonsUrl(const QString &encodedName)
{
    return QUrl(QLatin1String("https://") + commonsHost + filePath + encodedName);
}

// Must not be empty: a stored file of zero bytes counts as the marker of a permanent failure, so
// an empty body could not be told from one.
const QByteArray svgBody("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"/>");

/** Our own warning about a failed download: the reply's error text, quoted by QDebug. */
void expectDownloadWarning()
{
    // Has to be called before the warning is emitted, once per expected warning. QTest fails the
    // test if the message does not arrive, so this also asserts that the warning is given. The
    // pattern wants at least one character between the quotes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^\".+\"$")));
}

QStringList cacheEntries()
{
    // Hidden entries are listed too, so a leftover temporary file with a leading dot would show
    // up. A missing directory gives an empty list, which lets tests use this for "nothing stored"
    // as well.
    return QDir(AssetRepository::cacheDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

/** A reply that never finishes, owned by its manager as Qt's own replies are. */
class HangingReply : public QNetworkReply
{
public:
    HangingReply(const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        // Fills in what a reply made by Qt would report about its request. Neither here nor later
        // is finished() emitted, so the repository sees a download that stays in progress.
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        QIODevice::open(QIODevice::ReadOnly);
    }
    // Must be overridden because it is pure virtual in QNetworkReply. Doing nothing means that
    // even a cancelled reply emits no finished signal.
    void abort() override { }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

// Counts the requests made and answers each with a HangingReply. The manager is the parent of its
// replies, so deleting it deletes them in mid-download, which managerDestroyedWhileDownloading()
// relies on.
class HangingNetworkAccessManager : public QNetworkAccessManager
{
public:
    int requestCount = 0;

protected:
    QNetworkReply *createRequest(Operation, const QNetworkRequest &request, QIODevice *) override
    {
        ++requestCount;
        return new HangingReply(request, this);
    }
};

/** Server, redirecting manager and a repository using it. */
struct Fixture
{
    // The order of the members matters. They are built from top to bottom, so the server exists
    // when the manager takes its address, and destroyed from bottom to top: spy, repository,
    // flush, manager, server. The repository thus lets go of its replies before flush deletes
    // them, and the manager goes after that.
    HttpServer server;
    RedirectingNetworkAccessManager nam {&server};
    /** Deletes the replies the repository scheduled for deletion before their manager goes: the test
     *  manager crashes when destroyed while replies it handed out are still alive. */
    struct FlushDeferredDeletes
    {
        // No event loop runs while the fixture is torn down, so objects passed to deleteLater()
        // would otherwise stay alive for now. The null receiver makes this apply to pending
        // deletions of all objects in the thread.
        ~FlushDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    } flush;
    AssetRepository repo;
    QSignalSpy finishedSpy {&repo, &AssetRepository::downloadFinished};

    Fixture()
    {
        // Requests to a host that was not allowed are refused by the manager; failures() uses that
        // for its refused connection. The second host serves as the redirect target.
        nam.allowHost(commonsHost);
        nam.allowHost(uploadHost);
        // The lambda keeps a pointer to this fixture, so a fixture must stay where it was
        // constructed and must not be copied or moved.
        repo.setNetworkAccessManagerProvider([this]() { return &nam; });
    }
};

} // namespace

class AssetRepositoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and, for those with a _data function, before every row. Each
    // row therefore starts without stored files, failure markers or a registered repository.
    void init()
    {
        QVERIFY(!AssetRepository::instance());
        const QString dir = AssetRepository::cacheDirectory();
        QDir(dir).removeRecursively();
        // The directory path ends in a slash, which is cut off here to get the name of a plain
        // file in the same place. removeRecursively() does not deal with such a file.
        QFile::remove(dir.chopped(1)); // left by writeFailure
        QVERIFY(!QFileInfo::exists(dir));
    }

    // Follows the registered instance through creation, a second object, destruction during a
    // download and a fresh start. The first object to be created is registered, and the place
    // becomes free again when that object is destroyed.
    void instanceLifetime()
    {
        QVERIFY(!AssetRepository::instance());
        // The static query works without an instance and then reports an empty queue.
        QVERIFY(AssetRepository::queueEmpty());

        auto owner = new QObject;
        auto first = new AssetRepository(owner);
        QCOMPARE(AssetRepository::instance(), first);
        {
            // Later objects do not replace the registered one.
            AssetRepository second;
            QCOMPARE(AssetRepository::instance(), first);
        }
        // The unregistered object has been destroyed by now, and its destructor must leave the
        // registration of the first one alone.
        QCOMPARE(AssetRepository::instance(), first);

        HttpServer server;
        // The delay of 200 ms keeps the download running while the owner is deleted below.
        server.addRoute(HttpRoute::get(filePath + QLatin1String("Logo.svg")),
                        HttpResponse(200, svgBody).withDelay(200));
        RedirectingNetworkAccessManager nam(&server);
        nam.allowHost(commonsHost);
        first->setNetworkAccessManagerProvider([&nam]() { return &nam; });
        QVERIFY(first->download(commonsUrl(QStringLiteral("Logo.svg"))));
        QVERIFY(!AssetRepository::queueEmpty());

        // Destroying the owner while a download runs clears the registration and stores nothing.
        delete owner;
        QVERIFY(!AssetRepository::instance());
        QVERIFY(AssetRepository::queueEmpty());
        // Waits longer than the server's 200 ms, so a reply that was still being handled would
        // have stored its file by the time the directory is checked.
        QTest::qWait(300);
        QVERIFY(cacheEntries().isEmpty());

        {
            AssetRepository third;
            QCOMPARE(AssetRepository::instance(), &third);
        }
        QVERIFY(!AssetRepository::instance());
    }

    // The first rows have a URL that must be turned down although a working manager is present: it
    // is invalid, not https, or its last path segment gives no usable file name. The last two rows
    // pair a good URL with a missing manager, so that the provider alone is the reason.
    void refused_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<int>("provider"); // 0 none, 1 returns null, 2 a manager

        const QUrl valid = commonsUrl(QStringLiteral("Logo.svg"));
        QTest::newRow("empty URL") << QUrl() << 2;
        // The bracket of the IPv6 host is not closed, so QUrl rejects the whole string.
        QTest::newRow("invalid URL") << QUrl(QStringLiteral("https://[::1/Logo.svg")) << 2;
        QTest::newRow("http") << QUrl(QLatin1String("http://") + commonsHost + filePath + QLatin1String("Logo.svg"))
                              << 2;
        QTest::newRow("ftp") << QUrl(QLatin1String("ftp://") + commonsHost + QLatin1String("/Logo.svg")) << 2;
        QTest::newRow("relative") << QUrl(QStringLiteral("Logo.svg")) << 2;
        QTest::newRow("trailing slash") << commonsUrl(QString()) << 2;
        QTest::newRow("no path") << QUrl(QLatin1String("https://") + commonsHost) << 2;
        // The path has a single last segment while encoded, but decoding "%2F" turns it into
        // "../../../evil.svg", which would lead out of the cache directory if used as a file name.
        QTest::newRow("encoded slashes") << commonsUrl(QStringLiteral("..%2F..%2F..%2Fevil.svg")) << 2;
        QTest::newRow("encoded backslashes") << commonsUrl(QStringLiteral("..%5C..%5Cevil.svg")) << 2;
        QTest::newRow("dot-dot") << QUrl(QLatin1String("https://") + commonsHost + QLatin1String("/a/..")) << 2;
        QTest::newRow("encoded dot-dot") << commonsUrl(QStringLiteral("%2E%2E")) << 2;
        QTest::newRow("dot") << QUrl(QLatin1String("https://") + commonsHost + QLatin1String("/a/.")) << 2;
        // "%00" decodes to a NUL character, which cannot be part of a file name.
        QTest::newRow("NUL") << commonsUrl(QStringLiteral("Logo%00.svg")) << 2;
        QTest::newRow("no provider") << valid << 0;
        QTest::newRow("provider without manager") << valid << 1;
    }

    // A refusal must be complete: download() returns false, nothing is queued, no request reaches
    // the manager, no signal is emitted, and the cache directory is not even created.
    void refused()
    {
        QFETCH(QUrl, url);
        QFETCH(int, provider);

        HttpServer server;
        // The server would answer anything and the manager redirects everything to it, so a
        // request sent by mistake would succeed and be noticed instead of failing quietly.
        server.addRoute(HttpRoute::any(), HttpResponse(200, svgBody));
        RedirectingNetworkAccessManager nam(&server);
        nam.setRedirectEverything(true);
        AssetRepository repo;
        QSignalSpy finishedSpy(&repo, &AssetRepository::downloadFinished);
        // Provider 0 takes neither branch and leaves the repository without a provider.
        if (provider == 1) {
            repo.setNetworkAccessManagerProvider([]() { return nullptr; });
        } else if (provider == 2) {
            repo.setNetworkAccessManagerProvider([&nam]() { return &nam; });
        }

        QVERIFY(!repo.download(url));
        QVERIFY(repo.isQueueEmpty());
        QVERIFY(AssetRepository::queueEmpty());
        // The manager keeps separate lists for requests it passed on and requests it refused. Both
        // must be empty to show that it was not asked at all.
        QVERIFY(nam.originalUrls().isEmpty());
        QVERIFY(nam.refusedUrls().isEmpty());
        // Gives the event loop a moment, so that a request or signal that was merely queued would
        // turn up before the checks below.
        QTest::qWait(20);
        QCOMPARE(finishedSpy.count(), 0);
        QVERIFY(server.requests().isEmpty());
        QVERIFY(AssetRepository::localFile(url).isEmpty());
        QVERIFY(!QFileInfo::exists(AssetRepository::cacheDirectory()));
    }

    void storesAsset_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("routePath");
        QTest::addColumn<QString>("fileName");

        QTest::newRow("plain") << commonsUrl(QStringLiteral("Logo.svg")) << filePath + QLatin1String("Logo.svg")
                               << QStringLiteral("Logo.svg");
        // "%C3%BC" is the UTF-8 form of the umlaut and "%20" the space. The file on disk carries
        // the decoded name, and the route is matched against the decoded path too.
        QTest::newRow("umlaut and space")
            << commonsUrl(QStringLiteral("M%C3%BCnchen%20U6.svg")) << filePath + QStringLiteral("M\u00fcnchen U6.svg")
            << QStringLiteral("M\u00fcnchen U6.svg");
        QTest::newRow("query not part of the name")
            << commonsUrl(QStringLiteral("Logo.svg?width=120")) << filePath + QLatin1String("Logo.svg")
            << QStringLiteral("Logo.svg");
    }

    // Takes one asset through the full path: unknown, queued, fetched, stored, found. At the end a
    // further request for the same URL is turned down because the file is there.
    void storesAsset()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, routePath);
        QFETCH(QString, fileName);

        Fixture f;
        f.server.addRoute(HttpRoute::get(routePath).onHost(commonsHost), HttpResponse(200, svgBody, "image/svg+xml"));
        QVERIFY(AssetRepository::localFile(url).isEmpty());

        QVERIFY(f.repo.download(url));
        // The queue counts as not empty while the only download is running, not just while others
        // wait behind it.
        QVERIFY(!f.repo.isQueueEmpty());
        QVERIFY(!AssetRepository::queueEmpty());
        QVERIFY(f.finishedSpy.wait());
        QCOMPARE(f.finishedSpy.count(), 1);
        QVERIFY(f.repo.isQueueEmpty());

        const QString path = AssetRepository::cacheDirectory() + fileName;
        QCOMPARE(AssetRepository::localFile(url), QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
        QFile file(path);
        QVERIFY(file.open(QFile::ReadOnly));
        QCOMPARE(file.readAll(), svgBody);
        QCOMPARE(cacheEntries(), QStringList {fileName}); // no temporary files left

        const auto requests = f.server.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).method, QByteArray("GET"));
        // The request carries the full URL including its query, although the query plays no part
        // in the file name.
        QCOMPARE(requests.at(0).originalUrl, url);
        QVERIFY(f.server.unmatchedRequests().isEmpty());

        // Fetched at most once.
        QVERIFY(!f.repo.download(url));
        QVERIFY(f.repo.isQueueEmpty());
    }

    // A permanent failure leaves an empty marker file, and the URL is not fetched again. A
    // temporary one leaves nothing, so it can be retried.
    void failures_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<bool>("permanent");

        const QUrl url = commonsUrl(QStringLiteral("Logo.svg"));
        QTest::newRow("404") << url << HttpResponse(404) << true;
        QTest::newRow("410") << url << HttpResponse(410) << true;
        // Qt has no error code of its own for 422 and reports unknown content, while it maps 418
        // further down to an invalid operation. Two statuses of the 4xx range thus end up on
        // different sides.
        QTest::newRow("422 unknown content") << url << HttpResponse(422) << true;
        // The response points back at the URL it was asked for, so the redirects go on until Qt's
        // limit ends them with an error.
        QTest::newRow("redirect loop") << url << HttpResponse::redirect(url) << true;
        QTest::newRow("500") << url << HttpResponse(500) << false;
        QTest::newRow("503") << url << HttpResponse(503) << false;
        QTest::newRow("403") << url << HttpResponse(403) << false;
        QTest::newRow("418 invalid operation") << url << HttpResponse(418) << false;
        QTest::newRow("dropped connection") << url << HttpResponse::droppedConnection() << false;
        // The status is 200 but the body ends early. The partial data must not be stored as if it
        // were the asset.
        QTest::newRow("truncated body") << url << HttpResponse(200, svgBody).truncated() << false;
        // The response is a good one, because failures() later allows this host and expects the
        // download to succeed then.
        QTest::newRow("connection refused")
            << QUrl(QStringLiteral("https://refused.invalid/Logo.svg")) << HttpResponse(200, svgBody) << false;
    }

    // Permanent rows need one attempt, after which the marker blocks the URL. Temporary rows make
    // three: two fail in the same way, then the route is replaced and the third succeeds. A row
    // for 500 thus gives failure, failure, stored file.
    void failures()
    {
        QFETCH(QUrl, url);
        QFETCH(HttpResponse, response);
        QFETCH(bool, permanent);

        Fixture f;
        // The route names no host, so it also serves the row whose host is not among the allowed
        // ones.
        f.server.addRoute(HttpRoute::get(url.path()), response);
        // A refused host produces two warnings, one from the manager and one from the repository,
        // and both have to be announced.
        if (!f.nam.isAllowed(url)) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^RedirectingNetworkAccessManager: refused")));
        }
        expectDownloadWarning();
        QVERIFY(f.repo.download(url));
        QVERIFY(f.finishedSpy.wait());
        QCOMPARE(f.finishedSpy.count(), 1);
        QVERIFY(f.repo.isQueueEmpty());

        const QFileInfo fi(AssetRepository::cacheDirectory() + QLatin1String("Logo.svg"));
        QCOMPARE(fi.exists(), permanent);
        if (permanent) {
            QCOMPARE(fi.size(), 0);
        }
        // The marker exists for permanent rows, but localFile() must not hand out an empty file as
        // an asset.
        QVERIFY(AssetRepository::localFile(url).isEmpty());

        if (permanent) {
            QVERIFY(!f.repo.download(url));
        } else {
            // A temporary failure leaves no trace: the URL is accepted again, and the next attempt can succeed.
            if (!f.nam.isAllowed(url)) {
                QTest::ignoreMessage(QtWarningMsg,
                                     QRegularExpression(QStringLiteral("^RedirectingNetworkAccessManager: refused")));
            }
            expectDownloadWarning();
            QVERIFY(f.repo.download(url));
            QVERIFY(!f.repo.isQueueEmpty());
            QVERIFY(f.finishedSpy.wait());
            QVERIFY(AssetRepository::localFile(url).isEmpty());
            // The old route has to go first, or the failing response could still be the one that
            // matches. Allowing the host matters for the refused row; for the others it is allowed
            // already.
            f.server.clearRoutes();
            f.server.addRoute(HttpRoute::get(url.path()), HttpResponse(200, svgBody));
            f.nam.allowHost(url.host());
            QVERIFY(f.repo.download(url));
            QVERIFY(f.finishedSpy.wait());
            QVERIFY(!AssetRepository::localFile(url).isEmpty());
        }
    }

    void sameUrlTwice()
    {
        Fixture f;
        const QUrl url = commonsUrl(QStringLiteral("Logo.svg"));
        // The delay keeps the first download running while the second call is made, so the refusal
        // comes from the queue and not from a stored file.
        f.server.addRoute(HttpRoute::get(url.path()), HttpResponse(200, svgBody).withDelay(100));
        QVERIFY(f.repo.download(url));
        QVERIFY(!f.repo.download(url));
        QVERIFY(!f.repo.isQueueEmpty());
        QVERIFY(f.finishedSpy.wait());
        QCOMPARE(f.finishedSpy.count(), 1);
        QCOMPARE(f.server.requests().size(), 1);
    }

    // Queues three assets and takes a snapshot of the repository whenever the server receives a
    // request. The snapshots show the order of the requests and what was stored at each point.
    void oneAtATime()
    {
        Fixture f;
        const QStringList names {QStringLiteral("A.svg"), QStringLiteral("B.svg"), QStringLiteral("C.svg")};
        for (const auto &name : names) {
            f.server.addRoute(HttpRoute::get(filePath + name).onHost(commonsHost),
                              HttpResponse(200, name.toUtf8()).withDelay(50));
        }

        // State at the moment a request arrives; "stored" has one flag per asset, in the order of
        // the names list.
        struct Seen
        {
            QString path;
            QList<bool> stored;
            int finishedCount;
            bool queueEmpty;
        };
        QList<Seen> seen;
        // The lambda refers to local variables of this test, so they must outlive the event loop
        // runs below.
        connect(&f.server, &HttpServer::requestReceived, this, [&](const RecordedRequest &request) {
            Seen s {request.path(), {}, int(f.finishedSpy.count()), f.repo.isQueueEmpty()};
            for (const auto &name : names) {
                s.stored.push_back(!AssetRepository::localFile(commonsUrl(name)).isEmpty());
            }
            seen.push_back(s);
        });

        for (const auto &name : names) {
            QVERIFY(f.repo.download(commonsUrl(name)));
        }
        // All three are accepted, but the manager has been asked for the first one alone.
        QCOMPARE(f.nam.originalUrls().size(), 1);
        // Asking for the next download while one runs starts nothing.
        f.repo.downloadNext();
        QCOMPARE(f.nam.originalUrls().size(), 1);
        QCOMPARE(f.finishedSpy.count(), 0);

        QVERIFY(f.finishedSpy.wait());
        // downloadFinished is emitted once for the whole queue. The extra wait would catch a
        // second emission that came late.
        QTest::qWait(100);
        QCOMPARE(f.finishedSpy.count(), 1);
        QVERIFY(f.repo.isQueueEmpty());

        QCOMPARE(seen.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(seen.at(i).path, filePath + names.at(i));
            QCOMPARE(seen.at(i).finishedCount, 0);
            QVERIFY(!seen.at(i).queueEmpty);
            // Each request is sent only once every earlier asset has been stored.
            for (int j = 0; j < 3; ++j) {
                // For the third request (i = 2) the flags must be true, true, false; for the first
                // one all three are false.
                QCOMPARE(seen.at(i).stored.at(j), j < i);
            }
        }
        for (const auto &name : names) {
            QVERIFY(!AssetRepository::localFile(commonsUrl(name)).isEmpty());
        }
    }

    // Redirects are followed to https and not to http, whatever redirect policy the manager has.
    // The policy rows show that the outcome does not hang on the manager's default.
    void redirects_data()
    {
        QTest::addColumn<QUrl>("target");
        QTest::addColumn<bool>("managerPolicyManual");
        QTest::addColumn<bool>("followed");

        // The last segment differs from "Logo.svg", so the test can tell whether a file was named
        // after the redirect target or after the URL asked for.
        const QString targetPath = QStringLiteral("/wikipedia/commons/thumb/Logo.svg/120px-Logo.svg.png");
        const QUrl https(QLatin1String("https://") + uploadHost + targetPath);
        const QUrl http(QLatin1String("http://") + uploadHost + targetPath);
        QTest::newRow("to another https host") << https << false << true;
        QTest::newRow("to another https host, manager not following") << https << true << true;
        QTest::newRow("to http") << http << false << false;
        QTest::newRow("to http, manager not following") << http << true << false;
    }

    void redirects()
    {
        QFETCH(QUrl, target);
        QFETCH(bool, managerPolicyManual);
        QFETCH(bool, followed);

        Fixture f;
        if (managerPolicyManual) {
            f.nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        }
        const QUrl url = commonsUrl(QStringLiteral("Logo.svg"));
        f.server.addRoute(HttpRoute::get(url.path()).onHost(commonsHost), HttpResponse::redirect(target));
        // Serves the target for the http rows as well, so that their failure cannot be put down to
        // a missing route.
        f.server.addRoute(HttpRoute::get(target.path()).onHost(uploadHost), HttpResponse(200, svgBody));

        if (!followed) {
            expectDownloadWarning();
        }
        QVERIFY(f.repo.download(url));
        QVERIFY(f.finishedSpy.wait());

        if (followed) {
            // The extra parentheses keep the comma inside the braces from splitting the macro's
            // arguments.
            QCOMPARE(f.nam.originalUrls(), (QList<QUrl> {url, target}));
            // Stored under the name of the URL asked for.
            QCOMPARE(cacheEntries(), QStringList {QStringLiteral("Logo.svg")});
            QVERIFY(!AssetRepository::localFile(url).isEmpty());
        } else {
            QCOMPARE(f.nam.originalUrls(), QList<QUrl> {url});
            QVERIFY(cacheEntries().isEmpty());
            QVERIFY(AssetRepository::localFile(url).isEmpty());
            QVERIFY(f.repo.download(url)); // not a permanent failure
            // Early enough although the download has been accepted already, because the failure is
            // reported from the event loop, which next runs in wait().
            expectDownloadWarning();
            QVERIFY(f.finishedSpy.wait());
        }
    }

    void localFile_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("file"); // relative to the cache directory; empty: none
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("found");

        const QUrl logo = commonsUrl(QStringLiteral("Logo.svg"));
        QTest::newRow("stored") << logo << QStringLiteral("Logo.svg") << svgBody << true;
        QTest::newRow("umlaut and space") << commonsUrl(QStringLiteral("M%C3%BCnchen%20U6.svg"))
                                          << QStringLiteral("M\u00fcnchen U6.svg") << svgBody << true;
        // The lookup goes by the last path segment alone; host and directory of the URL make no
        // difference.
        QTest::newRow("same name, other URL") << QUrl(QStringLiteral("https://example.org/logos/Logo.svg"))
                                              << QStringLiteral("Logo.svg") << svgBody << true;
        QTest::newRow("failure marker") << logo << QStringLiteral("Logo.svg") << QByteArray() << false;
        QTest::newRow("missing") << logo << QString() << QByteArray() << false;
        QTest::newRow("invalid URL") << QUrl() << QString() << QByteArray() << false;
        QTest::newRow("trailing slash") << commonsUrl(QString()) << QString() << QByteArray() << false;
        // The file really is created next to the cache directory, so a lookup that followed the
        // decoded "../secret.svg" would find it and fail the row.
        QTest::newRow("encoded traversal")
            << commonsUrl(QStringLiteral("..%2Fsecret.svg")) << QStringLiteral("../secret.svg") << svgBody << false;
        // A stored file is present, but the last segment of the URL is "..", which names no file.
        QTest::newRow("dot-dot") << QUrl(QLatin1String("https://") + commonsHost + QLatin1String("/a/.."))
                                 << QStringLiteral("Logo.svg") << svgBody << false;
    }

    void localFile()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, found);

        const QString dir = AssetRepository::cacheDirectory();
        QVERIFY(QDir().mkpath(dir));
        QString path;
        if (!file.isEmpty()) {
            // Resolves the "../" of the traversal row, so that path is the real location outside
            // the cache directory. For the other rows it stays below it.
            path = QDir::cleanPath(dir + file);
            // The file object ends with this block, which flushes and closes it before the lookup
            // reads the size.
            QFile f(path);
            QVERIFY(f.open(QFile::WriteOnly));
            f.write(content);
        }

        // No instance is needed.
        QVERIFY(!AssetRepository::instance());
        QCOMPARE(AssetRepository::localFile(url), found ? QUrl::fromLocalFile(path) : QUrl());
        // A file outside the cache directory is not covered by init() and would be left behind for
        // later tests.
        if (!path.isEmpty() && !path.startsWith(dir)) {
            QFile::remove(path);
        }
    }

    // Puts an obstacle in the way while the download is running. Failing to store must end the
    // download like any other outcome, with the signal emitted and an empty queue.
    void writeFailure()
    {
        Fixture f;
        const QUrl url = commonsUrl(QStringLiteral("Logo.svg"));
        f.server.addRoute(HttpRoute::get(url.path()), HttpResponse(200, svgBody).withDelay(100));
        QVERIFY(f.repo.download(url));

        // A plain file where the cache directory belongs.
        const QString dir = AssetRepository::cacheDirectory().chopped(1);
        // The parent directory may not exist yet, and the blocking file could not be created
        // without it.
        QVERIFY(QDir().mkpath(QFileInfo(dir).absolutePath()));
        QFile blocker(dir);
        QVERIFY(blocker.open(QFile::WriteOnly));
        blocker.close();

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Failed to open file for storing asset .*Logo\\.svg")));
        QVERIFY(f.finishedSpy.wait());
        QCOMPARE(f.finishedSpy.count(), 1);
        QVERIFY(f.repo.isQueueEmpty());
        QVERIFY(AssetRepository::localFile(url).isEmpty());
    }

    // Deletes the manager under a running download with a second one waiting. The repository must
    // notice, drop both, signal once, and work again with another manager.
    void managerDestroyedWhileDownloading()
    {
        HangingNetworkAccessManager other; // outlives the repository, which then cancels its reply
        // QPointer becomes null when the manager is deleted. The provider reads it on each call
        // and so returns null afterwards instead of a dangling pointer.
        QPointer<HangingNetworkAccessManager> nam = new HangingNetworkAccessManager;
        AssetRepository repo;
        QSignalSpy finishedSpy(&repo, &AssetRepository::downloadFinished);
        repo.setNetworkAccessManagerProvider([&nam]() { return nam.data(); });

        QVERIFY(repo.download(commonsUrl(QStringLiteral("A.svg"))));
        QVERIFY(repo.download(commonsUrl(QStringLiteral("B.svg"))));
        // The first download has been started, and the second waits in the queue without a
        // request.
        QCOMPARE(nam->requestCount, 1);

        // The replies die with their manager without finishing; the queue must not wait for them forever.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Asset download aborted")));
        delete nam.data();
        QVERIFY(finishedSpy.wait(1000));
        QCOMPARE(finishedSpy.count(), 1);
        // The waiting download has been dropped as well, since the provider has no manager to
        // offer any more.
        QVERIFY(repo.isQueueEmpty());
        QVERIFY(cacheEntries().isEmpty());

        repo.setNetworkAccessManagerProvider([&other]() { return &other; });
        QVERIFY(repo.download(commonsUrl(QStringLiteral("A.svg"))));
        QCOMPARE(other.requestCount, 1);
    }

    void attributions()
    {
        // The attributions come from a Qt resource, so this fails early with a clear cause if it
        // is not linked into the test.
        QVERIFY(QFile::exists(QStringLiteral(":/org.zanthe.velmora/assets/asset-attributions.json")));
        AssetRepository repo;
        const auto &attributions = repo.attributions();
        QCOMPARE(attributions.size(), 1u);
        const auto &a = attributions.front();
        QCOMPARE(a.name(), QStringLiteral("Wikimedia Commons"));
        QCOMPARE(a.url(), QUrl(QStringLiteral("https://commons.wikimedia.org")));
        QCOMPARE(a.license(), QStringLiteral("Various (see the file pages on Wikimedia Commons)"));
        QCOMPARE(a.licenseUrl(), QUrl(QStringLiteral("https://commons.wikimedia.org/wiki/Commons:Licensing")));
        // Loaded once and kept.
        QCOMPARE(&repo.attributions(), &attributions);
    }
};

VELMORA_TEST_MAIN(AssetRepositoryTest)

#include "tst_assetrepository.moc"
