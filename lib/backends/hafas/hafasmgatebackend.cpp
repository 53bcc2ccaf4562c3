/*
 * Turns journey, stopover and location requests into mgate service requests, posts them and feeds
 * the answers to one shared parser. Each query builds its JSON and calls post(), which signs and
 * sends it; when the network reply finishes, handleReply() parses the data and passes on either an
 * error or the results. A query returns false before anything is posted if the request can't be
 * expressed. Paging works through context data stored in the reply, which a follow-up request
 * brings back. init() has to run after the configuration setters, since it hands their tables to
 * the parser.
 */
#include "hafasmgatebackend.h"
#include "cache.h"
#include "journeyreply.h"
#include "journeyrequest.h"
#include "location.h"
#include "locationreply.h"
#include "locationrequest.h"
#include "stopoverreply.h"
#include "stopoverrequest.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>
#include <QVersionNumber>

#include <algorithm>
#include <chrono>

using namespace Velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::chrono::seconds locationCacheLifetime {2592000}; // 30 days
/** Previous-departure pages step back by this much and cover as many minutes. */
constexpr int previousDeparturePageMinutes = 60;

/** Degrees as the integer micro-degrees of mgate coordinates, computed in single precision. */
int toMicroDegrees(float degrees)
{
    // The cast drops the fraction towards zero: 13.5 degrees gives 13500000. A float has 24
    // significant bits, so above 16777216, or about 16.8 degrees, neighbouring results are at
    // least 2 apart. Double arithmetic would give other integers for the same input.
    const float scaled = degrees * 1000000.0f;
    return static_cast<int>(scaled);
}

QJsonObject coordinateToJson(float latitude, float longitude)
{
    return QJsonObject {{"x"_L1, toMicroDegrees(longitude)}, {"y"_L1, toMicroDegrees(latitude)}};
}

/** A product name mapping field: one pointer or a list of them. */
QStringList readPointerList(const QJsonValue &value)
{
    // A single string becomes a list of one. Values that are neither string nor array give an
    // empty list, while a non-string element inside an array becomes an empty string and keeps its
    // place.
    if (value.isString()) {
        return {value.toString()};
    }
    QStringList pointers;
    if (value.isArray()) {
        const auto array = value.toArray();
        pointers.reserve(array.size());
        for (const auto &pointer : array) {
            pointers.push_back(pointer.toString());
        }
    }
    return pointers;
}

// Returns the digest as 32 lowercase hexadecimal characters. The signature code hashes this text
// again, so returning raw bytes here would change the "mac" value.
QByteArray md5Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

} // namespace

bool HafasMgateRequestContext::operator==(const HafasMgateRequestContext &other) const
{
    return dateTime == other.dateTime && duration == other.duration;
}

HafasMgateBackend::HafasMgateBackend()
{
    qRegisterMetaType<HafasMgateRequestContext>();
}

HafasMgateBackend::~HafasMgateBackend() = default;

void HafasMgateBackend::init()
{
    // Needs the final options: the parser keeps a view of the product table, and the country list
    // is moved out of this object.
    configureParser(m_parser);
    m_parser.setProductNameMappings(std::move(m_productNameMappings));
    m_productNameMappings = {};
}

int HafasMgateBackend::capabilities() const
{
    // Journeys can be paged both ways because the parser yields both contexts. Departures page
    // backwards, matching queryStopover(), which stores a previous context and no next one.
    int caps = NextJourneyPaging | PreviousJourneyPaging | PreviousDeparturePaging | ArrivalBoards;
    // The comparison is case-sensitive, so the scheme has to be configured in lowercase for
    // SecureTransport to be reported.
    if (endpoint().startsWith("https"_L1)) {
        caps |= SecureTransport;
    }
    return caps;
}

// True in the same cases in which locationToJson() gives an empty object, which would make the
// journey and stopover queries return false. The query type makes no difference. Both methods have
// to change together.
bool HafasMgateBackend::needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const
{
    Q_UNUSED(type)
    return !location.hasCoordinate() && locationIdentifier(location).isEmpty();
}

QJsonObject HafasMgateBackend::auth() const
{
    return m_auth;
}

void HafasMgateBackend::setAuth(const QJsonObject &auth)
{
    m_auth = auth;
}

QJsonObject HafasMgateBackend::client() const
{
    return m_client;
}

void HafasMgateBackend::setClient(const QJsonObject &client)
{
    m_client = client;
}

QString HafasMgateBackend::ext() const
{
    return m_ext;
}

void HafasMgateBackend::setExt(const QString &ext)
{
    m_ext = ext;
}

QString HafasMgateBackend::ver() const
{
    return m_ver;
}

void HafasMgateBackend::setVer(const QString &ver)
{
    m_ver = ver;
}

QString HafasMgateBackend::rtMode() const
{
    return m_rtMode;
}

void HafasMgateBackend::setRtMode(const QString &rtMode)
{
    m_rtMode = rtMode;
}

void HafasMgateBackend::setMicMacSalt(const QString &salt)
{
    // Stores the decoded bytes, since the digest is computed over these and not over the
    // hexadecimal text: "0aff" becomes the two bytes 0x0a and 0xff. An empty salt turns the "mic"
    // and "mac" parameters off.
    m_micMacSalt = QByteArray::fromHex(salt.toUtf8());
}

void HafasMgateBackend::setChecksumSalt(const QString &salt)
{
    // Decoded like the other salt but independent of it: either signature, both or none can be
    // active.
    m_checksumSalt = QByteArray::fromHex(salt.toUtf8());
}

void HafasMgateBackend::setConGroups(const QJsonArray &conGroups)
{
    m_connectionGroups.reserve(m_connectionGroups.size() + conGroups.size());
    for (const auto &groupValue : conGroups) {
        const auto group = groupValue.toObject();
        m_connectionGroups.push_back({IndividualTransport::fromJson(group.value("access"_L1).toObject()),
                                      IndividualTransport::fromJson(group.value("egress"_L1).toObject()),
                                      group.value("conGroup"_L1).toString()});
    }
}

void HafasMgateBackend::setProductNameMappings(const QJsonArray &mappings)
{
    m_productNameMappings.reserve(m_productNameMappings.size() + mappings.size());
    for (const auto &mappingValue : mappings) {
        const auto mapping = mappingValue.toObject();
        // A mapping without a numeric "cls" gets -1, which keeps it distinct from a configured
        // class 0.
        m_productNameMappings.push_back({mapping.value("cls"_L1).toInt(-1),
                                         readPointerList(mapping.value("lineName"_L1)),
                                         readPointerList(mapping.value("routeName"_L1))});
    }
}

QString HafasMgateBackend::noString() const
{
    return {};
}

// Lists the secret texts a request may be built from: the string values of the auth object and
// both salts.
QStringList HafasMgateBackend::credentials() const
{
    QStringList secrets;
    for (auto it = m_auth.begin(); it != m_auth.end(); ++it) {
        // "type" only names the kind of authentication.
        if (it.key() != "type"_L1 && it.value().isString()) {
            secrets.push_back(it.value().toString());
        }
    }
    // The setters keep salts as bytes, so the configured spelling is gone. Both the lowercase and
    // the uppercase hexadecimal form are listed, for example "0aff" and "0AFF".
    for (const auto &salt : {m_micMacSalt, m_checksumSalt}) {
        if (!salt.isEmpty()) {
            secrets.push_back(QString::fromLatin1(salt.toHex()));
            secrets.push_back(QString::fromLatin1(salt.toHex().toUpper()));
        }
    }
    return secrets;
}

QJsonObject HafasMgateBackend::locationToJson(const Location &location) const
{
    // The identifier wins even when a coordinate is known too. The coordinate is used just for
    // locations that have no identifier of the effective or the standard type.
    const auto id = locationIdentifier(location);
    if (!id.isEmpty()) {
        return QJsonObject {{"extId"_L1, id}, {"type"_L1, "S"_L1}};
    }
    if (location.hasCoordinate()) {
        return QJsonObject {{"crd"_L1, coordinateToJson(location.latitude(), location.longitude())},
                            {"type"_L1, "C"_L1}};
    }
    return {};
}

void HafasMgateBackend::addLineModeJourneyFilter(const std::vector<Line::Mode> &lineModes, QJsonArray &filters) const
{
    if (lineModes.empty()) {
        return;
    }
    // Combines the bits of the matching table entries into one number. If the entries with
    // bitmasks 1 and 4 match, products is 5 and the filter value is the string "5". A mode may own
    // several entries, and all of them contribute.
    int products = 0;
    for (const auto &entry : lineModeMap()) {
        if (std::find(lineModes.begin(), lineModes.end(), entry.mode) != lineModes.end()) {
            products |= entry.bitmask;
        }
    }
    // Without a matching product no filter is added, so the search runs unrestricted instead of
    // asking for an empty product set.
    if (products == 0) {
        return;
    }
    filters.push_back(
        QJsonObject {{"type"_L1, "PROD"_L1}, {"mode"_L1, "INC"_L1}, {"value"_L1, QString::number(products)}});
}

QNetworkRequest HafasMgateBackend::makePostRequest(const QJsonObject &serviceRequest, QByteArray &postData) const
{
    QJsonObject envelope {
        {"auth"_L1, m_auth},     {"client"_L1, m_client},
        {"formatted"_L1, false}, {"lang"_L1, preferredLanguage()},
        {"ver"_L1, m_ver},       {"svcReqL"_L1, QJsonArray {serviceRequest}},
    };
    if (!m_ext.isEmpty()) {
        envelope.insert("ext"_L1, m_ext);
    }
    // The signatures below are computed over exactly these bytes, and the caller posts the same
    // buffer. The envelope must therefore be complete here; serialising it again after a change
    // would no longer match the digests.
    postData = QJsonDocument(envelope).toJson(QJsonDocument::Compact);

    QUrlQuery query;
    if (!m_micMacSalt.isEmpty()) {
        // "mic" is the hexadecimal digest of the body. "mac" is the digest of that hexadecimal
        // text followed by the raw salt bytes, so it depends on the body through "mic".
        const auto mic = md5Hex(postData);
        query.addQueryItem(QStringLiteral("mic"), QString::fromLatin1(mic));
        query.addQueryItem(QStringLiteral("mac"), QString::fromLatin1(md5Hex(mic + m_micMacSalt)));
    }
    if (!m_checksumSalt.isEmpty()) {
        // Here the salt follows the body itself, not its digest.
        query.addQueryItem(QStringLiteral("checksum"), QString::fromLatin1(md5Hex(postData + m_checksumSalt)));
    }
    QUrl url(endpoint(), QUrl::TolerantMode);
    // Replaces a query string that the configured endpoint may already contain, even when no salt
    // is set.
    url.setQuery(query);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    applySslConfiguration(request);
    return request;
}

template<typename Request>
QNetworkReply *HafasMgateBackend::post(const Request &request, QObject *reply, QNetworkAccessManager *nam,
                                       const QJsonObject &serviceRequest) const
{
    // Filled by makePostRequest() and posted unchanged, because the URL carries digests of it.
    QByteArray postData;
    const auto netRequest = makePostRequest(serviceRequest, postData);
    logRequest(request, netRequest, postData);
    auto netReply = nam->post(netRequest, postData);
    // As a child of the reply object, the network reply is destroyed with it even if the request
    // never finishes.
    netReply->setParent(reply);
    return netReply;
}

template<typename ReplyType, typename Parse, typename Deliver>
void HafasMgateBackend::handleReply(ReplyType *reply, QNetworkReply *netReply, Parse parse, Deliver deliver) const
{
    // The data is read once, up front, because readAll() empties the device and both logging and
    // parsing need the content.
    const auto data = netReply->readAll();
    logReply(reply, netReply, data);
    if (netReply->error() != QNetworkReply::NoError) {
        reply->reportBackendError(this, Reply::NetworkError, netReply->errorString());
    } else {
        auto results = parse(data);
        // The error state belongs to the parse() call just above, as the parser is shared by all
        // queries. Checking, delivering and reading the journey contexts therefore happen in this
        // same call, before another answer can overwrite them.
        if (m_parser.error() != Reply::NoError) {
            reply->reportBackendError(this, m_parser.error(), m_parser.errorMessage());
        } else {
            deliver(std::move(results));
        }
    }
    // Runs inside a slot of the network reply's own finished signal, so deletion is postponed to
    // the event loop. This line is reached on the error paths too.
    netReply->deleteLater();
}

bool HafasMgateBackend::queryJourney(const JourneyRequest &request, JourneyReply *reply,
                                     QNetworkAccessManager *nam) const
{
    // Requests for individual transport alone are turned down before any location is converted.
    if (!(request.modes() & JourneySection::PublicTransport)) {
        return false;
    }
    const auto dep = locationToJson(request.from());
    const auto arr = locationToJson(request.to());
    // Both ends need an identifier or a coordinate. An empty object means there is neither, and
    // nothing is posted.
    if (dep.isEmpty() || arr.isEmpty()) {
        return false;
    }

    // Date and time are sent without an offset, so they are first expressed in the backend's time
    // zone. With a zone two hours ahead, 23:30 UTC becomes 013000 on the following day. Without a
    // valid zone the request's own local values are sent.
    auto dt = request.dateTime();
    if (timeZone().isValid()) {
        dt = dt.toTimeZone(timeZone());
    }

    QJsonObject req {
        {"depLocL"_L1, QJsonArray {dep}},
        {"arrLocL"_L1, QJsonArray {arr}},
        {"extChgTime"_L1, -1},
        {"getEco"_L1, false},
        {"getIST"_L1, false},
        {"getPasslist"_L1, request.includeIntermediateStops()},
        {"getPolyline"_L1, request.includePaths()},
        {"getSimpleTrainComposition"_L1, true},
        {"getTrainComposition"_L1, true},
        {"numF"_L1, request.maximumResults()},
        {"outDate"_L1, dt.date().toString(QStringLiteral("yyyyMMdd"))},
        {"outTime"_L1, dt.time().toString(QStringLiteral("hhmmss"))},
        {"outFrwd"_L1, request.dateTimeMode() == JourneyRequest::Departure},
    };
    // The context is the string that an earlier answer's parse left in the reply. The first page
    // has none, and "ctxScr" is then left out.
    const auto context = request.pagingContext(this).backendData.toString();
    if (!context.isEmpty()) {
        req.insert("ctxScr"_L1, context);
    }

    QJsonArray filters;
    const auto &accessModes = request.accessModes();
    const auto &egressModes = request.egressModes();
    for (const auto &group : m_connectionGroups) {
        // A group counts when both its access and its egress are among the requested ones. Several
        // groups may match, and each adds its own filter.
        if (std::find(accessModes.begin(), accessModes.end(), group.access) != accessModes.end() &&
            std::find(egressModes.begin(), egressModes.end(), group.egress) != egressModes.end()) {
            filters.push_back(QJsonObject {{"mode"_L1, "INC"_L1}, {"type"_L1, "GROUP"_L1}, {"value"_L1, group.group}});
        }
    }
    addLineModeJourneyFilter(request.lineModes(), filters);
    // Group and product filters share one list, and the field is omitted when neither kind
    // applies.
    if (!filters.isEmpty()) {
        req.insert("jnyFltrL"_L1, filters);
    }

    QJsonObject cfg {{"polyEnc"_L1, "GPA"_L1}};
    if (!m_rtMode.isEmpty()) {
        cfg.insert("rtMode"_L1, m_rtMode);
    }
    const QJsonObject serviceRequest {{"cfg"_L1, cfg}, {"meth"_L1, "TripSearch"_L1}, {"req"_L1, req}};

    auto netReply = post(request, reply, nam, serviceRequest);
    // With reply as context object, the connection ends when the reply is destroyed, so the lambda
    // can't run with a dangling pointer. The query's arguments may be gone by then, so it captures
    // no reference to them.
    QObject::connect(netReply, &QNetworkReply::finished, reply, [this, reply, netReply]() {
        handleReply(
            reply, netReply, [this](const QByteArray &data) { return m_parser.parseJourneys(data); },
            [this, reply](std::vector<Journey> &&journeys) {
                // The contexts are taken over before the results are appended, while the parser
                // still holds those of this answer.
                reply->setNextContextData(this, m_parser.nextJourneyContext());
                reply->setPreviousContextData(this, m_parser.previousJourneyContext());
                reply->appendResults(this, std::move(journeys));
            });
    });
    return true;
}

bool HafasMgateBackend::queryStopover(const StopoverRequest &request, StopoverReply *reply,
                                      QNetworkAccessManager *nam) const
{
    const auto stbLoc = locationToJson(request.stop());
    if (stbLoc.isEmpty()) {
        return false;
    }

    const auto contextData = request.pagingContext(this).backendData;
    // Other or absent paging data falls back to a default context: an invalid date, so the
    // request's time is used, and duration 0, so the board is limited by count.
    const auto context = contextData.metaType() == QMetaType::fromType<HafasMgateRequestContext>()
        ? contextData.value<HafasMgateRequestContext>()
        : HafasMgateRequestContext();
    auto dt = context.dateTime.isValid() ? context.dateTime : request.dateTime();
    if (timeZone().isValid()) {
        dt = dt.toTimeZone(timeZone());
    }

    QJsonObject req {
        {"date"_L1, dt.date().toString(QStringLiteral("yyyyMMdd"))},
        {"time"_L1, dt.time().toString(QStringLiteral("hhmmss"))},
        {"stbLoc"_L1, stbLoc},
        {"type"_L1, request.mode() == StopoverRequest::QueryDeparture ? "DEP"_L1 : "ARR"_L1},
    };
    // A first page is limited by a number of entries, a previous page by time. With a duration of
    // 60 the request carries "dur" as the string "60" and no "maxJny".
    if (context.duration < 1) {
        req.insert("maxJny"_L1, request.maximumResults());
    } else {
        req.insert("dur"_L1, QString::number(context.duration));
    }
    // Version segments compare as numbers: 1.9 is below 1.20, although it would sort after it as
    // text. An empty version also counts as lower and gets the field.
    if (QVersionNumber::fromString(m_ver) < QVersionNumber(1, 20)) {
        req.insert("stbFltrEquiv"_L1, true);
    }
    QJsonArray filters;
    addLineModeJourneyFilter(request.lineModes(), filters);
    if (!filters.isEmpty()) {
        req.insert("jnyFltrL"_L1, filters);
    }
    const QJsonObject serviceRequest {{"meth"_L1, "StationBoard"_L1}, {"req"_L1, req}};

    auto netReply = post(request, reply, nam, serviceRequest);
    QObject::connect(netReply, &QNetworkReply::finished, reply, [this, reply, netReply, dt]() {
        handleReply(
            reply, netReply, [this](const QByteArray &data) { return m_parser.parseDepartures(data); },
            [this, reply, dt](std::vector<Stopover> &&stopovers) {
                // Steps back from the board just queried, not from the original request. A board
                // starting at 14:00 stores 13:00 with 60 minutes, covering the hour up to 14:00;
                // paging from there stores 12:00.
                const HafasMgateRequestContext previous {dt.addSecs(-previousDeparturePageMinutes * 60),
                                                         previousDeparturePageMinutes};
                reply->setPreviousContextData(this, QVariant::fromValue(previous));
                reply->appendResults(this, std::move(stopovers));
            });
    });
    return true;
}

bool HafasMgateBackend::queryLocation(const LocationRequest &request, LocationReply *reply,
                                      QNetworkAccessManager *nam) const
{
    // Just stops are searched for, so a request that doesn't include them is turned down.
    if (!(request.types() & Location::Stop)) {
        return false;
    }

    // A result limit of zero or below is raised to 1; the search distance below is treated the
    // same way.
    const int maxLoc = std::max(1, request.maximumResults());
    QJsonObject serviceRequest;
    // A coordinate takes precedence: when one is set, the name is ignored, and an empty name is no
    // obstacle.
    if (request.hasCoordinate()) {
        const QJsonObject ring {{"cCrd"_L1, coordinateToJson(request.latitude(), request.longitude())},
                                {"maxDist"_L1, std::max(1, request.maximumDistance())}};
        serviceRequest = {
            {"meth"_L1, "LocGeoPos"_L1},
            {"req"_L1,
             QJsonObject {{"ring"_L1, ring}, {"getStops"_L1, true}, {"getPOIs"_L1, false}, {"maxLoc"_L1, maxLoc}}},
        };
    } else {
        const auto name = request.name();
        if (name.isEmpty()) {
            return false;
        }
        const QJsonObject input {{"field"_L1, "S"_L1},
                                 {"loc"_L1, QJsonObject {{"name"_L1, name}, {"type"_L1, "S"_L1}}},
                                 {"maxLoc"_L1, maxLoc}};
        serviceRequest = {{"meth"_L1, "LocMatch"_L1}, {"req"_L1, QJsonObject {{"input"_L1, input}}}};
    }

    auto netReply = post(request, reply, nam, serviceRequest);
    QObject::connect(netReply, &QNetworkReply::finished, reply, [this, reply, netReply]() {
        qDebug() << netReply->request().url();
        handleReply(
            reply, netReply, [this](const QByteArray &data) { return m_parser.parseLocations(data); },
            [this, reply](std::vector<Location> &&locations) {
                // Has to come before appendResults(), which is given the moved list. An answer
                // without matches is passed to the cache as well, while failed requests never get
                // here.
                Cache::addLocationCacheEntry(backendId(), reply->request().cacheKey(), locations, {},
                                             locationCacheLifetime);
                reply->appendResults(std::move(locations));
            });
    });
    return true;
}
