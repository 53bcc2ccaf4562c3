#include "onboardlogging.h"
#include "wifimonitor_p.h"
#include "wifimonitorpeer_p.h"

#include <QMutex>

#include <algorithm>
#include <memory>
#include <vector>

namespace Velmora {

/** The state all monitors share, from the first monitor to the last. */
struct WifiMonitorRecord
{
    std::vector<WifiMonitor *> monitors;
    int status = WifiMonitor::NotAvailable;
    std::shared_ptr<WifiMonitorPeer> peer;

    static void updateSsid(WifiMonitor *monitor, const QString &ssid) { monitor->updateSsid(ssid); }
};

} // namespace Velmora

using namespace Velmora;

namespace {

// Guards the record and its contents: the peer reports from any thread. Recursive, because a peer may
// report synchronously while it is being created or asked to check.
QRecursiveMutex recordMutex;
std::unique_ptr<WifiMonitorRecord> record;
bool nativesRegistered = false;

} // namespace

WifiMonitor::WifiMonitor(QObject *parent)
    : QObject(parent)
{
    const QMutexLocker lock(&recordMutex);
    if (!nativesRegistered) {
        if (!WifiMonitorPeer::registerNatives()) {
            qCWarning(onboardLogCategory) << "Failed to register native functions!";
        }
        nativesRegistered = true;
    }
    const bool createPeer = !record;
    if (createPeer) {
        record = std::make_unique<WifiMonitorRecord>();
    }
    // Listed before the peer exists, so that a report made while it starts reaches this monitor.
    record->monitors.push_back(this);
    if (createPeer) {
        record->peer = std::make_shared<WifiMonitorPeer>();
    }
}

WifiMonitor::~WifiMonitor()
{
    const QMutexLocker lock(&recordMutex);
    auto &monitors = record->monitors;
    const auto it = std::find(monitors.begin(), monitors.end(), this);
    if (it != monitors.end()) {
        monitors.erase(it);
    }
    if (monitors.empty()) {
        record.reset();
    }
}

QString WifiMonitor::ssid() const
{
    return m_ssid;
}

WifiMonitor::Status WifiMonitor::status() const
{
    const QMutexLocker lock(&recordMutex);
    return record ? static_cast<Status>(record->status) : NotAvailable;
}

void WifiMonitor::requestPermissions()
{
    WifiMonitorPeer::requestPermissions();
    std::shared_ptr<WifiMonitorPeer> peer;
    {
        const QMutexLocker lock(&recordMutex);
        peer = record->peer;
    }
    // Outside the lock: the peer may answer from another thread before it returns.
    if (peer) {
        peer->checkStatus();
    }
}

void WifiMonitor::updateSsid(const QString &ssid)
{
    if (m_ssid == ssid) {
        return;
    }
    m_ssid = ssid;
    Q_EMIT wifiChanged();
}

void WifiMonitorNatives::setSsid(const QString &ssid)
{
    const QMutexLocker lock(&recordMutex);
    if (!record) {
        return;
    }
    // Posted, so every monitor takes the update on its own thread; a monitor deleted meanwhile drops it.
    for (auto monitor : record->monitors) {
        QMetaObject::invokeMethod(
            monitor, [monitor, ssid]() { WifiMonitorRecord::updateSsid(monitor, ssid); }, Qt::QueuedConnection);
    }
}

void WifiMonitorNatives::setStatus(int status)
{
    const QMutexLocker lock(&recordMutex);
    if (!record || record->status == status) {
        return;
    }
    record->status = status;
    for (auto monitor : record->monitors) {
        QMetaObject::invokeMethod(
            monitor, [monitor]() { Q_EMIT monitor->statusChanged(); }, Qt::QueuedConnection);
    }
}
