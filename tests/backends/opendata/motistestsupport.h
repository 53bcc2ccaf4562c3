#ifndef VELMORA_MOTISTESTSUPPORT_H
#define VELMORA_MOTISTESTSUPPORT_H

// Shared helpers of the MOTIS tests: answer fixtures in the service's shapes, a backend configured the way
// the configuration loader does it, and replies driven the way the Manager drives them.

#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"

#include <abstractbackend.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <motisbackend.h>
#include <pagingcontext.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QStringList>
#include <QTimeZone>

#include <memory>

namespace MotisTest {

using namespace Velmora;

/** The identifier type of the test backend's stations. */
inline QString idType()
{
    return QStringLiteral("transitous");
}

/** Writes @p options to @p backend like the configuration loader: by property name, arrays as string
 *  lists for string-list properties, objects as QJsonObject, everything else as its plain variant.
 */
inline bool writeOptions(MotisBackend &backend, const QJsonObject &options)
{
    const QMetaObject &mo = MotisBackend::staticMetaObject;
    for (auto it = options.begin(); it != options.end(); ++it) {
        const int index = mo.indexOfProperty(it.key().toUtf8().constData());
        if (index < 0) {
            return false;
        }
        const QMetaProperty property = mo.property(index);
        QVariant value;
        if (it.value().isArray() && property.metaType() == QMetaType::fromType<QStringList>()) {
            QStringList list;
            for (const auto &element : it.value().toArray()) {
                list.push_back(element.toString());
            }
            value = list;
        } else if (it.value().isObject()) {
            value = it.value().toObject();
        } else {
            value = it.value().toVariant();
        }
        if (!property.writeOnGadget(&backend, value)) {
            return false;
        }
    }
    return true;
}

/** A backend as the loader builds it from a network configuration with @p options. */
inline std::unique_ptr<MotisBackend> makeBackend(const QJsonObject &options)
{
    auto backend = std::make_unique<MotisBackend>();
    if (!writeOptions(*backend, options)) {
        return {};
    }
    backend->setBackendId(QStringLiteral("un_motistest"));
    backend->setTimeZone(QTimeZone());
    backend->init();
    return backend;
}

/** Options of a backend on @p endpoint offering @p modes. */
inline QJsonObject options(const QString &endpoint, const QStringList &modes = {})
{
    return QJsonObject {
        {QStringLiteral("endpoint"), endpoint},
        {QStringLiteral("locationIdentifierType"), idType()},
        {QStringLiteral("supportedModes"), QJsonArray::fromStringList(modes)},
    };
}

/** A typed reply whose pending count the test sets, as the Manager does once its fan-out is done. */
template<typename R, typename Q>
class TestReply : public R
{
public:
    explicit TestReply(const Q &request)
        : R(request, nullptr)
    { }
    using R::setPendingQueryCount;
};
using TestJourneyReply = TestReply<JourneyReply, JourneyRequest>;
using TestStopoverReply = TestReply<StopoverReply, StopoverRequest>;
using TestLocationReply = TestReply<LocationReply, LocationRequest>;

/** Counts the query as pending when it was started. */
template<typename R>
bool started(R *reply, bool isStarted)
{
    reply->setPendingQueryCount(isStarted ? 1 : 0);
    return isStarted;
}

/** Waits for finished(); true when it came. */
inline bool waitForFinished(QSignalSpy &spy)
{
    return spy.count() > 0 || spy.wait(5000);
}

/** An answer envelope. */
inline QByteArray envelope(const QString &contentType, const QJsonObject &content)
{
    return QJsonDocument(
               QJsonObject {{QStringLiteral("content_type"), contentType}, {QStringLiteral("content"), content}})
        .toJson(QJsonDocument::Compact);
}

inline QByteArray motisError(const QString &reason)
{
    return envelope(QStringLiteral("MotisError"),
                    QJsonObject {{QStringLiteral("error_code"), 1}, {QStringLiteral("reason"), reason}});
}

inline QJsonObject station(const QString &id, const QString &name, double lat, double lng)
{
    return QJsonObject {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("pos"), QJsonObject {{QStringLiteral("lat"), lat}, {QStringLiteral("lng"), lng}}}};
}

/** One arrival or departure event; @p scheduleTime 0 for an invalid one. */
inline QJsonObject eventInfo(qint64 scheduleTime, qint64 time = 0, const QString &reason = QStringLiteral("FORECAST"),
                             const QString &scheduleTrack = {}, const QString &track = {})
{
    return QJsonObject {
        {QStringLiteral("valid"), scheduleTime != 0},
        {QStringLiteral("schedule_time"), scheduleTime},
        {QStringLiteral("time"), time == 0 ? scheduleTime : time},
        {QStringLiteral("reason"), reason},
        {QStringLiteral("schedule_track"), scheduleTrack},
        {QStringLiteral("track"), track},
    };
}

/** A stop of a connection. */
inline QJsonObject connectionStop(const QJsonObject &station, const QJsonObject &arrival, const QJsonObject &departure)
{
    return QJsonObject {{QStringLiteral("station"), station},
                        {QStringLiteral("arrival"), arrival},
                        {QStringLiteral("departure"), departure}};
}

/** Stops at @p points (x longitude, y latitude) named "Stop <n>" with identifiers "s<n>", reached
 *  @p spacing seconds apart from @p start on.
 */
inline QJsonArray stopsAt(const QList<QPointF> &points, qint64 start, qint64 spacing = 600)
{
    QJsonArray stops;
    for (int i = 0; i < points.size(); ++i) {
        const qint64 t = start + i * spacing;
        stops.push_back(connectionStop(
            station(QStringLiteral("s%1").arg(i), QStringLiteral("Stop %1").arg(i), points[i].y(), points[i].x()),
            eventInfo(i == 0 ? 0 : t), eventInfo(i + 1 == points.size() ? 0 : t)));
    }
    return stops;
}

inline QJsonObject range(int from, int to)
{
    return QJsonObject {{QStringLiteral("from"), from}, {QStringLiteral("to"), to}};
}

inline QJsonObject walk(int from, int to, const QString &mumoType = QStringLiteral("foot"))
{
    return QJsonObject {
        {QStringLiteral("move_type"), QStringLiteral("Walk")},
        {QStringLiteral("move"),
         QJsonObject {{QStringLiteral("range"), range(from, to)}, {QStringLiteral("mumo_type"), mumoType}}},
    };
}

inline QJsonObject transport(int from, int to, int clasz = 7, const QString &name = QStringLiteral("S 5"))
{
    return QJsonObject {
        {QStringLiteral("move_type"), QStringLiteral("Transport")},
        {QStringLiteral("move"),
         QJsonObject {{QStringLiteral("range"), range(from, to)},
                      {QStringLiteral("clasz"), clasz},
                      {QStringLiteral("name"), name},
                      {QStringLiteral("direction"), QStringLiteral("Spandau")},
                      {QStringLiteral("provider"), QStringLiteral("S-Bahn Berlin")}}},
    };
}

inline QJsonObject connection(const QJsonArray &stops, const QJsonArray &transports)
{
    return QJsonObject {{QStringLiteral("stops"), stops}, {QStringLiteral("transports"), transports}};
}

inline QByteArray connections(const QJsonArray &connections, qint64 begin = 0, qint64 end = 0)
{
    return envelope(QStringLiteral("RoutingResponse"),
                    QJsonObject {{QStringLiteral("connections"), connections},
                                 {QStringLiteral("interval_begin"), begin},
                                 {QStringLiteral("interval_end"), end}});
}

/** A flat array of alternating latitudes and longitudes. */
inline QJsonArray flatCoordinates(const QList<QPointF> &points)
{
    QJsonArray coordinates;
    for (const auto &p : points) {
        coordinates.push_back(p.y());
        coordinates.push_back(p.x());
    }
    return coordinates;
}

inline QByteArray pprRoute(const QList<QPointF> &points)
{
    const QJsonObject route {
        {QStringLiteral("path"), QJsonObject {{QStringLiteral("coordinates"), flatCoordinates(points)}}}};
    return envelope(QStringLiteral("FootRoutingResponse"),
                    QJsonObject {{QStringLiteral("routes"),
                                  QJsonArray {QJsonObject {{QStringLiteral("routes"), QJsonArray {route}}}}}});
}

inline QByteArray osrmRoute(const QList<QPointF> &points)
{
    return envelope(QStringLiteral("OSRMViaRouteResponse"),
                    QJsonObject {{QStringLiteral("polyline"),
                                  QJsonObject {{QStringLiteral("coordinates"), flatCoordinates(points)}}}});
}

/** The message of a recorded request body. */
inline QJsonObject message(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object();
}

/** The messages @p server received, in order. */
inline QList<QJsonObject> receivedMessages(const Velmora::Test::HttpServer &server)
{
    QList<QJsonObject> result;
    const auto requests = server.requests();
    for (const auto &request : requests) {
        result.push_back(message(request.body));
    }
    return result;
}

/** A local server, a network access manager that sends the requests for the service's host to it, and a
 *  backend on that service offering @p modes.
 */
class Service
{
public:
    explicit Service(const QStringList &modes = {}, const QString &scheme = QStringLiteral("https"))
        : nam(&server)
        , backend(makeBackend(options(scheme + QLatin1String("://") + host() + apiPath(), modes)))
    {
        nam.allowHost(host());
    }

    static QString host() { return QStringLiteral("motis.example.org"); }
    static QString apiPath() { return QStringLiteral("/api/"); }

    /** Answers every message of @p contentType with @p response. */
    void answer(const QString &contentType, const Velmora::Test::HttpResponse &response)
    {
        server.addRoute(Velmora::Test::HttpRoute::post(apiPath()).withBody(
                            "\"content_type\":\"" + contentType.toUtf8() + '"', Velmora::Test::HttpRoute::BodyContains),
                        response);
    }

    QList<QJsonObject> messages() const { return receivedMessages(server); }

    Velmora::Test::HttpServer server;
    Velmora::Test::RedirectingNetworkAccessManager nam;
    std::unique_ptr<MotisBackend> backend;
};

/** Gives @p request a paging context of @p kind for @p backend. */
template<typename Q>
void setPagingContext(Q &request, const AbstractBackend *backend, PagingContext::Kind kind, const QDateTime &dateTime,
                      const QVariant &data = {})
{
    PagingContext context;
    context.backend = backend;
    context.kind = kind;
    context.dateTime = dateTime;
    context.backendData = data;
    request.setPagingContext(backend, context);
}

inline QString target(const QJsonObject &message)
{
    return message.value(QLatin1String("destination")).toObject().value(QLatin1String("target")).toString();
}

inline QJsonObject content(const QJsonObject &message)
{
    return message.value(QLatin1String("content")).toObject();
}

/** The search interval {"begin", "end"} of a routing message. */
inline QJsonObject searchInterval(const QJsonObject &message)
{
    return content(message).value(QLatin1String("start")).toObject().value(QLatin1String("interval")).toObject();
}

/** One connection starting at @p start: a walk of about 560 m to station s1, then a train to s2, ten minutes
 *  each; the answer's interval runs from 600 s before @p start to 3000 s after it.
 */
inline QByteArray walkThenTrain(qint64 start)
{
    const QList<QPointF> points {{13.4, 52.5}, {13.4, 52.505}, {13.5, 52.55}};
    return connections(QJsonArray {connection(stopsAt(points, start), QJsonArray {walk(0, 1), transport(1, 2)})},
                       start - 600, start + 3000);
}

} // namespace MotisTest

#endif // VELMORA_MOTISTESTSUPPORT_H
