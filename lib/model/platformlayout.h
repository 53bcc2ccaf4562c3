#ifndef VELMORA_PLATFORMLAYOUT_H
#define VELMORA_PLATFORMLAYOUT_H

#include "vehiclesection.h"
#include "velmora_export.h"

#include <QString>

namespace Velmora {

class Stopover;

/** Where along the platform a train stops, relating the coaches of a stopover's vehicle layout to
 *  the sections of its platform layout.
 *
 *  Each function returns the names of the platform sections concerned, sorted, with runs of
 *  consecutive single-letter names shortened, e.g. "A-C,E". Coaches with a platform position are
 *  placed by overlapping the platform's sections with it; coaches without one contribute their
 *  platform section name. The result is a null string when no section is known.
 */
namespace PlatformLayout {

/** The sections at which the train stops; engines and power cars are left out. */
VELMORA_EXPORT QString sectionsForVehicle(const Stopover &stopover);

/** The sections at which coaches offering @p coachClass stop. */
VELMORA_EXPORT QString sectionsForClass(const Stopover &stopover, VehicleSection::Class coachClass);

/** The sections at which the coach named @p coachName (exactly) stops. */
VELMORA_EXPORT QString sectionsForVehicleSection(const Stopover &stopover, const QString &coachName);

} // namespace PlatformLayout
} // namespace Velmora

#endif // VELMORA_PLATFORMLAYOUT_H
