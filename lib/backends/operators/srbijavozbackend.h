#ifndef VELMORA_SRBIJAVOZBACKEND_H
#define VELMORA_SRBIJAVOZBACKEND_H

#include "abstractbackend.h"
#include "velmora_export.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>

#include <limits>
#include <memory>

class QNetworkReply;

namespace Velmora {

class Location;

namespace OperatorStations {
class StationListTask;
}

/** One station of the Serbian railway, shared by the index by code and the index by name. */
struct SrbStation
{
    QString name;
    float longitude = std::numeric_limits<float>::quiet_NaN();
    float latitude = std::numeric_limits<float>::quiet_NaN();
    /** The operator's station code; -1 while none is known. */
    int code = -1;
};

/** Journeys and station searches of the Serbian railway operator Srbijavoz.
 *
 *  The operator's service knows stations by numeric code and name only. On first use the backend joins
 *  its station list with the embedded railway station file (OpenStreetMap data with coordinates and names
 *  in several scripts) by normalised name; queries arriving meanwhile wait for that and run again.
 *  Stations carry the identifier type "srbvozid" (the code in decimal). No options, no departure boards.
 */
class VELMORA_EXPORT SrbijavozBackend : public AbstractBackend
{
public:
    SrbijavozBackend();
    ~SrbijavozBackend() override;

    int capabilities() const override;
    bool needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const override;
    bool queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const override;
    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const override;

private:
    Q_DISABLE_COPY_MOVE(SrbijavozBackend)
    using StationPtr = std::shared_ptr<SrbStation>;

    /** The name key of a station name: the operator-utility key after removing the words "station" and
     *  "halt" and unifying a few Serbian case endings.
     */
    static QString normalizeName(const QString &name);
    void loadStationData() const;
    void addManualMappings() const;
    /** Starts the station list download; the task belongs to @p reply. */
    void startStationTask(QObject *reply, QNetworkAccessManager *nam) const;
    void readStationList(QNetworkReply *netReply, OperatorStations::StationListTask *task) const;
    /** Lets the query of @p reply wait for the station data; @p rerun runs it again afterwards. */
    template<typename ReplyT, typename Rerun>
    void waitForStationData(ReplyT *reply, QNetworkAccessManager *nam, Rerun rerun) const;
    static Location toLocation(const SrbStation &station);
    void readTrainList(const QByteArray &data, const JourneyRequest &request, JourneyReply *reply) const;
    /** @p time on @p date in the operator's zone; moved to the next day when earlier than @p reference. */
    static QDateTime parseTime(const QString &time, QDate date, const QDateTime &reference = {});
    bool isStationDataLoaded() const;

    // Filled on first use by the const query operations.
    mutable QHash<int, StationPtr> stationsByCode;
    mutable QHash<QString, StationPtr> stationsByName;
    mutable QPointer<OperatorStations::StationListTask> stationTask;
};

} // namespace Velmora

#endif // VELMORA_SRBIJAVOZBACKEND_H
