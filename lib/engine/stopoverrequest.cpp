/*
 * Keeps the parameters of a board query in a record that copies share, and derives the
 * response-cache key from part of them. The setters written out here detach before writing, while
 * dateTime() fills an unset time into the shared record. cacheKey() reads the time through
 * dateTime(), so asking for a key also fixes the instant. Paging contexts live in one list that
 * the PagingContext helpers search and edit.
 */
#include "stopoverrequest.h"
#include "gadgetjson.h"
#include "locationutil.h"

#include <QCryptographicHash>
#include <QMetaEnum>

#include <algorithm>

using namespace Velmora;

namespace Velmora {
class StopoverRequestPrivate : public QSharedData
{
public:
    Location stop;
    // Invalid means "now", until the first read replaces it with a fixed instant.
    QDateTime dateTime;
    StopoverRequest::Mode mode = StopoverRequest::QueryDeparture;
    std::vector<PagingContext> contexts;
    QStringList backendIds;
    std::vector<Line::Mode> lineModes;
    bool downloadAssets = false;
    int maximumResults = 12;
};

VELMORA_MAKE_GADGET(StopoverRequest)
VELMORA_MAKE_PROPERTY(StopoverRequest, Location, stop, setStop)
VELMORA_MAKE_PROPERTY(StopoverRequest, StopoverRequest::Mode, mode, setMode)
VELMORA_MAKE_PROPERTY(StopoverRequest, bool, downloadAssets, setDownloadAssets)
VELMORA_MAKE_PROPERTY(StopoverRequest, int, maximumResults, setMaximumResults)
} // namespace Velmora

StopoverRequest::StopoverRequest(const Location &stop)
    : d(new StopoverRequestPrivate)
{
    d->stop = stop;
}

QDateTime StopoverRequest::dateTime() const
{
    // Written into the shared record on purpose: every copy made so far means the same "now".
    if (!d->dateTime.isValid()) {
        d->dateTime = QDateTime::currentDateTime();
    }
    return d->dateTime;
}

void StopoverRequest::setDateTime(const QDateTime &dateTime)
{
    d.detach();
    // An invalid value makes the time unset again, so the next dateTime() call stores the time of
    // that call.
    d->dateTime = dateTime;
}

const std::vector<Line::Mode> &StopoverRequest::lineModes() const
{
    return d->lineModes;
}

void StopoverRequest::setLineModes(std::vector<Line::Mode> &&lineModes)
{
    d.detach();
    d->lineModes = std::move(lineModes);
    // std::unique only removes neighbours that are equal, so the sort must come first: 3, 1, 3
    // becomes 1, 3, 3 and then 1, 3. cacheKey() hashes the modes in list order and relies on this
    // to give equal sets equal keys.
    std::sort(d->lineModes.begin(), d->lineModes.end());
    d->lineModes.erase(std::unique(d->lineModes.begin(), d->lineModes.end()), d->lineModes.end());
}

QVariantList StopoverRequest::lineModesVariant() const
{
    return toVariantList(d->lineModes);
}

void StopoverRequest::setLineModesVariant(const QVariantList &lineModes)
{
    std::vector<Line::Mode> modes;
    modes.reserve(lineModes.size());
    for (const auto &mode : lineModes) {
        modes.push_back(static_cast<Line::Mode>(mode.toInt()));
    }
    setLineModes(std::move(modes));
}

QStringList StopoverRequest::backendIds() const
{
    return d->backendIds;
}

void StopoverRequest::setBackendIds(const QStringList &backendIds)
{
    d.detach();
    d->backendIds = backendIds;
}

bool StopoverRequest::isValid() const
{
    return !d->stop.isEmpty();
}

QString StopoverRequest::cacheKey() const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Integer division drops the seconds, so 10:15:00 and 10:15:59 share a key and 10:16:00 starts
    // a new one.
    hash.addData(QByteArray::number(dateTime().toSecsSinceEpoch() / 60));
    hash.addData(LocationUtil::cacheKey(d->stop).toUtf8());
    hash.addData(d->mode == QueryArrival ? QByteArrayView("A") : QByteArrayView("D"));
    hash.addData(QByteArrayView("MODES"));
    const auto me = QMetaEnum::fromType<Line::Mode>();
    for (const auto mode : d->lineModes) {
        // Names are hashed rather than numbers, so renaming a mode changes the keys. A value the
        // enum does not declare yields null and adds nothing.
        if (const char *key = me.valueToKey(mode)) {
            hash.addData(QByteArrayView(key));
        }
    }
    return QString::fromLatin1(hash.result().toHex());
}

PagingContext StopoverRequest::pagingContext(const AbstractBackend *backend) const
{
    return PagingContext::lookup(d->contexts, backend);
}

void StopoverRequest::setPagingContext(const AbstractBackend *backend, const PagingContext &context)
{
    d.detach();
    PagingContext c(context);
    // Overrides whatever backend the passed context names, so a context copied from elsewhere is
    // still filed under this one.
    c.backend = backend;
    PagingContext::store(d->contexts, c);
}

const std::vector<PagingContext> &StopoverRequest::pagingContexts() const
{
    return d->contexts;
}

void StopoverRequest::dropRepeatedPagingContexts(const StopoverRequest &other)
{
    // Returning before the detach spares a copy of the record when there is nothing to drop.
    if (d->contexts.empty()) {
        return;
    }
    d.detach();
    PagingContext::dropRepeated(d->contexts, other.d->contexts);
}

QJsonObject StopoverRequest::toJson(const StopoverRequest &request)
{
    auto obj = GadgetJson::toJson(request);
    // The stop is a value type of its own, so it is written through its own toJson().
    obj.insert(QLatin1String("stop"), Location::toJson(request.stop()));
    return obj;
}
