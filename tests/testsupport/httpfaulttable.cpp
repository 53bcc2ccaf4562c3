#include "httpfaulttable.h"
#include "managerharness.h"

#include <journeyreply.h>
#include <locationreply.h>
#include <manager.h>
#include <stopover.h>
#include <stopoverreply.h>
#include <vehicle.h>
#include <vehiclelayoutreply.h>

#include <QDir>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>

#include <algorithm>

namespace Velmora {
namespace Test {

namespace {

struct FaultKind
{
    HttpFault fault;
    const char *name;
    /** The error of a query failed by the fault; NoError: the fault is no failure. */
    Reply::Error error;
};

constexpr FaultKind faultKinds[] = {
    {HttpFault::ServerErrorPage, "500 with an HTML page", Reply::NetworkError},
    {HttpFault::NotFound, "404", Reply::NetworkError},
    {HttpFault::EmptyBody, "empty 200", Reply::UnknownError},
    {HttpFault::HtmlPage, "HTML page with 200", Reply::UnknownError},
    {HttpFault::CutOffDocument, "document cut off", Reply::UnknownError},
    {HttpFault::DroppedMidBody, "connection dropped mid-body", Reply::NetworkError},
    {HttpFault::ClosedWithoutAnswer, "connection closed without answer", Reply::NetworkError},
    {HttpFault::NoAnswer, "no answer", Reply::NetworkError},
    {HttpFault::RedirectLoop, "redirect loop", Reply::NetworkError},
    {HttpFault::HugeBody, "20 MB body", Reply::NoError},
};

/** Where the redirect loop goes round, on any host. */
const QString loopPath = QStringLiteral("/redirect-loop");

/** A second finished() would come through the event loop within this time. */
constexpr int settleMs = 50;

QList<HttpResponse> faultyResponses(HttpFault fault, const FaultExchange &exchange)
{
    const auto &good = exchange.answer;
    const auto &type = exchange.contentType;
    switch (fault) {
    case HttpFault::ServerErrorPage:
        return {HttpResponse(500, "<html><body><h1>Internal Server Error</h1></body></html>", "text/html")};
    case HttpFault::NotFound:
        return {HttpResponse(404, "Not Found", "text/plain")};
    case HttpFault::EmptyBody:
        return {HttpResponse(200, {}, type)};
    case HttpFault::HtmlPage:
        // What a captive portal answers in place of the service.
        return {HttpResponse(200, "<html><head><title>Login</title></head><body><p>Please log in</p></body></html>",
                             "text/html")};
    case HttpFault::CutOffDocument:
        return {HttpResponse(200, good.left(good.size() / 2), type)};
    case HttpFault::DroppedMidBody:
        return {HttpResponse(200, good, type).truncated()};
    case HttpFault::ClosedWithoutAnswer:
        return {HttpResponse::droppedConnection()};
    case HttpFault::NoAnswer:
        return {HttpResponse(200, good, type).withDelay(HttpFaultTable::transferTimeoutMs * 20)};
    case HttpFault::RedirectLoop:
        return {HttpResponse::redirect(QUrl(loopPath))};
    case HttpFault::HugeBody:
        return {HttpResponse(200, exchange.hugeAnswer ? exchange.hugeAnswer() : paddedAnswer(good), type)};
    }
    return {};
}

/** Serves the good answers of @p faultCase, with @p fault at the exchange @p faulted (none when negative). */
void serve(HttpServer &server, const FaultCase &faultCase, int faulted, HttpFault fault)
{
    for (int i = 0; i < int(faultCase.exchanges.size()); ++i) {
        const auto &exchange = faultCase.exchanges[i];
        if (i == faulted) {
            serveFault(server, exchange, fault);
        } else {
            server.addRoute(exchange.route, HttpResponse(200, exchange.answer, exchange.contentType));
        }
    }
}

int requestCount(const HttpServer &server, const HttpRoute &route)
{
    const auto requests = server.requests();
    return int(std::count_if(requests.begin(), requests.end(),
                             [&route](const RecordedRequest &request) { return route.matches(request); }));
}

/** Starts @p faultCase's query; its finished() is spied on from the start. */
struct StartedQuery
{
    StartedQuery(const FaultCase &faultCase, Manager &manager)
    {
        if (faultCase.prepare) {
            faultCase.prepare();
        }
        query = faultCase.start(manager);
        finished = std::make_unique<QSignalSpy>(query.reply.get(), &Reply::finished);
    }

    bool wait() { return !finished->isEmpty() || finished->wait(30000); }

    RunningQuery query;
    std::unique_ptr<QSignalSpy> finished;
};

template<typename ReplyT>
std::size_t resultCount(ReplyT *reply)
{
    return reply->result().size();
}

/** A case running @p request, limited to @p backendId, through @p query; @p results counts what its reply got,
 *  @p lookup finds the backend's cache entry for the request.
 */
template<typename ReplyT, typename Request, typename Query, typename Results, typename Lookup>
FaultCase makeCase(const QString &name, const QString &backendId, Request request, std::vector<FaultExchange> exchanges,
                   Query query, Results results, Lookup lookup)
{
    request.setBackendIds({backendId});
    FaultCase faultCase;
    faultCase.name = name;
    faultCase.exchanges = std::move(exchanges);
    faultCase.start = [backendId, request, query, results, lookup](Manager &manager) {
        RunningQuery running;
        ReplyT *reply = (manager.*query)(request);
        running.reply.reset(reply);
        running.results = [reply, results]() {
            return results(reply);
        };
        running.cacheEntry = [reply, backendId, lookup]() {
            return lookup(backendId, reply->request().cacheKey()).type;
        };
        return running;
    };
    return faultCase;
}

} // namespace

FaultExchange::FaultExchange(const HttpRoute &route, const QByteArray &answer, const QByteArray &contentType)
    : route(route)
    , answer(answer)
    , contentType(contentType)
{ }

FaultExchange &FaultExchange::named(const QString &name)
{
    this->name = name;
    return *this;
}

FaultExchange &FaultExchange::degrading(int results)
{
    failsQuery = false;
    degradedResults = results;
    return *this;
}

FaultExchange &FaultExchange::withHugeAnswer(const std::function<QByteArray()> &hugeAnswer)
{
    this->hugeAnswer = hugeAnswer;
    return *this;
}

FaultExchange &FaultExchange::expecting(HttpFault fault, Reply::Error error)
{
    errors.emplace_back(fault, error);
    return *this;
}

FaultExchange &FaultExchange::unreadableAs(Reply::Error error)
{
    for (const auto fault : {HttpFault::EmptyBody, HttpFault::HtmlPage, HttpFault::CutOffDocument}) {
        expecting(fault, error);
    }
    return *this;
}

FaultCase FaultCase::departures(const QString &name, const QString &backendId, StopoverRequest request,
                                std::vector<FaultExchange> exchanges)
{
    return makeCase<StopoverReply>(name, backendId, std::move(request), std::move(exchanges), &Manager::queryStopover,
                                   resultCount<StopoverReply>, &Cache::lookupDeparture);
}

FaultCase FaultCase::locations(const QString &name, const QString &backendId, LocationRequest request,
                               std::vector<FaultExchange> exchanges)
{
    return makeCase<LocationReply>(name, backendId, std::move(request), std::move(exchanges), &Manager::queryLocation,
                                   resultCount<LocationReply>, &Cache::lookupLocation);
}

FaultCase FaultCase::journeys(const QString &name, const QString &backendId, JourneyRequest request,
                              std::vector<FaultExchange> exchanges)
{
    return makeCase<JourneyReply>(name, backendId, std::move(request), std::move(exchanges), &Manager::queryJourney,
                                  resultCount<JourneyReply>, &Cache::lookupJourney);
}

FaultCase FaultCase::vehicleLayout(const QString &name, const QString &backendId, VehicleLayoutRequest request,
                                   std::vector<FaultExchange> exchanges)
{
    return makeCase<VehicleLayoutReply>(
        name, backendId, std::move(request), std::move(exchanges), &Manager::queryVehicleLayout,
        [](VehicleLayoutReply *reply) { return reply->stopover().vehicleLayout().sections().size(); },
        &Cache::lookupVehicleLayout);
}

QByteArray paddedAnswer(const QByteArray &answer)
{
    const QByteArray filler(hugeBodySize, 'x');
    const auto start = answer.trimmed();
    if (start.startsWith('<')) {
        const auto declarationEnd = answer.startsWith("<?xml") ? answer.indexOf("?>") + 2 : 0;
        return answer.left(declarationEnd) + "<!--" + filler + "-->" + answer.mid(declarationEnd);
    }
    const auto object = answer.indexOf('{');
    const auto array = answer.indexOf('[');
    if (object >= 0 && (array < 0 || object < array)) {
        const bool empty = answer.mid(object + 1).trimmed().startsWith('}');
        return answer.left(object + 1) + "\"padding\":\"" + filler + (empty ? "\"" : "\",") + answer.mid(object + 1);
    }
    return answer + QByteArray(hugeBodySize, ' ');
}

HttpFaultTable::HttpFaultTable(std::vector<FaultCase> cases, QObject *parent)
    : QObject(parent)
    , m_cases(std::move(cases))
{ }

HttpFaultTable::~HttpFaultTable() = default;

void HttpFaultTable::initTestCase()
{
    // Unreadable answers are logged as warnings; that is expected here.
    QLoggingCategory::setFilterRules(QStringLiteral("org.zanthe.velmora.warning=false\ndefault.debug=false"));
}

void HttpFaultTable::init()
{
    // Each case starts without the entries the good answers of earlier cases left.
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1String("/org.zanthe.velmora"))
        .removeRecursively();
}

void HttpFaultTable::testFault_data()
{
    QTest::addColumn<int>("caseIndex");
    QTest::addColumn<int>("exchangeIndex");
    QTest::addColumn<HttpFault>("fault");
    QTest::addColumn<Reply::Error>("expectedError");
    QTest::addColumn<int>("expectedResults");

    for (int c = 0; c < int(m_cases.size()); ++c) {
        const auto &faultCase = m_cases[c];
        for (int e = 0; e < int(faultCase.exchanges.size()); ++e) {
            const auto &exchange = faultCase.exchanges[e];
            for (const auto &kind : faultKinds) {
                auto error = exchange.failsQuery ? kind.error : Reply::NoError;
                const auto it = std::find_if(exchange.errors.begin(), exchange.errors.end(),
                                             [&kind](const auto &entry) { return entry.first == kind.fault; });
                if (it != exchange.errors.end()) {
                    error = it->second;
                }
                auto results = error == Reply::NoError ? int(faultCase.results) : 0;
                // A degraded query that an expected error ends anyway has no results.
                if (error == Reply::NoError && kind.error != Reply::NoError && exchange.degradedResults >= 0) {
                    results = exchange.degradedResults;
                }
                QTest::addRow("%s%s%s: %s", qPrintable(faultCase.name), exchange.name.isEmpty() ? "" : ", ",
                              qPrintable(exchange.name), kind.name)
                    << c << e << kind.fault << error << results;
            }
        }
    }
}

void HttpFaultTable::testFault()
{
    QFETCH(int, caseIndex);
    QFETCH(int, exchangeIndex);
    QFETCH(HttpFault, fault);
    QFETCH(Reply::Error, expectedError);
    QFETCH(int, expectedResults);
    const auto &faultCase = m_cases[caseIndex];
    const auto &faulted = faultCase.exchanges[exchangeIndex];

    ManagerHarness harness;
    harness.nam.setTransferTimeout(transferTimeoutFor(fault));
    serve(harness.server, faultCase, exchangeIndex, fault);

    StartedQuery failing(faultCase, harness.manager);
    QVERIFY2(failing.wait(), "no finished()");
    QVERIFY2(requestCount(harness.server, faulted.route) > 0, "the faulted exchange was not asked for");
    QVERIFY(harness.server.unmatchedRequests().isEmpty());
    QCOMPARE(failing.query.reply->error(), expectedError);
    QCOMPARE(failing.query.results(), std::size_t(expectedResults));
    if (expectedError != Reply::NoError) {
        QVERIFY2(!failing.query.reply->errorString().isEmpty(), "no error message");
        QCOMPARE(failing.query.cacheEntry(),
                 expectedError == Reply::NoResults ? CacheHitType::NegativeHit : CacheHitType::Miss);
    }

    // The service recovers: its good answer gets through, unless the service said there was nothing.
    if (expectedError != Reply::NoResults) {
        harness.server.clearRoutes();
        harness.server.clearRequests();
        serve(harness.server, faultCase, -1, fault);
        StartedQuery next(faultCase, harness.manager);
        QVERIFY2(next.wait(), "no finished() after recovery");
        QTest::qWait(settleMs);
        QCOMPARE(next.finished->size(), 1);
        QCOMPARE(next.query.reply->error(), Reply::NoError);
        QCOMPARE(next.query.results(), faultCase.results);
        QVERIFY(harness.server.unmatchedRequests().isEmpty());
        if (expectedError != Reply::NoError || !faulted.failsQuery) {
            QCOMPARE(requestCount(harness.server, faulted.route), 1);
        }
    } else {
        QTest::qWait(settleMs);
    }
    // A second finished() of the failed query would have come by now.
    QCOMPARE(failing.finished->size(), 1);
}

std::vector<std::pair<HttpFault, const char *>> httpFaults()
{
    std::vector<std::pair<HttpFault, const char *>> faults;
    for (const auto &kind : faultKinds) {
        faults.emplace_back(kind.fault, kind.name);
    }
    return faults;
}

void serveFault(HttpServer &server, const FaultExchange &exchange, HttpFault fault)
{
    if (fault == HttpFault::RedirectLoop) {
        server.addRoute(HttpRoute({}, loopPath), HttpResponse::redirect(QUrl(loopPath)));
    }
    server.addRoute(exchange.route, faultyResponses(fault, exchange));
}

} // namespace Test
} // namespace Velmora
