#include "testmain.h"

#include <abstractonboardbackend.h>
#include <journey.h>
#include <onboardstatus.h>
#include <onboardstatusmanager.h>
#include <onboardstatusmanager_p.h>
#include <wifimonitorstandin_p.h>

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace Velmora;

namespace {

// NaN stands for a value that is not known. It is not equal to itself under ==, so the checks
// below ask std::isnan() instead of comparing.
constexpr float unknown = std::numeric_limits<float>::quiet_NaN();

/** A portal that records what it is asked and answers when the test says so. */
class FakeBackend : public AbstractOnboardBackend
{
public:
    explicit FakeBackend(bool position = true, bool journey = true)
        : m_position(position)
        , m_journey(journey)
    { }

    bool supportsPosition() const override { return m_position; }
    bool supportsJourney() const override { return m_journey; }
    void requestPosition(QNetworkAccessManager *nam) override
    {
        // Only counts and returns, so the request stays open until the test calls
        // answerPosition(). This is what lets a test look at the manager while a request is
        // pending.
        ++positionRequests;
        lastNam = nam;
    }
    void requestJourney(QNetworkAccessManager *nam) override
    {
        ++journeyRequests;
        lastNam = nam;
    }

    // Emits from within the call. The tests check timers and flags on the very next line, so they
    // rely on the manager handling the signal before this returns.
    void answerPosition(const PositionData &position = {}) { Q_EMIT positionReceived(position); }
    void answerJourney(const Journey &journey = {}) { Q_EMIT journeyReceived(journey); }

    int positionRequests = 0;
    int journeyRequests = 0;
    // Borrowed from the manager and not to be deleted here; networkAccessManager() checks that the
    // manager is its parent.
    QNetworkAccessManager *lastNam = nullptr;

private:
    bool m_position;
    bool m_journey;
};

// Heading and speed default to unknown, which is the case in which the manager has to derive them
// from two successive positions.
PositionData position(float latitude, float longitude, const QDateTime &timestamp, float heading = unknown,
                      float speed = unknown)
{
    PositionData pos;
    pos.latitude = latitude;
    pos.longitude = longitude;
    pos.timestamp = timestamp;
    pos.heading = heading;
    pos.speed = speed;
    return pos;
}

// Builds a journey of a single section, so its arrival is also the arrival of the whole journey.
// An invalid QDateTime stands for a time the portal did not give.
Journey journeyArriving(const QDateTime &scheduled, const QDateTime &expected)
{
    JourneySection section;
    section.setMode(JourneySection::PublicTransport);
    section.setScheduledArrivalTime(scheduled);
    section.setExpectedArrivalTime(expected);
    Journey journey;
    journey.setSections({section});
    return journey;
}

// A fixed instant in UTC, so that differences between timestamps do not depend on the time zone or
// clock of the machine.
const QDateTime t0(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);

} // namespace

/** Polling schedule, intake of positions and journeys, and the status from the Wi-Fi. */
class OnboardStatusManagerTest : public QObject
{
    Q_OBJECT
private:
    OnboardStatusManager *mgr = nullptr;
    OnboardStatusManagerPrivate *d = nullptr;

    // The manager takes ownership. The returned pointer is only borrowed and must not be used once
    // another backend, or null, has been set.
    FakeBackend *installBackend(bool position = true, bool journey = true)
    {
        auto backend = std::make_unique<FakeBackend>(position, journey);
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
        auto ptr = backend.get();
        d->setBackend(std::move(backend));
        return ptr;
    }

    /** The stand-in Wi-Fi peer reports a network; the manager takes it up through its event queue. */
    void reportWifi(const QString &ssid, int status)
    {
        WifiMonitorStandIn::reportSsid(ssid);
        WifiMonitorStandIn::reportStatus(status);
        // Spins the event loop for 10 ms. A check made without this wait could still see the state
        // from before the report.
        QTest::qWait(10);
    }

private Q_SLOTS:
    // Runs once before all tests and fills mgr and d, which the others use without checking them.
    void initTestCase()
    {
        mgr = OnboardStatusManager::instance();
        QVERIFY(mgr);
        QCOMPARE(OnboardStatusManager::instance(), mgr);
        d = OnboardStatusManagerPrivate::get(mgr);
        // no platform peer here: the stand-in has reported nothing
        QCOMPARE(mgr->status(), OnboardStatus::NotAvailable);
        // A single-shot timer does not repeat by itself, so each further poll depends on the
        // manager scheduling again, for example after an answer.
        for (auto timer : {&d->positionTimer, &d->journeyTimer}) {
            QVERIFY(timer->isSingleShot());
            QCOMPARE(timer->timerType(), Qt::VeryCoarseTimer);
        }
    }

    // Qt Test calls this after each test function and also after each data row, so rows do not see
    // one another's positions or backend.
    void cleanup()
    {
        d->setBackend(nullptr);
        // Frontends are locals of the tests and must have signed off in their destructors. One
        // left behind would keep its intervals in force for the next test.
        QVERIFY(d->frontends.empty());
        d->currentPosition = {};
        // Both positions have to go: a leftover one would serve as the starting point for the next
        // test's heading and speed.
        d->previousPosition = {};
        // Undoes the switch to a precise timer made in runningTimerIsNotPushedOut().
        d->positionTimer.setTimerType(Qt::VeryCoarseTimer);
        reportWifi(QString(), 0);
    }

    void timersStopWithoutBackendOrFrontend()
    {
        {
            OnboardStatus frontend;
            frontend.setPositionUpdateInterval(10);
            frontend.setJourneyUpdateInterval(10);
            QVERIFY(!d->positionTimer.isActive());
            QVERIFY(!d->journeyTimer.isActive());

            installBackend();
            // The intervals were set while there was no backend. Now that both sides are present,
            // a forced update must start both timers.
            d->scheduleUpdate(true);
            QVERIFY(d->positionTimer.isActive());
            QVERIFY(d->journeyTimer.isActive());
        }
        // the last frontend is gone
        QVERIFY(!d->positionTimer.isActive());
        QVERIFY(!d->journeyTimer.isActive());
    }

    void noIntervalNoPolling()
    {
        auto backend = installBackend();
        OnboardStatus frontend;
        // -1 is the default and means no polling, so having a backend and a frontend is not enough
        // to start a timer.
        QCOMPARE(frontend.positionUpdateInterval(), -1);
        QVERIFY(!d->positionTimer.isActive());
        QVERIFY(!d->journeyTimer.isActive());

        // asked directly, one request at a time
        frontend.requestPosition();
        // Dropped, because the first request is still unanswered: the count stays at 1. The answer
        // then clears the pending state and the third call gets through, giving 2.
        frontend.requestPosition();
        QCOMPARE(backend->positionRequests, 1);
        backend->answerPosition();
        frontend.requestPosition();
        QCOMPARE(backend->positionRequests, 2);
        // Without an interval, an answer does not start the timer either.
        QVERIFY(!d->positionTimer.isActive());
        QCOMPARE(backend->journeyRequests, 0);
    }

    // The intervals of all registered frontends are combined by taking the smallest. With 30 s and
    // 10 s the timer gets 10000 ms, and once the fast frontend drops out it gets 30000 ms.
    void shortestIntervalWins()
    {
        auto backend = installBackend();
        OnboardStatus slow;
        slow.setPositionUpdateInterval(30);
        OnboardStatus fast;
        fast.setPositionUpdateInterval(10);

        // registering forces an update now
        QTRY_COMPARE(backend->positionRequests, 1);
        QVERIFY(!d->positionTimer.isActive()); // nothing scheduled while the request is pending
        backend->answerPosition();
        QVERIFY(d->positionTimer.isActive());
        QCOMPARE(d->positionTimer.interval(), 10000);

        // the fast one leaves: at once, then every 30 s
        fast.setPositionUpdateInterval(-1);
        // Changing an interval forces an update, so the timer is set to 0 ms first. The new 30 s
        // interval only shows after that request has been answered.
        QCOMPARE(d->positionTimer.interval(), 0);
        QTRY_COMPARE(backend->positionRequests, 2);
        backend->answerPosition();
        QCOMPARE(d->positionTimer.interval(), 30000);
        // The backend supports journeys, but no frontend set a journey interval, so none may be
        // requested.
        QCOMPARE(backend->journeyRequests, 0);
    }

    /** A running timer is restarted with at most its remaining time, in whole seconds. */
    void runningTimerIsNotPushedOut()
    {
        auto backend = installBackend();
        OnboardStatus frontend;
        frontend.setPositionUpdateInterval(60);
        QTRY_COMPARE(backend->positionRequests, 1);
        backend->answerPosition();
        QCOMPARE(d->positionTimer.interval(), 60000);

        d->positionTimer.setTimerType(Qt::PreciseTimer); // so that the remaining time is exact
        // Stands for a poll due in 2.5 s. Rescheduling must take the smaller of the 60 s interval
        // and the time left: 2500 ms cut to whole seconds is 2 s, hence 2000 below. Using the
        // plain interval would push the poll out to 60000 ms with each journey answer.
        d->positionTimer.start(2500);
        backend->answerJourney(); // reschedules without forcing
        QVERIFY(d->positionTimer.isActive());
        QCOMPARE(d->positionTimer.interval(), 2000);
    }

    /** A replaced backend never answers what it was asked: polling goes on with the new one. */
    void replacedBackendDoesNotBlockPolling()
    {
        auto first = installBackend();
        OnboardStatus frontend;
        frontend.setPositionUpdateInterval(10);
        frontend.setJourneyUpdateInterval(10);
        QTRY_COMPARE(first->positionRequests, 1);
        QTRY_COMPARE(first->journeyRequests, 1);
        QVERIFY(d->positionRequestPending);

        // From here on `first` must not be touched, as the manager has let go of it.
        auto second = installBackend();
        // A pending flag holds back further requests. If it survived the change of backend, the
        // answer that would clear it could not come and polling would stop for good.
        QVERIFY(!d->positionRequestPending);
        QVERIFY(!d->journeyRequestPending);
        d->scheduleUpdate(true);
        QTRY_COMPARE(second->positionRequests, 1);
        QTRY_COMPARE(second->journeyRequests, 1);
    }

    // Asks the manager directly, without a frontend, and looks at the access manager it passes to
    // the backend. The redirect policy follows redirects but not from https to http. The timeout
    // has to be above 0, since 0 means none in Qt and a silent server would leave the request
    // pending.
    void networkAccessManager()
    {
        auto backend = installBackend();
        mgr->requestJourney();
        QVERIFY(backend->lastNam);
        QCOMPARE(backend->lastNam->parent(), mgr);
        QCOMPARE(backend->lastNam->redirectPolicy(), QNetworkRequest::NoLessSafeRedirectPolicy);
        QVERIFY(backend->lastNam->transferTimeout() > 0);
    }

    void derivedHeadingAndSpeed_data()
    {
        QTest::addColumn<PositionData>("previous");
        QTest::addColumn<PositionData>("current");
        QTest::addColumn<float>("heading");
        QTest::addColumn<float>("speed");

        // one degree of longitude on the equator is about 111195 m
        QTest::newRow("10 m: no heading")
            << position(0, 0, t0) << position(0, 0.0000898f, t0.addSecs(10)) << unknown << 3.6f;
        QTest::newRow("11 m east") << position(0, 0, t0) << position(0, 0.0000989f, t0.addSecs(11)) << 90.0f << 3.6f;
        // 0.01 degrees of latitude are about 1112 m; in 10 s that makes 111.2 m/s, or 400.3 km/h.
        // Headings count clockwise from north, so south west is 225.
        QTest::newRow("north") << position(50, 8, t0) << position(50.01f, 8, t0.addSecs(10)) << 0.0f << 400.3f;
        QTest::newRow("south west") << position(1, 1, t0) << position(0, 0, t0.addSecs(3600)) << 225.0f << 157.3f;
        // 900 ms count as zero whole seconds, so no speed can be computed, but the 111 m covered
        // still give a heading.
        QTest::newRow("same second") << position(0, 0, t0) << position(0, 0.001f, t0.addMSecs(900)) << 90.0f << unknown;
        QTest::newRow("portal values kept")
            << position(0, 0, t0) << position(0, 0.001f, t0.addSecs(10), 45, 12) << 45.0f << 12.0f;
        QTest::newRow("no previous coordinate")
            << position(unknown, unknown, t0) << position(0, 0.001f, t0.addSecs(10)) << unknown << unknown;
    }

    void derivedHeadingAndSpeed()
    {
        QFETCH(PositionData, previous);
        QFETCH(PositionData, current);
        QSignalSpy spy(mgr, &OnboardStatusManager::positionChanged);
        d->setPosition(previous);
        // The first position becomes the previous one here, and heading and speed are worked out
        // from the pair. Both calls must emit positionChanged, even when nothing can be derived.
        d->setPosition(current);
        QCOMPARE(spy.size(), 2);

        const auto pos = mgr->position();
        QFETCH(float, heading);
        QFETCH(float, speed);
        if (std::isnan(heading)) {
            QVERIFY(std::isnan(pos.heading));
        } else {
            // The difference is taken without wrapping at 360, so a result of 359.9 would fail
            // against an expected 0. Keep this in mind when adding rows close to north.
            QVERIFY2(std::abs(pos.heading - heading) < 0.5f, qPrintable(QString::number(pos.heading)));
        }
        if (std::isnan(speed)) {
            QVERIFY(std::isnan(pos.speed));
        } else {
            // The tolerance is 10 % of the expected speed, which leaves room for the limited
            // precision of float coordinates over short distances.
            QVERIFY2(std::abs(pos.speed - speed) < 0.1f * speed, qPrintable(QString::number(pos.speed)));
        }
    }

    void missingTimestampIsNow()
    {
        const auto before = QDateTime::currentDateTime();
        d->setPosition(position(1, 2, QDateTime()));
        // One second of slack, so that a timestamp cut to whole seconds still passes.
        QVERIFY(mgr->position().timestamp >= before.addSecs(-1));
        QVERIFY(mgr->position().timestamp <= QDateTime::currentDateTime());
    }

    void staleJourneys_data()
    {
        QTest::addColumn<int>("scheduledMinutes"); // relative to now; 0: none
        QTest::addColumn<int>("expectedMinutes");
        QTest::addColumn<bool>("kept");

        // This row and the next enclose the one-hour limit, with a minute on either side to absorb
        // the run time of the test. They also show that the expected arrival decides: -70
        // scheduled is kept because of -59 expected, and -50 scheduled is dropped because of -61.
        QTest::newRow("arrived 59 min ago") << -70 << -59 << true;
        QTest::newRow("arrived 61 min ago") << -50 << -61 << false;
        QTest::newRow("arriving") << 30 << 35 << true;
        // judged by the scheduled arrival when the portal gives no expected one
        QTest::newRow("scheduled only, recent") << -30 << 0 << true;
        QTest::newRow("scheduled only, old") << -120 << 0 << false;
        // Without any arrival time the age cannot be judged, and the journey is kept.
        QTest::newRow("no arrival time") << 0 << 0 << true;
    }

    void staleJourneys()
    {
        QFETCH(int, scheduledMinutes);
        QFETCH(int, expectedMinutes);
        QFETCH(bool, kept);
        const auto now = QDateTime::currentDateTime();
        const auto at = [now](int minutes) {
            return minutes ? now.addSecs(minutes * 60) : QDateTime();
        };

        auto backend = installBackend();
        QSignalSpy spy(mgr, &OnboardStatusManager::journeyChanged);
        mgr->requestJourney();
        QVERIFY(d->journeyRequestPending);
        backend->answerJourney(journeyArriving(at(scheduledMinutes), at(expectedMinutes)));
        QVERIFY(!d->journeyRequestPending);
        // The signal is emitted for a stale journey as well; what is stored then is an empty
        // journey without sections.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(mgr->journey().sections().size(), kept ? 1u : 0u);
    }

    /** The status follows the Wi-Fi; the portal is chosen by exact SSID. */
    void statusFromWifi_data()
    {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<int>("wifiStatus");
        QTest::addColumn<OnboardStatus::Status>("status");
        QTest::addColumn<bool>("supportsPosition");
        QTest::addColumn<bool>("supportsJourney");

        // With code 1 the SSID decides the status. The codes 2, 3, 4 and 0 further down win over
        // the SSID, even when it is one of a known portal.
        QTest::newRow("ICE") << u"WIFIonICE"_qs << 1 << OnboardStatus::Onboard << true << true;
        // This portal offers journeys only, which makes it useful for checking that the two
        // capabilities are kept apart.
        QTest::newRow("Zugportal") << u"WIFI@DB"_qs << 1 << OnboardStatus::Onboard << false << true;
        QTest::newRow("letter case") << u"wifionice"_qs << 1 << OnboardStatus::NotConnected << false << false;
        QTest::newRow("unknown network") << u"Home"_qs << 1 << OnboardStatus::NotConnected << false << false;
        QTest::newRow("no network") << QString() << 1 << OnboardStatus::NotConnected << false << false;
        QTest::newRow("Wi-Fi off") << u"WIFIonICE"_qs << 2 << OnboardStatus::WifiNotEnabled << false << false;
        QTest::newRow("location off") << u"WIFIonICE"_qs << 3 << OnboardStatus::LocationServiceNotEnabled << false
                                      << false;
        QTest::newRow("no permission") << u"WIFIonICE"_qs << 4 << OnboardStatus::MissingPermissions << false << false;
        QTest::newRow("not available") << u"WIFIonICE"_qs << 0 << OnboardStatus::NotAvailable << false << false;
    }

    void statusFromWifi()
    {
        QFETCH(QString, ssid);
        QFETCH(int, wifiStatus);
        OnboardStatus frontend; // no intervals: nothing is fetched from the real portals
        reportWifi(ssid, wifiStatus);
        QFETCH(OnboardStatus::Status, status);
        QCOMPARE(frontend.status(), status);
        QFETCH(bool, supportsPosition);
        QCOMPARE(frontend.supportsPosition(), supportsPosition);
        QFETCH(bool, supportsJourney);
        QCOMPARE(frontend.supportsJourney(), supportsJourney);
        QVERIFY(!d->positionTimer.isActive());
    }

    void unknownWifiStatusChangesNothing()
    {
        reportWifi(u"WIFIonICE"_qs, 1);
        QCOMPARE(mgr->status(), OnboardStatus::Onboard);
        QSignalSpy spy(mgr, &OnboardStatusManager::statusChanged);
        // 17 is none of the codes 0 to 4 used above. Such a report must leave the status alone and
        // emit nothing; the spy is created after the first report so that it counts only this one.
        reportWifi(u"WIFIonICE"_qs, 17);
        QCOMPARE(mgr->status(), OnboardStatus::Onboard);
        QCOMPARE(spy.size(), 0);
    }

    /** Every evaluation rebuilds the backend; capability signals only report differences. */
    void reenteringTheSameNetwork()
    {
        OnboardStatus frontend;
        QSignalSpy statusSpy(&frontend, &OnboardStatus::statusChanged);
        QSignalSpy positionSupportSpy(&frontend, &OnboardStatus::supportsPositionChanged);
        QSignalSpy journeySupportSpy(&frontend, &OnboardStatus::supportsJourneyChanged);
        reportWifi(u"WIFIonICE"_qs, 1);
        QCOMPARE(statusSpy.size(), 1);
        QCOMPARE(positionSupportSpy.size(), 1);
        QCOMPARE(journeySupportSpy.size(), 1);
        // Kept for comparing addresses only and not dereferenced, since the backend it points to
        // is replaced below.
        const auto firstBackend = d->backend.get();

        // Losing the permission changes the status but not the capabilities, and coming back
        // brings the same two again. Both capability spies therefore stay at 1.
        reportWifi(u"WIFIonICE"_qs, 4);
        reportWifi(u"WIFIonICE"_qs, 1);
        QCOMPARE(frontend.status(), OnboardStatus::Onboard);
        QVERIFY(d->backend.get() != firstBackend);
        QCOMPARE(positionSupportSpy.size(), 1);
        QCOMPARE(journeySupportSpy.size(), 1);

        // Position support goes from true to false and is reported a second time. Journey support
        // is true on both networks, so its count stays at 1.
        reportWifi(u"WIFI@DB"_qs, 1);
        QCOMPARE(positionSupportSpy.size(), 2);
        QCOMPARE(journeySupportSpy.size(), 1);
        QVERIFY(!frontend.supportsPosition());
    }

    /** Off the vehicle's network, position and journey are gone; the backend stays. */
    void leavingClearsPositionAndJourney()
    {
        OnboardStatus frontend;
        reportWifi(u"WIFIonICE"_qs, 1);
        QCOMPARE(frontend.status(), OnboardStatus::Onboard);
        d->setPosition(position(50, 10, t0));
        // Arriving right now is well within the hour after which setJourney() would drop it.
        d->setJourney(journeyArriving(QDateTime::currentDateTime(), QDateTime::currentDateTime()));
        QVERIFY(frontend.hasPosition());
        QVERIFY(frontend.hasJourney());

        QSignalSpy statusSpy(&frontend, &OnboardStatus::statusChanged);
        QSignalSpy positionSpy(&frontend, &OnboardStatus::positionChanged);
        QSignalSpy journeySpy(&frontend, &OnboardStatus::journeyChanged);
        reportWifi(u"Home"_qs, 1);
        QCOMPARE(frontend.status(), OnboardStatus::NotConnected);
        // Only the status change is signalled. Users of a frontend must read position and journey
        // again on statusChanged, as their own signals stay silent here.
        QCOMPARE(statusSpy.size(), 1);
        QCOMPARE(positionSpy.size(), 0);
        QCOMPARE(journeySpy.size(), 0);
        QVERIFY(!frontend.hasPosition());
        QVERIFY(std::isnan(frontend.speed()));
        QVERIFY(!frontend.hasJourney());
        QVERIFY(d->backend);
    }

    void frontendProperties()
    {
        OnboardStatus frontend;
        QSignalSpy spy(&frontend, &OnboardStatus::updateIntervalChanged);
        // Four calls, two signals: 5 is new, the second 5 changes nothing, -1 is already the
        // journey default, and 60 is new.
        frontend.setPositionUpdateInterval(5);
        frontend.setPositionUpdateInterval(5);
        frontend.setJourneyUpdateInterval(-1);
        frontend.setJourneyUpdateInterval(60);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(frontend.positionUpdateInterval(), 5);
        QCOMPARE(frontend.journeyUpdateInterval(), 60);

        auto pos = position(48.1f, 11.5f, t0);
        pos.altitude = 520;
        QSignalSpy positionSpy(&frontend, &OnboardStatus::positionChanged);
        // No backend is needed for this: the position is stored directly and passed on to the
        // frontend.
        d->setPosition(pos);
        QCOMPARE(positionSpy.size(), 1);
        QVERIFY(frontend.hasPosition());
        QCOMPARE(frontend.latitude(), 48.1f);
        QCOMPARE(frontend.longitude(), 11.5f);
        QVERIFY(frontend.hasAltitude());
        QCOMPARE(frontend.altitude(), 520.0f);
        // cleanup() removed any earlier position, so there is nothing to derive speed or heading
        // from.
        QVERIFY(!frontend.hasSpeed());
        QVERIFY(!frontend.hasHeading());
    }
};

// The test class is declared in a .cpp file with Q_OBJECT, so the generated .moc file has to be
// included after it.
VELMORA_TEST_MAIN(OnboardStatusManagerTest)

#include "tst_onboardstatusmanager.moc"
