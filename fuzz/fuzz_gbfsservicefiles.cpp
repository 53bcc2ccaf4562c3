// The service files earlier updates stored, as GBFSServiceRepository loads them beside the embedded list of
// systems. Each NUL-separated part of the input is one stored file.

#include "gbfsfuzz.h"

#include <QJsonDocument>

#include <algorithm>
#include <set>

using namespace Velmora;

VELMORA_FUZZ_APPLICATION_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto files = Fuzz::parts(Fuzz::input(data, size));
    Fuzz::clearGbfsFiles();
    const QString dir = Fuzz::gbfsCacheDirectory() + QLatin1String("services/");
    QDir().mkpath(dir);
    std::set<QString> storedIds;
    std::size_t storedCount = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        Fuzz::writeStoredFile(dir + QStringLiteral("stored-%1.json").arg(i), files[i]);
        const auto id = GBFSService::fromJson(QJsonDocument::fromJson(files[i]).object()).systemId;
        if (!id.isEmpty()) {
            storedIds.insert(id);
            ++storedCount;
        }
    }

    GBFSServiceRepository::services().clear();
    const auto &services = GBFSServiceRepository::services();
    // The stored services come first, sorted, and replace embedded ones of their ids.
    Fuzz::check(services.size() > storedCount, "the embedded services are missing");
    const auto storedEnd = services.begin() + storedCount;
    Fuzz::check(
        std::is_sorted(services.begin(), storedEnd,
                       [](const GBFSService &lhs, const GBFSService &rhs) { return lhs.systemId < rhs.systemId; }),
        "the stored services are not sorted");
    for (const auto &id : storedIds) {
        const auto hasId = [&id](const GBFSService &service) {
            return service.systemId == id;
        };
        Fuzz::check(std::any_of(services.begin(), storedEnd, hasId), "a stored service is missing");
        Fuzz::check(std::none_of(storedEnd, services.end(), hasId),
                    "an embedded service beside the stored one of its id");
    }
    return 0;
}
