/*
 * Maps GBFS feed names to file types and back, reads JSON values that feeds write in differing
 * forms, and stores files only when their bytes change. One table serves both directions:
 * fileName() indexes its leading rows by enum value, while fileTypeForName() scans from the top,
 * so row order matters to both. The readers need no check for missing keys, because an undefined
 * JSON value ends as NaN or an empty string.
 */
#include "gbfs.h"
#include "logging.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QUrl>

#include <cmath>
#include <limits>

using namespace Velmora;

namespace {

// One row pairs a feed name with its type. Further rows with the same type are aliases, which
// fileTypeForName() accepts but fileName() does not return.
struct FileTypeName
{
    const char *name;
    GBFS::FileType type;
};

// The canonical names first, in value order (fileName() indexes them), then names seen in the wild.
constexpr FileTypeName fileTypeNames[] = {
    {"gbfs", GBFS::Discovery},
    {"system_information", GBFS::SystemInformation},
    {"station_information", GBFS::StationInformation},
    {"station_status", GBFS::StationStatus},
    {"free_bike_status", GBFS::FreeBikeStatus},
    {"gbfs_versions", GBFS::Versions},
    {"vehicle_types", GBFS::VehicleTypes},
    {"geofencing_zones", GBFS::GeofencingZones},
    {"system_hours", GBFS::SystemHours},
    {"system_calendar", GBFS::SystemCalendar},
    {"system_regions", GBFS::SystemRegions},
    {"system_pricing_plans", GBFS::SystemPricingPlans},
    {"system_alerts", GBFS::SystemAlerts},
    {"vehicles_types", GBFS::VehicleTypes},
    {"system regions", GBFS::SystemRegions},
    // GBFS 3.0 renamed the free-floating vehicle feed.
    {"vehicle_status", GBFS::FreeBikeStatus},
};

constexpr QLatin1String jsonSuffix(".json");

} // namespace

QLatin1String GBFS::fileName(FileType type)
{
    // The upper bound also keeps the alias rows out: UnknownFileType is 13, which as an index
    // would give "vehicles_types".
    if (type < Discovery || type >= UnknownFileType) {
        return {};
    }
    return QLatin1String(fileTypeNames[type].name);
}

GBFS::FileType GBFS::fileTypeForName(const QString &name)
{
    const QByteArray utf8 = name.toUtf8();
    const bool hasSuffix = utf8.endsWith(jsonSuffix.data());
    // The stem stays empty without the suffix, and every name starts with an empty string, so the
    // comparison below must test hasSuffix too.
    const QByteArray stem = hasSuffix ? utf8.left(utf8.size() - jsonSuffix.size()) : QByteArray();
    for (const auto &entry : fileTypeNames) {
        // The row name has to begin with the stem, not the reverse: "gbfs_versions.json" passes
        // over "gbfs" and matches "gbfs_versions". A shortened "system.json" takes the first row
        // that fits, "system_information".
        if (utf8 == entry.name || (hasSuffix && QByteArray(entry.name).startsWith(stem))) {
            return entry.type;
        }
    }
    return UnknownFileType;
}

QJsonObject GBFS::dataObject(const QJsonDocument &doc)
{
    // A document whose top level is an array gives an empty object here, so lookups in it come
    // back undefined.
    const auto top = doc.object();
    const auto data = top.value(QLatin1String("data"));
    return data.isObject() ? data.toObject() : top;
}

QJsonValue GBFS::dataValue(const QJsonDocument &doc, QLatin1String key)
{
    return dataObject(doc).value(key);
}

double GBFS::readCoordinate(const QJsonValue &value)
{
    if (value.isDouble()) {
        return value.toDouble();
    }
    if (value.isString()) {
        bool ok = false;
        const double result = value.toString().toDouble(&ok);
        if (ok) {
            return result;
        }
    }
    // NaN rather than 0, since 0 is a real latitude and longitude.
    return std::numeric_limits<double>::quiet_NaN();
}

double GBFS::latitude(const QJsonObject &obj)
{
    return readCoordinate(obj.value(QLatin1String("lat")));
}

double GBFS::longitude(const QJsonObject &obj)
{
    return readCoordinate(obj.value(QLatin1String("lon")));
}

QString GBFS::readId(const QJsonValue &value)
{
    if (value.isDouble()) {
        // The number 42 and the string "42" give the same id, so feeds that differ in form still
        // match.
        return QString::number(value.toInt());
    }
    return value.toString();
}

QString GBFS::readText(const QJsonValue &value)
{
    if (value.isArray()) {
        // For an empty array at(0) is undefined, and the chain then ends in an empty string.
        return value.toArray().at(0).toObject().value(QLatin1String("text")).toString();
    }
    return value.toString();
}

bool GBFS::isFetchableUrl(const QUrl &url)
{
    // QUrl stores the scheme in lower case, so "HTTPS" passes too. A relative URL has an empty
    // scheme and is refused.
    const auto scheme = url.scheme();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool GBFS::isValidSystemId(const QString &systemId)
{
    // Single dots inside a name are fine: "a.b" passes, "a..b" does not.
    return !systemId.isEmpty() && systemId != QLatin1String(".") && !systemId.contains(QLatin1String("..")) &&
        !systemId.contains(QLatin1Char('/')) && !systemId.contains(QLatin1Char('\\'));
}

bool GBFS::writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // ReadWrite creates a missing file but does not truncate an existing one, so the old bytes are
    // still there to compare.
    if (!file.open(QFile::ReadWrite)) {
        qCWarning(libraryLogCategory) << file.errorString() << file.fileName();
        return false;
    }
    // Comparing sizes first avoids reading the file when the lengths already differ. Reading moves
    // the position to the end, hence the seek before the write.
    if (file.size() == data.size() && file.readAll() == data) {
        return true;
    }
    // Overwritten in place and cut to the new length.
    if (!file.seek(0) || file.write(data) != data.size() || !file.resize(data.size())) {
        qCWarning(libraryLogCategory) << file.errorString() << file.fileName();
    }
    return true;
}
