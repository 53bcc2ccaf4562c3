/*
 * Declares empty wrapper types that exist for their meta-object data alone. Two macros cover the
 * classes: one for objects that QML creates by their class name, one for value types with a
 * lower-case name. Namespaces that hold enums are wrapped by hand, as they are no types a macro's
 * struct could refer to. Exposing another type takes its header in the include list and one
 * wrapper of the fitting kind.
 */
#ifndef VELMORA_QML_FOREIGNTYPES_H
#define VELMORA_QML_FOREIGNTYPES_H

// QML registration information for the library's types, which carry none themselves: the library does not
// depend on Qt Qml. Each wrapper names one foreign type and its QML name; qmltyperegistrar turns them into
// qml_register_types_org_zanthe_velmora() and the type information file.

#include <backendmodel.h>
#include <coveragearea.h>
#include <disruption.h>
#include <equipment.h>
#include <individualtransport.h>
#include <journey.h>
#include <journeyquerymodel.h>
#include <journeyrequest.h>
#include <journeysection.h>
#include <line.h>
#include <load.h>
#include <location.h>
#include <locationhistorymodel.h>
#include <locationquerymodel.h>
#include <locationrequest.h>
#include <manager.h>
#include <pathmodel.h>
#include <pathsection.h>
#include <platform.h>
#include <rentalvehicle.h>
#include <route.h>
#include <stopover.h>
#include <stopoverquerymodel.h>
#include <stopoverrequest.h>
#include <vehicle.h>
#include <vehiclelayoutquerymodel.h>
#include <vehiclelayoutrequest.h>
#include <vehiclesection.h>

#include <QtQml/qqml.h>

// For QObject classes. The C++ class name doubles as the QML name, so (ManagerForeign, Manager)
// makes Velmora::Manager available as Manager. The macro adds the Velmora:: prefix and the closing
// semicolon, so uses pass the bare type name and end without one. Q_GADGET is needed because the
// QML macros store their data as class information in the wrapper's meta-object.
#define VELMORA_QML_OBJECT(Wrapper, Type)                                                                              \
    struct Wrapper                                                                                                     \
    {                                                                                                                  \
        Q_GADGET                                                                                                       \
        QML_FOREIGN(Velmora::Type)                                                                                     \
        QML_NAMED_ELEMENT(Type)                                                                                        \
    };

// For types handled by value. QML expects value type names to start in lower case, hence the
// separate third argument: (LineForeign, Line, line) makes Velmora::Line available as line. Enums
// are not reached through that name; velmoraqmlplugin.cpp registers class names such as Line for
// them.
#define VELMORA_QML_VALUE(Wrapper, Type, qmlName)                                                                      \
    struct Wrapper                                                                                                     \
    {                                                                                                                  \
        Q_GADGET                                                                                                       \
        QML_FOREIGN(Velmora::Type)                                                                                     \
        QML_VALUE_TYPE(qmlName)                                                                                        \
    };

VELMORA_QML_OBJECT(BackendModelForeign, BackendModel)
VELMORA_QML_VALUE(CoverageArea, CoverageArea, coverageArea)

namespace DisruptionForeign {
// Q_NAMESPACE takes the place of Q_GADGET, giving the wrapper namespace a meta-object to hold the
// registration data. QML reads the enums as members of Disruption and can create no instance.
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(Velmora::Disruption)
QML_NAMED_ELEMENT(Disruption)
} // namespace DisruptionForeign

// The query models and Manager are objects with an identity, so they use the object macro; the
// data they work with is registered by value.
VELMORA_QML_VALUE(EquipmentForeign, Equipment, equipment)
VELMORA_QML_VALUE(IndividualTransportForeign, IndividualTransport, individualTransport)
VELMORA_QML_VALUE(JourneyForeign, Journey, journey)
VELMORA_QML_OBJECT(JourneyQueryModelForeign, JourneyQueryModel)
VELMORA_QML_VALUE(JourneyRequestForeign, JourneyRequest, journeyRequest)
VELMORA_QML_VALUE(JourneySectionForeign, JourneySection, journeySection)
VELMORA_QML_VALUE(LineForeign, Line, line)

namespace LoadForeign {
// The same pattern as for Disruption: only enums are exposed, under the name Load.
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(Velmora::Load)
QML_NAMED_ELEMENT(Load)
} // namespace LoadForeign

VELMORA_QML_VALUE(LocationForeign, Location, location)
VELMORA_QML_OBJECT(LocationHistoryModelForeign, LocationHistoryModel)
VELMORA_QML_OBJECT(LocationQueryModelForeign, LocationQueryModel)
VELMORA_QML_VALUE(LocationRequestForeign, LocationRequest, locationRequest)
VELMORA_QML_OBJECT(ManagerForeign, Manager)
VELMORA_QML_OBJECT(PathModelForeign, PathModel)
VELMORA_QML_VALUE(PathSectionForeign, PathSection, pathSection)
VELMORA_QML_VALUE(PlatformForeign, Platform, platform)
VELMORA_QML_VALUE(RentalVehicleForeign, RentalVehicle, rentalVehicle)
VELMORA_QML_VALUE(RouteForeign, Route, route)
VELMORA_QML_VALUE(StopoverForeign, Stopover, stopover)
VELMORA_QML_OBJECT(StopoverQueryModelForeign, StopoverQueryModel)
VELMORA_QML_VALUE(StopoverRequestForeign, StopoverRequest, stopoverRequest)
VELMORA_QML_VALUE(VehicleForeign, Vehicle, vehicle)
VELMORA_QML_OBJECT(VehicleLayoutQueryModelForeign, VehicleLayoutQueryModel)
VELMORA_QML_VALUE(VehicleLayoutRequestForeign, VehicleLayoutRequest, vehicleLayoutRequest)
VELMORA_QML_VALUE(VehicleSectionForeign, VehicleSection, vehicleSection)

#endif // VELMORA_QML_FOREIGNTYPES_H
