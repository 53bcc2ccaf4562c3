#ifndef VELMORA_FUZZNETWORK_H
#define VELMORA_FUZZNETWORK_H

#include "fuzzsupport.h"

#include <abstractbackend.h>
#include <manager_p.h>
#include <reply.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <functional>
#include <memory>
#include <vector>

namespace Velmora {
namespace Fuzz {

/** The answers an input holds for several requests, separated by NUL bytes (which no JSON answer
 *  contains).
 */
inline std::vector<QByteArray> parts(const QByteArray &input)
{
    const auto list = input.split('\0');
    return std::vector<QByteArray>(list.begin(), list.end());
}

/** A finished GET with HTTP status 200 and a body from memory. It finishes through the event loop, as a
 *  network reply does, since callers connect to it after the request returned.
 */
class MemoryReply : public QNetworkReply
{
public:
    MemoryReply(QNetworkAccessManager::Operation operation, const QNetworkRequest &request, const QByteArray &body,
                QObject *parent)
        : QNetworkReply(parent)
        , m_body(body)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        QIODevice::open(QIODevice::ReadOnly);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        setHeader(QNetworkRequest::ContentLengthHeader, m_body.size());
        QMetaObject::invokeMethod(
            this, [this]() { finish(); }, Qt::QueuedConnection);
    }

    void abort() override
    {
        if (isFinished()) {
            return;
        }
        setError(OperationCanceledError, QStringLiteral("Operation canceled"));
        Q_EMIT errorOccurred(OperationCanceledError);
        finish();
    }
    qint64 bytesAvailable() const override { return m_body.size() - m_offset + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_body.size() - m_offset);
        if (count <= 0) {
            return isFinished() ? -1 : 0;
        }
        std::copy_n(m_body.constData() + m_offset, count, data);
        m_offset += count;
        return count;
    }

private:
    void finish()
    {
        if (isFinished()) {
            return;
        }
        setFinished(true);
        Q_EMIT metaDataChanged();
        if (!m_body.isEmpty()) {
            Q_EMIT readyRead();
        }
        Q_EMIT finished();
    }

    QByteArray m_body;
    qint64 m_offset = 0;
};

/** Answers every request from memory, so nothing reaches the network: the body of the n-th request
 *  (counting from 0) is what the answer function gives for n and the request.
 */
class MemoryNetworkAccessManager : public QNetworkAccessManager
{
public:
    using Answer = std::function<QByteArray(int, const QNetworkRequest &)>;

    explicit MemoryNetworkAccessManager(Answer answer)
        : m_answer(std::move(answer))
    { }
    /** The n-th request gets the n-th of @p bodies, requests beyond them an empty body. */
    explicit MemoryNetworkAccessManager(std::vector<QByteArray> bodies)
        : m_answer([bodies = std::move(bodies)](int index, const QNetworkRequest &) {
            return std::size_t(index) < bodies.size() ? bodies[index] : QByteArray();
        })
    { }

    int requestCount() const { return m_requestCount; }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *) override
    {
        return new MemoryReply(operation, request, m_answer(m_requestCount++, request), this);
    }

private:
    Answer m_answer;
    int m_requestCount = 0;
};

/** Every target that runs the event loop starts with this: an application object (kept to the end of
 *  the process), its own home directories and no noise.
 */
inline void initApplication()
{
    static int argc = 1;
    static char name[] = "velmora-fuzz";
    static char *argv[] = {name, nullptr};
    silenceMessages();
    isolateHome();
    static const auto app = new QCoreApplication(argc, argv);
    Q_UNUSED(app)
}

/** Runs the event loop until @p done holds, for a bounded number of passes: every step of the work an
 *  answer from memory causes is a queued call, a few dozen of them at most.
 */
inline void processEventsUntil(const std::function<bool()> &done)
{
    for (int pass = 0; pass < 200 && !done(); ++pass) {
        QCoreApplication::processEvents();
    }
}

/** Deletes what was left to deleteLater(), as the event loop would. */
inline void deleteLaterObjects()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/** A typed reply as the Manager drives it. */
template<typename ReplyT>
class DrivenReply : public ReplyT
{
public:
    using Reply::setPendingQueryCount;
    using ReplyT::ReplyT;
};

/** Starts @p query of @p backend as the Manager does and runs it to its end, then hands the reply to
 *  @p inspect. Whether the backend started work or not, the reply must finish exactly once.
 */
template<typename ReplyT, typename BackendT, typename RequestT, typename Inspect>
void runQuery(const BackendT &backend,
              bool (BackendT::*query)(const RequestT &, ReplyT *, QNetworkAccessManager *) const,
              const RequestT &request, QNetworkAccessManager &nam, Inspect inspect)
{
    {
        DrivenReply<ReplyT> reply(request, nullptr);
        int finishedCount = 0;
        QObject::connect(&reply, &Reply::finished, [&finishedCount]() { ++finishedCount; });
        const bool started = (backend.*query)(request, &reply, &nam);
        reply.setPendingQueryCount(started ? 1 : 0);
        processEventsUntil([&finishedCount]() { return finishedCount > 0; });
        // A second finished() would come in one of the next passes.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::processEvents();
        }
        check(finishedCount == 1, "the reply did not finish exactly once");
        inspect(static_cast<const ReplyT &>(reply));
    }
    deleteLaterObjects();
}

template<typename ReplyT, typename BackendT, typename RequestT>
void runQuery(const BackendT &backend,
              bool (BackendT::*query)(const RequestT &, ReplyT *, QNetworkAccessManager *) const,
              const RequestT &request, QNetworkAccessManager &nam)
{
    runQuery(backend, query, request, nam, [](const ReplyT &) {});
}

/** The backend of the embedded network configuration @p id, made and initialised as the Manager does. */
template<typename BackendT>
std::unique_ptr<BackendT> embeddedBackend(const QString &id)
{
    QFile file(QLatin1String(":/org.zanthe.velmora/networks/") + id + QLatin1String(".json"));
    check(file.open(QIODevice::ReadOnly), "no such network configuration");
    auto backend = ManagerPrivate::createBackend(QJsonDocument::fromJson(file.readAll()).object(), file.fileName());
    check(dynamic_cast<BackendT *>(backend.get()), "the configuration makes another backend");
    backend->setBackendId(id);
    backend->init();
    return std::unique_ptr<BackendT>(static_cast<BackendT *>(backend.release()));
}

} // namespace Fuzz
} // namespace Velmora

/** Every target running the event loop starts with initApplication(). */
#define VELMORA_FUZZ_APPLICATION_INIT()                                                                                \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                                                               \
    {                                                                                                                  \
        Velmora::Fuzz::initApplication();                                                                              \
        return 0;                                                                                                      \
    }

#endif // VELMORA_FUZZNETWORK_H
