#ifndef VELMORA_ONBOARDFAKECONFIG_P_H
#define VELMORA_ONBOARDFAKECONFIG_P_H

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace Velmora {

/** The simulated vehicle named by VELMORA_ONBOARD_FAKE_CONFIG, for tests and demos: a JSON file with the
 *  keys "ssid", "wifiStatus", "positionResponse" and "journeyResponse".
 */
namespace OnboardFakeConfig {

/** The variable is set (even to an empty value): Wi-Fi state and portal answers come from the file. */
bool isActive();
/** The variable has a non-empty value. */
bool hasValue();
/** The configuration file's object, read anew; empty (with a warning) when the file cannot be opened. */
QJsonObject read();
/** The portal answer in the file named under @p key ("positionResponse" or "journeyResponse"), a relative
 *  name resolved against the configuration file's directory, with a JSONP wrapper removed; an empty object
 *  (with a warning) when the file cannot be opened.
 */
QJsonValue readResponse(const QString &key);

} // namespace OnboardFakeConfig
} // namespace Velmora

#endif // VELMORA_ONBOARDFAKECONFIG_P_H
