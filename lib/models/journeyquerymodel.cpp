/*
 * Presents the results of a journey search as a list model, with the querying, merging and paging
 * done by the shared PagedQueryModelPrivate. The private class supplies what is specific to
 * journeys: how to ask the Manager, and how rows are ordered and matched. The public methods
 * forward to it or read its rows.
 */
#include "journeyquerymodel.h"
#include "abstractquerymodel_p.h"
#include "journeyreply.h"
#include "journeyutil.h"
#include "manager.h"

using namespace Velmora;

namespace Velmora {

class JourneyQueryModelPrivate : public PagedQueryModelPrivate<JourneyQueryModel, JourneyRequest, JourneyReply, Journey>
{
public:
    JourneyReply *send(Manager *m, const JourneyRequest &r) const override { return m->queryJourney(r); }

    // Must agree with equal(): mergeResults() searches with this order, then walks the rows that
    // equal() accepts. With departures at 10:00, 10:05 and 10:05, a new 10:05 journey is compared
    // with rows 1 and 2, and inserted at 3 if neither is the same journey.
    bool lessThan(const Journey &row, const Journey &item) const override
    {
        return JourneyUtil::firstTransportDepartureLessThan(row, item);
    }

    bool equal(const Journey &item, const Journey &row) const override
    {
        return JourneyUtil::firstTransportDepartureEqual(item, row);
    }
};

} // namespace Velmora

JourneyQueryModel::JourneyQueryModel(QObject *parent)
    : AbstractQueryModel(new JourneyQueryModelPrivate, parent)
{
    // canQuery() depends on the loading flag, so both paging properties can change with it.
    connect(this, &AbstractQueryModel::loadingChanged, this, &JourneyQueryModel::canQueryPrevNextChanged);
    // Paging needs a Manager too.
    connect(this, &AbstractQueryModel::managerChanged, this, &JourneyQueryModel::canQueryPrevNextChanged);
}

JourneyQueryModel::~JourneyQueryModel() = default;

JourneyQueryModelPrivate *JourneyQueryModel::d() const
{
    // The cast holds because the constructor hands the base class a JourneyQueryModelPrivate.
    return static_cast<JourneyQueryModelPrivate *>(d_ptr.get());
}

JourneyRequest JourneyQueryModel::request() const
{
    return d()->request;
}

void JourneyQueryModel::setRequest(const JourneyRequest &request)
{
    // Stored first because the query reads it only when the timer fires; without a Manager nothing
    // more happens.
    d()->request = request;
    Q_EMIT requestChanged();
    d()->query();
}

// False from the start of a new search until its reply succeeds, and again after a failed request
// for later journeys.
bool JourneyQueryModel::canQueryNext() const
{
    return d()->canQuery(d()->nextRequest);
}

bool JourneyQueryModel::canQueryPrevious() const
{
    return d()->canQuery(d()->previousRequest);
}

void JourneyQueryModel::queryNext()
{
    // Keeps the present rows, and a second call while this one is loading is refused.
    d()->queryPage(JourneyQueryModelPrivate::Page::Next);
}

void JourneyQueryModel::queryPrevious()
{
    d()->queryPage(JourneyQueryModelPrivate::Page::Previous);
}

// A reference to the live rows, so later merges and resets change what the caller sees.
const std::vector<Journey> &JourneyQueryModel::journeys() const
{
    return d()->rows;
}

int JourneyQueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(d()->rows.size());
}

QVariant JourneyQueryModel::data(const QModelIndex &index, int role) const
{
    // Null for an index outside the rows, which then yields an empty value.
    const auto journey = JourneyQueryModelPrivate::rowAt(d()->rows, index);
    if (!journey) {
        return {};
    }
    switch (role) {
    case JourneyRole:
        return QVariant::fromValue(*journey);
    case ScheduledDepartureTime:
        return journey->scheduledDepartureTime();
    case ScheduledArrivalTime:
        return journey->scheduledArrivalTime();
    default:
        return {};
    }
}

QHash<int, QByteArray> JourneyQueryModel::roleNames() const
{
    auto names = AbstractQueryModel::roleNames();
    names.insert(JourneyRole, "journey");
    names.insert(ScheduledDepartureTime, "scheduledDepartureTime");
    names.insert(ScheduledArrivalTime, "scheduledArrivalTime");
    return names;
}
