#ifndef VELMORA_GBFSFEEDCACHE_H
#define VELMORA_GBFSFEEDCACHE_H

#include "gbfs.h"
#include "velmora_export.h"

#include <QJsonDocument>
#include <QString>

namespace Velmora {

/** The last copy of each feed of one GBFS system, on disk.
 *
 *  Feeds live below the generic cache location in "org.zanthe.velmora/gbfs/feeds/<system id>/", one
 *  compact JSON file per feed type. A file's modification time is the moment it expires: the feed's own
 *  "ttl", but at least a minimum per type, after it was stored. expire() removes what has expired.
 */
class VELMORA_EXPORT GBFSFeedCache
{
public:
    explicit GBFSFeedCache(const QString &systemId = {});

    QString systemId() const;
    void setSystemId(const QString &systemId);

    /** The system id can name a cache directory (GBFS::isValidSystemId); nothing is read or written
     *  otherwise.
     */
    bool isValid() const;

    /** The path of the file of @p type; creates the system's directory. Empty for an invalid cache. */
    QString feedFilePath(GBFS::FileType type) const;
    /** There is a file of @p type that has not expired yet (its expiry second has not passed). */
    bool hasCurrentFeed(GBFS::FileType type) const;
    /** Writes @p doc as the feed of @p type and sets its expiry. */
    void store(GBFS::FileType type, const QJsonDocument &doc) const;
    /** The stored feed of @p type; a null document when there is none or it is no JSON. */
    QJsonDocument load(GBFS::FileType type) const;

    /** Removes every expired feed file, and directories that are left empty, of all systems. */
    static void expire();
    /** The directory holding the systems' directories, ending in "/"; empty without a cache location. */
    static QString feedRoot();

private:
    static void expireDirectory(const QString &path);

    QString m_systemId;
};

} // namespace Velmora

#endif // VELMORA_GBFSFEEDCACHE_H
