#ifndef VELMORA_NAVITIABACKEND_H
#define VELMORA_NAVITIABACKEND_H

#include "abstractbackend.h"
#include "velmora_export.h"

#include <QString>
#include <QUrl>

namespace Velmora {

/** Journeys, departure and arrival boards and location searches from a Navitia (API v1) service.
 *
 *  Every request is an HTTPS GET to the configured host, authorised by the configured "Authorization"
 *  header. Stops are addressed by coordinate only, so endpoints without one are resolved by a location
 *  query first. Journey results page through the links of the service's answers.
 */
class VELMORA_EXPORT NavitiaBackend : public AbstractBackend
{
    Q_GADGET
    /** Host name of the service, without scheme, port or path. */
    Q_PROPERTY(QString endpoint MEMBER m_endpoint)
    /** Coverage (region) identifier; empty lets the coordinates select it. */
    Q_PROPERTY(QString coverage MEMBER m_coverage)
    /** Value of the "Authorization" header of every request (an access credential). */
    Q_PROPERTY(QString authorization MEMBER m_authorization)

public:
    NavitiaBackend();
    ~NavitiaBackend() override;

    int capabilities() const override;
    bool needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const override;
    bool queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const override;
    bool queryStopover(const StopoverRequest &request, StopoverReply *reply, QNetworkAccessManager *nam) const override;
    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const override;

protected:
    QStringList credentials() const override;

private:
    Q_DISABLE_COPY_MOVE(NavitiaBackend)

    /** https://<endpoint> with @p path. */
    QUrl makeUrl(const QString &path) const;
    /** The "/coverage/<coverage>" path prefix, empty without a coverage. */
    QString coveragePrefix() const;
    QNetworkRequest makeRequest(const QUrl &url) const;

    QString m_endpoint;
    QString m_coverage;
    QString m_authorization;
};

} // namespace Velmora

#endif // VELMORA_NAVITIABACKEND_H
