// Times the parsers of the open interfaces on recorded answers: Navitia, OpenTripPlanner (GraphQL and REST),
// OpenJourneyPlanner and TRIAS, and GBFS.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-bench --target bench_parsers_opendata
//   build-bench/bench/bench_parsers_opendata [fixture directory] [runs] [file name part]
//
// The directory holds the recorded answers (navitia/, otp-graphql/, otp-rest/, ojp/, trias/, gbfs/); by
// default the shared fixtures beside the source tree. For every file: the median time of the parser's
// full parse of the whole body next to the median time of only the bare pass over the same bytes
// (QJsonDocument::fromJson, or a QXmlStreamReader reading every token), their ratio, and the peak of heap
// memory in use during one of each. GBFS answers are read by the backend from its feed cache, one system at
// a time (all of its feeds); its floor decodes the same cached files. The goal: the full parse costs at most
// twice the bare pass. A file name part limits the run to the files (or GBFS systems) containing it, for
// profiling.

#include "benchsupport.h"

#include <gbfs.h>
#include <gbfsbackend.h>
#include <gbfsfeedcache.h>
#include <gbfsservice.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <navitiaparser.h>
#include <openjourneyplannerparser.h>
#include <opentripplannerparser.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QXmlStreamReader>

#include <cstdio>
#include <functional>
#include <tuple>

using namespace Velmora;

namespace {

enum class Floor { Json, Xml };

/** One recorded answer and how the library reads it; the parse returns the number of results. */
struct Case
{
    QString family;
    QString file;
    Floor floor;
    std::function<int(const QByteArray &)> parse;
    /** Turns the file into the whole body an operation reads, for files that hold only a part of one. */
    std::function<QByteArray(const QByteArray &)> wrap = {};
};

QJsonObject graphQLData(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object().value(QLatin1String("data")).toObject();
}

const QString otpId = QStringLiteral("otp");

/** The OpenJourneyPlanner and TRIAS parser as the backend sets it up. */
struct ConfiguredOjpParser : OpenJourneyPlannerParser
{
    ConfiguredOjpParser()
    {
        setLocationIdentifierType(QStringLiteral("ojp"));
        setUicLocationIdentifierType(QStringLiteral("uic"));
    }
};

/** What a parser of type Parser does with a whole body, in number of results. */
template<typename Parser>
using ParseFunction = std::function<int(Parser &, const QByteArray &)>;

/** Adds the cases of one family to @p cases: (family, file, parse function[, wrap]), each parsed by a new
 *  parser from @p makeParser.
 */
template<typename Parser, typename MakeParser>
auto caseAdder(std::vector<Case> &cases, Floor floor, MakeParser makeParser)
{
    return [&cases, floor, makeParser](const char *family, const char *file, ParseFunction<Parser> parse,
                                       std::function<QByteArray(const QByteArray &)> wrap = {}) {
        cases.push_back({QLatin1String(family), QLatin1String(file), floor,
                         [parse, makeParser](const QByteArray &body) {
                             auto parser = makeParser();
                             return parse(parser, body);
                         },
                         std::move(wrap)});
    };
}

std::vector<Case> makeCases()
{
    std::vector<Case> cases;
    const auto navitiaCase = caseAdder<NavitiaParser>(cases, Floor::Json, []() { return NavitiaParser(); });
    const auto navitia = [&navitiaCase](const char *file, ParseFunction<NavitiaParser> parse) {
        navitiaCase("navitia", file, std::move(parse));
    };
    const auto journeys = [](NavitiaParser &p, const QByteArray &b) {
        return int(p.parseJourneys(b).size());
    };
    const auto departures = [](NavitiaParser &p, const QByteArray &b) {
        return int(p.parseDepartures(b).size());
    };
    const auto places = [](NavitiaParser &p, const QByteArray &b) {
        return int(p.parsePlaces(b).size());
    };
    navitia("error-404-bad-filter.json",
            [](NavitiaParser &, const QByteArray &b) { return int(!NavitiaParser::parseErrorMessage(b).isEmpty()); });
    navitia("idf-departures-saint-remy.json", departures);
    navitia("idf-journeys-crow-fly.json", journeys);
    navitia("idf-places-la-defense.json", places);
    navitia("idf-places-nearby-saint-remy.json",
            [](NavitiaParser &p, const QByteArray &b) { return int(p.parsePlacesNearby(b).size()); });
    navitia("paris-departures-odeon.json", departures);
    navitia("paris-journeys-oif.json", journeys);
    navitia("paris-places-avenue-no-publishers.json", places);
    navitia("paris-places-rue.json", places);

    const auto otp =
        caseAdder<OpenTripPlannerParser>(cases, Floor::Json, []() { return OpenTripPlannerParser(otpId); });
    const auto gqlJourneys = [](OpenTripPlannerParser &p, const QByteArray &b) {
        return int(p.parseJourneys(graphQLData(b)).size());
    };
    const auto gqlNearby = [](OpenTripPlannerParser &p, const QByteArray &b) {
        return int(p.parseLocationsByCoordinate(graphQLData(b)).size());
    };
    const auto gqlDepartures = [](OpenTripPlannerParser &p, const QByteArray &b) {
        return int(p.parseDepartures(graphQLData(b)).size());
    };
    // The project's own query documents name the stop list of a name search "stations".
    const auto gqlByName = [](OpenTripPlannerParser &p, const QByteArray &b) {
        return int(
            p.parseLocationsByName({{QLatin1String("stations"), graphQLData(b).value(QLatin1String("stops"))}}).size());
    };
    otp("otp-graphql", "marta-nearest-west-end.json", gqlDepartures);
    otp("otp-graphql", "marta-plan-bicycle.json", gqlJourneys);
    otp("otp-graphql", "marta-plan-subway.json", gqlJourneys);
    otp("otp-graphql", "marta-stop-avondale-stoptimes.json", gqlDepartures);
    otp("otp-graphql", "marta-stops-by-radius-decatur.json", gqlNearby);
    otp("otp-graphql", "otp-test-nearest.json", gqlDepartures);
    otp("otp-graphql", "otp-test-plan.json", gqlJourneys);
    otp("otp-graphql", "otp-test-planConnection-extended.json", gqlJourneys);
    otp("otp-graphql", "otp-test-stops.json", gqlByName);

    const auto restJourneys = [](OpenTripPlannerParser &p, const QByteArray &b) {
        return int(p.parseJourneys(QJsonDocument::fromJson(b).object()).size());
    };
    const auto restStops = [](OpenTripPlannerParser &p, const QByteArray &b) {
        return int(p.parseLocationsArray(QJsonDocument::fromJson(b).array()).size());
    };
    const auto restDepartures = [](OpenTripPlannerParser &p, const QByteArray &b) {
        return int(p.parseDeparturesArray(QJsonDocument::fromJson(b).array()).size());
    };
    // One itinerary of a plan answer, as the whole answer it came from.
    const auto itinerary = [](const QByteArray &file) {
        QByteArray body = "{\"plan\":{\"itineraries\":[";
        body += file;
        body += "]}}";
        return body;
    };
    otp("otp-rest", "houston-index-stops.json", restStops);
    otp("otp-rest", "houston-plan.json", restJourneys);
    otp("otp-rest", "itinerary-bike-rental-transit-bike-rental.json", restJourneys, itinerary);
    otp("otp-rest", "itinerary-e-scooter-rental.json", restJourneys, itinerary);
    otp("otp-rest", "itinerary-leg-no-stop-code.json", restJourneys, itinerary);
    otp("otp-rest", "itinerary-walk-interlined-transit-walk.json", restJourneys, itinerary);
    otp("otp-rest", "itinerary-walk-only.json", restJourneys, itinerary);
    otp("otp-rest", "itinerary-walk-transit-walk.json", restJourneys, itinerary);
    otp("otp-rest", "marta-stoptimes-avondale-by-date.json", restDepartures);
    otp("otp-rest", "marta-stoptimes-avondale.json", restDepartures);

    const auto ojp = caseAdder<ConfiguredOjpParser>(cases, Floor::Xml, []() { return ConfiguredOjpParser(); });
    const auto lir = [](ConfiguredOjpParser &p, const QByteArray &b) {
        return int(p.parseLocationInformationResponse(b).size());
    };
    const auto ser = [](ConfiguredOjpParser &p, const QByteArray &b) {
        return int(p.parseStopEventResponse(b).size());
    };
    const auto tr = [](ConfiguredOjpParser &p, const QByteArray &b) {
        return int(p.parseTripResponse(b).size());
    };
    ojp("ojp", "ojpch-lir-bern.xml", lir);
    ojp("ojp", "ojpch-lir-poi-sharing-bern.xml", lir);
    ojp("ojp", "sbbtest-lir-circle-addresses-kreuzplatz.xml", lir);
    ojp("ojp", "sbbtest-lir-circle-kreuzplatz.xml", lir);
    ojp("ojp", "sbbtest-lir-name-zuerich.xml", lir);
    ojp("ojp", "sbbtest-lir-stoppointref-kreuzplatz.xml", lir);
    ojp("ojp", "sbbtest-ser-error-noeventfound.xml", ser);
    ojp("ojp", "sbbtest-ser-geoposition-kreuzplatz.xml", ser);
    ojp("ojp", "sbbtest-tr-error-notripfound.xml", tr);
    ojp("ojp", "sbbtest-tr-kreuzplatz-stadelhofen.xml", tr);
    ojp("trias", "ch-lir-zuerich.xml", lir);
    return cases;
}

int bareJson(const QByteArray &body)
{
    const auto doc = QJsonDocument::fromJson(body);
    return doc.isNull() ? 0 : 1;
}

int bareXml(const QByteArray &body)
{
    return int(Bench::readXmlTokens(body));
}

/** The figures of one file (or GBFS system). */
struct Result
{
    QString family;
    QString name;
    qint64 bytes = 0;
    int results = 0;
    double floorNs = 0.0;
    double parseNs = 0.0;
    long long floorPeak = 0;
    long long parsePeak = 0;
};

// GBFS: a system's feeds are read by the backend from the feed cache, after the job found them current.

struct GbfsSystem
{
    QString name;
    /** Feed type and fixture file. */
    std::vector<std::pair<GBFS::FileType, QString>> feeds;
};

std::vector<GbfsSystem> gbfsSystems()
{
    const auto files = [](const QString &prefix, std::vector<std::pair<GBFS::FileType, const char *>> list) {
        std::vector<std::pair<GBFS::FileType, QString>> feeds;
        for (const auto &[type, file] : list) {
            feeds.emplace_back(type, prefix + QLatin1String(file) + QLatin1String(".json"));
        }
        return feeds;
    };
    return {
        {QStringLiteral("lillestrom-v2.2"),
         files(QStringLiteral("lillestrom-v2.2-"),
               {{GBFS::SystemInformation, "system_information"},
                {GBFS::StationInformation, "station_information"},
                {GBFS::StationStatus, "station_status"},
                {GBFS::VehicleTypes, "vehicle_types"}})},
        {QStringLiteral("spec-v2.3"),
         files(QStringLiteral("spec-v2.3-"),
               {{GBFS::SystemInformation, "system_information"},
                {GBFS::StationInformation, "station_information-1"},
                {GBFS::StationStatus, "station_status"},
                {GBFS::FreeBikeStatus, "free_bike_status-1"},
                {GBFS::VehicleTypes, "vehicle_types"}})},
        {QStringLiteral("spec-v3.0"),
         files(QStringLiteral("spec-v3.0-"),
               {{GBFS::SystemInformation, "system_information-1"},
                {GBFS::StationInformation, "station_information-1"},
                {GBFS::StationStatus, "station_status"},
                {GBFS::FreeBikeStatus, "vehicle_status-1"},
                {GBFS::VehicleTypes, "vehicle_types"}})},
    };
}

/** A discovery document listing @p feeds at made-up https URLs (the cached copies are what is read). */
QJsonDocument discoveryOf(const GbfsSystem &system)
{
    QJsonArray feeds;
    for (const auto &feed : system.feeds) {
        const QString name = GBFS::fileName(feed.first);
        feeds.push_back(QJsonObject {
            {QStringLiteral("name"), name},
            {QStringLiteral("url"), QStringLiteral("https://gbfs.invalid/%1/%2.json").arg(system.name, name)}});
    }
    return QJsonDocument(QJsonObject {{QStringLiteral("last_updated"), 0},
                                      {QStringLiteral("ttl"), 0},
                                      {QStringLiteral("version"), QStringLiteral("2.3")},
                                      {QStringLiteral("data"), QJsonObject {{QStringLiteral("feeds"), feeds}}}});
}

/** A reply driven as the Manager drives it. */
class BenchLocationReply : public LocationReply
{
public:
    using LocationReply::LocationReply;
    using Reply::setPendingQueryCount;
};

int messageCount = 0;
void countMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
    ++messageCount;
}

/** A location query of the backend around @p point, until its reply finished; the results found. */
int queryGbfs(const GBFSBackend &backend, const QPointF &point, QNetworkAccessManager *nam)
{
    Location loc;
    loc.setCoordinate(float(point.y()), float(point.x()));
    LocationRequest request(loc);
    request.setTypes(Location::RentedVehicleStation | Location::RentedVehicle);
    request.setMaximumDistance(100000);
    BenchLocationReply reply(request, nullptr);
    QEventLoop loop;
    QObject::connect(&reply, &Reply::finished, &loop, &QEventLoop::quit);
    reply.setPendingQueryCount(backend.queryLocation(request, &reply, nam) ? 1 : 0);
    loop.exec();
    return int(reply.result().size());
}

} // namespace

int main(int argc, char **argv)
{
    Bench::Application app(argc, argv);

    const QString fixtures = Bench::fixtureDirectory(argc, argv, "<fixture directory> [runs] [file name part]");
    if (fixtures.isEmpty()) {
        return 1;
    }
    const int runs = Bench::countArgument(argc, argv, 2, 21);
    const QString only = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();

    // Parsers log what they do not know; that is counted, not printed on every run.
    qInstallMessageHandler(countMessage);
    std::vector<Result> results;
    for (const auto &c : makeCases()) {
        if (!c.file.contains(only)) {
            continue;
        }
        auto body = Bench::readFile(fixtures + QLatin1Char('/') + c.family + QLatin1Char('/') + c.file);
        if (body.isEmpty()) {
            continue;
        }
        if (c.wrap) {
            body = c.wrap(body);
        }
        const auto bare = c.floor == Floor::Json ? bareJson : bareXml;
        Result r {c.family, c.file, body.size()};
        r.results = c.parse(body);
        std::tie(r.floorNs, r.parseNs) = Bench::medianPairNs(
            runs, [&]() { bare(body); }, [&]() { c.parse(body); });
        r.floorPeak = Bench::peakOf([&]() { bare(body); });
        r.parsePeak = Bench::peakOf([&]() { c.parse(body); });
        results.push_back(r);
    }

    // GBFS: the feeds stored in the backend's cache as the job leaves them, then one location query.
    // Nothing may be downloaded.
    GBFSBackend gbfs;
    QNetworkAccessManager nam;
    int downloads = 0;
    QObject::connect(&nam, &QNetworkAccessManager::finished, &nam, [&downloads]() { ++downloads; });
    for (const auto &system : gbfsSystems()) {
        if (!system.name.contains(only)) {
            continue;
        }
        const QString systemId = QStringLiteral("bench-") + system.name;
        GBFSFeedCache cache(systemId);
        std::vector<QString> cached;
        qint64 bytes = 0;
        bool complete = true;
        for (const auto &[type, file] : system.feeds) {
            const auto doc = QJsonDocument::fromJson(Bench::readFile(fixtures + QStringLiteral("/gbfs/") + file));
            complete = complete && !doc.isNull();
            cache.store(type, doc);
            cached.push_back(cache.feedFilePath(type));
        }
        cache.store(GBFS::Discovery, discoveryOf(system));
        cached.push_back(cache.feedFilePath(GBFS::Discovery));
        if (!complete) {
            continue;
        }
        GBFSService service;
        service.systemId = systemId;
        service.discoveryUrl = QUrl(QStringLiteral("https://gbfs.invalid/%1/gbfs.json").arg(system.name));
        service.boudingBox = QRectF(-180.0, -90.0, 360.0, 180.0);
        GBFSServiceRepository::services() = {service};

        // The station or vehicle nearest to the first one listed: the middle of the system's area.
        const auto stations = GBFS::dataValue(cache.load(GBFS::StationInformation), QLatin1String("stations"));
        const auto first = stations.toArray().at(0).toObject();
        const QPointF point(GBFS::longitude(first), GBFS::latitude(first));

        const auto decodeCached = [&cached, &bytes]() {
            bytes = 0;
            for (const auto &path : cached) {
                QFile file(path);
                if (file.open(QFile::ReadOnly)) {
                    const auto data = file.readAll();
                    bytes += data.size();
                    bareJson(data);
                }
            }
        };
        Result r {QStringLiteral("gbfs"), system.name + QStringLiteral(" (system)"), 0};
        r.results = queryGbfs(gbfs, point, &nam);
        std::tie(r.floorNs, r.parseNs) =
            Bench::medianPairNs(runs, decodeCached, [&]() { queryGbfs(gbfs, point, &nam); });
        r.floorPeak = Bench::peakOf(decodeCached);
        r.parsePeak = Bench::peakOf([&]() { queryGbfs(gbfs, point, &nam); });
        r.bytes = bytes;
        results.push_back(r);
    }

    qInstallMessageHandler(nullptr);
    if (downloads > 0) {
        std::fprintf(stderr, "the GBFS backend tried %d downloads\n", downloads);
        return 1;
    }

    std::printf("Parsers of the open interfaces against the bare JSON or XML pass, median of at least %d runs each, "
                "timed in turns\n",
                runs);
    std::printf("%-12s %-46s %8s %6s %10s %10s %6s %10s %10s\n", "family", "file", "bytes", "items", "floor us",
                "parse us", "ratio", "floor KiB", "parse KiB");
    QString family;
    double familyFloor = 0.0;
    double familyParse = 0.0;
    double allFloor = 0.0;
    double allParse = 0.0;
    long long familyPeak = 0;
    const auto printFamily = [&]() {
        if (!family.isEmpty()) {
            std::printf("%-12s %-46s %8s %6s %10.1f %10.1f %6.2f %10s %10.0f\n", qPrintable(family), "total", "", "",
                        familyFloor / 1e3, familyParse / 1e3, familyParse / familyFloor, "", Bench::toKiB(familyPeak));
        }
    };
    bool met = true;
    for (const auto &r : results) {
        if (r.family != family) {
            printFamily();
            family = r.family;
            familyFloor = familyParse = 0.0;
            familyPeak = 0;
        }
        const double ratio = r.parseNs / r.floorNs;
        std::printf("%-12s %-46s %8lld %6d %10.1f %10.1f %6.2f %10.0f %10.0f\n", qPrintable(r.family),
                    qPrintable(r.name), r.bytes, r.results, r.floorNs / 1e3, r.parseNs / 1e3, ratio,
                    Bench::toKiB(r.floorPeak), Bench::toKiB(r.parsePeak));
        familyFloor += r.floorNs;
        familyParse += r.parseNs;
        allFloor += r.floorNs;
        allParse += r.parseNs;
        familyPeak = std::max(familyPeak, r.parsePeak);
    }
    printFamily();
    for (const auto &r : results) {
        met = met && r.parseNs <= 2.0 * r.floorNs;
    }
    std::printf("all %-54s %10.1f %10.1f %6.2f\n", "", allFloor / 1e3, allParse / 1e3, allParse / allFloor);
    std::printf("goal (every file at most 2x): %s; %d log messages\n", met ? "met" : "missed", messageCount);
    if (!Bench::heapTracked()) {
        std::printf("(peak heap not measured on this platform)\n");
    }
    return 0;
}
