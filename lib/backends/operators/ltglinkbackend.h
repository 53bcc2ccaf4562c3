#ifndef VELMORA_LTGLINKBACKEND_H
#define VELMORA_LTGLINKBACKEND_H

#include "abstractbackend.h"
#include "velmora_export.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>

namespace Velmora {

class Location;

namespace OperatorStations {
class StationListTask;
}

/** One stop of the LTG Link stop list. */
struct LTGLinkStop
{
    int id = 0;
    QString name;
    /** OperatorBackendUtil::normalizeStationName() of name. */
    QString normalizedName;
    float latitude = 0.0f;
    float longitude = 0.0f;
};

/** Journeys and stop searches of the Lithuanian railway operator LTG Link.
 *
 *  The operator's whole stop list is downloaded once, on first use, and searched locally by normalised
 *  name; queries arriving meanwhile wait for it and run again. A journey search asks for the trains of
 *  the requested day and then for the route of each, which gives the intermediate stops. Stops carry the
 *  identifier type "ltglinkint" (the operator's stop id). No options, no departure boards.
 */
class VELMORA_EXPORT LTGLinkBackend
    : public QObject
    , public AbstractBackend
{
    Q_OBJECT
public:
    LTGLinkBackend();
    ~LTGLinkBackend() override;

    int capabilities() const override;
    bool needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const override;
    bool queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const override;
    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const override;

private:
    Q_DISABLE_COPY_MOVE(LTGLinkBackend)
    struct Search;

    /** Starts the stop list download; @p typeName is the kind of reply that asked for it (for the dump). */
    void downloadStopList(const char *typeName, QNetworkAccessManager *nam) const;
    void readStopList(const QJsonDocument &document) const;
    /** Lets the query of @p reply wait for the stop list; @p rerun runs it again afterwards. */
    template<typename ReplyT, typename Rerun>
    void waitForStopList(ReplyT *reply, const char *typeName, QNetworkAccessManager *nam, Rerun rerun) const;
    static Location stopToLocation(const LTGLinkStop &stop);
    void readSearchResults(const QByteArray &data, const JourneyRequest &request, JourneyReply *reply,
                           QNetworkAccessManager *nam) const;
    /** Adds the journey of the search @p legs, with the intermediate stops of @p routeLegs, unless it
     *  falls outside the requested time or names an unknown stop.
     */
    void addJourney(const QJsonArray &legs, const QJsonArray &routeLegs, const JourneyRequest &request,
                    Search &search) const;

    // Filled on first use by the const query operations.
    mutable std::map<int, LTGLinkStop> m_stops;
    mutable QPointer<OperatorStations::StationListTask> m_stopListTask;
};

} // namespace Velmora

#endif // VELMORA_LTGLINKBACKEND_H
