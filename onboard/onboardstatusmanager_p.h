#ifndef VELMORA_ONBOARDSTATUSMANAGER_P_H
#define VELMORA_ONBOARDSTATUSMANAGER_P_H

#include "abstractonboardbackend.h"
#include "journey.h"
#include "onboardstatus.h"
#include "positiondata.h"
#include "velmoraonboard_export.h"
#include "wifimonitor_p.h"

#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class QNetworkAccessManager;

namespace Velmora {

class OnboardStatusManager;

/** One row of the access-point table: a Wi-Fi name and the portal configuration it selects. */
struct OnboardAccessPoint
{
    QString ssid;
    QString id;
};

/** The manager's state. Exported for tests only, which look at the timers and install backends of their
 *  own; not for applications. */
class VELMORAONBOARD_EXPORT OnboardStatusManagerPrivate
{
public:
    explicit OnboardStatusManagerPrivate(OnboardStatusManager *qq);
    static OnboardStatusManagerPrivate *get(OnboardStatusManager *manager);

    void wifiUpdated();
    void loadAccessPointData();
    void loadBackend(const QString &id);
    /** Replaces the backend by @p newBackend (possibly null), which then answers into the manager. */
    void setBackend(std::unique_ptr<AbstractOnboardBackend> &&newBackend);
    void scheduleUpdate(bool force);
    /** Created on first use, a child of the manager. */
    QNetworkAccessManager *networkAccessManager();
    void setStatus(OnboardStatus::Status newStatus);
    void setPosition(const PositionData &position);
    void setJourney(const Journey &newJourney);

    OnboardStatusManager *const q;
    WifiMonitor wifiMonitor;
    std::vector<OnboardAccessPoint> accessPoints;
    OnboardStatus::Status status = OnboardStatus::NotConnected;
    PositionData currentPosition;
    PositionData previousPosition;
    Journey journey;
    QNetworkAccessManager *nam = nullptr;
    std::unique_ptr<AbstractOnboardBackend> backend;
    std::vector<OnboardStatus *> frontends;
    QTimer positionTimer;
    QTimer journeyTimer;
    bool positionRequestPending = false;
    bool journeyRequestPending = false;

private:
    void scheduleTimer(QTimer &timer, bool pending, int (OnboardStatus::*interval)() const, bool force,
                       const char *label);
};

} // namespace Velmora

#endif // VELMORA_ONBOARDSTATUSMANAGER_P_H
