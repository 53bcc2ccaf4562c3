#ifndef VELMORA_OPERATORSTATIONS_P_H
#define VELMORA_OPERATORSTATIONS_P_H

#include "abstractbackend.h"
#include "asynctask.h"
#include "attribution.h"
#include "journey.h"
#include "reply.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <vector>

namespace Velmora {

class JourneyReply;

/** What the railway operator backends share around their station lists. */
namespace OperatorStations {

/** The stations of the embedded railway station file (OpenStreetMap data); every element is one station.
 *  The file is part of the library: when it cannot be read, the process stops.
 */
QJsonArray readStationFile();

/** A time of day of an operator's timetable ("hh:mm", seconds optional) on @p date in @p zone; moved to
 *  the next day when it lies before a valid @p reference. Invalid when the text is no time.
 */
QDateTime parseTimeOfDay(const QString &time, QDate date, const QTimeZone &zone, const QDateTime &reference = {});

/** The reference of the next parseTimeOfDay() of a stop sequence: an unreadable time must not undo the
 *  day roll-over of the times after it.
 */
inline void advanceReference(QDateTime &reference, const QDateTime &time)
{
    if (time.isValid()) {
        reference = time;
    }
}

/** Reads an operator's answer into @p document. An answer that is no JSON at all (an empty body, a page of
 *  HTML, a cut-off document) is no empty result: false, with @p errorMessage saying why.
 */
bool readJsonAnswer(const QByteArray &data, QJsonDocument &document, QString &errorMessage);

/** readJsonAnswer() for the answer to a journey search: an unreadable one ends the query with UnknownError,
 *  not as "no journeys", which would be remembered as an empty result.
 */
bool readJourneyAnswer(const AbstractBackend *backend, JourneyReply *reply, const QByteArray &data,
                       QJsonDocument &document);

/** The journeys of one search whose details come in answers of their own. */
struct JourneySearch
{
    std::vector<Journey> journeys;
    /** Of the first detail request that failed. */
    QString errorString;
    Reply::Error error = Reply::NoError;

    void noteError(const QString &errorText, Reply::Error code = Reply::NetworkError)
    {
        if (errorString.isEmpty()) {
            errorString = errorText;
            error = code;
        }
    }
};

/** Ends a journey query with the journeys that arrived, credited to @p attributions; when none did but a
 *  request for details failed (@p errorString), with @p error and that text instead.
 */
void deliverJourneys(const AbstractBackend *backend, JourneyReply *reply, std::vector<Journey> &&journeys,
                     const QString &errorString, std::vector<Attribution> &&attributions,
                     Reply::Error error = Reply::NetworkError);

/** Credit for the station file's data. */
Attribution openStreetMapAttribution();

/** The download of an operator's station list. Its owner emits finished() once the list was read;
 *  errorString then says why no station data could be loaded, and is empty on success.
 */
class StationListTask : public AsyncTask<void>
{
public:
    using AsyncTask<void>::AsyncTask;

    QString errorString;
};

/** Ends @p task: emits finished() with @p errorString as outcome. A failed task is forgotten and deleted,
 *  so that the next query starts a new download.
 */
void finishStationListTask(QPointer<StationListTask> &current, StationListTask *task, const QString &errorString);

/** readJsonAnswer() for a station list: an unreadable one ends @p task with the reader's message. */
bool readStationListAnswer(const QByteArray &data, QJsonDocument &document, QPointer<StationListTask> &current,
                           StationListTask *task);

/** Disconnects the waiting queries from the task of a backend that goes away, so none runs on it. */
void abandonStationListTask(const QPointer<StationListTask> &current);

/** Makes one query wait for @p task. @p rerun runs the query again, once: when the task finished with the
 *  station data loaded, or when the task was deleted before it finished (it belonged to another query's
 *  reply). When the task failed, the query ends with NetworkError instead. Bound to @p reply.
 */
template<typename ReplyT, typename Rerun>
void waitForStationList(StationListTask *task, const AbstractBackend *backend, ReplyT *reply, Rerun rerun)
{
    auto done = std::make_shared<bool>(false);
    QObject::connect(task, &AbstractAsyncTask::finished, reply, [task, backend, reply, rerun, done]() {
        if (*done) {
            return;
        }
        *done = true;
        if (task->errorString.isEmpty()) {
            rerun();
        } else {
            reply->reportBackendError(backend, Reply::NetworkError, task->errorString);
        }
    });
    QObject::connect(task, &QObject::destroyed, reply, [rerun, done]() {
        if (*done) {
            return;
        }
        *done = true;
        rerun();
    });
}

} // namespace OperatorStations
} // namespace Velmora

#endif // VELMORA_OPERATORSTATIONS_P_H
