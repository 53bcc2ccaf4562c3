// The on-board portal answers as the extraction scripts get them: every embedded portal configuration
// fetches its position and its journey through the scripted backend, and each request is answered with
// the input. The backends, and with them the script engines, are made once and serve every input, as they
// serve every answer of one portal in an application.

#include "fuzznetwork.h"

#include <journey.h>
#include <onboardstatusmanager.h>
#include <positiondata.h>
#include <restonboardbackend.h>

#include <QDir>

#include <memory>
#include <vector>

using namespace Velmora;

namespace {

/** Destroyed at the end of the run, which frees the script engines' heaps before the leak check. */
std::vector<std::unique_ptr<AbstractOnboardBackend>> &portals()
{
    static std::vector<std::unique_ptr<AbstractOnboardBackend>> backends;
    return backends;
}

void makePortals()
{
    const QDir dir(QStringLiteral(":/org.zanthe.velmora.onboard"));
    for (const auto &file : dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        if (file.baseName() == QLatin1String("accesspoints")) {
            continue;
        }
        auto backend = OnboardStatusManager::createBackend(file.baseName());
        Fuzz::check(backend != nullptr, "a portal configuration makes no backend");
        portals().push_back(std::move(backend));
    }
    Fuzz::check(!portals().empty(), "no portal configurations");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::initApplication();
    makePortals();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = Fuzz::input(data, size);
    Fuzz::MemoryNetworkAccessManager nam([&body](int, const QNetworkRequest &) { return body; });
    for (const auto &backend : portals()) {
        // Every fetch started ends with exactly one signal, whatever the script makes of the answer.
        const int expected = int(backend->supportsPosition()) + int(backend->supportsJourney());
        int received = 0;
        QObject context;
        QObject::connect(backend.get(), &AbstractOnboardBackend::positionReceived, &context,
                         [&received]() { ++received; });
        QObject::connect(backend.get(), &AbstractOnboardBackend::journeyReceived, &context,
                         [&received]() { ++received; });
        backend->requestPosition(&nam);
        backend->requestJourney(&nam);
        Fuzz::processEventsUntil([&]() { return received >= expected; });
        QCoreApplication::processEvents();
        Fuzz::check(received == expected, "a portal request did not end with exactly one answer");
    }
    Fuzz::deleteLaterObjects();
    return 0;
}
