#ifndef VELMORA_ASSETREPOSITORY_H
#define VELMORA_ASSETREPOSITORY_H

#include "attribution.h"
#include "velmora_export.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace Velmora {

class AssetRepositoryPrivate;

/** Downloads remote images (line and mode logos) one at a time into a local cache directory.
 *
 *  There is one process-wide instance: the first object constructed registers itself and stays registered
 *  until it is destroyed. Replies that wait for assets connect to downloadFinished(), which is emitted
 *  whenever the download queue runs empty.
 *
 *  Each asset is stored under the file name of its URL (the last path segment, percent-decoded). A file of
 *  size 0 marks a permanent failure; such an asset is treated as missing and never downloaded again while
 *  the marker exists. Only HTTPS URLs are downloaded, and redirects to a less safe scheme are not followed.
 */
class VELMORA_EXPORT AssetRepository : public QObject
{
    Q_OBJECT
public:
    explicit AssetRepository(QObject *parent = nullptr);
    ~AssetRepository() override;

    /** The registered process-wide instance, or null when there is none. */
    static AssetRepository *instance();
    /** True when there is no registered instance or its queue is empty.
     *  Meant for code that waits for assets and must not assume an instance exists.
     */
    static bool queueEmpty();

    /** Sets the function that yields the network access manager for downloads; it may return null. */
    void setNetworkAccessManagerProvider(const std::function<QNetworkAccessManager *()> &provider);

    /** A local-file URL of the downloaded asset for @p url, or an empty URL when it is not available
     *  (invalid URL, no usable file name, not downloaded, or failed permanently).
     */
    static QUrl localFile(const QUrl &url);
    /** The directory holding downloaded assets, ending in "/". */
    static QString cacheDirectory();

    /** Queues @p url for download. Returns false and does nothing when the URL is not a valid HTTPS URL
     *  with a usable file name, no network access manager is available, the asset is already in the
     *  cache (also as a failure marker), or the URL is already queued.
     */
    bool download(const QUrl &url);
    /** Starts downloading the queue head, or emits downloadFinished() when the queue is empty.
     *  Does nothing while a download is already running.
     */
    void downloadNext();
    /** True when nothing is queued; the asset being downloaded counts as queued. */
    bool isQueueEmpty() const;

    /** Sources and licences of the downloaded images. */
    const std::vector<Attribution> &attributions() const;

Q_SIGNALS:
    /** The download queue has run empty. */
    void downloadFinished();

private:
    void assetFinished(QNetworkReply *reply);
    void replyDestroyed(QObject *reply);

    std::unique_ptr<AssetRepositoryPrivate> d;
};

} // namespace Velmora

#endif // VELMORA_ASSETREPOSITORY_H
