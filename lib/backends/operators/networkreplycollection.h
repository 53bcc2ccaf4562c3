#ifndef VELMORA_NETWORKREPLYCOLLECTION_H
#define VELMORA_NETWORKREPLYCOLLECTION_H

#include "velmora_export.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>

/** Waits for a group of network replies started together.
 *
 *  allFinished() is emitted once, when every reply has finished (on the next pass of the event loop for
 *  an empty group or one that finished before the collection existed); errorOccured() whenever one of
 *  them fails. The replies are not owned: deleting the collection leaves them running, and a reply
 *  deleted by its owner counts as finished.
 */
class VELMORA_EXPORT NetworkReplyCollection : public QObject
{
    Q_OBJECT
public:
    explicit NetworkReplyCollection(QList<QNetworkReply *> &&replies, QObject *parent = nullptr);
    ~NetworkReplyCollection() override;

Q_SIGNALS:
    void allFinished();
    void errorOccured(QNetworkReply *reply, QNetworkReply::NetworkError error);

private:
    Q_DISABLE_COPY_MOVE(NetworkReplyCollection)
    void checkAllFinished();

    QList<QPointer<QNetworkReply>> m_replies;
    // A reply can finish before the first (queued) check runs; both would otherwise report completion.
    bool m_allFinished = false;
};

#endif // VELMORA_NETWORKREPLYCOLLECTION_H
