#ifndef VELMORA_HAFASQUERYBACKEND_H
#define VELMORA_HAFASQUERYBACKEND_H

#include "hafasbackend.h"
#include "hafasqueryparser.h"
#include "velmora_export.h"

#include <QString>
#include <QUrl>

class QUrlQuery;

namespace Velmora {

class Location;

/** Backend for the older HAFAS query interface: GET requests to the scripts "query.exe" (stop search by
 *  coordinate, journey search), "ajax-getstop.exe" (stop search by name) and "stboard.exe" (departure
 *  and arrival boards) below the configured endpoint.
 *
 *  Its options are those of HafasBackend. Later and earlier results are left to the Manager's
 *  time-shifted requests.
 */
class VELMORA_EXPORT HafasQueryBackend : public HafasBackend
{
    Q_GADGET

public:
    HafasQueryBackend();
    ~HafasQueryBackend() override;

    void init() override;
    int capabilities() const override;
    bool needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const override;
    bool queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const override;
    bool queryStopover(const StopoverRequest &request, StopoverReply *reply, QNetworkAccessManager *nam) const override;
    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const override;

    /** How the journey search names @p location: "A=1@L=" and its station identifier, else "A=1@X=...@Y=..."
     *  with its coordinate in millionths of a degree, else "A=1@G=" and its name; empty when it has none
     *  of them.
     */
    QString locationReference(const Location &location) const;

private:
    /** The endpoint with "/" + @p script + "/" + language + @p suffix appended to its path, and @p query. */
    QUrl makeUrl(QLatin1String script, QLatin1String suffix, const QUrlQuery &query) const;

    HafasQueryParser m_parser;
};

} // namespace Velmora

#endif // VELMORA_HAFASQUERYBACKEND_H
