#ifndef VELMORA_ABSTRACTONBOARDBACKEND_H
#define VELMORA_ABSTRACTONBOARDBACKEND_H

#include "journey.h"
#include "positiondata.h"
#include "velmoraonboard_export.h"

#include <QObject>

class QNetworkAccessManager;

namespace Velmora {

/** Speaks to the on-board portal of one kind of vehicle Wi-Fi.
 *
 *  Every request a backend starts is answered exactly once, through positionReceived() or
 *  journeyReceived(), with an empty value when the portal could not be read.
 */
class VELMORAONBOARD_EXPORT AbstractOnboardBackend : public QObject
{
    Q_OBJECT
public:
    explicit AbstractOnboardBackend(QObject *parent = nullptr);
    ~AbstractOnboardBackend() override;

    /** Whether the portal reports the vehicle's position. */
    virtual bool supportsPosition() const = 0;
    /** Whether the portal reports the journey being made. */
    virtual bool supportsJourney() const = 0;
    /** Fetches the position through @p nam; the answer arrives as positionReceived(). */
    virtual void requestPosition(QNetworkAccessManager *nam) = 0;
    /** Fetches the journey through @p nam; the answer arrives as journeyReceived(). */
    virtual void requestJourney(QNetworkAccessManager *nam) = 0;

Q_SIGNALS:
    void positionReceived(const Velmora::PositionData &position);
    void journeyReceived(const Velmora::Journey &journey);
};

} // namespace Velmora

#endif // VELMORA_ABSTRACTONBOARDBACKEND_H
