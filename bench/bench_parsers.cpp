// Times the HAFAS mgate, HAFAS query and EFA XML parsers on recorded answers against the bare decode of the
// same bytes.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-bench --target bench_parsers
//   build-bench/bench/bench_parsers <fixtures directory> [runs] [part of file names]
//
// The directory holds hafas-mgate/*.json (the "res" object of one service result each, wrapped here into a
// whole answer; error-*.json are whole answers), hafas-query/*.xml (station boards) and efa/*.xml. For every
// file it prints the median time of the full parse operation next to the median time of the bare decode
// (QJsonDocument::fromJson for mgate, a QXmlStreamReader pass over every token of the document the parser
// reads for the XML answers), their ratio, the peak of heap memory in use during one full parse, and the
// allocations of one parse and of one decode; then the totals and the peak resident size of the process.
// The goals: mgate at most 1.5 times the decode, HAFAS query and EFA at most 2 times. With a part of file
// names only the files whose names contain it are run, for profiling.

#include "benchsupport.h"

#include <efaxmlparser.h>
#include <hafasmgateparser.h>
#include <hafasqueryparser.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/resource.h>

using namespace Velmora;

namespace {

using Bench::Clock;

struct Figures
{
    QString name;
    qsizetype bytes = 0;
    double parseUs = 0;
    double decodeUs = 0;
    long long peakHeap = 0;
    long long parseAllocations = 0;
    long long decodeAllocations = 0;
};

/** The time of one call of @p work in microseconds. */
double measure(const std::function<void()> &work, int repetitions)
{
    const auto start = Clock::now();
    for (int i = 0; i < repetitions; ++i) {
        work();
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / repetitions;
}

/** Median times of one call of @p parse and of @p decode over @p runs samples of enough repetitions to last
 *  about 20 ms each. The samples of the two alternate, so that a change in the machine's load hits both.
 */
void measurePair(const std::function<void()> &parse, const std::function<void()> &decode, int runs, Figures &f)
{
    const auto repetitions = [](const std::function<void()> &work) {
        return std::max(1, int(20000.0 / std::max(measure(work, 1), 1.0)));
    };
    const int parseRepetitions = repetitions(parse);
    const int decodeRepetitions = repetitions(decode);
    std::vector<double> parseSamples;
    std::vector<double> decodeSamples;
    for (int run = 0; run < runs; ++run) {
        parseSamples.push_back(measure(parse, parseRepetitions));
        decodeSamples.push_back(measure(decode, decodeRepetitions));
    }
    f.parseUs = Bench::median(std::move(parseSamples));
    f.decodeUs = Bench::median(std::move(decodeSamples));
}

/** The most heap memory in use at once during @p work, above what was in use before, and the number of
 *  allocations it made; -1 for both where the heap is not followed.
 */
std::pair<long long, long long> heapUse(const std::function<void()> &work)
{
    if (!Bench::heapTracked()) {
        work();
        return {-1, -1};
    }
    Bench::HeapWatch heap;
    work();
    return {heap.peakBytes(), static_cast<long long>(heap.allocations())};
}

/** The figures of one file called @p name of @p bytes: times, peak heap and allocations. */
Figures measureFile(const QString &name, qsizetype bytes, const std::function<void()> &parse,
                    const std::function<void()> &decode, int runs)
{
    Figures f;
    f.name = name;
    f.bytes = bytes;
    measurePair(parse, decode, runs, f);
    std::tie(f.peakHeap, f.parseAllocations) = heapUse(parse);
    f.decodeAllocations = heapUse(decode).second;
    return f;
}

/** Prints the table and returns false when the total ratio misses @p goal. */
bool report(const char *title, const char *floor, const std::vector<Figures> &figures, double goal)
{
    std::printf("\n%s: full parse against %s\n", title, floor);
    std::printf("  %-56s %9s %11s %11s %6s %12s %15s\n", "file", "bytes", "parse us", "decode us", "ratio",
                "peak heap KB", "allocations");
    Figures total;
    for (const auto &f : figures) {
        std::printf("  %-56s %9lld %11.1f %11.1f %6.2f %12.1f %7lld/%-7lld\n", qPrintable(f.name),
                    static_cast<long long>(f.bytes), f.parseUs, f.decodeUs, f.parseUs / f.decodeUs, f.peakHeap / 1024.0,
                    f.parseAllocations, f.decodeAllocations);
        total.bytes += f.bytes;
        total.parseUs += f.parseUs;
        total.decodeUs += f.decodeUs;
        total.peakHeap = std::max(total.peakHeap, f.peakHeap);
        total.parseAllocations += f.parseAllocations;
        total.decodeAllocations += f.decodeAllocations;
    }
    if (figures.empty()) {
        return true;
    }
    const double ratio = total.parseUs / total.decodeUs;
    std::printf("  %-56s %9lld %11.1f %11.1f %6.2f %12.1f %7lld/%-7lld\n", "total (peak: largest of one parse)",
                static_cast<long long>(total.bytes), total.parseUs, total.decodeUs, ratio, total.peakHeap / 1024.0,
                total.parseAllocations, total.decodeAllocations);
    std::printf("  goal: at most %.1fx the decode: %s\n", goal, ratio <= goal ? "met" : "MISSED");
    return ratio <= goal;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(2);
    }
    return file.readAll();
}

QString fileFilter;

QStringList filesIn(const QDir &dir, const QString &pattern)
{
    const auto files = dir.entryList({pattern}, QDir::Files, QDir::Name).filter(fileFilter);
    if (files.isEmpty() && fileFilter.isEmpty()) {
        std::fprintf(stderr, "no %s in %s\n", qPrintable(pattern), qPrintable(dir.path()));
        std::exit(2);
    }
    return files;
}

// The product table of the VBB/DB-like test networks, sorted by bit value.
const HafasLineModeMapEntry mgateLineModes[] = {
    {1, Line::RapidTransit},
    {2, Line::Metro},
    {4, Line::Tramway},
    {8, Line::Bus},
    {16, Line::Ferry},
    {32, Line::Train},
    {64, Line::LongDistanceTrain},
    {128, Line::LocalTrain},
};

std::vector<Figures> benchMgate(const QDir &dir, int runs)
{
    HafasMgateParser parser;
    parser.setLocationIdentifierTypes(QStringLiteral("de_bench"), QStringLiteral("uic"));
    parser.setLineModeMap(mgateLineModes, std::size(mgateLineModes));
    parser.setStandardLocationIdentfierCountries({80, 81, 85});

    std::vector<Figures> figures;
    for (const auto &fileName : filesIn(dir, QStringLiteral("*.json"))) {
        QByteArray body = readFile(dir.filePath(fileName));
        QString method;
        if (fileName.startsWith(QLatin1String("error-"))) {
            method = QJsonDocument::fromJson(body)[QLatin1String("svcResL")][0][QLatin1String("meth")].toString();
        } else {
            method = fileName.contains(QLatin1String("journey")) ? QStringLiteral("TripSearch")
                : fileName.contains(QLatin1String("departures")) || fileName.contains(QLatin1String("arrivals"))
                ? QStringLiteral("StationBoard")
                : QStringLiteral("LocGeoPos");
            body = "{\"svcResL\":[{\"meth\":\"" + method.toUtf8() + "\",\"err\":\"OK\",\"res\":" + body + "}]}";
        }

        std::size_t results = 0;
        std::function<void()> parse;
        if (method == QLatin1String("TripSearch")) {
            parse = [&]() {
                results += parser.parseJourneys(body).size();
            };
        } else if (method == QLatin1String("StationBoard")) {
            parse = [&]() {
                results += parser.parseDepartures(body).size();
            };
        } else {
            parse = [&]() {
                results += parser.parseLocations(body).size();
            };
        }
        bool objects = true;
        const auto decode = [&]() {
            objects = QJsonDocument::fromJson(body).isObject() && objects;
        };

        figures.push_back(
            measureFile(fileName + QLatin1String(" (") + method + QLatin1Char(')'), body.size(), parse, decode, runs));
        if (!objects) {
            std::fprintf(stderr, "%s is not a JSON object\n", qPrintable(fileName));
            std::exit(2);
        }
    }
    return figures;
}

// The product classes of the DB-like query networks, sorted by bit value.
const HafasLineModeMapEntry queryLineModes[] = {
    {1, Line::LongDistanceTrain},
    {2, Line::LongDistanceTrain},
    {4, Line::LocalTrain},
    {8, Line::LocalTrain},
    {16, Line::RapidTransit},
    {32, Line::Bus},
    {64, Line::Ferry},
    {128, Line::Metro},
    {256, Line::Tramway},
};

std::vector<Figures> benchHafasQuery(const QDir &dir, int runs)
{
    HafasQueryParser parser;
    parser.setLocationIdentifierTypes(QStringLiteral("de_bench"), QStringLiteral("ibnr"));
    parser.setLineModeMap(queryLineModes, std::size(queryLineModes));
    parser.setStandardLocationIdentfierCountries({80, 81});

    std::vector<Figures> figures;
    for (const auto &fileName : filesIn(dir, QStringLiteral("*.xml"))) {
        const QByteArray body = readFile(dir.filePath(fileName));
        // A bare run of <Journey> elements is read inside a root element: the floor reads that document too.
        const QByteArray document =
            body.startsWith("<Journey") ? QByteArray("<dummyRoot>" + body + "</dummyRoot>") : body;
        std::size_t results = 0;
        const auto parse = [&]() {
            results += parser.parseStationBoardResponse(body, false).size();
        };
        qsizetype tokens = 0;
        const auto decode = [&]() {
            tokens += Bench::readXmlTokens(document);
        };

        figures.push_back(measureFile(fileName + QLatin1String(" (station board)"), body.size(), parse, decode, runs));
    }
    return figures;
}

std::vector<Figures> benchEfa(const QDir &dir, int runs)
{
    std::vector<Figures> figures;
    for (const auto &fileName : filesIn(dir, QStringLiteral("*.xml"))) {
        const QByteArray body = readFile(dir.filePath(fileName));
        std::size_t results = 0;
        // The backend makes a parser per answer, so that is part of the cost.
        std::function<void()> parse;
        const char *operation = "stop finder";
        if (fileName.contains(QLatin1String("trip"))) {
            operation = "trip";
            parse = [&]() {
                results += EfaXmlParser().parseTripResponse(body).size();
            };
        } else if (fileName.contains(QLatin1String("departures"))) {
            operation = "departures";
            parse = [&]() {
                results += EfaXmlParser().parseDmResponse(body).size();
            };
        } else {
            parse = [&]() {
                results += EfaXmlParser().parseStopFinderResponse(body).size();
            };
        }
        qsizetype tokens = 0;
        const auto decode = [&]() {
            tokens += Bench::readXmlTokens(body);
        };

        figures.push_back(measureFile(fileName + QLatin1String(" (") + QLatin1String(operation) + QLatin1Char(')'),
                                      body.size(), parse, decode, runs));
    }
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <fixtures directory with hafas-mgate/, hafas-query/ and efa/> [runs]\n",
                     argv[0]);
        return 2;
    }
    const QDir fixtures(QFile::decodeName(argv[1]));
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
    fileFilter = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    // The parsers warn about data they cannot use; printing that would be timed too.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    const bool mgateMet = report("HAFAS mgate", "QJsonDocument::fromJson",
                                 benchMgate(QDir(fixtures.filePath(QStringLiteral("hafas-mgate"))), runs), 1.5);
    const bool queryMet = report("HAFAS query station boards", "a QXmlStreamReader pass",
                                 benchHafasQuery(QDir(fixtures.filePath(QStringLiteral("hafas-query"))), runs), 2.0);
    const bool efaMet = report("EFA XML", "a QXmlStreamReader pass",
                               benchEfa(QDir(fixtures.filePath(QStringLiteral("efa"))), runs), 2.0);

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\npeak resident size of the process: %.1f MB\n", usage.ru_maxrss / 1024.0);
    return mgateMet && queryMet && efaMet ? 0 : 1;
}
