/*
 * Holds the parameters of a journey search in a record shared between copies, corrects them and
 * derives a cache key from them. Setters detach before they write, so a change reaches one copy
 * only, while dateTime() and validate() write through to all holders of the record. cacheKey()
 * hashes the access and egress lists as they stand, so a key describes the corrected search only
 * if validate() ran before it. Paging contexts travel in the same record but take no part in the
 * key.
 */
#include "journeyrequest.h"
#include "gadgetjson.h"
#include "locationutil.h"

#include <QCryptographicHash>
#include <QMetaEnum>

#include <algorithm>

using namespace Velmora;

namespace Velmora {
// The initialisers are the defaults of a request for which only the two end points were given.
class JourneyRequestPrivate : public QSharedData
{
public:
    Location from;
    Location to;
    QDateTime dateTime;
    JourneyRequest::DateTimeMode dateTimeMode = JourneyRequest::Departure;
    JourneySection::Modes modes = JourneySection::PublicTransport | JourneySection::RentedVehicle;
    int maximumResults = 12;
    bool includeIntermediateStops = true;
    bool includePaths = false;
    std::vector<IndividualTransport> accessModes = {
        IndividualTransport(IndividualTransport::Walk, IndividualTransport::None)};
    std::vector<IndividualTransport> egressModes = {
        IndividualTransport(IndividualTransport::Walk, IndividualTransport::None)};
    // Kept sorted and free of duplicates by setLineModes(); cacheKey() walks it in stored order
    // and depends on that.
    std::vector<Line::Mode> lineModes;
    QStringList backendIds;
    bool downloadAssets = false;
    std::vector<PagingContext> contexts;
};

VELMORA_MAKE_GADGET(JourneyRequest)
} // namespace Velmora

namespace {

// The qualifier counts: a bike with any other qualifier than None is no plain bike, so validate()
// neither copies it to the other end nor drops it for being at one end only.
bool isPlainBike(const IndividualTransport &it)
{
    return it.mode() == IndividualTransport::Bike && it.qualifier() == IndividualTransport::None;
}

bool containsPlainBike(const std::vector<IndividualTransport> &modes)
{
    return std::any_of(modes.begin(), modes.end(), isPlainBike);
}

// std::remove_if moves the kept entries to the front in their old order, and erase() then cuts off
// the tail.
template<typename Pred>
void removeIf(std::vector<IndividualTransport> &modes, Pred pred)
{
    modes.erase(std::remove_if(modes.begin(), modes.end(), pred), modes.end());
}

// Feeds the enum names rather than their numbers, so renumbering an enum leaves keys unchanged
// while renaming a value changes them. List order matters: walking then bike gives other bytes
// than bike then walking.
void addIndividualTransportKeys(QCryptographicHash &hash, const std::vector<IndividualTransport> &modes)
{
    static const auto modeEnum = QMetaEnum::fromType<IndividualTransport::Mode>();
    static const auto qualifierEnum = QMetaEnum::fromType<IndividualTransport::Qualifier>();
    for (const auto &it : modes) {
        hash.addData(QByteArrayView(modeEnum.valueToKey(it.mode())));
        hash.addData(QByteArrayView(qualifierEnum.valueToKey(it.qualifier())));
    }
}

} // namespace

JourneyRequest::JourneyRequest(const Location &from, const Location &to)
    : d(new JourneyRequestPrivate)
{
    d->from = from;
    d->to = to;
}

Location JourneyRequest::from() const
{
    return d->from;
}

void JourneyRequest::setFrom(const Location &from)
{
    d.detach();
    d->from = from;
}

Location JourneyRequest::to() const
{
    return d->to;
}

void JourneyRequest::setTo(const Location &to)
{
    d.detach();
    d->to = to;
}

// Copies agree on the instant only while they share the record: one that detached before the first
// read takes its own from the clock.
QDateTime JourneyRequest::dateTime() const
{
    // Deliberately not detaching: every copy, including those the reply and the backends hold, must
    // agree on what "now" meant for this request.
    if (!d->dateTime.isValid()) {
        d->dateTime = QDateTime::currentDateTime();
    }
    return d->dateTime;
}

// An invalid QDateTime unsets the time again, so the next dateTime() call reads the clock anew.
// The mode stays as it was.
void JourneyRequest::setDateTime(const QDateTime &dateTime)
{
    d.detach();
    d->dateTime = dateTime;
}

JourneyRequest::DateTimeMode JourneyRequest::dateTimeMode() const
{
    return d->dateTimeMode;
}

void JourneyRequest::setDateTimeMode(DateTimeMode mode)
{
    d.detach();
    d->dateTimeMode = mode;
}

// Sets time and mode together, so a request that was an arrival search does not keep its old mode,
// as it would with setDateTime().
void JourneyRequest::setDepartureTime(const QDateTime &dateTime)
{
    d.detach();
    d->dateTime = dateTime;
    d->dateTimeMode = Departure;
}

void JourneyRequest::setArrivalTime(const QDateTime &dateTime)
{
    d.detach();
    d->dateTime = dateTime;
    d->dateTimeMode = Arrival;
}

JourneySection::Modes JourneyRequest::modes() const
{
    return d->modes;
}

void JourneyRequest::setModes(JourneySection::Modes modes)
{
    d.detach();
    d->modes = modes;
}

int JourneyRequest::maximumResults() const
{
    return d->maximumResults;
}

void JourneyRequest::setMaximumResults(int maximumResults)
{
    d.detach();
    d->maximumResults = maximumResults;
}

bool JourneyRequest::includeIntermediateStops() const
{
    return d->includeIntermediateStops;
}

void JourneyRequest::setIncludeIntermediateStops(bool include)
{
    d.detach();
    d->includeIntermediateStops = include;
}

bool JourneyRequest::includePaths() const
{
    return d->includePaths;
}

void JourneyRequest::setIncludePaths(bool include)
{
    d.detach();
    d->includePaths = include;
}

// The reference points into the shared record. A later setter call or validate() can change or
// invalidate it, so copy the list if it must outlive either.
const std::vector<IndividualTransport> &JourneyRequest::accessModes() const
{
    return d->accessModes;
}

// Stores the list as given, even when empty; corrections wait until validate().
void JourneyRequest::setAccessModes(std::vector<IndividualTransport> &&accessModes)
{
    d.detach();
    d->accessModes = std::move(accessModes);
}

const std::vector<IndividualTransport> &JourneyRequest::egressModes() const
{
    return d->egressModes;
}

void JourneyRequest::setEgressModes(std::vector<IndividualTransport> &&egressModes)
{
    d.detach();
    d->egressModes = std::move(egressModes);
}

const std::vector<Line::Mode> &JourneyRequest::lineModes() const
{
    return d->lineModes;
}

void JourneyRequest::setLineModes(std::vector<Line::Mode> &&lineModes)
{
    d.detach();
    d->lineModes = std::move(lineModes);
    // std::unique only drops equal neighbours, so the sort has to come first: values 3, 1, 3
    // become 1, 3, 3 and then 1, 3. It also makes the cache key independent of the order in which
    // the caller listed the modes.
    std::sort(d->lineModes.begin(), d->lineModes.end());
    d->lineModes.erase(std::unique(d->lineModes.begin(), d->lineModes.end()), d->lineModes.end());
}

QStringList JourneyRequest::backendIds() const
{
    return d->backendIds;
}

void JourneyRequest::setBackendIds(const QStringList &backendIds)
{
    d.detach();
    d->backendIds = backendIds;
}

bool JourneyRequest::downloadAssets() const
{
    return d->downloadAssets;
}

void JourneyRequest::setDownloadAssets(bool downloadAssets)
{
    d.detach();
    d->downloadAssets = downloadAssets;
}

// Looks at the two locations only; time, limits and mode lists are not examined, and equal end
// points pass.
bool JourneyRequest::isValid() const
{
    return !d->from.isEmpty() && !d->to.isEmpty();
}

// Running it again changes nothing, as the corrected lists already meet each rule. References
// obtained from accessModes() or egressModes() see the edits and may be invalidated by them.
void JourneyRequest::validate() const
{
    // In place on the shared record: the reply's copy, taken before the Manager validates, must see
    // the corrected lists too.
    auto &access = d->accessModes;
    auto &egress = d->egressModes;

    // Only a car without qualifier goes; one with Park stays, since it can be left at the first
    // stop.
    removeIf(access, [](const IndividualTransport &it) {
        return (it.mode() == IndividualTransport::Car && it.qualifier() == IndividualTransport::None) ||
            it.qualifier() == IndividualTransport::Pickup;
    });
    // The mirror image of the access rule: Pickup is allowed here, while Dropoff and Park are not.
    removeIf(egress, [](const IndividualTransport &it) {
        return (it.mode() == IndividualTransport::Car && it.qualifier() == IndividualTransport::None) ||
            it.qualifier() == IndividualTransport::Dropoff || it.qualifier() == IndividualTransport::Park;
    });

    // An own bike taken along at the start is still there at the end; one only at the end is not.
    const bool accessBike = containsPlainBike(access);
    const bool egressBike = containsPlainBike(egress);
    // Access {bike} with egress {walk} gives egress {walk, bike}. When both lists or neither have
    // a plain bike, nothing changes.
    if (accessBike && !egressBike) {
        egress.emplace_back(IndividualTransport::Bike, IndividualTransport::None);
    } else if (egressBike && !accessBike) {
        removeIf(egress, isPlainBike);
    }

    // Has to come last, because the steps above can empty a list: access {walk} with egress {bike}
    // loses the bike and ends with egress {walk}.
    if (access.empty()) {
        access.emplace_back(IndividualTransport::Walk, IndividualTransport::None);
    }
    if (egress.empty()) {
        egress.emplace_back(IndividualTransport::Walk, IndividualTransport::None);
    }
}

// The order and spelling of the hashed pieces are part of the key, so changing either makes
// entries stored under earlier keys unreachable.
QString JourneyRequest::cacheKey() const
{
    static const auto journeyModeEnum = QMetaEnum::fromType<JourneySection::Modes>();
    static const auto lineModeEnum = QMetaEnum::fromType<Line::Mode>();

    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Whole minutes since the epoch: seconds 1700000040 to 1700000099 all give 28333334, so
    // searches made within the same minute share a key. Counting from the epoch also makes the
    // time zone of the value irrelevant.
    hash.addData(QByteArray::number(dateTime().toSecsSinceEpoch() / 60));
    hash.addData(LocationUtil::cacheKey(d->from).toUtf8());
    hash.addData(LocationUtil::cacheKey(d->to).toUtf8());
    hash.addData(d->dateTimeMode == Departure ? QByteArrayView("D") : QByteArrayView("A"));
    hash.addData(journeyModeEnum.valueToKeys(static_cast<int>(d->modes)));
    hash.addData(QByteArray::number(d->maximumResults));
    hash.addData(d->includeIntermediateStops ? QByteArrayView("I") : QByteArrayView("-"));
    hash.addData(d->includePaths ? QByteArrayView("P") : QByteArrayView("-"));
    // The markers keep the lists apart. Without them, access {walk, bike} with egress {walk} would
    // hash the same bytes as access {walk} with egress {bike, walk}.
    hash.addData(QByteArrayView("ACCESS"));
    addIndividualTransportKeys(hash, d->accessModes);
    hash.addData(QByteArrayView("EGRESS"));
    addIndividualTransportKeys(hash, d->egressModes);
    hash.addData(QByteArrayView("MODES"));
    for (const auto mode : d->lineModes) {
        hash.addData(QByteArrayView(lineModeEnum.valueToKey(mode)));
    }
    return QString::fromLatin1(hash.result().toHex());
}

PagingContext JourneyRequest::pagingContext(const AbstractBackend *backend) const
{
    return PagingContext::lookup(d->contexts, backend);
}

void JourneyRequest::setPagingContext(const AbstractBackend *backend, const PagingContext &context)
{
    d.detach();
    PagingContext c = context;
    // Overwrites whatever backend the given context carried, so it is filed under the one that
    // pagingContext() will be asked for.
    c.backend = backend;
    PagingContext::store(d->contexts, c);
}

const std::vector<PagingContext> &JourneyRequest::pagingContexts() const
{
    return d->contexts;
}

void JourneyRequest::dropRepeatedPagingContexts(const JourneyRequest &other)
{
    // Leaving before detach() avoids copying the record when there is nothing to drop.
    if (d->contexts.empty()) {
        return;
    }
    // Keeps other's record alive and unchanged while this one detaches, even when both share it.
    const auto otherData = other.d;
    d.detach();
    PagingContext::dropRepeated(d->contexts, otherData->contexts);
}

QJsonObject JourneyRequest::toJson(const JourneyRequest &request)
{
    auto obj = GadgetJson::toJson(request);
    // insert() replaces a value already present under the key, so these four entries have the form
    // written here whatever the generic conversion produced.
    obj.insert(QLatin1String("from"), Location::toJson(request.d->from));
    obj.insert(QLatin1String("to"), Location::toJson(request.d->to));
    obj.insert(QLatin1String("accessModes"), IndividualTransport::toJson(request.d->accessModes));
    obj.insert(QLatin1String("egressModes"), IndividualTransport::toJson(request.d->egressModes));
    return obj;
}

QVariantList JourneyRequest::accessModesVariant() const
{
    return toVariantList(d->accessModes);
}

void JourneyRequest::setAccessModesVariant(const QVariantList &modes)
{
    setAccessModes(IndividualTransport::fromVariant(modes));
}

QVariantList JourneyRequest::egressModesVariant() const
{
    return toVariantList(d->egressModes);
}

void JourneyRequest::setEgressModesVariant(const QVariantList &modes)
{
    setEgressModes(IndividualTransport::fromVariant(modes));
}

QVariantList JourneyRequest::lineModesVariant() const
{
    return toVariantList(d->lineModes);
}

void JourneyRequest::setLineModesVariant(const QVariantList &modes)
{
    std::vector<Line::Mode> lineModes;
    lineModes.reserve(modes.size());
    for (const auto &mode : modes) {
        lineModes.push_back(static_cast<Line::Mode>(mode.toInt()));
    }
    // Going through the typed setter gives property writes the same detaching, sorting and removal
    // of duplicates as calls from C++.
    setLineModes(std::move(lineModes));
}
