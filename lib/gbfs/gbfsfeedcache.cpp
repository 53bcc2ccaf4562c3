#include "gbfsfeedcache.h"

#include "cache.h"
#include "logging.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>

using namespace Velmora;

namespace {

/** Shortest time a stored feed counts as current, in seconds: five days, five minutes for the real-time
 *  feeds, whatever their own "ttl" says.
 */
qint64 minimumTimeToLive(GBFS::FileType type)
{
    switch (type) {
    case GBFS::StationStatus:
    case GBFS::FreeBikeStatus:
        return 300;
    default:
        return 432000;
    }
}

/** Files are current up to and including the second they expire in. */
bool isExpired(const QDateTime &expiry, const QDateTime &now)
{
    return expiry.toSecsSinceEpoch() < now.toSecsSinceEpoch();
}

} // namespace

GBFSFeedCache::GBFSFeedCache(const QString &systemId)
    : m_systemId(systemId)
{ }

QString GBFSFeedCache::systemId() const
{
    return m_systemId;
}

void GBFSFeedCache::setSystemId(const QString &systemId)
{
    m_systemId = systemId;
}

bool GBFSFeedCache::isValid() const
{
    return GBFS::isValidSystemId(m_systemId);
}

QString GBFSFeedCache::feedRoot()
{
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (root.isEmpty()) {
        return {};
    }
    return root + QLatin1String("/org.zanthe.velmora/gbfs/feeds/");
}

QString GBFSFeedCache::feedFilePath(GBFS::FileType type) const
{
    const QString root = feedRoot();
    const auto name = GBFS::fileName(type);
    if (!isValid() || root.isEmpty() || name.isEmpty()) {
        return {};
    }
    const QString dir = root + m_systemId;
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QLatin1String(".json");
}

bool GBFSFeedCache::hasCurrentFeed(GBFS::FileType type) const
{
    const QString path = feedFilePath(type);
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    return info.exists() && !isExpired(info.lastModified(), QDateTime::currentDateTimeUtc());
}

void GBFSFeedCache::store(GBFS::FileType type, const QJsonDocument &doc) const
{
    const QString path = feedFilePath(type);
    if (path.isEmpty()) {
        return;
    }
    if (!GBFS::writeFile(path, doc.toJson(QJsonDocument::Compact))) {
        return;
    }

    QFile file(path);
    const qint64 ttl = doc.object().value(QLatin1String("ttl")).toInt(0);
    // Reopened without truncating: the time is set last, so that no later write resets it.
    if (file.open(QFile::WriteOnly | QFile::Append)) {
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(std::max(ttl, minimumTimeToLive(type))),
                         QFileDevice::FileModificationTime);
        file.close();
    }
}

QJsonDocument GBFSFeedCache::load(GBFS::FileType type) const
{
    const QString path = feedFilePath(type);
    if (path.isEmpty()) {
        return {};
    }
    QFile file(path);
    if (!file.open(QFile::ReadOnly)) {
        qCWarning(libraryLogCategory) << file.errorString() << file.fileName();
        return {};
    }
    return QJsonDocument::fromJson(file.readAll());
}

void GBFSFeedCache::expire()
{
    const QString root = feedRoot();
    if (!root.isEmpty()) {
        expireDirectory(root);
    }
}

void GBFSFeedCache::expireDirectory(const QString &path)
{
    // The same layout rule as the response cache: a file's modification time is its expiry.
    Cache::expireDirectory(path);
}
