#include "vehiclelayoutquerymodel.h"
#include "abstractquerymodel_p.h"
#include "logging.h"
#include "manager.h"
#include "platformsection.h"
#include "vehiclelayoutreply.h"
#include "vehiclesection.h"

#include <vector>

using namespace Velmora;

namespace {

/** The first platform section named @p name, in platform order. */
const PlatformSection *findSection(const std::vector<PlatformSection> &sections, const QString &name)
{
    for (const auto &section : sections) {
        if (section.name() == name) {
            return &section;
        }
    }
    return nullptr;
}

/** Lays coaches [begin, end) out from @p pos on, @p width each; @p backward runs from the last of them
 *  towards the first.
 */
void layCoaches(std::vector<VehicleSection> &coaches, std::size_t begin, std::size_t end, float pos, float width,
                bool backward)
{
    for (std::size_t n = 0; n < end - begin; ++n) {
        auto &coach = coaches[backward ? end - 1 - n : begin + n];
        coach.setPlatformPositionBegin(pos);
        pos = pos + width;
        coach.setPlatformPositionEnd(pos);
    }
}

/** Lays out the run of coaches [begin, end), all named after one platform section, evenly over that section;
 *  an end run of the train (@p trainEnd) gets the narrowest width seen so far, @p minWidth, which this keeps
 *  up to date. @p backward lays the run out from its last coach on. False when no section has the name.
 */
bool layRun(std::vector<VehicleSection> &coaches, std::size_t begin, std::size_t end,
            const std::vector<PlatformSection> &sections, bool trainEnd, bool backward, float &minWidth)
{
    const auto name = coaches[begin].platformSectionName();
    const auto section = findSection(sections, name);
    if (!section) {
        qCWarning(libraryLogCategory) << "Failed to find platform section" << name;
        return false;
    }
    float width = (section->end() - section->begin()) / static_cast<float>(end - begin);
    if (width < minWidth) {
        minWidth = width;
    }
    if (trainEnd) {
        width = minWidth;
    }
    layCoaches(coaches, begin, end, section->begin(), width, backward);
    return true;
}

/** The coaches stand along the platform in platform order. Inner runs of coaches fill their section
 *  evenly; the end runs get the smallest coach width seen, the first one ending where its section ends.
 */
void fillPositionsForward(std::vector<VehicleSection> &coaches, const std::vector<PlatformSection> &sections)
{
    const auto count = coaches.size();
    float minWidth = 1.0f;
    std::size_t firstRunEnd = 0;
    for (std::size_t begin = 0; begin < count;) {
        auto end = begin + 1;
        while (end < count && coaches[end].platformSectionName() == coaches[begin].platformSectionName()) {
            ++end;
        }
        if (!layRun(coaches, begin, end, sections, end == count, false, minWidth)) {
            return;
        }
        if (begin == 0) {
            firstRunEnd = end;
        }
        begin = end;
    }
    const float outerEnd = coaches[firstRunEnd - 1].platformPositionEnd();
    layCoaches(coaches, 0, firstRunEnd, outerEnd - static_cast<float>(firstRunEnd) * minWidth, minWidth, false);
}

/** The mirror image: the train's last coach stands in the lowest platform section. */
void fillPositionsBackward(std::vector<VehicleSection> &coaches, const std::vector<PlatformSection> &sections)
{
    const auto count = coaches.size();
    float minWidth = 1.0f;
    std::size_t lastRunBegin = count;
    for (std::size_t end = count; end > 0;) {
        auto begin = end - 1;
        while (begin > 0 && coaches[begin - 1].platformSectionName() == coaches[end - 1].platformSectionName()) {
            --begin;
        }
        if (!layRun(coaches, begin, end, sections, begin == 0, true, minWidth)) {
            return;
        }
        if (end == count) {
            lastRunBegin = begin;
        }
        end = begin;
    }
    const float outerEnd = coaches[lastRunBegin].platformPositionEnd();
    layCoaches(coaches, lastRunBegin, count, outerEnd - static_cast<float>(count - lastRunBegin) * minWidth, minWidth,
               true);
}

} // namespace

namespace Velmora {

class VehicleLayoutQueryModelPrivate : public AbstractQueryModelPrivate
{
public:
    void doQuery() override;
    void doClearResults() override;

    void onFinished(VehicleLayoutReply *reply);
    /** Derives the coaches' platform positions from the platform sections they name. */
    void fillPlatformPositions();

    VehicleLayoutRequest request;
    Stopover stopover;

    VehicleLayoutQueryModel *model() const { return static_cast<VehicleLayoutQueryModel *>(q); }
};

} // namespace Velmora

void VehicleLayoutQueryModelPrivate::doQuery()
{
    if (!manager || !request.isValid()) {
        return;
    }
    // While the query runs, what the request knows is shown.
    resetRows([this]() { stopover = request.stopover(); });
    Q_EMIT model()->contentChanged();

    setLoading(true);
    auto reply = manager->queryVehicleLayout(request);
    monitorReply(reply);
    QObject::connect(reply, &Reply::finished, q, [this, reply]() { onFinished(reply); });
}

void VehicleLayoutQueryModelPrivate::doClearResults()
{
    stopover = Stopover();
    Q_EMIT model()->contentChanged();
}

void VehicleLayoutQueryModelPrivate::onFinished(VehicleLayoutReply *reply)
{
    resetRows([this, reply]() {
        stopover = reply->stopover();
        const auto vehicle = stopover.vehicleLayout();
        if (!stopover.platformLayout().isEmpty() && !vehicle.isEmpty() && !vehicle.hasPlatformPositions() &&
            vehicle.hasPlatformSectionNames()) {
            fillPlatformPositions();
        }
    });
    Q_EMIT model()->contentChanged();
}

void VehicleLayoutQueryModelPrivate::fillPlatformPositions()
{
    auto vehicle = stopover.vehicleLayout();
    // Without the stopover's reference the coaches move out without a copy.
    stopover.setVehicleLayout(Vehicle());
    auto coaches = vehicle.takeSections();
    if (!coaches.empty()) {
        const auto first = coaches.front().platformSectionName();
        const auto last = coaches.back().platformSectionName();
        const auto platform = stopover.platformLayout();
        const auto &sections = platform.sections();
        // Whichever end of the train comes first in platform order gives the direction.
        for (const auto &section : sections) {
            if (section.name() == first) {
                fillPositionsForward(coaches, sections);
                break;
            }
            if (section.name() == last) {
                fillPositionsBackward(coaches, sections);
                break;
            }
        }
    }
    vehicle.setSections(std::move(coaches));
    stopover.setVehicleLayout(vehicle);
}

VehicleLayoutQueryModel::VehicleLayoutQueryModel(QObject *parent)
    : AbstractQueryModel(new VehicleLayoutQueryModelPrivate, parent)
{ }

VehicleLayoutQueryModel::~VehicleLayoutQueryModel() = default;

VehicleLayoutQueryModelPrivate *VehicleLayoutQueryModel::d() const
{
    return static_cast<VehicleLayoutQueryModelPrivate *>(d_ptr.get());
}

VehicleLayoutRequest VehicleLayoutQueryModel::request() const
{
    return d()->request;
}

void VehicleLayoutQueryModel::setRequest(const VehicleLayoutRequest &request)
{
    d()->request = request;
    Q_EMIT requestChanged();
    d()->query();
}

Vehicle VehicleLayoutQueryModel::vehicle() const
{
    return d()->stopover.vehicleLayout();
}

Platform VehicleLayoutQueryModel::platform() const
{
    return d()->stopover.platformLayout();
}

Stopover VehicleLayoutQueryModel::stopover() const
{
    return d()->stopover;
}

int VehicleLayoutQueryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(d()->stopover.vehicleLayout().sections().size());
}

QVariant VehicleLayoutQueryModel::data(const QModelIndex &index, int role) const
{
    const auto vehicle = d()->stopover.vehicleLayout();
    const auto coach = VehicleLayoutQueryModelPrivate::rowAt(vehicle.sections(), index);
    if (!coach || role != VehicleSectionRole) {
        return {};
    }
    return QVariant::fromValue(*coach);
}

QHash<int, QByteArray> VehicleLayoutQueryModel::roleNames() const
{
    auto names = AbstractQueryModel::roleNames();
    names.insert(VehicleSectionRole, "vehicleSection");
    return names;
}
