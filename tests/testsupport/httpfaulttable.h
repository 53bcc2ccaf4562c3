#ifndef VELMORA_TEST_HTTPFAULTTABLE_H
#define VELMORA_TEST_HTTPFAULTTABLE_H

#include "httpserver.h"

#include <cache.h>
#include <journeyrequest.h>
#include <locationrequest.h>
#include <reply.h>
#include <stopoverrequest.h>
#include <vehiclelayoutrequest.h>

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace Velmora {

class Manager;

namespace Test {

/** What can go wrong with one HTTP exchange of a backend. */
enum class HttpFault {
    ServerErrorPage,
    NotFound,
    EmptyBody,
    HtmlPage,
    CutOffDocument,
    DroppedMidBody,
    ClosedWithoutAnswer,
    NoAnswer,
    RedirectLoop,
    HugeBody,
};

/** One request a query makes, and the service's good answer to it. */
struct FaultExchange
{
    FaultExchange(const HttpRoute &route, const QByteArray &answer, const QByteArray &contentType = "application/json");

    /** Names the exchange in the row names (which a query's only exchange needs not). */
    FaultExchange &named(const QString &name);
    /** A fault here only takes something away (a path, say): the query still succeeds, with @p results
     *  results (negative: as many as with the good answer).
     */
    FaultExchange &degrading(int results = -1);
    FaultExchange &withHugeAnswer(const std::function<QByteArray()> &hugeAnswer);
    /** @p fault ends the query with @p error instead of the usual error of the fault. NoResults means the
     *  service's "nothing there", which a negative cache entry remembers.
     */
    FaultExchange &expecting(HttpFault fault, Reply::Error error);
    /** expecting() for each answer that cannot be read (empty, a page of HTML, cut off). */
    FaultExchange &unreadableAs(Reply::Error error);

    QString name;
    HttpRoute route;
    QByteArray answer;
    QByteArray contentType;
    /** The good answer grown past 20 MB; unset: the answer with content every parser reads through. */
    std::function<QByteArray()> hugeAnswer;
    bool failsQuery = true;
    int degradedResults = -1;
    std::vector<std::pair<HttpFault, Reply::Error>> errors;
};

/** A query running on the Manager, and what to read once it finished. */
struct RunningQuery
{
    std::unique_ptr<Reply> reply;
    /** The number of results (vehicle sections for a vehicle layout). */
    std::function<std::size_t()> results;
    /** The response cache entry of the query's backend for its request. */
    std::function<CacheHitType()> cacheEntry;
};

/** One query of one backend with every exchange it makes, in the order its routes are tried. */
struct FaultCase
{
    QString name;
    std::vector<FaultExchange> exchanges;
    std::function<RunningQuery(Manager &)> start;
    /** Results of the good answers. */
    std::size_t results = 1;
    /** State outside the Manager that each query needs, set up before it starts. */
    std::function<void()> prepare;

    /** @p request limited to @p backendId. */
    static FaultCase departures(const QString &name, const QString &backendId, StopoverRequest request,
                                std::vector<FaultExchange> exchanges);
    static FaultCase locations(const QString &name, const QString &backendId, LocationRequest request,
                               std::vector<FaultExchange> exchanges);
    static FaultCase journeys(const QString &name, const QString &backendId, JourneyRequest request,
                              std::vector<FaultExchange> exchanges);
    static FaultCase vehicleLayout(const QString &name, const QString &backendId, VehicleLayoutRequest request,
                                   std::vector<FaultExchange> exchanges);
};

/** The HTTP fault table over @p cases: every fault at every exchange of every query ends with exactly one
 *  finished(), the expected error with a message, no cache entry, and the good answer asked for afterwards
 *  gets through with exactly one request for the faulted exchange.
 *
 *  A test program derives from it, passing its cases; the test network configurations go into its .qrc.
 */
class HttpFaultTable : public QObject
{
    Q_OBJECT
public:
    explicit HttpFaultTable(std::vector<FaultCase> cases, QObject *parent = nullptr);
    ~HttpFaultTable() override;

    /** The transfer timeout of the test's network access manager where the fault is a server that does not
     *  answer.
     */
    static constexpr int transferTimeoutMs = 300;
    /** The transfer timeout with every other fault: decoding a huge answer on a loaded machine can hold the
     *  event loop longer than the short timeout, which would then end the other downloads.
     */
    static constexpr int relaxedTransferTimeoutMs = 10000;
    /** The transfer timeout for @p fault. */
    static int transferTimeoutFor(HttpFault fault)
    {
        return fault == HttpFault::NoAnswer ? transferTimeoutMs : relaxedTransferTimeoutMs;
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void testFault_data();
    void testFault();

private:
    std::vector<FaultCase> m_cases;
};

/** @p answer past 20 MB, grown by content that no parser turns into results: a comment before the root
 *  element of an XML document, a member in front of the others of a JSON object, trailing white space
 *  otherwise.
 */
QByteArray paddedAnswer(const QByteArray &answer);

/** The size of the huge bodies. */
constexpr qsizetype hugeBodySize = 20 * 1024 * 1024;

/** The faults of the table in its order, each with its name in the row names, for tables of code that is
 *  not driven through the Manager.
 */
std::vector<std::pair<HttpFault, const char *>> httpFaults();
/** Serves @p fault in place of the good answer of @p exchange (with the loop of a redirect loop). */
void serveFault(HttpServer &server, const FaultExchange &exchange, HttpFault fault);

} // namespace Test
} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::Test::HttpFault)

#endif // VELMORA_TEST_HTTPFAULTTABLE_H
