#ifndef VELMORA_ONBOARDTESTSUPPORT_H
#define VELMORA_ONBOARDTESTSUPPORT_H

#include "testmain.h"

#include <onboardstatusmanager.h>
#include <restonboardbackend.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <ctime>
#include <memory>

namespace Velmora {
namespace Test {

/** JSON written with single quotes, which keeps the test tables readable (and clear of moc's raw-string
 *  troubles): "{'a': 'b'}". The text must not contain other single quotes. */
inline QJsonValue json(const char *text)
{
    QByteArray data(text);
    data.replace('\'', '"');
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        qFatal("bad JSON in test: %s: %s", qPrintable(error.errorString()), text);
    }
    if (doc.isArray()) {
        return doc.array();
    }
    return doc.object();
}

/** The backend of the embedded portal configuration @p id; null when there is none. */
inline std::unique_ptr<RestOnboardBackend> restBackend(const QString &id)
{
    auto backend = OnboardStatusManager::createBackend(id);
    if (!qobject_cast<RestOnboardBackend *>(backend.get())) {
        return {};
    }
    return std::unique_ptr<RestOnboardBackend>(static_cast<RestOnboardBackend *>(backend.release()));
}

/** The value at @p path ("sections/0/from/name", array indexes as numbers); undefined when absent. */
inline QJsonValue jsonAt(QJsonValue value, const QString &path)
{
    const auto steps = path.split(QLatin1Char('/'));
    for (const auto &step : steps) {
        if (value.isArray()) {
            bool ok = false;
            const int idx = step.toInt(&ok);
            const auto array = value.toArray();
            if (!ok || idx < 0 || idx >= array.size()) {
                return QJsonValue(QJsonValue::Undefined);
            }
            value = array.at(idx);
        } else if (value.isObject()) {
            value = value.toObject().value(step);
        } else {
            return QJsonValue(QJsonValue::Undefined);
        }
    }
    return value;
}

} // namespace Test
} // namespace Velmora

/** Like VELMORA_TEST_MAIN, with the process in time zone @p zone: results must not depend on the device's zone. */
#define VELMORA_ONBOARD_TEST_MAIN_IN_ZONE(TestObject, zone)                                                            \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        qputenv("TZ", zone);                                                                                           \
        tzset();                                                                                                       \
        Velmora::Test::prepareEnvironment();                                                                           \
        QCoreApplication app(argc, argv);                                                                              \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }

#endif // VELMORA_ONBOARDTESTSUPPORT_H
