/*
 * Decides whether a group of requests is done by scanning the whole list again at each finish,
 * each deletion and one initial queued check.
 */
#include "networkreplycollection.h"

NetworkReplyCollection::NetworkReplyCollection(QList<QNetworkReply *> &&replies, QObject *parent)
    : QObject(parent)
{
    m_replies.reserve(replies.size());
    // Covers replies that finished before these connections existed.
    QMetaObject::invokeMethod(this, &NetworkReplyCollection::checkAllFinished, Qt::QueuedConnection);
    for (auto reply : replies) {
        m_replies.push_back(reply);
        connect(reply, &QNetworkReply::finished, this, &NetworkReplyCollection::checkAllFinished);
        connect(reply, &QNetworkReply::errorOccurred, this,
                [this, reply](QNetworkReply::NetworkError error) { Q_EMIT errorOccured(reply, error); });
        // A reply deleted before it finished would otherwise be waited for in vain.
        connect(reply, &QObject::destroyed, this, &NetworkReplyCollection::checkAllFinished, Qt::QueuedConnection);
    }
}

NetworkReplyCollection::~NetworkReplyCollection() = default;

void NetworkReplyCollection::checkAllFinished()
{
    if (m_allFinished) {
        return;
    }
    for (const auto &reply : std::as_const(m_replies)) {
        // A null pointer stands for a deleted reply and holds nothing up. An empty list passes
        // straight through.
        if (reply && !reply->isFinished()) {
            return;
        }
    }
    // Set before the signal, so that a check triggered by a connected slot cannot emit it again.
    m_allFinished = true;
    Q_EMIT allFinished();
}
