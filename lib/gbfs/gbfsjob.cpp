/*
 * Takes one sharing system through its stages: discovery, version check, system information, the
 * requested data feeds and finally a new bounding box. m_state holds the stage; processFeeds takes
 * the feeds belonging to it from the cache or the network, and the parsers of versions and system
 * information move the state on and start the next pass. m_pendingRequests counts the feed
 * downloads under way, and the data stage closes when it is back at zero. Success and failure both
 * end in finish, so a caller has to look at error() after the signal. The finished flag is not
 * reset, so a job serves one run.
 */
#include "gbfsjob.h"

#include "geojson.h"
#include "location.h"

#include <QDebug>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPolygonF>
#include <QRectF>
#include <QVersionNumber>

#include <algorithm>
#include <cmath>

using namespace Velmora;

namespace {

/** Coordinates further apart than this (in metres) are looked at for outliers. */
constexpr double denseDistance = 50000.0;
/** Margin around a single point, in metres. */
constexpr double singlePointMargin = 250.0;

// Empty when the value is no object or has no "feeds" list, which the caller takes as a sign to
// try the next candidate.
QJsonArray feedsOf(const QJsonValue &languageBlock)
{
    return languageBlock.toObject().value(QLatin1String("feeds")).toArray();
}

/** Narrows [@p lo, @p hi] to the values of the sorted list @p v without far-off outliers: the run of
 *  values closer than denseDistance to their neighbours, widened to its three-sigma band.
 */
template<typename Distance>
void applyOutlierRule(const std::vector<double> &v, Distance f, double &lo, double &hi)
{
    // Needs at least one value, which finalize checks; with none, the index below would wrap
    // around.
    const auto n = v.size();
    // Stays in force when no two neighbours are close: the last value alone then forms the run.
    std::size_t s = n - 1;
    // Finds the first value whose right neighbour is close. Gaps further inside are not looked at,
    // as the run reaches up to the last close pair.
    for (std::size_t i = 1; i < n; ++i) {
        if (f(v[i - 1], v[i]) <= denseDistance) {
            s = i - 1;
            break;
        }
    }
    std::size_t e = s;
    // Searches from the top for the last value whose left neighbour is close. For 48.0, 48.1, 48.2
    // and 55.0, the step from 55.0 down to 48.2 is too wide, so e ends at index 2, with s at 0.
    for (std::size_t j = n - 1;;) {
        if (j == s) {
            e = s;
            break;
        }
        // The pair s and s + 1 is already known to be close, so no distance has to be measured
        // here.
        if (j - 1 == s) {
            e = j;
            break;
        }
        if (f(v[j], v[j - 1]) > denseDistance) {
            --j;
            continue;
        }
        e = j;
        break;
    }

    const double m = static_cast<double>(e - s + 1);
    double mean = 0.0;
    double meanOfSquares = 0.0;
    for (std::size_t k = s; k <= e; ++k) {
        mean += v[k] / m;
        meanOfSquares += v[k] * v[k] / m;
    }
    // Rounding makes the variance of equal values slightly negative at times.
    const double sigma = std::sqrt(std::max(0.0, meanOfSquares - mean * mean));
    // In the example above the mean is 48.1 and sigma about 0.08, so the band runs from about
    // 47.86 to 48.34 and the limits become 48.0 and 48.2.
    const double lower = mean - 3.0 * sigma;
    const double upper = mean + 3.0 * sigma;

    // The limits snap to values of the whole list, not just of the run: the smallest one inside
    // the band and the largest one below its upper end. A value outside the run can come back in
    // this way.
    const auto lowIt = std::lower_bound(v.begin(), v.end(), lower);
    const double low = lowIt != v.end() ? *lowIt : lower;
    const auto highIt = std::lower_bound(v.begin(), v.end(), upper);
    const double high = highIt != v.begin() ? *(highIt - 1) : upper;

    // Kept within the range of the data. The caller starts lo and hi inverted, at 90 and -90 for
    // latitudes, so the first result replaces both.
    lo = std::min(lo, std::max(low, v.front()));
    hi = std::max(hi, std::min(high, v.back()));
}

// Zero counts as unset, so values within 0.001 degrees of the equator are left out. NaN fails the
// comparisons and is refused too.
bool isUsableLatitude(double lat)
{
    return std::abs(lat) > 0.001 && lat >= -90.0 && lat <= 90.0;
}

// The same rule around the zero meridian.
bool isUsableLongitude(double lon)
{
    return std::abs(lon) > 0.001 && lon >= -180.0 && lon <= 180.0;
}

} // namespace

GBFSJob::GBFSJob(QNetworkAccessManager *nam, QObject *parent)
    : QObject(parent)
    , m_nam(nam)
{ }

GBFSJob::~GBFSJob() = default;

void GBFSJob::setRequestedData(std::vector<GBFS::FileType> &&types)
{
    m_requestedData = std::move(types);
}

int GBFSJob::error() const
{
    return m_error;
}

QString GBFSJob::errorMessage() const
{
    return m_errorMessage;
}

GBFSService GBFSJob::service() const
{
    return m_service;
}

namespace {
template<typename Documents>
auto findDocument(Documents &documents, GBFS::FileType type)
{
    return std::find_if(documents.begin(), documents.end(), [type](const auto &entry) { return entry.first == type; });
}
} // namespace

// Null for a feed not parsed in this run, which includes station status and vehicle types when
// their cached copy was still current.
QJsonDocument GBFSJob::document(GBFS::FileType type) const
{
    const auto it = findDocument(m_documents, type);
    return it == m_documents.end() ? QJsonDocument() : it->second;
}

// An empty list asks for all data feeds. Versions and system information are not checked here,
// since the run looks for them in any case.
bool GBFSJob::shouldFetchFile(GBFS::FileType type) const
{
    return m_requestedData.empty() ||
        std::find(m_requestedData.begin(), m_requestedData.end(), type) != m_requestedData.end();
}

// Records the error without ending the run: the callers decide whether to finish now or wait for
// requests still under way.
void GBFSJob::setError(Error error, const QString &message)
{
    m_error = error;
    m_errorMessage = message;
}

void GBFSJob::finish()
{
    // Duplicate feed entries could otherwise end a run twice.
    if (m_finished) {
        return;
    }
    m_finished = true;
    Q_EMIT finished();
}

// Runs the next pass from the event loop, after the current caller has unwound, so that cached
// feeds do not nest one pass of processFeeds inside another. Deleting the job drops the queued
// call.
void GBFSJob::queueProcessFeeds()
{
    QMetaObject::invokeMethod(
        this, [this]() { processFeeds(); }, Qt::QueuedConnection);
}

// Can emit finished before it returns, for instance on an unsupported URL, so callers have to
// connect first. parseVersionData calls it a second time when it switches versions.
void GBFSJob::discoverAndUpdate(const GBFSService &service)
{
    m_service = service;

    // The cache is named after the system id, so a system that has none yet goes to the network.
    if (!m_service.systemId.isEmpty()) {
        m_cache.setSystemId(m_service.systemId);
        if (m_cache.hasCurrentFeed(GBFS::Discovery)) {
            qDebug() << "reusing cached discovery data" << m_service.systemId;
            m_discoveryDoc = m_cache.load(GBFS::Discovery);
            parseDiscoverData();
            return;
        }
    }

    if (!GBFS::isFetchableUrl(m_service.discoveryUrl)) {
        setError(NetworkError, QStringLiteral("unsupported discovery URL: ") + m_service.discoveryUrl.toString());
        finish();
        return;
    }
    qDebug() << "fetching discovery data" << m_service.discoveryUrl;
    auto reply = m_nam->get(QNetworkRequest(m_service.discoveryUrl));
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { discoverFinished(reply); });
}

void GBFSJob::discoverFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        // Set when the failed download belonged to a version switch. m_discoveryDoc still holds
        // the old document, as it is replaced after a successful download, so it can be parsed
        // again; the state is past Initial by now, which keeps the version check from being
        // repeated.
        if (!m_previousDiscoveryUrl.isEmpty()) {
            qDebug() << "new version discovery failed, falling back to old one" << reply->errorString();
            m_service.discoveryUrl = m_previousDiscoveryUrl;
            parseDiscoverData();
            return;
        }
        handleNetworkError(reply);
        return;
    }
    m_discoveryDoc = QJsonDocument::fromJson(reply->readAll());
    parseDiscoverData();
}

void GBFSJob::parseDiscoverData()
{
    const auto data = m_discoveryDoc.object().value(QLatin1String("data")).toObject();
    if (data.size() == 1) {
        // One language block (1.x, 2.x), or the feeds directly (3.x).
        m_feeds = feedsOf(data.begin().value());
        // With {"feeds": [...]} the first value is an array, which reads as an empty object, so
        // feedsOf found nothing and the list is taken directly.
        if (m_feeds.isEmpty()) {
            m_feeds = data.value(QLatin1String("feeds")).toArray();
        }
    } else if (data.size() > 1) {
        const auto languages = QLocale().uiLanguages();
        bool found = false;
        // Goes by the user's order of preference. For "de-DE" the keys tried are "de-DE", "de-de"
        // and "de".
        for (const auto &language : languages) {
            auto feeds = feedsOf(data.value(language));
            if (feeds.isEmpty()) {
                feeds = feedsOf(data.value(language.toLower()));
            }
            // Shortened just where the third character is a hyphen, so that "nds-DE" is not cut to
            // "nd".
            if (feeds.isEmpty() && language.size() >= 3 && language.at(2) == QLatin1Char('-')) {
                feeds = feedsOf(data.value(language.left(2)));
            }
            if (!feeds.isEmpty()) {
                m_feeds = std::move(feeds);
                found = true;
                break;
            }
        }
        if (!found) {
            qDebug() << "picking first language, as none matches" << languages;
            // The first block in key order, as QJsonObject keeps its keys sorted.
            m_feeds = feedsOf(data.begin().value());
        }
    }

    if (m_feeds.isEmpty()) {
        setError(DataError, QStringLiteral("no feed found in discovery response!"));
        finish();
        return;
    }
    // After a version switch the versions are not looked at again.
    m_state = m_state == Initial ? VersionCheck : SystemInformation;
    processFeeds();
}

void GBFSJob::processFeeds()
{
    // State and feed list are both copied, since parseData can change them inside the loop: a
    // cached versions feed moves m_state on and can bring another discovery document's feeds into
    // m_feeds.
    const int state = m_state;
    bool found = false;
    const auto feeds = m_feeds;
    for (const auto &entry : feeds) {
        const auto feed = entry.toObject();
        const auto name = feed.value(QLatin1String("name")).toString();
        const auto type = GBFS::fileTypeForName(name);
        const QUrl url(feed.value(QLatin1String("url")).toString(), QUrl::TolerantMode);

        bool wanted = false;
        switch (type) {
        case GBFS::Versions:
            wanted = state == VersionCheck;
            break;
        case GBFS::SystemInformation:
            wanted = state == SystemInformation;
            break;
        case GBFS::StationInformation:
        case GBFS::StationStatus:
        case GBFS::FreeBikeStatus:
        case GBFS::VehicleTypes:
        case GBFS::GeofencingZones:
            wanted = state == DataFeeds && shouldFetchFile(type);
            break;
        case GBFS::UnknownFileType:
            qDebug() << "Unhandled feed:" << name << url;
            break;
        default:
            break;
        }
        if (!wanted) {
            continue;
        }
        if (!GBFS::isFetchableUrl(url)) {
            // file:, qrc:, data: and the like would read local data: such a feed counts as absent.
            qDebug() << "ignoring feed with unsupported URL:" << name << url;
            continue;
        }

        found = true;
        // Until a system id is known the cache is invalid, and the feeds are downloaded.
        if (m_cache.isValid() && m_cache.hasCurrentFeed(type)) {
            // Station status and vehicle types are only read when the results are built.
            if (type != GBFS::StationStatus && type != GBFS::VehicleTypes) {
                parseData(m_cache.load(type), type);
            }
        } else {
            qDebug() << "fetching" << name;
            auto reply = m_nam->get(QNetworkRequest(url));
            connect(reply, &QNetworkReply::finished, this, [this, reply, type]() { fetchFinished(reply, type); });
            // Lowered again in fetchFinished, which runs later from the event loop, so the count
            // cannot drop to zero while this loop is still adding requests.
            ++m_pendingRequests;
        }
    }

    if (found) {
        // The data stage was served from the cache, so no fetchFinished will come to close it. In
        // the earlier stages the parsers take the run further.
        if (m_pendingRequests == 0 && state == DataFeeds) {
            finalize();
        }
        return;
    }
    if (state == VersionCheck) {
        // No gbfs_versions: go on with the version at hand.
        m_state = SystemInformation;
        queueProcessFeeds();
        return;
    }
    // Reached as well when the system offers feeds, but none of those requested.
    setError(DataError,
             state == SystemInformation ? QStringLiteral("no system information") : QStringLiteral("no data"));
    finish();
}

// Keeps the document for document() and passes it to the parser of its type. Versions and system
// information lead on to the next stage; stations, vehicles and zones add coordinates for
// finalize.
void GBFSJob::parseData(const QJsonDocument &doc, GBFS::FileType type)
{
    // A feed listed twice is kept as last read, as the cache keeps it.
    const auto it = findDocument(m_documents, type);
    if (it == m_documents.end()) {
        m_documents.emplace_back(type, doc);
    } else {
        it->second = doc;
    }
    switch (type) {
    case GBFS::SystemInformation:
        parseSystemInformation(doc);
        break;
    case GBFS::StationInformation:
        parseStationInformation(doc);
        break;
    case GBFS::FreeBikeStatus:
        parseFreeBikeStatus(doc);
        break;
    case GBFS::Versions:
        parseVersionData(doc);
        break;
    case GBFS::GeofencingZones:
        parseGeofencingZones(doc);
        break;
    // Station status and vehicle types need no parsing here; they are just kept.
    default:
        break;
    }
}

void GBFSJob::fetchFinished(QNetworkReply *reply, GBFS::FileType type)
{
    reply->deleteLater();
    // Taken before parseData, which may move the state on. When system information arrives,
    // m_state becomes DataFeeds with no request pending; testing that at the end would finalize
    // before a single data feed was read.
    const int state = m_state;
    // Lowered first, so that the error paths below can tell whether other requests are still under
    // way.
    --m_pendingRequests;

    if (reply->error() != QNetworkReply::NoError) {
        if (type != GBFS::GeofencingZones) {
            handleNetworkError(reply);
            return;
        }
        // Zones only refine the area: without them the run goes on.
        qDebug() << reply->url() << reply->errorString();
    } else {
        QJsonParseError parseError;
        const auto doc = QJsonDocument::fromJson(reply->readAll(), &parseError);
        const bool readable = parseError.error == QJsonParseError::NoError;
        if (!readable) {
            qDebug() << reply->url() << parseError.errorString();
            // A failed download, not a feed without entries. Unreadable versions or zones count as absent.
            if (type != GBFS::Versions && type != GBFS::GeofencingZones) {
                setError(DataError, QLatin1String("Invalid response: ") + parseError.errorString());
                if (m_pendingRequests == 0) {
                    finish();
                }
                return;
            }
        } else if (m_cache.isValid()) {
            // Only what could be read: the file stands in for the feed until it expires.
            m_cache.store(type, doc);
        }
        // Unreadable versions get here as a null document. The call is still needed, because
        // parseVersionData is what takes the run on to the system information.
        parseData(doc, type);
    }

    if (m_pendingRequests == 0 && state == DataFeeds) {
        finalize();
    }
}

// 429 is the HTTP status for too many requests. While other feed requests are under way the error
// is just kept. The discovery request is not part of the count.
void GBFSJob::handleNetworkError(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    setError(status == 429 ? RateLimitError : NetworkError, reply->errorString());
    if (m_pendingRequests == 0) {
        finish();
    }
}

void GBFSJob::parseVersionData(const QJsonDocument &doc)
{
    m_versionDoc = doc;

    const auto versions = GBFS::dataValue(doc, QLatin1String("versions")).toArray();
    // For an empty list at(0) is undefined and gives an empty object, hence an empty URL below and
    // no switch.
    QJsonObject best = versions.at(0).toObject();
    auto bestVersion = QVersionNumber::fromString(best.value(QLatin1String("version")).toString());
    for (const auto &entry : versions) {
        const auto candidate = entry.toObject();
        const auto version = QVersionNumber::fromString(candidate.value(QLatin1String("version")).toString());
        // Compared segment by segment as numbers, so 2.10 beats 2.3; among equal versions the
        // first one listed stays.
        if (bestVersion < version) {
            best = candidate;
            bestVersion = version;
        }
    }

    const QUrl url(best.value(QLatin1String("url")).toString(), QUrl::TolerantMode);
    // The highest version may be the one already in use, which needs no switch.
    if (!url.isEmpty() && url != m_service.discoveryUrl && GBFS::isFetchableUrl(url)) {
        qDebug() << "found newer version:" << url << m_service.discoveryUrl;
        // discoverFinished goes back to this URL when the new one cannot be loaded.
        m_previousDiscoveryUrl = m_service.discoveryUrl;
        m_service.discoveryUrl = url;
        m_state = VersionSwitched;
        // Passed as a temporary copy, because discoverAndUpdate assigns its argument to m_service.
        discoverAndUpdate(GBFSService(m_service));
        return;
    }
    m_state = SystemInformation;
    queueProcessFeeds();
}

void GBFSJob::parseSystemInformation(const QJsonDocument &doc)
{
    const auto systemId = GBFS::dataValue(doc, QLatin1String("system_id")).toString();
    if (systemId.isEmpty()) {
        setError(DataError, QStringLiteral("unable to determine system_id!"));
        finish();
        return;
    }
    // The id a service already has names its cache and identifiers, whatever the feed says now.
    if (m_service.systemId.isEmpty()) {
        // An id that cannot name a cache directory is replaced by a generated one instead of
        // failing the run.
        if (GBFS::isValidSystemId(systemId)) {
            m_service.systemId = systemId;
        } else {
            qDebug() << "unusable system_id, generating one:" << systemId;
            m_service.generateSystemId();
        }
    }

    // Stored on every use, which also renews their expiry.
    m_cache.setSystemId(m_service.systemId);
    m_cache.store(GBFS::Discovery, m_discoveryDoc);
    m_cache.store(GBFS::SystemInformation, doc);
    if (!m_versionDoc.isNull()) {
        m_cache.store(GBFS::Versions, m_versionDoc);
    }

    m_state = DataFeeds;
    queueProcessFeeds();
}

void GBFSJob::parseStationInformation(const QJsonDocument &doc)
{
    const auto stations = GBFS::dataValue(doc, QLatin1String("stations")).toArray();
    collectCoordinates(stations);
    qDebug() << stations.size() << "stations/docks";
}

// Reserved and disabled vehicles count here, unlike in query results: their positions still belong
// to the system's area.
void GBFSJob::parseFreeBikeStatus(const QJsonDocument &doc)
{
    const auto data = GBFS::dataObject(doc);
    // "vehicles" from GBFS 3.0 on.
    const auto vehicles = data.contains(QLatin1String("bikes")) ? data.value(QLatin1String("bikes")).toArray()
                                                                : data.value(QLatin1String("vehicles")).toArray();
    collectCoordinates(vehicles);
    qDebug() << vehicles.size() << "free floating vehicles";
}

void GBFSJob::parseGeofencingZones(const QJsonDocument &doc)
{
    const auto features =
        GBFS::dataValue(doc, QLatin1String("geofencing_zones")).toObject().value(QLatin1String("features")).toArray();
    for (const auto &feature : features) {
        const auto polygon = GeoJson::readOuterPolygon(feature.toObject().value(QLatin1String("geometry")).toObject());
        const QRectF box = polygon.boundingRect();
        // An empty polygon has a box of zero size at 0, 0, which would drag the area there if it
        // were kept.
        if ((box.width() == 0.0 && box.height() == 0.0) || box.x() < -180.0 || box.x() + box.width() > 180.0 ||
            box.y() < -90.0 || box.y() + box.height() > 90.0) {
            qDebug() << "invalid geofence box:" << box;
            continue;
        }
        // y is the latitude and x the longitude. Two opposite corners are enough for a zone, as
        // finalize works with extents.
        m_latitudes.push_back(box.y());
        m_latitudes.push_back(box.y() + box.height());
        m_longitudes.push_back(box.x());
        m_longitudes.push_back(box.x() + box.width());
    }
}

// Latitude and longitude are judged separately, so the two lists can differ in length and their
// entries do not pair up. finalize can work with that, since it sorts each list on its own.
void GBFSJob::collectCoordinates(const QJsonArray &array)
{
    m_latitudes.reserve(m_latitudes.size() + array.size());
    m_longitudes.reserve(m_longitudes.size() + array.size());
    for (const auto &entry : array) {
        const auto obj = entry.toObject();
        const double lat = GBFS::latitude(obj);
        if (isUsableLatitude(lat)) {
            m_latitudes.push_back(lat);
        }
        const double lon = GBFS::longitude(obj);
        if (isUsableLongitude(lon)) {
            m_longitudes.push_back(lon);
        }
    }
}

// Runs once no data feed is pending, and turns the collected coordinates into the area by which
// later queries select this system.
void GBFSJob::finalize()
{
    // A single value would give a box without height. One degree of latitude is about 111 km, so
    // 250 m are about 0.00225 degrees, and 52.5 is joined by 52.49775 and 52.50225.
    if (m_latitudes.size() == 1) {
        const double lat = m_latitudes.front();
        const double d = Location::distance(lat, 0.0f, lat + 1.0, 0.0f);
        m_latitudes.push_back(lat - singlePointMargin / d);
        m_latitudes.push_back(lat + singlePointMargin / d);
    }
    // A degree of longitude gets shorter towards the poles, so its length is measured at a
    // collected latitude. front() is still one, as the margins above were appended behind it.
    if (m_longitudes.size() == 1 && !m_latitudes.empty()) {
        const double lat0 = m_latitudes.front();
        const double lon = m_longitudes.front();
        const double d = Location::distance(lat0, lon, lat0, lon + 1.0);
        m_longitudes.push_back(lon - singlePointMargin / d);
        m_longitudes.push_back(lon + singlePointMargin / d);
    }

    // The start values are inverted, so without coordinates the comparison below fails and the
    // service keeps the box it came with.
    double minLat = 90.0;
    double maxLat = -90.0;
    double minLon = 180.0;
    double maxLon = -180.0;
    if (!m_latitudes.empty() && !m_longitudes.empty()) {
        std::sort(m_latitudes.begin(), m_latitudes.end());
        std::sort(m_longitudes.begin(), m_longitudes.end());
        // Measures the diagonal of the whole extent: a system that fits into 50 km needs no search
        // for outliers.
        if (Location::distance(m_latitudes.front(), m_longitudes.front(), m_latitudes.back(), m_longitudes.back()) <=
            static_cast<float>(denseDistance)) {
            minLat = m_latitudes.front();
            maxLat = m_latitudes.back();
            minLon = m_longitudes.front();
            maxLon = m_longitudes.back();
        } else {
            applyOutlierRule(
                m_latitudes, [](double a, double b) { return Location::distance(a, 0.0f, b, 0.0f); }, minLat, maxLat);
            // Latitudes have to be narrowed first, because the distance between two longitudes
            // depends on the latitude; the middle of the narrowed range is used.
            const double mid = (minLat + maxLat) / 2.0;
            applyOutlierRule(
                m_longitudes, [mid](double a, double b) { return Location::distance(mid, a, mid, b); }, minLon, maxLon);
        }
    }
    if (minLat < maxLat && minLon < maxLon) {
        m_service.boudingBox = QRectF(minLon, minLat, maxLon - minLon, maxLat - minLat);
    }

    const QRectF box = m_service.boudingBox;
    // Rounded outwards to hundredths of a degree, so that rounding cuts nothing off: longitudes
    // 13.377 to 13.512 become 13.37 to 13.52.
    const double left = std::floor(box.x() * 100.0) / 100.0;
    const double right = std::ceil((box.x() + box.width()) * 100.0) / 100.0;
    const double top = std::floor(box.y() * 100.0) / 100.0;
    const double bottom = std::ceil((box.y() + box.height()) * 100.0) / 100.0;
    m_service.boudingBox = QRectF(left, top, right - left, bottom - top);

    qDebug() << "bounding box:" << m_service.boudingBox;
    // Stored before finished is emitted, together with the system id and discovery URL this run
    // settled on.
    GBFSServiceRepository::store(m_service);
    finish();
}
