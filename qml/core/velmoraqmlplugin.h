#ifndef VELMORA_QML_VELMORAQMLPLUGIN_H
#define VELMORA_QML_VELMORAQMLPLUGIN_H

#include <QQmlExtensionPlugin>

/** The plug-in of "org.zanthe.velmora". The foreign types are registered by the generated
 *  qml_register_types_org_zanthe_velmora(); this adds what the type registrar cannot express: meta-types,
 *  enum access through the class names and the script singletons.
 */
class VelmoraQmlPlugin : public QQmlExtensionPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid_old)

public:
    explicit VelmoraQmlPlugin(QObject *parent = nullptr);
    void registerTypes(const char *uri) override;
};

#endif // VELMORA_QML_VELMORAQMLPLUGIN_H
