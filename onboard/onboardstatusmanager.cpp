/*
 * Finds out from the Wi-Fi name which vehicle portal applies, polls it and keeps the latest
 * position and journey. A Wi-Fi change runs through wifiUpdated(), which looks the name up in an
 * embedded table, has createBackend() build the backend and starts polling. From then on it is a
 * loop: a timer calls a request method, the backend's answer lands in setPosition() or
 * setJourney(), and these announce it and set the timer again. A pending flag for either kind of
 * request prevents overlap, so a request left unanswered would halt that kind of polling. The
 * state has no locks and belongs to one thread.
 */
#include "onboardstatusmanager.h"
#include "onboardfakeconfig_p.h"
#include "onboardlogging.h"
#include "onboardstatusmanager_p.h"
#include "scriptedrestonboardbackend_p.h"

#include <location.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QNetworkAccessManager>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

using namespace Velmora;

// Outside any namespace, as Q_INIT_RESOURCE requires. A shared library registers its blocks when it is
// loaded; this keeps them available should it ever be linked statically.
static void registerResources()
{
    Q_INIT_RESOURCE(velmoraonboard_portals);
    Q_INIT_RESOURCE(velmoraonboard_scripts);
}

namespace {

// Both the access-point table and the portal configurations live under this prefix; an id is
// turned into a file name by appending ".json".
constexpr QLatin1String resourcePrefix(":/org.zanthe.velmora.onboard/");

OnboardStatusManager *s_instance = nullptr;

void destroyInstance()
{
    // The pointer is cleared before the delete runs, so instance() already returns null to code
    // called from the manager's destructor.
    delete std::exchange(s_instance, nullptr);
}

} // namespace

// Runs while the manager is still initialising its members, so it may store the pointer but must
// not call the manager's methods, which rely on d.
OnboardStatusManagerPrivate::OnboardStatusManagerPrivate(OnboardStatusManager *qq)
    : q(qq)
{ }

OnboardStatusManagerPrivate *OnboardStatusManagerPrivate::get(OnboardStatusManager *manager)
{
    return manager->d.get();
}

// Turns the Wi-Fi state into a status and, on a known network, into a backend. Runs once from the
// constructor and again on either signal of the monitor; a simulated configuration is read afresh
// each time and replaces both the name and the state.
void OnboardStatusManagerPrivate::wifiUpdated()
{
    QString ssid = wifiMonitor.ssid();
    int wifiStatus = wifiMonitor.status();
    if (OnboardFakeConfig::isActive()) {
        const auto config = OnboardFakeConfig::read();
        ssid = config.value(QLatin1String("ssid")).toString();
        bool ok = false;
        wifiStatus = QMetaEnum::fromType<WifiMonitor::Status>().keyToValue(
            config.value(QLatin1String("wifiStatus")).toString().toUtf8().constData(), &ok);
        if (!ok) {
            wifiStatus = -1;
        }
    }
    qCDebug(onboardLogCategory) << "Wi-Fi:" << ssid << wifiStatus;

    switch (wifiStatus) {
    case WifiMonitor::NotAvailable:
        setStatus(OnboardStatus::NotAvailable);
        return;
    case WifiMonitor::Available:
        break;
    case WifiMonitor::WifiNotEnabled:
        setStatus(OnboardStatus::WifiNotEnabled);
        return;
    case WifiMonitor::LocationServiceNotEnabled:
        setStatus(OnboardStatus::LocationServiceNotEnabled);
        return;
    case WifiMonitor::NoPermission:
        setStatus(OnboardStatus::MissingPermissions);
        return;
    // A state without a case of its own, such as an unknown name in the simulated configuration,
    // leaves the current status and backend as they are.
    default:
        return;
    }

    if (ssid.isEmpty()) {
        setStatus(OnboardStatus::NotConnected);
        return;
    }
    loadAccessPointData();
    // The binary search relies on the order made by loadAccessPointData() and must compare in the
    // same way. It gives the first entry not less than the name, which need not be equal: with
    // entries "A" and "C", a search for "B" ends at "C". Hence the comparison that follows.
    const auto it = std::lower_bound(accessPoints.begin(), accessPoints.end(), ssid,
                                     [](const OnboardAccessPoint &ap, const QString &ssid) { return ap.ssid < ssid; });
    if (it == accessPoints.end() || it->ssid != ssid) {
        setStatus(OnboardStatus::NotConnected);
        return;
    }

    // The backend is loaded first because the status depends on it: a table entry whose
    // configuration cannot be loaded counts as not connected.
    loadBackend(it->id);
    setStatus(backend ? OnboardStatus::Onboard : OnboardStatus::NotConnected);
    scheduleUpdate(true);
}

void OnboardStatusManagerPrivate::loadAccessPointData()
{
    // The table is read once and then kept. After a failure it is still empty, so the next Wi-Fi
    // update tries again.
    if (!accessPoints.empty()) {
        return;
    }
    QFile f(resourcePrefix + QLatin1String("accesspoints.json"));
    if (!f.open(QFile::ReadOnly)) {
        qCWarning(onboardLogCategory) << "Failed to load access point database:" << f.errorString() << f.fileName();
        return;
    }
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(onboardLogCategory) << "Failed to parse access point data:" << error.errorString();
        return;
    }
    const auto array = doc.array();
    accessPoints.reserve(array.size());
    for (const auto &entry : array) {
        const auto obj = entry.toObject();
        accessPoints.push_back(
            {obj.value(QLatin1String("ssid")).toString(), obj.value(QLatin1String("id")).toString()});
    }
    // Sorted for the binary search in wifiUpdated(). Names should be unique: std::sort does not
    // keep equal entries in file order, so it would be open which of two portals is found.
    std::sort(accessPoints.begin(), accessPoints.end(),
              [](const OnboardAccessPoint &lhs, const OnboardAccessPoint &rhs) { return lhs.ssid < rhs.ssid; });
}

void OnboardStatusManagerPrivate::loadBackend(const QString &id)
{
    setBackend(OnboardStatusManager::createBackend(id));
}

void OnboardStatusManagerPrivate::setBackend(std::unique_ptr<AbstractOnboardBackend> &&newBackend)
{
    // Must be asked before the assignment below, which destroys the old backend. The answers
    // decide which change signals are due.
    const bool oldSupportsPosition = backend && backend->supportsPosition();
    const bool oldSupportsJourney = backend && backend->supportsJourney();
    backend = std::move(newBackend);
    // A backend that is gone never answers what it was asked, which would stop that kind of polling for good.
    positionRequestPending = false;
    journeyRequestPending = false;
    if (!backend) {
        return;
    }

    // With direct connections an answer is processed inside the backend's emit, possibly before
    // the request call has returned. The connections end with the backend that sends them.
    QObject::connect(
        backend.get(), &AbstractOnboardBackend::positionReceived, q,
        [this](const PositionData &position) { setPosition(position); }, Qt::DirectConnection);
    QObject::connect(
        backend.get(), &AbstractOnboardBackend::journeyReceived, q,
        [this](const Journey &journey) { setJourney(journey); }, Qt::DirectConnection);
    if (backend->supportsPosition() != oldSupportsPosition) {
        Q_EMIT q->supportsPositionChanged();
    }
    if (backend->supportsJourney() != oldSupportsJourney) {
        Q_EMIT q->supportsJourneyChanged();
    }
}

QNetworkAccessManager *OnboardStatusManagerPrivate::networkAccessManager()
{
    if (!nam) {
        nam = new QNetworkAccessManager(q);
        // Follows redirects, but not from https down to http.
        nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        // A portal that stops answering mid-transfer must not hold up polling for good.
        nam->setTransferTimeout();
    }
    return nam;
}

// Starts one timer for the shortest positive interval of all frontends: 30, 10 and -1 give 10
// seconds. With force the timer fires as soon as control returns to the event loop, but an idle
// timer is not started for a kind of data nobody asks for.
void OnboardStatusManagerPrivate::scheduleTimer(QTimer &timer, bool pending, int (OnboardStatus::*interval)() const,
                                                bool force, const char *label)
{
    // The answer to the running request calls scheduleUpdate(false), which sets the timer then. A
    // forced call made meanwhile has no effect of its own.
    if (pending) {
        return;
    }
    std::optional<int> seconds;
    for (const auto frontend : frontends) {
        const int value = (frontend->*interval)();
        if (value > 0 && (!seconds || value < *seconds)) {
            seconds = value;
        }
    }
    if (timer.isActive()) {
        // A running timer is never pushed further out.
        const int remaining = timer.remainingTime() / 1000;
        // With 4 seconds left and an interval of 10, the timer restarts at 4. After a forced start
        // 0 is left, so an unforced call that follows does not delay that poll.
        seconds = seconds ? std::min(*seconds, remaining) : remaining;
    } else if (!seconds) {
        return;
    }
    qCDebug(onboardLogCategory) << label << *seconds << force;
    // Multiplied in 64 bits and capped, because the timer takes an int of milliseconds: 3,000,000
    // seconds would be 3,000,000,000 ms, above INT_MAX.
    timer.start(force ? 0 : int(std::min<qint64>(qint64(*seconds) * 1000, INT_MAX)));
}

void OnboardStatusManagerPrivate::scheduleUpdate(bool force)
{
    // Without a portal to ask or a frontend to ask for it, both timers stop. Setting a backend
    // does not start them, so a call of this method has to follow.
    if (!backend || frontends.empty()) {
        positionTimer.stop();
        journeyTimer.stop();
        return;
    }
    scheduleTimer(positionTimer, positionRequestPending, &OnboardStatus::positionUpdateInterval, force,
                  "next position update:");
    scheduleTimer(journeyTimer, journeyRequestPending, &OnboardStatus::journeyUpdateInterval, force,
                  "next journey update:");
}

void OnboardStatusManagerPrivate::setStatus(OnboardStatus::Status newStatus)
{
    if (status == newStatus) {
        return;
    }
    status = newStatus;
    // Cleared before the signal goes out, so that listeners reading the position or journey in
    // response no longer see those of the vehicle just left.
    if (status != OnboardStatus::Onboard) {
        previousPosition = {};
        currentPosition = {};
        journey = {};
    }
    Q_EMIT q->statusChanged();
}

// Takes in the backend's answer, fills in what can be derived from the fix before it, announces
// the result and plans the next poll. A failed fetch arrives here too, as an empty position, and
// replaces the one shown.
void OnboardStatusManagerPrivate::setPosition(const PositionData &position)
{
    // Cleared first, since scheduleUpdate() at the end would otherwise skip the position timer and
    // polling would stop.
    positionRequestPending = false;
    previousPosition = currentPosition;
    currentPosition = position;
    // The speed is derived from the time between two fixes, so a fix without a time gets the time
    // of its arrival.
    if (!currentPosition.timestamp.isValid()) {
        currentPosition.timestamp = QDateTime::currentDateTime();
    }

    // Portals that give no heading or speed: derive them from the previous fix.
    const auto &prev = previousPosition;
    auto &cur = currentPosition;
    const bool coordinatesKnown = !std::isnan(prev.latitude) && !std::isnan(prev.longitude) &&
        !std::isnan(cur.latitude) && !std::isnan(cur.longitude);
    const float distance =
        coordinatesKnown ? Location::distance(cur.latitude, cur.longitude, prev.latitude, prev.longitude) : 0.0f;
    // Over 10 metres or less the direction between two fixes says little, so the heading stays
    // unknown rather than swing about while the vehicle stands.
    if (std::isnan(cur.heading) && coordinatesKnown && distance > 10.0f) {
        const double phi1 = prev.latitude / 180.0 * M_PI;
        const double phi2 = cur.latitude / 180.0 * M_PI;
        const double deltaLambda = (cur.longitude - prev.longitude) / 180.0 * M_PI;
        // The initial great-circle bearing from the previous fix to this one, in radians from -pi
        // to pi, with 0 for north and positive values towards east.
        const double theta =
            std::atan2(std::sin(deltaLambda) * std::cos(phi2),
                       std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(deltaLambda));
        // Brings the angle into 0 to 360 degrees: -90 (west) becomes 270, while 90 (east) becomes
        // 450 and then 90 again.
        cur.heading = float(std::fmod(360.0 + theta * 180.0 / M_PI, 360.0));
    }
    if (std::isnan(cur.speed) && coordinatesKnown) {
        const qint64 seconds = prev.timestamp.secsTo(cur.timestamp);
        // Rules out a division by zero for fixes within the same second and a negative speed for
        // fixes out of order. As an example, 500 metres in 20 seconds give 500 * 3.6 / 20 = 90
        // km/h.
        if (seconds >= 1) {
            cur.speed = float(double(distance) * 3.6 / double(seconds));
        }
    }

    Q_EMIT q->positionChanged();
    scheduleUpdate(false);
}

void OnboardStatusManagerPrivate::setJourney(const Journey &newJourney)
{
    journeyRequestPending = false;
    journey = newJourney;

    // Portals keep showing the last trip for a while after it ended. Judged by the expected arrival, else the
    // scheduled one; a journey without either cannot be judged and is kept.
    if (!OnboardFakeConfig::hasValue()) {
        QDateTime arrival = journey.expectedArrivalTime();
        if (!arrival.isValid()) {
            arrival = journey.scheduledArrivalTime();
        }
        // A trip that arrived at 14:00 is shown until 15:00 and then replaced by an empty journey.
        // Listeners are still notified and polling goes on, so the next trip is picked up.
        if (arrival.isValid() && arrival.addSecs(3600) < QDateTime::currentDateTime()) {
            journey = {};
        }
    }

    Q_EMIT q->journeyChanged();
    scheduleUpdate(false);
}

OnboardStatusManager::OnboardStatusManager(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<OnboardStatusManagerPrivate>(this))
{
    registerResources();
    for (auto timer : {&d->positionTimer, &d->journeyTimer}) {
        // Each answer sets the timer for the next poll, so a slow portal is asked less often
        // instead of being sent overlapping requests.
        timer->setSingleShot(true);
        timer->setTimerType(Qt::VeryCoarseTimer);
    }
    connect(&d->positionTimer, &QTimer::timeout, this, &OnboardStatusManager::requestPosition);
    connect(&d->journeyTimer, &QTimer::timeout, this, &OnboardStatusManager::requestJourney);
    connect(&d->wifiMonitor, &WifiMonitor::statusChanged, this, [this]() { d->wifiUpdated(); });
    connect(&d->wifiMonitor, &WifiMonitor::wifiChanged, this, [this]() { d->wifiUpdated(); });
    // Takes in the Wi-Fi state present at the start. It needs the resources registered above, and
    // it fetches nothing yet, because no frontend is registered.
    d->wifiUpdated();
}

OnboardStatusManager::~OnboardStatusManager() = default;

OnboardStatusManager *OnboardStatusManager::instance()
{
    // Ends with the application object, while its event dispatcher still exists; null afterwards.
    static const bool created = []() {
        // Runs once per process, so a destroyed manager is not created again. The constructor must
        // not lead back to instance(): entering the initialisation of a static variable
        // recursively is undefined behaviour.
        s_instance = new OnboardStatusManager;
        qAddPostRoutine(destroyInstance);
        return true;
    }();
    Q_UNUSED(created);
    return s_instance;
}

OnboardStatus::Status OnboardStatusManager::status() const
{
    return d->status;
}

PositionData OnboardStatusManager::position() const
{
    return d->currentPosition;
}

Journey OnboardStatusManager::journey() const
{
    return d->journey;
}

bool OnboardStatusManager::supportsPosition() const
{
    return d->backend && d->backend->supportsPosition();
}

bool OnboardStatusManager::supportsJourney() const
{
    return d->backend && d->backend->supportsJourney();
}

void OnboardStatusManager::registerFrontend(OnboardStatus *frontend)
{
    qCDebug(onboardLogCategory) << "registering onboard frontend";
    // Any changed interval forces both kinds of poll, not just the one whose interval changed.
    connect(frontend, &OnboardStatus::updateIntervalChanged, this, [this]() { d->scheduleUpdate(true); });
    d->frontends.push_back(frontend);
    d->scheduleUpdate(true);
}

void OnboardStatusManager::unregisterFrontend(OnboardStatus *frontend)
{
    qCDebug(onboardLogCategory) << "unregistering onboard frontend";
    disconnect(frontend, nullptr, this, nullptr);
    auto &frontends = d->frontends;
    const auto it = std::find(frontends.begin(), frontends.end(), frontend);
    // The entry has to go before the frontend does, because scheduleTimer() calls the interval
    // getters through these plain pointers. When the last one leaves, the call below stops both
    // timers.
    if (it != frontends.end()) {
        frontends.erase(it);
    }
    d->scheduleUpdate(false);
}

std::unique_ptr<AbstractOnboardBackend> OnboardStatusManager::createBackend(const QString &id)
{
    QFile f(resourcePrefix + id + QLatin1String(".json"));
    if (!f.open(QFile::ReadOnly)) {
        qCWarning(onboardLogCategory) << "Failed to open onboard API configuration:" << f.errorString() << f.fileName();
        return {};
    }
    // Text that is not a JSON object gives an empty one, which names no backend and so ends in the
    // warning below.
    const auto config = QJsonDocument::fromJson(f.readAll()).object();
    const auto backendName = config.value(QLatin1String("backend")).toString();
    std::unique_ptr<AbstractOnboardBackend> backend;
    if (backendName == QLatin1String("ScriptedRestOnboardBackend")) {
        backend = std::make_unique<ScriptedRestOnboardBackend>();
    } else {
        qCWarning(onboardLogCategory) << "Failed to create onboard API backend:" << backendName;
        return {};
    }

    const auto options = config.value(QLatin1String("options")).toObject();
    // metaObject() is virtual, so this is the concrete backend's property table, and an option's
    // key has to match a property name exactly. Unknown keys are skipped with a warning and the
    // rest still apply.
    const auto mo = backend->metaObject();
    for (auto it = options.begin(); it != options.end(); ++it) {
        const int idx = mo->indexOfProperty(it.key().toUtf8().constData());
        if (idx < 0) {
            qCWarning(onboardLogCategory) << "Unknown backend setting:" << it.key();
            continue;
        }
        mo->property(idx).write(backend.get(), it.value().toVariant());
    }
    return backend;
}

void OnboardStatusManager::requestPosition()
{
    if (!d->backend || d->positionRequestPending) {
        return;
    }
    // Set before the call, because a backend may answer during it. Set afterwards, the flag would
    // undo the reset in setPosition() and block further requests.
    d->positionRequestPending = true;
    d->backend->requestPosition(d->networkAccessManager());
}

void OnboardStatusManager::requestJourney()
{
    if (!d->backend || d->journeyRequestPending) {
        return;
    }
    // The same order as in requestPosition(), here for the reset in setJourney().
    d->journeyRequestPending = true;
    d->backend->requestJourney(d->networkAccessManager());
}

void OnboardStatusManager::requestPermissions()
{
    d->wifiMonitor.requestPermissions();
}
