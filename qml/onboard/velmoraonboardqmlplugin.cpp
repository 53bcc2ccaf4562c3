/*
 * Registers OnboardStatus by hand as version 1.0 under the URI the engine passes in; the volatile
 * pointer stops the optimiser from dropping the reference to the generated function.
 */
#include "velmoraonboardqmlplugin.h"

#include <onboardstatus.h>

#include <QQmlEngine>

extern void qml_register_types_org_zanthe_velmora_onboard();

VelmoraOnboardQmlPlugin::VelmoraOnboardQmlPlugin(QObject *parent)
    : QQmlExtensionPlugin(parent)
{
    // Keeps the generated registration function linked in.
    volatile auto registration = &qml_register_types_org_zanthe_velmora_onboard;
    Q_UNUSED(registration)
}

void VelmoraOnboardQmlPlugin::registerTypes(const char *uri)
{
    qmlRegisterType<Velmora::OnboardStatus>(uri, 1, 0, "OnboardStatus");
}
