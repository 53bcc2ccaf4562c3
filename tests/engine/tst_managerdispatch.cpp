/*
 * Drives a Velmora::Manager against scripted backends and checks which of them it asks, in what
 * order, and what reaches the reply. A test puts answers for backend ids into s_answers and starts
 * a query; ScriptedBackend then records the request in s_calls and answers from the event loop,
 * declines, or parks the answer in s_held until release() runs it. The expectations compare these
 * recordings with the reply's results, error and attributions. The three containers are shared by
 * the whole process, so init() clears them and the on-disk cache before it makes a new Manager for
 * the next test row.
 */
#include "testmain.h"

#include <abstractbackend.h>
#include <attribution.h>
#include <backend.h>
#include <backend_p.h>
#include <backendfactory_p.h>
#include <cache.h>
#include <journey.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <journeysection.h>
#include <line.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <manager.h>
#include <pagingcontext.h>
#include <route.h>
#include <stopover.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>
#include <vehicle.h>
#include <vehiclelayoutreply.h>
#include <vehiclelayoutrequest.h>
#include <vehiclesection.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

using namespace Velmora;
using namespace std::chrono_literals;

namespace {

/** How a scripted backend answers a query. */
enum class Answer {
    /** One result, from the event loop. */
    Results,
    /** An empty result list, from the event loop. */
    Nothing,
    /** Nothing started: the query call returns false. */
    Decline,
    /** A network error, from the event loop. */
    Error,
    /** Started, completed only when the test releases it. */
    Hold,
};

/** One query a backend was asked, with the request it got. */
struct Call
{
    // For example "journey:xx_d1_rt_de". The prefix tells which of the request members below was
    // filled; the others stay default-constructed, and for "layout:" calls all three do.
    QString name; // "<kind>:<backend>"
    JourneyRequest journey;
    StopoverRequest stopover;
    LocationRequest location;
};

// Filled in the order the backends are asked, so comparing it with an expected list checks order
// and repetition as well as the set of backends. The recording containers live outside the backend
// because its query methods are const and the tests must reach them without holding a backend.
std::vector<Call> s_calls;
// Keyed by backend id. An id without an entry answers with Answer::Results, so tests name just the
// backends that should behave differently.
QHash<QString, Answer> s_answers;
// The QPointer tells whether the reply still exists; the function holds a raw pointer to the same
// reply and must not run once the QPointer is null. Entries stay until init(), so an index keeps
// its meaning throughout a test.
std::vector<std::pair<QPointer<Reply>, std::function<void()>>> s_held;

// Reduces the recorded calls to their names, in the order asked and with repeats kept, so that a
// backend asked twice shows up as a difference.
QStringList callNames()
{
    QStringList names;
    for (const auto &call : s_calls) {
        names.push_back(call.name);
    }
    return names;
}

// A fixed day in UTC: two requests built from the same arguments are equal whenever and in
// whatever time zone the test runs, which the cache tests need to compute matching keys.
QDateTime at(int hour, int minute)
{
    return QDateTime(QDate(2024, 3, 1), QTime(hour, minute), Qt::UTC);
}

Attribution namedAttribution(const QString &name)
{
    Attribution attribution;
    attribution.setName(name);
    return attribution;
}

/** A backend that answers as the test says, and records what it was asked. */
class ScriptedBackend : public AbstractBackend
{
    // The two properties are bound to the private fields with MEMBER, so they can be written by
    // name through the meta-object. The class has no setters; without such a write a backend has
    // no capabilities and accepts any location.
    Q_GADGET
    Q_PROPERTY(int capabilityBits MEMBER m_capabilities)
    /** Locations without an identifier of this backend are looked up first, and not answered. */
    Q_PROPERTY(bool needsOwnIdentifiers MEMBER m_needsOwnIdentifiers)

public:
    int capabilities() const override { return m_capabilities; }

    // Gives the same answer for journey and stopover lookups. An identifier counts when it is
    // stored under this backend's own id, so a location identified for another backend still has
    // to be looked up.
    bool needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const override
    {
        Q_UNUSED(type)
        return m_needsOwnIdentifiers && !location.hasIdentifier(backendId());
    }

    bool queryJourney(const JourneyRequest &request, JourneyReply *reply, QNetworkAccessManager *) const override
    {
        // Recorded before the checks below, so a query that ends up declined still appears in
        // s_calls. Several expected lists contain such declined calls.
        Call call {QLatin1String("journey:") + backendId(), request, {}, {}};
        s_calls.push_back(call);
        if (m_needsOwnIdentifiers &&
            (needsLocationQuery(request.from(), JourneyLookup) || needsLocationQuery(request.to(), JourneyLookup))) {
            return false;
        }
        // The request is captured by value because the answer is delivered after this method has
        // returned. The reply is captured as a raw pointer, which holds since respond() ties
        // delivery to the reply's lifetime.
        return respond(reply, [this, reply, request](bool empty) {
            std::vector<Journey> journeys;
            if (!empty) {
                journeys.push_back(journeyFor(request));
            }
            addAttributions(reply, {attributionOf(QStringLiteral("Journeys by "))});
            reply->appendResults(this, std::move(journeys));
        });
    }

    bool queryStopover(const StopoverRequest &request, StopoverReply *reply, QNetworkAccessManager *) const override
    {
        // As for journeys, the call is recorded even if the stop lacks an identifier and the query
        // is then declined; the "known to be unknown" row of stopoverLocationResolution_data()
        // counts on it.
        s_calls.push_back({QLatin1String("stopover:") + backendId(), {}, request, {}});
        if (needsLocationQuery(request.stop(), StopoverLookup)) {
            return false;
        }
        return respond(reply, [this, reply, request](bool empty) {
            std::vector<Stopover> stopovers;
            if (!empty) {
                stopovers.push_back(stopoverFor(request.stop(), request.dateTime()));
            }
            reply->appendResults(this, std::move(stopovers));
        });
    }

    bool queryLocation(const LocationRequest &request, LocationReply *reply, QNetworkAccessManager *) const override
    {
        // Unlike the other queries this one accepts locations without an identifier, since it is
        // the lookup that supplies one.
        s_calls.push_back({QLatin1String("location:") + backendId(), {}, {}, request});
        return respond(reply, [this, reply, request](bool empty) {
            std::vector<Location> locations;
            if (!empty) {
                // Starts from a copy of the requested location, so country and region survive.
                // Name and identifier get the backend id, for example "id-xx_l1_resolving", which
                // lets a test tell whose answer it sees and keeps the answers of two backends
                // apart.
                auto location = request.location();
                location.setName(request.name() + QLatin1String(" @ ") + backendId());
                location.setIdentifier(backendId(), QLatin1String("id-") + backendId());
                location.setType(Location::Stop);
                locations.push_back(location);
            }
            addAttributions(reply, {attributionOf(QStringLiteral("Locations by "))});
            reply->appendResults(std::move(locations));
        });
    }

    bool queryVehicleLayout(const VehicleLayoutRequest &request, VehicleLayoutReply *reply,
                            QNetworkAccessManager *) const override
    {
        s_calls.push_back({QLatin1String("layout:") + backendId(), {}, {}, {}});
        // The flag for an empty result is ignored, so Answer::Nothing still yields a layout here.
        // The stopover of the request is returned with the layout added to it.
        return respond(reply, [this, reply, request](bool) {
            auto stopover = request.stopover();
            stopover.setVehicleLayout(layoutNamed(backendId()));
            reply->appendResult(stopover);
        });
    }

    // Static so that cacheHits() can build a cached layout without a backend. The single section
    // matters: resultCount() recognises a layout by its sections, and one without any would count
    // as no result.
    static Vehicle layoutNamed(const QString &name)
    {
        VehicleSection coach;
        coach.setName(name);
        coach.setPlatformPositionBegin(0.1f);
        coach.setPlatformPositionEnd(0.2f);
        Vehicle vehicle;
        vehicle.setName(name);
        vehicle.setSections({coach});
        return vehicle;
    }

    // The line is named after the backend. Used for stopover answers, for the route inside
    // journeyFor(), and by cacheHits() to write an entry shaped like a real answer.
    Stopover stopoverFor(const Location &stop, const QDateTime &time) const
    {
        Line line;
        line.setName(backendId());
        line.setMode(Line::Bus);
        Route route;
        route.setLine(line);
        Stopover stopover;
        stopover.setStopPoint(stop);
        stopover.setRoute(route);
        stopover.setScheduledDepartureTime(time);
        return stopover;
    }

private:
    Attribution attributionOf(const QString &prefix) const { return namedAttribution(prefix + backendId()); }

    // One public transport section that departs at the requested time and arrives 600 seconds
    // later: a request for 08:00 gives 08:00 to 08:10. The requested time is taken as the
    // departure even when the request is an arrival search, so tests check the recorded request
    // for the mode, not the journey.
    Journey journeyFor(const JourneyRequest &request) const
    {
        JourneySection section;
        section.setMode(JourneySection::PublicTransport);
        section.setFrom(request.from());
        section.setTo(request.to());
        section.setScheduledDepartureTime(request.dateTime());
        section.setScheduledArrivalTime(request.dateTime().addSecs(600));
        section.setRoute(stopoverFor(request.from(), request.dateTime()).route());
        Journey journey;
        journey.setSections({section});
        return journey;
    }

    /** Runs @p deliver (with true for an empty result) or reports an error, as the script says. */
    template<typename ReplyT>
    bool respond(ReplyT *reply, std::function<void(bool)> &&deliver) const
    {
        // Captures by value, as it runs from the timer after respond() has returned and its
        // parameters are gone.
        const auto fail = [this, reply]() {
            reply->reportBackendError(this, Reply::NetworkError, QStringLiteral("unreachable"));
        };
        // The return value becomes that of the query method: true promises that the reply will be
        // completed later, false that nothing was started and nothing will be delivered.
        switch (s_answers.value(backendId(), Answer::Results)) {
        case Answer::Decline:
            return false;
        case Answer::Results:
            // A zero timer delivers after the query call has returned, as a network backend would.
            // The reply is the timer's context object, so deleting the reply cancels the delivery
            // and the captured pointer is not used.
            QTimer::singleShot(0, reply, [deliver]() { deliver(false); });
            return true;
        case Answer::Nothing:
            QTimer::singleShot(0, reply, [deliver]() { deliver(true); });
            return true;
        case Answer::Error:
            QTimer::singleShot(0, reply, fail);
            return true;
        case Answer::Hold:
            // No timer here: nothing happens until release() is called, and then the answer is
            // delivered synchronously inside that call. It always carries one result.
            s_held.emplace_back(QPointer<Reply>(reply), [deliver]() { deliver(false); });
            return true;
        }
        // Every enumerator returns above; this satisfies the non-void signature for a value
        // outside the enum.
        return false;
    }

    int m_capabilities = 0;
    bool m_needsOwnIdentifiers = false;
};

/** Completes the held query number @p index, if its reply is still there. */
void release(std::size_t index)
{
    // at() throws for an index that was never held, so a test that expects too many queries fails
    // here. The entry is not removed afterwards, so s_held.size() counts all queries held so far,
    // released or not.
    auto &held = s_held.at(index);
    if (held.first) {
        held.second();
    }
}

// With a region the name uses it instead of the country: "Somewhere in DE-BY" rather than
// "Somewhere in DE". No coordinates and no identifiers are set, so country and region are all a
// backend's area can be matched against, and equal arguments give equal locations.
Location place(const QString &country, const QString &region = {})
{
    Location location;
    location.setName(QLatin1String("Somewhere in ") + (region.isEmpty() ? country : region));
    location.setCountry(country);
    location.setRegion(region);
    return location;
}

// By default both ends are the same German place, departing at 08:00 UTC. Repeated calls with the
// same arguments build equal requests; cacheHits() relies on that to find the key runQuery() will
// use.
JourneyRequest journeyRequest(const QStringList &backends, const QString &fromCountry = QStringLiteral("DE"),
                              const QString &toCountry = QStringLiteral("DE"))
{
    JourneyRequest request(place(fromCountry), place(toCountry));
    request.setDepartureTime(at(8, 0));
    request.setBackendIds(backends);
    return request;
}

// The mode is left at its default, which cacheHits() treats as departures by storing its entries
// under the "departure" kind. Tests of arrivals set the mode themselves.
StopoverRequest stopoverRequest(const QStringList &backends)
{
    StopoverRequest request(place(QStringLiteral("DE")));
    request.setDateTime(at(8, 0));
    request.setBackendIds(backends);
    return request;
}

// Stop, line and scheduled departure are filled in together to make a valid request; a
// default-constructed one is rejected, as invalidRequests() checks.
VehicleLayoutRequest layoutRequest(const QStringList &backends)
{
    Line line;
    line.setName(QStringLiteral("ICE 1"));
    Route route;
    route.setLine(line);
    Stopover stopover;
    stopover.setStopPoint(place(QStringLiteral("DE")));
    stopover.setRoute(route);
    stopover.setScheduledDepartureTime(at(8, 0));
    VehicleLayoutRequest request(stopover);
    request.setBackendIds(backends);
    return request;
}

// The spy is connected after the query call has returned, so a reply that finished inside that
// call would be missed and reported as a timeout after five seconds. Using this helper therefore
// also checks that completion comes through the event loop.
bool waitForFinished(Reply *reply)
{
    QSignalSpy spy(reply, &Reply::finished);
    return spy.wait(5000);
}

// Gives nullptr for an unknown id, which callers check before use. The pointer refers to the
// Manager's own backend, so it must be neither deleted nor kept beyond m_manager. The paging tests
// need this very pointer, as a paging context identifies its backend by address.
const AbstractBackend *implOf(const Manager &manager, const QString &id)
{
    for (const auto &backend : manager.backends()) {
        if (backend.identifier() == id) {
            return BackendPrivate::impl(backend);
        }
    }
    return nullptr;
}

QStringList attributionNames(const std::vector<Attribution> &attributions)
{
    QStringList names;
    for (const auto &attribution : attributions) {
        names.push_back(attribution.name());
    }
    return names;
}

/** Writes a positive cache entry by hand, as the cache stores it. */
void writeCacheEntry(const QString &backendId, const char *kind, const QString &key, const QJsonArray &data,
                     const std::vector<Attribution> &attributions)
{
    // Gives <cache>/org.zanthe.velmora/backends/<backend id>/<kind>/, for example
    // ".../xx_d1_rt_de/journey/". It lies below the directory init() removes, so entries do not
    // leak into the next row. The kind has to be the cache's own directory name, such as
    // "departure" or "vehicle", not the kind names used by runQuery().
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
        QLatin1String("/org.zanthe.velmora/backends/") + backendId + QLatin1Char('/') + QLatin1String(kind) +
        QLatin1Char('/');
    QDir().mkpath(dir);
    // The modification time of a file is its expiry, so it is set a day ahead. With the normal
    // time of writing the entry would already be expired when the query reads it.
    const auto expiry = QDateTime::currentDateTimeUtc().addDays(1);
    // A failing QVERIFY returns from this lambda, not from writeCacheEntry(); the failure is
    // recorded, but the surrounding code carries on.
    const auto write = [&expiry](const QString &path, const QByteArray &content) {
        QFile f(path);
        QVERIFY(f.open(QFile::WriteOnly | QFile::Truncate));
        f.write(content);
        // Closing flushes the content first. A flush after setFileTime() would put the
        // modification time back to now. The file is reopened because setFileTime() needs an open
        // file, and ReadWrite keeps the content where WriteOnly alone would truncate it.
        f.close();
        QVERIFY(f.open(QFile::ReadWrite));
        QVERIFY(f.setFileTime(expiry, QFileDevice::FileModificationTime));
    };
    write(dir + key + QLatin1String(".json"), QJsonDocument(data).toJson());
    // Attributions go into a second file with the same key; without any, that file is not created.
    if (!attributions.empty()) {
        write(dir + key + QLatin1String(".attribution"), QJsonDocument(Attribution::toJson(attributions)).toJson());
    }
}

} // namespace

// Most tests are table-driven: the _data() function supplies rows and the function of the same
// name runs once per row, between its own init() and cleanup(). Expected call lists are compared
// exactly, so a row fixes the order of the calls too.
class ManagerDispatchTest : public QObject
{
    Q_OBJECT

private:
    // New for each row, so enabled backends, attributions and settings from one test cannot
    // influence another. Replies are obtained from it and are left for it to clean up, so a test
    // must not use them after cleanup().
    std::unique_ptr<Manager> m_manager;

    /** Runs a query of @p kind on the test Manager and waits for its end. */
    Reply *runQuery(const QString &kind, const QStringList &backends)
    {
        Reply *reply = nullptr;
        if (kind == QLatin1String("journey")) {
            reply = m_manager->queryJourney(journeyRequest(backends));
        } else if (kind == QLatin1String("stopover")) {
            reply = m_manager->queryStopover(stopoverRequest(backends));
        } else if (kind == QLatin1String("location")) {
            LocationRequest request(place(QStringLiteral("DE")));
            request.setBackendIds(backends);
            reply = m_manager->queryLocation(request);
        } else {
            // Any kind other than the three above lands here, so a misspelled kind would run a
            // layout query.
            reply = m_manager->queryVehicleLayout(layoutRequest(backends));
        }
        // A timeout is only logged and the unfinished reply is still returned, leaving it to the
        // caller's comparisons to fail.
        if (!waitForFinished(reply)) {
            qWarning() << "query did not finish:" << kind;
        }
        return reply;
    }

    // Lets table rows state one number for all kinds. Journeys, stopovers and locations are
    // counted; a layout reply holds a single stopover, so it counts as 1 when its layout has
    // sections and as 0 otherwise.
    static int resultCount(Reply *reply)
    {
        if (auto r = qobject_cast<JourneyReply *>(reply)) {
            return static_cast<int>(r->result().size());
        }
        if (auto r = qobject_cast<StopoverReply *>(reply)) {
            return static_cast<int>(r->result().size());
        }
        if (auto r = qobject_cast<LocationReply *>(reply)) {
            return static_cast<int>(r->result().size());
        }
        auto r = qobject_cast<VehicleLayoutReply *>(reply);
        return r && !r->stopover().vehicleLayout().sections().empty() ? 1 : 0;
    }

private Q_SLOTS:
    // Runs once, before the first init(), so the type is registered by the time a Manager is
    // created.
    void initTestCase() { BackendFactory::registerTestBackend<ScriptedBackend>("scripted"); }
    void cleanupTestCase() { BackendFactory::clearTestBackends(); }

    void init()
    {
        // Answers and calls left from the previous row would otherwise be mixed with the new ones.
        // The Manager is made last, when script and cache are both empty.
        s_calls.clear();
        s_answers.clear();
        s_held.clear();
        // Each test function starts with an empty response cache.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
             QLatin1String("/org.zanthe.velmora/backends"))
            .removeRecursively();
        m_manager = std::make_unique<Manager>();
    }

    void cleanup() { m_manager.reset(); }

    // The rows vary the areas covering the two ends and expect the exact call sequence. Declining
    // backends appear in "expected" as well, because a call is recorded before it is declined.
    void journeyTiers_data()
    {
        QTest::addColumn<QStringList>("backends");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("declining");
        QTest::addColumn<QStringList>("expected");

        // Shortens the table: "d1_rt_de" becomes the backend id "xx_d1_rt_de".
        const auto ids = [](std::initializer_list<const char *> names) {
            QStringList list;
            for (const auto name : names) {
                list.push_back(QLatin1String("xx_") + QLatin1String(name));
            }
            return list;
        };
        // The matching call name: "d1_rt_de" becomes "journey:xx_d1_rt_de".
        const auto calls = [](std::initializer_list<const char *> names) {
            QStringList list;
            for (const auto name : names) {
                list.push_back(QLatin1String("journey:xx_") + QLatin1String(name));
            }
            return list;
        };
        const QString de = QStringLiteral("DE");
        // Hides the function at() for the rest of this function, so no row here can build a time
        // with it.
        const QString at = QStringLiteral("AT");
        QTest::newRow("realtime before regular")
            << ids({"d1_rt_de", "d4_reg_de"}) << de << de << QStringList() << calls({"d1_rt_de"});
        QTest::newRow("regular when no realtime area covers")
            << ids({"d2_rt_at", "d4_reg_de"}) << de << de << QStringList() << calls({"d4_reg_de"});
        // From DE to AT: the backend covering both countries is asked and the one covering the
        // origin alone is not, although it is realtime too and listed first.
        QTest::newRow("both ends before either end")
            << ids({"d1_rt_de", "d3_rt_at_de"}) << de << at << QStringList() << calls({"d3_rt_at_de"});
        // Neither backend covers both ends, so the pass over both ends asks nobody and the one
        // over either end asks both.
        QTest::newRow("either end when none covers both")
            << ids({"d1_rt_de", "d2_rt_at"}) << de << at << QStringList() << calls({"d1_rt_de", "d2_rt_at"});
        QTest::newRow("realtime origin, regular destination: asked once, in the realtime tier")
            << ids({"d4_reg_de", "d5_rt_de_reg_at"}) << de << at << QStringList() << calls({"d5_rt_de_reg_at"});
        // The global backend is asked first despite being listed second: order follows the tiers,
        // not the request's list. It does not keep the regular tier from being asked afterwards,
        // whereas a realtime backend for DE does in the first row.
        QTest::newRow("a global backend does not end the fan-out")
            << ids({"d4_reg_de", "d6_world"}) << de << de << QStringList() << calls({"d6_world", "d4_reg_de"});
        QTest::newRow("a backend is asked once over all tiers")
            << ids({"d6_world"}) << de << de << QStringList() << calls({"d6_world"});
        QTest::newRow("any tier") << ids({"d7_any_world"}) << de << de << QStringList() << calls({"d7_any_world"});
        // With no one to ask, the reply still has to finish, without an error and without results.
        QTest::newRow("nothing covers") << ids({"d2_rt_at"}) << de << de << QStringList() << QStringList();
        // A declined query started nothing, so the search moves on to the regular tier as if that
        // backend had not been there.
        QTest::newRow("a declining backend does not end the fan-out")
            << ids({"d1_rt_de", "d4_reg_de"}) << de << de << ids({"d1_rt_de"}) << calls({"d1_rt_de", "d4_reg_de"});
    }

    void journeyTiers()
    {
        QFETCH(QStringList, backends);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, declining);
        QFETCH(QStringList, expected);
        // Set before the query, because a backend looks up its answer at the moment it is asked.
        for (const auto &id : declining) {
            s_answers.insert(id, Answer::Decline);
        }

        auto reply = m_manager->queryJourney(journeyRequest(backends, from, to));
        QVERIFY(waitForFinished(reply));
        QCOMPARE(callNames(), expected);
        QCOMPARE(reply->error(), Reply::NoError);
        // Equal journeys of several backends merge, so only whether any arrived is certain.
        QCOMPARE(reply->result().empty(), expected.size() == declining.size());
    }

    // Same tier rules as for journeys, but with one place to cover instead of two, plus the
    // restriction that arrivals put on the backends.
    void stopoverTiers_data()
    {
        QTest::addColumn<QStringList>("backends");
        QTest::addColumn<bool>("arrivals");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("realtime before regular")
            << QStringList {QStringLiteral("xx_d1_rt_de"), QStringLiteral("xx_d4_reg_de")} << false
            << QStringList {QStringLiteral("stopover:xx_d1_rt_de")};
        QTest::newRow("regular when no realtime area covers")
            << QStringList {QStringLiteral("xx_d2_rt_at"), QStringLiteral("xx_d4_reg_de")} << false
            << QStringList {QStringLiteral("stopover:xx_d4_reg_de")};
        // Both backends are in the first tier that answers, so both are asked; the search stops
        // between tiers, not within one.
        QTest::newRow("departures from every backend of the tier")
            << QStringList {QStringLiteral("xx_d1_rt_de"), QStringLiteral("xx_d9_arrivals")} << false
            << QStringList {QStringLiteral("stopover:xx_d1_rt_de"), QStringLiteral("stopover:xx_d9_arrivals")};
        // The same two backends as in the row before: asking for arrivals drops the first one, and
        // the request is not sent to it as a departure query instead.
        QTest::newRow("arrivals only from backends with arrival boards")
            << QStringList {QStringLiteral("xx_d1_rt_de"), QStringLiteral("xx_d9_arrivals")} << true
            << QStringList {QStringLiteral("stopover:xx_d9_arrivals")};
        QTest::newRow("a global backend does not end the fan-out")
            << QStringList {QStringLiteral("xx_d4_reg_de"), QStringLiteral("xx_d6_world")} << false
            << QStringList {QStringLiteral("stopover:xx_d6_world"), QStringLiteral("stopover:xx_d4_reg_de")};
    }

    void stopoverTiers()
    {
        QFETCH(QStringList, backends);
        QFETCH(bool, arrivals);
        QFETCH(QStringList, expected);
        auto request = stopoverRequest(backends);
        if (arrivals) {
            request.setMode(StopoverRequest::QueryArrival);
        }
        auto reply = m_manager->queryStopover(request);
        QVERIFY(waitForFinished(reply));
        QCOMPARE(callNames(), expected);
        QCOMPARE(reply->result().empty(), expected.isEmpty());
    }

    // Rows differ mainly in whether a region is given. Without one, nation-wide backends are
    // preferred over regional ones; with one, the tier is asked as a whole.
    void locationTiers_data()
    {
        QTest::addColumn<QStringList>("backends");
        QTest::addColumn<QString>("region");
        QTest::addColumn<QStringList>("expected");
        const QStringList nationWideAndRegional {QStringLiteral("xx_n1_de"), QStringLiteral("xx_n2_de_by")};
        QTest::newRow("a country alone: nation-wide backends first")
            << nationWideAndRegional << QString() << QStringList {QStringLiteral("location:xx_n1_de")};
        // The regional backend was skipped in the row before because a nation-wide one answered.
        // Alone it is asked, so a country without a region does not rule it out.
        QTest::newRow("a country alone without nation-wide backend: the others")
            << QStringList {QStringLiteral("xx_n2_de_by")} << QString()
            << QStringList {QStringLiteral("location:xx_n2_de_by")};
        QTest::newRow("with a region: every backend of the tier")
            << nationWideAndRegional << QStringLiteral("DE-BY")
            << QStringList {QStringLiteral("location:xx_n1_de"), QStringLiteral("location:xx_n2_de_by")};
        QTest::newRow("realtime before regular")
            << QStringList {QStringLiteral("xx_d1_rt_de"), QStringLiteral("xx_n1_de")} << QString()
            << QStringList {QStringLiteral("location:xx_d1_rt_de")};
    }

    void locationTiers()
    {
        QFETCH(QStringList, backends);
        QFETCH(QString, region);
        QFETCH(QStringList, expected);
        LocationRequest request(place(QStringLiteral("DE"), region));
        request.setBackendIds(backends);
        auto reply = m_manager->queryLocation(request);
        QVERIFY(waitForFinished(reply));
        QCOMPARE(callNames(), expected);
        // One location per backend asked. Their names and identifiers contain the backend id, so
        // unlike the journeys above they can be counted exactly.
        QCOMPARE(reply->result().size(), static_cast<std::size_t>(expected.size()));
    }

    // Layout queries follow narrower rules than the others: a global backend does end the search,
    // and the last tier is left out.
    void vehicleLayoutTiers_data()
    {
        QTest::addColumn<QStringList>("backends");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("realtime before regular")
            << QStringList {QStringLiteral("xx_d1_rt_de"), QStringLiteral("xx_d4_reg_de")}
            << QStringList {QStringLiteral("layout:xx_d1_rt_de")};
        QTest::newRow("regular when no realtime area covers")
            << QStringList {QStringLiteral("xx_d2_rt_at"), QStringLiteral("xx_d4_reg_de")}
            << QStringList {QStringLiteral("layout:xx_d4_reg_de")};
        // The same pair of backends leads to two calls for journeys and stopovers; here the global
        // one is enough and the regular one stays unasked.
        QTest::newRow("a global realtime backend ends the fan-out")
            << QStringList {QStringLiteral("xx_d4_reg_de"), QStringLiteral("xx_d6_world")}
            << QStringList {QStringLiteral("layout:xx_d6_world")};
        // The backend that answers the "any tier" row for journeys gets no call at all here, and
        // the reply finishes without a layout.
        QTest::newRow("the any tier is not asked") << QStringList {QStringLiteral("xx_d7_any_world")} << QStringList();
    }

    void vehicleLayoutTiers()
    {
        QFETCH(QStringList, backends);
        QFETCH(QStringList, expected);
        auto reply = qobject_cast<VehicleLayoutReply *>(runQuery(QStringLiteral("layout"), backends));
        QVERIFY(reply);
        QCOMPARE(callNames(), expected);
        // The configured attribution of every backend asked ("xx_d1_rt_de" is "D1 Data").
        const auto names = attributionNames(reply->attributions());
        for (const auto &call : expected) {
            // In "layout:xx_d1_rt_de" the prefix takes 7 characters and "xx_" another 3, so
            // mid(10, 2) is "d1" and the name looked for is "D1 Data". This needs ids with a
            // two-character tag in that place.
            QVERIFY(names.contains(call.mid(10, 2).toUpper() + QLatin1String(" Data")));
        }
    }

    void invalidRequests_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("journey") << QStringLiteral("journey");
        QTest::newRow("stopover") << QStringLiteral("stopover");
        QTest::newRow("location") << QStringLiteral("location");
        QTest::newRow("layout") << QStringLiteral("layout");
    }

    void invalidRequests()
    {
        QFETCH(QString, kind);
        // Built by hand rather than with runQuery(), which fills in valid requests.
        Reply *reply = nullptr;
        if (kind == QLatin1String("journey")) {
            reply = m_manager->queryJourney(JourneyRequest());
        } else if (kind == QLatin1String("stopover")) {
            reply = m_manager->queryStopover(StopoverRequest());
        } else if (kind == QLatin1String("location")) {
            reply = m_manager->queryLocation(LocationRequest());
        } else {
            reply = m_manager->queryVehicleLayout(VehicleLayoutRequest());
        }
        // A rejected request still yields a reply owned by the Manager instead of a null pointer.
        // The error is reported after the call has returned, or the wait below would miss it.
        QCOMPARE(reply->parent(), m_manager.get());
        QVERIFY(waitForFinished(reply));
        QCOMPARE(reply->error(), Reply::BadRequest);
        QVERIFY(reply->errorString().isEmpty());
        QVERIFY(s_calls.empty());
    }

    // Both backends cover the journey in the same tier, so without restrictions both are asked.
    // Each row then shows how the default and the two lists combine.
    void enabling_data()
    {
        QTest::addColumn<bool>("byDefault");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<QStringList>("expected");
        const auto d1 = QStringLiteral("xx_d1_rt_de");
        const auto d3 = QStringLiteral("xx_d3_rt_at_de");
        QTest::newRow("all by default") << true << QStringList() << QStringList()
                                        << QStringList {QLatin1String("journey:") + d1, QLatin1String("journey:") + d3};
        QTest::newRow("disabled one") << true << QStringList() << QStringList {d1}
                                      << QStringList {QLatin1String("journey:") + d3};
        // With the default off, the enabled list works as an allow list, and the backend named by
        // the request alone stays out.
        QTest::newRow("none by default, one enabled")
            << false << QStringList {d3} << QStringList() << QStringList {QLatin1String("journey:") + d3};
        // A backend on both lists is not asked, even though the default is on as well.
        QTest::newRow("disabled beats enabled")
            << true << QStringList {d1, d3} << QStringList {d1} << QStringList {QLatin1String("journey:") + d3};
    }

    void enabling()
    {
        QFETCH(bool, byDefault);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        QFETCH(QStringList, expected);
        // The switches apply to the Manager that runs the query, so they are set before it starts.
        m_manager->setBackendsEnabledByDefault(byDefault);
        m_manager->setEnabledBackends(enabled);
        m_manager->setDisabledBackends(disabled);
        auto reply =
            m_manager->queryJourney(journeyRequest({QStringLiteral("xx_d1_rt_de"), QStringLiteral("xx_d3_rt_at_de")}));
        QVERIFY(waitForFinished(reply));
        QCOMPARE(callNames(), expected);
    }

    // "attempts" is the number of skip messages expected. It pins down how often the Manager
    // considers the backend, not merely that it is left unasked.
    void insecureBackends_data()
    {
        QTest::addColumn<bool>("allowInsecure");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("attempts");
        // Journeys try each backend in two passes of three tiers, locations too; stopovers once per tier.
        QTest::newRow("journey") << false << QStringLiteral("journey") << 6;
        QTest::newRow("stopover") << false << QStringLiteral("stopover") << 3;
        QTest::newRow("location") << false << QStringLiteral("location") << 6;
        // Two and not three, because layout queries leave out the "any" tier.
        QTest::newRow("layout") << false << QStringLiteral("layout") << 2;
        // Once insecure backends are allowed nothing is skipped: no message is expected and the
        // backend gets one call.
        QTest::newRow("journey, insecure allowed") << true << QStringLiteral("journey") << 0;
    }

    void insecureBackends()
    {
        QFETCH(bool, allowInsecure);
        QFETCH(QString, kind);
        QFETCH(int, attempts);
        // Debug output of this category has to be on, otherwise the messages expected below would
        // not be emitted and the test would fail for want of them.
        QLoggingCategory::setFilterRules(QStringLiteral("org.zanthe.velmora.debug=true"));
        m_manager->setAllowInsecureBackends(allowInsecure);
        // Enabling does not make an insecure backend usable.
        m_manager->setBackendEnabled(QStringLiteral("xx_d8_insecure"), true);
        // One ignoreMessage() swallows one message, and the test fails if an expected one does not
        // come. A message beyond the expected number would merely be printed, so the loop checks a
        // lower bound.
        for (int i = 0; i < attempts; ++i) {
            QTest::ignoreMessage(QtDebugMsg, "Skipping insecure backend: \"xx_d8_insecure\"");
        }
        runQuery(kind, {QStringLiteral("xx_d8_insecure")});
        // Reset before the comparison, since a failing QCOMPARE leaves the function and would keep
        // debug output on for later tests.
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(s_calls.size(), allowInsecure ? std::size_t(1) : std::size_t(0));
    }

    // "asked" tells whether the backend gets a query and "results" what resultCount() gives. A
    // negative entry answers like a positive one, but with nothing in it; the backend is left
    // alone in both cases.
    void cacheHits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("entry"); // 0 miss, 1 positive, 2 negative, 3 positive with two stopovers
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("results");
        QTest::newRow("journey miss") << QStringLiteral("journey") << 0 << true << 1;
        QTest::newRow("journey positive") << QStringLiteral("journey") << 1 << false << 1;
        QTest::newRow("journey negative") << QStringLiteral("journey") << 2 << false << 0;
        QTest::newRow("stopover miss") << QStringLiteral("stopover") << 0 << true << 1;
        QTest::newRow("stopover positive") << QStringLiteral("stopover") << 1 << false << 1;
        QTest::newRow("stopover negative") << QStringLiteral("stopover") << 2 << false << 0;
        QTest::newRow("location miss") << QStringLiteral("location") << 0 << true << 1;
        QTest::newRow("location positive") << QStringLiteral("location") << 1 << false << 1;
        QTest::newRow("location negative") << QStringLiteral("location") << 2 << false << 0;
        QTest::newRow("layout miss") << QStringLiteral("layout") << 0 << true << 1;
        QTest::newRow("layout positive") << QStringLiteral("layout") << 1 << false << 1;
        QTest::newRow("layout negative") << QStringLiteral("layout") << 2 << false << 0;
        // A layout reply has room for one stopover, so an entry with two is handled as a miss: the
        // backend is asked and its single answer counts.
        QTest::newRow("layout entry of two stopovers is not trusted") << QStringLiteral("layout") << 3 << true << 1;
    }

    void cacheHits()
    {
        QFETCH(QString, kind);
        QFETCH(int, entry);
        QFETCH(bool, asked);
        QFETCH(int, results);
        const auto id = QStringLiteral("xx_d1_rt_de");
        // The cast gives access to stopoverFor(), which AbstractBackend does not have.
        const auto backend = static_cast<const ScriptedBackend *>(implOf(*m_manager, id));
        QVERIFY(backend);
        const std::vector<Attribution> cachedAttributions {namedAttribution(QStringLiteral("Cached Data"))};
        const auto ttl = 3600s;

        if (kind == QLatin1String("journey")) {
            // Built by the same helper with the same arguments as the request in runQuery(). A
            // difference between the two would change the key and turn the hit into a miss.
            const auto key = journeyRequest({id}).cacheKey();
            if (entry == 1) {
                JourneySection section;
                section.setMode(JourneySection::PublicTransport);
                section.setScheduledDepartureTime(at(8, 5));
                section.setScheduledArrivalTime(at(8, 25));
                Journey journey;
                journey.setSections({section});
                writeCacheEntry(id, "journey", key, Journey::toJson(std::vector<Journey> {journey}),
                                cachedAttributions);
            } else if (entry == 2) {
                Cache::addNegativeJourneyCacheEntry(id, key, ttl);
            }
        } else if (kind == QLatin1String("stopover")) {
            const auto key = stopoverRequest({id}).cacheKey();
            if (entry == 1) {
                // Uses the answer the backend itself would give for this stop at 08:00, so the
                // stored entry is a stopover that fits the request.
                writeCacheEntry(id, "departure", key,
                                Stopover::toJson(std::vector<Stopover> {
                                    backend->stopoverFor(place(QStringLiteral("DE")), at(8, 0))}),
                                cachedAttributions);
            } else if (entry == 2) {
                Cache::addNegativeDepartureCacheEntry(id, key, ttl);
            }
        } else if (kind == QLatin1String("location")) {
            // This key comes from a request without backend ids, while runQuery() sets them. The
            // hit rows therefore also require that the id list has no influence on the key.
            const auto key = LocationRequest(place(QStringLiteral("DE"))).cacheKey();
            if (entry == 1) {
                Cache::addLocationCacheEntry(id, key, {place(QStringLiteral("DE"))}, cachedAttributions, ttl);
            } else if (entry == 2) {
                Cache::addNegativeLocationCacheEntry(id, key, ttl);
            }
        } else {
            const auto request = layoutRequest({id});
            auto stopover = request.stopover();
            // The layout has one section, which makes resultCount() report 1 when it comes back
            // from the cache.
            stopover.setVehicleLayout(ScriptedBackend::layoutNamed(QStringLiteral("cached")));
            if (entry == 1) {
                Cache::addVehicleLayoutCacheEntry(id, request.cacheKey(), stopover, cachedAttributions, ttl);
            } else if (entry == 2) {
                Cache::addNegativeVehicleLayoutCacheEntry(id, request.cacheKey(), ttl);
            } else if (entry == 3) {
                // Written by hand to get two elements into the array; addVehicleLayoutCacheEntry()
                // takes a single stopover.
                writeCacheEntry(id, "vehicle", request.cacheKey(),
                                QJsonArray {Stopover::toJson(stopover), Stopover::toJson(stopover)},
                                cachedAttributions);
            }
        }

        // The entry must be on disk by now, as the query decides between cache and backend.
        auto reply = runQuery(kind, {id});
        QCOMPARE(s_calls.size(), asked ? std::size_t(1) : std::size_t(0));
        QCOMPARE(resultCount(reply), results);
        QCOMPARE(reply->error(), Reply::NoError);
        // The attributions stored with a positive entry must reach the reply, since the backend is
        // not asked and cannot add them.
        if (entry == 1) {
            QVERIFY(attributionNames(reply->attributions()).contains(QStringLiteral("Cached Data")));
        }
    }

    // The reply must credit both sources: "D1 Data", which is configured for the backend, and
    // "Locations by xx_d1_rt_de", which the backend adds while answering.
    void locationMissCarriesTheBackendAttribution()
    {
        auto reply = runQuery(QStringLiteral("location"), {QStringLiteral("xx_d1_rt_de")});
        const auto names = attributionNames(reply->attributions());
        QVERIFY(names.contains(QStringLiteral("D1 Data")));
        QVERIFY(names.contains(QStringLiteral("Locations by xx_d1_rt_de")));
    }

    void locationResolution_data()
    {
        QTest::addColumn<bool>("originKnown");
        QTest::addColumn<QStringList>("expected");
        // Origin and destination are the same place here, yet each gets its own lookup, and the
        // journey query follows when both are done.
        QTest::newRow("origin and destination")
            << false
            << QStringList {QStringLiteral("location:xx_l1_resolving"), QStringLiteral("location:xx_l1_resolving"),
                            QStringLiteral("journey:xx_l1_resolving")};
        // An origin that already has an identifier of this backend skips its lookup, leaving one
        // location call before the journey.
        QTest::newRow("destination only")
            << true
            << QStringList {QStringLiteral("location:xx_l1_resolving"), QStringLiteral("journey:xx_l1_resolving")};
    }

    void locationResolution()
    {
        QFETCH(bool, originKnown);
        QFETCH(QStringList, expected);
        const auto id = QStringLiteral("xx_l1_resolving");
        auto request = journeyRequest({id});
        if (originKnown) {
            auto from = request.from();
            from.setIdentifier(id, QStringLiteral("known"));
            request.setFrom(from);
        }
        // Two modes are set so that the lookup types can be checked below: public transport asks
        // for stops, rented vehicles for their stations.
        request.setModes(JourneySection::PublicTransport | JourneySection::RentedVehicle);
        auto reply = m_manager->queryJourney(request);
        QVERIFY(waitForFinished(reply));
        QCOMPARE(callNames(), expected);
        QCOMPARE(reply->result().size(), std::size_t(1));

        // The first call is a location lookup in both rows and the last one is the journey query,
        // so front() and back() pick the two requests to inspect.
        const auto &lookup = s_calls.front().location;
        // One result is requested, since the lookup needs a single identifier and not a list to
        // choose from.
        QCOMPARE(lookup.maximumResults(), 1);
        QCOMPARE(lookup.types(), Location::Stop | Location::RentedVehicleStation);
        const auto &asked = s_calls.back().journey;
        // A known origin keeps "known"; a looked-up one gets "id-xx_l1_resolving", the value
        // ScriptedBackend puts into its location answers.
        QCOMPARE(asked.from().identifier(id), originKnown ? QStringLiteral("known") : QLatin1String("id-") + id);
        QCOMPARE(asked.to().identifier(id), QLatin1String("id-") + id);
        // Merged into the location of the request, not replaced by it.
        QCOMPARE(asked.from().country(), QStringLiteral("DE"));

        // The lookup's own reply is not the application's: its attributions stay out of the Manager's list.
        const auto names = attributionNames(m_manager->attributions());
        QVERIFY(names.contains(QStringLiteral("Journeys by ") + id));
        QVERIFY(!names.contains(QStringLiteral("Locations by ") + id));
    }

    // In no row may the stopover query be skipped: even if the lookup is known to find nothing,
    // the backend is asked with the original stop, and its refusal decides the error.
    void stopoverLocationResolution_data()
    {
        QTest::addColumn<int>("cacheEntry"); // 0 none, 1 positive, 2 negative
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<Reply::Error>("error");
        QTest::newRow("looked up") << 0
                                   << QStringList {QStringLiteral("location:xx_l1_resolving"),
                                                   QStringLiteral("stopover:xx_l1_resolving")}
                                   << Reply::NoError;
        QTest::newRow("from the cache") << 1 << QStringList {QStringLiteral("stopover:xx_l1_resolving")}
                                        << Reply::NoError;
        // The backend declines a stop it cannot identify.
        QTest::newRow("known to be unknown")
            << 2 << QStringList {QStringLiteral("stopover:xx_l1_resolving")} << Reply::NoResults;
    }

    void stopoverLocationResolution()
    {
        QFETCH(int, cacheEntry);
        QFETCH(QStringList, expected);
        QFETCH(Reply::Error, error);
        const auto id = QStringLiteral("xx_l1_resolving");
        const auto request = stopoverRequest({id});
        // Has to match the lookup the Manager makes itself, in stop, type and result limit,
        // because all of these may go into the cache key. The entries below would not be found
        // under another key.
        LocationRequest lookup(request.stop());
        lookup.setTypes(Location::Stop);
        lookup.setMaximumResults(1);
        auto cached = request.stop();
        cached.setIdentifier(id, QStringLiteral("cached-id"));
        if (cacheEntry == 1) {
            Cache::addLocationCacheEntry(id, lookup.cacheKey(), {cached}, {}, 3600s);
        } else if (cacheEntry == 2) {
            Cache::addNegativeLocationCacheEntry(id, lookup.cacheKey(), 3600s);
        }

        auto reply = m_manager->queryStopover(request);
        // Even an answer from the cache arrives through the event loop.
        QVERIFY(s_calls.empty() || s_calls.front().name.startsWith(QLatin1String("location:")));
        QVERIFY(waitForFinished(reply));
        QCOMPARE(callNames(), expected);
        QCOMPARE(reply->error(), error);
        QVERIFY(reply->errorString().isEmpty());
        // Shows that the identifier came from the cache: a backend lookup would have produced
        // "id-xx_l1_resolving" instead.
        if (cacheEntry == 1) {
            QCOMPARE(s_calls.back().stopover.stop().identifier(id), QStringLiteral("cached-id"));
        }
    }

    void replyDeletedDuringResolution_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("cached");
        QTest::newRow("journey, lookup on the backend") << QStringLiteral("journey") << false;
        QTest::newRow("journey, lookup from the cache") << QStringLiteral("journey") << true;
        QTest::newRow("stopover, lookup on the backend") << QStringLiteral("stopover") << false;
        QTest::newRow("stopover, lookup from the cache") << QStringLiteral("stopover") << true;
    }

    // An application may delete its reply while a backend still looks up the location. The late
    // answer must then neither touch the deleted reply nor start the actual query.
    void replyDeletedDuringResolution()
    {
        QFETCH(QString, kind);
        QFETCH(bool, cached);
        const auto id = QStringLiteral("xx_l1_resolving");
        const bool journey = kind == QLatin1String("journey");
        const auto request = journeyRequest({id});
        const auto stopRequest = stopoverRequest({id});
        if (cached) {
            // Rebuilds the Manager's own lookup so that its cache key matches. For journeys the
            // types depend on the modes of the request, hence journeyLookupTypes().
            LocationRequest lookup(journey ? request.from() : stopRequest.stop());
            lookup.setTypes(journey ? journeyLookupTypes(request) : Location::Types(Location::Stop));
            lookup.setMaximumResults(1);
            Cache::addLocationCacheEntry(id, lookup.cacheKey(), {place(QStringLiteral("DE"))}, {}, 3600s);
        }
        // Keeps the lookup open, so that in the uncached rows the reply is certain to go away
        // before the answer arrives.
        s_answers.insert(id, Answer::Hold);

        QPointer<Reply> reply = journey ? static_cast<Reply *>(m_manager->queryJourney(request))
                                        : static_cast<Reply *>(m_manager->queryStopover(stopRequest));
        // Deleted before the event loop runs again, so a cached lookup has not been delivered yet
        // either.
        delete reply.data();
        // Gives queued deliveries a chance to run against the deleted reply. The wait after the
        // releases does the same for whatever those answers set in motion.
        QTest::qWait(20);
        // The size is read again on every round, so queries that become held during a release are
        // released as well.
        for (std::size_t i = 0; i < s_held.size(); ++i) {
            release(i);
        }
        QTest::qWait(20);
        for (const auto &call : s_calls) {
            QVERIFY2(call.name.startsWith(QLatin1String("location:")), qPrintable(call.name));
        }
        // From the cache no backend is asked at all. Otherwise there is the single lookup that was
        // already running; after its answer no second lookup may follow.
        QCOMPARE(s_calls.size(), cached ? std::size_t(0) : std::size_t(1));
    }

    void finishedAfterEveryPendingQuery()
    {
        const auto d1 = QStringLiteral("xx_d1_rt_de");
        const auto d3 = QStringLiteral("xx_d3_rt_at_de");
        const auto l1 = QStringLiteral("xx_l1_resolving");
        for (const auto &id : {d1, d3, l1}) {
            s_answers.insert(id, Answer::Hold);
        }
        // All three backends are asked in the same tier. Their held queries get indexes in the
        // order they are started: 0 for d1, 1 for d3 and 2 for the origin lookup of l1.
        auto reply = m_manager->queryJourney(journeyRequest({d1, d3, l1}));
        QSignalSpy finished(reply, &Reply::finished);
        QSignalSpy updated(reply, &Reply::updated);
        QTest::qWait(10);
        // d1 and d3 are asked; l1 first looks up the origin.
        QCOMPARE(s_held.size(), std::size_t(3));

        release(0);
        QTest::qWait(10);
        // The first answer is announced on its own while two backends are still pending, so an
        // application can show partial results before the end.
        QCOMPARE(updated.size(), 1);
        QCOMPARE(finished.size(), 0);
        release(1);
        QTest::qWait(10);
        QCOMPARE(finished.size(), 0);
        // The origin, then the destination, then the journeys of l1.
        release(2);
        QTest::qWait(10);
        // Releasing the origin lookup starts the one for the destination, which becomes index 3;
        // that one in turn starts the journey query with index 4. The reply has to count this
        // chain as pending throughout, although neither lookup delivers a journey.
        QCOMPARE(s_held.size(), std::size_t(4));
        release(3);
        QTest::qWait(10);
        QCOMPARE(s_held.size(), std::size_t(5));
        QCOMPARE(finished.size(), 0);
        release(4);
        // wait() notices a signal emitted while it runs, so the end must come from the event loop
        // after the last release and not from inside it. The count afterwards rules out a second
        // emission.
        QVERIFY(finished.wait(1000));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!reply->result().empty());
    }

    void backendErrors()
    {
        const auto d1 = QStringLiteral("xx_d1_rt_de");
        const auto d3 = QStringLiteral("xx_d3_rt_at_de");
        // An error is reported if all backends fail. As soon as one of them succeeds, as in the
        // second query below, the other's failure is no longer visible in the reply.
        s_answers.insert(d1, Answer::Error);
        s_answers.insert(d3, Answer::Error);
        auto reply = m_manager->queryJourney(journeyRequest({d1, d3}));
        QVERIFY(waitForFinished(reply));
        QCOMPARE(reply->error(), Reply::NetworkError);

        s_answers.insert(d3, Answer::Results);
        reply = m_manager->queryJourney(journeyRequest({d1, d3}));
        QVERIFY(waitForFinished(reply));
        QCOMPARE(reply->error(), Reply::NoError);
    }

    // An empty answer is stored as a negative entry, so an equal request made later on the same
    // day does not reach the backend. The call count staying at 1 is the proof.
    void nothingFoundIsRemembered()
    {
        const auto d1 = QStringLiteral("xx_d1_rt_de");
        s_answers.insert(d1, Answer::Nothing);
        auto reply = m_manager->queryStopover(stopoverRequest({d1}));
        QVERIFY(waitForFinished(reply));
        QCOMPARE(s_calls.size(), std::size_t(1));
        // The second time the cache answers.
        reply = m_manager->queryStopover(stopoverRequest({d1}));
        QVERIFY(waitForFinished(reply));
        QCOMPARE(s_calls.size(), std::size_t(1));
    }

    // "askedTimes" lists the time in each call the backend receives, so its length is also the
    // expected number of calls. 08:00 is the request's own time and 09:30 the time in the paging
    // context; which one arrives tells whether the backend pages itself or the Manager shifted the
    // request.
    void journeyPaging_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<PagingContext::Kind>("kind");
        QTest::addColumn<JourneyRequest::DateTimeMode>("mode");
        QTest::addColumn<bool>("decline");
        QTest::addColumn<QList<QDateTime>>("askedTimes");
        QTest::addColumn<JourneyRequest::DateTimeMode>("askedMode");
        const auto paging = QStringLiteral("xx_p1_paging");
        const auto plain = QStringLiteral("xx_p2_plain");
        const auto departure = JourneyRequest::Departure;
        const auto arrival = JourneyRequest::Arrival;
        const auto start = at(8, 0);
        const auto shifted = at(9, 30);
        QTest::newRow("own next page") << paging << PagingContext::Next << departure << false
                                       << QList<QDateTime> {start} << departure;
        QTest::newRow("own previous page")
            << paging << PagingContext::Previous << arrival << false << QList<QDateTime> {start} << arrival;
        QTest::newRow("next page by time")
            << plain << PagingContext::Next << departure << false << QList<QDateTime> {shifted} << departure;
        // Going back by time turns the departure search into an arrival search: the earlier page
        // is made of the journeys that arrive by 09:30.
        QTest::newRow("previous page by time")
            << plain << PagingContext::Previous << departure << false << QList<QDateTime> {shifted} << arrival;
        // An arrival search is not shifted, so a backend without paging of its own has nothing to
        // be asked. The reply still finishes.
        QTest::newRow("no time shift for arrival searches")
            << plain << PagingContext::Previous << arrival << false << QList<QDateTime>() << arrival;
        // Two calls to the same backend: its own paging at 08:00 is declined, then the request is
        // repeated with the time moved to 09:30.
        QTest::newRow("declined own page: by time")
            << paging << PagingContext::Next << departure << true << QList<QDateTime> {start, shifted} << departure;
        // Without a direction there is no page to fetch, and the request is not treated as a fresh
        // search either.
        QTest::newRow("unset context") << plain << PagingContext::Unset << departure << false << QList<QDateTime>()
                                       << departure;
    }

    void journeyPaging()
    {
        QFETCH(QString, backend);
        QFETCH(PagingContext::Kind, kind);
        QFETCH(JourneyRequest::DateTimeMode, mode);
        QFETCH(bool, decline);
        QFETCH(QList<QDateTime>, askedTimes);
        QFETCH(JourneyRequest::DateTimeMode, askedMode);
        if (decline) {
            s_answers.insert(backend, Answer::Decline);
        }
        const auto impl = implOf(*m_manager, backend);
        QVERIFY(impl);
        // Paging goes to the context's backend, whatever the backend list says.
        auto request = journeyRequest({QStringLiteral("xx_d2_rt_at")});
        request.setDateTimeMode(mode);
        PagingContext context;
        // The backend is named twice, in the context and as the key under which the request stores
        // it. Both have to be the Manager's own instance.
        context.backend = impl;
        context.kind = kind;
        context.dateTime = at(9, 30);
        context.backendData = QStringLiteral("page-2");
        request.setPagingContext(impl, context);

        auto reply = m_manager->queryJourney(request);
        QVERIFY(waitForFinished(reply));
        // Checked before the loop, which indexes s_calls by the positions of askedTimes.
        QCOMPARE(s_calls.size(), static_cast<std::size_t>(askedTimes.size()));
        for (qsizetype i = 0; i < askedTimes.size(); ++i) {
            const auto &asked = s_calls[i].journey;
            QCOMPARE(s_calls[i].name, QLatin1String("journey:") + backend);
            QCOMPARE(asked.dateTime(), askedTimes[i]);
            // With two calls the first one carries the original mode and the second one the mode
            // after shifting. A single call is compared with askedMode directly, so "previous page
            // by time" expects Arrival at index 0.
            QCOMPARE(asked.dateTimeMode(), i == 0 && askedTimes.size() > 1 ? mode : askedMode);
            // The backend's own page data stays in the request even when it was shifted by time.
            QCOMPARE(asked.pagingContext(impl).backendData, QVariant(QStringLiteral("page-2")));
        }
    }

    // Like journeyPaging_data(), except that stopovers have no earlier page by time: a backend
    // that cannot page back itself is not asked.
    void stopoverPaging_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<PagingContext::Kind>("kind");
        QTest::addColumn<QList<QDateTime>>("askedTimes");
        const auto paging = QStringLiteral("xx_p1_paging");
        const auto plain = QStringLiteral("xx_p2_plain");
        QTest::newRow("own next page") << paging << PagingContext::Next << QList<QDateTime> {at(8, 0)};
        QTest::newRow("own previous page") << paging << PagingContext::Previous << QList<QDateTime> {at(8, 0)};
        QTest::newRow("next page by time") << plain << PagingContext::Next << QList<QDateTime> {at(9, 30)};
        QTest::newRow("no previous page by time") << plain << PagingContext::Previous << QList<QDateTime>();
    }

    void stopoverPaging()
    {
        QFETCH(QString, backend);
        QFETCH(PagingContext::Kind, kind);
        QFETCH(QList<QDateTime>, askedTimes);
        const auto impl = implOf(*m_manager, backend);
        QVERIFY(impl);
        // This backend covers AT and the stop is in DE, so any call recorded below can only have
        // come through the paging context.
        auto request = stopoverRequest({QStringLiteral("xx_d2_rt_at")});
        PagingContext context;
        context.backend = impl;
        context.kind = kind;
        context.dateTime = at(9, 30);
        request.setPagingContext(impl, context);

        auto reply = m_manager->queryStopover(request);
        QVERIFY(waitForFinished(reply));
        QCOMPARE(s_calls.size(), static_cast<std::size_t>(askedTimes.size()));
        for (qsizetype i = 0; i < askedTimes.size(); ++i) {
            QCOMPARE(s_calls[i].stopover.dateTime(), askedTimes[i]);
        }
    }

    void pagingContextOfAnotherManager()
    {
        // A follow-up request outliving the Manager that made it names a backend that is gone.
        QVERIFY(!m_manager->backends().empty());
        auto stranger = std::make_unique<ScriptedBackend>();
        auto request = journeyRequest({});
        PagingContext context;
        context.backend = stranger.get();
        context.kind = PagingContext::Next;
        context.dateTime = at(9, 30);
        request.setPagingContext(stranger.get(), context);
        // From here on the context holds a dangling address. The Manager may compare it with its
        // own backends but must not dereference it; finding no match, it asks nobody and finishes
        // without an error.
        stranger.reset();

        auto reply = m_manager->queryJourney(request);
        QVERIFY(waitForFinished(reply));
        QVERIFY(s_calls.empty());
        QCOMPARE(reply->error(), Reply::NoError);
    }

    // What a backend credits while answering must end up in the Manager's list, with one change
    // signal for the query, and also in the property that exposes the list as variants.
    void attributionsReachTheManager()
    {
        QSignalSpy changed(m_manager.get(), &Manager::attributionsChanged);
        const auto d1 = QStringLiteral("xx_d1_rt_de");
        // Makes sure the name is not there beforehand; otherwise the check after the query would
        // prove nothing.
        QVERIFY(!attributionNames(m_manager->attributions()).contains(QStringLiteral("Journeys by ") + d1));
        auto reply = m_manager->queryJourney(journeyRequest({d1}));
        QVERIFY(waitForFinished(reply));
        QCOMPARE(changed.size(), 1);
        QVERIFY(attributionNames(m_manager->attributions()).contains(QStringLiteral("Journeys by ") + d1));
        QVERIFY(m_manager->property("attributions").toList().size() ==
                static_cast<qsizetype>(m_manager->attributions().size()));
    }

    void assetAttributions_data()
    {
        QTest::addColumn<bool>("downloadAssets");
        QTest::newRow("assets") << true;
        QTest::newRow("no assets") << false;
    }

    // The credit for downloaded images has to be present exactly when assets were requested, in
    // journey and stopover replies alike.
    void assetAttributions()
    {
        QFETCH(bool, downloadAssets);
        auto request = journeyRequest({QStringLiteral("xx_d1_rt_de")});
        request.setDownloadAssets(downloadAssets);
        auto reply = m_manager->queryJourney(request);
        QVERIFY(waitForFinished(reply));
        auto stopRequest = stopoverRequest({QStringLiteral("xx_d1_rt_de")});
        stopRequest.setDownloadAssets(downloadAssets);
        auto stopReply = m_manager->queryStopover(stopRequest);
        QVERIFY(waitForFinished(stopReply));
        for (Reply *r : {static_cast<Reply *>(reply), static_cast<Reply *>(stopReply)}) {
            QCOMPARE(attributionNames(r->attributions()).contains(QStringLiteral("Wikimedia Commons")), downloadAssets);
        }
    }

private:
    // Repeats the Manager's mapping from journey modes to lookup types, for building a matching
    // cache key: public transport and rented vehicles together give Stop and RentedVehicleStation,
    // as locationResolution() verifies. If the two drift apart, the cached journey row of
    // replyDeletedDuringResolution() misses the cache and counts a backend call.
    static Location::Types journeyLookupTypes(const JourneyRequest &request)
    {
        Location::Types types;
        if (request.modes() & JourneySection::PublicTransport) {
            types |= Location::Stop;
        }
        if (request.modes() & JourneySection::RentedVehicle) {
            types |= Location::RentedVehicleStation;
        }
        return types;
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// below, after the class definition.
VELMORA_TEST_MAIN(ManagerDispatchTest)

#include "tst_managerdispatch.moc"
