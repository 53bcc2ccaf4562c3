/*
 * Collects the network configurations embedded as Qt resources and tells which backend type a
 * configuration asks for.
 */
#include "networkconfigurations.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>

namespace Velmora {
namespace Test {

std::vector<NetworkConfiguration> embeddedNetworkConfigurations()
{
    std::vector<NetworkConfiguration> result;
    QDirIterator it(QStringLiteral(":/org.zanthe.velmora/networks"), {QStringLiteral("*.json")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        // baseName() stops at the first dot, so "a.json" and "a.b.json" share the identifier "a".
        const auto id = it.fileInfo().baseName();
        // As in loading, the first file of an identifier counts.
        if (id.startsWith(QLatin1String("xx_")) ||
            std::any_of(result.begin(), result.end(),
                        [&id](const NetworkConfiguration &entry) { return entry.id == id; })) {
            continue;
        }
        NetworkConfiguration entry;
        entry.id = id;
        entry.path = it.filePath();
        QFile file(entry.path);
        if (file.open(QFile::ReadOnly)) {
            QJsonParseError error;
            entry.config = QJsonDocument::fromJson(file.readAll(), &error).object();
            // A file that does not parse still gets an entry, with an empty config, so a caller
            // can report it.
            entry.parseError = error.error;
        } else {
            // An unopened file has no parser result; leaving NoError would make it look like a
            // valid, empty configuration.
            entry.parseError = QJsonParseError::IllegalValue;
        }
        result.push_back(std::move(entry));
    }
    // Sorting comes after the duplicate check, which depends on the order in which the iterator
    // finds the files.
    std::sort(result.begin(), result.end(),
              [](const NetworkConfiguration &lhs, const NetworkConfiguration &rhs) { return lhs.id < rhs.id; });
    return result;
}

QStringList backendTypeKeys()
{
    return {QStringLiteral("navitia"),    QStringLiteral("otpGraphQl"),
            QStringLiteral("otpRest"),    QStringLiteral("deutschebahn"),
            QStringLiteral("oebb"),       QStringLiteral("hafasMgate"),
            QStringLiteral("hafasQuery"), QStringLiteral("efa"),
            QStringLiteral("ivvass"),     QStringLiteral("openJourneyPlanner"),
            QStringLiteral("motis"),      QStringLiteral("gbfs"),
            QStringLiteral("a11y_cloud"), QStringLiteral("ltglink"),
            QStringLiteral("zpcg"),       QStringLiteral("srbijavoz")};
}

QString primaryTypeKey(const QJsonObject &config)
{
    const auto type = config.value(QLatin1String("type")).toObject();
    for (const auto &key : backendTypeKeys()) {
        // A missing key or a non-boolean value counts as false. With both "motis" and "efa" true
        // the result is "efa", which stands earlier in the list.
        if (type.value(key).toBool(false)) {
            return key;
        }
    }
    return {};
}

} // namespace Test
} // namespace Velmora
