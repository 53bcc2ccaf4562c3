// One Manager answering 200 queries at once: journeys, departures, locations and vehicle layouts from four
// backends configured like the embedded networks (tst_concurrentqueries.qrc), some of them failing. Every reply
// must finish exactly once with what its backends answered; the sanitizer build also checks that nothing
// leaks.

#include "managerharness.h"
#include "testmain.h"

#include <journey.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <journeysection.h>
#include <line.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <route.h>
#include <stopover.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>
#include <vehicle.h>
#include <vehiclelayoutreply.h>
#include <vehiclelayoutrequest.h>

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

const QString hafasId = QStringLiteral("xx_load_hafas");
const QString navitiaId = QStringLiteral("xx_load_navitia");
const QString otpId = QStringLiteral("xx_load_otp");
const QString dbId = QStringLiteral("xx_load_db");

constexpr int queryCount = 200;
// Long enough for the queries queued behind the ones that never get an answer, under the sanitizers too.
constexpr int transferTimeoutMs = 2000;

enum class Kind { Journey, Departures, Locations, VehicleLayout };

enum class Outcome {
    Ok,
    /** Status 500 with an HTML page. */
    ServerError,
    DroppedConnection,
    /** Cut off after a few bytes of the declared body. */
    TruncatedBody,
    /** Status 200 with something that is not the protocol's answer. */
    Garbage,
    /** Accepted and never answered: the transfer timeout ends it. */
    NoAnswer,
};

/** What query number q asks and what each of its backends is to answer. */
struct Plan
{
    Kind kind = Kind::Journey;
    QStringList backends;
    std::vector<Outcome> outcomes;
};

/** Failures of every kind, spread over the queries apart from their kind.
 *
 *  A connection that breaks makes Qt fail every request still queued for that server with the same error
 *  (all requests here go to one server over at most six connections). Those requests are never sent, so the
 *  test tells them apart by the server's log; dropped and truncated answers are kept to the last queries,
 *  so that most of the others are sent before.
 */
Outcome outcomeFor(int q, int backendIndex)
{
    static const Outcome pattern[] = {
        Outcome::Ok, Outcome::ServerError,   Outcome::Ok, Outcome::DroppedConnection, Outcome::Ok,
        Outcome::Ok, Outcome::TruncatedBody, Outcome::Ok, Outcome::Garbage,           Outcome::Ok,
    };
    // Few enough to leave most of the client's six connections to the others.
    if (backendIndex == 0 && (q == 17 || q == 101 || q == 163)) {
        return Outcome::NoAnswer;
    }
    const auto outcome = pattern[(q * 3 + backendIndex * 7 + q / 10) % std::size(pattern)];
    const bool breaksConnection = outcome == Outcome::DroppedConnection || outcome == Outcome::TruncatedBody;
    return breaksConnection && q < 170 ? Outcome::Ok : outcome;
}

Plan planFor(int q)
{
    // Every kind of query, some of them to two backends, in turns.
    const std::pair<Kind, QStringList> turns[] = {
        {Kind::Journey, {hafasId}},        {Kind::Departures, {hafasId}},
        {Kind::Locations, {hafasId}},      {Kind::Journey, {navitiaId}},
        {Kind::Departures, {navitiaId}},   {Kind::Locations, {navitiaId}},
        {Kind::Journey, {otpId}},          {Kind::VehicleLayout, {dbId}},
        {Kind::Journey, {hafasId, otpId}}, {Kind::Journey, {navitiaId, otpId}},
    };
    const auto &turn = turns[q % std::size(turns)];
    Plan plan {turn.first, turn.second, {}};
    for (int i = 0; i < plan.backends.size(); ++i) {
        auto outcome = outcomeFor(q, i);
        // Not an error for these two: the layout service then answers with the train as asked for, and an
        // OpenTripPlanner answer that is not JSON reads as no journeys.
        if (plan.kind == Kind::VehicleLayout && outcome == Outcome::Garbage) {
            outcome = Outcome::Ok;
        } else if (plan.backends[i] == otpId && outcome == Outcome::Garbage) {
            outcome = Outcome::ServerError;
        }
        plan.outcomes.push_back(outcome);
    }
    return plan;
}

// Query q travels in its request: as a stop identifier (HAFAS), a latitude (Navitia, OpenTripPlanner), a
// location name or a train number.

float latitudeOf(int q)
{
    return 40.0f + float(q) * 0.001f;
}

int queryOfLatitude(const QString &latitude)
{
    return int(std::lround((latitude.toDouble() - 40.0) * 1000.0));
}

QString locationName(int q)
{
    return QStringLiteral("Load %1").arg(q);
}

int queryOfName(const QString &name)
{
    return name.mid(5).toInt();
}

QDateTime requestTime()
{
    return QDateTime(QDate(2024, 3, 15), QTime(10, 0), QTimeZone("Europe/Berlin"));
}

Location hafasStop(const QString &id)
{
    Location loc;
    loc.setName(QStringLiteral("Stop ") + id);
    loc.setIdentifier(QStringLiteral("xx_load"), id);
    return loc;
}

Location coordinate(float latitude, float longitude)
{
    Location loc;
    loc.setCoordinate(latitude, longitude);
    return loc;
}

QByteArray hafasAnswer(const QByteArray &method, const QByteArray &res)
{
    return "{\"ver\":\"1.44\",\"err\":\"OK\",\"svcResL\":[{\"meth\":\"" + method + "\",\"err\":\"OK\",\"res\":" + res +
        "}]}";
}

QByteArray hafasOk(const QString &method, int q)
{
    const QByteArray common = R"j("common": {"locL": [
        {"name": "Alpha", "type": "S", "extId": "1", "crd": {"x": 13400000, "y": 52500000}},
        {"name": "Beta", "type": "S", "extId": "2", "crd": {"x": 13500000, "y": 52400000}}],
        "prodL": [{"name": "RE 1", "cls": 1}]})j";
    if (method == QLatin1String("TripSearch")) {
        return hafasAnswer("TripSearch", "{" + common + R"j(, "outConL": [{"date": "20240315", "secL": [{"type": "JNY",
            "dep": {"locX": 0, "dTimeS": "100000"}, "arr": {"locX": 1, "aTimeS": "110000"},
            "jny": {"prodX": 0, "dirTxt": "Beta"}}]}]})j");
    }
    if (method == QLatin1String("StationBoard")) {
        return hafasAnswer("StationBoard", "{" + common + R"j(, "jnyL": [{"prodX": 0, "date": "20240315",
            "dirTxt": "Beta", "stbStop": {"locX": 0, "dTimeS": "100500"}}]})j");
    }
    QByteArray res = R"j({"match": {"locL": [{"name": "NAME", "type": "S", "extId": "7",
        "crd": {"x": 13400000, "y": 52500000}}]}})j";
    return hafasAnswer("LocMatch", res.replace("NAME", locationName(q).toUtf8()));
}

const QByteArray navitiaJourney = R"j({"journeys": [{"sections": [{"type": "public_transport",
    "from": {"embedded_type": "stop_point", "name": "Alpha", "stop_point": {"coord": {"lat": "48.8", "lon": "2.3"}}},
    "to": {"embedded_type": "stop_point", "name": "Beta", "stop_point": {"coord": {"lat": "48.9", "lon": "2.4"}}},
    "base_departure_date_time": "20240315T100000", "base_arrival_date_time": "20240315T103000",
    "display_informations": {"label": "C"}}]}]})j";

const QByteArray navitiaDepartures = R"j({"departures": [{
    "display_informations": {"label": "B", "direction": "Robinson"},
    "stop_point": {"label": "Luxembourg", "coord": {"lat": "48.85", "lon": "2.35"}},
    "stop_date_time": {"base_departure_date_time": "20240315T100600", "base_arrival_date_time": "20240315T100500",
                       "data_freshness": "base_schedule"}}]})j";

QByteArray navitiaPlaces(int q)
{
    QByteArray answer = R"j({"places": [{"embedded_type": "stop_area", "name": "NAME",
        "stop_area": {"coord": {"lat": "48.85", "lon": "2.35"}}}]})j";
    return answer.replace("NAME", locationName(q).toUtf8());
}

const QByteArray otpJourney = R"j({"plan": {"itineraries": [{"legs": [
    {"startTime": 1710493200000, "endTime": 1710496800000, "mode": "BUS", "transitLeg": true, "routeType": 3,
     "routeShortName": "82", "headsign": "Downtown",
     "from": {"name": "Gamma", "lat": 40.1, "lon": 3.0, "stopId": "load:1"},
     "to": {"name": "Delta", "lat": 40.2, "lon": 3.1, "stopId": "load:2"}}]}]}})j";

const QByteArray dbLayout = R"j({"departurePlatform": "7", "departurePlatformSchedule": "Gleis 7",
    "platform": {"name": "7", "start": 0, "end": 200, "sectors": [{"name": "A", "start": 0, "end": 200}]},
    "groups": [{"transport": {"category": "ICE", "number": 599}, "vehicles": [
        {"platformPosition": {"start": 0, "end": 100}, "wagonIdentificationNumber": 1,
         "type": {"category": "PASSENGERCARRIAGE_FIRST"}},
        {"platformPosition": {"start": 100, "end": 200}, "wagonIdentificationNumber": 2,
         "type": {"category": "PASSENGERCARRIAGE_SECOND"}}]}]})j";

HttpResponse answerWith(Outcome outcome, const QByteArray &okBody)
{
    switch (outcome) {
    case Outcome::Ok:
        return HttpResponse::json(okBody);
    case Outcome::ServerError:
        return HttpResponse(500, "<html><body><h1>Internal Server Error</h1></body></html>", "text/html");
    case Outcome::DroppedConnection:
        return HttpResponse::droppedConnection();
    case Outcome::TruncatedBody:
        return HttpResponse::json(okBody).truncated(12);
    case Outcome::Garbage:
        return HttpResponse(200, "<html><body>Down for maintenance</body></html>", "text/html");
    case Outcome::NoAnswer:
        return HttpResponse::json(okBody).withDelay(60000);
    }
    return HttpResponse(500);
}

/** What one reply did, followed from its signals. */
struct Observed
{
    QPointer<Reply> reply;
    int finished = 0;
    bool updatedAfterFinished = false;
};

} // namespace

class ConcurrentQueriesTest : public QObject
{
    Q_OBJECT

private:
    std::vector<Plan> m_plans;
    /** The answers the server gave, by backend and query. */
    QHash<QPair<QString, int>, Outcome> m_served;

    /** The answer to query @p q at @p backendId, noted as served. */
    HttpResponse serve(const QString &backendId, int q, const QByteArray &okBody)
    {
        auto outcome = Outcome::ServerError;
        const int index = q >= 0 && q < int(m_plans.size()) ? int(m_plans[q].backends.indexOf(backendId)) : -1;
        if (index < 0) {
            qWarning() << "request of no query" << backendId << q;
        } else {
            outcome = m_plans[q].outcomes[index];
        }
        m_served.insert({backendId, q}, outcome);
        return answerWith(outcome, okBody);
    }

    void addRoutes(HttpServer &server)
    {
        server.addRoute(
            HttpRoute::post(QStringLiteral("/bin/mgate.exe")).onHost(QStringLiteral("hafas.load.test")),
            [this](const RecordedRequest &request) {
                const auto svc = QJsonDocument::fromJson(request.body)
                                     .object()
                                     .value(QLatin1String("svcReqL"))
                                     .toArray()
                                     .at(0)
                                     .toObject();
                const auto method = svc.value(QLatin1String("meth")).toString();
                const auto req = svc.value(QLatin1String("req")).toObject();
                int q = -1;
                if (method == QLatin1String("TripSearch")) {
                    q = req.value(QLatin1String("depLocL"))[0][QLatin1String("extId")].toString().toInt();
                } else if (method == QLatin1String("StationBoard")) {
                    q = req.value(QLatin1String("stbLoc"))[QLatin1String("extId")].toString().toInt();
                } else if (method == QLatin1String("LocMatch")) {
                    q = queryOfName(
                        req.value(QLatin1String("input"))[QLatin1String("loc")][QLatin1String("name")].toString());
                }
                return serve(hafasId, q, hafasOk(method, q));
            });

        server.addRoute(HttpRoute::get(QStringLiteral("/v1/coverage/xx-load/journeys")),
                        [this](const RecordedRequest &request) {
                            const auto from = request.query().queryItemValue(QStringLiteral("from"));
                            return serve(navitiaId, queryOfLatitude(from.section(QLatin1Char(';'), 1)), navitiaJourney);
                        });
        server.addRoute(HttpRoute::get(QStringLiteral("/v1/coverage/xx-load/places")),
                        [this](const RecordedRequest &request) {
                            const int q = queryOfName(request.query().queryItemValue(QStringLiteral("q")));
                            return serve(navitiaId, q, navitiaPlaces(q));
                        });
        // /v1/coverage/xx-load/coord/<lon>;<lat>/departures
        server.addRoute(HttpRoute::get({}).onHost(QStringLiteral("navitia.load.test")),
                        [this](const RecordedRequest &request) {
                            const auto coordinate = request.path().section(QLatin1Char('/'), -2, -2);
                            const int q = queryOfLatitude(coordinate.section(QLatin1Char(';'), 1));
                            return serve(navitiaId, q, navitiaDepartures);
                        });

        server.addRoute(HttpRoute::get(QStringLiteral("/otp/routers/default/plan")),
                        [this](const RecordedRequest &request) {
                            const auto from = request.query().queryItemValue(QStringLiteral("fromPlace"));
                            return serve(otpId, queryOfLatitude(from.section(QLatin1Char(','), 0, 0)), otpJourney);
                        });

        server.addRoute(HttpRoute::get(QStringLiteral("/web/api/reisebegleitung/wagenreihung/vehicle-sequence")),
                        [this](const RecordedRequest &request) {
                            const int q = request.query().queryItemValue(QStringLiteral("number")).toInt() - 1000;
                            return serve(dbId, q, dbLayout);
                        });
    }

    static Reply *send(Manager &manager, int q, const Plan &plan)
    {
        const bool viaHafas = plan.backends.contains(hafasId);
        switch (plan.kind) {
        case Kind::Journey: {
            // The HAFAS service takes its own identifier, the others the coordinate.
            auto from = viaHafas ? hafasStop(QString::number(q)) : Location();
            from.setCoordinate(latitudeOf(q), plan.backends.contains(otpId) ? 3.0f : 2.0f);
            auto to = viaHafas ? hafasStop(QStringLiteral("999999")) : Location();
            to.setCoordinate(41.0f, 2.5f);
            JourneyRequest request(from, to);
            request.setDepartureTime(requestTime());
            request.setBackendIds(plan.backends);
            return manager.queryJourney(request);
        }
        case Kind::Departures: {
            auto stop = viaHafas ? hafasStop(QString::number(q)) : coordinate(latitudeOf(q), 2.0f);
            StopoverRequest request(stop);
            request.setDateTime(requestTime());
            request.setBackendIds(plan.backends);
            return manager.queryStopover(request);
        }
        case Kind::Locations: {
            Location searched;
            searched.setName(locationName(q));
            LocationRequest request(searched);
            request.setBackendIds(plan.backends);
            return manager.queryLocation(request);
        }
        case Kind::VehicleLayout: {
            Location stop;
            stop.setName(QStringLiteral("Berlin Hbf"));
            stop.setCoordinate(52.525f, 13.369f);
            stop.setIdentifier(QStringLiteral("ibnr"), QStringLiteral("8011160"));
            Line line;
            line.setName(QStringLiteral("ICE %1").arg(1000 + q));
            Route route;
            route.setLine(line);
            Stopover stopover;
            stopover.setStopPoint(stop);
            stopover.setRoute(route);
            stopover.setScheduledDepartureTime(requestTime());
            VehicleLayoutRequest request(stopover);
            request.setBackendIds(plan.backends);
            return manager.queryVehicleLayout(request);
        }
        }
        return nullptr;
    }

    /** The number of results of @p reply, for journeys, stopovers and locations. */
    static int resultCount(Reply *reply, Kind kind)
    {
        switch (kind) {
        case Kind::Journey:
            return int(static_cast<JourneyReply *>(reply)->result().size());
        case Kind::Departures:
            return int(static_cast<StopoverReply *>(reply)->result().size());
        case Kind::Locations:
            return int(static_cast<LocationReply *>(reply)->result().size());
        case Kind::VehicleLayout:
            return int(static_cast<VehicleLayoutReply *>(reply)->stopover().vehicleLayout().sections().size());
        }
        return -1;
    }

    /** What the backends of query @p q delivered, from the server's log: answers with results, and
     *  whether any backend got an answer from the server at all (a broken connection, a cut answer or
     *  none at all, and a request never sent, are network failures).
     */
    void delivered(int q, int &results, bool &httpAnswer) const
    {
        const auto &plan = m_plans[q];
        results = 0;
        httpAnswer = false;
        for (const auto &backendId : plan.backends) {
            const auto it = m_served.constFind({backendId, q});
            if (it == m_served.constEnd()) {
                continue;
            }
            results += *it == Outcome::Ok ? 1 : 0;
            httpAnswer |= *it == Outcome::Ok || *it == Outcome::ServerError || *it == Outcome::Garbage;
        }
    }

private Q_SLOTS:
    void concurrentQueries()
    {
        m_plans.clear();
        m_served.clear();
        for (int q = 0; q < queryCount; ++q) {
            m_plans.push_back(planFor(q));
        }

        ManagerHarness harness;
        harness.nam.setTransferTimeout(transferTimeoutMs);
        addRoutes(harness.server);
        // Some backends log every request they send.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

        std::vector<Observed> observed(queryCount);
        for (int q = 0; q < queryCount; ++q) {
            auto reply = send(harness.manager, q, m_plans[q]);
            QVERIFY(reply);
            auto &o = observed[q];
            o.reply = reply;
            connect(reply, &Reply::finished, this, [&o]() { ++o.finished; });
            connect(reply, &Reply::updated, this, [&o]() { o.updatedAfterFinished |= o.finished > 0; });
        }

        const auto allFinished = [&observed]() {
            return std::all_of(observed.begin(), observed.end(), [](const Observed &o) { return o.finished > 0; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allFinished(), 30000);
        // A second finished() or a late updated() would be queued by now.
        QTest::qWait(100);

        int succeeded = 0;
        for (int q = 0; q < queryCount; ++q) {
            const auto &plan = m_plans[q];
            const auto &o = observed[q];
            QVERIFY(o.reply);
            int results = 0;
            bool httpAnswer = false;
            delivered(q, results, httpAnswer);
            const QByteArray label = "query " + QByteArray::number(q) + ": " + o.reply->errorString().toUtf8();
            QVERIFY2(o.finished == 1, label.constData());
            QVERIFY2(!o.updatedAfterFinished, label.constData());
            if (results > 0) {
                ++succeeded;
                QVERIFY2(o.reply->error() == Reply::NoError, label.constData());
                const int expected = plan.kind == Kind::VehicleLayout ? 2 : results;
                QVERIFY2(resultCount(o.reply, plan.kind) == expected, label.constData());
                continue;
            }
            QVERIFY2(o.reply->error() != Reply::NoError, label.constData());
            QVERIFY2(resultCount(o.reply, plan.kind) == 0, label.constData());
            if (!httpAnswer) {
                QVERIFY2(o.reply->error() == Reply::NetworkError, label.constData());
            }
            if (o.reply->error() != Reply::NoResults) {
                QVERIFY2(!o.reply->errorString().isEmpty(), label.constData());
            }
        }
        // Most queries were answered; the plan has failures of every kind.
        QVERIFY2(succeeded > queryCount / 2, QByteArray::number(succeeded).constData());
        for (const auto outcome : {Outcome::ServerError, Outcome::DroppedConnection, Outcome::TruncatedBody,
                                   Outcome::Garbage, Outcome::NoAnswer}) {
            QVERIFY(std::find(m_served.cbegin(), m_served.cend(), outcome) != m_served.cend());
        }

        // Replies are the caller's; once they are gone, nothing of the queries is left behind.
        for (auto &o : observed) {
            delete o.reply.data();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(harness.manager.findChildren<Reply *>().isEmpty());
        QTRY_COMPARE(harness.nam.findChildren<QNetworkReply *>().size(), 0);
        QLoggingCategory::setFilterRules(QString());
    }
};

VELMORA_TEST_MAIN(ConcurrentQueriesTest)

#include "tst_concurrentqueries.moc"
