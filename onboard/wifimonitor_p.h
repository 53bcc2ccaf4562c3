#ifndef VELMORA_WIFIMONITOR_P_H
#define VELMORA_WIFIMONITOR_P_H

#include "velmoraonboard_export.h"

#include <QObject>
#include <QString>

namespace Velmora {

/** The name (SSID) of the Wi-Fi network the device is connected to, and whether it can be known at all.
 *
 *  All monitors of the process share one platform peer, which reports changes through the natives below
 *  from whatever thread it likes; each monitor receives them on its own thread.
 */
class VELMORAONBOARD_EXPORT WifiMonitor : public QObject
{
    Q_OBJECT
public:
    enum Status {
        NotAvailable = 0,
        Available = 1,
        WifiNotEnabled = 2,
        LocationServiceNotEnabled = 3,
        NoPermission = 4,
    };
    Q_ENUM(Status)

    explicit WifiMonitor(QObject *parent = nullptr);
    ~WifiMonitor() override;

    /** Empty when not connected to any network. */
    QString ssid() const;
    /** Shared by all monitors. */
    Status status() const;
    /** Asks for the location permission the platform needs for the SSID (without waiting for the answer),
     *  then has the peer report its state again. */
    void requestPermissions();

Q_SIGNALS:
    void wifiChanged();
    void statusChanged();

private:
    friend struct WifiMonitorRecord;
    void updateSsid(const QString &ssid);

    QString m_ssid;
};

/** What the platform peer calls to report its state, on any thread. */
namespace WifiMonitorNatives {
/** Every monitor whose SSID differs takes @p ssid and emits wifiChanged(). */
void setSsid(const QString &ssid);
/** A @p status (a WifiMonitor::Status value) other than the stored one is stored, and every monitor emits
 *  statusChanged(). */
void setStatus(int status);
} // namespace WifiMonitorNatives

} // namespace Velmora

#endif // VELMORA_WIFIMONITOR_P_H
