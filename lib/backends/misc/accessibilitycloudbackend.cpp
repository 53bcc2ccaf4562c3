/*
 * Answers location queries for equipment near a coordinate with one HTTPS request and turns the
 * GeoJSON answer into Location objects that carry an Equipment. queryLocation declines queries it
 * cannot serve and sends the rest. Its callback passes the bytes to parseEquipment, reports an
 * error for an unreadable or empty answer, and otherwise fills the location cache before handing
 * attributions and locations to the reply. The token is read when the URL is built, so it has to
 * be set before a query.
 */
#include "accessibilitycloudbackend.h"
#include "attribution.h"
#include "backendrequest_p.h"
#include "cache.h"
#include "equipment.h"
#include "geojson.h"
#include "location.h"
#include "locationreply.h"
#include "locationrequest.h"
#include "urlqueryutil_p.h"

#include <QDebug>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <vector>

using namespace Velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QLatin1String apiHost("accessibility-cloud-v2.freetls.fastly.net");
// Five minutes. The cached entries include the operating state, so a longer lifetime would keep
// showing an elevator as working for longer after it has stopped.
constexpr std::chrono::seconds locationCacheLifetime {300};

/** Reads a GeoJSON feature collection of equipment into @p locations, with one attribution per organisation
 *  that has a licence entry; false when @p data is no JSON.
 */
bool parseEquipment(const QByteArray &data, std::vector<Location> &locations, std::vector<Attribution> &attributions)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug() << error.errorString();
        return false;
    }
    const auto top = doc.object();

    // Keyed by organisation id, because a feature names its organisation and not its licence. If
    // two licences share an organisation, the later one replaces the earlier. The display name is
    // still unset here, as it is taken from the features below.
    QHash<QString, Attribution> licenses;
    const auto licenseObjects = top.value("related"_L1).toObject().value("licenses"_L1).toObject();
    for (auto it = licenseObjects.begin(); it != licenseObjects.end(); ++it) {
        const auto license = it.value().toObject();
        Attribution attribution;
        attribution.setLicense(license.value("name"_L1).toString());
        attribution.setLicenseUrl(QUrl(license.value("websiteURL"_L1).toString()));
        licenses.insert(license.value("organizationId"_L1).toString(), attribution);
    }

    const auto features = top.value("features"_L1).toArray();
    locations.reserve(features.size());
    const auto now = QDateTime::currentDateTimeUtc();
    for (const auto &featureValue : features) {
        const auto feature = featureValue.toObject();
        const auto point = GeoJson::readPoint(feature.value("geometry"_L1).toObject());
        // Both values must be zero for a feature to be dropped, so a point that merely lies on the
        // equator or the prime meridian is kept.
        if (point.x() == 0.0 && point.y() == 0.0) {
            continue;
        }
        const auto properties = feature.value("properties"_L1).toObject();
        const auto lastUpdate = QDateTime::fromString(properties.value("lastUpdate"_L1).toString(), Qt::ISODateWithMs);
        // A state reported 25 hours ago is dropped and one from 23 hours ago is kept. A feature
        // whose lastUpdate is absent or unreadable passes, since its age is unknown.
        if (lastUpdate.isValid() && lastUpdate.addDays(1) < now) {
            continue; // the state is too old to be told
        }

        Equipment equipment;
        const auto category = properties.value("category"_L1).toString();
        if (category == "elevator"_L1) {
            equipment.setType(Equipment::Elevator);
        } else if (category == "escalator"_L1) {
            equipment.setType(Equipment::Escalator);
        } else {
            continue;
        }
        // Only a literal true counts as working; an absent or non-boolean isWorking gives
        // NoService.
        equipment.setDisruptionEffect(properties.value("isWorking"_L1).toBool(false) ? Disruption::NormalService
                                                                                     : Disruption::NoService);
        equipment.addNote(
            properties.value("lastDisruptionProperties"_L1).toObject().value("stateExplanation"_L1).toString());

        Location location;
        location.setType(Location::Equipment);
        // GeoJSON puts longitude first, so y is the latitude and x the longitude.
        location.setCoordinate(static_cast<float>(point.y()), static_cast<float>(point.x()));
        // Source "abc" with original id "42" gives "abc:42", which keeps equal original ids from
        // different sources apart.
        location.setIdentifier(u"a11ycloud"_s,
                               properties.value("sourceId"_L1).toString() + ':'_L1 +
                                   properties.value("originalId"_L1).toString());
        location.setName(properties.value("description"_L1).toString());
        location.setData(QVariant::fromValue(equipment));
        locations.push_back(std::move(location));

        // One attribution per organisation, from its first equipment.
        const auto it = licenses.find(properties.value("sourceOrganizationId"_L1).toString());
        // Erasing the entry is what limits an organisation to one attribution: its next feature
        // finds nothing. Features skipped above never get here, so an organisation without any
        // usable equipment is not credited.
        if (it != licenses.end()) {
            it->setName(properties.value("organizationName"_L1).toString());
            attributions.push_back(*it);
            licenses.erase(it);
        }
    }
    return true;
}

} // namespace

AccessibilityCloudBackend::AccessibilityCloudBackend() = default;
AccessibilityCloudBackend::~AccessibilityCloudBackend() = default;

int AccessibilityCloudBackend::capabilities() const
{
    // Holds unconditionally because queryLocation fixes the scheme to https.
    return SecureTransport;
}

QStringList AccessibilityCloudBackend::credentials() const
{
    // also in the form it takes in the request URL
    return {m_token, UrlQueryUtil::escaped(m_token)};
}

bool AccessibilityCloudBackend::queryLocation(const LocationRequest &request, LocationReply *reply,
                                              QNetworkAccessManager *nam) const
{
    // Both conditions are needed, as the service is searched by position only; on false no request
    // has been sent.
    if (!(request.types() & Location::Equipment) || !request.hasCoordinate()) {
        return false;
    }

    QUrlQuery query;
    UrlQueryUtil::addQueryItem(query, u"latitude"_s, QString::number(request.latitude(), 'g', 6));
    UrlQueryUtil::addQueryItem(query, u"longitude"_s, QString::number(request.longitude(), 'g', 6));
    UrlQueryUtil::addQueryItem(query, u"accuracy"_s, QString::number(request.maximumDistance()));
    UrlQueryUtil::addQueryItem(query, u"appToken"_s, m_token);
    QUrl url;
    url.setScheme(u"https"_s);
    url.setHost(apiHost);
    url.setPath(u"/equipment-infos"_s);
    url.setQuery(query);
    QNetworkRequest netRequest(url);
    netRequest.setRawHeader("Accept", "application/json");

    BackendRequest::get(this, netRequest, request, reply, nam, [this, reply](const QByteArray &data) {
        std::vector<Location> locations;
        std::vector<Attribution> attributions;
        // On failure both vectors are still empty, because parseEquipment returns before it fills
        // them.
        if (!parseEquipment(data, locations, attributions)) {
            reply->reportBackendError(this, Reply::UnknownError, QString());
            return;
        }
        if (locations.empty()) {
            reply->reportBackendError(this, Reply::NoResults, QString());
            return;
        }
        // Has to precede the two moves below, which would leave empty vectors to be cached.
        // Answers without locations have already returned and are not cached here.
        Cache::addLocationCacheEntry(backendId(), reply->request().cacheKey(), locations, attributions,
                                     locationCacheLifetime);
        addAttributions(reply, std::move(attributions));
        reply->appendResults(std::move(locations));
    });
    return true;
}
