/*
 * Fills a departure or arrival board page by page. PagedQueryModelPrivate provides the rows and
 * the paging, and the private class here adds how a request is sent, how rows are ordered and
 * which stopovers count as the same. setRequest() stores a new request and queries it, while
 * queryNext() and queryPrevious() go through queryPage() to extend the existing rows.
 */
#include "stopoverquerymodel.h"
#include "abstractquerymodel_p.h"
#include "manager.h"
#include "stopoverreply.h"
#include "stopoverutil.h"

using namespace Velmora;

namespace Velmora {

class StopoverQueryModelPrivate
    : public PagedQueryModelPrivate<StopoverQueryModel, StopoverRequest, StopoverReply, Stopover>
{
public:
    StopoverReply *send(Manager *m, const StopoverRequest &r) const override { return m->queryStopover(r); }

    // The row already in the list comes first here, whereas equal() takes the incoming item first;
    // keep the two orders apart when changing either.
    bool lessThan(const Stopover &row, const Stopover &item) const override
    {
        return StopoverUtil::timeLessThan(request, row, item);
    }

    bool equal(const Stopover &item, const Stopover &row) const override
    {
        return StopoverUtil::timeEqual(request, item, row);
    }
};

} // namespace Velmora

StopoverQueryModel::StopoverQueryModel(QObject *parent)
    : AbstractQueryModel(new StopoverQueryModelPrivate, parent)
{
    // Whether a page can be asked for depends on the loading state, so each change of it makes
    // listeners read canQueryNext and canQueryPrevious again.
    connect(this, &AbstractQueryModel::loadingChanged, this, &StopoverQueryModel::canQueryPrevNextChanged);
    // Paging needs a Manager too.
    connect(this, &AbstractQueryModel::managerChanged, this, &StopoverQueryModel::canQueryPrevNextChanged);
}

StopoverQueryModel::~StopoverQueryModel() = default;

StopoverQueryModelPrivate *StopoverQueryModel::d() const
{
    return static_cast<StopoverQueryModelPrivate *>(d_ptr.get());
}

StopoverRequest StopoverQueryModel::request() const
{
    return d()->request;
}

void StopoverQueryModel::setRequest(const StopoverRequest &request)
{
    // Must precede the signal and the query, which both work with the stored request.
    d()->request = request;
    Q_EMIT requestChanged();
    d()->query();
}

bool StopoverQueryModel::canQueryNext() const
{
    return d()->canQuery(d()->nextRequest);
}

bool StopoverQueryModel::canQueryPrevious() const
{
    return d()->canQuery(d()->previousRequest);
}

void StopoverQueryModel::queryNext()
{
    d()->queryPage(StopoverQueryModelPrivate::Page::Next);
}

void StopoverQueryModel::queryPrevious()
{
    d()->queryPage(StopoverQueryModelPrivate::Page::Previous);
}

const std::vector<Stopover> &StopoverQueryModel::departures() const
{
    return d()->rows;
}

int StopoverQueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(d()->rows.size());
}

QVariant StopoverQueryModel::data(const QModelIndex &index, int role) const
{
    const auto stopover = StopoverQueryModelPrivate::rowAt(d()->rows, index);
    // DepartureRole is the only role answered; others, Qt::DisplayRole included, give an invalid
    // QVariant, just like an index without a row.
    if (!stopover || role != DepartureRole) {
        return {};
    }
    return QVariant::fromValue(*stopover);
}

QHash<int, QByteArray> StopoverQueryModel::roleNames() const
{
    auto names = AbstractQueryModel::roleNames();
    names.insert(DepartureRole, "departure");
    return names;
}
