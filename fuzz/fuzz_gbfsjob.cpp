// The GBFS readers of downloaded feeds: discovery (and the switch to the newest version gbfs_versions
// lists), system_information and the data feeds a GBFSJob reads, for a known service and for one without a
// system id, then the results the backend builds from them. The input holds one answer per feed type,
// separated by NUL bytes, in the order of GBFS::FileType (gbfs, system_information, station_information,
// station_status, free_bike_status, gbfs_versions, vehicle_types, geofencing_zones); a request gets the
// answer of the file its URL names.

#include "gbfsfuzz.h"

#include <gbfs.h>
#include <gbfsjob.h>

using namespace Velmora;

VELMORA_FUZZ_APPLICATION_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto answers = Fuzz::parts(Fuzz::input(data, size));
    Fuzz::MemoryNetworkAccessManager nam([&answers](int, const QNetworkRequest &request) {
        const auto type = std::size_t(GBFS::fileTypeForName(request.url().fileName()));
        return type < answers.size() ? answers[type] : QByteArray();
    });
    Fuzz::clearGbfsFiles();

    // Every feed, as an update of the service list reads them; the run ends with finished(), once. A
    // service known only by its discovery URL takes its id from system_information, which then names the
    // feed cache directory and the stored service file.
    auto anonymous = Fuzz::gbfsService();
    anonymous.systemId.clear();
    for (const auto &service : {Fuzz::gbfsService(), anonymous}) {
        {
            GBFSJob job(&nam);
            int finishedCount = 0;
            QObject::connect(&job, &GBFSJob::finished, [&finishedCount]() { ++finishedCount; });
            job.discoverAndUpdate(service);
            Fuzz::processEventsUntil([&finishedCount]() { return finishedCount > 0; });
            QCoreApplication::processEvents();
            Fuzz::check(finishedCount == 1, "the job did not finish exactly once");
            const auto systemId = job.service().systemId;
            Fuzz::check(systemId.isEmpty() || GBFS::isValidSystemId(systemId), "a system id naming no directory");
        }
        Fuzz::deleteLaterObjects();
        Fuzz::clearGbfsFiles();
    }

    // The feeds a location query wants, downloaded anew, and the results built from them.
    Fuzz::queryGbfs(nam);
    return 0;
}
