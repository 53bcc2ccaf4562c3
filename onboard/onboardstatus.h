#ifndef VELMORA_ONBOARDSTATUS_H
#define VELMORA_ONBOARDSTATUS_H

#include "journey.h"
#include "velmoraonboard_export.h"

#include <QObject>

#include <memory>

namespace Velmora {

class OnboardStatusPrivate;

/** Whether the device is on the Wi-Fi of a vehicle whose portal is known, and that vehicle's position and
 *  journey.
 *
 *  Every object shows the one state of OnboardStatusManager. Each asks for its own update intervals; the
 *  portal is polled at the shortest positive interval of all objects, and not at all when none asks.
 */
class VELMORAONBOARD_EXPORT OnboardStatus : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Velmora::OnboardStatus::Status status READ status NOTIFY statusChanged)

    /** Degrees; NaN when unknown. */
    Q_PROPERTY(float latitude READ latitude NOTIFY positionChanged)
    /** Degrees; NaN when unknown. */
    Q_PROPERTY(float longitude READ longitude NOTIFY positionChanged)
    Q_PROPERTY(bool hasPosition READ hasPosition NOTIFY positionChanged)
    Q_PROPERTY(bool supportsPosition READ supportsPosition NOTIFY supportsPositionChanged)

    /** km/h; NaN when unknown. */
    Q_PROPERTY(float speed READ speed NOTIFY positionChanged)
    Q_PROPERTY(bool hasSpeed READ hasSpeed NOTIFY positionChanged)
    /** Degrees clockwise from north; NaN when unknown. */
    Q_PROPERTY(float heading READ heading NOTIFY positionChanged)
    Q_PROPERTY(bool hasHeading READ hasHeading NOTIFY positionChanged)
    /** Metres; NaN when unknown. */
    Q_PROPERTY(float altitude READ altitude NOTIFY positionChanged)
    Q_PROPERTY(bool hasAltitude READ hasAltitude NOTIFY positionChanged)

    Q_PROPERTY(Velmora::Journey journey READ journey NOTIFY journeyChanged)
    Q_PROPERTY(bool hasJourney READ hasJourney NOTIFY journeyChanged)
    Q_PROPERTY(bool supportsJourney READ supportsJourney NOTIFY supportsJourneyChanged)

    /** Seconds between position updates this object asks for; 0 or less asks for none (-1 initially). */
    Q_PROPERTY(int positionUpdateInterval READ positionUpdateInterval WRITE setPositionUpdateInterval NOTIFY
                   updateIntervalChanged)
    /** Seconds between journey updates this object asks for; 0 or less asks for none (-1 initially). */
    Q_PROPERTY(int journeyUpdateInterval READ journeyUpdateInterval WRITE setJourneyUpdateInterval NOTIFY
                   updateIntervalChanged)

public:
    enum Status {
        NotConnected = 0,
        Onboard = 1,
        MissingPermissions = 2,
        WifiNotEnabled = 3,
        LocationServiceNotEnabled = 4,
        NotAvailable = 5,
    };
    Q_ENUM(Status)

    explicit OnboardStatus(QObject *parent = nullptr);
    ~OnboardStatus() override;

    Status status() const;

    float latitude() const;
    float longitude() const;
    bool hasPosition() const;
    bool supportsPosition() const;
    float speed() const;
    bool hasSpeed() const;
    float heading() const;
    bool hasHeading() const;
    float altitude() const;
    bool hasAltitude() const;

    Journey journey() const;
    bool hasJourney() const;
    bool supportsJourney() const;

    int positionUpdateInterval() const;
    void setPositionUpdateInterval(int interval);
    int journeyUpdateInterval() const;
    void setJourneyUpdateInterval(int interval);

    /** Fetches the position once, unless a fetch is under way. */
    Q_INVOKABLE void requestPosition();
    /** Fetches the journey once, unless a fetch is under way. */
    Q_INVOKABLE void requestJourney();
    /** Asks the user for the permissions the Wi-Fi name needs (where the platform has any). */
    Q_INVOKABLE void requestPermissions();

Q_SIGNALS:
    void statusChanged();
    void positionChanged();
    void supportsPositionChanged();
    void journeyChanged();
    void supportsJourneyChanged();
    void updateIntervalChanged();

private:
    const std::unique_ptr<OnboardStatusPrivate> d;
};

} // namespace Velmora

#endif // VELMORA_ONBOARDSTATUS_H
