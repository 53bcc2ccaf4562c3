#ifndef VELMORA_HAFASMGATEBACKEND_H
#define VELMORA_HAFASMGATEBACKEND_H

#include "hafasbackend.h"
#include "hafasmgateparser.h"
#include "individualtransport.h"
#include "line.h"
#include "velmora_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <vector>

class QNetworkRequest;

namespace Velmora {

class Location;

/** Paging data of previous-departure requests of HafasMgateBackend: the board starting at dateTime,
 *  covering duration minutes.
 */
struct VELMORA_EXPORT HafasMgateRequestContext
{
    QDateTime dateTime;
    /** Minutes; below 1 the board is limited by the number of results instead. */
    int duration = 0;

    bool operator==(const HafasMgateRequestContext &other) const;
    bool operator!=(const HafasMgateRequestContext &other) const { return !(*this == other); }
};

/** Backend for the HAFAS "mgate" JSON interface.
 *
 *  Every query is one POST of a JSON envelope holding one service request ("TripSearch", "StationBoard",
 *  "LocGeoPos" or "LocMatch"), optionally signed by MD5 digests in the URL query. micMacSalt, checksumSalt,
 *  conGroups and productNameMappings are configuration inputs only: reading them gives an empty value.
 */
class VELMORA_EXPORT HafasMgateBackend : public HafasBackend
{
    Q_GADGET
    /** Sent as "auth" in every request: {"type": "AID", "aid": ...} or {"type": "USER", "aid", "user", "pw"}. */
    Q_PROPERTY(QJsonObject auth READ auth WRITE setAuth)
    /** Sent as "client" in every request: {"id", "type", "name", "l", "v"}. */
    Q_PROPERTY(QJsonObject client READ client WRITE setClient)
    /** Extension name, sent as "ext" when not empty. */
    Q_PROPERTY(QString ext READ ext WRITE setExt)
    /** Protocol version such as "1.34", sent as "ver". */
    Q_PROPERTY(QString ver READ ver WRITE setVer)
    /** Real-time mode of journey searches ("HYBRID"), sent when not empty. */
    Q_PROPERTY(QString rtMode READ rtMode WRITE setRtMode)
    /** Secret salt of the "mic"/"mac" request signature, as hexadecimal digits. */
    Q_PROPERTY(QString micMacSalt READ noString WRITE setMicMacSalt)
    /** Secret salt of the "checksum" request signature, as hexadecimal digits. */
    Q_PROPERTY(QString checksumSalt READ noString WRITE setChecksumSalt)
    /** Connection groups: [{"access": IndividualTransport, "egress": IndividualTransport, "conGroup": name}]. */
    Q_PROPERTY(QJsonArray conGroups READ noArray WRITE setConGroups)
    /** [{"cls": int, "lineName": pointer or [pointers], "routeName": pointer or [pointers]}]. */
    Q_PROPERTY(QJsonArray productNameMappings READ noArray WRITE setProductNameMappings)

public:
    HafasMgateBackend();
    ~HafasMgateBackend() override;

    void init() override;
    int capabilities() const override;
    bool needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const override;
    bool queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const override;
    bool queryStopover(const StopoverRequest &request, StopoverReply *reply, QNetworkAccessManager *nam) const override;
    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const override;

    QJsonObject auth() const;
    void setAuth(const QJsonObject &auth);
    QJsonObject client() const;
    void setClient(const QJsonObject &client);
    QString ext() const;
    void setExt(const QString &ext);
    QString ver() const;
    void setVer(const QString &ver);
    QString rtMode() const;
    void setRtMode(const QString &rtMode);
    void setMicMacSalt(const QString &salt);
    void setChecksumSalt(const QString &salt);
    /** Appends each element to the connection groups. */
    void setConGroups(const QJsonArray &conGroups);
    /** Appends each element to the product name mappings, which init() hands to the parser. */
    void setProductNameMappings(const QJsonArray &mappings);

    /** @p location as an mgate location object: by identifier ({"extId", "type": "S"}), else by
     *  coordinate ({"crd", "type": "C"}); empty when it has neither.
     */
    QJsonObject locationToJson(const Location &location) const;
    /** Appends the product filter for @p lineModes to @p filters; nothing when no product carries one. */
    void addLineModeJourneyFilter(const std::vector<Line::Mode> &lineModes, QJsonArray &filters) const;
    /** The envelope around @p serviceRequest as @p postData, and the signed request to post it with. */
    QNetworkRequest makePostRequest(const QJsonObject &serviceRequest, QByteArray &postData) const;

protected:
    QStringList credentials() const override;

private:
    struct ConnectionGroup
    {
        IndividualTransport access;
        IndividualTransport egress;
        QString group;
    };

    QString noString() const;
    /** Posts @p serviceRequest for @p request; the network reply belongs to @p reply. */
    template<typename Request>
    QNetworkReply *post(const Request &request, QObject *reply, QNetworkAccessManager *nam,
                        const QJsonObject &serviceRequest) const;
    /** Reads the answer of @p netReply: a network error, a service error or the parsed results go to
     *  @p reply (the results through @p deliver).
     */
    template<typename ReplyType, typename Parse, typename Deliver>
    void handleReply(ReplyType *reply, QNetworkReply *netReply, Parse parse, Deliver deliver) const;

    // Parsing records its error state and journey contexts; one answer is parsed at a time.
    mutable HafasMgateParser m_parser;
    QJsonObject m_auth;
    QJsonObject m_client;
    QString m_ext;
    QString m_ver;
    QByteArray m_micMacSalt;
    QByteArray m_checksumSalt;
    QString m_rtMode;
    std::vector<ConnectionGroup> m_connectionGroups;
    std::vector<HafasMgateProductNameMapping> m_productNameMappings;
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::HafasMgateRequestContext)

#endif // VELMORA_HAFASMGATEBACKEND_H
