/*
 * Presents the process-wide state of OnboardStatusManager as the properties of a QObject. Status,
 * position and journey are read from the manager on each call and its change signals are passed
 * on, so no object holds a copy that could go stale. The update intervals are kept per object, and
 * the manager reads them back through the getters when it plans the next poll. Methods that ask
 * the manager use it unchecked, except for the destructor, so they need a living application
 * object.
 */
#include "onboardstatus.h"
#include "onboardstatusmanager.h"

#include <cmath>

namespace Velmora {

class OnboardStatusPrivate
{
public:
    // The manager passes over values of 0 or less when it looks for the shortest interval, so a
    // new object asks for no polling by itself.
    int positionUpdateInterval = -1;
    int journeyUpdateInterval = -1;
};

} // namespace Velmora

using namespace Velmora;

OnboardStatus::OnboardStatus(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<OnboardStatusPrivate>())
{
    auto mgr = OnboardStatusManager::instance();
    connect(mgr, &OnboardStatusManager::statusChanged, this, &OnboardStatus::statusChanged);
    connect(mgr, &OnboardStatusManager::positionChanged, this, &OnboardStatus::positionChanged);
    connect(mgr, &OnboardStatusManager::supportsPositionChanged, this, &OnboardStatus::supportsPositionChanged);
    connect(mgr, &OnboardStatusManager::journeyChanged, this, &OnboardStatus::journeyChanged);
    connect(mgr, &OnboardStatusManager::supportsJourneyChanged, this, &OnboardStatus::supportsJourneyChanged);
    // Comes last: registering can make the manager call this object's interval getters at once,
    // and they need d.
    mgr->registerFrontend(this);
}

OnboardStatus::~OnboardStatus()
{
    // The manager is gone once the application object is.
    if (auto mgr = OnboardStatusManager::instance()) {
        mgr->unregisterFrontend(this);
    }
}

OnboardStatus::Status OnboardStatus::status() const
{
    return OnboardStatusManager::instance()->status();
}

float OnboardStatus::latitude() const
{
    return OnboardStatusManager::instance()->position().latitude;
}

float OnboardStatus::longitude() const
{
    return OnboardStatusManager::instance()->position().longitude;
}

bool OnboardStatus::hasPosition() const
{
    const auto pos = OnboardStatusManager::instance()->position();
    return !std::isnan(pos.latitude) && !std::isnan(pos.longitude);
}

bool OnboardStatus::supportsPosition() const
{
    return OnboardStatusManager::instance()->supportsPosition();
}

float OnboardStatus::speed() const
{
    return OnboardStatusManager::instance()->position().speed;
}

bool OnboardStatus::hasSpeed() const
{
    // 0 is a known speed, that of a standing vehicle, so only NaN can mean unknown.
    return !std::isnan(speed());
}

float OnboardStatus::heading() const
{
    return OnboardStatusManager::instance()->position().heading;
}

bool OnboardStatus::hasHeading() const
{
    return !std::isnan(heading());
}

float OnboardStatus::altitude() const
{
    return OnboardStatusManager::instance()->position().altitude;
}

bool OnboardStatus::hasAltitude() const
{
    return !std::isnan(altitude());
}

Journey OnboardStatus::journey() const
{
    return OnboardStatusManager::instance()->journey();
}

bool OnboardStatus::hasJourney() const
{
    return !OnboardStatusManager::instance()->journey().sections().empty();
}

bool OnboardStatus::supportsJourney() const
{
    return OnboardStatusManager::instance()->supportsJourney();
}

int OnboardStatus::positionUpdateInterval() const
{
    return d->positionUpdateInterval;
}

void OnboardStatus::setPositionUpdateInterval(int interval)
{
    // Setting the same value again stays silent, because updateIntervalChanged() makes the manager
    // bring the next poll forward to now.
    if (d->positionUpdateInterval == interval) {
        return;
    }
    // Stored before the signal, since the manager reads the new value through the getter while the
    // signal is being delivered.
    d->positionUpdateInterval = interval;
    Q_EMIT updateIntervalChanged();
}

int OnboardStatus::journeyUpdateInterval() const
{
    return d->journeyUpdateInterval;
}

void OnboardStatus::setJourneyUpdateInterval(int interval)
{
    if (d->journeyUpdateInterval == interval) {
        return;
    }
    d->journeyUpdateInterval = interval;
    Q_EMIT updateIntervalChanged();
}

void OnboardStatus::requestPosition()
{
    OnboardStatusManager::instance()->requestPosition();
}

void OnboardStatus::requestJourney()
{
    OnboardStatusManager::instance()->requestJourney();
}

void OnboardStatus::requestPermissions()
{
    OnboardStatusManager::instance()->requestPermissions();
}
