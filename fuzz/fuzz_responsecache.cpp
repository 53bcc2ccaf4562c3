// The response cache's file reader: the input is the content of an entry, looked up as each kind of entry;
// a NUL byte separates it from the content of the entry's attribution file.

#include "fuzzsupport.h"

#include <cache.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

using namespace Velmora;

namespace {

const QString backendId = QStringLiteral("fuzz");
const QString cacheKey = QStringLiteral("entry");

void writeEntry(const QString &kind, const QByteArray &entry, const QByteArray &attribution)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
        QLatin1String("/org.zanthe.velmora/backends/") + backendId + QLatin1Char('/') + kind + QLatin1Char('/');
    QDir().mkpath(dir);
    const auto expiry = QDateTime::currentDateTimeUtc().addDays(1);
    for (const auto &[suffix, content] :
         {std::pair {QLatin1String(".json"), entry}, std::pair {QLatin1String(".attribution"), attribution}}) {
        QFile file(dir + cacheKey + suffix);
        // check() is a plain function, not an assert macro, so the open inside its argument
        // happens in every build type.
        Fuzz::check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write the entry");
        file.write(content);
        file.setFileTime(expiry, QFileDevice::FileModificationTime);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::silenceMessages();
    // Has to come before the first writeEntry(), whose cache path follows XDG_CACHE_HOME;
    // otherwise the entries would land in the user's own cache.
    Fuzz::isolateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = Fuzz::input(data, size);
    // Only the first NUL splits: "[]", NUL, "{}" gives separator 2, entry "[]" and attribution
    // "{}". Later NULs stay in the attribution; without one, indexOf() gives -1 and the whole
    // input is the entry.
    const auto separator = input.indexOf('\0');
    const QByteArray entry = separator < 0 ? input : input.left(separator);
    const QByteArray attribution = separator < 0 ? QByteArray() : input.mid(separator + 1);

    // Each kind has its own directory, so its entry is written just before its lookup. The results
    // are dropped, as the lookups only have to survive the content.
    writeEntry(QStringLiteral("journey"), entry, attribution);
    Cache::lookupJourney(backendId, cacheKey);
    writeEntry(QStringLiteral("departure"), entry, attribution);
    Cache::lookupDeparture(backendId, cacheKey);
    writeEntry(QStringLiteral("location"), entry, attribution);
    Cache::lookupLocation(backendId, cacheKey);
    writeEntry(QStringLiteral("vehicle"), entry, attribution);
    Cache::lookupVehicleLayout(backendId, cacheKey);
    return 0;
}
