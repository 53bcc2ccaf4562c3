#ifndef VELMORA_IVVASSBACKEND_H
#define VELMORA_IVVASSBACKEND_H

#include "abstractbackend.h"
#include "line.h"
#include "velmora_export.h"

#include <QString>
#include <QUrl>

#include <vector>

namespace Velmora {

class Location;

/** Backend for the IVV ASS interface: GET requests to one endpoint whose "eID" query item selects stop
 *  search by name or coordinate, departure board or journey router, answered with JSON.
 *
 *  Every request carries the client certificate of the configuration's pkcs12 option.
 */
class VELMORA_EXPORT IvvAssBackend : public AbstractBackend
{
    Q_GADGET
    /** The request URL without query. */
    Q_PROPERTY(QUrl endpoint MEMBER m_endpoint)

public:
    IvvAssBackend();
    ~IvvAssBackend() override;

    int capabilities() const override;
    bool needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const override;
    bool queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const override;
    bool queryStopover(const StopoverRequest &request, StopoverReply *reply, QNetworkAccessManager *nam) const override;
    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const override;

    QUrl endpoint() const;

    /** The names of the service's products of @p lineModes, joined by ","; empty when none matches. */
    static QString productFilter(const std::vector<Line::Mode> &lineModes);

private:
    QUrl m_endpoint;
};

} // namespace Velmora

#endif // VELMORA_IVVASSBACKEND_H
