#ifndef VELMORA_ONBOARDSTATUSMANAGER_H
#define VELMORA_ONBOARDSTATUSMANAGER_H

#include "abstractonboardbackend.h"
#include "journey.h"
#include "onboardstatus.h"
#include "positiondata.h"
#include "velmoraonboard_export.h"

#include <QObject>

#include <memory>

namespace Velmora {

class OnboardStatusManagerPrivate;

/** The one on-board state of the process, shown by every OnboardStatus.
 *
 *  It watches the Wi-Fi; on the network of a known vehicle (matched by exact SSID) it builds that
 *  vehicle's portal backend and polls it as often as the most demanding OnboardStatus asks. Used on the
 *  thread that first asked for it.
 *
 *  With VELMORA_ONBOARD_FAKE_CONFIG naming a JSON file, the Wi-Fi state and the portal answers come from
 *  that file ("ssid", "wifiStatus" as a key name such as "Available", "positionResponse" and
 *  "journeyResponse" naming answer files), and journeys are shown however old they are.
 */
class VELMORAONBOARD_EXPORT OnboardStatusManager : public QObject
{
    Q_OBJECT
public:
    /** The process-wide manager, created on first use; it ends with the application object. */
    static OnboardStatusManager *instance();
    ~OnboardStatusManager() override;

    OnboardStatus::Status status() const;
    /** The latest position; speed and heading derived from the previous one where the portal gives none. */
    PositionData position() const;
    Journey journey() const;
    /** False without a backend. */
    bool supportsPosition() const;
    /** False without a backend. */
    bool supportsJourney() const;

    /** Adds @p frontend's update intervals to the polling schedule until it is unregistered. */
    void registerFrontend(OnboardStatus *frontend);
    void unregisterFrontend(OnboardStatus *frontend);

    /** The backend for the portal configuration @p id (the base name of an embedded configuration file),
     *  with the file's options written to its properties; null when there is no such file or backend. */
    static std::unique_ptr<AbstractOnboardBackend> createBackend(const QString &id);

public Q_SLOTS:
    /** Fetches the position once, unless there is no backend or a fetch is under way. */
    void requestPosition();
    /** Fetches the journey once, unless there is no backend or a fetch is under way. */
    void requestJourney();
    void requestPermissions();

Q_SIGNALS:
    void statusChanged();
    void positionChanged();
    void supportsPositionChanged();
    void journeyChanged();
    void supportsJourneyChanged();

private:
    explicit OnboardStatusManager(QObject *parent = nullptr);
    friend class OnboardStatusManagerPrivate;
    const std::unique_ptr<OnboardStatusManagerPrivate> d;
    Q_DISABLE_COPY_MOVE(OnboardStatusManager)
};

} // namespace Velmora

#endif // VELMORA_ONBOARDSTATUSMANAGER_H
