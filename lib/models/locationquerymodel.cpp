/*
 * Sends a location request to the manager and gathers what the reply delivers into one sorted list
 * without duplicates. setRequest() stores the request and calls query(); doQuery() then starts the
 * reply, and each of its updates passes a batch to mergeResults(), which drops, merges or inserts
 * every location. The stored request steers the filter and the sort order as well as the query
 * itself, so it has to be set before any of them run.
 */
#include "locationquerymodel.h"
#include "abstractquerymodel_p.h"
#include "locationreply.h"
#include "locationutil.h"
#include "manager.h"

#include <algorithm>

using namespace Velmora;

namespace Velmora {

class LocationQueryModelPrivate : public AbstractQueryModelPrivate
{
public:
    void doQuery() override;
    void doClearResults() override { locations.clear(); }

    /** True when @p location does not fit the request's types or lies beyond its maximum distance. */
    bool filterLocation(const Location &location) const;
    void mergeResults(const std::vector<Location> &batch);

    std::vector<Location> locations;
    LocationRequest request;
};

} // namespace Velmora

void LocationQueryModelPrivate::doQuery()
{
    // Without a manager or a valid request nothing is started, and the loading state is not
    // touched.
    if (!manager || !request.isValid()) {
        return;
    }
    setLoading(true);
    auto reply = manager->queryLocation(request);
    monitorReply(reply);
    // A copy: a handler of our signals may cancel the query, which deletes the reply and its list.
    QObject::connect(reply, &Reply::updated, q,
                     [this, reply]() { mergeResults(std::vector<Location>(reply->result())); });
}

bool LocationQueryModelPrivate::filterLocation(const Location &location) const
{
    const auto types = request.types();
    const auto type = location.type();
    // A Place (0) passes whatever is asked for, and a request for no particular type takes everything.
    if (types != Location::Types() && type != Location::Place && !(types & type)) {
        return true;
    }
    // A maximum distance below 1 means no limit, and without a coordinate in the request there is
    // nothing to measure from. The limit itself is still inside: with 500, a location at 500 stays
    // and one at 501 is dropped.
    if (request.hasCoordinate() && request.maximumDistance() >= 1) {
        const float distance =
            Location::distance(request.latitude(), request.longitude(), location.latitude(), location.longitude());
        // Without a coordinate the distance is NaN, and such a location stays.
        if (distance > static_cast<float>(request.maximumDistance())) {
            return true;
        }
    }
    return false;
}

void LocationQueryModelPrivate::mergeResults(const std::vector<Location> &batch)
{
    // rowChanged() and insertRow() can run handlers that restart or cancel the query. The number
    // noted here then no longer matches, and the rest of the batch is dropped rather than mixed
    // into the rows of a newer query.
    const auto generation = replyGeneration();
    for (const auto &location : batch) {
        if (generation != replyGeneration()) {
            return;
        }
        if (filterLocation(location)) {
            continue;
        }
        // Names of the same place differ between backends, so the order says nothing about sameness.
        const auto same = std::find_if(locations.begin(), locations.end(),
                                       [&location](const Location &row) { return Location::isSame(row, location); });
        if (same != locations.end()) {
            *same = Location::merge(location, *same);
            // The merged row is overwritten in place, so its index is still valid for the
            // notification.
            rowChanged(static_cast<std::size_t>(same - locations.begin()));
            continue;
        }
        // The binary search needs the rows in sort order. It finds the first row that does not
        // sort before the new location, so a newcomer equal to rows 2 and 3 goes in at 2, ahead of
        // both.
        const auto position = std::lower_bound(locations.begin(), locations.end(), location,
                                               [this](const Location &row, const Location &item) {
                                                   return LocationUtil::sortLessThan(request, row, item);
                                               });
        insertRow(locations, static_cast<std::size_t>(position - locations.begin()), location);
    }
}

LocationQueryModel::LocationQueryModel(QObject *parent)
    : AbstractQueryModel(new LocationQueryModelPrivate, parent)
{ }

LocationQueryModel::~LocationQueryModel() = default;

LocationQueryModelPrivate *LocationQueryModel::d() const
{
    // The cast holds because the constructor hands the base class a LocationQueryModelPrivate.
    return static_cast<LocationQueryModelPrivate *>(d_ptr.get());
}

LocationRequest LocationQueryModel::request() const
{
    return d()->request;
}

void LocationQueryModel::setRequest(const LocationRequest &request)
{
    // Stored first, since both the signal's handlers and the query read it from here.
    d()->request = request;
    Q_EMIT requestChanged();
    d()->query();
}

int LocationQueryModel::queryDelay() const
{
    return static_cast<int>(d()->queryDelay.count());
}

void LocationQueryModel::setQueryDelay(int delayMs)
{
    const std::chrono::milliseconds delay(delayMs);
    // An unchanged delay emits nothing, which keeps two-way bindings from looping.
    if (d()->queryDelay == delay) {
        return;
    }
    d()->queryDelay = delay;
    Q_EMIT queryDelayChanged();
}

const std::vector<Location> &LocationQueryModel::locations() const
{
    return d()->locations;
}

int LocationQueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(d()->locations.size());
}

QVariant LocationQueryModel::data(const QModelIndex &index, int role) const
{
    const auto location = LocationQueryModelPrivate::rowAt(d()->locations, index);
    if (!location) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return location->name();
    case LocationRole:
        return QVariant::fromValue(*location);
    default:
        return {};
    }
}

QHash<int, QByteArray> LocationQueryModel::roleNames() const
{
    auto names = AbstractQueryModel::roleNames();
    names.insert(LocationRole, "location");
    return names;
}
