#ifndef VELMORA_STOPOVERREQUEST_H
#define VELMORA_STOPOVERREQUEST_H

#include "datatypes.h"
#include "line.h"
#include "location.h"
#include "pagingcontext.h"
#include "velmora_export.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace Velmora {

class AbstractBackend;
class StopoverRequestPrivate;
class StopoverReplyPrivate;

/** Describes a departure or arrival board of one stop.
 *
 *  Implicitly shared: copies share one record, every setter detaches first. dateTime() is the one read
 *  that writes: an unset time becomes the current time on first read, in the shared record, so every
 *  copy sharing it sees the same instant from then on.
 */
class VELMORA_EXPORT StopoverRequest
{
    VELMORA_GADGET(StopoverRequest)

public:
    /** Which board is wanted. */
    enum Mode {
        QueryArrival = 0,
        QueryDeparture = 1,
    };
    Q_ENUM(Mode)

    /** The stop whose board is wanted. */
    VELMORA_PROPERTY(Velmora::Location, stop, setStop)
    /** Time of the board; the current time when none was set (see dateTime()). */
    Q_PROPERTY(QDateTime dateTime READ dateTime WRITE setDateTime)
    /** The wanted line modes as Line::Mode values; empty means all. */
    Q_PROPERTY(QVariantList lineModes READ lineModesVariant WRITE setLineModesVariant)
    /** Departure board (the default) or arrival board. */
    VELMORA_PROPERTY(Velmora::StopoverRequest::Mode, mode, setMode)
    /** Identifiers of the backends to ask; empty means every suitable backend. */
    Q_PROPERTY(QStringList backends READ backendIds WRITE setBackendIds)
    /** Download line and mode logos of the results, and finish only once they are there. */
    VELMORA_PROPERTY(bool, downloadAssets, setDownloadAssets)
    /** Number of stopovers wanted (12 by default). */
    VELMORA_PROPERTY(int, maximumResults, setMaximumResults)

public:
    /** A departure board of @p stop, with the defaults otherwise. */
    explicit StopoverRequest(const Location &stop);

    /** The time of the board. When none is set, the current local time is stored first (without
     *  detaching), so that the request keeps meaning the same instant from then on.
     */
    QDateTime dateTime() const;
    void setDateTime(const QDateTime &dateTime);

    /** Wanted line modes, ascending and without repeats; empty means all. */
    const std::vector<Line::Mode> &lineModes() const;
    /** Takes @p lineModes over, sorted ascending and without repeats. */
    void setLineModes(std::vector<Line::Mode> &&lineModes);
    QVariantList lineModesVariant() const;
    /** Each item is read as an integer mode. */
    void setLineModesVariant(const QVariantList &lineModes);

    QStringList backendIds() const;
    void setBackendIds(const QStringList &backendIds);

    /** True when the stop is not empty. */
    bool isValid() const;

    /** Response-cache key: 40 lower-case hex digits over the minute of dateTime(), the stop, the board
     *  direction and the line modes. Result count, assets, backends and paging contexts do not count.
     *  Like dateTime(), this fixes an unset time to the current one first, so "now" is keyed by the
     *  current minute rather than by one key for every "now" ever asked.
     */
    QString cacheKey() const;

    /** The paging context this request holds for @p backend, or an unset one carrying only @p backend. */
    PagingContext pagingContext(const AbstractBackend *backend) const;
    /** Stores @p context (kind, date-time, backend data) as the context of @p backend. */
    void setPagingContext(const AbstractBackend *backend, const PagingContext &context);
    /** All paging contexts, at most one per backend, sorted by backend. Empty for a first request. */
    const std::vector<PagingContext> &pagingContexts() const;

    /** JSON form for request dumps (the paging contexts are not written). */
    static QJsonObject toJson(const StopoverRequest &request);

private:
    // The reply prunes the contexts of its follow-up requests once it completes.
    friend class StopoverReplyPrivate;
    /** Detaches and removes every context equal to the one @p other holds for the same backend. */
    void dropRepeatedPagingContexts(const StopoverRequest &other);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::StopoverRequest)

#endif // VELMORA_STOPOVERREQUEST_H
