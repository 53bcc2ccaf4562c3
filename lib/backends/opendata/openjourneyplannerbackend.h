#ifndef VELMORA_OPENJOURNEYPLANNERBACKEND_H
#define VELMORA_OPENJOURNEYPLANNERBACKEND_H

#include "abstractbackend.h"
#include "velmora_export.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <vector>

namespace Velmora {

class OpenJourneyPlannerParser;

/** Backend for services speaking OpenJourneyPlanner 1.0 (OJP) or TRIAS 1.2: XML requests POSTed to one endpoint.
 *
 *  useTrias selects the dialect of the requests; answers of both dialects are understood either way.
 */
class VELMORA_EXPORT OpenJourneyPlannerBackend : public AbstractBackend
{
    Q_GADGET
    /** The URL every request is posted to. */
    Q_PROPERTY(QUrl endpoint READ endpoint WRITE setEndpoint)
    /** When not empty, sent as the "Authorization" header. */
    Q_PROPERTY(QString authorization READ authorization WRITE setAuthorization)
    /** Identifies the requesting system inside every request; "Velmora" by default. */
    Q_PROPERTY(QString requestorRef READ requestorRef WRITE setRequestorRef)
    /** false: OJP 1.0 requests, true: TRIAS 1.2 requests. */
    Q_PROPERTY(bool useTrias READ useTrias WRITE setUseTrias)
    /** Content-Type of the requests, "application/xml" by default. */
    Q_PROPERTY(QByteArray contentType READ contentType WRITE setContentType)
    /** Identifier type under which stop identifiers that are UIC station codes are stored too; empty: none. */
    Q_PROPERTY(QString uicLocationIdentifierType READ uicLocationIdentifierType WRITE setUicLocationIdentifierType)

public:
    OpenJourneyPlannerBackend();
    ~OpenJourneyPlannerBackend() override;

    int capabilities() const override;
    bool needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const override;
    bool queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const override;
    bool queryStopover(const StopoverRequest &request, StopoverReply *reply, QNetworkAccessManager *nam) const override;
    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const override;

    QUrl endpoint() const;
    void setEndpoint(const QUrl &endpoint);
    QString authorization() const;
    void setAuthorization(const QString &authorization);
    QString requestorRef() const;
    void setRequestorRef(const QString &requestorRef);
    bool useTrias() const;
    void setUseTrias(bool useTrias);
    QByteArray contentType() const;
    void setContentType(const QByteArray &contentType);
    QString uicLocationIdentifierType() const;
    void setUicLocationIdentifierType(const QString &identifierType);

protected:
    QStringList credentials() const override;

private:
    /** A parser for one response, configured for this backend. */
    OpenJourneyPlannerParser makeParser() const;
    /** Posts @p body and, once the answer is there, reports into @p reply what @p parse reads from it;
     *  @p deliver hands over the results.
     */
    template<typename Request, typename ReplyType, typename Result, typename Deliver>
    void post(const Request &request, ReplyType *reply, QNetworkAccessManager *nam, const QByteArray &body,
              std::vector<Result> (OpenJourneyPlannerParser::*parse)(const QByteArray &), Deliver deliver) const;

    QUrl m_endpoint;
    QString m_authorization;
    QString m_requestorRef;
    QByteArray m_contentType;
    QString m_uicLocationIdentifierType;
    bool m_useTrias = false;
};

} // namespace Velmora

#endif // VELMORA_OPENJOURNEYPLANNERBACKEND_H
