#include "testmain.h"

#include <wifimonitor_p.h>
#include <wifimonitorstandin_p.h>

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Velmora;

/** The Wi-Fi monitors and their shared peer, driven through the stand-in peer as a platform would. */
class WifiMonitorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ssidReachesEveryMonitor()
    {
        WifiMonitor first;
        WifiMonitor second;
        QSignalSpy firstSpy(&first, &WifiMonitor::wifiChanged);
        QSignalSpy secondSpy(&second, &WifiMonitor::wifiChanged);

        WifiMonitorStandIn::reportSsid(u"WIFIonICE"_qs);
        QVERIFY(firstSpy.wait());
        QTRY_COMPARE(secondSpy.size(), 1);
        QCOMPARE(first.ssid(), u"WIFIonICE"_qs);
        QCOMPARE(second.ssid(), u"WIFIonICE"_qs);

        // the same name again changes nothing
        WifiMonitorStandIn::reportSsid(u"WIFIonICE"_qs);
        QTest::qWait(50);
        QCOMPARE(firstSpy.size(), 1);
        QCOMPARE(secondSpy.size(), 1);
    }

    void statusIsShared()
    {
        WifiMonitor first;
        WifiMonitor second;
        QSignalSpy firstSpy(&first, &WifiMonitor::statusChanged);
        QSignalSpy secondSpy(&second, &WifiMonitor::statusChanged);

        WifiMonitorStandIn::reportStatus(WifiMonitor::Available);
        QCOMPARE(first.status(), WifiMonitor::Available);
        QCOMPARE(second.status(), WifiMonitor::Available);
        QVERIFY(firstSpy.wait());
        QTRY_COMPARE(secondSpy.size(), 1);

        WifiMonitorStandIn::reportStatus(WifiMonitor::Available);
        WifiMonitorStandIn::reportStatus(WifiMonitor::NoPermission);
        QTest::qWait(50);
        QCOMPARE(firstSpy.size(), 2);
        QCOMPARE(secondSpy.size(), 2);
        QCOMPARE(second.status(), WifiMonitor::NoPermission);
    }

    /** Each monitor takes updates on its own thread, whichever thread the peer reports from. */
    void updatesArriveOnTheMonitorsThread()
    {
        QThread worker;
        worker.start();
        WifiMonitor local;
        auto remote = new WifiMonitor;
        remote->moveToThread(&worker);

        std::atomic<QThread *> localThread {nullptr};
        std::atomic<QThread *> remoteThread {nullptr};
        connect(&local, &WifiMonitor::wifiChanged, &local, [&]() { localThread = QThread::currentThread(); });
        connect(remote, &WifiMonitor::wifiChanged, remote, [&]() { remoteThread = QThread::currentThread(); });

        std::thread peer([]() { WifiMonitorStandIn::reportSsid(u"SBB-Free"_qs); });
        peer.join();
        QTRY_VERIFY(localThread && remoteThread);
        QCOMPARE(localThread.load(), QThread::currentThread());
        QCOMPARE(remoteThread.load(), &worker);
        QCOMPARE(local.ssid(), u"SBB-Free"_qs);

        QMetaObject::invokeMethod(remote, &QObject::deleteLater);
        worker.quit();
        QVERIFY(worker.wait());
    }

    /** The last monitor takes the peer with it; the next one starts afresh. */
    void newPeerAfterLastMonitor()
    {
        auto monitor = std::make_unique<WifiMonitor>();
        WifiMonitorStandIn::reportStatus(WifiMonitor::WifiNotEnabled);
        QCOMPARE(monitor->status(), WifiMonitor::WifiNotEnabled);
        const int peers = WifiMonitorStandIn::peerCount();
        monitor.reset();

        // reported while no monitor exists: ignored
        WifiMonitorStandIn::reportSsid(u"OEBB"_qs);
        WifiMonitorStandIn::reportStatus(WifiMonitor::Available);

        WifiMonitor next;
        QCOMPARE(WifiMonitorStandIn::peerCount(), peers + 1);
        QCOMPARE(next.status(), WifiMonitor::NotAvailable);
        QCOMPARE(next.ssid(), QString());

        // asked to check, the peer reports its state again; the call does not wait for it
        QSignalSpy wifiSpy(&next, &WifiMonitor::wifiChanged);
        QSignalSpy statusSpy(&next, &WifiMonitor::statusChanged);
        next.requestPermissions();
        QCOMPARE(wifiSpy.size(), 0);
        QVERIFY(wifiSpy.wait());
        QCOMPARE(next.ssid(), u"OEBB"_qs);
        QCOMPARE(next.status(), WifiMonitor::Available);
        QTRY_COMPARE(statusSpy.size(), 1);
    }

    /** Reports from several threads while monitors come and go. */
    void concurrentReports()
    {
        std::atomic<bool> stop {false};
        std::vector<std::thread> peers;
        for (int t = 0; t < 3; ++t) {
            peers.emplace_back([t, &stop]() {
                for (int i = 0; !stop; ++i) {
                    WifiMonitorStandIn::reportSsid(QString::number((t * 7 + i) % 5));
                    WifiMonitorStandIn::reportStatus(i % 5);
                }
            });
        }
        for (int i = 0; i < 200; ++i) {
            WifiMonitor a;
            auto b = std::make_unique<WifiMonitor>();
            (void)a.status();
            QCoreApplication::processEvents();
            b.reset();
            QCoreApplication::processEvents();
        }
        stop = true;
        for (auto &peer : peers) {
            peer.join();
        }
    }
};

VELMORA_TEST_MAIN(WifiMonitorTest)

#include "tst_wifimonitor.moc"
