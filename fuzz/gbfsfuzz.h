#ifndef VELMORA_GBFSFUZZ_H
#define VELMORA_GBFSFUZZ_H

#include "fuzznetwork.h"

#include <gbfsbackend.h>
#include <gbfsfeedcache.h>
#include <gbfsservice.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRectF>
#include <QStandardPaths>

namespace Velmora {
namespace Fuzz {

/** The made-up system the GBFS targets work on, around a point in the Atlantic that no embedded system
 *  covers, with its feeds below https://gbfs.fuzz.example/.
 */
inline GBFSService gbfsService()
{
    GBFSService service;
    service.discoveryUrl = QUrl(QStringLiteral("https://gbfs.fuzz.example/gbfs.json"));
    service.systemId = QStringLiteral("fuzz");
    service.boudingBox = QRectF(-31.0, -1.0, 2.0, 2.0);
    return service;
}

/** Shared vehicles around the system's centre, as an application asks for them. */
inline LocationRequest gbfsRequest()
{
    LocationRequest request;
    request.setCoordinate(0.0f, -30.0f);
    request.setTypes(Location::RentedVehicleStation | Location::RentedVehicle);
    request.setMaximumDistance(1000000);
    return request;
}

/** Where the feed cache and the service repository keep their files, ending in "/". */
inline QString gbfsCacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
        QLatin1String("/org.zanthe.velmora/gbfs/");
}

/** Removes every stored feed and service file. */
inline void clearGbfsFiles()
{
    QDir(gbfsCacheDirectory()).removeRecursively();
}

/** Writes a file as an earlier update stored it, current for a day (a feed file's time is its expiry). */
inline void writeStoredFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write a stored file");
    file.write(content);
    file.setFileTime(QDateTime::currentDateTimeUtc().addDays(1), QFileDevice::FileModificationTime);
}

/** The location query of the GBFS backend, on the made-up system only. */
inline void queryGbfs(QNetworkAccessManager &nam)
{
    // One backend for the run: each one schedules a sweep of the feed cache.
    static const GBFSBackend backend;
    auto &services = GBFSServiceRepository::services();
    services.clear();
    services.push_back(gbfsService());
    runQuery(backend, &GBFSBackend::queryLocation, gbfsRequest(), nam);
}

} // namespace Fuzz
} // namespace Velmora

#endif // VELMORA_GBFSFUZZ_H
