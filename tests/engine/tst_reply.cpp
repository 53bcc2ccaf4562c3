/*
 * Tests how a reply gets from its backends' answers to finished(), and how the list of paging
 * contexts is kept. TestReply feeds batches, errors and a pending count into the base class, the
 * completion step of TestReplyPrivate leaves traces that can be checked, and SignalLog notes the
 * order of signals. Signals are queued, so a test makes its calls first, runs the event loop and
 * then compares the log. The asset tests add a repository served by a local HTTP server, whose
 * delay decides whether downloads still run when the backends are done. The repository is visible
 * through a global instance, so a fixture must be gone before a test that expects none.
 */
#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <abstractbackend.h>
#include <assetrepository.h>
#include <pagingcontext.h>
#include <reply.h>
#include <reply_p.h>

#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

/** A typed private as the real replies have: results to sort in the completion step. */
class TestReplyPrivate : public ReplyPrivate
{
public:
    // Batches arrive in descending order, so a sorted list proves that this step has run. The
    // counter catches a second run, which sorting alone would hide.
    void completeResult() override
    {
        ++completeCount;
        std::sort(results.begin(), results.end());
    }
    // Chosen per reply: true holds finished() back while the asset repository has downloads
    // queued.
    bool waitsForAssets() const override { return waitAssets; }

    std::vector<int> results;
    int completeCount = 0;
    bool waitAssets = false;
};

/** A typed reply with a result intake built on the base the way the journey and location replies are. */
class TestReply : public Reply
{
public:
    // The private object goes to the base constructor and is kept in d_ptr, so the flag can be set
    // through d() only once the base exists.
    explicit TestReply(bool waitAssets = false, QObject *parent = nullptr)
        : Reply(new TestReplyPrivate, parent)
    {
        d()->waitAssets = waitAssets;
    }

    // The static cast holds because the constructor passes a TestReplyPrivate to the base; a
    // subclass with another private type would break it.
    TestReplyPrivate *d() const { return static_cast<TestReplyPrivate *>(d_ptr.get()); }

    // Takes the batch of one backend. Results are stored before updated() is requested, and the
    // answer is counted afterwards. With a pending count of 2 the first call leaves 1, the second
    // leaves 0 and lets the reply finish.
    void appendResults(const std::vector<int> &results)
    {
        if (!results.empty()) {
            d()->results.insert(d()->results.end(), results.begin(), results.end());
            d()->notifyUpdated(this);
        }
        // An empty batch is an answer too and is counted. Before the count is set it stands at -1,
        // so two early batches take it to -3 and cannot reach 0 by chance; setPendingQueryCount()
        // then puts the real number in place.
        --d()->pendingQueryCount;
        d()->finishIfComplete(this);
    }

    using Reply::mergeAttribution;
    using Reply::mergeAttributions;
    using Reply::reportError;
    using Reply::setPendingQueryCount;
};

/** Records the signals of a reply in order, and what the completion step had done by finished(). */
struct SignalLog
{
    // The reply is the context of both connections, so they end with it. The lambdas keep a
    // pointer to this log, which therefore has to stay at its address while the reply can still
    // emit.
    explicit SignalLog(TestReply *reply)
    {
        QObject::connect(reply, &Reply::updated, reply, [this]() { log.push_back(QStringLiteral("updated")); });
        QObject::connect(reply, &Reply::finished, reply, [this, reply]() {
            log.push_back(QStringLiteral("finished"));
            // Both values are taken inside the slot. Read after the event loop has run, they could
            // not tell whether the completion step came before or after the signal.
            completedBeforeFinished = reply->d()->completeCount;
            sortedBeforeFinished = std::is_sorted(reply->d()->results.begin(), reply->d()->results.end());
        });
    }
    QStringList log;
    // -1 stands for a finished() that was not seen, as opposed to 0, a finish without a completion
    // step.
    int completedBeforeFinished = -1;
    bool sortedBeforeFinished = false;
};

/** Lets queued invocations run, and a little more to catch late emissions. */
void runEventLoop()
{
    // 20 ms is well below the default server delay of 150 ms, so a download that a test has just
    // started is still running when this returns.
    QTest::qWait(20);
}

Attribution makeAttribution(const QString &name, const QString &license = {}, const QString &url = {})
{
    Attribution a;
    a.setName(name);
    a.setLicense(license);
    a.setUrl(QUrl(url));
    return a;
}

QStringList names(const std::vector<Attribution> &attributions)
{
    QStringList result;
    for (const auto &a : attributions) {
        result.push_back(a.name());
    }
    return result;
}

/** Backends whose addresses ascend with the index; owned by the test object (they need the application). */
AbstractBackend *s_backends = nullptr;

/** "<backend index><U|N|P>[:data][@]" items separated by commas; "@" sets a fixed date-time. */
std::vector<PagingContext> parseContexts(const QString &description)
{
    // Reads each item from both ends: "0N:a@" gives backend 0 and kind Next, then loses its "@" in
    // exchange for the date-time, and what follows the colon, "a", becomes the data.
    std::vector<PagingContext> result;
    // Skipping empty parts turns an empty description into an empty list. Otherwise it would yield
    // one item without characters, and at(0) would read past its end.
    const auto items = description.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString item : items) {
        PagingContext c;
        // One digit selects the backend, so descriptions can use 0 to 2, the indexes of the test
        // object's array.
        c.backend = &s_backends[item.at(0).digitValue()];
        const QChar kind = item.at(1);
        c.kind = kind == QLatin1Char('N') ? PagingContext::Next
            : kind == QLatin1Char('P')    ? PagingContext::Previous
                                          : PagingContext::Unset;
        // The marker has to be cut off before the data is read, or "0N:a@" would end up with the
        // data "a@".
        if (item.endsWith(QLatin1Char('@'))) {
            c.dateTime = QDateTime({2024, 3, 15}, {12, 0}, Qt::UTC);
            item.chop(1);
        }
        const auto colon = item.indexOf(QLatin1Char(':'));
        // "0N:" assigns an empty string, while "0N" leaves the data unset. The row about null and
        // empty data depends on this difference.
        if (colon > 0) {
            c.backendData = item.mid(colon + 1);
        }
        result.push_back(c);
    }
    return result;
}

const QString assetHost = QStringLiteral("assets.example.org");

QUrl assetUrl(const QString &name)
{
    return QUrl(QLatin1String("https://") + assetHost + QLatin1String("/logos/") + name);
}

/** The real asset repository downloading through the redirecting manager from a slow local server. */
struct AssetFixture
{
    // Members are destroyed in reverse order: first the spy, then the repository, then the pending
    // deletions are carried out, and only after that the manager and the server it points to.
    // Reordering them would leave objects working with a destroyed manager.
    HttpServer server;
    RedirectingNetworkAccessManager nam {&server};
    /** Deletes the network replies the repository scheduled for deletion before their manager goes. */
    struct FlushDeferredDeletes
    {
        // The null receiver covers all objects with a pending deferred deletion, because the
        // fixture has no pointers to the individual network replies.
        ~FlushDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    } flush;
    // Held by pointer so that a test can destroy the repository early while server and manager
    // live on.
    std::unique_ptr<AssetRepository> repo = std::make_unique<AssetRepository>();
    QSignalSpy downloadSpy {repo.get(), &AssetRepository::downloadFinished};

    // A test that wants to look at a reply during the download needs a delay clearly longer than
    // runEventLoop() takes.
    explicit AssetFixture(int delayMs = 150)
    {
        nam.allowHost(assetHost);
        server.addRoute(HttpRoute::any(), HttpResponse(200, QByteArrayLiteral("<svg/>")).withDelay(delayMs));
        // The provider captures the fixture and hands out the address of its member, so the
        // fixture must stay in place as long as the repository may ask for the manager.
        repo->setNetworkAccessManagerProvider([this]() { return &nam; });
    }
};

} // namespace

class ReplyTest : public QObject
{
    Q_OBJECT
public:
    // The free helper functions reach the backends through this pointer. The array is a member, so
    // it is already constructed when the constructor body runs.
    ReplyTest() { s_backends = m_backends; }

private:
    // Elements of one array have ascending addresses. The paging tests use that to know in which
    // order contexts sorted by backend pointer must stand.
    AbstractBackend m_backends[3];

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(std::less<const AbstractBackend *>()(&s_backends[0], &s_backends[1]));
        // Clears files left by an earlier run, since the asset tests need real downloads that keep
        // the queue busy for a while.
        QDir(AssetRepository::cacheDirectory()).removeRecursively();
    }

    void initialState()
    {
        TestReply reply;
        QCOMPARE(reply.error(), Reply::NoError);
        QVERIFY(reply.errorString().isEmpty());
        QVERIFY(reply.attributions().empty());
        // -1 means that the count is not set yet. It must differ from 0, which says that there is
        // nothing left to wait for.
        QCOMPARE(reply.d()->pendingQueryCount, -1);
        QVERIFY(!reply.d()->hasResult);
        // TestReply has no Q_OBJECT macro, so the meta object is still that of the base class.
        QCOMPARE(reply.metaObject()->className(), "Velmora::Reply");
        // methodOffset() is the index of the first method the class declares itself, so this check
        // fixes finished() at the front.
        QCOMPARE(Reply::staticMetaObject.method(Reply::staticMetaObject.methodOffset()).name(), "finished");
    }

    void errorCodes()
    {
        const auto me = QMetaEnum::fromType<Reply::Error>();
        // The numbers matter as well as the names, because signalOrder_data() writes errors as
        // digits that are cast to the enum. The key count makes the test fail when a code is added
        // without being listed here.
        QCOMPARE(me.keyCount(), 5);
        QCOMPARE(me.keyToValue("NoError"), 0);
        QCOMPARE(me.keyToValue("NetworkError"), 1);
        QCOMPARE(me.keyToValue("NoResults"), 2);
        QCOMPARE(me.keyToValue("BadRequest"), 3);
        QCOMPARE(me.keyToValue("UnknownError"), 4);
    }

    void signalOrder_data()
    {
        // Operations: "count:N" (Manager sets the pending count), "result" (a non-empty batch), "empty"
        // (a batch with nothing left), "error:C" (a backend reports error code C).
        QTest::addColumn<QStringList>("operations");
        QTest::addColumn<QStringList>("signalLog");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("errorString");
        QTest::addColumn<int>("completeCount");

        const auto u = QStringLiteral("updated");
        const auto f = QStringLiteral("finished");
        QTest::newRow("nothing started") << QStringList {QStringLiteral("count:0")} << QStringList {f} << 0 << QString()
                                         << 1;
        // An error reported before the count is set has to be kept until the count of 0 finishes
        // the reply with it.
        QTest::newRow("invalid request") << QStringList {QStringLiteral("error:3"), QStringLiteral("count:0")}
                                         << QStringList {f} << 3 << QStringLiteral("error 3") << 1;
        QTest::newRow("one backend") << QStringList {QStringLiteral("count:1"), QStringLiteral("result")}
                                     << QStringList {u, f} << 0 << QString() << 1;
        // Batches that come before the count are announced one by one, but the reply must not
        // finish until the count says that no backend is left.
        QTest::newRow("cache hits only") << QStringList {QStringLiteral("result"), QStringLiteral("result"),
                                                         QStringLiteral("count:0")}
                                         << QStringList {u, u, f} << 0 << QString() << 1;
        QTest::newRow("cache hit and one backend")
            << QStringList {QStringLiteral("result"), QStringLiteral("count:1"), QStringLiteral("result")}
            << QStringList {u, u, f} << 0 << QString() << 1;
        // With no count set, neither answer may finish the reply, as further backends could still
        // be asked. Hence one updated() and no completion step.
        QTest::newRow("fan-out cannot finish") << QStringList {QStringLiteral("result"), QStringLiteral("error:1")}
                                               << QStringList {u} << 0 << QString() << 0;
        QTest::newRow("still pending") << QStringList {QStringLiteral("count:2"), QStringLiteral("result")}
                                       << QStringList {u} << 0 << QString() << 0;
        // One batch with results outweighs the error of another backend. The next row swaps the
        // two events and expects the same outcome.
        QTest::newRow("error then results")
            << QStringList {QStringLiteral("count:2"), QStringLiteral("error:1"), QStringLiteral("result")}
            << QStringList {u, f} << 0 << QString() << 1;
        QTest::newRow("results then error")
            << QStringList {QStringLiteral("count:2"), QStringLiteral("result"), QStringLiteral("error:1")}
            << QStringList {u, f} << 0 << QString() << 1;
        QTest::newRow("last error wins") << QStringList {QStringLiteral("count:2"), QStringLiteral("error:1"),
                                                         QStringLiteral("error:4")}
                                         << QStringList {f} << 4 << QStringLiteral("error 4") << 1;
        QTest::newRow("empty batch") << QStringList {QStringLiteral("count:1"), QStringLiteral("empty")}
                                     << QStringList {f} << 0 << QString() << 1;
        // Unlike a batch with results, an empty one does not reach notifyUpdated(), so it neither
        // emits updated() nor clears the error 2 reported before it.
        QTest::newRow("empty batch keeps error")
            << QStringList {QStringLiteral("count:2"), QStringLiteral("error:2"), QStringLiteral("empty")}
            << QStringList {f} << 2 << QStringLiteral("error 2") << 1;
        // The first error takes the count from 1 to 0, but the signal is still queued when the
        // second arrives. Error 4 therefore replaces error 1, and there is still just one
        // finished().
        QTest::newRow("completion after finish")
            << QStringList {QStringLiteral("count:1"), QStringLiteral("error:1"), QStringLiteral("error:4")}
            << QStringList {f} << 4 << QStringLiteral("error 4") << 1;
        // The second 0 arrives while finished() is already on its way and must not cause another
        // one.
        QTest::newRow("count set twice") << QStringList {QStringLiteral("count:0"), QStringLiteral("count:0")}
                                         << QStringList {f} << 0 << QString() << 1;
    }

    void signalOrder()
    {
        QFETCH(QStringList, operations);
        QFETCH(QStringList, signalLog);
        QFETCH(int, error);
        QFETCH(QString, errorString);
        QFETCH(int, completeCount);

        TestReply reply;
        SignalLog log(&reply);
        QSignalSpy finishedSpy(&reply, &Reply::finished);
        QSignalSpy updatedSpy(&reply, &Reply::updated);
        // Shifts the values from batch to batch: the first adds 10 and 5, the second 9 and 4. Each
        // batch and the joined list are out of order until the completion step gives 4, 5, 9, 10.
        int batch = 0;
        for (const auto &op : operations) {
            if (op.startsWith(QLatin1String("count:"))) {
                // "count:" and "error:" both have six characters, so mid(6) leaves the number in
                // either case.
                reply.setPendingQueryCount(op.mid(6).toInt());
            } else if (op == QLatin1String("result")) {
                // Out of order, so that the completion step has something to do.
                reply.appendResults({10 - batch, 5 - batch});
                ++batch;
            } else if (op == QLatin1String("empty")) {
                reply.appendResults({});
            } else if (op.startsWith(QLatin1String("error:"))) {
                reply.reportError(static_cast<Reply::Error>(op.mid(6).toInt()), QLatin1String("error ") + op.mid(6));
            }
            // Never emitted inside the call that caused it.
            QVERIFY(log.log.isEmpty());
        }

        runEventLoop();
        QCOMPARE(log.log, signalLog);
        QCOMPARE(finishedSpy.count(), signalLog.count(QStringLiteral("finished")));
        QCOMPARE(updatedSpy.count(), signalLog.count(QStringLiteral("updated")));
        QCOMPARE(static_cast<int>(reply.error()), error);
        QCOMPARE(reply.errorString(), errorString);
        QCOMPARE(reply.d()->completeCount, completeCount);
        // In rows without a finish the log keeps its initial values, so these checks would fail
        // there for no reason.
        if (finishedSpy.count()) {
            QCOMPARE(log.completedBeforeFinished, 1);
            QVERIFY(log.sortedBeforeFinished);
        }
    }

    // The single batch uses up the count of 1, so both updated() and finished() are queued when
    // the reply is deleted. The event loop then gets its chance to deliver them, and neither may
    // arrive.
    void noSignalsAfterDeletion()
    {
        int emissions = 0;
        auto reply = new TestReply;
        QObject::connect(reply, &Reply::updated, [&emissions]() { ++emissions; });
        QObject::connect(reply, &Reply::finished, [&emissions]() { ++emissions; });
        reply->setPendingQueryCount(1);
        reply->appendResults({1});
        delete reply;
        runEventLoop();
        QCOMPARE(emissions, 0);
    }

    void attributions()
    {
        TestReply reply;
        // An empty list takes the given one over, sorted.
        reply.mergeAttributions(std::vector<Attribution> {makeAttribution(QStringLiteral("Zeta")),
                                                          makeAttribution(QStringLiteral("alpha"))});
        // The order ignores case: by character code "Zeta" would come before "alpha".
        QCOMPARE(names(reply.attributions()), (QStringList {QStringLiteral("alpha"), QStringLiteral("Zeta")}));

        // Later lists merge entry by entry: same name and licence complete the existing entry.
        reply.mergeAttributions(std::vector<Attribution> {
            makeAttribution(QStringLiteral("ALPHA"), {}, QStringLiteral("https://alpha.example.org")),
            makeAttribution(QStringLiteral("Mid"))});
        // "ALPHA" matches the existing entry despite its case. That entry keeps its first spelling
        // and gains the address, while "Mid" is new and takes its place in the order.
        QCOMPARE(names(reply.attributions()),
                 (QStringList {QStringLiteral("alpha"), QStringLiteral("Mid"), QStringLiteral("Zeta")}));
        QCOMPARE(reply.attributions().front().url(), QUrl(QStringLiteral("https://alpha.example.org")));

        // The list is const, so it has to be copied rather than moved from. The empty attribution
        // in it must not become an entry.
        const std::vector<Attribution> assets {makeAttribution(QStringLiteral("Beta")), Attribution()};
        reply.mergeAttributions(assets);
        QCOMPARE(names(reply.attributions()),
                 (QStringList {QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("Mid"),
                               QStringLiteral("Zeta")}));

        reply.mergeAttribution(Attribution());
        reply.mergeAttribution(makeAttribution(QStringLiteral("Mid"), QStringLiteral("ODbL")));
        // The empty attribution adds nothing, but "Mid" with a licence is a different entry from
        // "Mid" without one, so four become five.
        QCOMPARE(reply.attributions().size(), 5u);

        // Goes through the static helper of the backend class instead of the methods that
        // TestReply makes public. "Omega" sorts before "Zeta", which stays last.
        AbstractBackend::addAttributions(&reply, {makeAttribution(QStringLiteral("Omega"))});
        QCOMPARE(reply.attributions().back().name(), QStringLiteral("Zeta"));
        QCOMPARE(reply.attributions().size(), 6u);

        const auto taken = reply.takeAttributions();
        QCOMPARE(taken.size(), 6u);
        QVERIFY(reply.attributions().empty());
    }

    void assetWait()
    {
        AssetFixture fixture;
        QVERIFY(fixture.repo->download(assetUrl(QStringLiteral("wait-1.svg"))));
        QVERIFY(fixture.repo->download(assetUrl(QStringLiteral("wait-2.svg"))));

        TestReply reply(true);
        SignalLog log(&reply);
        reply.setPendingQueryCount(1);
        reply.appendResults({3, 1, 2});
        runEventLoop();
        // All backends are done, but the queue (both downloads, not only this reply's) is not.
        QCOMPARE(log.log, QStringList {QStringLiteral("updated")});
        QCOMPARE(reply.d()->completeCount, 0);

        // One signal stands for both downloads: the queue must already be empty when the wait
        // returns.
        QVERIFY(fixture.downloadSpy.wait());
        QVERIFY(fixture.repo->isQueueEmpty());
        runEventLoop();
        QCOMPARE(log.log, (QStringList {QStringLiteral("updated"), QStringLiteral("finished")}));
        QCOMPARE(log.completedBeforeFinished, 1);

        // A later download batch neither finishes nor completes the reply again.
        QVERIFY(fixture.repo->download(assetUrl(QStringLiteral("wait-3.svg"))));
        QVERIFY(fixture.downloadSpy.wait());
        runEventLoop();
        QCOMPARE(log.log.count(QStringLiteral("finished")), 1);
        QCOMPARE(reply.d()->completeCount, 1);
    }

    void assetsDoneBeforeBackends()
    {
        // The short delay lets the download end while one of the two backends is still pending, so
        // the empty queue alone must not finish the reply.
        AssetFixture fixture(10);
        QVERIFY(fixture.repo->download(assetUrl(QStringLiteral("early.svg"))));
        TestReply reply(true);
        SignalLog log(&reply);
        reply.setPendingQueryCount(2);
        reply.appendResults({1});
        QVERIFY(fixture.downloadSpy.wait());
        runEventLoop();
        QCOMPARE(log.log, QStringList {QStringLiteral("updated")});

        // The last answer now meets an empty queue, so the reply finishes without another
        // downloadFinished() to trigger it.
        reply.appendResults({2});
        runEventLoop();
        QCOMPARE(log.log,
                 (QStringList {QStringLiteral("updated"), QStringLiteral("updated"), QStringLiteral("finished")}));
        QCOMPARE(reply.d()->completeCount, 1);
    }

    void assetWaitSkipped_data()
    {
        QTest::addColumn<bool>("waitAssets");
        QTest::addColumn<int>("count");
        QTest::newRow("request without assets") << false << 1;
        // Nothing pending: finished at once, downloads are not awaited.
        QTest::newRow("nothing pending") << true << 0;
    }

    void assetWaitSkipped()
    {
        QFETCH(bool, waitAssets);
        QFETCH(int, count);

        // 300 ms against the 20 ms of runEventLoop(): a finished() seen below cannot have waited
        // for this download.
        AssetFixture fixture(300);
        // The row name becomes part of the file name, for example "skipped-nothing-pending.svg",
        // so the two rows ask for different files.
        QVERIFY(fixture.repo->download(
            assetUrl(QLatin1String("skipped-") +
                     QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')) +
                     QLatin1String(".svg"))));
        TestReply reply(waitAssets);
        SignalLog log(&reply);
        // Arrives before the count, as a cache hit would. With a count of 0 setPendingQueryCount()
        // then finishes the reply, with 1 it takes the batch further down.
        reply.appendResults({2, 1});
        reply.setPendingQueryCount(count);
        if (count) {
            reply.appendResults({4, 3});
        }
        runEventLoop();
        // Confirms the premise of the test: the download was still queued when the reply finished.
        QVERIFY(!fixture.repo->isQueueEmpty());
        QCOMPARE(log.log.count(QStringLiteral("finished")), 1);
        QCOMPARE(log.completedBeforeFinished, 1);
        QVERIFY(log.sortedBeforeFinished);
    }

    void assetWaitWithoutRepository()
    {
        // Holds only if the fixtures of the tests before this one have taken their repository with
        // them.
        QVERIFY(!AssetRepository::instance());
        TestReply reply(true);
        SignalLog log(&reply);
        reply.setPendingQueryCount(1);
        reply.appendResults({1});
        runEventLoop();
        QCOMPARE(log.log, (QStringList {QStringLiteral("updated"), QStringLiteral("finished")}));
    }

    void assetRepositoryGoesAway()
    {
        // Two seconds, so that the download cannot end by itself before the repository is
        // destroyed.
        AssetFixture fixture(2000);
        QVERIFY(fixture.repo->download(assetUrl(QStringLiteral("gone.svg"))));
        TestReply reply(true);
        SignalLog log(&reply);
        reply.setPendingQueryCount(1);
        reply.appendResults({1});
        runEventLoop();
        QCOMPARE(log.log, QStringList {QStringLiteral("updated")});

        // The download it waited for will never report; the reply must not hang.
        fixture.repo.reset();
        runEventLoop();
        QCOMPARE(log.log, (QStringList {QStringLiteral("updated"), QStringLiteral("finished")}));
        QCOMPARE(reply.d()->completeCount, 1);
    }

    void assetRepositoryAfterCount_data()
    {
        QTest::addColumn<bool>("replaced");
        // The count was set while no repository existed, or while one existed that went away since.
        QTest::newRow("created later") << false;
        QTest::newRow("replaced") << true;
    }

    void assetRepositoryAfterCount()
    {
        QFETCH(bool, replaced);
        QVERIFY(!AssetRepository::instance());
        // Exists in the "replaced" row only, and just long enough for the count to be set while
        // there is a repository.
        auto first = replaced ? std::make_unique<AssetFixture>() : nullptr;

        TestReply reply(true);
        SignalLog log(&reply);
        reply.setPendingQueryCount(1);
        // Does nothing on the null pointer of the other row, so from here both rows go on without
        // a repository.
        first.reset();

        // A later Manager brings a repository, and the last results queue a download in it.
        AssetFixture fixture;
        QVERIFY(fixture.repo->download(
            assetUrl(QLatin1String("after-count-") +
                     QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')) +
                     QLatin1String(".svg"))));
        // The reply has to ask for the repository at this point. Going by what existed when the
        // count was set, it would finish without waiting for the new download.
        reply.appendResults({1});
        runEventLoop();
        QCOMPARE(log.log, QStringList {QStringLiteral("updated")});

        QVERIFY(fixture.downloadSpy.wait());
        runEventLoop();
        QCOMPARE(log.log, (QStringList {QStringLiteral("updated"), QStringLiteral("finished")}));
        QCOMPARE(reply.d()->completeCount, 1);
    }

    void pagingContextLookupAndStore()
    {
        std::vector<PagingContext> contexts;
        // Stored as 2, 0, 1 but expected as 0, 1, 2: store() has to insert by backend address, not
        // append.
        for (int i : {2, 0, 1}) {
            PagingContext c;
            c.backend = &s_backends[i];
            c.kind = PagingContext::Next;
            c.backendData = QString::number(i);
            PagingContext::store(contexts, c);
        }
        QCOMPARE(contexts.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(contexts[i].backend, &s_backends[i]);
        }

        // The backend is already in the list, so its context must be replaced as a whole, with the
        // size staying 3.
        PagingContext replacement;
        replacement.backend = &s_backends[1];
        replacement.kind = PagingContext::Previous;
        replacement.dateTime = QDateTime({2024, 1, 1}, {8, 0}, Qt::UTC);
        replacement.backendData = QStringLiteral("x");
        PagingContext::store(contexts, replacement);
        QCOMPARE(contexts.size(), 3u);
        QVERIFY(contexts[1] == replacement);
        QVERIFY(PagingContext::lookup(contexts, &s_backends[1]) == replacement);

        // A backend without an entry gets an unset context that already names it, so callers need
        // not handle a missing result.
        const auto missing = PagingContext::lookup(std::vector<PagingContext> {contexts[0]}, &s_backends[2]);
        QCOMPARE(missing.backend, &s_backends[2]);
        QCOMPARE(missing.kind, PagingContext::Unset);
        QVERIFY(!missing.dateTime.isValid());
        QVERIFY(missing.backendData.isNull());

        const PagingContext def;
        QVERIFY(!def.backend);
        QCOMPARE(def.kind, PagingContext::Unset);
        QCOMPARE(static_cast<int>(PagingContext::Next), 1);
        QCOMPARE(static_cast<int>(PagingContext::Previous), 2);
    }

    void pagingContextDropRepeated_data()
    {
        QTest::addColumn<QString>("contexts");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty other") << "0N:a,1N:b"
                                     << ""
                                     << "0N:a,1N:b";
        QTest::newRow("empty list") << ""
                                    << "0N:a"
                                    << "";
        // The expected list is what remains of the first one after each context that the second
        // repeats exactly has been removed.
        QTest::newRow("all repeated") << "0N:a,1N:b"
                                      << "0N:a,1N:b"
                                      << "";
        QTest::newRow("different data stays") << "0N:a,1N:b"
                                              << "0N:a,1N:c"
                                              << "1N:b";
        QTest::newRow("different kind stays") << "0N:a"
                                              << "0P:a"
                                              << "0N:a";
        QTest::newRow("different time stays") << "0N:a@"
                                              << "0N:a"
                                              << "0N:a@";
        // Unset data and an empty string count as different, so the context stays.
        QTest::newRow("null against empty data") << "0N"
                                                 << "0N:"
                                                 << "0N";
        // Backend 1 stands first in the other list just as backend 0 does in this one, and still
        // nothing is dropped: entries are matched by backend, not by position.
        QTest::newRow("backend not in other") << "0N:a,2N:c"
                                              << "1N:a"
                                              << "0N:a,2N:c";
        QTest::newRow("order kept") << "0N:a,1N:b,2N:c"
                                    << "1N:b"
                                    << "0N:a,2N:c";
    }

    void pagingContextDropRepeated()
    {
        QFETCH(QString, contexts);
        QFETCH(QString, other);
        QFETCH(QString, expected);

        auto list = parseContexts(contexts);
        PagingContext::dropRepeated(list, parseContexts(other));
        const auto expectedList = parseContexts(expected);
        // QCOMPARE leaves the function when it fails, so the loop below cannot run past the end of
        // the expected list.
        QCOMPARE(list.size(), expectedList.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            QVERIFY(list[i] == expectedList[i]);
        }
    }
};

VELMORA_TEST_MAIN(ReplyTest)

#include "tst_reply.moc"
