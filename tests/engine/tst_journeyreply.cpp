/*
 * Hands hand-built journeys, errors and paging data to a reply in the place of real backends, and
 * checks what the reply makes of them. A typical case sets the pending count, makes one delivery
 * or error report per expected backend, runs the event loop so that queued signals arrive, and
 * then reads results, error, signal log or follow-up requests. Cleaning, merging and sorting show
 * once the last pending delivery is in, so the same getter can give different answers before and
 * after it. The helpers at the top build sections at fixed UTC times and search for coordinates
 * whose single-precision distance falls on, just above or just below a filter limit.
 */
#include "testmain.h"

#include <abstractbackend.h>
#include <attribution.h>
#include <cache.h>
#include <journey.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <journeysection.h>
#include <line.h>
#include <location.h>
#include <pagingcontext.h>
#include <path.h>
#include <pathsection.h>
#include <route.h>

#include <QLoggingCategory>
#include <QPolygonF>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace Velmora;

namespace {

// A backend with an identity and no query code of its own: the tests call the reply's methods on
// its behalf. Tests with several backends give them distinct ids.
class TestBackend : public AbstractBackend
{
public:
    // The default id serves tests with a single backend where the id plays no part in what is
    // checked.
    explicit TestBackend(const QString &id = QStringLiteral("test")) { setBackendId(id); }
};

/** The reply as the Manager drives it: the pending count is set once the fan-out is done. */
class TestJourneyReply : public JourneyReply
{
public:
    using JourneyReply::JourneyReply;
    using Reply::setPendingQueryCount;
};

/** Records updated() and finished() in order, with the result size each one saw. */
struct SignalLog
{
    // The reply is the context object, so the connections end with it. The lambdas point to this
    // log, though, so it must stay where it is, and alive, for as long as the event loop can still
    // deliver signals from the reply.
    explicit SignalLog(JourneyReply *reply)
    {
        // The size is read when the signal arrives and not when the test looks, so "updated:4"
        // followed by "finished:3" proves that duplicates were merged between the two.
        QObject::connect(reply, &Reply::updated, reply,
                         [this, reply]() { log.push_back(QStringLiteral("updated:%1").arg(reply->result().size())); });
        QObject::connect(reply, &Reply::finished, reply,
                         [this, reply]() { log.push_back(QStringLiteral("finished:%1").arg(reply->result().size())); });
    }
    // One list for both signals, because their relative order is part of what tests compare.
    QStringList log;
};

// The reply emits through the event loop, so a test has to call this between a delivery and a
// check of signals; until then a spy or log is still empty.
void runEventLoop()
{
    // Events are processed for the whole 20 ms, so a signal queued while another is being handled
    // arrives in the same call.
    QTest::qWait(20);
}

// UTC times on one fixed day compare the same on a machine in whichever time zone, and leave the
// time of day as the single thing that varies.
QDateTime at(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2024, 3, 1), QTime(hour, minute, second), Qt::UTC);
}

// Has a coordinate, so a section between two such stops has a distance even if setDistance() is
// not called.
Location stop(const QString &name, float lat, float lon)
{
    Location loc;
    loc.setType(Location::Stop);
    loc.setName(name);
    loc.setCoordinate(lat, lon);
    return loc;
}

// Has a name but no coordinate, so no distance follows from it. Tests use it where a length must
// come from setDistance() or has to stay unknown.
Location place(const QString &name)
{
    Location loc;
    loc.setName(name);
    return loc;
}

// Sets scheduled times and leaves the expected ones invalid, so a test that needs a delay adds it
// afterwards. The distance is not set either; for ends with coordinates it follows from them.
JourneySection makeSection(JourneySection::Mode mode, const QDateTime &dep, const QDateTime &arr,
                           const Location &from = {}, const Location &to = {})
{
    JourneySection s;
    s.setMode(mode);
    s.setScheduledDepartureTime(dep);
    s.setScheduledArrivalTime(arr);
    s.setFrom(from);
    s.setTo(to);
    return s;
}

/** A train between two stations in Berlin. */
JourneySection train(const QString &line, const QDateTime &dep, const QDateTime &arr)
{
    // The ends and the direction are the same for each train, so two trains with equal line name
    // and times count as the same one when results are merged, and a different line name is enough
    // to keep them apart.
    auto s = makeSection(JourneySection::PublicTransport, dep, arr,
                         stop(QStringLiteral("Alexanderplatz"), 52.5219f, 13.4132f),
                         stop(QStringLiteral("Zoologischer Garten"), 52.5066f, 13.3324f));
    Line l;
    l.setName(line);
    l.setMode(Line::RapidTransit);
    Route r;
    r.setLine(l);
    r.setDirection(QStringLiteral("Spandau"));
    s.setRoute(r);
    return s;
}

// A braced list at the call site becomes a temporary vector holding copies of the sections, so the
// variables named in the list remain usable afterwards.
Journey journeyOf(std::vector<JourneySection> &&sections)
{
    Journey j;
    j.setSections(std::move(sections));
    return j;
}

// Elements of an initializer list are const and can't be moved from, so the journeys are copied
// here. The returned temporary then binds to the rvalue parameters of cleaned() and
// appendResults().
std::vector<Journey> batch(std::initializer_list<Journey> journeys)
{
    return std::vector<Journey>(journeys);
}

// Points are x = longitude, y = latitude, the reverse of the argument order of setCoordinate().
// Swapping them would change the length of a path.
PathSection pathSection(const QPolygonF &polygon, const QString &description = {})
{
    PathSection ps;
    ps.setPath(polygon);
    ps.setDescription(description);
    return ps;
}

Path makePath(std::vector<PathSection> &&sections)
{
    Path p;
    p.setSections(std::move(sections));
    return p;
}

/** Short path pieces that make a path worth showing, far too short to count as implausibly long. */
Path meaningfulPath()
{
    // Two pieces are what saves a short walk from being removed as negligible. They share their
    // middle point, and each step of 0.0001 degrees of longitude is about 11 m this close to the
    // equator, so the whole path is about 22 m.
    return makePath({pathSection({QPointF(10.0, 1.0), QPointF(10.0001, 1.0)}),
                     pathSection({QPointF(10.0001, 1.0), QPointF(10.0002, 1.0)})});
}

// With the longitude fixed, the distance grows with the latitude difference, which is the property
// the binary search below depends on.
float meridianDistance(float lat1, float lon, float lat2)
{
    return Location::distance(lat1, lon, lat2, lon);
}

// Copying the bytes avoids the undefined behaviour of reading a float through an integer pointer.
// It needs a float of 32 bits.
std::uint32_t floatBits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

// The inverse of floatBits(): turns a position in the search range back into a latitude.
float bitsFloat(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof(f));
    return f;
}

/** The smallest latitude north of @p lat1 (positive) whose distance from @p lat1 is at least @p target. */
float latitudeAtDistance(float lat1, float lon, float target)
{
    // Positive floats order like their bit patterns, so this searches every representable latitude.
    std::uint32_t lo = floatBits(lat1);
    // Ten degrees of latitude are about 1100 km, well beyond the largest target used here, 150 km.
    // The bound itself is not tested, so for a target farther away the search would just return
    // it.
    std::uint32_t hi = floatBits(lat1 + 10.0f);
    // Latitudes below lo are known to be too near, and hi is taken to be far enough. The range
    // halves until both meet at the first latitude that reaches the target, in at most 32 steps
    // for 32-bit patterns.
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (meridianDistance(lat1, lon, bitsFloat(mid)) < target) {
            // mid itself was too near, so it is excluded; with lo = mid the loop would hang once
            // hi is lo + 1.
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return bitsFloat(lo);
}

/** Two points whose single-precision distance is exactly @p target metres; with @p ulps not 0, moved by
 *  that many representable latitudes (the distance then is just above or below the target).
 */
bool exactPoints(float target, int ulps, Location &from, Location &to)
{
    // Near the equator latitudes are finely spaced, and a small longitude offset shifts the distance by
    // less than that spacing, so some offset hits the target exactly.
    for (int i = 0; i < 20000; ++i) {
        // One step is a millionth of a degree, about 11 cm at the equator, and the last one is
        // about 2.2 km east.
        const float lon2 = 1.0e-6f * float(i);
        // Measures from the origin to the candidate point. The longitude is captured by value, as
        // it stays fixed during one search.
        const auto dist = [lon2](float lat2) {
            return Location::distance(0.0f, 0.0f, lat2, lon2);
        };
        // Bit pattern 0 is latitude 0.0, so the search starts on the equator itself and runs up to
        // 10 degrees north.
        std::uint32_t lo = 0;
        std::uint32_t hi = floatBits(10.0f);
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (dist(bitsFloat(mid)) < target) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        float lat2 = bitsFloat(lo);
        // The search guarantees a distance of at least the target, not equality. If rounding skips
        // the target at this longitude, the next offset is tried.
        if (dist(lat2) != target) {
            continue;
        }
        // The sign of ulps picks the side. Upwards takes a loop, because neighbouring latitudes
        // can round to the same distance and one step might still sit on the target.
        if (ulps > 0) {
            while (dist(lat2) <= target) {
                lat2 = std::nextafter(lat2, 90.0f);
            }
        } else if (ulps < 0) {
            // One step down is enough: lat2 is the smallest latitude that reaches the target, so
            // its lower neighbour is below it.
            lat2 = std::nextafter(lat2, 0.0f);
        }
        // The names matter, since the message expected for an excessive distance quotes "Here" and
        // "There".
        from = stop(QStringLiteral("Here"), 0.0f, 0.0f);
        to = stop(QStringLiteral("There"), lat2, lon2);
        return true;
    }
    // No offset hit the target, and from and to are untouched. Callers wrap the call in QVERIFY,
    // so a test stops here instead of checking a limit with the wrong distance.
    return false;
}

/** A path of one straight piece whose length truncates to @p metres. */
Path pathOfLength(int metres)
{
    constexpr float lat1 = 50.0f;
    constexpr float lon = 8.0f;
    // Aiming half a metre past the wanted length keeps rounding errors away from both neighbouring
    // integers: for 1001 the target is 1001.5, which still truncates to 1001 if it comes out a few
    // centimetres off.
    const float lat2 = latitudeAtDistance(lat1, lon, float(metres) + 0.5f);
    auto p = makePath({pathSection({QPointF(lon, lat1), QPointF(lon, lat2)})});
    // Guards the promise of this helper where assertions are compiled in; the long-path rows
    // differ by a single metre and mean nothing if it is broken.
    Q_ASSERT(p.distance() == metres);
    return p;
}

} // namespace

// QTest runs the private slots as tests and calls a slot's _data companion first to get its rows.
// Replies and backends are local to a test, so no test relies on the outcome of an earlier one;
// the logging rule and the cache are what they share.
class JourneyReplyTest : public QObject
{
    Q_OBJECT

    JourneyRequest departureRequest() const
    {
        // Gives a departure search. Tests of arrival searches call setArrivalTime() on the
        // returned request, which switches its mode.
        JourneyRequest req(place(QStringLiteral("Start")), place(QStringLiteral("Destination")));
        req.setDepartureTime(at(8, 0));
        return req;
    }

    /** Delivers @p journeys from one backend to a fresh reply and returns what is left after finished(). */
    std::vector<Journey> cleaned(std::vector<Journey> &&journeys)
    {
        // Declared before the reply and so destroyed after it, which keeps the backend pointer
        // given to appendResults() valid for the reply's whole life.
        TestBackend backend;
        TestJourneyReply reply(departureRequest(), nullptr);
        QSignalSpy finished(&reply, &Reply::finished);
        // With a count of 1, the single delivery below completes the reply and triggers the final
        // cleaning.
        reply.setPendingQueryCount(1);
        reply.appendResults(&backend, std::move(journeys));
        runEventLoop();
        // Covers a reply that did not finish as well as one that finished twice. Callers then get
        // an empty vector, and the warning in the log tells this apart from journeys that were
        // filtered out.
        if (finished.size() != 1) {
            qWarning() << "reply did not finish";
            return {};
        }
        return reply.takeResult();
    }

private Q_SLOTS:
    // Runs once, before the first test. QTest::ignoreMessage() also fails a test whose announced
    // message does not arrive, so with this category switched off the rows that expect a message
    // would fail even though the filter worked.
    void initTestCase()
    {
        // The filters announce what they drop through debug messages, which tests expect.
        QLoggingCategory::setFilterRules(QStringLiteral("org.zanthe.velmora.debug=true"));
    }

    // The rows sit on both sides of three limits: waits under 60 s, walks under 90 s, and walks
    // with a known length under 50 m are removed. A path worth showing overrides the limits for
    // walks. The kept column is about the extra section, not about the journey around it.
    void negligibleSections_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("pathKind"); // 0 none, 1 two pieces, 2 one described piece, 3 one piece of 3 points, 4
                                           // one piece of 2 points
        QTest::addColumn<bool>("kept");

        // A value streamed into a row must have exactly the type of its column, so the enumerators
        // are turned into int here and cast back in the test.
        const int waiting = JourneySection::Waiting;
        const int walking = JourneySection::Walking;
        QTest::newRow("wait 0 s") << waiting << 0 << 0 << 0 << false;
        QTest::newRow("wait 59 s") << waiting << 59 << 0 << 0 << false;
        // The limit itself is kept: 59 s goes, 60 s stays.
        QTest::newRow("wait 60 s") << waiting << 60 << 0 << 0 << true;
        QTest::newRow("wait 61 s") << waiting << 61 << 0 << 0 << true;
        QTest::newRow("walk 89 s") << walking << 89 << 0 << 0 << false;
        // Time alone is enough for removal: 500 m is far above the length limit, yet 89 s is under
        // 90 s.
        QTest::newRow("walk 89 s, 500 m") << walking << 89 << 500 << 0 << false;
        QTest::newRow("walk 90 s") << walking << 90 << 0 << 0 << true;
        QTest::newRow("walk 91 s") << walking << 91 << 0 << 0 << true;
        // A length of 0 does not count as short, while 1 m in the next row does. Treating both
        // alike would drop long walks for which a backend gave no length.
        QTest::newRow("walk 120 s, 0 m") << walking << 120 << 0 << 0 << true;
        QTest::newRow("walk 120 s, 1 m") << walking << 120 << 1 << 0 << false;
        QTest::newRow("walk 120 s, 49 m") << walking << 120 << 49 << 0 << false;
        QTest::newRow("walk 120 s, 50 m") << walking << 120 << 50 << 0 << true;
        QTest::newRow("walk 120 s, 51 m") << walking << 120 << 51 << 0 << true;
        // From here on both time and length are below their limits, so the path alone decides.
        // More than one piece, a description or more than two points keeps the walk; a bare
        // straight line of two points does not.
        QTest::newRow("walk 60 s, two path pieces") << walking << 60 << 10 << 1 << true;
        QTest::newRow("walk 60 s, described path piece") << walking << 60 << 10 << 2 << true;
        QTest::newRow("walk 60 s, path piece of 3 points") << walking << 60 << 10 << 3 << true;
        QTest::newRow("walk 60 s, path piece of 2 points") << walking << 60 << 10 << 4 << false;
        QTest::newRow("walk 120 s, 20 m, path piece of 2 points") << walking << 120 << 20 << 4 << false;
        // Transfers are exempt: 10 s and 10 m would be too little for a walk.
        QTest::newRow("transfer 10 s") << int(JourneySection::Transfer) << 10 << 10 << 0 << true;
    }

    void negligibleSections()
    {
        QFETCH(int, mode);
        QFETCH(int, duration);
        QFETCH(int, distance);
        QFETCH(int, pathKind);
        QFETCH(bool, kept);

        // The ends have no coordinates, so they can't supply a length that competes with the one
        // from the row.
        auto s = makeSection(static_cast<JourneySection::Mode>(mode), at(9, 0), at(9, 0).addSecs(duration),
                             place(QStringLiteral("Platform 1")), place(QStringLiteral("Exit")));
        // The path kinds 1, 3 and 4 run between the same two ends, a and c. They differ in the
        // bend at b and in how the points are divided into pieces, which is exactly what the
        // filter has to tell apart.
        const QPointF a(13.0, 52.0), b(13.0001, 52.0), c(13.0002, 52.0001);
        // Kind 0 matches no case and leaves the section without a path.
        switch (pathKind) {
        case 1:
            s.setPath(makePath({pathSection({a, b}), pathSection({b, c})}));
            break;
        case 2:
            s.setPath(makePath({pathSection({a, b}, QStringLiteral("Take the stairs"))}));
            break;
        case 3:
            s.setPath(makePath({pathSection({a, b, c})}));
            break;
        case 4:
            s.setPath(makePath({pathSection({a, c})}));
            break;
        }
        s.setDistance(distance);

        // The train keeps the journey alive. Were the tested section alone, removing it would
        // empty the journey, the journey would be dropped too, and there would be no result[0] to
        // look at.
        const auto result = cleaned(batch({journeyOf({train(QStringLiteral("S5"), at(8, 0), at(8, 30)), s})}));
        QCOMPARE(result.size(), 1u);
        QCOMPARE(result[0].sections().size(), kept ? 2u : 1u);
        QCOMPARE(result[0].sections()[0].mode(), JourneySection::PublicTransport);
    }

    // Two limits are covered, 30 m/s and 100 km, for transfers and walks. A value exactly on a
    // limit is still accepted, which is why some rows need distances exact to the last bit. Here
    // kept is about the whole journey, since one implausible section condemns it.
    void implausibleJourneys_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<float>("distance");
        QTest::addColumn<int>("ulps");
        QTest::addColumn<int>("duration");
        QTest::addColumn<bool>("withPath");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("message");

        const int transfer = JourneySection::Transfer;
        const int walking = JourneySection::Walking;
        // The patterns are anchored at both ends but leave the figures open, as the printed speed
        // and distance depend on rounding.
        const QString speed = QStringLiteral("^discarding journey based on insane transfer/walking speed: .* m/s$");
        const QString far =
            QStringLiteral("^discarding journey with insane transfer/walking distance: .* m \"Here\" \"There\"$");

        QTest::newRow("transfer 2000 m in 60 s") << transfer << 2000.0f << 0 << 60 << false << false << speed;
        // 1800 m in 60 s is exactly 30 m/s. The next two rows move the end point by the smallest
        // step that changes the distance, so a comparison that includes the limit, or one done
        // with rounded values, fails one of the three.
        QTest::newRow("transfer exactly 30 m/s") << transfer << 1800.0f << 0 << 60 << false << true << QString();
        QTest::newRow("transfer just above 30 m/s") << transfer << 1800.0f << 1 << 60 << false << false << speed;
        QTest::newRow("transfer just below 30 m/s") << transfer << 1800.0f << -1 << 60 << false << true << QString();
        // Brackets the limit through the duration instead: 2000 / 66 is about 30.3 m/s and 2000 /
        // 67 about 29.9 m/s.
        QTest::newRow("transfer 30.3 m/s") << transfer << 2000.0f << 0 << 66 << false << false << speed;
        QTest::newRow("transfer 29.9 m/s") << transfer << 2000.0f << 0 << 67 << false << true << QString();
        // A 60 s walk would be removed as negligible before the speed is looked at, so this row
        // needs the path to get that far.
        QTest::newRow("walk just above 30 m/s") << walking << 1800.0f << 1 << 60 << true << false << speed;
        // Without a duration there is no speed to judge, and the distance limit stands alone.
        QTest::newRow("transfer exactly 100 km, no duration")
            << transfer << 100000.0f << 0 << 0 << false << true << QString();
        QTest::newRow("transfer just over 100 km, no duration")
            << transfer << 100000.0f << 1 << 0 << false << false << far;
        QTest::newRow("transfer just under 100 km, no duration")
            << transfer << 100000.0f << -1 << 0 << false << true << QString();
        // 150 km in 10000 s is a modest 15 m/s: it passes the speed limit and fails on distance,
        // so the second check must not be limited to sections without a duration.
        QTest::newRow("slow transfer over 100 km") << transfer << 150000.0f << 0 << 10000 << false << false << far;
        QTest::newRow("walk over 100 km, no duration, with path")
            << walking << 100000.0f << 1 << 0 << true << false << far;
        // Without a path such a walk is negligible and goes before journeys are judged.
        QTest::newRow("walk over 100 km, no duration, no path")
            << walking << 100000.0f << 1 << 0 << false << true << QString();
        // 150 km in 60 s is 2500 m/s, far over both limits, but neither is applied to this mode.
        QTest::newRow("public transport is not judged")
            << int(JourneySection::PublicTransport) << 150000.0f << 0 << 60 << false << true << QString();
    }

    void implausibleJourneys()
    {
        QFETCH(int, mode);
        QFETCH(float, distance);
        QFETCH(int, ulps);
        QFETCH(int, duration);
        QFETCH(bool, withPath);
        QFETCH(bool, kept);
        QFETCH(QString, message);

        Location from, to;
        // Comparing floats for equality works here because the rows use these same constants, and
        // whole numbers of this size are represented exactly.
        const bool exact = distance == 1800.0f || distance == 100000.0f;
        if (!exact) {
            from = stop(QStringLiteral("Here"), 1.0f, 10.0f);
            // These rows are clear of the limits by more than a metre's worth, so the nearest
            // latitude on one meridian will do and ulps is not used.
            to = stop(QStringLiteral("There"), latitudeAtDistance(1.0f, 10.0f, distance), 10.0f);
        } else {
            QVERIFY(exactPoints(distance, ulps, from, to));
        }
        // Confirms the set-up before the filter is judged, so that a change in the distance
        // formula shows up here and not as a puzzling wrong verdict below.
        const float d = Location::distance(from, to);
        if (exact && ulps == 0) {
            QCOMPARE(d, distance);
        } else if (ulps == 0) {
            QVERIFY(d >= distance && d < distance + 1.0f);
        } else {
            QVERIFY(ulps > 0 ? d > distance : d < distance);
        }

        auto s = makeSection(static_cast<JourneySection::Mode>(mode), at(8, 30), at(8, 30).addSecs(duration), from, to);
        if (withPath) {
            s.setPath(meaningfulPath());
        }
        // The message has to be announced before the reply is run. Rows where no journey is
        // dropped announce none.
        if (!message.isEmpty()) {
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(message));
        }
        const auto result = cleaned(batch({journeyOf({train(QStringLiteral("S5"), at(8, 0), at(8, 30)), s})}));
        // The verdict falls on the journey: the harmless train goes with the bad section. In the
        // walk row without a path the opposite happens, and the train remains as the one section.
        QCOMPARE(result.size(), kept ? 1u : 0u);
    }

    void journeyWithoutSectionsIsDropped()
    {
        // The wait of 30 s is under the 60 s limit. The test needs negligible sections to be
        // removed before empty journeys are looked for; in the other order this journey would
        // survive with nothing in it.
        const auto result =
            cleaned(batch({Journey(), journeyOf({train(QStringLiteral("S5"), at(8, 0), at(8, 30))}),
                           journeyOf({makeSection(JourneySection::Waiting, at(9, 0), at(9, 0).addSecs(30))})}));
        // The second one lost its only section as negligible, which leaves it without sections too.
        QCOMPARE(result.size(), 1u);
    }

    // A path may be up to ten times as long as the distance between the section's ends: for 100 m,
    // 1000 m is accepted and 1001 m is not. Only the path is given up, the journey stays.
    void implausiblyLongPath_data()
    {
        QTest::addColumn<int>("pathLength");
        QTest::addColumn<bool>("withCoordinates");
        QTest::addColumn<bool>("pathKept");

        QTest::newRow("1000 m for 100 m") << 1000 << true << true;
        QTest::newRow("1001 m for 100 m") << 1001 << true << false;
        QTest::newRow("999 m for 100 m") << 999 << true << true;
        // 50 times the length of the other rows' distance, but without coordinates there is
        // nothing to compare it with.
        QTest::newRow("5000 m without coordinates") << 5000 << false << true;
    }

    void implausiblyLongPath()
    {
        QFETCH(int, pathLength);
        QFETCH(bool, withCoordinates);
        QFETCH(bool, pathKept);

        Location from = place(QStringLiteral("Here"));
        Location to = place(QStringLiteral("There"));
        if (withCoordinates) {
            // The ends lie at the equator and the path at 50 degrees north. That does no harm,
            // because the check compares lengths and not positions.
            QVERIFY(exactPoints(100.0f, 0, from, to));
        }
        auto s = train(QStringLiteral("S5"), at(8, 0), at(8, 30));
        s.setFrom(from);
        s.setTo(to);
        s.setPath(pathOfLength(pathLength));
        // A single row loses its path, so the pattern can hold both of its figures, the distance
        // and the path length.
        if (!pathKept) {
            QTest::ignoreMessage(QtDebugMsg,
                                 QRegularExpression(QStringLiteral("^Dropping implausibly long path: 100 1001$")));
        }
        const auto result = cleaned(batch({journeyOf({s})}));
        QCOMPARE(result.size(), 1u);
        QCOMPARE(result[0].sections()[0].path().isEmpty(), !pathKept);
    }

    // Two walks before the train and three after it have to become one each, while the train keeps
    // the groups apart: six sections go in and three come out.
    void walksAreJoined()
    {
        // Located on one meridian, about 300 m and 200 m apart: the lengths come from the coordinates, and
        // the joined walk must not count its first part by the new straight line.
        const float latB = latitudeAtDistance(0.5f, 13.0f, 300.2f);
        // The extra 0.2 m in both targets keeps the truncated lengths at 300 and 200, whichever
        // way the last bit is rounded.
        const float latC = latitudeAtDistance(latB, 13.0f, 200.2f);
        auto walk1 = makeSection(JourneySection::Walking, at(8, 0), at(8, 5), stop(QStringLiteral("A"), 0.5f, 13.0f),
                                 stop(QStringLiteral("B"), latB, 13.0f));
        QCOMPARE(walk1.distance(), 300);
        // Belongs to the end of the first walk, so after joining it has to give way to the second
        // walk's 8:10.
        walk1.setExpectedArrivalTime(at(8, 6));
        auto walk2 = makeSection(JourneySection::Walking, at(8, 5), at(8, 9), stop(QStringLiteral("B"), latB, 13.0f),
                                 stop(QStringLiteral("C"), latC, 13.0f));
        QCOMPARE(walk2.distance(), 200);
        walk2.setExpectedArrivalTime(at(8, 10));
        // Must not leak into the joined walk: that one starts with the first walk, which has no
        // expected departure.
        walk2.setExpectedDepartureTime(at(8, 6));
        auto walk3 = makeSection(JourneySection::Walking, at(8, 40), at(8, 45), place(QStringLiteral("D")),
                                 place(QStringLiteral("E")));
        // These ends have no coordinates, so the given lengths are what gets added up.
        walk3.setDistance(100);
        // The copies keep the start at D and the departure at 8:40; just length, destination and
        // arrival are changed.
        auto walk4 = walk3;
        walk4.setDistance(150);
        walk4.setTo(place(QStringLiteral("F")));
        walk4.setScheduledArrivalTime(at(8, 50));
        auto walk5 = walk4;
        walk5.setDistance(250);
        walk5.setTo(place(QStringLiteral("G")));
        walk5.setScheduledArrivalTime(at(8, 55));

        const auto result = cleaned(
            batch({journeyOf({walk1, walk2, train(QStringLiteral("S5"), at(8, 10), at(8, 40)), walk3, walk4, walk5})}));
        QCOMPARE(result.size(), 1u);
        const auto &sections = result[0].sections();
        QCOMPARE(sections.size(), 3u);

        const auto &first = sections[0];
        QCOMPARE(first.mode(), JourneySection::Walking);
        // 300 + 200. If the destination were moved to C before the first length was read, that
        // length would already be the 500 m from A to C, and the sum would come to 700.
        QCOMPARE(first.distance(), 500);
        QCOMPARE(first.from().name(), QStringLiteral("A"));
        QCOMPARE(first.to().name(), QStringLiteral("C"));
        QCOMPARE(first.scheduledDepartureTime(), at(8, 0));
        QVERIFY(!first.expectedDepartureTime().isValid());
        QCOMPARE(first.scheduledArrivalTime(), at(8, 9));
        QCOMPARE(first.expectedArrivalTime(), at(8, 10));

        QCOMPARE(sections[1].mode(), JourneySection::PublicTransport);
        const auto &last = sections[2];
        // 100 + 150 gives 250, and adding the third walk's 250 gives 500, so a walk that is itself
        // the product of a join has to take part in the next one.
        QCOMPARE(last.distance(), 500);
        QCOMPARE(last.to().name(), QStringLiteral("G"));
        QCOMPARE(last.scheduledArrivalTime(), at(8, 55));
    }

    // Walk lengths from the backend are not bounded; the joined walk's length must not wrap around.
    void joinedWalkLengthSaturates_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("joined");
        constexpr int maxInt = std::numeric_limits<int>::max();
        // 2100000000 still fits below 2147483647, so the sum must come out unchanged and not be
        // capped early.
        QTest::newRow("just below the limit") << 1500000000 << 600000000 << 2100000000;
        // The sum reaches the largest int without passing it; the next row is over by one and has
        // to stay at the same value.
        QTest::newRow("exactly the limit") << maxInt - 1 << 1 << maxInt;
        QTest::newRow("one above the limit") << maxInt << 1 << maxInt;
        // 4000000000 would wrap to -294967296 in 32 bits, and a negative length could then pass
        // for a short walk.
        QTest::newRow("two long walks") << 2000000000 << 2000000000 << maxInt;
        QTest::newRow("two longest walks") << maxInt << maxInt << maxInt;
    }

    void joinedWalkLengthSaturates()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, joined);
        auto walk1 = makeSection(JourneySection::Walking, at(8, 0), at(8, 5), place(QStringLiteral("A")),
                                 place(QStringLiteral("B")));
        walk1.setDistance(first);
        auto walk2 = makeSection(JourneySection::Walking, at(8, 5), at(8, 10), place(QStringLiteral("B")),
                                 place(QStringLiteral("C")));
        walk2.setDistance(second);

        const auto result = cleaned(batch({journeyOf({walk1, walk2})}));
        QCOMPARE(result.size(), 1u);
        const auto &sections = result[0].sections();
        QCOMPARE(sections.size(), 1u);
        // The destination of the second walk shows that the two were joined, and not that one of
        // them was dropped.
        QCOMPARE(sections[0].to().name(), QStringLiteral("C"));
        QCOMPARE(sections[0].distance(), joined);
    }

    void walkTimeZones()
    {
        const QTimeZone berlin("Europe/Berlin");
        auto zoned = place(QStringLiteral("Station"));
        zoned.setTimeZone(berlin);
        const auto unzoned = place(QStringLiteral("Home"));
        // No zone is given, so these are in the machine's local time. The test wants 10:00 to
        // still read 10:00 once it is labelled as Berlin time, wherever it runs.
        const QDateTime dep(QDate(2024, 3, 1), QTime(10, 0));
        const QDateTime arr(QDate(2024, 3, 1), QTime(10, 10));

        // To a zoned station: the start takes its zone, the departure keeps its local time.
        auto toStation = makeSection(JourneySection::Walking, dep, arr, unzoned, zoned);
        toStation.setExpectedDepartureTime(dep.addSecs(60));
        // From a zoned station: the destination takes its zone, the arrival keeps its local time.
        // An hour later, so that the two walk-only journeys are not merged into one.
        auto fromStation = makeSection(JourneySection::Walking, dep.addSecs(3600), arr.addSecs(3600), zoned, unzoned);
        fromStation.setExpectedArrivalTime(arr.addSecs(3660));

        const auto result = cleaned(batch({journeyOf({toStation}), journeyOf({fromStation})}));
        QCOMPARE(result.size(), 2u);
        // The loop recognises a journey by the name of its start and so does not rely on the order
        // of the results.
        for (const auto &journey : result) {
            const auto &s = journey.sections()[0];
            QCOMPARE(s.from().timeZone(), berlin);
            QCOMPARE(s.to().timeZone(), berlin);
            QCOMPARE(s.scheduledDepartureTime().timeZone(), berlin);
            const int hour = s.from().name() == QLatin1String("Home") ? 10 : 11;
            QCOMPARE(s.scheduledDepartureTime().time(), QTime(hour, 0));
            QCOMPARE(s.scheduledArrivalTime().timeZone(), berlin);
            QCOMPARE(s.scheduledArrivalTime().time(), QTime(hour, 10));
            if (s.from().name() == QLatin1String("Home")) {
                // Relabelling is for the scheduled time; the expected one is left as delivered.
                QCOMPARE(s.expectedDepartureTime().timeSpec(), Qt::LocalTime);
            } else {
                QCOMPARE(s.expectedArrivalTime().timeSpec(), Qt::LocalTime);
            }
        }
    }

    // Giving a walk's unzoned end the other end's zone must not move a time that already names its instant.
    void walkTimeZonesKeepInstants_data()
    {
        QTest::addColumn<QDateTime>("departure");
        QTest::addColumn<QDateTime>("expected");
        const QTimeZone berlin("Europe/Berlin");
        const QDate day(2024, 3, 1);
        // The three rows name the same instant. Berlin is one hour ahead of UTC on this day, so
        // 9:00 UTC is 10:00 there, and 11:00 at an offset of 7200 s is 9:00 UTC as well. The local
        // row differs in kind: its clock reading is kept and the zone is put on it.
        QTest::newRow("local") << QDateTime(day, QTime(10, 0)) << QDateTime(day, QTime(10, 0), berlin);
        QTest::newRow("utc") << QDateTime(day, QTime(9, 0), Qt::UTC) << QDateTime(day, QTime(10, 0), berlin);
        QTest::newRow("offset") << QDateTime(day, QTime(11, 0), Qt::OffsetFromUTC, 7200)
                                << QDateTime(day, QTime(10, 0), berlin);
    }

    void walkTimeZonesKeepInstants()
    {
        QFETCH(QDateTime, departure);
        QFETCH(QDateTime, expected);
        auto zoned = place(QStringLiteral("Station"));
        zoned.setTimeZone(QTimeZone("Europe/Berlin"));
        const auto section = makeSection(JourneySection::Walking, departure, departure.addSecs(600),
                                         place(QStringLiteral("Home")), zoned);
        const auto result = cleaned(batch({journeyOf({section})}));
        QCOMPARE(result.size(), 1u);
        const auto dep = result[0].sections()[0].scheduledDepartureTime();
        QCOMPARE(dep.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        // For UTC and offset times the instant is what counts, and how it is expressed is left
        // open. A local time has to take both the zone and the unchanged clock reading.
        if (departure.timeSpec() == Qt::LocalTime) {
            QCOMPARE(dep.timeZone(), expected.timeZone());
            QCOMPARE(dep.time(), expected.time());
        }
    }

    void backendTimeZone()
    {
        TestBackend backend;
        backend.setTimeZone(QTimeZone("Europe/Vienna"));
        TestJourneyReply reply(departureRequest(), nullptr);
        reply.setPendingQueryCount(1);
        // Times without a zone, as from a backend that reports plain local times, between places
        // that have no zone either, so the backend's own zone is the one source left.
        auto s = makeSection(JourneySection::PublicTransport, QDateTime(QDate(2024, 3, 1), QTime(9, 0)),
                             QDateTime(QDate(2024, 3, 1), QTime(9, 30)), place(QStringLiteral("A")),
                             place(QStringLiteral("B")));
        reply.appendResults(&backend, batch({journeyOf({s})}));
        // Read without running the event loop: the zone has to be applied while the batch is taken
        // in, not in the final pass.
        QCOMPARE(reply.result().size(), 1u);
        const auto dep = reply.result()[0].scheduledDepartureTime();
        QCOMPARE(dep.timeZone().id(), QByteArray("Europe/Vienna"));
        QCOMPARE(dep.time(), QTime(9, 0));
    }

    void mergeAndSort()
    {
        TestBackend a(QStringLiteral("a")), b(QStringLiteral("b")), c(QStringLiteral("c"));
        TestJourneyReply reply(departureRequest(), nullptr);
        SignalLog log(&reply);
        reply.setPendingQueryCount(3);

        // Deliberately out of order, 10:00 before 9:00, so the final order can't come from
        // delivery.
        reply.appendResults(&a,
                            batch({journeyOf({train(QStringLiteral("S5"), at(10, 0), at(11, 0))}),
                                   journeyOf({train(QStringLiteral("S7"), at(9, 0), at(9, 30))})}));
        runEventLoop();
        QCOMPARE(log.log, QStringList {QStringLiteral("updated:2")});

        auto sameTrain = train(QStringLiteral("S5"), at(10, 0), at(11, 0));
        // The one thing this copy adds to the first backend's train; the check at the end finds it
        // in the merged journey.
        sameTrain.setExpectedDepartureTime(at(10, 2));
        // Overlapping the S7's departure at 9:00, the walk puts its journey's start at 8:50
        // although its train leaves at 9:05.
        auto walk = makeSection(JourneySection::Walking, at(8, 50), at(9, 5), place(QStringLiteral("Home")),
                                stop(QStringLiteral("Alexanderplatz"), 52.5219f, 13.4132f));
        reply.appendResults(
            &b, batch({journeyOf({sameTrain}), journeyOf({walk, train(QStringLiteral("S3"), at(9, 5), at(9, 40))})}));
        // Until finished, the batches stand as delivered.
        QCOMPARE(reply.result().size(), 4u);
        runEventLoop();
        // Brings nothing, but uses up the third pending query and so sets off merging and sorting:
        // four journeys become three. Being empty, it causes no updated() of its own.
        reply.appendResults(&c, {});
        runEventLoop();
        QCOMPARE(
            log.log,
            (QStringList {QStringLiteral("updated:2"), QStringLiteral("updated:4"), QStringLiteral("finished:3")}));

        const auto &result = reply.result();
        QCOMPARE(result.size(), 3u);
        // By scheduled departure: the walk before the S3 starts earliest, although the S7 leaves first.
        QCOMPARE(result[0].sections().size(), 2u);
        QCOMPARE(result[0].sections()[1].route().line().name(), QStringLiteral("S3"));
        QCOMPARE(result[1].sections()[0].route().line().name(), QStringLiteral("S7"));
        QCOMPARE(result[2].sections()[0].route().line().name(), QStringLiteral("S5"));
        // The S5 of both backends became one, with what each knew.
        QCOMPARE(result[2].expectedDepartureTime(), at(10, 2));
        QCOMPARE(reply.error(), Reply::NoError);
    }

    void differentJourneysAtTheSameTimeStay()
    {
        TestBackend a(QStringLiteral("a")), b(QStringLiteral("b"));
        TestJourneyReply reply(departureRequest(), nullptr);
        reply.setPendingQueryCount(2);
        reply.appendResults(&a, batch({journeyOf({train(QStringLiteral("S5"), at(10, 0), at(11, 0))})}));
        auto other = train(QStringLiteral("U2"), at(10, 0), at(10, 50));
        // In order of arrival the two S5 are separated by the U2 with the same departure. Merging
        // therefore has to look past a different neighbour, and must not treat equal departure
        // times as equal journeys.
        reply.appendResults(
            &b, batch({journeyOf({other}), journeyOf({train(QStringLiteral("S5"), at(10, 0), at(11, 0))})}));
        runEventLoop();
        QCOMPARE(reply.result().size(), 2u);
    }

    void errorPrecedence_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("resultCount");

        // R: a plausible journey, X: an empty batch, I: only implausible journeys, E<code>:<message>: an error.
        QTest::newRow("results") << "R" << 0 << "" << 1;
        QTest::newRow("error, then results") << "E1:down,R" << 0 << "" << 1;
        QTest::newRow("results, then error") << "R,E4:broken" << 0 << "" << 1;
        QTest::newRow("two errors, the last wins") << "E1:down,E4:broken" << 4 << "broken" << 0;
        QTest::newRow("two errors, other order") << "E4:broken,E1:down" << 1 << "down" << 0;
        QTest::newRow("empty batch") << "X" << 0 << "" << 0;
        QTest::newRow("only implausible journeys") << "I" << 0 << "" << 0;
        QTest::newRow("implausible, then error") << "I,E3:rejected" << 3 << "rejected" << 0;
        QTest::newRow("error, then empty batch") << "E3:rejected,X" << 3 << "rejected" << 0;
        QTest::newRow("nothing found") << "E2:none" << 2 << "none" << 0;
    }

    void errorPrecedence()
    {
        QFETCH(QString, events);
        QFETCH(int, error);
        QFETCH(QString, message);
        QFETCH(int, resultCount);

        const auto items = events.split(QLatin1Char(','));
        // Holding the backends by pointer keeps their addresses stable while the vector grows, and
        // being declared before the reply they outlive it.
        std::vector<std::unique_ptr<TestBackend>> backends;
        TestJourneyReply reply(departureRequest(), nullptr);
        QSignalSpy finished(&reply, &Reply::finished);
        // One pending query per event, so the reply finishes with the last one in the row.
        reply.setPendingQueryCount(items.size());
        for (const auto &item : items) {
            // Row name plus index gives an id that no other row uses, so nothing stored under a
            // backend id carries over between rows.
            backends.push_back(std::make_unique<TestBackend>(QLatin1String(QTest::currentDataTag()) +
                                                             QString::number(backends.size())));
            const auto backend = backends.back().get();
            if (item == QLatin1String("R")) {
                reply.appendResults(backend, batch({journeyOf({train(QStringLiteral("S5"), at(10, 0), at(11, 0))})}));
            } else if (item == QLatin1String("X")) {
                reply.appendResults(backend, {});
            } else if (item == QLatin1String("I")) {
                reply.appendResults(backend, batch({Journey()}));
            } else {
                // For "E4:broken", the character at 1 gives code 4 and the text from 3 on is the
                // message. Codes are therefore limited to a single digit.
                reply.reportBackendError(backend, static_cast<Reply::Error>(item.mid(1, 1).toInt()), item.mid(3));
            }
        }
        runEventLoop();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(int(reply.error()), error);
        QCOMPARE(reply.errorString(), message);
        QCOMPARE(int(reply.result().size()), resultCount);
    }

    // A negative entry records that a backend answered and had nothing to offer, so it's expected
    // for empty answers and for error 2. Other errors say nothing about whether journeys exist,
    // and remembering them would hide journeys once the backend works again. With results, the
    // lookup must not find a negative entry either.
    void negativeCacheEntries_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("hitType");

        QTest::newRow("empty batch") << "X" << int(CacheHitType::NegativeHit);
        QTest::newRow("only implausible journeys") << "I" << int(CacheHitType::NegativeHit);
        QTest::newRow("nothing found") << "E2" << int(CacheHitType::NegativeHit);
        QTest::newRow("network error") << "E1" << int(CacheHitType::Miss);
        QTest::newRow("other error") << "E4" << int(CacheHitType::Miss);
        QTest::newRow("results") << "R" << int(CacheHitType::Miss);
    }

    void negativeCacheEntries()
    {
        QFETCH(QString, event);
        QFETCH(int, hitType);

        // The rows share one request and thus one cache key. The row name in the backend id is
        // what keeps a negative entry of one row from being found by the next.
        TestBackend backend(QStringLiteral("negative-") +
                            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        const auto request = departureRequest();
        TestJourneyReply reply(request, nullptr);
        reply.setPendingQueryCount(1);
        if (event == QLatin1String("R")) {
            reply.appendResults(&backend, batch({journeyOf({train(QStringLiteral("S5"), at(10, 0), at(11, 0))})}));
        } else if (event == QLatin1String("X")) {
            reply.appendResults(&backend, {});
        } else if (event == QLatin1String("I")) {
            reply.appendResults(&backend, batch({Journey()}));
        } else {
            reply.reportBackendError(&backend, static_cast<Reply::Error>(event.mid(1).toInt()), QStringLiteral("msg"));
        }
        // Looked up straight after the delivery, without an event loop run, so the entry has to be
        // written within the reply's own call.
        const auto entry = Cache::lookupJourney(backend.backendId(), request.cacheKey());
        QCOMPARE(int(entry.type), hitType);
    }

    void attributions()
    {
        TestBackend a(QStringLiteral("a")), b(QStringLiteral("b")), c(QStringLiteral("c"));
        Attribution attr;
        attr.setName(QStringLiteral("Open Data"));
        a.setAttribution(attr);
        attr.setName(QStringLiteral("Failing Data"));
        c.setAttribution(attr);
        TestJourneyReply reply(departureRequest(), nullptr);
        reply.setPendingQueryCount(3);
        // Nothing was found here, yet the attribution counts: it depends on the backend having
        // answered. The failing backend below has one configured and must not show up.
        reply.appendResults(&a, {});
        reply.appendResults(&b, {}); // no attribution configured
        reply.reportBackendError(&c, Reply::NetworkError, QStringLiteral("down"));
        QCOMPARE(reply.attributions().size(), 1u);
        QCOMPARE(reply.attributions()[0].name(), QStringLiteral("Open Data"));
    }

    // Each backend that delivered gets its own point to go on from: the latest departure for the
    // next request, the earliest arrival for the previous one. The second backend delivers nothing
    // and so appears in neither.
    void departurePagingContexts()
    {
        TestBackend a(QStringLiteral("a")), b(QStringLiteral("b"));
        auto request = departureRequest();
        request.setMaximumResults(4);
        TestJourneyReply reply(request, nullptr);
        reply.setPendingQueryCount(2);

        reply.setNextContextData(&a, QStringLiteral("later"));
        // The latest departure comes first and the earliest arrival second, so taking the first or
        // last journey as delivered would give wrong times for one of the two contexts.
        reply.appendResults(&a,
                            batch({journeyOf({train(QStringLiteral("S5"), at(10, 0), at(11, 0))}),
                                   journeyOf({train(QStringLiteral("S7"), at(9, 0), at(9, 30))}),
                                   journeyOf({train(QStringLiteral("S3"), at(9, 30), at(10, 15))})}));
        reply.appendResults(&b, {});
        runEventLoop();

        const auto next = reply.nextRequest();
        QVERIFY(next.isValid());
        QCOMPARE(next.maximumResults(), 4);
        QCOMPARE(next.from().name(), QStringLiteral("Start"));
        // The search time itself does not move; what advances is held in the contexts.
        QCOMPARE(next.dateTime(), at(8, 0));
        QCOMPARE(next.pagingContexts().size(), 1u);
        const auto nextContext = next.pagingContext(&a);
        QCOMPARE(nextContext.kind, PagingContext::Next);
        QCOMPARE(nextContext.dateTime, at(10, 0)); // the latest departure
        QCOMPARE(nextContext.backendData.toString(), QStringLiteral("later"));

        const auto previous = reply.previousRequest();
        QCOMPARE(previous.pagingContexts().size(), 1u);
        const auto previousContext = previous.pagingContext(&a);
        QCOMPARE(previousContext.kind, PagingContext::Previous);
        QCOMPARE(previousContext.dateTime, at(9, 30)); // the earliest arrival
        // The token was set for the next direction and must not turn up in the other one.
        QVERIFY(previousContext.backendData.isNull());

        // The reply's own request carries none of this.
        QVERIFY(reply.request().pagingContexts().empty());
        QVERIFY(request.pagingContexts().empty());
    }

    void arrivalPagingContexts()
    {
        TestBackend a(QStringLiteral("a"));
        auto request = departureRequest();
        // For an arrival search the times of the results make no context, so a follow-up exists
        // only where the backend supplied data of its own. The two blocks show the same delivery
        // without and with such data.
        request.setArrivalTime(at(12, 0));
        {
            TestJourneyReply reply(request, nullptr);
            reply.setPendingQueryCount(1);
            reply.appendResults(&a, batch({journeyOf({train(QStringLiteral("S5"), at(10, 0), at(11, 0))})}));
            runEventLoop();
            QVERIFY(!reply.nextRequest().isValid());
            QVERIFY(reply.nextRequest().pagingContexts().empty());
            QVERIFY(!reply.previousRequest().isValid());
        }
        {
            TestJourneyReply reply(request, nullptr);
            reply.setPendingQueryCount(1);
            reply.setPreviousContextData(&a, QStringLiteral("earlier"));
            reply.appendResults(&a, batch({journeyOf({train(QStringLiteral("S5"), at(10, 0), at(11, 0))})}));
            runEventLoop();
            QVERIFY(!reply.nextRequest().isValid());
            const auto previous = reply.previousRequest();
            QVERIFY(previous.isValid());
            QCOMPARE(previous.dateTimeMode(), JourneyRequest::Arrival);
            const auto context = previous.pagingContext(&a);
            QCOMPARE(context.kind, PagingContext::Previous);
            // The token is all there is: the 10:00 to 11:00 train leaves no time behind in this
            // mode.
            QVERIFY(!context.dateTime.isValid());
            QCOMPARE(context.backendData.toString(), QStringLiteral("earlier"));
        }
    }

    void followUpDropsContextsWithoutProgress()
    {
        TestBackend a(QStringLiteral("a")), b(QStringLiteral("b")), c(QStringLiteral("c"));
        auto request = departureRequest();
        // Gives the request a paging state as if it were itself a follow-up. The data is the
        // backend's own id, so a mix-up between backends would be noticed.
        for (auto backend : {&a, &b, &c}) {
            PagingContext context;
            context.kind = PagingContext::Next;
            context.dateTime = at(10, 0);
            context.backendData = backend->backendId();
            request.setPagingContext(backend, context);
        }

        TestJourneyReply reply(request, nullptr);
        reply.setPendingQueryCount(3);
        // a moves on, b fails and c only renews its data to the same value: b and c made no progress.
        reply.appendResults(&a, batch({journeyOf({train(QStringLiteral("S5"), at(11, 0), at(12, 0))})}));
        reply.reportBackendError(&b, Reply::NetworkError, QStringLiteral("down"));
        // Equal to the data already in the request's context, so setting it is not progress:
        // sending it again would fetch the same page once more.
        reply.setNextContextData(&c, QStringLiteral("c"));
        reply.reportBackendError(&c, Reply::UnknownError, QStringLiteral("broken"));
        runEventLoop();

        const auto next = reply.nextRequest();
        QCOMPARE(next.pagingContexts().size(), 1u);
        QCOMPARE(next.pagingContexts()[0].backend, &a);
        // Moved on from 10:00 to the new train's departure, while the data, which was not renewed,
        // is carried over from the earlier context.
        QCOMPARE(next.pagingContext(&a).dateTime, at(11, 0));
        QCOMPARE(next.pagingContext(&a).backendData.toString(), QStringLiteral("a"));
        // The previous contexts of b and c are still the Next ones of the request: also dropped.
        const auto previous = reply.previousRequest();
        QCOMPARE(previous.pagingContexts().size(), 1u);
        QCOMPARE(previous.pagingContext(&a).kind, PagingContext::Previous);
        QCOMPARE(previous.pagingContext(&a).dateTime, at(12, 0));
        // The request answered keeps all of its contexts.
        QCOMPARE(reply.request().pagingContexts().size(), 3u);
        QCOMPARE(request.pagingContexts().size(), 3u);
    }

    void followUpWithoutAnyProgressIsDefault()
    {
        TestBackend a(QStringLiteral("a"));
        auto request = departureRequest();
        request.setArrivalTime(at(12, 0));
        PagingContext context;
        context.kind = PagingContext::Previous;
        // The same token is still the whole context after the delivery, because an arrival search
        // takes no time from its results. A follow-up would repeat this very request, so both
        // directions have to come back invalid.
        context.backendData = QStringLiteral("token");
        request.setPagingContext(&a, context);

        TestJourneyReply reply(request, nullptr);
        reply.setPendingQueryCount(1);
        reply.appendResults(&a, batch({journeyOf({train(QStringLiteral("S5"), at(10, 0), at(11, 0))})}));
        runEventLoop();
        QVERIFY(!reply.nextRequest().isValid());
        QVERIFY(!reply.previousRequest().isValid());
    }

    void signalOrder()
    {
        TestBackend a(QStringLiteral("a")), b(QStringLiteral("b")), cached(QStringLiteral("cached"));
        TestJourneyReply reply(departureRequest(), nullptr);
        SignalLog log(&reply);

        // Cache hits during the fan-out cannot finish the reply.
        reply.appendResults(&cached, batch({journeyOf({train(QStringLiteral("S5"), at(10, 0), at(11, 0))})}));
        reply.appendResults(&cached, {});
        reply.setPendingQueryCount(2);
        // Signals wait for the event loop, so a caller that receives the reply after the fan-out
        // can still connect in time.
        QVERIFY(log.log.isEmpty());
        runEventLoop();
        QCOMPARE(log.log, QStringList {QStringLiteral("updated:1")});

        // Uses up one of the two queries. With nothing new to show and one query open, no signal
        // is due.
        reply.appendResults(&a, {});
        runEventLoop();
        QCOMPARE(log.log, QStringList {QStringLiteral("updated:1")});

        reply.appendResults(&b, batch({journeyOf({train(QStringLiteral("S7"), at(9, 0), at(9, 30))})}));
        QCOMPARE(log.log.size(), 1); // queued, not emitted inside the call
        runEventLoop();
        QCOMPARE(
            log.log,
            (QStringList {QStringLiteral("updated:1"), QStringLiteral("updated:2"), QStringLiteral("finished:2")}));

        // finished() comes once.
        runEventLoop();
        QCOMPARE(log.log.size(), 3);
    }

    void nothingStarted()
    {
        TestJourneyReply reply(departureRequest(), nullptr);
        SignalLog log(&reply);
        // With no query to wait for, the reply still has to finish, and through the event loop, or
        // a caller connecting after this point would wait forever. No updated() comes, as there
        // was no delivery.
        reply.setPendingQueryCount(0);
        QVERIFY(log.log.isEmpty());
        runEventLoop();
        QCOMPARE(log.log, QStringList {QStringLiteral("finished:0")});
        QCOMPARE(reply.error(), Reply::NoError);
    }

    void validateSeenByTheReply()
    {
        auto request = departureRequest();
        std::vector<IndividualTransport> access {
            IndividualTransport(IndividualTransport::Car, IndividualTransport::None)};
        request.setAccessModes(std::move(access));
        // Created before validate() on purpose: the change made through the test's own request
        // afterwards has to be visible in the reply's.
        TestJourneyReply reply(request, nullptr);
        // The Manager validates after creating the reply; the reply's copy follows.
        request.validate();
        QCOMPARE(reply.request().accessModes().size(), 1u);
        // The car entry is expected to have become a walk, still as one entry.
        QCOMPARE(reply.request().accessModes()[0].mode(), IndividualTransport::Walk);
    }

    void takeResult()
    {
        TestBackend a;
        TestJourneyReply reply(departureRequest(), nullptr);
        reply.setPendingQueryCount(1);
        reply.appendResults(&a, batch({journeyOf({train(QStringLiteral("S5"), at(10, 0), at(11, 0))})}));
        runEventLoop();
        // Hands the journeys over and leaves the reply with none, so the result must be read
        // before this or from the returned vector.
        std::vector<Journey> taken = reply.takeResult();
        QCOMPARE(taken.size(), 1u);
        QVERIFY(reply.result().empty());
    }
};

// The test class carries Q_OBJECT and lives in a source file, so the moc output has to be included
// after its definition, below, for its slots to be known.
VELMORA_TEST_MAIN(JourneyReplyTest)

#include "tst_journeyreply.moc"
