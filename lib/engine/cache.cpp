#include "cache.h"
#include "attributionlistutil.h"
#include "logging.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

using namespace Velmora;

namespace {

constexpr QLatin1String LocationKind("location");
constexpr QLatin1String DepartureKind("departure");
constexpr QLatin1String JourneyKind("journey");
constexpr QLatin1String VehicleKind("vehicle");

constexpr QLatin1String EntrySuffix(".json");
constexpr QLatin1String AttributionSuffix(".attribution");

QString basePath()
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (root.isEmpty()) {
        // Without a cache location the path would be absolute from "/", which is nowhere to write to.
        return {};
    }
    return root + QLatin1String("/org.zanthe.velmora/backends/");
}

/** Whether @p c would change the meaning of a path or is not representable in a file name. "%" is
 *  included so that the encoding stays reversible and distinct names never share an entry.
 */
constexpr bool isUnsafeInFileName(char16_t c)
{
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == u'/' || c == u'\\' || c == u'%';
}

void appendPercentEncoded(QString &out, unsigned char byte)
{
    constexpr char hex[] = "0123456789ABCDEF";
    out += QLatin1Char('%');
    out += QLatin1Char(hex[byte >> 4]);
    out += QLatin1Char(hex[byte & 0xf]);
}

/** @p name as one path component that cannot leave its directory. Ordinary names come back unchanged
 *  (and unallocated), so existing entries stay valid.
 */
QString fileNameComponent(const QString &name)
{
    if (name == QLatin1String(".")) {
        return QStringLiteral("%2E");
    }
    if (name == QLatin1String("..")) {
        return QStringLiteral("%2E%2E");
    }
    const auto unsafe =
        std::find_if(name.cbegin(), name.cend(), [](QChar c) { return isUnsafeInFileName(c.unicode()); });
    if (unsafe == name.cend()) {
        return name;
    }

    QString out;
    out.reserve(name.size() + 16);
    out.append(name.constData(), unsafe - name.cbegin());
    for (auto it = unsafe; it != name.cend(); ++it) {
        const char16_t c = it->unicode();
        if (!isUnsafeInFileName(c)) {
            out += *it;
        } else if (c < 0x80) {
            appendPercentEncoded(out, static_cast<unsigned char>(c));
        } else {
            // C1 control characters: their UTF-8 form, as in URLs
            appendPercentEncoded(out, static_cast<unsigned char>(0xc0 | (c >> 6)));
            appendPercentEncoded(out, static_cast<unsigned char>(0x80 | (c & 0x3f)));
        }
    }
    return out;
}

/** The entry directory with a trailing "/", or an empty string when nothing may be stored for these
 *  arguments.
 */
QString entryDirectory(const QString &backendId, QLatin1String kind)
{
    if (backendId.isEmpty()) {
        return {};
    }
    const QString base = basePath();
    if (base.isEmpty()) {
        return {};
    }
    return base + fileNameComponent(backendId) + QLatin1Char('/') + kind + QLatin1Char('/');
}

/** Entries are valid up to and including the second they expire in. */
bool isExpired(const QDateTime &expiry, const QDateTime &now)
{
    return expiry.toSecsSinceEpoch() < now.toSecsSinceEpoch();
}

/** Replaces @p path atomically with @p content and gives it @p expiry as modification time. */
void writeFile(const QString &path, const QByteArray &content, const QDateTime &expiry)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCDebug(libraryLogCategory) << "Failed to write cache entry:" << path << file.errorString();
        return;
    }
    file.write(content);
    // The expiry goes onto the new file before it replaces the old one; a later write would reset it.
    file.flush();
    file.setFileTime(expiry, QFileDevice::FileModificationTime);
    if (!file.commit()) {
        qCDebug(libraryLogCategory) << "Failed to write cache entry:" << path << file.errorString();
    }
}

QDateTime expiryTime(std::chrono::seconds ttl)
{
    return QDateTime::currentDateTimeUtc().addSecs(ttl.count());
}

void addPositiveEntry(const QString &backendId, QLatin1String kind, const QString &cacheKey, const QJsonArray &data,
                      const std::vector<Attribution> &attributions, std::chrono::seconds ttl)
{
    const QString dir = entryDirectory(backendId, kind);
    if (dir.isEmpty() || cacheKey.isEmpty() || !QDir().mkpath(dir)) {
        return;
    }
    const QString fileBase = dir + fileNameComponent(cacheKey);
    const QDateTime expiry = expiryTime(ttl);
    writeFile(fileBase + EntrySuffix, QJsonDocument(data).toJson(QJsonDocument::Indented), expiry);
    // Without attributions an attribution file of an earlier entry of this key stays as it is.
    if (!attributions.empty()) {
        writeFile(fileBase + AttributionSuffix,
                  QJsonDocument(Attribution::toJson(attributions)).toJson(QJsonDocument::Indented), expiry);
    }
}

void addNegativeEntry(const QString &backendId, QLatin1String kind, const QString &cacheKey, std::chrono::seconds ttl)
{
    const QString dir = entryDirectory(backendId, kind);
    if (dir.isEmpty() || cacheKey.isEmpty() || !QDir().mkpath(dir)) {
        return;
    }
    writeFile(dir + fileNameComponent(cacheKey) + EntrySuffix, QByteArray(), expiryTime(ttl));
}

/** Reads the JSON array in @p file; false when the content is not one. */
bool readArray(QFile &file, QJsonArray &array)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        return false;
    }
    array = doc.array();
    return true;
}

template<typename T>
CacheEntry<T> lookup(const QString &backendId, QLatin1String kind, const QString &cacheKey)
{
    CacheEntry<T> entry;
    const QString dir = entryDirectory(backendId, kind);
    if (dir.isEmpty() || cacheKey.isEmpty()) {
        return entry;
    }
    const QString fileBase = dir + fileNameComponent(cacheKey);

    QFile file(fileBase + EntrySuffix);
    if (!file.open(QIODevice::ReadOnly)) {
        return entry;
    }
    if (isExpired(file.fileTime(QFileDevice::FileModificationTime), QDateTime::currentDateTimeUtc())) {
        qDebug() << "expiring cache entry" << file.fileName();
        file.close();
        file.remove();
        return entry;
    }
    if (file.size() == 0) {
        entry.type = CacheHitType::NegativeHit;
        return entry;
    }

    QJsonArray data;
    if (!readArray(file, data)) {
        // A broken (e.g. half-written) file must not stand in for the backend's results until it expires.
        qCDebug(libraryLogCategory) << "Removing unreadable cache entry:" << file.fileName();
        file.close();
        file.remove();
        return entry;
    }
    entry.type = CacheHitType::PositiveHit;
    entry.data = T::fromJson(data);

    QFile attributionFile(fileBase + AttributionSuffix);
    QJsonArray attributions;
    if (attributionFile.open(QIODevice::ReadOnly) && readArray(attributionFile, attributions)) {
        entry.attributions = Attribution::fromJson(attributions);
    }
    return entry;
}

void expireDirectory(const QString &path)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDir dir(path);
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot |
                                               QDir::Hidden | QDir::System,
                                           QDir::Unsorted);
    for (const QFileInfo &info : entries) {
        if (info.isSymLink()) {
            // Broken links come through the System filter; a link's target is none of the cache's business.
            continue;
        }
        if (info.isDir()) {
            const QString subPath = info.absoluteFilePath();
            expireDirectory(subPath);
            if (QDir(subPath).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
                qCDebug(libraryLogCategory) << "removing empty cache directory" << info.fileName();
                dir.rmdir(info.fileName());
            }
        } else if (info.isFile() && isExpired(info.lastModified(), now)) {
            qCDebug(libraryLogCategory) << "removing expired cache entry" << info.absoluteFilePath();
            QFile::remove(info.absoluteFilePath());
        }
    }
}

} // namespace

void Cache::addLocationCacheEntry(const QString &backendId, const QString &cacheKey, const std::vector<Location> &data,
                                  const std::vector<Attribution> &attributions, std::chrono::seconds ttl)
{
    addPositiveEntry(backendId, LocationKind, cacheKey, Location::toJson(data), attributions, ttl);
}

void Cache::addNegativeLocationCacheEntry(const QString &backendId, const QString &cacheKey, std::chrono::seconds ttl)
{
    addNegativeEntry(backendId, LocationKind, cacheKey, ttl);
}

CacheEntry<Location> Cache::lookupLocation(const QString &backendId, const QString &cacheKey)
{
    return lookup<Location>(backendId, LocationKind, cacheKey);
}

void Cache::addNegativeDepartureCacheEntry(const QString &backendId, const QString &cacheKey, std::chrono::seconds ttl)
{
    addNegativeEntry(backendId, DepartureKind, cacheKey, ttl);
}

CacheEntry<Stopover> Cache::lookupDeparture(const QString &backendId, const QString &cacheKey)
{
    return lookup<Stopover>(backendId, DepartureKind, cacheKey);
}

void Cache::addNegativeJourneyCacheEntry(const QString &backendId, const QString &cacheKey, std::chrono::seconds ttl)
{
    addNegativeEntry(backendId, JourneyKind, cacheKey, ttl);
}

CacheEntry<Journey> Cache::lookupJourney(const QString &backendId, const QString &cacheKey)
{
    return lookup<Journey>(backendId, JourneyKind, cacheKey);
}

void Cache::addVehicleLayoutCacheEntry(const QString &backendId, const QString &cacheKey, const Stopover &data,
                                       const std::vector<Attribution> &attributions, std::chrono::seconds ttl)
{
    addPositiveEntry(backendId, VehicleKind, cacheKey, QJsonArray({Stopover::toJson(data)}), attributions, ttl);
}

void Cache::addNegativeVehicleLayoutCacheEntry(const QString &backendId, const QString &cacheKey,
                                               std::chrono::seconds ttl)
{
    addNegativeEntry(backendId, VehicleKind, cacheKey, ttl);
}

CacheEntry<Stopover> Cache::lookupVehicleLayout(const QString &backendId, const QString &cacheKey)
{
    return lookup<Stopover>(backendId, VehicleKind, cacheKey);
}

void Cache::expireDirectory(const QString &path)
{
    ::expireDirectory(path);
}

void Cache::expire()
{
    const QString base = basePath();
    if (!base.isEmpty() && QFileInfo::exists(base)) {
        expireDirectory(base);
    }
}

void Cache::allCachedAttributions(std::vector<Attribution> &attributions)
{
    const QString base = basePath();
    if (base.isEmpty()) {
        return;
    }
    QDirIterator it(base, {QStringLiteral("*.attribution")}, QDir::Files | QDir::NoSymLinks | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QJsonArray array;
        if (file.open(QIODevice::ReadOnly) && readArray(file, array)) {
            AttributionListUtil::merge(attributions, Attribution::fromJson(array));
        }
    }
}
