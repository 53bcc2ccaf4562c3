/*
 * Turns portal answers into positions and journeys by running them through a JavaScript function.
 * The base class fetches an answer, or loads one in fake mode, and passes it to
 * parsePositionData() or parseJourneyData(). Both go through callEntryPoint(), which sets up the
 * engine on first use, and then map the returned script value onto the library's types. Scripts
 * run in the caller's thread while the watchdog timer lives in a second one, so a busy script
 * cannot hold the timer up.
 */
#include "onboardlogging.h"
#include "scriptedrestonboardbackend_p.h"

#include <journeyutil.h>

#include <QFile>
#include <QJSEngine>
#include <QJsonObject>
#include <QTimer>

#include <cmath>
#include <limits>

using namespace Velmora;

namespace {
constexpr int watchdogInterval = 500; // ms
}

ScriptedRestOnboardBackend::ScriptedRestOnboardBackend(QObject *parent)
    : RestOnboardBackend(parent)
{ }

ScriptedRestOnboardBackend::~ScriptedRestOnboardBackend()
{
    // The timer lives in the watchdog thread, which deletes it on its way out.
    if (m_watchdogTimer) {
        m_watchdogTimer->deleteLater();
    }
    // Waiting ensures that no timeout still uses the raw engine pointer when the members are
    // destroyed after this body. If the thread was never started, neither call blocks.
    m_watchdogThread.quit();
    m_watchdogThread.wait();
}

bool ScriptedRestOnboardBackend::supportsPosition() const
{
    return m_positionEndpoint.isValid();
}

bool ScriptedRestOnboardBackend::supportsJourney() const
{
    return m_journeyEndpoint.isValid();
}

QNetworkRequest ScriptedRestOnboardBackend::createPositionRequest() const
{
    return QNetworkRequest(m_positionEndpoint);
}

QNetworkRequest ScriptedRestOnboardBackend::createJourneyRequest() const
{
    return QNetworkRequest(m_journeyEndpoint);
}

void ScriptedRestOnboardBackend::initEngine()
{
    // The engine stays set even when the script cannot be opened, so loading is not retried; later
    // calls then end in the missing entry point warning.
    if (m_engine) {
        return;
    }
    // Only the console: scripts read portal answers and get no file, network or process access.
    m_engine = std::make_unique<QJSEngine>();
    m_engine->installExtensions(QJSEngine::ConsoleExtension);

    m_watchdogThread.start();
    // Created without a parent, because moveToThread() refuses an object that has one.
    m_watchdogTimer = new QTimer;
    m_watchdogTimer->setInterval(watchdogInterval);
    m_watchdogTimer->setSingleShot(true);
    m_watchdogTimer->moveToThread(&m_watchdogThread);
    // Runs in the watchdog thread; the interrupt flag is safe to set from there.
    connect(
        m_watchdogTimer, &QTimer::timeout, m_watchdogTimer,
        [engine = m_engine.get()]() { engine->setInterrupted(true); }, Qt::DirectConnection);

    QFile f(QLatin1String(":/org.zanthe.velmora.onboard/") + m_script);
    if (!f.open(QFile::ReadOnly)) {
        qCWarning(onboardLogCategory) << "Failed to open extractor script" << f.fileName() << f.errorString();
        return;
    }
    const auto result = m_engine->evaluate(QString::fromUtf8(f.readAll()), f.fileName(), 1);
    if (result.isError()) {
        printScriptError(result);
    }
}

QJSValue ScriptedRestOnboardBackend::callEntryPoint(const QString &function, const QJsonValue &response)
{
    initEngine();
    // A timer can only be started and stopped in its own thread, so both are posted; the queue
    // keeps the start ahead of the stop.
    QMetaObject::invokeMethod(
        m_watchdogTimer, [timer = m_watchdogTimer]() { timer->start(); }, Qt::QueuedConnection);
    // The flag stays set after an interrupt and would abort every later call.
    m_engine->setInterrupted(false);

    QJSValue result;
    const auto entryPoint = m_engine->globalObject().property(function);
    if (!entryPoint.isCallable()) {
        qCWarning(onboardLogCategory) << "Script entry point not found!" << function;
    } else {
        result = entryPoint.call({m_engine->toScriptValue(response)});
        if (result.isError()) {
            printScriptError(result);
            // Errors, including that of an interrupted call, become undefined, so callers have a
            // single failure case to check.
            result = QJSValue();
        }
    }

    QMetaObject::invokeMethod(
        m_watchdogTimer, [timer = m_watchdogTimer]() { timer->stop(); }, Qt::QueuedConnection);
    return result;
}

PositionData ScriptedRestOnboardBackend::parsePositionData(const QJsonValue &response)
{
    const auto result = callEntryPoint(m_positionFunction, response);
    PositionData pos;
    if (result.isUndefined()) {
        return pos;
    }
    // A missing timestamp reads as the text "undefined", which does not parse and leaves the time
    // invalid.
    pos.timestamp = QDateTime::fromString(result.property(QStringLiteral("timestamp")).toString(), Qt::ISODate);
    pos.latitude = toNumber(result.property(QStringLiteral("latitude")));
    pos.longitude = toNumber(result.property(QStringLiteral("longitude")));
    pos.speed = toNumber(result.property(QStringLiteral("speed")));
    pos.heading = toNumber(result.property(QStringLiteral("heading")));
    pos.altitude = toNumber(result.property(QStringLiteral("altitude")));
    return pos;
}

Journey ScriptedRestOnboardBackend::parseJourneyData(const QJsonValue &response)
{
    const auto result = callEntryPoint(m_journeyFunction, response);
    if (result.isUndefined()) {
        return {};
    }
    // Anything but an object becomes an empty JSON object here.
    auto journey = Journey::fromJson(QJsonValue::fromVariant(result.toVariant()).toObject());

    // Train portals list the stops only: the first and last one are the section's ends.
    auto sections = journey.takeSections();
    for (auto &section : sections) {
        auto stops = section.takeIntermediateStops();
        auto first = stops.begin();
        // Ends the script has set itself are kept. With neither end set, stops A, B, C become
        // departure A, arrival C and intermediate stop B; a single stop A becomes the departure
        // and the arrival stays empty.
        if (section.from().isEmpty() && first != stops.end()) {
            section.setDeparture(*first);
            ++first;
        }
        auto last = stops.end();
        if (section.to().isEmpty() && first != last) {
            --last;
            section.setArrival(*last);
        }
        section.setIntermediateStops(
            std::vector<Stopover>(std::make_move_iterator(first), std::make_move_iterator(last)));
    }
    journey.setSections(std::move(sections));
    // Comes after the sections are put back, so that it works on their final departures and
    // arrivals.
    JourneyUtil::propagateTimeZones(journey);
    return journey;
}

void ScriptedRestOnboardBackend::printScriptError(const QJSValue &error) const
{
    qCWarning(onboardLogCategory).nospace().noquote()
        << "JS ERROR: " << m_script << ":" << error.property(QStringLiteral("lineNumber")).toInt() << ": "
        << error.toString();
}

double ScriptedRestOnboardBackend::toNumber(const QJSValue &value)
{
    // The type is checked first because JavaScript's own conversion turns null and "" into 0, a
    // plausible coordinate. Here "12.5" gives 12.5, while "12,5" and "" give NaN.
    if (value.isNumber()) {
        return value.toNumber();
    }
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().toDouble(&ok);
        return ok ? number : std::numeric_limits<double>::quiet_NaN();
    }
    return std::numeric_limits<double>::quiet_NaN();
}
