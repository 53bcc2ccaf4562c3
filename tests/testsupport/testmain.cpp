/*
 * Prepares a clean, repeatable environment for a test program and finds recorded server responses.
 * The main() macros call prepareEnvironment() before they create the application object, so later
 * path lookups already see the test's directories.
 */
#include "testmain.h"

#include <logging.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>

namespace Velmora {
namespace Test {

void prepareEnvironment()
{
    const QString home = qEnvironmentVariable("VELMORA_TEST_HOME");
    // Only ever wipe a directory the test setup made for this test.
    if (!home.isEmpty() && QDir::isAbsolutePath(home) && home.contains(QLatin1String("/test-home/"))) {
        QDir(home).removeRecursively();
        for (const auto sub : {"cache", "data", "config"}) {
            QDir().mkpath(home + QLatin1Char('/') + QLatin1String(sub));
        }
    } else {
        QStandardPaths::setTestModeEnabled(true);
        for (const auto location : {QStandardPaths::CacheLocation, QStandardPaths::GenericCacheLocation,
                                    QStandardPaths::AppDataLocation, QStandardPaths::GenericDataLocation}) {
            const QString path = QStandardPaths::writableLocation(location);
            // ".qttest" marks the paths of Qt's test mode. A location without it may be the user's
            // own and is left alone.
            if (path.contains(QLatin1String(".qttest"))) {
                QDir(path).removeRecursively();
            }
        }
    }
    // Formatting and parsing of numbers and dates through the default locale must not depend on
    // the machine.
    QLocale::setDefault(QLocale::c());
    // Keeps the library loaded (and its embedded resources registered) even in tests that use none of its symbols.
    (void)Velmora::libraryLogCategory();
}

QString sharedFixturesDir()
{
    const QString dir = QStringLiteral(VELMORA_SHARED_FIXTURES);
    if (dir.isEmpty() || !QDir(dir).exists()) {
        return {};
    }
    return dir;
}

// A missing file and an empty one look the same to the caller: both give an empty array.
QByteArray readSharedFixture(const QString &relativePath)
{
    const QString dir = sharedFixturesDir();
    if (dir.isEmpty()) {
        return {};
    }
    QFile f(dir + QLatin1Char('/') + relativePath);
    if (!f.open(QFile::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

}
}
