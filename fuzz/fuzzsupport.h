#ifndef VELMORA_FUZZSUPPORT_H
#define VELMORA_FUZZSUPPORT_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace Velmora {
namespace Fuzz {

/** Drops the library's debug output and warnings about odd input, which would drown libFuzzer's own
 *  output; a fatal message still ends the run as a crash.
 */
inline void silenceMessages()
{
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "fatal: %s\n", qPrintable(message));
            std::abort();
        }
    });
}

/** A copy of the input: readers get what a network reply gives them, a NUL-terminated byte array. */
inline QByteArray input(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

/** Ends the run as a crash when a reader broke its own contract (libFuzzer records the input). */
inline void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "contract violated: %s\n", what);
        std::abort();
    }
}

/** Points the cache, data and configuration locations into a temporary directory of the run, so that
 *  what readers store or read there is the target's own. Call before anything uses those locations.
 */
inline void isolateHome()
{
    static QTemporaryDir home;
    check(home.isValid(), "no temporary directory");
    for (const char *variable : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        qputenv(variable, QFile::encodeName(home.filePath(QString::fromLatin1(variable))));
    }
}

} // namespace Fuzz
} // namespace Velmora

/** Every target starts with silenceMessages(). */
#define VELMORA_FUZZ_QUIET_INIT()                                                                                      \
    extern "C" int LLVMFuzzerInitialize(int *, char ***)                                                               \
    {                                                                                                                  \
        Velmora::Fuzz::silenceMessages();                                                                              \
        return 0;                                                                                                      \
    }

#endif // VELMORA_FUZZSUPPORT_H
