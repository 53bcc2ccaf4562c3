#ifndef VELMORA_GBFS_H
#define VELMORA_GBFS_H

#include "velmora_export.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1String>
#include <QString>

class QUrl;

namespace Velmora {

/** Names and readers of the GBFS (General Bikeshare Feed) files. */
namespace GBFS {

/** The GBFS files the library knows. The values name the rows of the feed-name table and the files of
 *  the feed cache, so they must stay stable.
 */
enum FileType : int {
    Discovery = 0,
    SystemInformation = 1,
    StationInformation = 2,
    StationStatus = 3,
    /** Free-floating vehicles: "free_bike_status" up to 2.x, "vehicle_status" from 3.0 on. */
    FreeBikeStatus = 4,
    Versions = 5,
    VehicleTypes = 6,
    GeofencingZones = 7,
    SystemHours = 8,
    SystemCalendar = 9,
    SystemRegions = 10,
    SystemPricingPlans = 11,
    SystemAlerts = 12,
    UnknownFileType = 13,
};

/** The canonical feed name of @p type ("gbfs", "system_information", ...), also the base name of its
 *  cache file; empty for UnknownFileType.
 */
VELMORA_EXPORT QLatin1String fileName(FileType type);
/** The type of the feed named @p name: an exact match, or for a name ending in ".json" the first
 *  table row beginning with the name without that suffix; UnknownFileType otherwise.
 */
VELMORA_EXPORT FileType fileTypeForName(const QString &name);

/** The object under the top-level "data" key, or the top-level object when "data" is no object. */
VELMORA_EXPORT QJsonObject dataObject(const QJsonDocument &doc);
/** The value of @p key in dataObject(). */
VELMORA_EXPORT QJsonValue dataValue(const QJsonDocument &doc, QLatin1String key);

/** A coordinate given as a JSON number or as a string holding one; NaN for anything else. */
VELMORA_EXPORT double readCoordinate(const QJsonValue &value);
/** readCoordinate() of "lat". */
VELMORA_EXPORT double latitude(const QJsonObject &obj);
/** readCoordinate() of "lon". */
VELMORA_EXPORT double longitude(const QJsonObject &obj);

/** An id given as a number (in decimal) or a string; empty for anything else. */
VELMORA_EXPORT QString readId(const QJsonValue &value);
/** A text given as a string, or in the localised form of GBFS 3 (an array of {"text", "language"}),
 *  of which the first entry is taken.
 */
VELMORA_EXPORT QString readText(const QJsonValue &value);

/** Whether @p url may be requested: only http and https URLs are, whatever a feed lists. */
VELMORA_EXPORT bool isFetchableUrl(const QUrl &url);
/** Whether @p systemId can name a directory and a file of the GBFS cache without leaving it: not empty,
 *  not ".", and without "..", "/" or "\".
 */
VELMORA_EXPORT bool isValidSystemId(const QString &systemId);

/** Writes @p data to the file at @p path, created when missing, unless it holds exactly these bytes already:
 *  truncating and rewriting a file makes the file system flush it, which costs more than a whole query
 *  answered from the cache, and the same feeds are stored again on every use. False, with a warning, when
 *  the file cannot be opened for writing.
 */
VELMORA_EXPORT bool writeFile(const QString &path, const QByteArray &data);

} // namespace GBFS
} // namespace Velmora

#endif // VELMORA_GBFS_H
