#ifndef VELMORA_ABSTRACTBACKEND_H
#define VELMORA_ABSTRACTBACKEND_H

#include "attribution.h"
#include "velmora_export.h"

#include <QJsonObject>
#include <QList>
#include <QMetaObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace Velmora {

class JourneyReply;
class JourneyRequest;
class Location;
class LocationReply;
class LocationRequest;
class Reply;
class StopoverReply;
class StopoverRequest;
class VehicleLayoutReply;
class VehicleLayoutRequest;

/** Base of every backend, the adapter that speaks to one online journey-planning service.
 *
 *  Not a QObject, but a gadget: the configuration loader writes the options of a network configuration
 *  file to the properties of the same name (QMetaProperty::writeOnGadget), then sets identifier,
 *  attribution, time zone and languages and calls init() once. Afterwards the backend is used read-only;
 *  per-query state lives in the handlers of the network replies, never in the backend.
 */
class VELMORA_EXPORT AbstractBackend
{
    Q_GADGET
    /** File name of a PEM file of CA certificates among the embedded network certificates; these CAs
     *  replace the system set for this backend's requests.
     */
    Q_PROPERTY(QString customCaCertificate WRITE setCustomCaCertificate)
    /** File name of a PKCS#12 bundle (client certificate and key, empty pass phrase) among the embedded
     *  network certificates.
     */
    Q_PROPERTY(QString pkcs12 WRITE setPkcs12)

public:
    /** Bits of capabilities(). */
    enum Capability {
        /** The service is spoken to over encrypted transport. */
        SecureTransport = 0x01,
        /** Journey results continue from the backend's own next-page context. */
        NextJourneyPaging = 0x02,
        /** Journey results page backwards from the backend's own previous-page context. */
        PreviousJourneyPaging = 0x04,
        /** Departure boards continue from the backend's own next-page context. */
        NextDeparturePaging = 0x08,
        /** Departure boards page backwards from the backend's own previous-page context. */
        PreviousDeparturePaging = 0x10,
        /** Arrival boards are supported; no other backend gets arrival requests. */
        ArrivalBoards = 0x20,
    };
    Q_ENUM(Capability)

    /** What a location passed to needsLocationQuery() is used for. */
    enum QueryType {
        /** The stop of a stopover request. */
        StopoverLookup = 0,
        /** The origin or destination of a journey request. */
        JourneyLookup = 1,
    };
    Q_ENUM(QueryType)

    AbstractBackend();
    virtual ~AbstractBackend();

    /** Called once after options, identifier, attribution, time zone and languages were set. */
    virtual void init();
    /** OR of Capability bits; depends only on the class and its configuration. */
    virtual int capabilities() const;
    /** True when @p location must first be resolved by a location query on this backend (typically
     *  because it lacks this backend's own stop identifier or a coordinate).
     */
    virtual bool needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const;

    /** Each query operation returns true when it started work that ends in exactly one completion call
     *  on @p reply (results or error), and false when nothing was started; then it must not touch the
     *  reply's intake for this request. Paging data and attributions go to the reply before the
     *  completion call. @p nam belongs to the caller.
     */
    virtual bool queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const;
    virtual bool queryStopover(const StopoverRequest &request, StopoverReply *reply, QNetworkAccessManager *nam) const;
    virtual bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const;
    virtual bool queryVehicleLayout(const VehicleLayoutRequest &request, VehicleLayoutReply *reply,
                                    QNetworkAccessManager *nam) const;

    /** The base name of the network configuration file. */
    QString backendId() const;
    void setBackendId(const QString &id);

    /** Time zone of the network; invalid when none is configured. */
    QTimeZone timeZone() const;
    void setTimeZone(const QTimeZone &tz);

    /** Languages the service can answer in, as configured. */
    QStringList supportedLanguages() const;
    void setSupportedLanguages(const QStringList &languages);
    /** The language to ask the service for: the first user-interface language (or its two-letter
     *  prefix) the service supports, else the first supported language, else "en".
     */
    QString preferredLanguage() const;

    Attribution attribution() const;
    void setAttribution(const Attribution &attribution);

    /** Merges @p attributions into the reply's sorted attribution list. */
    static void addAttributions(Reply *reply, std::vector<Attribution> &&attributions);

    /** True when VELMORA_LOG_DIR is set (also when empty): requests and responses are then dumped. */
    bool isLoggingEnabled() const;
    /** The dump directory of this backend, VELMORA_LOG_DIR + "/" + identifier + "/"; created (owner-only)
     *  when missing.
     */
    QString logDir() const;

    /** Dumps one outgoing request when logging is enabled: post data, URL and headers, request JSON.
     *  Credentials are masked.
     */
    void logRequest(const char *typeName, const QJsonObject &requestData, const QNetworkRequest &netRequest,
                    const QByteArray &postData) const;
    /** Dumps one response when logging is enabled: body, status line and headers. Credentials are masked. */
    void logReply(const char *typeName, QNetworkReply *netReply, const QByteArray &data) const;

    /** Dumps @p request (of a request type with a static toJson) when logging is enabled. */
    template<typename T>
    inline void logRequest(const T &request, const QNetworkRequest &netRequest, const QByteArray &postData = {}) const
    {
        if (!isLoggingEnabled()) {
            return;
        }
        logRequest(stripNamespace(T::staticMetaObject.className()), T::toJson(request), netRequest, postData);
    }
    /** Dumps the response @p data of @p netReply for the typed @p reply when logging is enabled. */
    template<typename T>
    inline void logReply(T *reply, QNetworkReply *netReply, const QByteArray &data) const
    {
        if (!isLoggingEnabled()) {
            return;
        }
        logReply(stripNamespace(reply->metaObject()->className()), netReply, data);
    }

    /** Applies the custom CA list, client certificate and private key to @p request. */
    void applySslConfiguration(QNetworkRequest &request) const;
    /** Sets the User-Agent "org.zanthe.velmora/<application name>/<application version or library version>". */
    static void applyUserAgent(QNetworkRequest &request);

    void setCustomCaCertificate(const QString &fileName);
    void setPkcs12(const QString &fileName);

protected:
    /** Secret values of this backend's configuration (keys, tokens, passwords). Each occurrence is
     *  replaced by a mask in dumped URLs, headers and bodies. Empty by default.
     */
    virtual QStringList credentials() const;

private:
    Q_DISABLE_COPY_MOVE(AbstractBackend)
    /** @p className without its leading namespace and "::". */
    static const char *stripNamespace(const char *className);

    QString m_backendId;
    Attribution m_attribution;
    QTimeZone m_timeZone;
    QStringList m_supportedLanguages;
    QList<QSslCertificate> m_customCaCertificates;
    // Only made when a bundle is loaded: a default certificate or key already starts the TLS backend.
    std::optional<QSslCertificate> m_clientCertificate;
    std::optional<QSslKey> m_privateKey;
};

} // namespace Velmora

#endif // VELMORA_ABSTRACTBACKEND_H
