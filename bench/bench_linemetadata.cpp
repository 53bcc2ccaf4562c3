// Times LineMetaData::find and checks that a lookup does not allocate.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-bench --target
//   bench_linemetadata build-bench/bench/bench_linemetadata [runs]
//
// Prints the median time per lookup over several runs of a fixed mix of places (inside Berlin, Munich and
// Brandenburg, and places without any entry) and names (known lines, spelling variants and unknown names).
// Exits with status 1 when lookups allocated memory.

#include "benchsupport.h"

#include <line.h>
#include <linemetadata.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Velmora;

namespace {
struct Query
{
    double latitude;
    double longitude;
    QString name;
    Line::Mode mode;
};

std::vector<Query> makeQueries()
{
    struct Place
    {
        double latitude;
        double longitude;
    };
    const Place places[] = {
        {52.5219, 13.4132}, // Berlin, Alexanderplatz
        {52.5251, 13.3694}, // Berlin, main station
        {52.4, 13.05}, // Potsdam, inside the Berlin cells
        {53.5, 14.5}, // Brandenburg, only regional lines
        {48.1372, 11.5756}, // Munich
        {0.0, 0.0}, // nothing anywhere near
        {40.7128, -74.006}, // nothing
        {-33.8688, 151.2093}, // nothing
    };
    struct Name
    {
        const char16_t *name;
        Line::Mode mode;
    };
    const Name names[] = {
        {u"M4", Line::Tramway},
        {u"U2", Line::Tramway},
        {u"S5", Line::Train},
        {u"S 41", Line::RapidTransit},
        {u"RE1", Line::Train},
        {u"RB63", Line::LocalTrain},
        {u"U6", Line::Metro},
        {u"12", Line::Tramway},
        {u"FEX", Line::Unknown},
        {u"Bus 100", Line::Bus},
        {u"M4", Line::Bus},
        {u"S99", Line::RapidTransit},
        {u"ICE 1234", Line::LongDistanceTrain},
        {u"Tram M4", Line::Tramway},
        {u"X", Line::Unknown},
    };
    std::vector<Query> queries;
    for (const Place &p : places) {
        for (const Name &n : names) {
            queries.push_back({p.latitude, p.longitude, QString::fromUtf16(n.name), n.mode});
        }
    }
    return queries;
}
} // namespace

int main(int argc, char **argv)
{
    const unsigned long runs = Bench::countArgument(argc, argv, 1, 9);
    constexpr int repetitions = 2000;

    // A zero below only means something if the counter sees the allocations of Qt's containers.
    {
        const Bench::HeapWatch heap;
        const QString probe = QString::number(1234567890).repeated(8);
        if (heap.allocations() == 0 || probe.isEmpty()) {
            std::fprintf(stderr, "the allocation counter does not see QString's allocations\n");
            return 1;
        }
    }

    const std::vector<Query> queries = makeQueries();
    unsigned long found = 0;
    for (const Query &q : queries) {
        found += LineMetaData::find(q.latitude, q.longitude, q.name, q.mode).isNull() ? 0 : 1;
    }

    const auto lookUpAll = [&queries]() {
        unsigned long hits = 0;
        for (int r = 0; r < repetitions; ++r) {
            for (const Query &q : queries) {
                hits += LineMetaData::find(q.latitude, q.longitude, q.name, q.mode).isNull() ? 0 : 1;
            }
        }
        return hits;
    };

    std::vector<double> nsPerLookup;
    unsigned long hits = 0;
    for (unsigned long run = 0; run < runs; ++run) {
        const double ns = Bench::timeNs([&]() { hits += lookUpAll(); });
        nsPerLookup.push_back(ns / (double(repetitions) * double(queries.size())));
    }
    // Counted apart from the timed runs, which the counting would slow down.
    unsigned long allocated = 0;
    {
        const Bench::HeapWatch heap;
        hits += lookUpAll();
        allocated = heap.allocations();
    }
    if (hits != found * (runs + 1) * repetitions) {
        std::fprintf(stderr, "lookups gave different results when repeated\n");
        return 1;
    }

    std::sort(nsPerLookup.begin(), nsPerLookup.end());
    const double median = Bench::median(nsPerLookup);
    std::printf("LineMetaData::find: %zu queries (%lu found), %lu runs of %d repetitions\n", queries.size(), found,
                runs, repetitions);
    std::printf("  median %.1f ns per lookup (min %.1f, max %.1f)\n", median, nsPerLookup.front(), nsPerLookup.back());
    std::printf("  allocations during %d repetitions of the lookups: %lu\n", repetitions, allocated);
    if (allocated != 0) {
        std::fprintf(stderr, "lookups allocated memory\n");
        return 1;
    }
    return 0;
}
