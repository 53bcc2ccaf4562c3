// The Wi-Fi peer where there is no platform peer: it has no source of its own and reports what it was told
// through WifiMonitorStandIn (tests, demos), as a platform peer reports what the system tells it.
#include <QtGlobal>

#ifndef Q_OS_ANDROID

#include "wifimonitor_p.h"
#include "wifimonitorpeer_p.h"
#include "wifimonitorstandin_p.h"

#include <QMutex>

using namespace Velmora;

namespace {

struct StandInState
{
    QMutex mutex;
    QString ssid;
    int status = WifiMonitor::NotAvailable;
    bool known = false;
    int peerCount = 0;
};

StandInState &state()
{
    static StandInState s;
    return s;
}

} // namespace

bool WifiMonitorPeer::registerNatives()
{
    return true;
}

void WifiMonitorPeer::requestPermissions()
{ }

WifiMonitorPeer::WifiMonitorPeer()
{
    const QMutexLocker lock(&state().mutex);
    ++state().peerCount;
}

WifiMonitorPeer::~WifiMonitorPeer() = default;

void WifiMonitorPeer::checkStatus()
{
    QString ssid;
    int status;
    {
        const QMutexLocker lock(&state().mutex);
        if (!state().known) {
            return;
        }
        ssid = state().ssid;
        status = state().status;
    }
    WifiMonitorNatives::setSsid(ssid);
    WifiMonitorNatives::setStatus(status);
}

void WifiMonitorStandIn::reportSsid(const QString &ssid)
{
    {
        const QMutexLocker lock(&state().mutex);
        state().ssid = ssid;
        state().known = true;
    }
    WifiMonitorNatives::setSsid(ssid);
}

void WifiMonitorStandIn::reportStatus(int status)
{
    {
        const QMutexLocker lock(&state().mutex);
        state().status = status;
        state().known = true;
    }
    WifiMonitorNatives::setStatus(status);
}

int WifiMonitorStandIn::peerCount()
{
    const QMutexLocker lock(&state().mutex);
    return state().peerCount;
}

#endif
