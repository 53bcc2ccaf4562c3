// Times LineMetaData::find and checks that a lookup does not allocate.
//
//   bench_linemetadata [runs]
//
// Prints the median time per lookup over several runs of a fixed mix of places (inside Berlin, Munich and
// Brandenburg, and places without any entry) and names (known lines, spelling variants and unknown names).
// Exits with status 1 when lookups allocated memory.

#include <line.h>
#include <linemetadata.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<unsigned long> allocations {0};
}

// Every allocation of the process passes here: operator new directly, Qt's containers through malloc.
void *operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void *operator new[](std::size_t size)
{
    return operator new(size);
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete[](void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}

#ifdef __GLIBC__
// QString and the other Qt containers allocate with malloc, which operator new does not see.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void __libc_free(void *p);

void *malloc(size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void *realloc(void *p, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}

void free(void *p)
{
    __libc_free(p);
}
}
#endif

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
    const unsigned long runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    constexpr int repetitions = 2000;

    // A zero below only means something if the counter sees the allocations of Qt's containers.
    {
        const unsigned long before = allocations.load(std::memory_order_relaxed);
        const QString probe = QString::number(1234567890).repeated(8);
        if (allocations.load(std::memory_order_relaxed) == before || probe.isEmpty()) {
            std::fprintf(stderr, "the allocation counter does not see QString's allocations\n");
            return 1;
        }
    }

    const std::vector<Query> queries = makeQueries();
    unsigned long found = 0;
    for (const Query &q : queries) {
        found += LineMetaData::find(q.latitude, q.longitude, q.name, q.mode).isNull() ? 0 : 1;
    }

    std::vector<double> nsPerLookup;
    unsigned long allocated = 0;
    unsigned long hits = 0;
    for (unsigned long run = 0; run < runs; ++run) {
        const unsigned long before = allocations.load(std::memory_order_relaxed);
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < repetitions; ++r) {
            for (const Query &q : queries) {
                hits += LineMetaData::find(q.latitude, q.longitude, q.name, q.mode).isNull() ? 0 : 1;
            }
        }
        const auto end = std::chrono::steady_clock::now();
        allocated += allocations.load(std::memory_order_relaxed) - before;
        const double ns = std::chrono::duration<double, std::nano>(end - start).count();
        nsPerLookup.push_back(ns / (double(repetitions) * double(queries.size())));
    }
    if (hits != found * runs * repetitions) {
        std::fprintf(stderr, "lookups gave different results when repeated\n");
        return 1;
    }

    std::sort(nsPerLookup.begin(), nsPerLookup.end());
    const double median = nsPerLookup[nsPerLookup.size() / 2];
    std::printf("LineMetaData::find: %zu queries (%lu found), %lu runs of %d repetitions\n", queries.size(), found,
                runs, repetitions);
    std::printf("  median %.1f ns per lookup (min %.1f, max %.1f)\n", median, nsPerLookup.front(), nsPerLookup.back());
    std::printf("  allocations during timed lookups: %lu\n", allocated);
    if (allocated != 0) {
        std::fprintf(stderr, "lookups allocated memory\n");
        return 1;
    }
    return 0;
}
