#ifndef VELMORA_WIFIMONITORPEER_P_H
#define VELMORA_WIFIMONITORPEER_P_H

#ifdef Q_OS_ANDROID
#include <QJniObject>
#endif

namespace Velmora {

/** The platform side of the Wi-Fi monitor: one instance per set of monitors, reporting through
 *  WifiMonitorNatives. On Android the Java class "org/zanthe/orvelta/onboard/WifiMonitor"; elsewhere a
 *  stand-in without a source of its own (see WifiMonitorStandIn).
 */
class WifiMonitorPeer
{
public:
    /** Makes the natives known to the platform; false when that failed. */
    static bool registerNatives();
    /** Asks for the location permission the SSID needs, without waiting for the answer. */
    static void requestPermissions();

    WifiMonitorPeer();
    ~WifiMonitorPeer();
    WifiMonitorPeer(const WifiMonitorPeer &) = delete;
    WifiMonitorPeer &operator=(const WifiMonitorPeer &) = delete;

    /** The peer reports its current state again. */
    void checkStatus();

private:
#ifdef Q_OS_ANDROID
    QJniObject m_peer;
#endif
};

} // namespace Velmora

#endif // VELMORA_WIFIMONITORPEER_P_H
