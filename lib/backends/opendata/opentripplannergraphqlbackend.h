#ifndef VELMORA_OPENTRIPPLANNERGRAPHQLBACKEND_H
#define VELMORA_OPENTRIPPLANNERGRAPHQLBACKEND_H

#include "abstractbackend.h"
#include "rentalvehiclenetwork.h"
#include "velmora_export.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace Velmora {

class ZanGraphQLRequest;

/** Journey planners with OpenTripPlanner's GraphQL interface, in the dialects selected by apiVersion:
 *  the default one, "otp2" and "20170808" of OpenTripPlanner's own schema, and "entur" (Transmodel).
 *
 *  Works with coordinates only; locations without one are resolved by a location query first.
 */
class VELMORA_EXPORT OpenTripPlannerGraphQLBackend : public AbstractBackend
{
    Q_GADGET
    /** Base URL of the service, ending with "/"; for "entur" the GraphQL URL itself. */
    Q_PROPERTY(QString endpoint MEMBER m_endpoint)
    /** Dialect: empty, "otp2", "entur" or "20170808". */
    Q_PROPERTY(QString apiVersion MEMBER m_apiVersion)
    /** Modes asked for as public transport when the request names no line modes. */
    Q_PROPERTY(QStringList supportedTransitModes MEMBER m_supportedTransitModes)
    /** Modes asked for with the qualifier "RENT" when rented vehicles are wanted. */
    Q_PROPERTY(QStringList supportedRentalModes MEMBER m_supportedRentalModes)
    /** Array of {"name", "value"} objects sent as extra HTTP headers; appends to the list. Reads empty,
     *  since the values may be access keys.
     */
    Q_PROPERTY(QJsonValue extraHttpHeaders READ extraHttpHeadersValue WRITE setExtraHttpHeaders)
    /** Sharing networks by the identifier the service uses, in their JSON form; an empty definition
     *  drops the network's stations and vehicles from the results.
     */
    Q_PROPERTY(QJsonObject rentalVehicleNetworks READ rentalVehicleNetworksJson WRITE setRentalVehicleNetworks)
    /** Prefix of stop identifiers that are followed by an IFOPT identifier. */
    Q_PROPERTY(QString ifoptPrefix MEMBER m_ifoptPrefix)

public:
    OpenTripPlannerGraphQLBackend();
    ~OpenTripPlannerGraphQLBackend() override;

    int capabilities() const override;
    bool needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const override;
    bool queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const override;
    bool queryStopover(const StopoverRequest &request, StopoverReply *reply, QNetworkAccessManager *nam) const override;
    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const override;

    void setExtraHttpHeaders(const QJsonValue &headers);
    void setRentalVehicleNetworks(const QJsonObject &networks);

protected:
    QStringList credentials() const override;

private:
    QJsonValue extraHttpHeadersValue() const;
    QJsonObject rentalVehicleNetworksJson() const;
    bool isEntur() const;
    /** The path of the query document @p name of this backend's dialect. */
    QString queryPath(QLatin1String name) const;
    /** The GraphQL request for the document @p name, with headers and TLS settings. */
    ZanGraphQLRequest makeRequest(QLatin1String name) const;
    /** Logs and sends @p gql; errors end the query, data goes to @p handler. */
    template<typename Request, typename Reply, typename Handler>
    bool execute(const Request &request, const ZanGraphQLRequest &gql, Reply *reply, QNetworkAccessManager *nam,
                 Handler &&handler) const;

    QString m_endpoint;
    QString m_apiVersion;
    QStringList m_supportedTransitModes;
    QStringList m_supportedRentalModes;
    QList<QPair<QByteArray, QByteArray>> m_extraHeaders;
    QHash<QString, RentalVehicleNetwork> m_rentalVehicleNetworks;
    QString m_ifoptPrefix;
};

} // namespace Velmora

#endif // VELMORA_OPENTRIPPLANNERGRAPHQLBACKEND_H
