// Times the reading of recorded on-board portal answers (train Wi-Fi) against the bare JSON decode of the same
// bytes.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-bench --target bench_onboard
//   build-bench/bench/bench_onboard [fixture directory] [runs]
//
// The directory holds onboard/iceportal-status.json and onboard/iceportal-trip.json; by default the shared
// fixtures beside the source tree. The answers go through the embedded configuration of the ICE portal as the
// backend reads them off the network: JSON decode, then the portal's extraction script in the sandboxed
// script engine, then the journey's own conversion. For each answer: the median time of that whole read next
// to the median time of only QJsonDocument::fromJson, their ratio, and the peak of heap memory in use during
// one of each. The goal: at most twice the decode.

#include "benchsupport.h"

#include <journey.h>
#include <journeysection.h>
#include <onboardstatusmanager.h>
#include <restonboardbackend.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <tuple>

using namespace Velmora;

namespace {

int messageCount = 0;
void countMessage(QtMsgType, const QMessageLogContext &, const QString &)
{
    ++messageCount;
}

/** The decoded answer as the backend hands it on: an object or an array, an empty object for no JSON. */
QJsonValue decode(const QByteArray &body)
{
    const auto doc = QJsonDocument::fromJson(body);
    if (doc.isArray()) {
        return doc.array();
    }
    return doc.object();
}

} // namespace

int main(int argc, char **argv)
{
    Bench::Application app(argc, argv);

    const QString fixtures = Bench::fixtureDirectory(argc, argv, "<fixture directory> [runs]");
    if (fixtures.isEmpty()) {
        return 1;
    }
    const int runs = Bench::countArgument(argc, argv, 2, 21);

    auto created = OnboardStatusManager::createBackend(QStringLiteral("deutschebahn-ice"));
    auto *backend = qobject_cast<RestOnboardBackend *>(created.get());
    if (!backend) {
        std::fprintf(stderr, "no embedded configuration of the ICE portal\n");
        return 1;
    }

    struct Case
    {
        const char *file;
        const char *operation;
        /** The answer read as the backend does, in number of results (0 when nothing came out). */
        std::function<int(const QByteArray &)> read;
    };
    const Case cases[] = {
        {"iceportal-status.json", "position",
         [backend](const QByteArray &body) {
             return std::isnan(backend->parsePositionData(decode(body)).latitude) ? 0 : 1;
         }},
        {"iceportal-trip.json", "journey",
         [backend](const QByteArray &body) {
             const auto journey = backend->parseJourneyData(decode(body));
             return journey.sections().empty() ? 0 : int(journey.sections().front().intermediateStops().size() + 2);
         }},
    };

    // Script warnings are counted, not printed on every run.
    qInstallMessageHandler(countMessage);
    std::printf("On-board portal answers against QJsonDocument::fromJson, median of at least %d runs each, timed in "
                "turns\n",
                runs);
    std::printf("%-24s %-9s %8s %6s %10s %10s %6s %10s %10s\n", "file", "operation", "bytes", "items", "decode us",
                "read us", "ratio", "decode KiB", "read KiB");
    bool met = true;
    for (const auto &c : cases) {
        const auto body = Bench::readFile(fixtures + QStringLiteral("/onboard/") + QLatin1String(c.file));
        if (body.isEmpty()) {
            return 1;
        }
        const int items = c.read(body);
        const auto [floorNs, readNs] = Bench::medianPairNs(
            runs, [&body]() { decode(body); }, [&c, &body]() { c.read(body); });
        const auto floorPeak = Bench::peakOf([&body]() { decode(body); });
        const auto readPeak = Bench::peakOf([&c, &body]() { c.read(body); });
        const double ratio = readNs / floorNs;
        met = met && ratio <= 2.0;
        std::printf("%-24s %-9s %8lld %6d %10.1f %10.1f %6.2f %10.0f %10.0f\n", c.file, c.operation,
                    static_cast<long long>(body.size()), items, floorNs / 1e3, readNs / 1e3, ratio,
                    Bench::toKiB(floorPeak), Bench::toKiB(readPeak));
    }
    qInstallMessageHandler(nullptr);
    std::printf("goal (every answer at most 2x): %s; %d log messages\n", met ? "met" : "missed", messageCount);
    if (!Bench::heapTracked()) {
        std::printf("(peak heap not measured on this platform)\n");
    }
    return 0;
}
