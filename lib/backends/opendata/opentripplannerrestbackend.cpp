/*
 * Turns stop, departure and journey requests into GET URLs below the router's base address and
 * hands the JSON answers to an OpenTripPlannerParser. Each query method first decides whether it
 * can serve the request, returning false without any network traffic if not, then builds its URL
 * and passes it to the shared get() together with a handler. get() returns at once; the handler
 * runs later, when the network reply has finished without error and its body has parsed as JSON.
 * Stop identifiers are stored and looked up under backendId() throughout, so identifiers found by
 * a location query can be used in later departure and journey queries.
 */
#include "opentripplannerrestbackend.h"

#include "journeyreply.h"
#include "journeyrequest.h"
#include "locationreply.h"
#include "locationrequest.h"
#include "opentripplannerparser.h"
#include "stopoverreply.h"
#include "stopoverrequest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <utility>

using namespace Velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

// Six significant digits, not six decimals: 48.137154 becomes "48.1372" and 8.123456 becomes
// "8.12346". QString::number ignores the locale, so the decimal separator is a dot and cannot be
// mistaken for the comma placeParameter() puts between latitude and longitude.
QString formatCoordinate(float value)
{
    return QString::number(value, 'g', 6);
}

/** How the plan resource names a location: its coordinate, else its stop identifier. */
QString placeParameter(const Location &location, const QString &identifierType)
{
    if (location.hasCoordinate()) {
        return formatCoordinate(location.latitude()) + QLatin1Char(',') + formatCoordinate(location.longitude());
    }
    return location.identifier(identifierType);
}

} // namespace

OpenTripPlannerRestBackend::OpenTripPlannerRestBackend() = default;
OpenTripPlannerRestBackend::~OpenTripPlannerRestBackend() = default;

int OpenTripPlannerRestBackend::capabilities() const
{
    return m_endpoint.startsWith("https://"_L1) ? SecureTransport : 0;
}

bool OpenTripPlannerRestBackend::needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const
{
    switch (type) {
    case StopoverLookup:
        // A coordinate is not enough here, because queryStopover() puts the stop identifier into
        // the URL path.
        return !location.hasIdentifier(backendId());
    case JourneyLookup:
        // Either one is enough, matching the two forms placeParameter() can produce.
        return !location.hasCoordinate() && !location.hasIdentifier(backendId());
    }
    return false;
}

// Returns true as soon as the request is sent, so true says nothing about the outcome; failures
// are reported through the reply. The lambda keeps a plain pointer to this backend, which
// therefore has to outlive the request.
template<typename Request, typename Reply, typename Handler>
bool OpenTripPlannerRestBackend::get(const Request &request, const QUrl &url, Reply *reply, QNetworkAccessManager *nam,
                                     Handler &&handler) const
{
    const QNetworkRequest netRequest(url);
    logRequest(request, netRequest);
    auto netReply = nam->get(netRequest);
    // With the reply as parent here and as context object of the connection below, deleting the
    // reply early also deletes the network reply and keeps the lambda from running on a dangling
    // pointer.
    netReply->setParent(reply);
    QObject::connect(netReply, &QNetworkReply::finished, reply,
                     [this, reply, netReply, handler = std::forward<Handler>(handler)]() {
                         // Deletion is deferred to the event loop, so netReply stays usable for
                         // the rest of this lambda.
                         netReply->deleteLater();
                         // Read before the error check, so that the body of a failed request is
                         // logged too.
                         const auto data = netReply->readAll();
                         logReply(reply, netReply, data);
                         if (netReply->error() != QNetworkReply::NoError) {
                             reply->reportBackendError(this, Reply::NetworkError, netReply->errorString());
                             return;
                         }
                         QJsonParseError parseError;
                         const auto doc = QJsonDocument::fromJson(data, &parseError);
                         // An answer that is no JSON at all (a cut-off one, a portal's page) is no empty result.
                         if (parseError.error != QJsonParseError::NoError) {
                             reply->reportBackendError(this, Reply::UnknownError,
                                                       QLatin1String("Could not read the answer of the service: ") +
                                                           parseError.errorString());
                             return;
                         }
                         // A new parser for each answer, since it collects alerts and paging
                         // contexts while parsing. Without an IFOPT prefix it derives no IFOPT
                         // identifiers.
                         OpenTripPlannerParser parser(backendId());
                         handler(parser, doc);
                     });
    return true;
}

bool OpenTripPlannerRestBackend::queryLocation(const LocationRequest &request, LocationReply *reply,
                                               QNetworkAccessManager *nam) const
{
    if (!(request.types() & Location::Stop)) {
        return false;
    }

    QUrlQuery query;
    QUrl url;
    // A coordinate takes precedence: the name is only looked at when there is none.
    const bool byCoordinate = request.hasCoordinate();
    if (byCoordinate) {
        url = QUrl(m_endpoint + "index/stops"_L1);
        query.addQueryItem(QStringLiteral("lat"), formatCoordinate(request.latitude()));
        query.addQueryItem(QStringLiteral("lon"), formatCoordinate(request.longitude()));
        // The radius is at least 1, so a maximum distance of 0 is sent as 1.
        query.addQueryItem(QStringLiteral("radius"), QString::number(std::max(1, request.maximumDistance())));
    } else {
        const auto name = request.name();
        if (name.isEmpty()) {
            return false;
        }
        url = QUrl(m_endpoint + "geocode"_L1);
        // Encoded here, so that '+', '%' and the delimiters in a name reach the service as typed.
        query.addQueryItem(QStringLiteral("query"), QString::fromLatin1(QUrl::toPercentEncoding(name)));
        query.addQueryItem(QStringLiteral("stops"), QStringLiteral("true"));
        query.addQueryItem(QStringLiteral("corners"), QStringLiteral("false"));
    }
    url.setQuery(query);

    return get(request, url, reply, nam,
               [reply, byCoordinate](OpenTripPlannerParser &parser, const QJsonDocument &doc) {
                   // The parse function has to match the resource queried above. A JSON answer
                   // that is not an array gives an empty array here, and so an empty result
                   // instead of an error.
                   reply->appendResults(byCoordinate ? parser.parseLocationsArray(doc.array())
                                                     : parser.parseGeocodeResult(doc.array()));
               });
}

bool OpenTripPlannerRestBackend::queryStopover(const StopoverRequest &request, StopoverReply *reply,
                                               QNetworkAccessManager *nam) const
{
    // The identifier is one path segment; ':' stays as it is, since every stop identifier has one.
    const auto stopId =
        QString::fromLatin1(QUrl::toPercentEncoding(request.stop().identifier(backendId()), QByteArrayLiteral(":")));
    // A stop "1:234" gives "index/stops/1:234/stoptimes"; a "/" inside an identifier is sent as
    // "%2F" and does not split the path.
    QUrl url(m_endpoint + "index/stops/"_L1 + stopId + "/stoptimes"_L1);
    QUrlQuery query;
    // Seconds since the epoch name an instant, so no time zone conversion is needed, unlike in
    // queryJourney().
    query.addQueryItem(QStringLiteral("date"), QString::number(request.dateTime().toSecsSinceEpoch()));
    query.addQueryItem(QStringLiteral("numberOfDepartures"), QStringLiteral("12"));
    query.addQueryItem(QStringLiteral("omitNonPickups"),
                       request.mode() == StopoverRequest::QueryDeparture ? QStringLiteral("true")
                                                                         : QStringLiteral("false"));
    url.setQuery(query);

    // Copied for the handler, which runs after this method has returned, when the request
    // reference may no longer be valid.
    const auto stop = request.stop();
    return get(request, url, reply, nam, [this, reply, stop](OpenTripPlannerParser &parser, const QJsonDocument &doc) {
        auto departures = parser.parseDeparturesArray(doc.array());
        for (auto &departure : departures) {
            departure.setStopPoint(stop);
        }
        reply->appendResults(this, std::move(departures));
    });
}

bool OpenTripPlannerRestBackend::queryJourney(const JourneyRequest &request, JourneyReply *reply,
                                              QNetworkAccessManager *nam) const
{
    if (!(request.modes() & JourneySection::PublicTransport)) {
        return false;
    }

    auto dateTime = request.dateTime();
    // The date and time parameters carry no UTC offset, so the conversion has to come before the
    // split. With Europe/Berlin, 23:30 UTC on 1 June is sent as 2 June, 01:30:00. Without a valid
    // time zone the request's own local date and time are sent.
    if (timeZone().isValid()) {
        dateTime = dateTime.toTimeZone(timeZone());
    }
    QUrl url(m_endpoint + "plan"_L1);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("fromPlace"), placeParameter(request.from(), backendId()));
    query.addQueryItem(QStringLiteral("toPlace"), placeParameter(request.to(), backendId()));
    query.addQueryItem(QStringLiteral("date"), dateTime.date().toString(Qt::ISODate));
    query.addQueryItem(QStringLiteral("time"), dateTime.time().toString(QStringLiteral("HH:mm:ss")));
    query.addQueryItem(QStringLiteral("arriveBy"),
                       request.dateTimeMode() == JourneyRequest::Arrival ? QStringLiteral("true")
                                                                         : QStringLiteral("false"));
    url.setQuery(query);

    // The paging times the parser finds are not used: the REST interface pages by time only.
    return get(request, url, reply, nam, [this, reply](OpenTripPlannerParser &parser, const QJsonDocument &doc) {
        reply->appendResults(this, parser.parseJourneys(doc.object()));
    });
}
