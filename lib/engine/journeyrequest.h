#ifndef VELMORA_JOURNEYREQUEST_H
#define VELMORA_JOURNEYREQUEST_H

#include "datatypes.h"
#include "individualtransport.h"
#include "journeysection.h"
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
class JourneyReplyPrivate;
class JourneyRequestPrivate;

/** A journey search: from where to where, when, by which means, and which backends may answer.
 *
 *  An implicitly shared value. Two operations write into the record shared by all copies instead of
 *  detaching: dateTime() stores the current time on its first read when no time was set, and validate()
 *  corrects the access and egress modes. Every setter detaches.
 *
 *  Follow-up requests for later or earlier journeys (JourneyReply::nextRequest() and previousRequest())
 *  carry one paging context per backend.
 */
class VELMORA_EXPORT JourneyRequest
{
    VELMORA_GADGET(JourneyRequest)

    Q_PROPERTY(Velmora::Location from READ from WRITE setFrom)
    Q_PROPERTY(Velmora::Location to READ to WRITE setTo)
    /** Departure or arrival time; the current time when none is set (stored on first read). */
    Q_PROPERTY(QDateTime dateTime READ dateTime WRITE setDateTime)
    /** Section modes the journeys may contain. */
    Q_PROPERTY(Velmora::JourneySection::Modes modes READ modes WRITE setModes)
    Q_PROPERTY(int maximumResults READ maximumResults WRITE setMaximumResults)
    Q_PROPERTY(bool includeIntermediateStops READ includeIntermediateStops WRITE setIncludeIntermediateStops)
    Q_PROPERTY(bool includePaths READ includePaths WRITE setIncludePaths)
    /** How the first stop may be reached, one IndividualTransport per element. */
    Q_PROPERTY(QVariantList accessModes READ accessModesVariant WRITE setAccessModesVariant)
    /** How the destination may be reached from the last stop, one IndividualTransport per element. */
    Q_PROPERTY(QVariantList egressModes READ egressModesVariant WRITE setEgressModesVariant)
    /** Wanted line modes (Line::Mode values); empty means all. */
    Q_PROPERTY(QVariantList lineModes READ lineModesVariant WRITE setLineModesVariant)
    Q_PROPERTY(Velmora::JourneyRequest::DateTimeMode dateTimeMode READ dateTimeMode WRITE setDateTimeMode)
    /** Identifiers of the backends the search is restricted to; empty means all. */
    Q_PROPERTY(QStringList backends READ backendIds WRITE setBackendIds)
    /** Download the line and mode logos of the results, and finish only once they are there. */
    Q_PROPERTY(bool downloadAssets READ downloadAssets WRITE setDownloadAssets)

public:
    enum DateTimeMode {
        /** dateTime is the latest arrival. */
        Arrival = 0,
        /** dateTime is the earliest departure. */
        Departure = 1,
    };
    Q_ENUM(DateTimeMode)

    /** A journey from @p from to @p to, everything else at its default. */
    JourneyRequest(const Location &from, const Location &to);

    Location from() const;
    void setFrom(const Location &from);
    Location to() const;
    void setTo(const Location &to);

    /** The stored time; when none is set, the current local time, which is then stored for every copy
     *  sharing this request, so they all see the same instant from then on.
     */
    QDateTime dateTime() const;
    void setDateTime(const QDateTime &dateTime);
    DateTimeMode dateTimeMode() const;
    void setDateTimeMode(DateTimeMode mode);
    /** Sets the date-time as earliest departure. */
    void setDepartureTime(const QDateTime &dateTime);
    /** Sets the date-time as latest arrival. */
    void setArrivalTime(const QDateTime &dateTime);

    JourneySection::Modes modes() const;
    void setModes(JourneySection::Modes modes);
    int maximumResults() const;
    void setMaximumResults(int maximumResults);
    bool includeIntermediateStops() const;
    void setIncludeIntermediateStops(bool include);
    bool includePaths() const;
    void setIncludePaths(bool include);

    const std::vector<IndividualTransport> &accessModes() const;
    void setAccessModes(std::vector<IndividualTransport> &&accessModes);
    const std::vector<IndividualTransport> &egressModes() const;
    void setEgressModes(std::vector<IndividualTransport> &&egressModes);
    /** Ascending, without duplicates. */
    const std::vector<Line::Mode> &lineModes() const;
    /** Sorts @p lineModes and drops duplicates. */
    void setLineModes(std::vector<Line::Mode> &&lineModes);

    QStringList backendIds() const;
    void setBackendIds(const QStringList &backendIds);
    bool downloadAssets() const;
    void setDownloadAssets(bool downloadAssets);

    /** Neither from nor to is empty. */
    bool isValid() const;
    /** Corrects access and egress modes the services cannot handle: a car without qualifier, a pick-up
     *  at the start, a drop-off or parking at the end; a bike taken at the start is also needed at the
     *  end, while a bike only at the end is dropped. Both lists are left non-empty (walking by default).
     *
     *  Works on the record shared by every copy, without detaching.
     */
    void validate() const;

    /** 40 lower-case hex digits of a SHA-1 over everything that changes the answer of a service
     *  (not the backend list, the asset download flag or the paging contexts). Reads dateTime(), so an
     *  unset time is fixed to the current one first.
     */
    QString cacheKey() const;

    /** The context this request holds for @p backend, or an unset context carrying only @p backend. */
    PagingContext pagingContext(const AbstractBackend *backend) const;
    /** Replaces the context of @p backend, or inserts @p context for it. */
    void setPagingContext(const AbstractBackend *backend, const PagingContext &context);
    /** All paging contexts, at most one per backend, sorted by backend. Empty for a first request. */
    const std::vector<PagingContext> &pagingContexts() const;

    /** The form used in request dumps; paging contexts are not written. */
    static QJsonObject toJson(const JourneyRequest &request);

private:
    QVariantList accessModesVariant() const;
    void setAccessModesVariant(const QVariantList &modes);
    QVariantList egressModesVariant() const;
    void setEgressModesVariant(const QVariantList &modes);
    QVariantList lineModesVariant() const;
    void setLineModesVariant(const QVariantList &modes);

    // The reply prunes the contexts of its follow-up requests once it completes.
    friend class JourneyReplyPrivate;
    /** Drops every context equal to the one @p other holds for the same backend. */
    void dropRepeatedPagingContexts(const JourneyRequest &other);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::JourneyRequest)

#endif // VELMORA_JOURNEYREQUEST_H
