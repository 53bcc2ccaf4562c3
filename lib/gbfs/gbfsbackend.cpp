/*
 * Answers a location query by starting one job for each sharing system whose area holds the
 * requested point, then merging what the jobs bring in. The jobs of a query share one context:
 * queryLocation counts them in, and their completion handlers count them out, append results
 * through addSystemResults and, at the last one, call deliver. If the jobs all end while
 * queryLocation is still starting them, it delivers by itself. Within a system, stations come
 * before statuses and vehicles, because the later steps look up stations by their position in the
 * results.
 */
#include "gbfsbackend.h"

#include "attribution.h"
#include "gbfs.h"
#include "gbfsfeedcache.h"
#include "gbfsjob.h"
#include "gbfsservice.h"
#include "gbfsvehicletypes.h"
#include "location.h"
#include "locationreply.h"
#include "locationrequest.h"
#include "rentalvehicle.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace Velmora;

namespace {

/** What the jobs of one location query share. Owned by their completion handlers, so it goes away with
 *  the last of them: after delivery, or with the reply when that is deleted first.
 */
struct GBFSQueryContext
{
    // True until queryLocation has started its jobs and found some still running. Meanwhile a
    // handler that counts down to zero must not deliver, since another job may follow.
    bool starting = true;
    // Set by a failing job and not reset; it matters to deliver when there are no results.
    bool failed = false;
    // Jobs whose handler has not run yet.
    int pendingJobs = 0;
    std::vector<Location> results;
    std::vector<Attribution> attributions;
    // The message of the job that failed last.
    QString errorMessage;
};

// False for an empty text, "12" or "12-14", true for "Station Road 12".
bool containsLetter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

/** The positions of a system's stations among its results by id, so that statuses and vehicles find their
 *  station without a search through all of them. The first station of an id counts; empty ids belong to no
 *  station.
 */
class StationIndex
{
public:
    // To be called once per station appended to the results, in the same order and with empty or
    // repeated ids too: the position is counted here, not passed in.
    void add(const QString &id)
    {
        if (!id.isEmpty() && !m_positions.contains(id)) {
            m_positions.insert(id, m_count);
        }
        // Counted even when the id was not stored. With the ids "a", "", "a", "b" the index holds
        // a at 0 and b at 3; skipping the others would put b at 1 and give its status to the wrong
        // station.
        ++m_count;
    }
    /** -1 when missing. */
    int indexOf(const QString &id) const { return id.isEmpty() ? -1 : m_positions.value(id, -1); }

private:
    QHash<QString, int> m_positions;
    int m_count = 0;
};

RentalVehicle::VehicleType vehicleTypeOf(const GBFSVehicleTypeTable &table, const QString &id)
{
    return GBFS::rentalVehicleType(GBFSVehicleTypeTable::find(table, id));
}

/** The list of free-floating vehicles; "vehicles" from GBFS 3.0 on. */
QJsonArray vehicleArray(const QJsonDocument &doc)
{
    const auto data = GBFS::dataObject(doc);
    const auto bikes = data.value(QLatin1String("bikes"));
    // An empty "bikes" list still wins over "vehicles"; the fallback needs the key to be absent.
    return bikes.isUndefined() ? data.value(QLatin1String("vehicles")).toArray() : bikes.toArray();
}

/** A JSON value of @p obj, or of @p fallbackKey when @p key is absent (GBFS 3.0 renamed several fields). */
QJsonValue valueOf(const QJsonObject &obj, QLatin1String key, QLatin1String fallbackKey)
{
    const auto value = obj.value(key);
    // A key present with JSON null is not undefined, so it does not fall back.
    return value.isUndefined() ? obj.value(fallbackKey) : value;
}

/** Appends the stations and vehicles around @p request of the system the finished @p job brought in. */
void addSystemResults(GBFSQueryContext &context, const GBFSJob &job, const LocationRequest &request)
{
    const auto service = job.service();
    const GBFSFeedCache cache(service.systemId);
    // The feeds the job has read already are not decoded again.
    const auto feed = [&cache, &job](GBFS::FileType type) {
        // Null for feeds the job left unread in the cache, such as station status and vehicle
        // types that were still current; those come from disk.
        auto doc = job.document(type);
        return doc.isNull() ? cache.load(type) : doc;
    };
    const auto vehicleTypes = GBFSVehicleTypeTable::load(service);
    const auto info = GBFS::dataObject(feed(GBFS::SystemInformation));
    RentalVehicleNetwork network;
    network.setName(GBFS::readText(info.value(QLatin1String("name"))));

    const float lat = request.latitude();
    const float lon = request.longitude();
    const auto maximumDistance = static_cast<float>(request.maximumDistance());

    // This system's stations are the last ones in the results while this runs.
    const auto offset = context.results.size();
    StationIndex stationIds;
    const auto stations = GBFS::dataValue(feed(GBFS::StationInformation), QLatin1String("stations")).toArray();
    for (const auto &entry : stations) {
        const auto obj = entry.toObject();
        const double stationLat = GBFS::latitude(obj);
        const double stationLon = GBFS::longitude(obj);
        // The NaN tests are needed because a distance computed from NaN compares false with the
        // maximum, which would let a station without a position through.
        if (std::isnan(stationLat) || std::isnan(stationLon) ||
            Location::distance(stationLat, stationLon, lat, lon) > maximumDistance) {
            continue;
        }
        Location loc;
        loc.setType(Location::RentedVehicleStation);
        loc.setCoordinate(stationLat, stationLon);
        loc.setName(GBFS::readText(obj.value(QLatin1String("name"))));
        const auto id = GBFS::readId(obj.value(QLatin1String("station_id")));
        loc.setIdentifier(service.systemId, id);
        const auto address = obj.value(QLatin1String("address")).toString();
        // A house number alone is no street address.
        if (containsLetter(address)) {
            loc.setStreetAddress(address);
        }
        loc.setPostalCode(obj.value(QLatin1String("post_code")).toString());
        loc.setLocality(obj.value(QLatin1String("city")).toString());

        RentalVehicleStation station;
        station.setNetwork(network);
        // -1 stands for a number the feed does not give, as distinct from a real 0; the counts
        // below follow the same rule.
        station.setCapacity(obj.value(QLatin1String("capacity")).toInt(-1));
        const auto capacities = obj.value(QLatin1String("vehicle_capacity")).toObject();
        for (auto it = capacities.begin(); it != capacities.end(); ++it) {
            station.setCapacity(vehicleTypeOf(vehicleTypes, it.key()), it.value().toInt(-1));
        }
        loc.setData(QVariant::fromValue(station));
        context.results.push_back(std::move(loc));
        stationIds.add(id);
    }

    const auto statuses = GBFS::dataValue(feed(GBFS::StationStatus), QLatin1String("stations")).toArray();
    for (const auto &entry : statuses) {
        const auto obj = entry.toObject();
        const int index = stationIds.indexOf(GBFS::readId(obj.value(QLatin1String("station_id"))));
        // Also the way out for stations beyond the maximum distance, which the loop above left out
        // of the index.
        if (index < 0) {
            continue;
        }
        // With 40 results from earlier systems, the station at index 2 is result 42.
        auto &loc = context.results[offset + index];
        // A copy: the changes reach the results through setData at the end of the loop body.
        auto station = loc.rentalVehicleStation();
        station.setAvailableVehicles(
            valueOf(obj, QLatin1String("num_bikes_available"), QLatin1String("num_vehicles_available")).toInt(-1));
        const auto available = obj.value(QLatin1String("vehicle_types_available")).toArray();
        for (const auto &typeEntry : available) {
            const auto typeObj = typeEntry.toObject();
            station.setAvailableVehicles(
                vehicleTypeOf(vehicleTypes, typeObj.value(QLatin1String("vehicle_type_id")).toString()),
                typeObj.value(QLatin1String("count")).toInt(-1));
        }
        loc.setData(QVariant::fromValue(station));
    }

    const auto vehicles = vehicleArray(feed(GBFS::FreeBikeStatus));
    for (const auto &entry : vehicles) {
        const auto obj = entry.toObject();
        if (obj.value(QLatin1String("is_reserved")).toBool(false) ||
            obj.value(QLatin1String("is_disabled")).toBool(false)) {
            continue;
        }
        const double vehicleLat = GBFS::latitude(obj);
        const double vehicleLon = GBFS::longitude(obj);
        const bool inRange = !std::isnan(vehicleLat) && !std::isnan(vehicleLon) &&
            Location::distance(vehicleLat, vehicleLon, lat, lon) <= maximumDistance;
        const int stationIndex = stationIds.indexOf(GBFS::readId(obj.value(QLatin1String("station_id"))));
        // A vehicle without a usable position of its own, or with one out of range, is still kept
        // when it belongs to a station in range, and then takes the station's coordinate.
        if (!inRange && stationIndex < 0) {
            continue;
        }

        Location loc;
        loc.setName(network.name());
        loc.setType(Location::RentedVehicle);
        if (inRange) {
            loc.setCoordinate(vehicleLat, vehicleLon);
        } else {
            // Read before the push_back below, which may reallocate the results and invalidate
            // this reference.
            const auto &station = context.results[offset + stationIndex];
            loc.setCoordinate(station.latitude(), station.longitude());
        }
        loc.setIdentifier(service.systemId,
                          valueOf(obj, QLatin1String("bike_id"), QLatin1String("vehicle_id")).toString());

        RentalVehicle vehicle;
        vehicle.setNetwork(network);
        auto typeId = obj.value(QLatin1String("vehicle_type_id")).toString();
        if (typeId.isEmpty()) {
            typeId = obj.value(QLatin1String("vehicle_type")).toString();
        }
        const auto vehicleType = GBFSVehicleTypeTable::find(vehicleTypes, typeId);
        vehicle.setType(GBFS::rentalVehicleType(vehicleType));
        // A number of metres, not always a whole one; one that no int holds is no range.
        const double range = obj.value(QLatin1String("current_range_meters")).toDouble(0.0);
        // The bounds keep the cast defined: 850.7 becomes 850, 0.4 leaves the range unset,
        // 2147483647.5 still truncates to the largest int, and 2147483648 is refused.
        if (range >= 1.0 && range < double(std::numeric_limits<int>::max()) + 1.0) {
            vehicle.setRemainingRange(static_cast<int>(range));
        }
        if (!vehicleType.name.isEmpty()) {
            loc.setName(vehicleType.name);
        }
        loc.setData(QVariant::fromValue(vehicle));
        context.results.push_back(std::move(loc));
    }

    Attribution attribution;
    attribution.setLicense(info.value(QLatin1String("license_id")).toString());
    attribution.setLicenseUrl(QUrl(info.value(QLatin1String("license_url")).toString(), QUrl::TolerantMode));
    auto name = GBFS::readText(info.value(QLatin1String("attribution_organization_name")));
    // The network's name stands in for a missing organization, as the system's own "url" does
    // below for a missing attribution page.
    attribution.setName(name.isEmpty() ? network.name() : name);
    auto url = info.value(QLatin1String("attribution_url")).toString();
    if (url.isEmpty()) {
        url = info.value(QLatin1String("url")).toString();
    }
    attribution.setUrl(QUrl(url, QUrl::TolerantMode));
    if (attribution.hasLicense()) {
        context.attributions.push_back(std::move(attribution));
    }
}

/** Hands what the jobs found to @p reply; an error only when @p reportErrors and nothing was found. */
void deliver(GBFSQueryContext &context, const AbstractBackend *backend, LocationReply *reply, bool reportErrors)
{
    // Results from one system hide the failure of another, so a partial answer is not turned into
    // an error.
    if (reportErrors && context.failed && context.results.empty()) {
        reply->reportBackendError(backend, Reply::NetworkError, context.errorMessage);
        return;
    }
    if (!context.results.empty()) {
        AbstractBackend::addAttributions(reply, std::move(context.attributions));
    }
    // Reached with an empty list as well, when nothing lies in range or a failure is not to be
    // reported.
    reply->appendResults(std::move(context.results));
}

} // namespace

GBFSBackend::GBFSBackend()
{
    // On the application object, so that the sweep also runs when this backend is gone by then.
    if (const auto app = QCoreApplication::instance()) {
        // Without an application object no sweep is scheduled.
        QTimer::singleShot(10000, Qt::CoarseTimer, app, &GBFSFeedCache::expire);
    }
}

GBFSBackend::~GBFSBackend() = default;

int GBFSBackend::capabilities() const
{
    return SecureTransport;
}

// Returns true while at least one job is still running; its handler then fills the reply later.
// Returns false when no system applies, and also when the jobs all ended during the loop, in which
// case their outcome has been handed over already.
bool GBFSBackend::queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const
{
    if (!(request.types() & (Location::RentedVehicleStation | Location::RentedVehicle)) || !request.hasCoordinate()) {
        return false;
    }

    std::shared_ptr<GBFSQueryContext> context;
    // x is the longitude and y the latitude, the layout of the boxes tested below.
    const QPointF point(request.longitude(), request.latitude());
    for (const auto &service : GBFSServiceRepository::services()) {
        if (!service.boudingBox.contains(point) || service.discoveryUrl.scheme() != QLatin1String("https")) {
            continue;
        }
        qDebug() << service.systemId << "applicable for request";
        // Created at the first match, so a null context after the loop means that no system
        // applied.
        if (!context) {
            context = std::make_shared<GBFSQueryContext>();
        }
        // Counted before the job starts, because its handler may run inside discoverAndUpdate and
        // counts down.
        ++context->pendingJobs;
        auto job = new GBFSJob(nam, reply);
        // Geofencing zones are not asked for, so the job derives the system's area from stations
        // and vehicles.
        job->setRequestedData(
            {GBFS::StationInformation, GBFS::StationStatus, GBFS::FreeBikeStatus, GBFS::VehicleTypes});
        // Connected before the job starts, or a job ending at once would go unnoticed. With the
        // reply as receiver, the handler is dropped when the reply is deleted; the request is
        // copied because the handler can run after this call has returned.
        QObject::connect(job, &GBFSJob::finished, reply, [this, context, reply, job, request]() {
            // Deferred, since this runs inside the job's own signal and the job is still read
            // below.
            job->deleteLater();
            --context->pendingJobs;
            if (job->error() != GBFSJob::NoError) {
                context->failed = true;
                context->errorMessage = job->errorMessage();
            } else {
                addSystemResults(*context, *job, request);
            }
            // Say the first of three systems fails at once: the count goes from 1 to 0, but
            // starting is still set, so nothing is delivered and the second job raises the count
            // to 1 again.
            if (context->pendingJobs > 0 || context->starting) {
                return;
            }
            deliver(*context, this, reply, true);
        });
        job->discoverAndUpdate(service);
    }

    if (!context) {
        return false;
    }
    if (context->pendingJobs > 0) {
        // From here on the last handler delivers.
        context->starting = false;
        return true;
    }
    // Every job ended before any network access.
    deliver(*context, this, reply, false);
    return false;
}
