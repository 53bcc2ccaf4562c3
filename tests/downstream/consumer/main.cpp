/*
 * Calls into the core and onboard parts of the library and folds the results into the exit code,
 * so building and running this program shows whether both can be used from outside.
 */
#include <Velmora/gadgetjson.h>
#include <Velmora/logging.h>
#include <Velmora/onboardlogging.h>
#include <Velmora/onboardstatus.h>
#include <Velmora/onboardstatusmanager.h>

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QJsonObject obj;
    obj.insert(QStringLiteral("Name"), QStringLiteral("consumer"));
    const bool core = Velmora::GadgetJson::translatedValue(obj, QStringLiteral("Name")) == QLatin1String("consumer")
        && Velmora::libraryLogCategory().categoryName() == QByteArrayView("org.zanthe.velmora");

    // the embedded portal data is there, and the facade works without a vehicle
    const auto backend = Velmora::OnboardStatusManager::createBackend(QStringLiteral("deutschebahn-ice"));
    Velmora::OnboardStatus status;
    // The backend pointer is tested first, so a null result ends in exit code 1 instead of a
    // dereference.
    const bool onboard = backend && backend->supportsPosition() && backend->supportsJourney() && !status.hasJourney()
        && Velmora::onboardLogCategory().categoryName() == QByteArrayView("org.zanthe.velmora.onboard");
    return core && onboard ? 0 : 1;
}
