// The stored feeds of a GBFS system read back from disk, as the feed cache hands them to a location query:
// with current files for every feed nothing is downloaded. The input holds one feed file per feed type in
// the order of GBFS::FileType (gbfs, system_information, station_information, ...), separated by NUL bytes.

#include "gbfsfuzz.h"

#include <gbfs.h>

using namespace Velmora;

VELMORA_FUZZ_APPLICATION_INIT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto files = Fuzz::parts(Fuzz::input(data, size));
    Fuzz::clearGbfsFiles();
    const GBFSFeedCache cache(Fuzz::gbfsService().systemId);
    for (std::size_t i = 0; i < files.size() && i < std::size_t(GBFS::UnknownFileType); ++i) {
        Fuzz::writeStoredFile(cache.feedFilePath(GBFS::FileType(i)), files[i]);
    }
    Fuzz::MemoryNetworkAccessManager nam(std::vector<QByteArray> {});
    Fuzz::queryGbfs(nam);
    return 0;
}
