/*
 * Drives the onboard classes from a simulated vehicle: a JSON file in a temporary directory gives
 * the network name, the Wi-Fi status and the answer files, and an environment variable points to
 * it. The tests rewrite that file, call evaluate() to have it read again, and check what an
 * OnboardStatus frontend then reports. A configuration that cannot be used leaves the previous
 * status in place, so the order of the steps within a test matters.
 */
#include "testmain.h"

#include <journey.h>
#include <onboardstatus.h>
#include <onboardstatusmanager.h>
#include <onboardstatusmanager_p.h>
#include <wifimonitorstandin_p.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Velmora;

/** A vehicle simulated through VELMORA_ONBOARD_FAKE_CONFIG, from the Wi-Fi to the journey. */
class OnboardFakeConfigTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    int m_evaluation = 0;

    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }

    void write(const char *name, const QByteArray &content) const
    {
        // f is closed when the function returns, so the content is written out before the next
        // evaluation reads it. A failing QVERIFY leaves just this function, not the calling test.
        QFile f(path(name));
        QVERIFY(f.open(QFile::WriteOnly | QFile::Truncate));
        f.write(content);
    }

    void writeConfig(const QJsonObject &config) const { write("vehicle.json", QJsonDocument(config).toJson()); }

    /** Makes the manager evaluate the Wi-Fi again: the stand-in peer reports a change. */
    void evaluate()
    {
        // The counter is raised before the modulo, so the calls report 1, 0, 1 and so on: a
        // different value each time, which makes every report a change. The wait lets the event
        // loop deliver it.
        WifiMonitorStandIn::reportStatus(++m_evaluation % 2);
        QTest::qWait(10);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // a relative answer file, wrapped in JSONP like some portals do
        write("status.json",
              "receive({\"gpsStatus\": \"VALID\", \"latitude\": 52.52, \"longitude\": 13.37, \"speed\": 160, "
              "\"serverTime\": 1604148180000});");
        write("aegean.json",
              "[{\"created_at\": \"2023-06-01T10:00:00Z\", \"latitude\": 37.9, \"longitude\": 23.7},"
              " {\"created_at\": \"2023-06-01T10:05:00Z\", \"latitude\": 38.1, \"longitude\": 23.9}]");
        QJsonObject config {{u"ssid"_qs, u"WIFIonICE"_qs},
                            {u"wifiStatus"_qs, u"Available"_qs},
                            {u"positionResponse"_qs, u"status.json"_qs}};
        // Without the shared recordings the configuration names no journey answer, and
        // simulatedVehicle() skips its journey part.
        if (!Test::sharedFixturesDir().isEmpty()) {
            config.insert(u"journeyResponse"_qs,
                          QString(Test::sharedFixturesDir() + u"/onboard/iceportal-trip.json"_qs));
        }
        writeConfig(config);
        // simulatedVehicle() expects Onboard without calling evaluate(), so the file and the
        // variable have to be in place before it creates its frontend.
        qputenv("VELMORA_ONBOARD_FAKE_CONFIG", QFile::encodeName(path("vehicle.json")));
    }

    void simulatedVehicle()
    {
        OnboardStatus frontend;
        QCOMPARE(frontend.status(), OnboardStatus::Onboard);
        QVERIFY(frontend.supportsPosition());
        QVERIFY(frontend.supportsJourney());

        // answered at once, without a network request
        QSignalSpy positionSpy(&frontend, &OnboardStatus::positionChanged);
        frontend.requestPosition();
        QCOMPARE(positionSpy.size(), 1);
        QCOMPARE(frontend.latitude(), 52.52f);
        QCOMPARE(frontend.longitude(), 13.37f);
        QCOMPARE(frontend.speed(), 160.0f);
        const auto nam = OnboardStatusManagerPrivate::get(OnboardStatusManager::instance())->nam;
        QVERIFY(nam);
        // Replies are by default children of the network manager that made them, so an empty list
        // means that no request is pending.
        QVERIFY(nam->findChildren<QNetworkReply *>().isEmpty());

        if (Test::sharedFixturesDir().isEmpty()) {
            QSKIP("recorded server responses not available (VELMORA_SHARED_FIXTURES)");
        }
        // a journey of 2020 is shown all the same
        QSignalSpy journeySpy(&frontend, &OnboardStatus::journeyChanged);
        frontend.requestJourney();
        QCOMPARE(journeySpy.size(), 1);
        QVERIFY(frontend.hasJourney());
        const auto section = frontend.journey().sections().front();
        QCOMPARE(section.route().line().name(), u"ICE 881"_qs);
        QCOMPARE(section.departure().stopPoint().name(), u"Hamburg-Altona"_qs);
        QCOMPARE(section.arrival().stopPoint().name(), u"München Hbf"_qs);
        QCOMPARE(section.intermediateStops().size(), 11u);
    }

    /** The file is read again at every evaluation of the Wi-Fi. */
    void configurationIsReread()
    {
        OnboardStatus frontend;
        writeConfig({{u"ssid"_qs, u"AegeanWiFi"_qs},
                     {u"wifiStatus"_qs, u"Available"_qs},
                     {u"positionResponse"_qs, path("aegean.json")}});
        evaluate();
        QCOMPARE(frontend.status(), OnboardStatus::Onboard);
        QVERIFY(frontend.supportsPosition());
        // The network name picks the portal, and the one for AegeanWiFi offers positions but no
        // journey.
        QVERIFY(!frontend.supportsJourney());

        // an answer that is an array, as this portal gives it
        frontend.requestPosition();
        // Of the two entries in the answer, the second one, created at 10:05, is expected.
        QCOMPARE(frontend.latitude(), 38.1f);
        QCOMPARE(frontend.longitude(), 23.9f);

        writeConfig({{u"ssid"_qs, u"AegeanWiFi"_qs}, {u"wifiStatus"_qs, u"WifiNotEnabled"_qs}});
        evaluate();
        QCOMPARE(frontend.status(), OnboardStatus::WifiNotEnabled);
        QVERIFY(!frontend.hasPosition());

        // a status that is no key changes nothing
        writeConfig({{u"ssid"_qs, u"WIFIonICE"_qs}, {u"wifiStatus"_qs, u"Sleeping"_qs}});
        evaluate();
        // The network name WIFIonICE would lead to Onboard; the status left from the previous step
        // shows that the name was not acted on either.
        QCOMPARE(frontend.status(), OnboardStatus::WifiNotEnabled);

        writeConfig({{u"ssid"_qs, u"Home"_qs}, {u"wifiStatus"_qs, u"Available"_qs}});
        evaluate();
        // Wi-Fi is available here, but the network name belongs to no known portal.
        QCOMPARE(frontend.status(), OnboardStatus::NotConnected);
    }

    void missingFiles()
    {
        OnboardStatus frontend;
        // Starts from a usable vehicle to reach Onboard, which the second half needs as the state
        // that must survive a missing configuration.
        writeConfig({{u"ssid"_qs, u"WIFIonICE"_qs},
                     {u"wifiStatus"_qs, u"Available"_qs},
                     {u"positionResponse"_qs, u"no-such-answer.json"_qs}});
        evaluate();
        QCOMPARE(frontend.status(), OnboardStatus::Onboard);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"^Failed to open fake onboard response:.*no-such-answer"_qs));
        frontend.requestPosition();
        QVERIFY(!frontend.hasPosition());

        // without the file: no network name, no status, so nothing changes
        qputenv("VELMORA_ONBOARD_FAKE_CONFIG", QFile::encodeName(path("no-such-vehicle.json")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Failed to open fake onboard configuration:"_qs));
        evaluate();
        QCOMPARE(frontend.status(), OnboardStatus::Onboard);
        // The variable belongs to the whole process, so it is pointed back at the existing file
        // for whatever runs later.
        qputenv("VELMORA_ONBOARD_FAKE_CONFIG", QFile::encodeName(path("vehicle.json")));
    }
};

VELMORA_TEST_MAIN(OnboardFakeConfigTest)

#include "tst_onboardfakeconfig.moc"
