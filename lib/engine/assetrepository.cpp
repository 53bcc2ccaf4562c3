#include "assetrepository.h"
#include "logging.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <deque>

using namespace Velmora;

namespace Velmora {
class AssetRepositoryPrivate
{
public:
    /** Waiting URLs; the head is the one being downloaded. */
    std::deque<QUrl> queue;
    std::function<QNetworkAccessManager *()> namProvider;
    /** Filled on first use; mutable because the const accessor loads it. */
    mutable std::vector<Attribution> attributions;
    /** The network reply of the head while it runs; compared only, never dereferenced after destruction. */
    QNetworkReply *currentReply = nullptr;
};
} // namespace Velmora

static AssetRepository *s_instance = nullptr;

namespace {

/** The cache file name of @p url: its last path segment, percent-decoded.
 *  A decoded name that could point outside the cache directory ("..", or one containing a path
 *  separator once decoded, as "..%2Fx.svg" does) counts as no file name at all.
 */
QString assetFileName(const QUrl &url)
{
    if (!url.isValid()) {
        return {};
    }
    // Split the still-encoded path, so that an encoded "/" stays inside its segment.
    const QString path = url.path(QUrl::FullyEncoded);
    const auto segment = QStringView(path).mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (segment.isEmpty()) {
        return {};
    }
    const QString name = QUrl::fromPercentEncoding(segment.toLatin1());
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0))) {
        return {};
    }
    return name;
}

/** Whether the reply's error means the asset will never be available at this URL. */
bool isPermanentFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
        return true;
    default:
        return false;
    }
}

} // namespace

AssetRepository::AssetRepository(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<AssetRepositoryPrivate>())
{
    if (!s_instance) {
        s_instance = this;
    }
}

AssetRepository::~AssetRepository()
{
    if (s_instance == this) {
        s_instance = nullptr;
    }
    if (d->currentReply) {
        // Nothing is stored for an asset that did not finish; the reply belongs to its network access manager.
        disconnect(d->currentReply, nullptr, this, nullptr);
        d->currentReply->abort();
        d->currentReply->deleteLater();
    }
}

AssetRepository *AssetRepository::instance()
{
    return s_instance;
}

bool AssetRepository::queueEmpty()
{
    return !s_instance || s_instance->isQueueEmpty();
}

void AssetRepository::setNetworkAccessManagerProvider(const std::function<QNetworkAccessManager *()> &provider)
{
    d->namProvider = provider;
}

QString AssetRepository::cacheDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
        QLatin1String("/org.zanthe.velmora/assets/");
}

QUrl AssetRepository::localFile(const QUrl &url)
{
    const QString name = assetFileName(url);
    if (name.isEmpty()) {
        return {};
    }
    const QFileInfo fi(cacheDirectory() + name);
    if (!fi.isFile() || fi.size() <= 0) {
        return {};
    }
    return QUrl::fromLocalFile(fi.absoluteFilePath());
}

bool AssetRepository::download(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        return false;
    }
    const QString name = assetFileName(url);
    if (name.isEmpty()) {
        return false;
    }
    if (!d->namProvider || !d->namProvider()) {
        return false;
    }
    // An existing file blocks the download, also the empty marker of a permanent failure.
    if (QFileInfo::exists(cacheDirectory() + name)) {
        return false;
    }
    if (std::find(d->queue.begin(), d->queue.end(), url) != d->queue.end()) {
        return false;
    }

    d->queue.push_back(url);
    if (d->queue.size() == 1) {
        downloadNext();
    }
    return true;
}

void AssetRepository::downloadNext()
{
    // Strictly one download at a time.
    if (d->currentReply) {
        return;
    }

    QNetworkAccessManager *nam = nullptr;
    while (!d->queue.empty()) {
        nam = d->namProvider ? d->namProvider() : nullptr;
        if (nam) {
            break;
        }
        // The manager went away after the URL was queued; nothing can be fetched now.
        d->queue.pop_front();
    }
    if (d->queue.empty()) {
        Q_EMIT downloadFinished();
        return;
    }

    QNetworkRequest request(d->queue.front());
    // HTTPS only, also across redirects.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    auto reply = nam->get(request);
    d->currentReply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { assetFinished(reply); });
    // A reply deleted before it finished (its network access manager destroyed) must not stall the queue.
    connect(reply, &QObject::destroyed, this, &AssetRepository::replyDestroyed);
}

bool AssetRepository::isQueueEmpty() const
{
    return d->queue.empty();
}

void AssetRepository::assetFinished(QNetworkReply *reply)
{
    if (reply != d->currentReply) {
        return;
    }
    disconnect(reply, nullptr, this, nullptr);
    d->currentReply = nullptr;
    reply->deleteLater();

    const QString fileName = assetFileName(reply->request().url());
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << reply->errorString();
        if (isPermanentFailure(reply->error()) && !fileName.isEmpty()) {
            QDir().mkpath(cacheDirectory());
            QFile marker(cacheDirectory() + fileName);
            marker.open(QFile::WriteOnly | QFile::Truncate);
        }
    } else if (!fileName.isEmpty()) {
        QDir().mkpath(cacheDirectory());
        // Written to a temporary file and renamed, so that an interrupted write never leaves a partial
        // asset that would be taken for a complete one and never fetched again.
        QSaveFile file(cacheDirectory() + fileName);
        if (!file.open(QFile::WriteOnly)) {
            qWarning() << "Failed to open file for storing asset" << file.errorString() << file.fileName();
        } else {
            file.write(reply->readAll());
            if (!file.commit()) {
                qWarning() << "Failed to store asset" << file.errorString() << file.fileName();
            }
        }
    }

    if (!d->queue.empty()) {
        d->queue.pop_front();
    }
    downloadNext();
}

void AssetRepository::replyDestroyed(QObject *reply)
{
    if (reply != d->currentReply) {
        return;
    }
    d->currentReply = nullptr;
    qWarning() << "Asset download aborted" << (d->queue.empty() ? QUrl() : d->queue.front());
    if (!d->queue.empty()) {
        d->queue.pop_front();
    }
    // Deferred: this runs inside the destruction of a network access manager, whose owner may be going
    // away too; the provider must not be asked for a manager from there.
    QMetaObject::invokeMethod(this, &AssetRepository::downloadNext, Qt::QueuedConnection);
}

const std::vector<Attribution> &AssetRepository::attributions() const
{
    if (d->attributions.empty()) {
        QFile f(QStringLiteral(":/org.zanthe.velmora/assets/asset-attributions.json"));
        if (!f.open(QFile::ReadOnly)) {
            qCWarning(libraryLogCategory) << f.fileName() << f.errorString();
            return d->attributions;
        }
        d->attributions = Attribution::fromJson(QJsonDocument::fromJson(f.readAll()).array());
    }
    return d->attributions;
}
