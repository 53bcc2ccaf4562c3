#ifndef VELMORA_TEST_NETWORKCONFIGURATIONS_H
#define VELMORA_TEST_NETWORKCONFIGURATIONS_H

#include <QJsonObject>
#include <QJsonParseError>
#include <QString>
#include <QStringList>

#include <vector>

namespace Velmora {
namespace Test {

/** One network configuration file that the library embeds. */
struct NetworkConfiguration
{
    /** The backend identifier: the file's base name. */
    QString id;
    /** Resource path of the file. */
    QString path;
    QJsonObject config;
    /** How parsing the file went. */
    QJsonParseError::ParseError parseError = QJsonParseError::NoError;
};

/** The library's network configurations, sorted by identifier, one per identifier. Files whose name starts
 *  with "xx_", the prefix of the configurations that tests bring along, are left out.
 */
std::vector<NetworkConfiguration> embeddedNetworkConfigurations();

/** The keys of a configuration's "type" object, in the order the backend factory tries them. */
QStringList backendTypeKeys();

/** The first key of @p config's "type" object, in factory order, whose value is true; empty when there is
 *  none. It names the backend class a configuration asks for.
 */
QString primaryTypeKey(const QJsonObject &config);

} // namespace Test
} // namespace Velmora

#endif // VELMORA_TEST_NETWORKCONFIGURATIONS_H
