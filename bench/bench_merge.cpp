// Times how the merging of journeys scales: N results from four backends, merged by a JourneyReply and by
// the JourneyQueryModel.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-bench --target bench_merge
//   build-bench/bench/bench_merge [runs] [N...]
//
// The journeys are synthetic: walks, one or two trains and a transfer between stations around Berlin, about
// half of them reported by more than one backend (with the differences real services show: real-time data,
// platforms, identifiers, slightly different coordinates, time zones given or not). N counts every delivered
// result; by default N = 100, 1000 and 10000.
//
// Three figures per N, each the median over the runs:
//   reply   the four batches handed to a JourneyReply and its completion (clean-up, metadata, merge, sort);
//   manager the same query through a Manager with four backends that answer from memory, until finished();
//   model   a JourneyQueryModel running that query, until its rows are complete.
// The goal: ten times the results cost at most fifteen times the time.

#include "benchsupport.h"

#include <abstractbackend.h>
#include <backendfactory_p.h>
#include <journey.h>
#include <journeyquerymodel.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <journeysection.h>
#include <line.h>
#include <location.h>
#include <manager.h>
#include <route.h>
#include <stopover.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QTimeZone>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>

using namespace Velmora;

namespace {

constexpr int backendCount = 4;

QString backendName(int b)
{
    return QStringLiteral("xx_bench_merge_%1").arg(b + 1);
}

struct Station
{
    QString name;
    float latitude;
    float longitude;
};

std::vector<Station> makeStations()
{
    std::vector<Station> stations;
    for (int i = 0; i < 40; ++i) {
        stations.push_back({QStringLiteral("Station %1").arg(i), 52.35f + 0.009f * float(i % 8),
                            13.15f + 0.013f * float(i / 8 + (i % 3))});
    }
    return stations;
}

/** How backend @p b reports a station: identifiers of its own, coordinates a few metres apart, and a time
 *  zone only from some services.
 */
Location stationAt(const Station &station, int b, int index)
{
    Location loc;
    loc.setType(Location::Stop);
    loc.setName(station.name);
    loc.setCoordinate(station.latitude + 0.00005f * float(b), station.longitude - 0.00004f * float(b));
    loc.setIdentifier(backendName(b), QStringLiteral("%1:%2").arg(b).arg(index));
    if (b % 2 == 0) {
        loc.setTimeZone(QTimeZone("Europe/Berlin"));
    }
    return loc;
}

Location addressNear(const Station &station, int b, int c)
{
    Location loc;
    loc.setType(Location::Place);
    loc.setName(QStringLiteral("Street %1").arg(c % 97));
    loc.setCoordinate(station.latitude + 0.002f, station.longitude + 0.002f + 0.00003f * float(b));
    return loc;
}

JourneySection makeSection(JourneySection::Mode mode, const Location &from, const Location &to,
                           const QDateTime &departure, int minutes)
{
    JourneySection section;
    section.setMode(mode);
    section.setFrom(from);
    section.setTo(to);
    section.setScheduledDepartureTime(departure);
    section.setScheduledArrivalTime(departure.addSecs(minutes * 60));
    return section;
}

JourneySection walk(const Location &from, const Location &to, const QDateTime &departure, int minutes)
{
    auto walk = makeSection(JourneySection::Walking, from, to, departure, minutes);
    walk.setDistance(minutes * 70);
    return walk;
}

JourneySection train(const Location &from, const Location &to, const QDateTime &departure, int minutes,
                     const QString &lineName, Line::Mode mode, int b, const std::vector<Location> &stops)
{
    auto section = makeSection(JourneySection::PublicTransport, from, to, departure, minutes);
    // Real-time data from some services only.
    if (b == 1 || b == 3) {
        section.setExpectedDepartureTime(departure.addSecs(120));
        section.setExpectedArrivalTime(departure.addSecs(minutes * 60 + 60));
    }
    if (b >= 2) {
        section.setScheduledDeparturePlatform(QString::number(1 + departure.time().minute() % 8));
    }
    Line line;
    line.setName(lineName);
    line.setMode(mode);
    Route route;
    route.setLine(line);
    route.setDirection(to.name());
    section.setRoute(route);
    std::vector<Stopover> intermediate;
    for (std::size_t i = 0; i < stops.size(); ++i) {
        Stopover stop;
        stop.setStopPoint(stops[i]);
        const auto time = departure.addSecs(qint64(minutes) * 60 * qint64(i + 1) / qint64(stops.size() + 1));
        stop.setScheduledArrivalTime(time);
        stop.setScheduledDepartureTime(time.addSecs(60));
        intermediate.push_back(std::move(stop));
    }
    section.setIntermediateStops(std::move(intermediate));
    return section;
}

/** Connection @p c as backend @p b reports it. Pairs of connections share their first train. */
Journey connection(const std::vector<Station> &stations, int c, int b)
{
    const QDateTime base(QDate(2024, 3, 15), QTime(5, 0), QTimeZone("Europe/Berlin"));
    const auto firstTrain = base.addSecs(qint64(c / 2) * 180);
    const int origin = (c / 2) % 13;
    const int change = 13 + (c / 2) % 11;
    const int destination = 24 + c % 16;
    const bool twoTrains = c % 3 != 0;

    std::vector<Location> stops;
    for (int i = 0; i < 3; ++i) {
        const int index = (origin + change + i) % 40;
        stops.push_back(stationAt(stations[index], b, index));
    }

    std::vector<JourneySection> sections;
    const auto start = addressNear(stations[origin], b, c);
    const auto from = stationAt(stations[origin], b, origin);
    sections.push_back(walk(start, from, firstTrain.addSecs(-300), 5));
    const auto changeStation = stationAt(stations[change], b, change);
    const auto to = stationAt(stations[destination], b, destination);
    const QString firstLine = QStringLiteral("RE %1").arg(1 + (c / 2) % 9);
    if (twoTrains) {
        sections.push_back(train(from, changeStation, firstTrain, 25, firstLine, Line::LocalTrain, b, stops));
        sections.push_back(
            makeSection(JourneySection::Transfer, changeStation, changeStation, firstTrain.addSecs(25 * 60), 4));
        sections.push_back(train(changeStation, to, firstTrain.addSecs(30 * 60), 18,
                                 QStringLiteral("S %1").arg(1 + c % 47), Line::RapidTransit, b, {}));
    } else {
        sections.push_back(train(from, to, firstTrain, 40, firstLine, Line::LocalTrain, b, stops));
    }
    const auto arrival = sections.back().scheduledArrivalTime();
    sections.push_back(walk(to, addressNear(stations[destination], b, c + 1), arrival, 6));

    Journey journey;
    journey.setSections(std::move(sections));
    return journey;
}

/** Which backends report connection @p c: one, two, three or all four. */
std::vector<int> reportingBackends(int c)
{
    switch (c % 10) {
    case 0:
    case 1:
    case 2:
    case 3:
        return {c % backendCount};
    case 4:
    case 5:
    case 6:
    case 7:
        return {c % backendCount, (c + 1) % backendCount};
    case 8:
        return {0, 2, 3};
    default:
        return {0, 1, 2, 3};
    }
}

/** The four backends' batches of @p n results in all, each in departure order. */
struct Dataset
{
    std::vector<std::vector<Journey>> batches = std::vector<std::vector<Journey>>(backendCount);
    int connections = 0;
};

Dataset makeDataset(int n)
{
    const auto stations = makeStations();
    Dataset data;
    int total = 0;
    for (int c = 0; total < n; ++c) {
        for (const int b : reportingBackends(c)) {
            if (total == n) {
                break;
            }
            data.batches[std::size_t(b)].push_back(connection(stations, c, b));
            ++total;
        }
        ++data.connections;
    }
    return data;
}

JourneyRequest makeRequest()
{
    Location from;
    from.setCoordinate(52.40f, 13.20f);
    Location to;
    to.setCoordinate(52.45f, 13.30f);
    JourneyRequest request(from, to);
    request.setDepartureTime(QDateTime(QDate(2024, 3, 15), QTime(5, 0), QTimeZone("Europe/Berlin")));
    QStringList ids;
    for (int b = 0; b < backendCount; ++b) {
        ids.push_back(backendName(b));
    }
    request.setBackendIds(ids);
    return request;
}

/** What the configured bench backends answer, by backend identifier. */
std::map<QString, const std::vector<Journey> *> &answers()
{
    static std::map<QString, const std::vector<Journey> *> table;
    return table;
}

/** Answers a journey query with its batch of the current data set, from the event loop. */
class MemoryBackend : public AbstractBackend
{
public:
    int capabilities() const override { return SecureTransport; }

    bool queryJourney(const JourneyRequest &, JourneyReply *reply, QNetworkAccessManager *) const override
    {
        const auto it = answers().find(backendId());
        if (it == answers().end()) {
            return false;
        }
        const auto *batch = it->second;
        QTimer::singleShot(0, reply,
                           [this, reply, batch]() { reply->appendResults(this, std::vector<Journey>(*batch)); });
        return true;
    }
};

/** A reply driven as the Manager drives it. */
class BenchReply : public JourneyReply
{
public:
    using JourneyReply::JourneyReply;
    using Reply::setPendingQueryCount;
};

double replyNs(const Dataset &data, const JourneyRequest &request, const std::vector<MemoryBackend> &backends,
               std::size_t &merged)
{
    std::vector<std::vector<Journey>> batches = data.batches;
    BenchReply reply(request, nullptr);
    reply.setPendingQueryCount(backendCount);
    const double ns = Bench::timeNs([&]() {
        for (int b = 0; b < backendCount; ++b) {
            reply.appendResults(&backends[std::size_t(b)], std::move(batches[std::size_t(b)]));
        }
    });
    merged = reply.result().size();
    return ns;
}

void runUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(0);
    loop.exec();
}

double managerNs(Manager &manager, const JourneyRequest &request, std::size_t &merged)
{
    JourneyReply *reply = nullptr;
    bool finished = false;
    const double ns = Bench::timeNs([&]() {
        reply = manager.queryJourney(request);
        QObject::connect(reply, &Reply::finished, reply, [&finished]() { finished = true; });
        runUntil([&finished]() { return finished; });
    });
    merged = reply->result().size();
    delete reply;
    return ns;
}

double modelNs(Manager &manager, const JourneyRequest &request, std::size_t &rows)
{
    JourneyQueryModel model;
    model.setManager(&manager);
    QCoreApplication::processEvents();
    bool started = false;
    QObject::connect(&model, &AbstractQueryModel::loadingChanged, &model, [&]() { started |= model.isLoading(); });
    const double ns = Bench::timeNs([&]() {
        model.setRequest(request);
        runUntil([&]() { return started && !model.isLoading(); });
    });
    rows = std::size_t(model.rowCount());
    // The model deletes its finished reply later; not in the next timing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ns;
}

} // namespace

int main(int argc, char **argv)
{
    Bench::Application app(argc, argv);

    const int runs = Bench::countArgument(argc, argv, 1, 7);
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) {
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    }
    if (sizes.empty()) {
        sizes = {100, 1000, 10000};
    }

    BackendFactory::registerTestBackend<MemoryBackend>("benchMerge");
    std::vector<MemoryBackend> backends(backendCount);
    for (int b = 0; b < backendCount; ++b) {
        backends[std::size_t(b)].setBackendId(backendName(b));
        backends[std::size_t(b)].setTimeZone(QTimeZone("Europe/Berlin"));
    }
    Manager manager;
    if (manager.backends().size() < std::size_t(backendCount)) {
        std::fprintf(stderr, "the bench network configurations are missing\n");
        return 1;
    }

    struct Row
    {
        int n;
        int connections;
        std::size_t merged;
        std::size_t rows;
        double reply;
        double manager;
        double model;
    };
    // All sizes in every round, so that each meets the same load of a shared machine; the first round warms up.
    const auto request = makeRequest();
    std::vector<Dataset> data;
    for (const int n : sizes) {
        data.push_back(makeDataset(n));
    }
    std::vector<std::vector<double>> replyTimes(sizes.size());
    std::vector<std::vector<double>> managerTimes(sizes.size());
    std::vector<std::vector<double>> modelTimes(sizes.size());
    std::vector<Row> rows;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        rows.push_back({sizes[i], data[i].connections, 0, 0, 0.0, 0.0, 0.0});
    }
    for (int r = 0; r <= runs; ++r) {
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            for (int b = 0; b < backendCount; ++b) {
                answers()[backendName(b)] = &data[i].batches[std::size_t(b)];
            }
            std::size_t managerMerged = 0;
            const double reply = replyNs(data[i], request, backends, rows[i].merged);
            const double managed = managerNs(manager, request, managerMerged);
            const double model = modelNs(manager, request, rows[i].rows);
            if (managerMerged != rows[i].merged) {
                std::fprintf(stderr, "the Manager merged %zu journeys, the reply %zu\n", managerMerged, rows[i].merged);
                return 1;
            }
            if (r > 0) {
                replyTimes[i].push_back(reply);
                managerTimes[i].push_back(managed);
                modelTimes[i].push_back(model);
            }
        }
    }
    answers().clear();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        rows[i].reply = Bench::median(replyTimes[i]);
        rows[i].manager = Bench::median(managerTimes[i]);
        rows[i].model = Bench::median(modelTimes[i]);
    }

    std::printf("Merging N journeys from %d backends, median of %d runs\n", backendCount, runs);
    std::printf("%8s %11s %8s %8s %12s %12s %12s\n", "N", "connections", "merged", "rows", "reply ms", "manager ms",
                "model ms");
    for (const auto &row : rows) {
        std::printf("%8d %11d %8zu %8zu %12.2f %12.2f %12.2f\n", row.n, row.connections, row.merged, row.rows,
                    Bench::toMs(row.reply), Bench::toMs(row.manager), Bench::toMs(row.model));
    }
    bool met = true;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const auto &a = rows[i - 1];
        const auto &b = rows[i];
        const double factor = double(b.n) / double(a.n);
        const double replyRatio = b.reply / a.reply;
        const double managerRatio = b.manager / a.manager;
        const double modelRatio = b.model / a.model;
        const double limit = 1.5 * factor;
        std::printf("N %d -> %d (x%.0f): reply x%.1f, manager x%.1f, model x%.1f (goal at most x%.0f)\n", a.n, b.n,
                    factor, replyRatio, managerRatio, modelRatio, limit);
        met = met && replyRatio <= limit && managerRatio <= limit && modelRatio <= limit;
    }
    std::printf("goal %s\n", met ? "met" : "missed");
    return 0;
}
