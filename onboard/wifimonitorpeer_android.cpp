// The Wi-Fi peer on Android: a Java class of the application package reports through JNI natives.
#include <QtGlobal>

#ifdef Q_OS_ANDROID

#include "wifimonitor_p.h"
#include "wifimonitorpeer_p.h"

#include <QCoreApplication>
#include <QJniEnvironment>
#include <QtCore/private/qandroidextras_p.h>
#include <QtCore/qcoreapplication_platform.h>

#include <jni.h>

using namespace Velmora;

namespace {

constexpr const char peerClass[] = "org/zanthe/orvelta/onboard/WifiMonitor";

void JNICALL nativeSetSsid(JNIEnv *env, jobject, jstring ssid)
{
    if (!ssid) {
        WifiMonitorNatives::setSsid(QString());
        return;
    }
    const char *chars = env->GetStringUTFChars(ssid, nullptr);
    if (!chars) {
        return;
    }
    const QString value = QString::fromUtf8(chars);
    env->ReleaseStringUTFChars(ssid, chars);
    WifiMonitorNatives::setSsid(value);
}

void JNICALL nativeSetStatus(JNIEnv *, jobject, jint status)
{
    WifiMonitorNatives::setStatus(status);
}

} // namespace

bool WifiMonitorPeer::registerNatives()
{
    static const JNINativeMethod methods[] = {
        {"setSsid", "(Ljava/lang/String;)V", reinterpret_cast<void *>(nativeSetSsid)},
        {"setStatus", "(I)V", reinterpret_cast<void *>(nativeSetStatus)},
    };
    QJniEnvironment env;
    return env.registerNativeMethods(peerClass, methods, 2);
}

void WifiMonitorPeer::requestPermissions()
{
    // Asynchronous: the peer reports the outcome once the user has answered.
    (void)QtAndroidPrivate::requestPermission(QStringLiteral("android.permission.ACCESS_FINE_LOCATION"));
}

WifiMonitorPeer::WifiMonitorPeer()
    : m_peer(peerClass, "(Landroid/content/Context;)V",
             QJniObject(QNativeInterface::QAndroidApplication::context()).object())
{ }

WifiMonitorPeer::~WifiMonitorPeer() = default;

void WifiMonitorPeer::checkStatus()
{
    // QJniObject reports and clears a Java exception thrown here.
    m_peer.callMethod<void>("checkStatus", "()V");
}

#endif
