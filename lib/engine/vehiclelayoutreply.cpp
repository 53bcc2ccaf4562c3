#include "vehiclelayoutreply.h"
#include "abstractbackend.h"
#include "logging.h"
#include "stopover.h"
#include "vehicle.h"
#include "vehiclelayoutreply_p.h"
#include "vehiclelayoutrequest.h"
#include "vehiclesection.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Velmora;

namespace {

/** Sort key along the platform; NaN counts as unknown like a negative position, so the order stays strict. */
float platformOrderKey(const VehicleSection &section)
{
    const float begin = section.platformPositionBegin();
    return std::isnan(begin) ? -1.0f : begin;
}

bool isPowerOrControlCar(VehicleSection::Type type)
{
    return type == VehicleSection::PowerCar || type == VehicleSection::ControlCar;
}

void removeSide(VehicleSection &section, VehicleSection::Side side)
{
    const auto sides = section.connectedSides();
    if (sides & side) {
        section.setConnectedSides(sides & ~VehicleSection::Sides(side));
    }
}

/** Puts the coaches in platform order and makes the connections between neighbours agree. */
void normalizeSections(std::vector<VehicleSection> &sections, Vehicle::Direction direction)
{
    // Stable, so coaches without platform positions keep the order the backend gave.
    std::stable_sort(sections.begin(), sections.end(), [](const VehicleSection &lhs, const VehicleSection &rhs) {
        return platformOrderKey(lhs) < platformOrderKey(rhs);
    });

    // Nobody walks out of either end of the train.
    removeSide(sections.front(), VehicleSection::Front);
    removeSide(sections.back(), VehicleSection::Back);

    // A passenger car leading the train in its direction of travel must have a driving cab.
    if (direction == Vehicle::Forward && sections.front().type() == VehicleSection::PassengerCar) {
        sections.front().setType(VehicleSection::ControlCar);
    } else if (direction == Vehicle::Backward && sections.back().type() == VehicleSection::PassengerCar) {
        sections.back().setType(VehicleSection::ControlCar);
    }

    for (std::size_t i = 0; i < sections.size(); ++i) {
        VehicleSection &current = sections[i];
        if (current.type() == VehicleSection::Engine && current.connectedSides() != VehicleSection::NoSide) {
            current.setConnectedSides(VehicleSection::NoSide);
        }
        if (i == 0) {
            continue;
        }
        VehicleSection &previous = sections[i - 1];
        // Two coupled units meet cab to cab: no passage between them.
        if (isPowerOrControlCar(previous.type()) && isPowerOrControlCar(current.type()) &&
            (previous.connectedSides() & VehicleSection::Front)) {
            removeSide(current, VehicleSection::Front);
        }
        // A passage needs both coaches open towards each other.
        if (!(previous.connectedSides() & VehicleSection::Back)) {
            removeSide(current, VehicleSection::Front);
        }
        if (!(current.connectedSides() & VehicleSection::Front)) {
            removeSide(previous, VehicleSection::Back);
        }
    }
}

} // namespace

void VehicleLayoutReplyPrivate::completeResult()
{ }

VehicleLayoutReply::VehicleLayoutReply(const VehicleLayoutRequest &request, QObject *parent)
    : Reply(new VehicleLayoutReplyPrivate, parent)
{
    auto dd = d();
    dd->request = request;
    dd->stopover = request.stopover();
}

VehicleLayoutReply::~VehicleLayoutReply() = default;

VehicleLayoutReplyPrivate *VehicleLayoutReply::d() const
{
    return static_cast<VehicleLayoutReplyPrivate *>(d_ptr.get());
}

VehicleLayoutRequest VehicleLayoutReply::request() const
{
    return d()->request;
}

Stopover VehicleLayoutReply::stopover() const
{
    return d()->stopover;
}

void VehicleLayoutReply::appendResult(const Stopover &stopover)
{
    auto dd = d();
    dd->stopover = Stopover::merge(dd->stopover, stopover);

    Vehicle layout = dd->stopover.vehicleLayout();
    if (!layout.sections().empty()) {
        // Drop the stopover's reference first, so that taking the coaches out needs no copy of the layout.
        dd->stopover.setVehicleLayout(Vehicle());
        auto sections = layout.takeSections();
        normalizeSections(sections, layout.direction());
        layout.setSections(std::move(sections));
        dd->stopover.setVehicleLayout(layout);
    }

    // Deliberately no updated(), and the reply is not marked as having results: the layout is published
    // as a whole with finished(), and backend errors stay visible.
    --dd->pendingQueryCount;
    dd->finishIfComplete(this);
}

void VehicleLayoutReply::reportBackendError(const AbstractBackend *backend, Reply::Error error,
                                            const QString &errorMessage)
{
    // Finding nothing is ordinary for vehicle layouts; the backends keep their own negative cache entries.
    if (error != Reply::NoResults) {
        qCDebug(libraryLogCategory) << (backend ? backend->backendId() : QString()) << error << errorMessage;
    }
    reportError(error, errorMessage);
}
