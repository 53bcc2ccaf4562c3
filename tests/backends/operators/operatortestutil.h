#ifndef VELMORA_TEST_OPERATORTESTUTIL_H
#define VELMORA_TEST_OPERATORTESTUTIL_H

#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"

#include <abstractbackend.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <reply.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>

namespace Velmora {
namespace Test {

/** A reply driven as the Manager drives it: one pending query when the backend started one. */
template<typename ReplyT>
class DrivenReply : public ReplyT
{
public:
    using Reply::setPendingQueryCount;
    using ReplyT::ReplyT;
};

/** One query of a backend, started as the Manager starts it, with a spy on its finished(). */
template<typename ReplyT>
struct StartedQuery
{
    std::unique_ptr<DrivenReply<ReplyT>> reply;
    std::unique_ptr<QSignalSpy> finished;
    bool started = false;

    /** Waits for finished(), then a little longer: true when it came exactly once. */
    bool finishesOnce(int timeoutMs = 5000)
    {
        if (finished->isEmpty() && !finished->wait(timeoutMs)) {
            return false;
        }
        QTest::qWait(50);
        return finished->size() == 1;
    }
};

template<typename ReplyT, typename BackendT, typename RequestT>
StartedQuery<ReplyT> startQuery(const BackendT &backend,
                                bool (BackendT::*query)(const RequestT &, ReplyT *, QNetworkAccessManager *) const,
                                const RequestT &request, QNetworkAccessManager *nam)
{
    StartedQuery<ReplyT> result;
    result.reply = std::make_unique<DrivenReply<ReplyT>>(request, nullptr);
    result.finished = std::make_unique<QSignalSpy>(result.reply.get(), &Reply::finished);
    result.started = (backend.*query)(request, result.reply.get(), nam);
    result.reply->setPendingQueryCount(result.started ? 1 : 0);
    return result;
}

/** The UTF-8 texts as a string list. */
inline QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList result;
    for (const auto text : texts) {
        result.push_back(QString::fromUtf8(text));
    }
    return result;
}

/** A fixture file of the test's resources. */
inline QByteArray fixture(const QString &name)
{
    QFile file(QLatin1String(":/fixtures/") + name);
    if (!file.open(QFile::ReadOnly)) {
        qWarning() << "missing fixture" << name;
        return {};
    }
    return file.readAll();
}

/** The requests the server received that satisfy @p accept. */
inline QList<RecordedRequest> requestsWhere(const HttpServer &server,
                                            const std::function<bool(const RecordedRequest &)> &accept)
{
    auto requests = server.requests();
    requests.erase(std::remove_if(requests.begin(), requests.end(),
                                  [&accept](const RecordedRequest &request) { return !accept(request); }),
                   requests.end());
    return requests;
}

/** The requests the server received for @p path. */
inline QList<RecordedRequest> requestsFor(const HttpServer &server, const QString &path)
{
    return requestsWhere(server, [&path](const RecordedRequest &request) { return request.path() == path; });
}

/** A search for a location by name only. */
inline LocationRequest nameSearch(const QString &name)
{
    Location location;
    location.setName(name);
    return LocationRequest(location);
}

/** The names of the reply's attributions. */
inline QStringList attributionNames(const Reply *reply)
{
    QStringList names;
    for (const auto &attribution : reply->attributions()) {
        names.push_back(attribution.name());
    }
    return names;
}

/** "key=value" of every query item, in request order, fully decoded. */
inline QStringList queryItems(const RecordedRequest &request)
{
    QStringList items;
    const auto pairs = request.query().queryItems(QUrl::FullyDecoded);
    for (const auto &item : pairs) {
        items.push_back(item.first + QLatin1Char('=') + item.second);
    }
    return items;
}

/** A backend class built on QObject: no properties of its own, and its meta-object casts to
 *  AbstractBackend by name.
 */
template<typename BackendT>
void verifyQObjectBackend(BackendT *backend)
{
    QCOMPARE(BackendT::staticMetaObject.superClass(), &QObject::staticMetaObject);
    QCOMPARE(BackendT::staticMetaObject.propertyCount(), QObject::staticMetaObject.propertyCount());
    QCOMPARE(static_cast<AbstractBackend *>(backend), backend->qt_metacast("AbstractBackend"));
    QCOMPARE(backend->capabilities(), int(AbstractBackend::SecureTransport));
}

/** A local server, a network access manager that sends the backend's hosts there, and the backend under
 *  test, configured as the configuration loader does it.
 */
template<typename BackendT>
class BackendTestFixture
{
protected:
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<RedirectingNetworkAccessManager> nam;
    std::unique_ptr<BackendT> backend;

    void setUp(const QStringList &hosts, const QString &backendId, const QByteArray &timeZone,
               const QStringList &languages)
    {
        server = std::make_unique<HttpServer>();
        QVERIFY(server->isListening());
        nam = std::make_unique<RedirectingNetworkAccessManager>(server.get());
        for (const auto &host : hosts) {
            nam->allowHost(host);
        }
        m_backendId = backendId;
        m_timeZone = timeZone;
        makeBackend(languages);
    }
    /** A fresh backend with other supported languages. */
    void makeBackend(const QStringList &languages)
    {
        backend = std::make_unique<BackendT>();
        backend->setBackendId(m_backendId);
        backend->setTimeZone(QTimeZone(m_timeZone));
        backend->setSupportedLanguages(languages);
    }
    void tearDown()
    {
        backend.reset();
        nam.reset();
        server.reset();
    }

    StartedQuery<LocationReply> locate(const QString &name)
    {
        return startQuery(*backend, &BackendT::queryLocation, nameSearch(name), nam.get());
    }
    StartedQuery<JourneyReply> plan(const JourneyRequest &request)
    {
        return startQuery(*backend, &BackendT::queryJourney, request, nam.get());
    }

private:
    QString m_backendId;
    QByteArray m_timeZone;
};

} // namespace Test
} // namespace Velmora

#endif // VELMORA_TEST_OPERATORTESTUTIL_H
