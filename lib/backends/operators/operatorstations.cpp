/*
 * Holds the steps that station and journey queries share: reading the bundled stations, parsing
 * times and JSON, filling a journey reply and ending a station list download. The end of a
 * download is announced through its task, where an empty error string means success. A failed task
 * is also forgotten, so that a later query can start a new one.
 */
#include "journeyreply.h"
#include "logging.h"
#include "operatorstations_p.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

using namespace Velmora;

QJsonArray OperatorStations::readStationFile()
{
    QFile file(QStringLiteral(":/org.zanthe.velmora/networks/stations/me-rs.json"));
    if (!file.open(QFile::ReadOnly)) {
        qCWarning(libraryLogCategory) << file.errorString();
        // qFatal() ends the program, so the file is never read unopened.
        qFatal("The bundled station data of Velmora can not be read. This is a bug.");
    }
    return QJsonDocument::fromJson(file.readAll()).array();
}

QDateTime OperatorStations::parseTimeOfDay(const QString &time, QDate date, const QTimeZone &zone,
                                           const QDateTime &reference)
{
    const auto timeOfDay = QTime::fromString(time.trimmed(), Qt::TextDate);
    if (!timeOfDay.isValid() || !date.isValid()) {
        return {};
    }
    QDateTime result(date, timeOfDay, zone);
    // A time before the reference is taken to be past midnight: "00:10" after a reference of 23:50
    // moves to the next day. The value is rebuilt from the date instead of adding 24 hours, which
    // keeps the wall-clock time across a clock change.
    if (reference.isValid() && result < reference) {
        result = QDateTime(date.addDays(1), timeOfDay, zone);
    }
    return result;
}

bool OperatorStations::readJsonAnswer(const QByteArray &data, QJsonDocument &document, QString &errorMessage)
{
    QJsonParseError error;
    document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        errorMessage = QLatin1String("Invalid response: ") + error.errorString();
        return false;
    }
    return true;
}

bool OperatorStations::readJourneyAnswer(const AbstractBackend *backend, JourneyReply *reply, const QByteArray &data,
                                         QJsonDocument &document)
{
    QString errorMessage;
    if (!readJsonAnswer(data, document, errorMessage)) {
        reply->reportBackendError(backend, Reply::UnknownError, errorMessage);
        return false;
    }
    return true;
}

void OperatorStations::deliverJourneys(const AbstractBackend *backend, JourneyReply *reply,
                                       std::vector<Journey> &&journeys, const QString &errorString,
                                       std::vector<Attribution> &&attributions, Reply::Error error)
{
    // An error is reported only if there is nothing to show; with at least one journey it is
    // dropped. No journeys and no error is a valid, empty result.
    if (journeys.empty() && !errorString.isEmpty()) {
        reply->reportBackendError(backend, error, errorString);
        return;
    }
    if (!journeys.empty()) {
        AbstractBackend::addAttributions(reply, std::move(attributions));
    }
    reply->appendResults(backend, std::move(journeys));
}

Attribution OperatorStations::openStreetMapAttribution()
{
    Attribution attribution;
    attribution.setName(QStringLiteral("OpenStreetMap®"));
    attribution.setUrl(QUrl(QStringLiteral("https://www.openstreetmap.org/")));
    attribution.setLicense(QStringLiteral("ODbL"));
    attribution.setLicenseUrl(QUrl(QStringLiteral("https://opendatacommons.org/licenses/odbl/")));
    return attribution;
}

void OperatorStations::finishStationListTask(QPointer<StationListTask> &current, StationListTask *task,
                                             const QString &errorString)
{
    // Must be set before the signal, so that directly connected slots can read it.
    task->errorString = errorString;
    Q_EMIT task->finished();
    if (!errorString.isEmpty()) {
        // The pointer may have moved on to another task while the slots ran, and that one must
        // stay.
        if (current == task) {
            current.clear();
        }
        task->deleteLater();
    }
}

bool OperatorStations::readStationListAnswer(const QByteArray &data, QJsonDocument &document,
                                             QPointer<StationListTask> &current, StationListTask *task)
{
    QString errorMessage;
    if (!readJsonAnswer(data, document, errorMessage)) {
        // The task is finished here, so a caller that gets false must return without finishing it
        // again.
        finishStationListTask(current, task, errorMessage);
        return false;
    }
    return true;
}

void OperatorStations::abandonStationListTask(const QPointer<StationListTask> &current)
{
    // The pointer is null if no download was started or its task is already deleted.
    if (current) {
        QObject::disconnect(current, nullptr, nullptr, nullptr);
    }
}
