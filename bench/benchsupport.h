#ifndef VELMORA_BENCHSUPPORT_H
#define VELMORA_BENCHSUPPORT_H

// Shared by the benchmark programs: wall-clock timing, medians, the peak of heap memory in use, and a
// scratch environment. Include it in one source file of a program only: it replaces the program's
// allocation functions (glibc) to follow the heap.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace Bench {

namespace Heap {
// Followed only while a HeapPeak lives: the counting must not slow down what is timed.
inline std::atomic<bool> enabled {false};
inline std::atomic<long long> live {0};
inline std::atomic<long long> peak {0};
inline std::atomic<unsigned long> allocations {0};

inline void add(void *p)
{
#ifdef __GLIBC__
    if (p && enabled.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1);
        const auto size = static_cast<long long>(malloc_usable_size(p));
        const long long now = live.fetch_add(size) + size;
        long long seen = peak.load(std::memory_order_relaxed);
        while (now > seen && !peak.compare_exchange_weak(seen, now)) { }
    }
#else
    (void)p;
#endif
}

inline void remove(void *p)
{
#ifdef __GLIBC__
    if (p && enabled.load(std::memory_order_relaxed)) {
        live.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    }
#else
    (void)p;
#endif
}
} // namespace Heap

/** Whether the heap is followed at all (glibc only). */
inline bool heapTracked()
{
#ifdef __GLIBC__
    return true;
#else
    return false;
#endif
}

/** Follows the heap while it lives: the peak of bytes in use above what was in use when it was made (blocks
 *  freed meanwhile count down, whenever they were allocated), and the number of allocations. One at a time.
 */
class HeapWatch
{
public:
    HeapWatch()
    {
        Heap::live.store(0);
        Heap::peak.store(0);
        Heap::allocations.store(0);
        Heap::enabled.store(true);
    }
    ~HeapWatch() { Heap::enabled.store(false); }
    long long peakBytes() const { return Heap::peak.load(); }
    unsigned long allocations() const { return Heap::allocations.load(); }

    HeapWatch(const HeapWatch &) = delete;
    HeapWatch &operator=(const HeapWatch &) = delete;
};

using Clock = std::chrono::steady_clock;

/** Nanoseconds one call of @p f takes. */
template<typename F>
double timeNs(F &&f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

inline double median(std::vector<double> values)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

/** The median time of @p runs calls of @p f, after one call to warm up. */
template<typename F>
double medianNs(int runs, F &&f)
{
    f();
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        times.push_back(timeNs(f));
    }
    return median(std::move(times));
}

/** The median times of @p floor and of @p work, timed in turns so that both meet the same load of a shared
 *  machine: at least @p runs of each, and until both together took 50 ms. One call of each warms up.
 */
template<typename F, typename G>
std::pair<double, double> medianPairNs(int runs, F &&floor, G &&work)
{
    floor();
    work();
    std::vector<double> floorTimes;
    std::vector<double> workTimes;
    double spent = 0.0;
    while (int(floorTimes.size()) < runs || spent < 5e7) {
        floorTimes.push_back(timeNs(floor));
        workTimes.push_back(timeNs(work));
        spent += floorTimes.back() + workTimes.back();
    }
    return {median(std::move(floorTimes)), median(std::move(workTimes))};
}

/** Points the home, cache, data and config directories at @p dir, before the application object exists,
 *  so that the caches and histories the library writes never touch the user's own.
 */
inline void isolateEnvironment(const QTemporaryDir &dir)
{
    const QByteArray root = QFile::encodeName(dir.path());
    for (const char *sub : {"cache", "data", "config"}) {
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    }
    qputenv("HOME", root);
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qunsetenv("VELMORA_LOG_DIR");
}

/** The application object of a benchmark program, in a scratch environment (isolateEnvironment()) that goes
 *  away with it.
 */
class Application
{
public:
    Application(int &argc, char **argv)
        : m_isolated(isolate(m_home))
        , m_app(argc, argv)
    { }

private:
    static bool isolate(const QTemporaryDir &dir)
    {
        isolateEnvironment(dir);
        return true;
    }

    QTemporaryDir m_home;
    bool m_isolated;
    QCoreApplication m_app;
};

/** The bare XML pass, the floor of the XML parsers: the number of tokens a QXmlStreamReader reads from @p body up
 *  to its end or its first error.
 */
inline qsizetype readXmlTokens(const QByteArray &body)
{
    QXmlStreamReader reader(body);
    qsizetype tokens = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        ++tokens;
    }
    return tokens;
}

/** The peak of heap memory in use during one call of @p f, in bytes (HeapWatch). */
template<typename F>
long long peakOf(F &&f)
{
    HeapWatch heap;
    f();
    return heap.peakBytes();
}

/** The recorded answers: the directory named by the first argument, else the shared fixtures beside the source
 *  tree; empty, with the usage printed, when that is no directory.
 */
inline QString fixtureDirectory(int argc, char **argv, const char *usage)
{
    QString fixtures = QStringLiteral(VELMORA_BENCH_FIXTURES);
    if (argc > 1 && argv[1][0] != '\0') {
        fixtures = QString::fromLocal8Bit(argv[1]);
    }
    if (fixtures.isEmpty() || !QFileInfo(fixtures).isDir()) {
        std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
        return {};
    }
    return fixtures;
}

/** @p argv[@p index] as a number of at least 1, or @p fallback when it is not given. */
inline int countArgument(int argc, char **argv, int index, int fallback)
{
    return argc > index ? std::max(1, std::atoi(argv[index])) : fallback;
}

/** The file contents, or an empty array (with a message) when it cannot be read. */
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QFile::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return {};
    }
    return file.readAll();
}

inline double toMs(double ns)
{
    return ns / 1e6;
}

inline double toKiB(long long bytes)
{
    return static_cast<double>(bytes) / 1024.0;
}

} // namespace Bench

// Every allocation of the process passes here: operator new directly, Qt's containers through malloc.
void *operator new(std::size_t size)
{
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
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *p, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void __libc_free(void *p);

void *malloc(size_t size)
{
    void *p = __libc_malloc(size);
    Bench::Heap::add(p);
    return p;
}

void *calloc(size_t count, size_t size)
{
    void *p = __libc_calloc(count, size);
    Bench::Heap::add(p);
    return p;
}

void *realloc(void *p, size_t size)
{
    Bench::Heap::remove(p);
    void *q = __libc_realloc(p, size);
    // A failed realloc leaves the old block in place.
    Bench::Heap::add(q ? q : (size ? p : nullptr));
    return q;
}

void *memalign(size_t alignment, size_t size)
{
    void *p = __libc_memalign(alignment, size);
    Bench::Heap::add(p);
    return p;
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void **result, size_t alignment, size_t size)
{
    void *p = memalign(alignment, size);
    if (!p) {
        return ENOMEM;
    }
    *result = p;
    return 0;
}

void free(void *p)
{
    Bench::Heap::remove(p);
    __libc_free(p);
}
}
#endif

#endif // VELMORA_BENCHSUPPORT_H
