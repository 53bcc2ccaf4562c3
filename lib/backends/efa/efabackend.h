#ifndef VELMORA_EFABACKEND_H
#define VELMORA_EFABACKEND_H

#include "abstractbackend.h"
#include "velmora_export.h"

#include <QString>

#include <memory>

class QDateTime;
class QUrl;
class QUrlQuery;

namespace Velmora {

class EfaParser;
class JourneyRequest;
class StopoverRequest;

/** Backend for journey-planning services of the EFA family: HTTP GET requests with URL query parameters,
 *  answered in one of two XML dialects (see xmlOutputFormat).
 *
 *  Departure boards and journey lists continue through the service's own session (EfaRequestContext).
 */
class VELMORA_EXPORT EfaBackend : public AbstractBackend
{
    Q_GADGET
    /** Base URL of the service; the command name is appended to its path. */
    Q_PROPERTY(QString endpoint MEMBER m_endpoint)
    /** Identifier type of the service's stop identifiers in Location values; the backend identifier when empty. */
    Q_PROPERTY(QString locationIdentifierType MEMBER m_locationIdentifierType)
    /** "compact" selects the compact dialect, anything else the full one. Reads back as "compact" or "full". */
    Q_PROPERTY(QString xmlOutputFormat READ xmlOutputFormat WRITE setXmlOutputFormat)
    /** Client identifier sent with every request when set. */
    Q_PROPERTY(QString mId MEMBER m_mId)
    /** Command of location searches; "XML_STOPFINDER_REQUEST" when empty. */
    Q_PROPERTY(QString stopfinderRequestCommand MEMBER m_stopfinderRequestCommand)
    /** Command of departure boards; "XML_DM_REQUEST" when empty. */
    Q_PROPERTY(QString dmRequestCommand MEMBER m_dmRequestCommand)
    /** Command of journey searches; "XML_TRIP_REQUEST2" when empty. */
    Q_PROPERTY(QString tripRequestCommand MEMBER m_tripRequestCommand)

public:
    EfaBackend();
    ~EfaBackend() override;

    int capabilities() const override;
    bool needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const override;
    bool queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const override;
    bool queryStopover(const StopoverRequest &request, StopoverReply *reply, QNetworkAccessManager *nam) const override;
    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const override;

    /** The locationIdentifierType option, or the backend identifier when that is empty. */
    QString effectiveLocationIdentifierType() const;
    /** A new parser of the configured dialect for one response, owned by the caller. */
    std::unique_ptr<EfaParser> makeParser() const;

    QString xmlOutputFormat() const;
    void setXmlOutputFormat(const QString &format);

private:
    QUrl requestUrl(const QString &command, QLatin1String defaultCommand) const;
    /** The items every request starts with. */
    QUrlQuery commonQuery() const;
    /** "lon:lat:WGS84[DD.ddddd]" */
    static QString coordinateValue(float latitude, float longitude);
    /** "itdDate" and "itdTime" of @p dateTime in the network's time zone. */
    void addDateTime(QUrlQuery &query, const QDateTime &dateTime) const;

    QString m_endpoint;
    QString m_locationIdentifierType;
    bool m_compactOutput = false;
    QString m_mId;
    QString m_stopfinderRequestCommand;
    QString m_dmRequestCommand;
    QString m_tripRequestCommand;
};

} // namespace Velmora

#endif // VELMORA_EFABACKEND_H
