// Times the start of the library: constructing a Manager and loading every embedded network configuration
// (Manager::backends() triggers the load), against the floor of only reading and JSON-decoding the same
// files.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-bench --target bench_startup
//   build-bench/bench/bench_startup [runs] [directory]
//
// With a directory, its *.json files are measured in addition to the embedded ones, as if they were
// embedded: they are packed into a resource bundle (Qt's rcc) under the same path. The goal: start-up at
// most three times the floor.

#include "benchsupport.h"

#include <manager.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLibraryInfo>
#include <QProcess>
#include <QResource>
#include <QStandardPaths>

#include <cstdio>

using namespace Velmora;

namespace {

const QString networksPath = QStringLiteral(":/org.zanthe.velmora/networks");

int messageCount = 0;

/** The loader warns about options no backend has; counted, not printed on every run. */
void countMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
    ++messageCount;
}

/** Packs the *.json files of @p directory into a resource bundle below @p work and registers it under the
 *  networks path. Returns the number of files, or -1.
 */
int registerDirectory(const QString &directory, const QString &work)
{
    QStringList entries;
    QDirIterator it(directory, {QStringLiteral("*.json")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        entries.push_back(QStringLiteral("<file alias=\"%1\">%2</file>")
                              .arg(it.fileName().toHtmlEscaped(), it.fileInfo().absoluteFilePath().toHtmlEscaped()));
    }
    if (entries.isEmpty()) {
        std::fprintf(stderr, "no *.json files in %s\n", qPrintable(directory));
        return -1;
    }

    const QString qrc = work + QStringLiteral("/networks.qrc");
    QFile file(qrc);
    if (!file.open(QFile::WriteOnly)) {
        return -1;
    }
    file.write("<RCC><qresource prefix=\"/org.zanthe.velmora/networks\">\n");
    file.write(entries.join(QLatin1Char('\n')).toUtf8());
    file.write("\n</qresource></RCC>\n");
    file.close();

    QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/rcc");
    if (!QFileInfo::exists(rcc)) {
        rcc = QStandardPaths::findExecutable(QStringLiteral("rcc"));
    }
    const QString bundle = work + QStringLiteral("/networks.rcc");
    QProcess process;
    process.start(rcc, {QStringLiteral("--binary"), QStringLiteral("-o"), bundle, qrc});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        std::fprintf(stderr, "rcc failed: %s\n", qPrintable(QString::fromLocal8Bit(process.readAllStandardError())));
        return -1;
    }
    if (!QResource::registerResource(bundle)) {
        std::fprintf(stderr, "cannot register %s\n", qPrintable(bundle));
        return -1;
    }
    return int(entries.size());
}

/** Reads and decodes every configuration file the loader would read; the number of files and bytes. */
void readAll(int &files, qint64 &bytes)
{
    files = 0;
    bytes = 0;
    QDirIterator it(networksPath, {QStringLiteral("*.json")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        QFile file(it.filePath());
        if (!file.open(QFile::ReadOnly)) {
            continue;
        }
        const auto data = file.readAll();
        const auto doc = QJsonDocument::fromJson(data);
        if (!doc.isObject()) {
            std::fprintf(stderr, "%s is no JSON object\n", qPrintable(it.fileName()));
        }
        ++files;
        bytes += data.size();
    }
}

} // namespace

int main(int argc, char **argv)
{
    Bench::Application app(argc, argv);

    const int runs = Bench::countArgument(argc, argv, 1, 21);
    QTemporaryDir work;
    if (argc > 2) {
        const int packed = registerDirectory(QString::fromLocal8Bit(argv[2]), work.path());
        if (packed < 0) {
            return 1;
        }
        std::printf("%d configuration files of %s packed as embedded resources\n", packed, argv[2]);
    }

    int files = 0;
    qint64 bytes = 0;

    qInstallMessageHandler(countMessage);
    std::size_t backends = 0;
    std::vector<double> floors;
    std::vector<double> construct;
    std::vector<double> load;
    std::vector<double> total;
    // The floor and the start-up in turns, so that both meet the same load of a shared machine.
    for (int r = 0; r <= runs; ++r) {
        const double f = Bench::timeNs([&]() { readAll(files, bytes); });
        Manager *manager = nullptr;
        const double c = Bench::timeNs([&]() { manager = new Manager; });
        const double l = Bench::timeNs([&]() { backends = manager->backends().size(); });
        delete manager;
        // The first run warms up.
        if (r > 0) {
            floors.push_back(f);
            construct.push_back(c);
            load.push_back(l);
            total.push_back(c + l);
        }
    }
    const double floor = Bench::median(floors);
    long long peak = 0;
    {
        Bench::HeapWatch heap;
        Manager manager;
        manager.backends();
        peak = heap.peakBytes();
    }
    qInstallMessageHandler(nullptr);

    const double startup = Bench::median(total);
    std::printf("Start-up with %d configuration files (%.1f KiB), median of %d runs, timed in turns\n", files,
                double(bytes) / 1024.0, runs);
    std::printf("  read and decode only: %8.3f ms (floor)\n", Bench::toMs(floor));
    std::printf("  Manager constructed:  %8.3f ms\n", Bench::toMs(Bench::median(construct)));
    std::printf("  configurations loaded:%8.3f ms (%zu backends)\n", Bench::toMs(Bench::median(load)), backends);
    std::printf("  start-up in all:      %8.3f ms, %.2fx the floor (goal at most 3x: %s)\n", Bench::toMs(startup),
                startup / floor, startup <= 3.0 * floor ? "met" : "missed");
    std::printf("  peak heap during start-up: %.0f KiB; %d log messages per start-up\n", Bench::toKiB(peak),
                messageCount / (runs + 2));
    return 0;
}
