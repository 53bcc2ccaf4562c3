#ifndef VELMORA_TEST_OPERATORTESTUTIL_H
#define VELMORA_TEST_OPERATORTESTUTIL_H

#include "httpserver.h"

#include <reply.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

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

/** The requests the server received for @p path. */
inline QList<RecordedRequest> requestsFor(const HttpServer &server, const QString &path)
{
    QList<RecordedRequest> result;
    const auto requests = server.requests();
    for (const auto &request : requests) {
        if (request.path() == path) {
            result.push_back(request);
        }
    }
    return result;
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

} // namespace Test
} // namespace Velmora

#endif // VELMORA_TEST_OPERATORTESTUTIL_H
