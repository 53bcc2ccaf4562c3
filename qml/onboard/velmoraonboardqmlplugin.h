#ifndef VELMORA_QML_VELMORAONBOARDQMLPLUGIN_H
#define VELMORA_QML_VELMORAONBOARDQMLPLUGIN_H

#include <QQmlExtensionPlugin>

/** The plug-in of "org.zanthe.velmora.onboard": makes OnboardStatus a creatable type. */
class VelmoraOnboardQmlPlugin : public QQmlExtensionPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid_old)

public:
    explicit VelmoraOnboardQmlPlugin(QObject *parent = nullptr);
    void registerTypes(const char *uri) override;
};

#endif // VELMORA_QML_VELMORAONBOARDQMLPLUGIN_H
