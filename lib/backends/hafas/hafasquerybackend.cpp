/*
 * Turns location, stopover and journey requests into GET URLs for the query scripts and hands the
 * answers to one shared parser, which init() has to configure before the first query. Each query
 * method returns false without sending when the request lacks what its script needs. Otherwise it
 * collects the query items, lets makeUrl() put script and language below the endpoint, and gives
 * sendRequest() a parse and a deliver callback. That helper checks the parser's error state right
 * after parsing, so an answer ends either as a backend error or as results on the reply.
 */
#include "hafasquerybackend.h"
#include "backendrequest_p.h"
#include "cache.h"
#include "journeyreply.h"
#include "journeyrequest.h"
#include "location.h"
#include "locationreply.h"
#include "locationrequest.h"
#include "logging.h"
#include "stopoverreply.h"
#include "stopoverrequest.h"
#include "urlqueryutil_p.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>

using namespace Velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::chrono::seconds locationCacheLifetime {2592000}; // 30 days

/** Degrees as the integer millionths of the service, computed in single precision. */
int toMicroDegrees(float degrees)
{
    // The cast cuts toward zero. A float holds integers exactly up to 16777216, so 13.5 gives
    // exactly 13500000, while results beyond about 16.78 degrees move in steps of 2 or more.
    return static_cast<int>(degrees * 1000000.0f);
}

/** @p data re-encoded as UTF-8 when the Content-Type @p contentType names a charset the platform knows. */
QByteArray toUtf8(const QByteArray &data, const QByteArray &contentType)
{
    const auto pos = contentType.indexOf("charset=");
    if (pos < 0) {
        return data;
    }
    // 8 is the length of "charset=". From text/plain; charset="ISO-8859-1"; a=b the steps below
    // cut at the semicolon, trim, and strip the quotes, leaving ISO-8859-1.
    auto name = contentType.mid(pos + 8);
    const auto end = name.indexOf(';');
    if (end >= 0) {
        name.truncate(end);
    }
    name = name.trimmed();
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) {
        name = name.mid(1, name.size() - 2);
    }
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid()) {
        return data;
    }
    // decode() returns a lazy proxy; building a QString from it performs the conversion before the
    // text is encoded again.
    return QString(decoder.decode(data)).toUtf8();
}

/** How the body of an answer is read before it is logged and parsed. */
enum class BodyEncoding { AsSent, DeclaredCharset };

/** Sends a GET request for @p url; the answer's parse error of @p parser is reported as its code and
 *  message, otherwise @p deliver gets what @p parse read.
 */
template<typename Request, typename ReplyType, typename Parse, typename Deliver>
void sendRequest(const HafasQueryBackend *backend, const HafasQueryParser &parser, const QUrl &url,
                 const Request &request, ReplyType *reply, QNetworkAccessManager *nam, BodyEncoding encoding,
                 Parse parse, Deliver deliver)
{
    QNetworkRequest netRequest(url);
    backend->applySslConfiguration(netRequest);
    // The callbacks hold backend, parser and reply as bare pointers, so all three have to live
    // until the answer has been handled.
    BackendRequest::get(
        backend, netRequest, request, reply, nam,
        [encoding](QNetworkReply *netReply, QByteArray &data) {
            if (encoding == BodyEncoding::DeclaredCharset) {
                data = toUtf8(data, netReply->rawHeader("Content-Type"));
            }
        },
        [backend, parser = &parser, reply, parse, deliver](const QByteArray &data) {
            auto results = parse(data);
            // The parser is shared by the requests of this backend, and the next parse overwrites
            // its error state. It is therefore read in the same callback, directly after parse().
            if (parser->error() != Reply::NoError) {
                reply->reportBackendError(backend, parser->error(), parser->errorMessage());
                return;
            }
            deliver(std::move(results));
        });
}

} // namespace

HafasQueryBackend::HafasQueryBackend() = default;
HafasQueryBackend::~HafasQueryBackend() = default;

void HafasQueryBackend::init()
{
    configureParser(m_parser);
}

int HafasQueryBackend::capabilities() const
{
    return ArrivalBoards | (endpoint().startsWith("https://"_L1) ? SecureTransport : 0);
}

bool HafasQueryBackend::needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const
{
    switch (type) {
    case StopoverLookup:
    case JourneyLookup:
        // A location without a station identifier is to be looked up first. This holds for
        // journeys too, although locationReference() could name their ends by coordinate or name.
        return locationIdentifier(location).isEmpty();
    }
    return false;
}

QString HafasQueryBackend::locationReference(const Location &location) const
{
    const auto id = locationIdentifier(location);
    if (!id.isEmpty()) {
        return "A=1@L="_L1 + id;
    }
    if (location.hasCoordinate()) {
        // X is the longitude and Y the latitude: longitude 13.5 and latitude 52.5 give
        // "A=1@X=13500000@Y=52500000".
        return "A=1@X="_L1 + QString::number(toMicroDegrees(location.longitude())) + "@Y="_L1 +
            QString::number(toMicroDegrees(location.latitude()));
    }
    if (!location.name().isEmpty()) {
        return "A=1@G="_L1 + location.name();
    }
    return {};
}

QUrl HafasQueryBackend::makeUrl(QLatin1String script, QLatin1String suffix, const QUrlQuery &query) const
{
    QUrl url(endpoint(), QUrl::TolerantMode);
    // The endpoint's own path is kept and a slash is added after it, so it is expected without a
    // trailing one. Path "/bin", script "query.exe", language "de" and suffix "y" give
    // "/bin/query.exe/dey".
    url.setPath(url.path() + '/'_L1 + script + '/'_L1 + preferredLanguage() + suffix);
    // Replaces any query string the endpoint itself carries.
    url.setQuery(query);
    return url;
}

bool HafasQueryBackend::queryLocation(const LocationRequest &request, LocationReply *reply,
                                      QNetworkAccessManager *nam) const
{
    if (!(request.types() & Location::Stop)) {
        return false;
    }

    // Used by both searches below. The cache entry has to be written before the list is moved into
    // the reply, or an emptied list would be stored. An empty list that comes without a parse
    // error is cached as well.
    const auto deliver = [this, reply](std::vector<Location> &&locations) {
        Cache::addLocationCacheEntry(backendId(), reply->request().cacheKey(), locations, {}, locationCacheLifetime);
        reply->appendResults(std::move(locations));
    };

    QUrlQuery query;
    // A coordinate takes precedence: when the request has both, the name is not sent.
    if (request.hasCoordinate()) {
        UrlQueryUtil::addQueryItem(query, u"performLocating"_s, u"2"_s);
        UrlQueryUtil::addQueryItem(query, u"tpl"_s, u"stop2json"_s);
        UrlQueryUtil::addQueryItem(query, u"look_x"_s, QString::number(toMicroDegrees(request.longitude())));
        UrlQueryUtil::addQueryItem(query, u"look_y"_s, QString::number(toMicroDegrees(request.latitude())));
        // Limits of zero or less are raised to 1, here and for the result count.
        UrlQueryUtil::addQueryItem(query, u"look_maxdist"_s, QString::number(std::max(1, request.maximumDistance())));
        UrlQueryUtil::addQueryItem(query, u"look_maxno"_s, QString::number(std::max(1, request.maximumResults())));
        sendRequest(
            this, m_parser, makeUrl("query.exe"_L1, "y"_L1, query), request, reply, nam, BodyEncoding::AsSent,
            [this](const QByteArray &data) { return m_parser.parseQueryLocationResponse(data); }, deliver);
        return true;
    }

    const auto name = request.name();
    if (name.isEmpty()) {
        return false;
    }
    UrlQueryUtil::addQueryItem(query, u"getstop"_s, u"1"_s);
    UrlQueryUtil::addQueryItem(query, u"REQ0JourneyStopsS0A"_s, u"255"_s);
    UrlQueryUtil::addQueryItem(query, u"REQ0JourneyStopsS0G"_s, name);
    UrlQueryUtil::addQueryItem(query, u"REQ0JourneyStopsB"_s, QString::number(std::max(1, request.maximumResults())));
    UrlQueryUtil::addQueryItem(query, u"js"_s, u"true"_s);
    // This script's text is converted from its declared charset before parsing, unlike the answers
    // to the other requests in this class.
    sendRequest(
        this, m_parser, makeUrl("ajax-getstop.exe"_L1, QLatin1String(), query), request, reply, nam,
        BodyEncoding::DeclaredCharset, [this](const QByteArray &data) { return m_parser.parseGetStopResponse(data); },
        deliver);
    return true;
}

bool HafasQueryBackend::queryStopover(const StopoverRequest &request, StopoverReply *reply,
                                      QNetworkAccessManager *nam) const
{
    // The board is requested by station identifier alone; a coordinate or name is not enough,
    // which is why needsLocationQuery() asks for a lookup first.
    const auto id = locationIdentifier(request.stop());
    if (id.isEmpty()) {
        qCDebug(libraryLogCategory) << "no station identifier found for departure stop" << backendId();
        return false;
    }

    auto dt = request.dateTime();
    // The date and time items carry no UTC offset, so the moment is first moved to the backend's
    // zone: 12:00 UTC is sent as 14:00 for a zone two hours ahead. Without a valid zone the
    // request's own clock time is sent.
    if (timeZone().isValid()) {
        dt = dt.toTimeZone(timeZone());
    }
    const bool isArrival = request.mode() == StopoverRequest::QueryArrival;
    QUrlQuery query;
    UrlQueryUtil::addQueryItem(query, u"boardType"_s, isArrival ? u"arr"_s : u"dep"_s);
    UrlQueryUtil::addQueryItem(query, u"disableEquivs"_s, u"0"_s);
    UrlQueryUtil::addQueryItem(query, u"maxJourneys"_s, QString::number(request.maximumResults()));
    UrlQueryUtil::addQueryItem(query, u"input"_s, id);
    UrlQueryUtil::addQueryItem(query, u"date"_s, dt.date().toString(u"dd.MM.yy"_s));
    UrlQueryUtil::addQueryItem(query, u"time"_s, dt.time().toString(u"hh:mm"_s));
    UrlQueryUtil::addQueryItem(query, u"L"_s, u"vs_java3"_s);
    UrlQueryUtil::addQueryItem(query, u"start"_s, u"yes"_s);
    // The flag that chose boardType also goes to the parser, so request and parse agree on the
    // kind of board.
    sendRequest(
        this, m_parser, makeUrl("stboard.exe"_L1, QLatin1String(), query), request, reply, nam, BodyEncoding::AsSent,
        [this, isArrival](const QByteArray &data) { return m_parser.parseStationBoardResponse(data, isArrival); },
        [this, reply](std::vector<Stopover> &&stopovers) { reply->appendResults(this, std::move(stopovers)); });
    return true;
}

bool HafasQueryBackend::queryJourney(const JourneyRequest &request, JourneyReply *reply,
                                     QNetworkAccessManager *nam) const
{
    if (!(request.modes() & JourneySection::PublicTransport)) {
        return false;
    }
    const auto from = locationReference(request.from());
    const auto to = locationReference(request.to());
    // An end with neither identifier, coordinate nor name has an empty reference, and the request
    // is declined before anything is sent.
    if (from.isEmpty() || to.isEmpty()) {
        return false;
    }

    auto dt = request.dateTime();
    if (timeZone().isValid()) {
        // The conversion can change the day as well: 23:30 UTC on 31 May is 01:30 on 1 June two
        // hours ahead. Date and time are therefore both taken from the converted value.
        dt = dt.toTimeZone(timeZone());
    }
    QUrlQuery query;
    UrlQueryUtil::addQueryItem(query, u"REQ0JourneyStopsS0ID"_s, from);
    UrlQueryUtil::addQueryItem(query, u"REQ0JourneyStopsZ0ID"_s, to);
    UrlQueryUtil::addQueryItem(query, u"REQ0JourneyDate"_s, dt.date().toString(u"dd.MM.yy"_s));
    UrlQueryUtil::addQueryItem(query, u"REQ0JourneyTime"_s, dt.time().toString(u"hh:mm"_s));
    UrlQueryUtil::addQueryItem(query, u"REQ0HafasSearchForw"_s,
                               request.dateTimeMode() == JourneyRequest::Departure ? u"1"_s : u"0"_s);
    UrlQueryUtil::addQueryItem(query, u"REQ0JourneyProduct_prod_list_1"_s, u"1111111111"_s);
    UrlQueryUtil::addQueryItem(query, u"start"_s, u"Suchen"_s);
    UrlQueryUtil::addQueryItem(query, u"h2g-direct"_s, u"11"_s);
    UrlQueryUtil::addQueryItem(query, u"clientType"_s, u"ANDROID"_s);
    // The answer is compressed binary data, so it must reach the parser as sent; recoding it as
    // text would corrupt it.
    sendRequest(
        this, m_parser, makeUrl("query.exe"_L1, QLatin1String(), query), request, reply, nam, BodyEncoding::AsSent,
        [this](const QByteArray &data) { return m_parser.parseQueryJourneyResponse(data); },
        [this, reply](std::vector<Journey> &&journeys) { reply->appendResults(this, std::move(journeys)); });
    return true;
}
