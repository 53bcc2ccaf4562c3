#ifndef VELMORA_OPENTRIPPLANNERRESTBACKEND_H
#define VELMORA_OPENTRIPPLANNERRESTBACKEND_H

#include "abstractbackend.h"
#include "velmora_export.h"

#include <QString>

class QUrl;

namespace Velmora {

/** Journey planners with the REST interface of OpenTripPlanner 1.x (the "index", "geocode" and "plan"
 *  resources of one router). Stop identifiers are stored under the backend identifier.
 */
class VELMORA_EXPORT OpenTripPlannerRestBackend : public AbstractBackend
{
    Q_GADGET
    /** Base URL of the router, ending with "/". */
    Q_PROPERTY(QString endpoint MEMBER m_endpoint)

public:
    OpenTripPlannerRestBackend();
    ~OpenTripPlannerRestBackend() override;

    int capabilities() const override;
    bool needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const override;
    bool queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const override;
    bool queryStopover(const StopoverRequest &request, StopoverReply *reply, QNetworkAccessManager *nam) const override;
    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const override;

private:
    /** GETs @p url for @p request; errors end the query, the body goes to @p handler. */
    template<typename Request, typename Reply, typename Handler>
    bool get(const Request &request, const QUrl &url, Reply *reply, QNetworkAccessManager *nam,
             Handler &&handler) const;

    QString m_endpoint;
};

} // namespace Velmora

#endif // VELMORA_OPENTRIPPLANNERRESTBACKEND_H
