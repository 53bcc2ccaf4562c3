#ifndef VELMORA_ZPCGBACKEND_H
#define VELMORA_ZPCGBACKEND_H

#include "abstractbackend.h"
#include "velmora_export.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <limits>
#include <memory>

namespace Velmora {

namespace OperatorStations {
class StationListTask;
struct JourneySearch;
} // namespace OperatorStations

namespace ZPCG {

/** One station of the Montenegrin railway, shared by all the name keys that lead to it. */
struct Station
{
    /** Display name, from the station file. */
    QString name;
    /** The name in the operator's station list; empty when the operator does not list the station. */
    QString operatorName;
    float latitude = std::numeric_limits<float>::quiet_NaN();
    float longitude = std::numeric_limits<float>::quiet_NaN();
};

} // namespace ZPCG

/** Journeys and station searches of the Montenegrin railway operator ŽPCG.
 *
 *  The operator's service names stations only, without coordinates. On first use the backend fetches the
 *  operator's station list and matches it by normalised name against the embedded railway station file;
 *  queries arriving meanwhile wait for that and run again. A journey search yields candidate trains; the
 *  timetable of each train within the requested time makes one journey. Stations carry the identifier
 *  type "zpcgname" (the operator's spelling of the name). No options, no departure boards.
 */
class VELMORA_EXPORT ZPCGBackend
    : public QObject
    , public AbstractBackend
{
    Q_OBJECT
public:
    ZPCGBackend();
    ~ZPCGBackend() override;

    int capabilities() const override;
    bool needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const override;
    bool queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const override;
    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const override;

private:
    Q_DISABLE_COPY_MOVE(ZPCGBackend)
    using StationMap = QHash<QString, std::shared_ptr<ZPCG::Station>>;
    struct Train;

    /** Starts the download of the operator's station list. */
    void fetchStations(QNetworkAccessManager *nam) const;
    void readStationList(QNetworkReply *netReply, OperatorStations::StationListTask *task) const;
    /** The stations of the station file under every name key they have. */
    StationMap loadStationData() const;
    /** Lets the query of @p reply wait for the station list; @p rerun runs it again afterwards. */
    template<typename ReplyT, typename Rerun>
    void waitForStations(ReplyT *reply, QNetworkAccessManager *nam, Rerun rerun) const;
    Location stationToLocation(const QString &name) const;
    static QDateTime parseTime(const QString &time, QDate date, const QDateTime &reference = {});
    void readSearchResults(const QByteArray &data, const JourneyRequest &request, JourneyReply *reply,
                           QNetworkAccessManager *nam) const;
    void readTimetable(const QByteArray &data, const Train &train, const JourneyRequest &request,
                       OperatorStations::JourneySearch &search) const;

    // Filled on first use by the const query operations.
    mutable StationMap m_stations;
    mutable QPointer<OperatorStations::StationListTask> m_stationTask;
};

} // namespace Velmora

#endif // VELMORA_ZPCGBACKEND_H
