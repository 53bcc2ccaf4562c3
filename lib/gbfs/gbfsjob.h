#ifndef VELMORA_GBFSJOB_H
#define VELMORA_GBFSJOB_H

#include "gbfs.h"
#include "gbfsfeedcache.h"
#include "gbfsservice.h"
#include "velmora_export.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QString>
#include <QUrl>

#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace Velmora {

/** Brings the feeds of one GBFS system into the feed cache.
 *
 *  Reads the discovery file, switches to the newest version the system lists in gbfs_versions, reads
 *  system_information and then the wanted data feeds, each from the cache while it is current and
 *  downloaded otherwise. From the coordinates of stations, vehicles and geofencing zones it estimates the
 *  area the system serves and stores the updated service record (GBFSServiceRepository::store). The run
 *  always ends with finished(), also after an error.
 *
 *  Only http and https URLs are ever requested; feeds listing other URLs count as absent.
 */
class VELMORA_EXPORT GBFSJob : public QObject
{
    Q_OBJECT
public:
    enum State {
        Initial = 0,
        /** Looking for gbfs_versions. */
        VersionCheck = 1,
        /** Discovering again at a newer version's URL. */
        VersionSwitched = 2,
        /** Looking for system_information. */
        SystemInformation = 3,
        /** Bringing in the data feeds. */
        DataFeeds = 4,
    };
    enum Error {
        NoError = 0,
        /** A request failed. */
        NetworkError = 1,
        /** A request failed with HTTP status 429. */
        RateLimitError = 2,
        /** The feeds do not give what the job needs. */
        DataError = 3,
    };

    explicit GBFSJob(QNetworkAccessManager *nam, QObject *parent = nullptr);
    ~GBFSJob() override;

    /** The data feeds to bring in; empty (the default) means all of station information and status, free
     *  vehicles, vehicle types and geofencing zones. Call before discoverAndUpdate().
     */
    void setRequestedData(std::vector<GBFS::FileType> &&types);
    /** Starts the run for @p service. */
    void discoverAndUpdate(const GBFSService &service);

    /** 0 after success; any other value means the whole run failed. */
    int error() const;
    QString errorMessage() const;
    /** The service as updated by the run: discovery URL of the newest version, system id, estimated area. */
    GBFSService service() const;
    /** The feed of @p type as this run read it from the cache or downloaded it, so that its reader need not
     *  decode the cached file again; null when the run did not read it.
     */
    QJsonDocument document(GBFS::FileType type) const;

    bool shouldFetchFile(GBFS::FileType type) const;

    // The steps of the run, each continuing the next.
    void parseDiscoverData();
    void discoverFinished(QNetworkReply *reply);
    void handleNetworkError(QNetworkReply *reply);
    void processFeeds();
    void parseData(const QJsonDocument &doc, GBFS::FileType type);
    void fetchFinished(QNetworkReply *reply, GBFS::FileType type);
    void parseSystemInformation(const QJsonDocument &doc);
    void parseStationInformation(const QJsonDocument &doc);
    void parseFreeBikeStatus(const QJsonDocument &doc);
    void parseVersionData(const QJsonDocument &doc);
    void parseGeofencingZones(const QJsonDocument &doc);
    void collectCoordinates(const QJsonArray &array);
    void finalize();

Q_SIGNALS:
    void finished();

private:
    void setError(Error error, const QString &message);
    /** Emits finished(), once per run. */
    void finish();
    void queueProcessFeeds();

    int m_state = Initial;
    QNetworkAccessManager *m_nam = nullptr;
    GBFSService m_service;
    QUrl m_previousDiscoveryUrl;
    GBFSFeedCache m_cache;
    QJsonDocument m_discoveryDoc;
    QJsonDocument m_versionDoc;
    QJsonArray m_feeds;
    /** What document() gives: every feed that went through parseData(). */
    std::vector<std::pair<GBFS::FileType, QJsonDocument>> m_documents;
    std::vector<GBFS::FileType> m_requestedData;
    std::vector<double> m_latitudes;
    std::vector<double> m_longitudes;
    QString m_errorMessage;
    int m_error = NoError;
    int m_pendingRequests = 0;
    bool m_finished = false;
};

} // namespace Velmora

#endif // VELMORA_GBFSJOB_H
