#ifndef VELMORA_WIFIMONITORSTANDIN_P_H
#define VELMORA_WIFIMONITORSTANDIN_P_H

#include "velmoraonboard_export.h"

#include <QString>
#include <QtGlobal>

#ifndef Q_OS_ANDROID

namespace Velmora {

/** FOR TESTS AND DEMOS, on platforms without a Wi-Fi peer: plays the platform's part, reporting a network
 *  and a status to the Wi-Fi monitors as a peer would (from the calling thread). The peer repeats the last
 *  report when asked to check again.
 */
namespace WifiMonitorStandIn {
VELMORAONBOARD_EXPORT void reportSsid(const QString &ssid);
/** @p status is a WifiMonitor::Status value. */
VELMORAONBOARD_EXPORT void reportStatus(int status);
/** How many peers were created in this process. */
VELMORAONBOARD_EXPORT int peerCount();
} // namespace WifiMonitorStandIn

} // namespace Velmora

#endif

#endif // VELMORA_WIFIMONITORSTANDIN_P_H
