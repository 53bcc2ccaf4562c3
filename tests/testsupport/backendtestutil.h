#ifndef VELMORA_TEST_BACKENDTESTUTIL_H
#define VELMORA_TEST_BACKENDTESTUTIL_H

#include <line.h>
#include <location.h>
#include <reply.h>
#include <route.h>
#include <stopover.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace Velmora {
namespace Test {

/** A typed reply (LocationReply, StopoverReply, JourneyReply, ...) for calling one backend's query
 *  operation directly, as the Manager drives it: the pending count is set once the query was started.
 */
template<typename Base>
class BackendTestReply : public Base
{
public:
    template<typename Request>
    explicit BackendTestReply(const Request &request)
        : Base(request, nullptr)
    { }
    using Reply::setPendingQueryCount;

    /** Sets the count of one started query and waits for finished(), at most @p timeoutMs. */
    bool waitForFinished(int timeoutMs = 5000)
    {
        QSignalSpy spy(this, &Reply::finished);
        setPendingQueryCount(1);
        return spy.wait(timeoutMs);
    }
};

/** Query items in order, as RecordedRequest::query().queryItems() gives them. */
using QueryItems = QList<QPair<QString, QString>>;

inline QueryItems queryItems(std::initializer_list<std::pair<const char *, QString>> items)
{
    QueryItems result;
    for (const auto &[key, value] : items) {
        result.push_back({QLatin1String(key), value});
    }
    return result;
}

inline Location coordinateLocation(float latitude, float longitude)
{
    Location location;
    location.setCoordinate(latitude, longitude);
    return location;
}

inline Location namedLocation(const QString &name)
{
    Location location;
    location.setName(name);
    return location;
}

/** The train ICE 599 leaving the station "Hbf" (@p ibnr, at @p latitude, @p longitude) on 15 March 2024 at
 *  10:00 UTC: the departure the vehicle-layout tests ask about.
 */
inline Stopover ice599Departure(float latitude, float longitude, const QString &ibnr)
{
    Location station;
    station.setName(QStringLiteral("Hbf"));
    station.setCoordinate(latitude, longitude);
    station.setIdentifier(QStringLiteral("ibnr"), ibnr);
    Line line;
    line.setName(QStringLiteral("ICE 599"));
    Route route;
    route.setLine(line);
    Stopover stopover;
    stopover.setStopPoint(station);
    stopover.setRoute(route);
    stopover.setScheduledDepartureTime(QDateTime(QDate(2024, 3, 15), QTime(10, 0), Qt::UTC));
    return stopover;
}

/** Removes every response cache entry of this test. */
inline void clearCache()
{
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).removeRecursively();
}

/** When the location cache entry of @p backendId for @p cacheKey expires; invalid when there is none. */
inline QDateTime locationCacheExpiry(const QString &backendId, const QString &cacheKey)
{
    return QFileInfo(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                     QLatin1String("/org.zanthe.velmora/backends/") + backendId + QLatin1String("/location/") +
                     cacheKey + QLatin1String(".json"))
        .lastModified();
}

/** Runs @p program to its end; false, with its output logged, when it fails. */
inline bool runTool(const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << process.readAll();
        return false;
    }
    return true;
}

} // namespace Test
} // namespace Velmora

#endif // VELMORA_TEST_BACKENDTESTUTIL_H
