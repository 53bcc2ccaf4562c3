/*
 * Tests how a stopover reply turns the answers of several backends into one board that is merged,
 * sorted and ready for paging. The tests play the part of the backends: they set the pending
 * count, deliver a list or report an error for each backend, run the event loop for the queued
 * signals and compare. TestBackend supplies just an identity, capabilities and, where set, a time
 * zone and an attribution. SignalLog copies the board at finished(), and describe() turns it into
 * strings. The departure cache is reached through static functions, so the tests that look into it
 * use backend identifiers of their own.
 */
#include "testmain.h"

#include <abstractbackend.h>
#include <attribution.h>
#include <cache.h>
#include <line.h>
#include <location.h>
#include <pagingcontext.h>
#include <reply.h>
#include <route.h>
#include <stopover.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace Velmora;

namespace {

/** A backend that answers nothing itself; the test drives the reply's intake as its handlers would. */
class TestBackend : public AbstractBackend
{
public:
    // The capabilities are flags in a plain int. The default of 0 stands for a backend that
    // declares none, which matters for the paging tests.
    explicit TestBackend(const QString &id, int capabilities = 0)
        : m_capabilities(capabilities)
    {
        // The identifier is also the name under which the departure cache is searched, so cache
        // tests need a distinct one for each backend.
        setBackendId(id);
    }
    int capabilities() const override { return m_capabilities; }

private:
    int m_capabilities;
};

/** The reply as the Manager drives it: its pending count is set once the fan-out is done. */
class TestStopoverReply : public StopoverReply
{
public:
    using Reply::setPendingQueryCount;
    using StopoverReply::StopoverReply;
};

/** Signals in order, and the board as it was when finished() came. */
struct SignalLog
{
    // The log must outlive the signals it waits for, as both lambdas write into it through a
    // captured pointer. The reply as context ends the connections when it is deleted.
    explicit SignalLog(StopoverReply *reply)
    {
        QObject::connect(reply, &Reply::updated, reply, [this]() { log.push_back(QStringLiteral("updated")); });
        QObject::connect(reply, &Reply::finished, reply, [this, reply]() {
            log.push_back(QStringLiteral("finished"));
            // Copied inside the slot to prove that the board is already merged and sorted when
            // finished() is emitted, not merely some time later.
            resultAtFinished = reply->result();
        });
    }
    QStringList log;
    std::vector<Stopover> resultAtFinished;
};

void runEventLoop()
{
    // Processes events for 20 ms. Without this the log stays empty, because the signals are queued
    // and not emitted inside the intake calls.
    QTest::qWait(20);
}

/** Local times, as most services give them; a merge keeps the left one of two such times. */
QDateTime at(int h, int m, int s = 0)
{
    return QDateTime({2024, 3, 15}, {h, m, s});
}

Location stop()
{
    Location loc;
    loc.setName(QStringLiteral("Hauptbahnhof"));
    loc.setCoordinate(48.14f, 11.56f);
    return loc;
}

StopoverRequest request(StopoverRequest::Mode mode = StopoverRequest::QueryDeparture)
{
    StopoverRequest req(stop());
    // A fixed time makes the request, and with it the cache key, independent of when the test
    // runs.
    req.setDateTime(at(10, 0));
    req.setMode(mode);
    return req;
}

/** A departure of @p lineName towards @p direction (by default one of its own); with @p arrival set it is an
 *  arrival too.
 */
Stopover departure(const QDateTime &time, const QString &lineName, const QString &direction = {},
                   const QDateTime &arrival = {})
{
    Line line;
    line.setName(lineName);
    line.setMode(Line::RapidTransit);
    Route route;
    route.setLine(line);
    // Without a given direction a line gets its own, such as "S1 terminus". Two departures of S1
    // then share a route and can merge, while S1 and U4 cannot.
    route.setDirection(direction.isEmpty() ? lineName + QLatin1String(" terminus") : direction);
    Stopover s;
    s.setScheduledDepartureTime(time);
    s.setScheduledArrivalTime(arrival);
    s.setRoute(route);
    return s;
}

Stopover arrival(const QDateTime &time, const QString &lineName)
{
    // The departure time stays invalid, so a board of these can be sorted and merged by arrival
    // time only.
    return departure({}, lineName, {}, time);
}

/** "<line>@<hh:mm:ss>" of each stopover, for readable comparisons. */
QStringList describe(const std::vector<Stopover> &stopovers,
                     StopoverRequest::Mode mode = StopoverRequest::QueryDeparture)
{
    QStringList result;
    for (const auto &s : stopovers) {
        // Uses the time that the board is ordered by. The departure time of an entry made by
        // arrival() is invalid and would give an empty string.
        const auto time = mode == StopoverRequest::QueryArrival ? s.scheduledArrivalTime() : s.scheduledDepartureTime();
        result.push_back(s.route().line().name() + QLatin1Char('@') + time.time().toString(QStringLiteral("hh:mm:ss")));
    }
    return result;
}

Attribution attribution(const QString &name)
{
    Attribution a;
    a.setName(name);
    return a;
}

} // namespace

class StopoverReplyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The data columns below hold whole vectors of stopovers, so the type has to be known to Qt's
    // meta type system.
    void initTestCase() { qRegisterMetaType<std::vector<Stopover>>(); }

    void testSignalOrderAndCompletion()
    {
        TestBackend a(QStringLiteral("a")), b(QStringLiteral("b"));
        TestStopoverReply reply(request(), nullptr);
        SignalLog signalLog(&reply);
        reply.setPendingQueryCount(2);

        // S2 at 10:20 comes before S1 at 10:05 on purpose, so that the raw batch and the sorted
        // board can be told apart.
        reply.appendResults(&a,
                            {departure(at(10, 20), QStringLiteral("S2")), departure(at(10, 5), QStringLiteral("S1"))});
        QVERIFY(signalLog.log.isEmpty()); // never inside the intake call
        runEventLoop();
        QCOMPARE(signalLog.log, QStringList({QStringLiteral("updated")}));
        // Raw batches until the reply completes.
        QCOMPARE(describe(reply.result()), QStringList({QStringLiteral("S2@10:20:00"), QStringLiteral("S1@10:05:00")}));

        // The second and last answer: it takes the pending count to 0, so updated() and finished()
        // follow in that order.
        reply.appendResults(&b, {departure(at(10, 10), QStringLiteral("S3"))});
        runEventLoop();
        QCOMPARE(signalLog.log,
                 QStringList({QStringLiteral("updated"), QStringLiteral("updated"), QStringLiteral("finished")}));
        // The batches are now interleaved by time: 10:05 from the first backend, 10:10 from the
        // second, 10:20 from the first again.
        QCOMPARE(
            describe(signalLog.resultAtFinished),
            QStringList({QStringLiteral("S1@10:05:00"), QStringLiteral("S3@10:10:00"), QStringLiteral("S2@10:20:00")}));
        QCOMPARE(reply.error(), Reply::NoError);

        // Taking the board hands it over and leaves the reply with an empty one.
        auto taken = std::vector<Stopover>(reply.takeResult());
        QCOMPARE(taken.size(), 3u);
        QVERIFY(reply.result().empty());
    }

    void testMergeAndSort_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<std::vector<Stopover>>("first");
        QTest::addColumn<std::vector<Stopover>>("second");
        QTest::addColumn<QStringList>("expected");

        const int dep = StopoverRequest::QueryDeparture;
        const int arr = StopoverRequest::QueryArrival;

        // 10:00:10 and 10:00:40 lie in the same minute and share line and direction, so they are
        // one train. The time of the first backend is kept.
        QTest::newRow("same train from two backends")
            << dep << std::vector<Stopover>({departure(at(10, 0, 10), QStringLiteral("S1"))})
            << std::vector<Stopover>({departure(at(10, 0, 40), QStringLiteral("S1"))})
            << QStringList({QStringLiteral("S1@10:00:10")});
        QTest::newRow("two trains in one minute stay")
            << dep << std::vector<Stopover>({departure(at(10, 0), QStringLiteral("S1"))})
            << std::vector<Stopover>({departure(at(10, 0), QStringLiteral("U4"))})
            << QStringList({QStringLiteral("S1@10:00:00"), QStringLiteral("U4@10:00:00")});
        // The three S1 entries all fall into 10:07. Two of them come from the same backend with S8
        // between them, so merging has to work within a batch too and not just for neighbours.
        QTest::newRow("three copies fold into one")
            << dep
            << std::vector<Stopover>({departure(at(10, 7), QStringLiteral("S1")),
                                      departure(at(10, 5), QStringLiteral("S8")),
                                      departure(at(10, 7, 30), QStringLiteral("S1"))})
            << std::vector<Stopover>({departure(at(10, 7, 5), QStringLiteral("S1"))})
            << QStringList({QStringLiteral("S8@10:05:00"), QStringLiteral("S1@10:07:00")});
        // The two times are only 20 seconds apart, less than in the first row, but fall into the
        // minutes 10:00 and 10:01. The minute decides, not the distance.
        QTest::newRow("same train across a minute boundary stays twice")
            << dep << std::vector<Stopover>({departure(at(10, 0, 50), QStringLiteral("S1"))})
            << std::vector<Stopover>({departure(at(10, 1, 10), QStringLiteral("S1"))})
            << QStringList({QStringLiteral("S1@10:00:50"), QStringLiteral("S1@10:01:10")});
        QTest::newRow("other direction is another train")
            << dep << std::vector<Stopover>({departure(at(10, 0), QStringLiteral("S1"), QStringLiteral("Airport"))})
            << std::vector<Stopover>({departure(at(10, 0), QStringLiteral("S1"), QStringLiteral("Freising"))})
            << QStringList({QStringLiteral("S1@10:00:00"), QStringLiteral("S1@10:00:00")});
        // S2 at 10:10:00 and at 10:10:20 becomes one entry, here matched by arrival time. The
        // batches are unsorted as well, so merging and ordering are both needed to get three
        // entries in sequence.
        QTest::newRow("arrival board by arrival time")
            << arr
            << std::vector<Stopover>(
                   {arrival(at(10, 30), QStringLiteral("S1")), arrival(at(10, 10), QStringLiteral("S2"))})
            << std::vector<Stopover>(
                   {arrival(at(10, 20), QStringLiteral("S3")), arrival(at(10, 10, 20), QStringLiteral("S2"))})
            << QStringList(
                   {QStringLiteral("S2@10:10:00"), QStringLiteral("S3@10:20:00"), QStringLiteral("S1@10:30:00")});
        // Both count as 10:00 for the order, so the earlier second of U4 does not move it ahead of
        // S1, which was delivered first.
        QTest::newRow("seconds do not reorder within a minute")
            << dep << std::vector<Stopover>({departure(at(10, 0, 50), QStringLiteral("S1"))})
            << std::vector<Stopover>({departure(at(10, 0, 10), QStringLiteral("U4"))})
            << QStringList({QStringLiteral("S1@10:00:50"), QStringLiteral("U4@10:00:10")});
    }
    void testMergeAndSort()
    {
        QFETCH(int, mode);
        QFETCH(std::vector<Stopover>, first);
        QFETCH(std::vector<Stopover>, second);
        QFETCH(QStringList, expected);

        // The column holds the mode as an int, so it is cast back for the request and for
        // describe(), which must look at the same time as the board does.
        const auto boardMode = static_cast<StopoverRequest::Mode>(mode);
        TestBackend a(QStringLiteral("a")), b(QStringLiteral("b"));
        TestStopoverReply reply(request(boardMode), nullptr);
        SignalLog signalLog(&reply);
        reply.setPendingQueryCount(2);
        reply.appendResults(&a, std::move(first));
        // Ends the count of 2, so the board is completed with both batches in it.
        reply.appendResults(&b, std::move(second));
        runEventLoop();
        QCOMPARE(signalLog.log.count(QStringLiteral("finished")), 1);
        QCOMPARE(describe(signalLog.resultAtFinished, boardMode), expected);
    }

    void testMergeCombinesFields()
    {
        TestBackend a(QStringLiteral("a")), b(QStringLiteral("b"));
        TestStopoverReply reply(request(), nullptr);
        reply.setPendingQueryCount(2);

        // The first copy has only a scheduled time, while the second adds platform and expected
        // departure. Both lie in the minute 10:00 and merge into one stopover that must carry the
        // additions.
        auto first = departure(at(10, 0), QStringLiteral("S1"));
        auto second = departure(at(10, 0, 20), QStringLiteral("S1"));
        second.setExpectedPlatform(QStringLiteral("5"));
        second.setExpectedDepartureTime(at(10, 3));
        reply.appendResults(&a, {first});
        reply.appendResults(&b, {second});
        // Checked without running the event loop: the merge happens inside the last
        // appendResults(), and only the signals come later.
        QCOMPARE(reply.result().size(), 1u);
        QCOMPARE(reply.result()[0].expectedPlatform(), QStringLiteral("5"));
        QCOMPARE(reply.result()[0].expectedDepartureTime(), at(10, 3));
    }

    void testErrorPrecedence_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("expectedError");
        QTest::addColumn<QString>("expectedMessage");

        // "e<code>" reports an error, "empty" delivers an empty list, "one" delivers a stopover.
        QTest::newRow("error then empty list")
            << QStringList({QStringLiteral("e1"), QStringLiteral("empty")}) << int(Reply::NoError) << QString();
        // An empty list is a valid answer, namely that there are no departures. It therefore
        // outweighs an error of another backend, whether it comes before or after it.
        QTest::newRow("empty list then error")
            << QStringList({QStringLiteral("empty"), QStringLiteral("e4")}) << int(Reply::NoError) << QString();
        QTest::newRow("error then results")
            << QStringList({QStringLiteral("e2"), QStringLiteral("one")}) << int(Reply::NoError) << QString();
        // An error shows up only when no backend has delivered a list. Of several the last one
        // counts, here 4 and not 1.
        QTest::newRow("only errors, last wins") << QStringList({QStringLiteral("e1"), QStringLiteral("e4")})
                                                << int(Reply::UnknownError) << QStringLiteral("error 4");
        QTest::newRow("one error") << QStringList({QStringLiteral("e3")}) << int(Reply::BadRequest)
                                   << QStringLiteral("error 3");
    }
    void testErrorPrecedence()
    {
        QFETCH(QStringList, events);
        QFETCH(int, expectedError);
        QFETCH(QString, expectedMessage);

        // Each event gets its own backend. They are held by pointer so that their addresses stay
        // valid when the vector grows.
        std::vector<std::unique_ptr<TestBackend>> backends;
        int deliveries = 0;
        TestStopoverReply reply(request(), nullptr);
        SignalLog signalLog(&reply);
        // One pending query per event, so the last event of the row is the one that completes the
        // reply.
        reply.setPendingQueryCount(events.size());
        for (const auto &event : events) {
            backends.push_back(std::make_unique<TestBackend>(QStringLiteral("b%1").arg(backends.size())));
            const auto backend = backends.back().get();
            // Has to come before the check for the letter "e", since "empty" starts with it too
            // and would be read as an error without a number.
            if (event == QLatin1String("empty")) {
                reply.appendResults(backend, {});
                ++deliveries;
            } else if (event.startsWith(QLatin1Char('e'))) {
                // Drops the leading letter, so "e4" becomes 4, which is cast to the error enum and
                // also used in the message.
                const int code = QStringView(event).mid(1).toInt();
                reply.reportBackendError(backend, static_cast<Reply::Error>(code),
                                         QStringLiteral("error %1").arg(code));
            } else {
                reply.appendResults(backend, {departure(at(10, 0), QStringLiteral("S1"))});
                ++deliveries;
            }
        }
        runEventLoop();
        QCOMPARE(signalLog.log.count(QStringLiteral("finished")), 1);
        QCOMPARE(signalLog.log.last(), QStringLiteral("finished"));
        QCOMPARE(int(reply.error()), expectedError);
        QCOMPARE(reply.errorString(), expectedMessage);
        // Every delivery, even an empty one, is announced.
        QCOMPARE(signalLog.log.count(QStringLiteral("updated")), deliveries);
    }

    void testNegativeCacheEntries_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("hitType");

        // A negative hit records that the backend has nothing for this request. An empty list says
        // so, and so does error 2, NoResults, in the next row.
        QTest::newRow("empty list") << QStringLiteral("empty") << int(CacheHitType::NegativeHit);
        QTest::newRow("nothing found") << QStringLiteral("e2") << int(CacheHitType::NegativeHit);
        // A network error says nothing about the departures, so it must not leave an entry that
        // keeps later requests from asking again.
        QTest::newRow("network error") << QStringLiteral("e1") << int(CacheHitType::Miss);
        // Stopovers are no negative answer, and the intake stores nothing under this key for them,
        // so the lookup misses.
        QTest::newRow("results") << QStringLiteral("one") << int(CacheHitType::Miss);
    }
    void testNegativeCacheEntries()
    {
        QFETCH(QString, event);
        QFETCH(int, hitType);

        // Builds an identifier from the row name, for example "neg_empty_list". With a shared one,
        // the entry made by one row would be found by the rows after it.
        const QString backendId = QStringLiteral("neg_") +
            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        TestBackend backend(backendId);
        const auto req = request();
        TestStopoverReply reply(req, nullptr);
        reply.setPendingQueryCount(1);
        if (event == QLatin1String("empty")) {
            reply.appendResults(&backend, {});
        } else if (event == QLatin1String("one")) {
            reply.appendResults(&backend, {departure(at(10, 0), QStringLiteral("S1"))});
        } else {
            reply.reportBackendError(&backend, static_cast<Reply::Error>(QStringView(event).mid(1).toInt()), {});
        }
        // No event loop is run before this: the entry has to exist as soon as the intake call
        // returns.
        QCOMPARE(int(Cache::lookupDeparture(backendId, req.cacheKey()).type), hitType);
    }

    void testNegativeEntryOfUnsetTime()
    {
        // The entry is keyed by the minute the board was asked for, the same key the Manager looks up.
        TestBackend backend(QStringLiteral("neg_now"));
        // No date-time is set here, unlike in request().
        StopoverRequest req(stop());
        TestStopoverReply reply(req, nullptr);
        // By now the request must report a valid time, and the reply must hold the same one. With
        // two different minutes, the entry would be stored under one key and searched under
        // another.
        QVERIFY(req.dateTime().isValid());
        QCOMPARE(reply.request().dateTime(), req.dateTime());
        reply.setPendingQueryCount(1);
        reply.appendResults(&backend, {});
        QCOMPARE(Cache::lookupDeparture(QStringLiteral("neg_now"), req.cacheKey()).type, CacheHitType::NegativeHit);
    }

    void testPagingContexts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("capabilities");
        QTest::addColumn<std::vector<Stopover>>("stopovers");
        QTest::addColumn<QDateTime>("nextTime");
        QTest::addColumn<bool>("hasPrevious");
        QTest::addColumn<QDateTime>("previousTime");

        const int dep = StopoverRequest::QueryDeparture;
        const int arr = StopoverRequest::QueryArrival;
        const int prev = AbstractBackend::PreviousDeparturePaging;
        // Departures and arrivals are ordered differently, so using the wrong time shows. The
        // latest departure is S2 at 10:30, but the latest arrival is S1 at 10:40. The earliest is
        // 10:05 in both cases, from S3 and S2 respectively.
        const auto board =
            std::vector<Stopover>({departure(at(10, 10), QStringLiteral("S1"), QStringLiteral("Airport"), at(10, 40)),
                                   departure(at(10, 30), QStringLiteral("S2"), QStringLiteral("Airport"), at(10, 5)),
                                   departure(at(10, 5), QStringLiteral("S3"), QStringLiteral("Airport"), at(10, 20))});

        // A next page is offered even without any capability, while a previous page needs
        // PreviousDeparturePaging, as the rows below show.
        QTest::newRow("departures, next only") << dep << 0 << board << at(10, 30) << false << QDateTime();
        QTest::newRow("departures, next page only capability")
            << dep << int(AbstractBackend::NextDeparturePaging) << board << at(10, 30) << false << QDateTime();
        QTest::newRow("departures, both") << dep << prev << board << at(10, 30) << true << at(10, 5);
        QTest::newRow("arrivals by arrival time") << arr << prev << board << at(10, 40) << true << at(10, 5);
        // S1 has just an arrival at 9:00, which says nothing on a departure board. Both positions
        // then come from S2, so next and previous are at 10:15.
        QTest::newRow("a stopover without time is skipped")
            << dep << prev
            << std::vector<Stopover>({departure({}, QStringLiteral("S1"), QStringLiteral("Airport"), at(9, 0)),
                                      departure(at(10, 15), QStringLiteral("S2"))})
            << at(10, 15) << true << at(10, 15);
    }
    void testPagingContexts()
    {
        QFETCH(int, mode);
        QFETCH(int, capabilities);
        QFETCH(std::vector<Stopover>, stopovers);
        QFETCH(QDateTime, nextTime);
        QFETCH(bool, hasPrevious);
        QFETCH(QDateTime, previousTime);

        TestBackend backend(QStringLiteral("paging"), capabilities);
        const auto req = request(static_cast<StopoverRequest::Mode>(mode));
        TestStopoverReply reply(req, nullptr);
        reply.setPendingQueryCount(1);
        reply.appendResults(&backend, std::move(stopovers));
        runEventLoop();

        // The follow-up is the same request with a context added. The new position is held in that
        // context, so mode, stop and the date-time of 10:00 must be unchanged.
        const auto next = reply.nextRequest();
        QVERIFY(next.isValid());
        QCOMPARE(next.mode(), req.mode());
        QCOMPARE(next.dateTime(), req.dateTime());
        QCOMPARE(next.stop().name(), req.stop().name());
        QCOMPARE(next.pagingContexts().size(), 1u);
        const auto nextCtx = next.pagingContext(&backend);
        QCOMPARE(nextCtx.kind, PagingContext::Next);
        QCOMPARE(nextCtx.dateTime, nextTime);

        const auto previous = reply.previousRequest();
        QCOMPARE(previous.isValid(), hasPrevious);
        if (hasPrevious) {
            const auto prevCtx = previous.pagingContext(&backend);
            QCOMPARE(prevCtx.kind, PagingContext::Previous);
            QCOMPARE(prevCtx.dateTime, previousTime);
        } else {
            // An invalid previous request must not carry contexts that a caller could send on by
            // mistake.
            QVERIFY(previous.pagingContexts().empty());
        }
        // The reply's own request is not touched.
        QVERIFY(reply.request().pagingContexts().empty());
        // The reply was built from this request, and making the follow-ups must not change the
        // caller's object either.
        QVERIFY(req.pagingContexts().empty());
    }

    void testContextData()
    {
        TestBackend a(QStringLiteral("a"), AbstractBackend::PreviousDeparturePaging);
        TestBackend b(QStringLiteral("b"));
        TestStopoverReply reply(request(), nullptr);
        reply.setPendingQueryCount(2);

        // Context data is handed over before the batch of the same backend, because the batch that
        // uses up the count also completes the reply.
        reply.setNextContextData(&a, QStringLiteral("next-a"));
        reply.setPreviousContextData(&a, QStringLiteral("prev-a"));
        reply.appendResults(&a, {departure(at(10, 10), QStringLiteral("S1"))});
        // Data alone, with an empty board, still offers a continuation.
        reply.setNextContextData(&b, QStringLiteral("next-b"));
        reply.appendResults(&b, {});
        runEventLoop();

        const auto next = reply.nextRequest();
        // Both backends take part, the first with a position and data, the second with data only.
        QCOMPARE(next.pagingContexts().size(), 2u);
        QCOMPARE(next.pagingContext(&a).backendData, QVariant(QStringLiteral("next-a")));
        QCOMPARE(next.pagingContext(&a).dateTime, at(10, 10));
        QCOMPARE(next.pagingContext(&b).backendData, QVariant(QStringLiteral("next-b")));
        QCOMPARE(next.pagingContext(&b).kind, PagingContext::Next);
        // No stopover came from this backend, so there is no time to continue from, and the
        // context consists of its data.
        QVERIFY(!next.pagingContext(&b).dateTime.isValid());

        const auto previous = reply.previousRequest();
        // The second backend neither has the capability for earlier pages nor set data for one, so
        // it is missing here.
        QCOMPARE(previous.pagingContexts().size(), 1u);
        QCOMPARE(previous.pagingContext(&a).backendData, QVariant(QStringLiteral("prev-a")));
        QCOMPARE(previous.pagingContext(&a).kind, PagingContext::Previous);
    }

    void testRepeatedContextsDropped_data()
    {
        // The request already carries a context at 10:30 with the data "x". A next page is offered
        // only if the answer changes one of the two; otherwise a caller could ask for the same
        // page forever.
        QTest::addColumn<std::vector<Stopover>>("stopovers");
        QTest::addColumn<QString>("newData");
        QTest::addColumn<bool>("hasNext");

        QTest::newRow("same position, same data")
            << std::vector<Stopover>({departure(at(10, 30), QStringLiteral("S1"))}) << QStringLiteral("x") << false;
        // 10:20 lies before the position of 10:30, which therefore stays where it was. The context
        // repeats the old one and is dropped.
        QTest::newRow("earlier results do not move it")
            << std::vector<Stopover>({departure(at(10, 20), QStringLiteral("S1"))}) << QStringLiteral("x") << false;
        QTest::newRow("later position") << std::vector<Stopover>({departure(at(10, 45), QStringLiteral("S1"))})
                                        << QStringLiteral("x") << true;
        // The time is again 10:30, but the changed data alone counts as progress.
        QTest::newRow("new data") << std::vector<Stopover>({departure(at(10, 30), QStringLiteral("S1"))})
                                  << QStringLiteral("y") << true;
        QTest::newRow("nothing delivered") << std::vector<Stopover>() << QStringLiteral("x") << false;
    }
    void testRepeatedContextsDropped()
    {
        QFETCH(std::vector<Stopover>, stopovers);
        QFETCH(QString, newData);
        QFETCH(bool, hasNext);

        TestBackend backend(QStringLiteral("repeat"), AbstractBackend::NextDeparturePaging);
        TestBackend other(QStringLiteral("other"));
        // A follow-up request as an earlier reply made it.
        auto req = request();
        PagingContext ctx;
        ctx.kind = PagingContext::Next;
        ctx.dateTime = at(10, 30);
        ctx.backendData = QStringLiteral("x");
        // The backend is passed separately, so one context object can be filled once and reused
        // for the second backend with other data.
        req.setPagingContext(&backend, ctx);
        ctx.backendData = QStringLiteral("o");
        req.setPagingContext(&other, ctx);

        TestStopoverReply reply(req, nullptr);
        // Only one of the two backends in the request answers, as if the other had not been asked
        // this time.
        reply.setPendingQueryCount(1);
        reply.setNextContextData(&backend, newData);
        reply.appendResults(&backend, std::move(stopovers));
        runEventLoop();

        // The backend that was not asked made no progress either.
        const auto next = reply.nextRequest();
        QCOMPARE(next.isValid(), hasNext);
        // At most one context can remain: the one of the silent backend is the same as in the
        // request and is dropped in every row.
        QCOMPARE(next.pagingContexts().size(), hasNext ? 1u : 0u);
        if (hasNext) {
            QCOMPARE(next.pagingContext(&backend).kind, PagingContext::Next);
        }
        // The reply's request and the caller's copy keep their contexts.
        QCOMPARE(reply.request().pagingContexts().size(), 2u);
        QCOMPARE(req.pagingContexts().size(), 2u);
        QCOMPARE(req.pagingContext(&backend).backendData, QVariant(QStringLiteral("x")));
    }

    void testPostProcessing()
    {
        TestBackend backend(QStringLiteral("tz"));
        backend.setTimeZone(QTimeZone("Europe/Berlin"));
        backend.setAttribution(attribution(QStringLiteral("Operator data")));
        TestBackend plain(QStringLiteral("plain"));

        TestStopoverReply reply(request(), nullptr);
        reply.setPendingQueryCount(2);
        // Made without a zone, so the time counts as local until the reply assigns one.
        const QDateTime local({2024, 3, 15}, {10, 0});
        auto s = departure(local, QStringLiteral("S1"));
        reply.appendResults(&backend, {s});
        // The zone is attached, not converted to: 10:00 stays 10:00, now in Berlin. This is done
        // by the intake itself, as one answer is still pending and no events were processed.
        QCOMPARE(reply.result()[0].scheduledDepartureTime().timeSpec(), Qt::TimeZone);
        QCOMPARE(reply.result()[0].scheduledDepartureTime().timeZone().id(), QByteArray("Europe/Berlin"));
        QCOMPARE(reply.result()[0].scheduledDepartureTime().time(), QTime(10, 0));

        // Without a backend zone the stop point's own zone is used.
        auto zoned = departure(QDateTime({2024, 3, 15}, {11, 0}), QStringLiteral("U4"));
        Location stopPoint;
        stopPoint.setName(QStringLiteral("Odeonsplatz"));
        stopPoint.setTimeZone(QTimeZone("Europe/Vienna"));
        zoned.setStopPoint(stopPoint);
        reply.appendResults(&plain, {zoned});
        // The second answer completes and sorts the board. Both zones have the same offset on this
        // day, so 11:00 comes after 10:00 and the stopover is at index 1.
        QCOMPARE(reply.result()[1].scheduledDepartureTime().timeZone().id(), QByteArray("Europe/Vienna"));

        // The second backend was given no attribution, and none may be added for it.
        QCOMPARE(reply.attributions().size(), 1u);
        QCOMPARE(reply.attributions()[0].name(), QStringLiteral("Operator data"));
    }

    void testNothingPending()
    {
        // A board no backend was asked for finishes with the error reported before, if any.
        TestStopoverReply reply(request(), nullptr);
        SignalLog signalLog(&reply);
        // A count of 0 is enough to finish the reply. There is no delivery, so no updated() comes
        // first.
        reply.setPendingQueryCount(0);
        runEventLoop();
        QCOMPARE(signalLog.log, QStringList({QStringLiteral("finished")}));
        QCOMPARE(reply.error(), Reply::NoError);
        // No backend has answered, so there is no context to continue from in either direction.
        QVERIFY(!reply.nextRequest().isValid());
        QVERIFY(!reply.previousRequest().isValid());
    }

    void testDeletedBeforeSignals()
    {
        TestBackend backend(QStringLiteral("gone"));
        auto reply = new TestStopoverReply(request(), nullptr);
        int emitted = 0;
        // The test object is the context here and outlives the reply. The connections would still
        // be alive, so only the deletion of the sender can stop the signals.
        connect(reply, &Reply::updated, this, [&emitted]() { ++emitted; });
        connect(reply, &Reply::finished, this, [&emitted]() { ++emitted; });
        reply->setPendingQueryCount(1);
        // Uses up the count of 1, so both signals are queued when the reply is deleted in the next
        // step.
        reply->appendResults(&backend, {departure(at(10, 0), QStringLiteral("S1"))});
        delete reply;
        runEventLoop();
        QCOMPARE(emitted, 0);
    }
};

VELMORA_TEST_MAIN(StopoverReplyTest)

#include "tst_stopoverreply.moc"
