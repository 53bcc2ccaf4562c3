/*
 * Turns the embedded network configurations into a sorted list of backends, holds the settings
 * that decide which of them may be asked, and collects the attributions of their data. Loading is
 * lazy: the getters for backends and attributions trigger it, and so do the queries before they
 * walk the list. The settings are kept by identifier and looked up when a backend is considered,
 * so they can be restored before anything is loaded. The network access manager is made on first
 * use too, unless the application has set one.
 */
#include "manager.h"
#include "abstractbackend.h"
#include "assetrepository.h"
#include "attributionlistutil.h"
#include "backend_p.h"
#include "cache.h"
#include "disruption.h"
#include "logging.h"
#include "manager_p.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaType>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

using namespace Velmora;

// Outside any namespace, as Q_INIT_RESOURCE requires. A shared library registers its blocks when it is
// loaded; this keeps them available should it ever be linked statically.
static void registerResources()
{
    Q_INIT_RESOURCE(velmora_images);
    Q_INIT_RESOURCE(velmora_assets);
    Q_INIT_RESOURCE(velmora_networks);
}

namespace {

// Has no leading slash because a search root ending in one goes in front: ":/" gives
// ":/org.zanthe.velmora/networks".
constexpr QLatin1String networksDirectory("org.zanthe.velmora/networks");

// The list must already be sorted: the bisection finds the first entry not less than the value,
// which is where the value belongs. Inserting "b" into "a", "c" puts it at index 1; inserting it
// again changes nothing.
void insertSorted(QStringList &list, const QString &value)
{
    const auto it = std::lower_bound(list.begin(), list.end(), value);
    if (it == list.end() || *it != value) {
        list.insert(it, value);
    }
}

void removeSorted(QStringList &list, const QString &value)
{
    // The bisection yields the place where the value would go, so the entry found there still has
    // to be compared. An absent value leaves the list as it is.
    const auto it = std::lower_bound(list.begin(), list.end(), value);
    if (it != list.end() && *it == value) {
        list.erase(it);
    }
}

// The elements are copied into the variants, so the result is a snapshot that later merges do not
// change.
template<typename T>
QVariantList toVariantList(const std::vector<T> &values)
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (const auto &value : values) {
        list.push_back(QVariant::fromValue(value));
    }
    return list;
}

} // namespace

ManagerPrivate::ManagerPrivate(Manager *qq)
    : q(qq)
{ }

QNetworkAccessManager *ManagerPrivate::networkAccessManager()
{
    // The guarded pointer turns null when an application's manager is destroyed, so that case also
    // ends in a new one made here.
    if (!nam) {
        // The parent does more than own the object: setNetworkAccessManager() tells the Manager's
        // own one from an outside one by it.
        auto manager = new QNetworkAccessManager(q);
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        manager->setStrictTransportSecurityEnabled(true);
        manager->enableStrictTransportSecurityStore(
            true,
            QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                QLatin1String("/org.zanthe.velmora/hsts/"));
        // A service that accepts the connection and never answers must end the query, not stall it.
        manager->setTransferTimeout(QNetworkRequest::DefaultTransferTimeoutConstant);
        nam = manager;
    }
    return nam;
}

void ManagerPrivate::ensureAssetRepository()
{
    auto repository = AssetRepository::instance();
    if (!repository) {
        repository = new AssetRepository(q);
        // A function instead of a pointer, so that a manager set later is picked up and none is
        // made before it is needed.
        repository->setNetworkAccessManagerProvider([this]() { return networkAccessManager(); });
        return;
    }
    if (repository->parent() != q) {
        // Another Manager's repository goes with that Manager; the downloads of this one still need one.
        QObject::connect(repository, &QObject::destroyed, q, [this]() { ensureAssetRepository(); });
    }
}

void ManagerPrivate::loadBackendConfigurations()
{
    // Later calls leave a filled list alone, so the reference handed out by backends() keeps its
    // elements in place.
    if (!backends.empty()) {
        return;
    }

    QSet<QString> identifiers;
    static const QString searchRoots[] = {QStringLiteral(":/")};
    for (const auto &root : searchRoots) {
        QDirIterator it(root + networksDirectory, {QStringLiteral("*.json")}, QDir::Files);
        while (it.hasNext()) {
            it.next();
            const auto fileInfo = it.fileInfo();
            // The base name ends at the first dot, so "a.json" and "a.b.json" both give "a" and
            // only the first one that loads is kept.
            const auto identifier = fileInfo.baseName();
            if (identifiers.contains(identifier)) {
                continue;
            }

            QFile file(fileInfo.filePath());
            if (!file.open(QFile::ReadOnly)) {
                qCWarning(libraryLogCategory)
                    << "Failed to open public transport network configuration:" << file.errorString();
                continue;
            }
            QJsonParseError error;
            const auto doc = QJsonDocument::fromJson(file.readAll(), &error);
            if (error.error != QJsonParseError::NoError) {
                qCWarning(libraryLogCategory)
                    << "Failed to parse public transport network configuration:" << error.errorString()
                    << fileInfo.fileName();
                continue;
            }
            const auto config = doc.object();
            auto impl = createBackend(config, fileInfo.fileName());
            if (!impl) {
                qCWarning(libraryLogCategory)
                    << "Failed to load public transport network configuration config:" << fileInfo.fileName();
                continue;
            }

            // Set before init(), so that the identifier is already there while the backend
            // initialises.
            impl->setBackendId(identifier);
            impl->init();
            // Has to be read before the implementation is moved into its Backend below, which
            // leaves this pointer null.
            if (!impl->attribution().isEmpty()) {
                attributions.push_back(impl->attribution());
            }
            auto backend = BackendPrivate::fromJson(config);
            BackendPrivate::setImpl(backend, std::move(impl));
            backends.push_back(std::move(backend));
            // Recorded only on success, so a file that fails to load does not block another one
            // with the same identifier.
            identifiers.insert(identifier);
        }
    }

    // The order in which the directory is read does not matter after this. Queries walk the list
    // in this order within a tier.
    std::stable_sort(backends.begin(), backends.end(),
                     [](const Backend &lhs, const Backend &rhs) { return lhs.identifier() < rhs.identifier(); });
    AttributionListUtil::sort(attributions);
    qCDebug(libraryLogCategory) << backends.size() << "public transport network configurations loaded";
}

bool ManagerPrivate::isBackendEnabled(const QString &backendId) const
{
    // Tested first, so that a disabled entry wins. Both searches need sorted lists, which
    // insertSorted() and removeSorted() maintain.
    if (std::binary_search(disabledBackends.cbegin(), disabledBackends.cend(), backendId)) {
        return false;
    }
    if (std::binary_search(enabledBackends.cbegin(), enabledBackends.cend(), backendId)) {
        return true;
    }
    return backendsEnabledByDefault;
}

void ManagerPrivate::setEachBackendEnabled(const QStringList &backendIds, bool enabled)
{
    // Restoring saved lists is not a change to announce.
    const bool wasBlocked = q->blockSignals(true);
    // Going through the setter for each identifier keeps both lists sorted and without common
    // entries.
    for (const auto &id : backendIds) {
        q->setBackendEnabled(id, enabled);
    }
    // Puts back the earlier state instead of unblocking, so signals that the application had
    // blocked stay blocked.
    q->blockSignals(wasBlocked);
}

void ManagerPrivate::mergeReplyAttributions(const std::vector<Attribution> &replyAttributions)
{
    for (const auto &attribution : replyAttributions) {
        AttributionListUtil::mergeInto(attributions, attribution);
    }
    Q_EMIT q->attributionsChanged();
}

Manager::Manager(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<ManagerPrivate>(this))
{
    registerResources();
    qRegisterMetaType<Disruption::Effect>();
    d->ensureAssetRepository();
    Cache::expire();
}

// Defaulted here and not in the header, because destroying the unique_ptr needs the complete
// ManagerPrivate.
Manager::~Manager() = default;

void Manager::setNetworkAccessManager(QNetworkAccessManager *nam)
{
    // Without this test, passing the Manager's own object back in would delete it and then store
    // the dangling pointer.
    if (d->nam == nam) {
        return;
    }
    if (d->nam && d->nam->parent() == this) {
        delete d->nam.data();
    }
    d->nam = nam;
}

bool Manager::allowInsecureBackends() const
{
    return d->allowInsecureBackends;
}

void Manager::setAllowInsecureBackends(bool insecure)
{
    if (d->allowInsecureBackends == insecure) {
        return;
    }
    d->allowInsecureBackends = insecure;
    Q_EMIT configurationChanged();
}

bool Manager::backendsEnabledByDefault() const
{
    return d->backendsEnabledByDefault;
}

void Manager::setBackendsEnabledByDefault(bool byDefault)
{
    d->backendsEnabledByDefault = byDefault;
    Q_EMIT configurationChanged();
}

QStringList Manager::enabledBackends() const
{
    return d->enabledBackends;
}

void Manager::setEnabledBackends(const QStringList &backendIds)
{
    d->setEachBackendEnabled(backendIds, true);
}

QStringList Manager::disabledBackends() const
{
    return d->disabledBackends;
}

void Manager::setDisabledBackends(const QStringList &backendIds)
{
    d->setEachBackendEnabled(backendIds, false);
}

void Manager::setBackendEnabled(const QString &backendId, bool enabled)
{
    // An identifier enters one list and leaves the other: with "a" disabled, enabling it gives
    // enabled "a" and an empty disabled list. Whether a backend of that name exists is not
    // checked.
    if (enabled) {
        insertSorted(d->enabledBackends, backendId);
        removeSorted(d->disabledBackends, backendId);
    } else {
        insertSorted(d->disabledBackends, backendId);
        removeSorted(d->enabledBackends, backendId);
    }
    Q_EMIT configurationChanged();
}

bool Manager::isBackendEnabled(const QString &backendId) const
{
    return d->isBackendEnabled(backendId);
}

const std::vector<Backend> &Manager::backends() const
{
    d->loadBackendConfigurations();
    return d->backends;
}

const std::vector<Attribution> &Manager::attributions() const
{
    d->loadBackendConfigurations();
    if (!d->cachedAttributionsLoaded) {
        // Once is enough, because replies finishing later add their attributions through
        // mergeReplyAttributions(). The returned list is the live one and may grow whenever a
        // reply finishes.
        Cache::allCachedAttributions(d->attributions);
        d->cachedAttributionsLoaded = true;
    }
    return d->attributions;
}

QVariantList Manager::attributionsVariant() const
{
    return toVariantList(attributions());
}

QVariantList Manager::backendsVariant() const
{
    return toVariantList(backends());
}
