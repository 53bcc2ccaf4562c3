#ifndef VELMORA_SCRIPTEDRESTONBOARDBACKEND_P_H
#define VELMORA_SCRIPTEDRESTONBOARDBACKEND_P_H

#include "restonboardbackend.h"

#include <QJSValue>
#include <QThread>
#include <QUrl>

#include <memory>

class QJSEngine;
class QTimer;

namespace Velmora {

/** A portal read by GET requests to configured endpoints, whose answers an embedded extraction script
 *  turns into positions and journeys.
 *
 *  The script (a file in ":/org.zanthe.velmora.onboard/") defines global functions; each entry function
 *  gets the parsed answer and returns an object with "latitude", "longitude", "speed" (km/h), "heading",
 *  "altitude" (m) and "timestamp" (ISO 8601), or a journey in its JSON form. A watchdog in a thread of its
 *  own interrupts a call that runs longer than 500 ms.
 */
class ScriptedRestOnboardBackend : public RestOnboardBackend
{
    Q_OBJECT
    /** Invalid when the portal reports no position. */
    Q_PROPERTY(QUrl positionEndpoint MEMBER m_positionEndpoint)
    /** Invalid when the portal reports no journey. */
    Q_PROPERTY(QUrl journeyEndpoint MEMBER m_journeyEndpoint)
    /** File name of the extraction script inside ":/org.zanthe.velmora.onboard/". */
    Q_PROPERTY(QString script MEMBER m_script)
    Q_PROPERTY(QString positionFunction MEMBER m_positionFunction)
    Q_PROPERTY(QString journeyFunction MEMBER m_journeyFunction)

public:
    explicit ScriptedRestOnboardBackend(QObject *parent = nullptr);
    ~ScriptedRestOnboardBackend() override;

    bool supportsPosition() const override;
    bool supportsJourney() const override;

    QNetworkRequest createPositionRequest() const override;
    QNetworkRequest createJourneyRequest() const override;
    PositionData parsePositionData(const QJsonValue &response) override;
    Journey parseJourneyData(const QJsonValue &response) override;

private:
    void initEngine();
    /** Runs the global function @p function on @p response under the watchdog; undefined (with a warning)
     *  when it does not exist or fails. */
    QJSValue callEntryPoint(const QString &function, const QJsonValue &response);
    void printScriptError(const QJSValue &error) const;
    /** A number as it is, a string parsed as a decimal number, NaN for anything else. */
    static double toNumber(const QJSValue &value);

    QUrl m_positionEndpoint;
    QUrl m_journeyEndpoint;
    QString m_script;
    QString m_positionFunction;
    QString m_journeyFunction;

    std::unique_ptr<QJSEngine> m_engine;
    QThread m_watchdogThread;
    QTimer *m_watchdogTimer = nullptr;
};

} // namespace Velmora

#endif // VELMORA_SCRIPTEDRESTONBOARDBACKEND_P_H
