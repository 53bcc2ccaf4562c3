/*
 * Checks when a collection of network replies reports errors and completion, using a local server
 * whose paths answer at once, after 100 ms, after 200 ms or with status 500. Most tests start
 * requests, wrap them in a collection and then let the event loop run. Where order matters, the
 * record() overloads write signals into the shared events list, and the order of connecting
 * decides how entries for one reply line up. The tests delete the replies themselves, as the
 * collection does not own them.
 */
#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <networkreplycollection.h>

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Velmora::Test;

class NetworkReplyCollectionTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpServer> server;
    std::unique_ptr<RedirectingNetworkAccessManager> nam;
    // Signals in order of arrival, as "finished i", "error i code" or "all", where i is the
    // reply's index in the recorded list.
    QStringList events;

    QNetworkReply *get(const QString &path)
    {
        return nam->get(QNetworkRequest(QUrl(QLatin1String("https://service.test") + path)));
    }

    /** Records each reply's finished() and errors, ahead of the collection's own connections. */
    void record(const QList<QNetworkReply *> &replies)
    {
        // Qt calls slots in the order they were connected. Called before the collection is built,
        // this logs "finished i" ahead of the collection's reaction to that reply; called
        // afterwards, behind it.
        for (int i = 0; i < replies.size(); ++i) {
            connect(replies[i], &QNetworkReply::finished, this,
                    [this, i]() { events.push_back(QStringLiteral("finished %1").arg(i)); });
        }
    }

    void record(NetworkReplyCollection *collection, const QList<QNetworkReply *> &replies)
    {
        connect(collection, &NetworkReplyCollection::allFinished, this,
                [this]() { events.push_back(QStringLiteral("all")); });
        connect(collection, &NetworkReplyCollection::errorOccured, this,
                [this, replies](QNetworkReply *reply, QNetworkReply::NetworkError error) {
                    events.push_back(QStringLiteral("error %1 %2").arg(replies.indexOf(reply)).arg(int(error)));
                });
    }

private Q_SLOTS:
    void init()
    {
        events.clear();
        server = std::make_unique<HttpServer>();
        QVERIFY(server->isListening());
        server->addRoute(HttpRoute::get(QStringLiteral("/fast")), HttpResponse(200, "fast"));
        server->addRoute(HttpRoute::get(QStringLiteral("/medium")), HttpResponse(200, "medium").withDelay(100));
        server->addRoute(HttpRoute::get(QStringLiteral("/slow")), HttpResponse(200, "slow").withDelay(200));
        server->addRoute(HttpRoute::get(QStringLiteral("/fail")), HttpResponse(500, "broken"));
        nam = std::make_unique<RedirectingNetworkAccessManager>(server.get());
        nam->allowHost(QStringLiteral("service.test"));
    }
    void cleanup()
    {
        // nam was built with a pointer to the server, so it goes first.
        nam.reset();
        server.reset();
    }

    void emptyList()
    {
        NetworkReplyCollection collection({});
        // The spy can only be attached after construction, so completion of an empty list must
        // come later, from the event loop. A signal sent by the constructor would be missed and
        // wait() would time out.
        QSignalSpy allFinished(&collection, &NetworkReplyCollection::allFinished);
        QCOMPARE(allFinished.size(), 0);
        QVERIFY(allFinished.wait(1000));
        // Leaves time for a second, unwanted signal before the count is checked.
        QTest::qWait(50);
        QCOMPARE(allFinished.size(), 1);
    }

    void finishesAfterTheLast()
    {
        const QList<QNetworkReply *> replies {get(QStringLiteral("/medium")), get(QStringLiteral("/slow")),
                                              get(QStringLiteral("/fast"))};
        record(replies);
        // The collection gets its own copy of the list, because replies is still needed for
        // recording and deleting.
        NetworkReplyCollection collection {QList<QNetworkReply *>(replies)};
        record(&collection, replies);
        QTRY_VERIFY(events.contains(QStringLiteral("all")));
        QTest::qWait(50);
        // The server's delays set the order: index 2 at once, index 0 after 100 ms, index 1 after
        // 200 ms. "all" follows "finished 1" because the replies were recorded before the
        // collection was built.
        QCOMPARE(events,
                 (QStringList {QStringLiteral("finished 2"), QStringLiteral("finished 0"), QStringLiteral("finished 1"),
                               QStringLiteral("all")}));
        qDeleteAll(replies);
    }

    void failingReply()
    {
        const QList<QNetworkReply *> replies {get(QStringLiteral("/fail")), get(QStringLiteral("/medium"))};
        NetworkReplyCollection collection {QList<QNetworkReply *>(replies)};
        record(&collection, replies);
        // Recorded after the collection this time, so its slots run first: "all" now precedes
        // "finished 1".
        record(replies);
        QTRY_VERIFY(events.contains(QStringLiteral("all")));
        QTest::qWait(50);
        // The event carries Qt's error number, 401 for InternalServerError, not the HTTP status
        // 500.
        const auto error = QString::number(int(QNetworkReply::InternalServerError));
        QCOMPARE(events,
                 (QStringList {QLatin1String("error 0 ") + error, QStringLiteral("finished 0"), QStringLiteral("all"),
                               QStringLiteral("finished 1")}));
        qDeleteAll(replies);
    }

    void finishedBeforeFirstCheck()
    {
        // A refused request finishes on the next pass of the event loop, before the collection's first
        // check runs: completion must still be reported once.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("elsewhere.test")));
        // init() allows only service.test, so the manager refuses this host and logs the warning
        // expected above.
        auto refused = nam->get(QNetworkRequest(QUrl(QStringLiteral("https://elsewhere.test/"))));
        NetworkReplyCollection collection({refused});
        QSignalSpy allFinished(&collection, &NetworkReplyCollection::allFinished);
        QSignalSpy errors(&collection, &NetworkReplyCollection::errorOccured);
        QVERIFY(allFinished.wait(1000));
        QTest::qWait(50);
        QCOMPARE(allFinished.size(), 1);
        // The error must be reported too, although the reply was already finished when the
        // collection first looked at it.
        QCOMPARE(errors.size(), 1);
        delete refused;
    }

    void deletingTheCollectionLeavesRepliesAlone()
    {
        auto reply = get(QStringLiteral("/medium"));
        auto collection = new NetworkReplyCollection({reply});
        // Deleted before the event loop has run, so the collection's first check is still
        // outstanding. The reply must complete normally all the same.
        delete collection;
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(1000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("medium"));
        delete reply;
    }

    void deletedReplyCountsAsFinished()
    {
        auto done = get(QStringLiteral("/fast"));
        auto abandoned = get(QStringLiteral("/slow"));
        NetworkReplyCollection collection({done, abandoned});
        QSignalSpy allFinished(&collection, &NetworkReplyCollection::allFinished);
        QSignalSpy finished(done, &QNetworkReply::finished);
        QVERIFY(finished.wait(1000));
        // One of two replies is done and /slow has not answered yet, so completion must not be
        // reported.
        QCOMPARE(allFinished.size(), 0);
        delete abandoned;
        // wait() counts only signals sent while it runs, so completion has to come from the event
        // loop after the deletion, not from within it.
        QVERIFY(allFinished.wait(1000));
        QCOMPARE(allFinished.size(), 1);
        delete done;
    }
};

VELMORA_TEST_MAIN(NetworkReplyCollectionTest)

#include "tst_networkreplycollection.moc"
