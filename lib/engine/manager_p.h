#ifndef VELMORA_MANAGER_P_H
#define VELMORA_MANAGER_P_H

#include "attribution.h"
#include "backend.h"
#include "location.h"

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QMetaObject;
class QNetworkAccessManager;

namespace Velmora {

class AbstractBackend;
class JourneyReply;
class JourneyRequest;
class LocationReply;
class LocationRequest;
class Manager;
class Reply;
class StopoverReply;
class StopoverRequest;

class ManagerPrivate
{
public:
    explicit ManagerPrivate(Manager *qq);

    /** The network access manager for backend requests; makes the Manager's own on first use. */
    QNetworkAccessManager *networkAccessManager();
    /** Makes sure a process-wide asset repository exists, and that another one is made when the current
     *  one goes away with the Manager that owns it.
     */
    void ensureAssetRepository();

    /** Reads every network configuration once (again only while none gave a backend). */
    void loadBackendConfigurations();
    /** The factory: a configured backend for one network configuration document, or null when its
     *  "type" selects no class that exists. @p fileName only names the file in messages.
     */
    static std::unique_ptr<AbstractBackend> createBackend(const QJsonObject &config, const QString &fileName = {});
    /** Writes options, attribution, time zone and languages of @p config into @p backend, whose
     *  properties @p metaObject describes.
     */
    static void configureBackend(AbstractBackend *backend, const QMetaObject *metaObject, const QJsonObject &config,
                                 const QString &fileName);

    bool isBackendEnabled(const QString &backendId) const;
    /** Marks each identifier of @p backendIds, without notifying. */
    void setEachBackendEnabled(const QStringList &backendIds, bool enabled);
    /** Not in the request's backend list, insecure while that is not allowed, or not enabled. */
    bool isBackendExcluded(const Backend &backend, const QStringList &requestedBackends) const;
    /** The configured backend owning @p impl, or null: paging contexts may come from anywhere. */
    const AbstractBackend *ownBackend(const AbstractBackend *impl) const;

    // One backend each: true when a query was started that ends in one completion call on the reply.
    bool queryJourney(const AbstractBackend *backend, const JourneyRequest &request, JourneyReply *reply);
    bool queryStopover(const AbstractBackend *backend, const StopoverRequest &request, StopoverReply *reply);
    bool queryBackendLocation(const AbstractBackend *backend, const LocationRequest &request, LocationReply *reply);

    /** Looks @p request up on @p backend (cache first) and calls @p callback from the event loop with the
     *  first location found, or an empty one. A lookup that fails ends @p queryReply with its error instead.
     */
    void resolveLocation(LocationRequest &&request, const AbstractBackend *backend, const QPointer<Reply> &queryReply,
                         std::function<void(const Location &)> &&callback);
    /** Resolves the destination of @p request where the backend needs that, then starts its query. */
    void resolveJourneyDestination(const AbstractBackend *backend, const JourneyRequest &request,
                                   const QPointer<JourneyReply> &reply);
    /** The backend's journey query with the resolved request; a declined query ends as NoResults. */
    void startResolvedJourneyQuery(const AbstractBackend *backend, const JourneyRequest &request,
                                   const QPointer<JourneyReply> &reply);

    /** A reply of the Manager whose attributions join the Manager's list once it finished. */
    template<typename ReplyT, typename RequestT>
    ReplyT *makeReply(const RequestT &request);
    /** Finishes @p reply at once as BadRequest unless @p isValid; true when it did. */
    static bool rejectInvalid(Reply *reply, bool isValid);
    /** The image-source attributions, for a request that downloads assets. */
    static void addAssetAttributions(Reply *reply, bool downloadAssets);

    /** Merges the attributions of a finished reply into the Manager's list. */
    void mergeReplyAttributions(const std::vector<Attribution> &replyAttributions);

    Manager *const q;
    QPointer<QNetworkAccessManager> nam;
    std::vector<Backend> backends;
    std::vector<Attribution> attributions;
    /** Both kept sorted, searched by bisection. */
    QStringList enabledBackends;
    QStringList disabledBackends;
    bool allowInsecureBackends = false;
    bool cachedAttributionsLoaded = false;
    bool backendsEnabledByDefault = true;
};

} // namespace Velmora

#endif // VELMORA_MANAGER_P_H
