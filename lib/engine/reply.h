#ifndef VELMORA_REPLY_H
#define VELMORA_REPLY_H

#include "attribution.h"
#include "velmora_export.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace Velmora {

class AbstractBackend;
class Manager;
class ManagerPrivate;
class ReplyPrivate;

/** Base of the result objects of a query (journeys, stopovers, locations, vehicle layouts).
 *
 *  A reply collects what several backends deliver. updated() and finished() are always emitted from the
 *  event loop, never inside the call that caused them; updated() of a batch comes before a finished()
 *  caused by the same call, and finished() is emitted once. Once any backend delivered results, the
 *  reply reports no error.
 *
 *  The Manager creates replies with itself as parent; delete a reply when you no longer need it.
 */
class VELMORA_EXPORT Reply : public QObject
{
    Q_OBJECT
public:
    enum Error {
        NoError = 0,
        /** The HTTP request of a backend failed. */
        NetworkError = 1,
        /** A backend found nothing. */
        NoResults = 2,
        /** The request is not valid, or a service rejected it. */
        BadRequest = 3,
        /** Any other failure, such as a service error or a response that could not be read. */
        UnknownError = 4,
    };
    Q_ENUM(Error)

    ~Reply() override;

    /** NoError once any results were delivered, otherwise the last error reported. */
    Error error() const;
    /** Empty once any results were delivered, otherwise the message of the last error reported. */
    QString errorString() const;

    /** Sources and licences of the results, sorted by name and licence. */
    const std::vector<Attribution> &attributions() const;
    /** The attributions, to be moved out; the reply's list is left moved-from. */
    std::vector<Attribution> &&takeAttributions();

Q_SIGNALS:
    /** The reply is complete. */
    void finished();
    /** New results were appended. */
    void updated();

protected:
    /** Takes ownership of @p dd. */
    explicit Reply(ReplyPrivate *dd, QObject *parent);

    // Intake of the engine; typed replies build their result and error intakes on these.

    /** Stores the error (the last one wins), ends one pending query and finishes when nothing is pending. */
    void reportError(Reply::Error error, const QString &errorMessage);
    /** Sets the number of backend queries started, once the fan-out is done. With 0 the reply completes
     *  and finishes at once.
     */
    void setPendingQueryCount(int count);
    /** Merges @p attributions into the list; an empty list takes them over as they are, only sorted. */
    void mergeAttributions(std::vector<Attribution> &&attributions);
    /** Merges each entry of @p attributions into the list. */
    void mergeAttributions(const std::vector<Attribution> &attributions);
    /** Merges one attribution into the list; an empty one is ignored. */
    void mergeAttribution(const Attribution &attribution);

    const std::unique_ptr<ReplyPrivate> d_ptr;

private:
    friend class ReplyPrivate;
    friend class AbstractBackend;
    friend class Manager;
    friend class ManagerPrivate;
    Q_DISABLE_COPY_MOVE(Reply)
};

} // namespace Velmora

#endif // VELMORA_REPLY_H
