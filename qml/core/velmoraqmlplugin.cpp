/*
 * Registers by hand what the generated registration does not provide: meta types, enum scopes
 * under the class names, and singletons made from gadgets. The constructor only holds a reference
 * to the generated function, while registerTypes() does the work when the QML engine loads the
 * plugin. Everything registered for QML here goes into one module at version 1.0.
 */
#include "velmoraqmlplugin.h"
#include "linegadgets.h"

#include <coveragearea.h>
#include <equipment.h>
#include <feature.h>
#include <individualtransport.h>
#include <journey.h>
#include <journeyrequest.h>
#include <journeysection.h>
#include <line.h>
#include <loadinfo.h>
#include <location.h>
#include <locationrequest.h>
#include <pathsection.h>
#include <platform.h>
#include <rentalvehicle.h>
#include <rentalvehiclestation.h>
#include <stopover.h>
#include <stopoverrequest.h>
#include <vehicle.h>
#include <vehiclelayoutrequest.h>
#include <vehiclesection.h>

#include <QJSEngine>
#include <QQmlEngine>

// Declared by hand because the function is generated at build time. Its name follows from the
// module URI with dots turned into underscores, so org.zanthe.velmora gives this one; changing the
// URI means changing both.
extern void qml_register_types_org_zanthe_velmora();

using namespace Velmora;

namespace {
constexpr const char moduleUri[] = "org.zanthe.velmora";

// Gadget must be default-constructible and known to the meta type system, as the singleton is a
// script value wrapping a fresh instance.
template<typename Gadget>
void registerGadgetSingleton(const char *name)
{
    // The callback runs when an engine first uses the singleton, and that engine then keeps the
    // result. Gadget is a template argument, so the lambda captures nothing.
    qmlRegisterSingletonType(moduleUri, 1, 0, name,
                             [](QQmlEngine *, QJSEngine *engine) { return engine->toScriptValue(Gadget()); });
}
} // namespace

VelmoraQmlPlugin::VelmoraQmlPlugin(QObject *parent)
    : QQmlExtensionPlugin(parent)
{
    // Keeps the generated registration function linked in.
    volatile auto registration = &qml_register_types_org_zanthe_velmora;
    Q_UNUSED(registration)
}

// The URI argument is ignored in favour of moduleUri.
void VelmoraQmlPlugin::registerTypes(const char *)
{
    // Makes the types known to the meta type system at run time, for instance for lookup by name.
    qRegisterMetaType<CoverageArea>();
    qRegisterMetaType<CoverageArea::Type>();
    qRegisterMetaType<Equipment>();
    qRegisterMetaType<Journey>();
    qRegisterMetaType<Line>();
    qRegisterMetaType<Line::Mode>();
    qRegisterMetaType<LoadInfo>();
    qRegisterMetaType<Location>();
    qRegisterMetaType<Platform>();
    qRegisterMetaType<RentalVehicle>();
    qRegisterMetaType<RentalVehicleStation>();
    qRegisterMetaType<Stopover>();
    qRegisterMetaType<IndividualTransport>();

    // Enums through the class names (Line.Train, Feature.WiFi, ...); the lower-case value types carry none.
    const QString reason;
    // Uncreatable means that QML can read the enum values through the name, but an attempt to
    // instantiate it is an error with the given reason as its message.
    qmlRegisterUncreatableMetaObject(CoverageArea::staticMetaObject, moduleUri, 1, 0, "CoverageArea", reason);
    qmlRegisterUncreatableMetaObject(Equipment::staticMetaObject, moduleUri, 1, 0, "Equipment", reason);
    qmlRegisterUncreatableMetaObject(IndividualTransport::staticMetaObject, moduleUri, 1, 0, "IndividualTransport",
                                     reason);
    qmlRegisterUncreatableMetaObject(JourneyRequest::staticMetaObject, moduleUri, 1, 0, "JourneyRequest", reason);
    qmlRegisterUncreatableMetaObject(JourneySection::staticMetaObject, moduleUri, 1, 0, "JourneySection", reason);
    qmlRegisterUncreatableMetaObject(Feature::staticMetaObject, moduleUri, 1, 0, "Feature", reason);
    qmlRegisterUncreatableMetaObject(Line::staticMetaObject, moduleUri, 1, 0, "Line", reason);
    qmlRegisterUncreatableMetaObject(Location::staticMetaObject, moduleUri, 1, 0, "Location", reason);
    qmlRegisterUncreatableMetaObject(LocationRequest::staticMetaObject, moduleUri, 1, 0, "LocationRequest", reason);
    qmlRegisterUncreatableMetaObject(PathSection::staticMetaObject, moduleUri, 1, 0, "PathSection", reason);
    qmlRegisterUncreatableMetaObject(Platform::staticMetaObject, moduleUri, 1, 0, "Platform", reason);
    qmlRegisterUncreatableMetaObject(RentalVehicle::staticMetaObject, moduleUri, 1, 0, "RentalVehicle", reason);
    qmlRegisterUncreatableMetaObject(StopoverRequest::staticMetaObject, moduleUri, 1, 0, "StopoverRequest", reason);
    qmlRegisterUncreatableMetaObject(Vehicle::staticMetaObject, moduleUri, 1, 0, "Vehicle", reason);
    qmlRegisterUncreatableMetaObject(VehicleLayoutRequest::staticMetaObject, moduleUri, 1, 0, "VehicleLayoutRequest",
                                     reason);
    qmlRegisterUncreatableMetaObject(VehicleSection::staticMetaObject, moduleUri, 1, 0, "VehicleSection", reason);

    registerGadgetSingleton<LineMetaDataWrapper>("LineMetaData");
    registerGadgetSingleton<LineMode>("LineMode");
    // These two wrap default-constructed library values, through which QML can call their
    // invokable members. They need names of their own, because RentalVehicle and
    // IndividualTransport are already taken by the enum registrations above.
    registerGadgetSingleton<RentalVehicle>("RentalVehicleType");
    registerGadgetSingleton<IndividualTransport>("IndividualTransportMode");
}
