#ifndef VELMORA_TESTMAIN_H
#define VELMORA_TESTMAIN_H

#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>
#include <QTest>

namespace Velmora {
namespace Test {

/** Gives the test its own empty home, cache, data and config directories and the C locale.
 *  Under CTest the directories come from VELMORA_TEST_HOME; run by hand, Qt's standard-path test mode keeps
 *  the test away from the user's own files.
 */
void prepareEnvironment();

/** The directory of recorded server responses, or an empty string when they are not available. */
QString sharedFixturesDir();

/** Contents of a file below sharedFixturesDir(); empty when missing. */
QByteArray readSharedFixture(const QString &relativePath);

}
}

/** Like QTEST_GUILESS_MAIN, with the test environment prepared first. */
#define VELMORA_TEST_MAIN(TestObject)                                                                                  \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        Velmora::Test::prepareEnvironment();                                                                           \
        QCoreApplication app(argc, argv);                                                                              \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

/** Like QTEST_MAIN for tests that render (SVG icons and the like), on the offscreen platform. */
#define VELMORA_TEST_GUI_MAIN(TestObject)                                                                              \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        Velmora::Test::prepareEnvironment();                                                                           \
        QGuiApplication app(argc, argv);                                                                               \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

/** Skips the current test when the recorded server responses are not available. */
#define VELMORA_REQUIRE_SHARED_FIXTURES()                                                                              \
    do {                                                                                                               \
        if (Velmora::Test::sharedFixturesDir().isEmpty())                                                              \
            QSKIP("recorded server responses not available (VELMORA_SHARED_FIXTURES)");                                \
    } while (false)

#endif // VELMORA_TESTMAIN_H
