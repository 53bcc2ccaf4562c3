#ifndef VELMORA_ACCESSIBILITYCLOUDBACKEND_H
#define VELMORA_ACCESSIBILITYCLOUDBACKEND_H

#include "abstractbackend.h"
#include "velmora_export.h"

#include <QString>

namespace Velmora {

/** Backend for an accessibility-data service that publishes the operating state of elevators and
 *  escalators: answers location queries for Location::Equipment near a coordinate.
 */
class VELMORA_EXPORT AccessibilityCloudBackend : public AbstractBackend
{
    Q_GADGET
    /** The access token the service issued to the application; sent with every request. */
    Q_PROPERTY(QString token MEMBER m_token)

public:
    AccessibilityCloudBackend();
    ~AccessibilityCloudBackend() override;

    int capabilities() const override;
    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const override;

protected:
    QStringList credentials() const override;

private:
    QString m_token;
};

} // namespace Velmora

#endif // VELMORA_ACCESSIBILITYCLOUDBACKEND_H
