#ifndef VELMORA_TEST_QUERYTESTBACKEND_H
#define VELMORA_TEST_QUERYTESTBACKEND_H

// Shared by the query model tests: a backend speaking a small JSON protocol with the test's HttpServer,
// and builders of the values it serves. Header-only, without a meta-object of its own, so that every test
// program can include it.

#include "httpserver.h"
#include "managerharness.h"

#include <abstractbackend.h>
#include <abstractquerymodel.h>
#include <backendfactory_p.h>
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
#include <vehiclelayoutreply.h>
#include <vehiclelayoutrequest.h>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrlQuery>

#include <vector>

namespace Velmora {
namespace Test {

/** Asks https://transit.example.test/<backend id>/<kind> and reads the answer as the library's JSON form:
 *
 *  - "journeys" and "stopovers" (query "page": "first", "next" or "previous", from the request's paging
 *    context; stopovers also "board": "departure" or "arrival"): an array of journeys or stopovers;
 *  - "locations" (query "name"): an array of locations, an empty one meaning nothing found;
 *  - "layout": one stopover with its vehicle and platform layout.
 *
 *  An HTTP failure is reported as a network error. The backend pages on its own in both directions and
 *  serves arrival boards.
 */
class QueryTestBackend : public AbstractBackend
{
public:
    int capabilities() const override
    {
        return SecureTransport | NextJourneyPaging | PreviousJourneyPaging | NextDeparturePaging |
            PreviousDeparturePaging | ArrivalBoards;
    }

    bool queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *nam) const override
    {
        auto netReply = get(nam, QStringLiteral("journeys"), {{QStringLiteral("page"), page(request)}});
        QObject::connect(netReply, &QNetworkReply::finished, reply, [this, reply, netReply]() {
            if (!failed(reply, netReply)) {
                reply->appendResults(this, Journey::fromJson(readArray(netReply)));
            }
        });
        return true;
    }

    bool queryStopover(const StopoverRequest &request, StopoverReply *reply, QNetworkAccessManager *nam) const override
    {
        const auto board =
            request.mode() == StopoverRequest::QueryArrival ? QStringLiteral("arrival") : QStringLiteral("departure");
        auto netReply = get(nam, QStringLiteral("stopovers"),
                            {{QStringLiteral("page"), page(request)}, {QStringLiteral("board"), board}});
        QObject::connect(netReply, &QNetworkReply::finished, reply, [this, reply, netReply]() {
            if (!failed(reply, netReply)) {
                reply->appendResults(this, Stopover::fromJson(readArray(netReply)));
            }
        });
        return true;
    }

    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *nam) const override
    {
        auto netReply = get(nam, QStringLiteral("locations"), {{QStringLiteral("name"), request.name()}});
        QObject::connect(netReply, &QNetworkReply::finished, reply, [this, reply, netReply]() {
            if (failed(reply, netReply)) {
                return;
            }
            auto locations = Location::fromJson(readArray(netReply));
            if (locations.empty()) {
                reply->reportBackendError(this, Reply::NoResults, QString());
                return;
            }
            if (!attribution().isEmpty()) {
                addAttributions(reply, {attribution()});
            }
            reply->appendResults(std::move(locations));
        });
        return true;
    }

    bool queryVehicleLayout(const VehicleLayoutRequest &, VehicleLayoutReply *reply,
                            QNetworkAccessManager *nam) const override
    {
        auto netReply = get(nam, QStringLiteral("layout"), {});
        QObject::connect(netReply, &QNetworkReply::finished, reply, [this, reply, netReply]() {
            if (!failed(reply, netReply)) {
                reply->appendResult(Stopover::fromJson(QJsonDocument::fromJson(netReply->readAll()).object()));
            }
        });
        return true;
    }

private:
    template<typename RequestT>
    QString page(const RequestT &request) const
    {
        switch (request.pagingContext(this).kind) {
        case PagingContext::Next:
            return QStringLiteral("next");
        case PagingContext::Previous:
            return QStringLiteral("previous");
        case PagingContext::Unset:
            break;
        }
        return QStringLiteral("first");
    }

    QNetworkReply *get(QNetworkAccessManager *nam, const QString &kind,
                       const QList<QPair<QString, QString>> &query) const
    {
        QUrl url(QLatin1String("https://transit.example.test/") + backendId() + QLatin1Char('/') + kind);
        QUrlQuery urlQuery;
        urlQuery.setQueryItems(query);
        url.setQuery(urlQuery);
        auto netReply = nam->get(QNetworkRequest(url));
        QObject::connect(netReply, &QNetworkReply::finished, netReply, &QObject::deleteLater);
        return netReply;
    }

    template<typename ReplyT>
    bool failed(ReplyT *reply, QNetworkReply *netReply) const
    {
        if (netReply->error() == QNetworkReply::NoError) {
            return false;
        }
        reply->reportBackendError(this, Reply::NetworkError, netReply->errorString());
        return true;
    }

    static QJsonArray readArray(QNetworkReply *netReply)
    {
        return QJsonDocument::fromJson(netReply->readAll()).array();
    }
};

/** Makes the "queryTest" type of the test network configurations build a QueryTestBackend. */
inline void registerQueryTestBackend()
{
    BackendFactory::registerTestBackend("queryTest", &BackendFactory::create<QueryTestBackend>,
                                        &AbstractBackend::staticMetaObject);
}

/** Backends of the test configurations: "QA Data" and "QB Data" are their attributions; qn has none. */
inline const QString backendA = QStringLiteral("xx_qa");
inline const QString backendB = QStringLiteral("xx_qb");
inline const QString backendN = QStringLiteral("xx_qn");

/** The server path of @p kind ("journeys", ...) on @p backend. */
inline QString pathOf(const QString &backend, const char *kind)
{
    return QLatin1Char('/') + backend + QLatin1Char('/') + QLatin1String(kind);
}

/** A route for @p kind on @p backend, for the given "page" when not empty. */
inline HttpRoute routeOf(const QString &backend, const char *kind, const char *page = nullptr)
{
    auto route = HttpRoute::get(pathOf(backend, kind));
    if (page) {
        route.withQuery(QUrlQuery({{QStringLiteral("page"), QLatin1String(page)}}));
    }
    return route;
}

template<typename T>
HttpResponse jsonResponse(const std::vector<T> &values, int delayMs = 0)
{
    return HttpResponse::json(QJsonDocument(T::toJson(values)).toJson()).withDelay(delayMs);
}

/** Every response-cache entry goes, so that a backend that found nothing is asked again. */
inline void clearResponseCache()
{
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
         QLatin1String("/org.zanthe.velmora/backends"))
        .removeRecursively();
}

/** 1 March 2024, @p hour : @p minute : @p second UTC. */
inline QDateTime at(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, 3, 1), QTime(hour, minute, second), Qt::UTC);
}

inline Location namedPlace(const QString &name)
{
    Location location;
    location.setName(name);
    location.setCountry(QStringLiteral("DE"));
    return location;
}

inline Route routeNamed(const QString &lineName, const QString &direction)
{
    Line line;
    line.setName(lineName);
    line.setMode(Line::Bus);
    Route route;
    route.setLine(line);
    route.setDirection(direction);
    return route;
}

/** A section of @p mode from "Origin" to "Destination". */
inline JourneySection journeySection(JourneySection::Mode mode, const QDateTime &departure, const QDateTime &arrival)
{
    JourneySection section;
    section.setMode(mode);
    section.setFrom(namedPlace(QStringLiteral("Origin")));
    section.setTo(namedPlace(QStringLiteral("Destination")));
    section.setScheduledDepartureTime(departure);
    section.setScheduledArrivalTime(arrival);
    return section;
}

/** A journey of one bus ride from "Origin" to "Destination". */
inline Journey busJourney(const QDateTime &departure, const QDateTime &arrival, const QString &lineName)
{
    auto section = journeySection(JourneySection::PublicTransport, departure, arrival);
    section.setRoute(routeNamed(lineName, QStringLiteral("Destination")));
    Journey journey;
    journey.setSections({section});
    return journey;
}

/** A bus of @p lineName towards @p direction, departing (and arriving) at @p time. */
inline Stopover busStopover(const QDateTime &time, const QString &lineName, const QString &direction)
{
    Stopover stopover;
    stopover.setStopPoint(namedPlace(QStringLiteral("Market Square")));
    stopover.setRoute(routeNamed(lineName, direction));
    stopover.setScheduledDepartureTime(time);
    stopover.setScheduledArrivalTime(time);
    return stopover;
}

inline JourneyRequest journeyRequest(const QStringList &backends)
{
    JourneyRequest request(namedPlace(QStringLiteral("Origin")), namedPlace(QStringLiteral("Destination")));
    request.setDepartureTime(at(8, 0));
    request.setBackendIds(backends);
    return request;
}

inline StopoverRequest stopoverRequest(const QStringList &backends,
                                       StopoverRequest::Mode mode = StopoverRequest::QueryDeparture)
{
    StopoverRequest request(namedPlace(QStringLiteral("Market Square")));
    request.setDateTime(at(10, 0));
    request.setMode(mode);
    request.setBackendIds(backends);
    return request;
}

inline LocationRequest locationRequest(const QString &name, const QStringList &backends)
{
    LocationRequest request(namedPlace(name));
    request.setBackendIds(backends);
    return request;
}

/** A query model with its tester, querying through the harness's Manager. */
template<typename Model>
struct ModelFixture
{
    ManagerHarness harness;
    Model model;
    QAbstractItemModelTester tester {&model, QAbstractItemModelTester::FailureReportingMode::QtTest};

    ModelFixture() { model.setManager(&harness.manager); }

    /** Sets @p request and waits until the query ended. */
    template<typename Request>
    bool run(const Request &request)
    {
        model.setRequest(request);
        return waitForLoading();
    }

    /** Waits for the query to start (it starts from the event loop) and to end. */
    bool waitForLoading()
    {
        if (!model.isLoading()) {
            QSignalSpy started(&model, &AbstractQueryModel::loadingChanged);
            if (!started.wait(5000)) {
                return false;
            }
        }
        QSignalSpy ended(&model, &AbstractQueryModel::loadingChanged);
        return !model.isLoading() || (ended.wait(5000) && !model.isLoading());
    }
};

} // namespace Test
} // namespace Velmora

#endif // VELMORA_TEST_QUERYTESTBACKEND_H
