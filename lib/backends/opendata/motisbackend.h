#ifndef VELMORA_MOTISBACKEND_H
#define VELMORA_MOTISBACKEND_H

#include "abstractbackend.h"
#include "velmora_export.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

namespace Velmora {

class IndividualTransport;

/** Backend for routing services speaking the MOTIS JSON message protocol.
 *
 *  Every request is one message {"destination": {"type": "Module", "target"}, "content_type", "content"}
 *  POSTed to endpoint. Answers locations, departures and arrivals, and journeys; for journey requests
 *  asking for paths, walking, cycling and driving sections get their geometry from the same service
 *  before the journeys are delivered.
 */
class VELMORA_EXPORT MotisBackend : public AbstractBackend
{
    Q_GADGET
    /** The URL every message is POSTed to. */
    Q_PROPERTY(QUrl endpoint MEMBER m_endpoint)
    /** The identifier type the service's station identifiers are stored as in a Location. */
    Q_PROPERTY(QString locationIdentifierType MEMBER m_locationIdentifierType)
    /** The intermodal modes the service offers: "FootPPR", "Bike", "Car", "CarParking". */
    Q_PROPERTY(QStringList supportedModes MEMBER m_supportedModes)

public:
    MotisBackend();
    ~MotisBackend() override;

    int capabilities() const override;
    bool needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const override;
    bool queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const override;
    bool queryStopover(const StopoverRequest &request, StopoverReply *reply, QNetworkAccessManager *nam) const override;
    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const override;

    QUrl endpoint() const;
    QString locationIdentifierType() const;
    QStringList supportedModes() const;

    /** A message envelope for @p target with @p content of type @p contentType. */
    static QJsonObject makeMessage(QLatin1String target, QLatin1String contentType, QJsonObject &&content);

    /** POSTs @p message to the endpoint; the network reply is a child of @p parent.
     *  @p request (of a request type with a static toJson) only feeds the request dump.
     */
    template<typename T>
    QNetworkReply *postMessage(const T &request, QObject *parent, const QJsonObject &message,
                               QNetworkAccessManager *nam) const
    {
        const QNetworkRequest netRequest = makeNetworkRequest();
        const QByteArray body = serialize(message);
        logRequest(request, netRequest, body);
        return post(netRequest, body, message, parent, nam);
    }

private:
    /** A station as {"id", "name"}; with @p asPosition a location with a coordinate as {"lat", "lng"}. */
    QJsonObject encodeLocation(const Location &loc, bool asPosition) const;
    /** The router's mode list for access or egress modes; modes the service does not offer are left out. */
    QJsonArray encodeModes(const std::vector<IndividualTransport> &modes) const;
    QNetworkRequest makeNetworkRequest() const;
    static QByteArray serialize(const QJsonObject &message);
    static QNetworkReply *post(const QNetworkRequest &netRequest, const QByteArray &body, const QJsonObject &message,
                               QObject *parent, QNetworkAccessManager *nam);

    QUrl m_endpoint;
    QString m_locationIdentifierType;
    QStringList m_supportedModes;
};

} // namespace Velmora

#endif // VELMORA_MOTISBACKEND_H
