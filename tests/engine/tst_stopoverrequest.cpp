/*
 * Exercises StopoverRequest as a value type, together with the StopoverUtil time comparisons that
 * take a request as context. Small helpers build a fixed stop, UTC times and stopovers, and each
 * test creates its own requests from them, so nothing is carried from one test to the next. Many
 * tests copy a request, change or read one side and then look at the other. That covers both
 * halves of the sharing rule: setters must leave copies alone, while the first read of an unset
 * time must reach them. Expected cache keys are rebuilt here from plain text and hashed
 * independently.
 */
#include "testmain.h"

#include <abstractbackend.h>
#include <line.h>
#include <location.h>
#include <locationutil.h>
#include <pagingcontext.h>
#include <stopover.h>
#include <stopoverrequest.h>
#include <stopoverutil.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaProperty>
#include <QTest>
#include <QTimeZone>

using namespace Velmora;

namespace {

// The coordinate reappears in the cache key tests as 52520000x13405000, which is degrees times one
// million. Changing it here means changing the expected texts there as well.
Location berlinStop()
{
    Location loc;
    loc.setName(QStringLiteral("Alexanderplatz"));
    loc.setCoordinate(52.52f, 13.405f);
    return loc;
}

/** The key of the text that the cache key is documented to hash. */
QString sha1(const QByteArray &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex());
}

// The date is fixed and the time is UTC, so expected values depend neither on the day of the run
// nor on the time zone of the machine.
QDateTime utc(int h, int m, int s = 0)
{
    return QDateTime({2024, 3, 15}, {h, m, s}, Qt::UTC);
}

// Order and repeats are kept as given, so any sorting or removal of duplicates seen in a test was
// done by the request itself.
std::vector<Line::Mode> modesFromInts(const QList<int> &values)
{
    std::vector<Line::Mode> modes;
    for (const int v : values) {
        modes.push_back(static_cast<Line::Mode>(v));
    }
    return modes;
}

QList<int> intsFromModes(const std::vector<Line::Mode> &modes)
{
    QList<int> values;
    for (const auto m : modes) {
        values.push_back(m);
    }
    return values;
}

// Leaving out the arrival, or passing {} as departure, yields an invalid QDateTime. The ordering
// tests use that for a stopover without a time.
Stopover stopover(const QDateTime &departure, const QDateTime &arrival = {})
{
    Stopover s;
    s.setScheduledDepartureTime(departure);
    s.setScheduledArrivalTime(arrival);
    return s;
}

} // namespace

// Qt Test runs each private slot as a test and takes the rows for testX from the slot named
// testX_data. As the class has Q_OBJECT inside a .cpp file, the generated .moc has to be included
// at the end.
class StopoverRequestTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testDefaults()
    {
        StopoverRequest req;
        QCOMPARE(req.mode(), StopoverRequest::QueryDeparture);
        QCOMPARE(req.maximumResults(), 12);
        QCOMPARE(req.downloadAssets(), false);
        QVERIFY(req.lineModes().empty());
        QVERIFY(req.backendIds().isEmpty());
        QVERIFY(req.pagingContexts().empty());
        QVERIFY(!req.isValid());

        const StopoverRequest withStop(berlinStop());
        QVERIFY(withStop.isValid());
        QCOMPARE(withStop.stop().name(), QStringLiteral("Alexanderplatz"));
        QCOMPARE(withStop.mode(), StopoverRequest::QueryDeparture);

        // Only a stop with nothing in it makes the request invalid.
        Location nameOnly;
        nameOnly.setName(QStringLiteral("Zoo"));
        QVERIFY(StopoverRequest(nameOnly).isValid());
    }

    void testPropertyOrder()
    {
        const auto mo = &StopoverRequest::staticMetaObject;
        QStringList names;
        // Starting at propertyOffset() skips inherited properties. The names are compared as an
        // ordered list, so adding, removing or moving a property fails this test even if
        // everything else still works.
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i) {
            QVERIFY(mo->property(i).isWritable());
            QVERIFY(mo->property(i).isStored());
            names.push_back(QString::fromLatin1(mo->property(i).name()));
        }
        QCOMPARE(names,
                 QStringList({QStringLiteral("stop"), QStringLiteral("dateTime"), QStringLiteral("lineModes"),
                              QStringLiteral("mode"), QStringLiteral("backends"), QStringLiteral("downloadAssets"),
                              QStringLiteral("maximumResults")}));
    }

    void testDateTimeOnFirstRead()
    {
        StopoverRequest req(berlinStop());
        const StopoverRequest before(req); // shares the record, made before the first read
        // The round trip through QVariant also happens before the first read, so this copy has to
        // pick up the same instant later on.
        StopoverRequest viaVariant = QVariant(req).value<StopoverRequest>();

        // Taken after the request and its copies exist. Together with the second clock reading
        // below it brackets the call, so the value has to come from the read and not from
        // construction.
        const auto lowerBound = QDateTime::currentDateTime();
        const auto first = req.dateTime();
        QVERIFY(first.isValid());
        QVERIFY(first >= lowerBound);
        QVERIFY(first <= QDateTime::currentDateTime());

        // Lets the clock move on by some milliseconds. Without the wait, a request that asked the
        // clock again on each read could return the same value by chance and pass.
        QTest::qWait(5);
        QCOMPARE(req.dateTime(), first);
        QCOMPARE(before.dateTime(), first);
        QCOMPARE(viaVariant.dateTime(), first);

        // A copy that detached later keeps the fixed instant too.
        StopoverRequest after(req);
        after.setMaximumResults(3);
        QCOMPARE(after.dateTime(), first);

        // Setting a time detaches: the other copies keep theirs.
        after.setDateTime(utc(10, 0));
        QCOMPARE(after.dateTime(), utc(10, 0));
        QCOMPARE(req.dateTime(), first);
    }

    void testDateTimeReadThroughProperty()
    {
        // The generic JSON writer and QML read through the property; that read fixes the time as well.
        StopoverRequest req(berlinStop());
        // Copied while the time is still unset. The copy can only return the same value later if
        // the property read stored the time in the shared record instead of just returning it.
        const StopoverRequest copy(req);
        const auto prop =
            StopoverRequest::staticMetaObject.property(StopoverRequest::staticMetaObject.indexOfProperty("dateTime"));
        const auto value = prop.readOnGadget(&req).toDateTime();
        QVERIFY(value.isValid());
        QTest::qWait(5);
        QCOMPARE(copy.dateTime(), value);
    }

    void testLineModes_data()
    {
        // Modes travel as plain integers because that is also what the property write takes. The
        // expected lists are sorted by enum value, not by name: Air, Train, AerialLift. Repeats
        // collapse, so Bus, Tramway, Bus becomes Bus, Tramway.
        QTest::addColumn<QList<int>>("input");
        QTest::addColumn<QList<int>>("expected");

        QTest::newRow("empty") << QList<int>() << QList<int>();
        QTest::newRow("bus tram bus") << QList<int>({Line::Bus, Line::Tramway, Line::Bus})
                                      << QList<int>({Line::Bus, Line::Tramway});
        QTest::newRow("descending") << QList<int>({Line::AerialLift, Line::Train, Line::Air})
                                    << QList<int>({Line::Air, Line::Train, Line::AerialLift});
        QTest::newRow("all the same") << QList<int>({Line::Metro, Line::Metro, Line::Metro})
                                      << QList<int>({Line::Metro});
    }
    void testLineModes()
    {
        QFETCH(QList<int>, input);
        QFETCH(QList<int>, expected);

        StopoverRequest req;
        req.setLineModes(modesFromInts(input));
        QCOMPARE(intsFromModes(req.lineModes()), expected);

        // The same through the property, which takes integers.
        StopoverRequest viaProperty;
        QVariantList list;
        for (const int v : input) {
            list.push_back(v);
        }
        const auto prop =
            StopoverRequest::staticMetaObject.property(StopoverRequest::staticMetaObject.indexOfProperty("lineModes"));
        // writeOnGadget() reports whether the write was accepted. Checking it separates a rejected
        // list from one that was stored in the wrong order.
        QVERIFY(prop.writeOnGadget(&viaProperty, list));
        QCOMPARE(intsFromModes(viaProperty.lineModes()), expected);

        // Reading the property gives Line::Mode values.
        const auto read = prop.readOnGadget(&viaProperty).toList();
        QCOMPARE(read.size(), expected.size());
        for (int i = 0; i < read.size(); ++i) {
            // toInt() alone would also succeed for a plain integer, so the element type is checked
            // on its own.
            QCOMPARE(read.at(i).metaType(), QMetaType::fromType<Line::Mode>());
            QCOMPARE(read.at(i).toInt(), expected.at(i));
        }
    }

    void testSettersDetach()
    {
        StopoverRequest req(berlinStop());
        req.setLineModes({Line::Bus});
        req.setDateTime(utc(10, 0));
        // Made after the modes and time are set, so both requests start from one record with real
        // content. Each write below then has something it could wrongly change in the copy.
        const StopoverRequest copy(req);

        const auto prop =
            StopoverRequest::staticMetaObject.property(StopoverRequest::staticMetaObject.indexOfProperty("lineModes"));
        // Writing through the property has to detach just like calling the setter does.
        QVERIFY(prop.writeOnGadget(&req, QVariantList({Line::Tramway})));
        req.setMode(StopoverRequest::QueryArrival);
        req.setBackendIds({QStringLiteral("de_db")});
        req.setDownloadAssets(true);
        req.setMaximumResults(30);
        // Empties the stop of req, so the later copy.isValid() shows that the copy kept its own.
        req.setStop(Location());

        QCOMPARE(intsFromModes(copy.lineModes()), QList<int>({Line::Bus}));
        QCOMPARE(copy.mode(), StopoverRequest::QueryDeparture);
        QVERIFY(copy.backendIds().isEmpty());
        QCOMPARE(copy.downloadAssets(), false);
        QCOMPARE(copy.maximumResults(), 12);
        QVERIFY(copy.isValid());
        QCOMPARE(intsFromModes(req.lineModes()), QList<int>({Line::Tramway}));
    }

    void testCacheKey_data()
    {
        QTest::addColumn<QDateTime>("dateTime");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<int>>("lineModes");
        // Holds the text before hashing: minutes since the epoch, the key of the stop, D or A for
        // the mode, the word MODES and then the line mode names without separators.
        QTest::addColumn<QByteArray>("hashedText");

        // Integer division drops the seconds. 10:00:10 is 1710496810 seconds, which gives minute
        // 28508280, the same as for 10:00:00 and 10:00:59.
        const auto minutes = [](const QDateTime &dt) {
            return QByteArray::number(dt.toSecsSinceEpoch() / 60);
        };
        QTest::newRow("departures") << utc(10, 0, 10) << int(StopoverRequest::QueryDeparture) << QList<int>()
                                    << minutes(utc(10, 0)) + "52520000x13405000DMODES";
        QTest::newRow("arrivals") << utc(10, 0, 10) << int(StopoverRequest::QueryArrival) << QList<int>()
                                  << minutes(utc(10, 0)) + "52520000x13405000AMODES";
        QTest::newRow("modes sorted, no repeats") << utc(10, 0, 59) << int(StopoverRequest::QueryDeparture)
                                                  << QList<int>({Line::Bus, Line::Tramway, Line::Bus})
                                                  << minutes(utc(10, 0)) + "52520000x13405000DMODESBusTramway";
        // Berlin is one hour ahead of UTC on this date, so 11:00:30 there is 10:00:30 UTC and
        // falls into the same minute as the other rows.
        QTest::newRow("zoned time counts as its instant")
            << QDateTime({2024, 3, 15}, {11, 0, 30}, QTimeZone("Europe/Berlin")) << int(StopoverRequest::QueryDeparture)
            << QList<int>({Line::LongDistanceTrain})
            << minutes(utc(10, 0)) + "52520000x13405000DMODESLongDistanceTrain";
    }
    void testCacheKey()
    {
        QFETCH(QDateTime, dateTime);
        QFETCH(int, mode);
        QFETCH(QList<int>, lineModes);
        QFETCH(QByteArray, hashedText);

        StopoverRequest req(berlinStop());
        req.setDateTime(dateTime);
        req.setMode(static_cast<StopoverRequest::Mode>(mode));
        req.setLineModes(modesFromInts(lineModes));
        // Checks the stop's share of the text first, so a change in how locations are keyed shows
        // up here and not as an unexplained hash mismatch.
        QCOMPARE(LocationUtil::cacheKey(req.stop()), QStringLiteral("52520000x13405000"));

        const auto key = req.cacheKey();
        // SHA-1 yields 20 bytes, written as 40 hexadecimal digits.
        QCOMPARE(key.size(), 40);
        QCOMPARE(key, sha1(hashedText));
    }

    void testCacheKeyIgnores()
    {
        StopoverRequest req(berlinStop());
        req.setDateTime(utc(10, 0, 10));
        const auto key = req.cacheKey();

        StopoverRequest later(req);
        later.setDateTime(utc(10, 0, 50));
        QCOMPARE(later.cacheKey(), key); // same minute

        // Result limit, asset download, backend selection and paging state all leave the key
        // unchanged. Code that looks something up by this key alone cannot tell such requests
        // apart.
        StopoverRequest other(req);
        other.setMaximumResults(50);
        other.setDownloadAssets(true);
        other.setBackendIds({QStringLiteral("de_db")});
        AbstractBackend backend;
        PagingContext ctx;
        ctx.kind = PagingContext::Next;
        ctx.backendData = QStringLiteral("token");
        other.setPagingContext(&backend, ctx);
        QCOMPARE(other.cacheKey(), key);

        StopoverRequest nextMinute(req);
        // Only 50 seconds after the base time of 10:00:10, but past the minute boundary, so the
        // key has to change.
        nextMinute.setDateTime(utc(10, 1, 0));
        QVERIFY(nextMinute.cacheKey() != key);

        StopoverRequest otherStop(req);
        Location stop;
        stop.setName(QStringLiteral("Zoo"));
        otherStop.setStop(stop);
        QVERIFY(otherStop.cacheKey() != key);
    }

    void testCacheKeyOfUnsetTime()
    {
        // "Now" is keyed by the minute it was asked in, never by one key for every "now".
        StopoverRequest req(berlinStop());
        const StopoverRequest copy(req);
        // This has to be the first access that needs the time. Calling dateTime() earlier would
        // fix it already, and the test would no longer show that cacheKey() does so too.
        const auto key = req.cacheKey();
        QVERIFY(req.dateTime().isValid());
        QCOMPARE(copy.dateTime(), req.dateTime());
        QVERIFY(qAbs(req.dateTime().secsTo(QDateTime::currentDateTime())) < 5);

        // A request given the fixed time explicitly must hash to the same key, so a time filled in
        // on reading counts exactly like one that was set.
        StopoverRequest explicitTime(berlinStop());
        explicitTime.setDateTime(req.dateTime());
        QCOMPARE(key, explicitTime.cacheKey());

        StopoverRequest epoch(berlinStop());
        // Minute 0 is what the key would contain if an unset time were hashed as the epoch.
        epoch.setDateTime(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
        QVERIFY(key != epoch.cacheKey());
        // Asking again gives the same key even if the minute has turned since, because the time is
        // fixed by now.
        QCOMPARE(key, req.cacheKey());
    }

    void testJson()
    {
        StopoverRequest req(berlinStop());
        auto json = StopoverRequest::toJson(req);
        QVERIFY(json.contains(QLatin1String("dateTime"))); // fixed by being read
        QVERIFY(req.dateTime().isValid());
        // Empty lists are left out of the output, while a false boolean is still written, as the
        // check on downloadAssets shows.
        QVERIFY(!json.contains(QLatin1String("lineModes")));
        QVERIFY(!json.contains(QLatin1String("backends")));
        QCOMPARE(json.value(QLatin1String("mode")).toString(), QStringLiteral("QueryDeparture"));
        // The default of true makes a missing entry fail here instead of passing as false.
        QCOMPARE(json.value(QLatin1String("downloadAssets")).toBool(true), false);
        QCOMPARE(json.value(QLatin1String("maximumResults")).toInt(), 12);
        QCOMPARE(json.value(QLatin1String("stop")).toObject(), Location::toJson(berlinStop()));

        req.setMode(StopoverRequest::QueryArrival);
        // Given as Tramway, Bus but expected as Bus, Tramway, since the request sorts its modes.
        // Backend ids keep the order they were given in.
        req.setLineModes({Line::Tramway, Line::Bus});
        req.setBackendIds({QStringLiteral("de_db"), QStringLiteral("at_oebb")});
        req.setDateTime(utc(10, 0));
        AbstractBackend backend;
        PagingContext ctx;
        ctx.kind = PagingContext::Next;
        req.setPagingContext(&backend, ctx);
        json = StopoverRequest::toJson(req);
        QCOMPARE(json.value(QLatin1String("mode")).toString(), QStringLiteral("QueryArrival"));
        QCOMPARE(json.value(QLatin1String("lineModes")).toArray(),
                 QJsonArray({QStringLiteral("Bus"), QStringLiteral("Tramway")}));
        QCOMPARE(json.value(QLatin1String("backends")).toArray(),
                 QJsonArray({QStringLiteral("de_db"), QStringLiteral("at_oebb")}));
        QCOMPARE(json.value(QLatin1String("dateTime")).toString(), QStringLiteral("2024-03-15T10:00:00Z"));
        // QJsonObject returns its keys sorted, hence the difference from the property order. The
        // list is complete, so it also proves that the paging context set above is not serialised.
        QCOMPARE(json.keys(),
                 QStringList({QStringLiteral("backends"), QStringLiteral("dateTime"), QStringLiteral("downloadAssets"),
                              QStringLiteral("lineModes"), QStringLiteral("maximumResults"), QStringLiteral("mode"),
                              QStringLiteral("stop")}));
    }

    void testPagingContexts()
    {
        // Elements of one array have ascending addresses, which makes the order by backend pointer
        // checked below predictable.
        AbstractBackend backends[3];
        StopoverRequest req(berlinStop());

        // Asking for an unknown backend returns an Unset context that already names that backend.
        // Nothing is stored by the lookup: the copy made afterwards still has no contexts.
        auto ctx = req.pagingContext(&backends[1]);
        QCOMPARE(ctx.backend, &backends[1]);
        QCOMPARE(ctx.kind, PagingContext::Unset);
        QVERIFY(!ctx.dateTime.isValid());
        QVERIFY(ctx.backendData.isNull());

        const StopoverRequest copy(req);
        ctx.kind = PagingContext::Next;
        ctx.dateTime = utc(10, 30);
        // The backend given wins over the one the context carries.
        ctx.backend = &backends[0];
        // Stored for backends[2] first and backends[0] second, yet backends[0] comes out in front,
        // so the contexts are kept sorted by backend and not by insertion.
        req.setPagingContext(&backends[2], ctx);
        // Changing ctx after it was stored must not affect the entry of backends[2], whose
        // backendData is still expected to be empty.
        ctx.backendData = QStringLiteral("page2");
        req.setPagingContext(&backends[0], ctx);
        QVERIFY(copy.pagingContexts().empty());

        QCOMPARE(req.pagingContexts().size(), 2u);
        QCOMPARE(req.pagingContexts()[0].backend, &backends[0]);
        QCOMPARE(req.pagingContexts()[1].backend, &backends[2]);
        QCOMPARE(req.pagingContext(&backends[2]).backendData, QVariant());
        QCOMPARE(req.pagingContext(&backends[0]).backendData, QVariant(QStringLiteral("page2")));

        // Replacing keeps one context per backend.
        PagingContext replacement;
        replacement.kind = PagingContext::Previous;
        replacement.dateTime = utc(9, 0);
        req.setPagingContext(&backends[2], replacement);
        QCOMPARE(req.pagingContexts().size(), 2u);
        const auto stored = req.pagingContext(&backends[2]);
        QCOMPARE(stored.kind, PagingContext::Previous);
        QCOMPARE(stored.dateTime, utc(9, 0));
        QCOMPARE(stored.backend, &backends[2]);
        QCOMPARE(req.pagingContext(&backends[1]).kind, PagingContext::Unset);
    }

    void testTimeOrder_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<Stopover>("lhs");
        QTest::addColumn<Stopover>("rhs");
        QTest::addColumn<bool>("lessThan");
        // The result of timeLessThan() with both sides swapped. In each row exactly one of the
        // three flags is true.
        QTest::addColumn<bool>("greaterThan");
        QTest::addColumn<bool>("equal");

        const int dep = StopoverRequest::QueryDeparture;
        const int arr = StopoverRequest::QueryArrival;
        const QTimeZone berlin("Europe/Berlin");

        QTest::newRow("seconds do not decide")
            << dep << stopover(utc(10, 0, 59)) << stopover(utc(10, 0, 1)) << false << false << true;
        QTest::newRow("milliseconds do not decide")
            << dep << stopover(utc(10, 0).addMSecs(999)) << stopover(utc(10, 0)) << false << false << true;
        // Only one second apart, but in different minutes, so times are cut to the minute and not
        // compared with a tolerance.
        QTest::newRow("next minute") << dep << stopover(utc(10, 0, 59)) << stopover(utc(10, 1, 0)) << true << false
                                     << false;
        // The time of day is the same on both sides, so the date has to take part in the
        // comparison.
        QTest::newRow("next day") << dep << stopover(utc(23, 59)) << stopover(utc(23, 59).addDays(1)) << true << false
                                  << false;
        // Arrivals 10:02 and 10:03 put the left side first, while departures 10:05 and 10:01 would
        // put it last. The next row uses the same pair with the opposite result.
        QTest::newRow("arrival board reads arrivals")
            << arr << stopover(utc(10, 5), utc(10, 2)) << stopover(utc(10, 1), utc(10, 3)) << true << false << false;
        QTest::newRow("departure board reads departures")
            << dep << stopover(utc(10, 5), utc(10, 2)) << stopover(utc(10, 1), utc(10, 3)) << false << true << false;
        // The left side has an arrival at 10:00 but no departure. If the arrival were used as a
        // substitute, the two would be equal.
        QTest::newRow("without time sorts first")
            << dep << stopover({}, utc(10, 0)) << stopover(utc(10, 0)) << true << false << false;
        QTest::newRow("both without time") << dep << stopover({}) << stopover({}) << false << false << true;
        QTest::newRow("zones compare as instants") << dep << stopover(QDateTime({2024, 3, 15}, {11, 0, 40}, berlin))
                                                   << stopover(utc(10, 0, 5)) << false << false << true;
        // 10:59 in Berlin is 09:59 UTC and therefore earlier, although its clock reading is later
        // than 10:00.
        QTest::newRow("zone earlier instant") << dep << stopover(QDateTime({2024, 3, 15}, {10, 59}, berlin))
                                              << stopover(utc(10, 0)) << true << false << false;
    }
    void testTimeOrder()
    {
        QFETCH(int, mode);
        QFETCH(Stopover, lhs);
        QFETCH(Stopover, rhs);
        QFETCH(bool, lessThan);
        QFETCH(bool, greaterThan);
        QFETCH(bool, equal);

        StopoverRequest req(berlinStop());
        req.setMode(static_cast<StopoverRequest::Mode>(mode));
        QCOMPARE(StopoverUtil::timeLessThan(req, lhs, rhs), lessThan);
        QCOMPARE(StopoverUtil::timeLessThan(req, rhs, lhs), greaterThan);
        QCOMPARE(StopoverUtil::timeEqual(req, lhs, rhs), equal);
        QCOMPARE(StopoverUtil::timeEqual(req, rhs, lhs), equal);
        // Nothing may be less than itself; standard sorting algorithms require this of a
        // comparison.
        QVERIFY(!StopoverUtil::timeLessThan(req, lhs, lhs));
    }
};

VELMORA_TEST_MAIN(StopoverRequestTest)

#include "tst_stopoverrequest.moc"
