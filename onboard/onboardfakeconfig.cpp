/*
 * Replaces the real Wi-Fi state and portal answers with the content of local files named through
 * an environment variable. Nothing is cached: the variable and the files are read on each call, so
 * an edited file takes effect at the next poll. A file that cannot be opened yields null data,
 * which parses to an empty object, so callers need no error path.
 */
#include "onboardfakeconfig_p.h"
#include "onboardlogging.h"

#include <jsonp.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Velmora;

namespace {

constexpr const char variableName[] = "VELMORA_ONBOARD_FAKE_CONFIG";

/** The file's content; null with a warning when it cannot be opened. */
QByteArray readFile(const QString &fileName, const char *what)
{
    QFile f(fileName);
    if (!f.open(QFile::ReadOnly)) {
        qCWarning(onboardLogCategory) << what << f.errorString() << f.fileName();
        return {};
    }
    return f.readAll();
}

} // namespace

bool OnboardFakeConfig::isActive()
{
    return qEnvironmentVariableIsSet(variableName);
}

bool OnboardFakeConfig::hasValue()
{
    return !qEnvironmentVariableIsEmpty(variableName);
}

QJsonObject OnboardFakeConfig::read()
{
    const QString fileName = qEnvironmentVariable(variableName);
    return QJsonDocument::fromJson(readFile(fileName, "Failed to open fake onboard configuration:")).object();
}

QJsonValue OnboardFakeConfig::readResponse(const QString &key)
{
    const QString configFileName = qEnvironmentVariable(variableName);
    QString fileName = read().value(key).toString();
    // Without the test for an empty name, a missing key would resolve to the directory itself. For
    // a configuration /tmp/demo/config.json, "pos.json" becomes /tmp/demo/pos.json.
    if (!fileName.isEmpty() && QFileInfo(fileName).isRelative()) {
        fileName = QFileInfo(configFileName).absolutePath() + QLatin1Char('/') + fileName;
    }
    const auto doc =
        QJsonDocument::fromJson(JsonP::decode(readFile(fileName, "Failed to open fake onboard response:")));
    // Like a portal answer: some portals answer with an array.
    if (doc.isArray()) {
        return doc.array();
    }
    return doc.object();
}
