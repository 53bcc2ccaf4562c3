#ifndef VELMORA_COACHDESIGNATION_H
#define VELMORA_COACHDESIGNATION_H

#include "feature.h"
#include "vehiclesection.h"
#include "velmora_export.h"

#include <QStringView>

#include <vector>

namespace Velmora {

/** What a coach's UIC coach number (a string of digits, such as "50802075123") and its UIC letter
 *  designation (such as "Bpmz" or "WRmz") tell about the coach: seating classes, kind of coach, decks
 *  and amenities.
 *  Either argument may be empty; what it would have told is then unknown.
 */
namespace CoachDesignation {

/** The two-digit country code inside @p number (its third and fourth characters), or an empty view
 *  when the number is too short to carry one. The result is a view into @p number.
 */
VELMORA_EXPORT QStringView countryCode(QStringView number);

/** The seating classes of the coach. */
VELMORA_EXPORT VehicleSection::Classes coachClass(QStringView number, QStringView designation);

/** The kind of coach. */
VELMORA_EXPORT VehicleSection::Type vehicleType(QStringView number, QStringView designation);

/** The number of decks, at least 1. */
VELMORA_EXPORT int deckCount(QStringView number, QStringView designation);

/** The amenities of the coach, each Available, sorted as FeatureListUtil::add keeps them. */
VELMORA_EXPORT std::vector<Feature> features(QStringView number, QStringView designation);

} // namespace CoachDesignation
} // namespace Velmora

#endif // VELMORA_COACHDESIGNATION_H
