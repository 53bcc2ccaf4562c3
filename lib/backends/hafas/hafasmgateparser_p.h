#ifndef VELMORA_HAFASMGATEPARSER_P_H
#define VELMORA_HAFASMGATEPARSER_P_H

#include "disruption.h"
#include "feature.h"
#include "hafasmgateparser.h"
#include "loadinfo.h"
#include "path.h"
#include "platform.h"
#include "vehicle.h"
#include "vehiclesection.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QString>
#include <QStringView>

#include <optional>
#include <variant>
#include <vector>

namespace Velmora {

class JourneySection;

/** What a remark means, from its type and code. */
enum HafasMgateRemarkKind {
    /** Occupancy, cancellation or a plain note. */
    DefaultRemark = 0,
    IgnoredRemark = 1,
    /** An amenity of the vehicle. */
    FeatureRemark = 2,
    /** The operator's name. */
    OperatorRemark = 3,
    /** An embedded train formation document. */
    VehicleLayoutRemark = 4,
    /** Embedded platform section markup. */
    PlatformLayoutRemark = 5,
};

/** One remark ("remL") or HIM message ("himL") of an answer, as applied to stopovers and sections. */
struct HafasMgateMessage
{
    /** A note text, an amenity, a coach layout or a platform layout. */
    std::variant<std::monostate, QString, Feature, Vehicle, Platform> content;
    /** The note text of content as notes are kept (NoteListUtil::normalizeNote), made once for all the
     *  stops and sections the message applies to; empty for other content.
     */
    QString note;
    Disruption::Effect effect = Disruption::NormalService;
    /** Occupancy; Load::Unknown when the message carries none. */
    LoadInfo load;
    QString operatorName;
};

/** The lists of one result's "common" object, one entry per JSON element so that indexes stay aligned. */
struct HafasMgateCommonLists
{
    std::vector<HafasMgateParser::Ico> icons;
    std::vector<Location> locations;
    std::vector<QString> operators;
    std::vector<Route> products;
    std::vector<HafasMgateMessage> remarks;
    std::vector<HafasMgateMessage> himMessages;
};

/** The further lists of a trip search result. */
struct HafasMgateTripSearchLists : HafasMgateCommonLists
{
    /** Empty where the element carries no usable occupancy. */
    std::vector<std::optional<LoadInfo>> loads;
    std::vector<Path> paths;
    std::vector<Platform> platformLayouts;
    std::vector<Vehicle> vehicleLayouts;
};

namespace HafasMgate {

/** The default logging category, where the parser's diagnostics go as plain debug output. Unlike
 *  qDebug(), streaming into it costs nothing while that output is switched off.
 */
inline const QLoggingCategory &plainLog()
{
    return *QLoggingCategory::defaultCategory();
}

/** The icon list ("icoL"). */
std::vector<HafasMgateParser::Ico> parseIcons(const QJsonArray &icoL);
/** The operator names of the operator list ("opL"). */
std::vector<QString> parseOperators(const QJsonArray &opL);
/** The platform of @p stop for @p prefix 'd' (departure) or 'a' (arrival) and @p suffix 'S' (scheduled)
 *  or 'R' (real-time): the text of e.g. "dPlatfS", else the "txt" of the object "dPltfS".
 */
QString parsePlatform(const QJsonObject &stop, char prefix, char suffix);

/** The four times of a stop object ("dTimeS", "dTimeR" with "dTZOffset", "aTimeS", "aTimeR" with
 *  "aTZOffset") on @p date.
 */
void parseStopTimes(Stopover &stopover, const QJsonObject &stop, const QString &date);

/** The remark list ("remL"). */
std::vector<HafasMgateMessage> parseRemarks(const QJsonArray &remL);
/** The HIM message list ("himL"): notes of head, lead and text. */
std::vector<HafasMgateMessage> parseHimMessages(const QJsonArray &himL);
/** The message a message reference (an element of "msgL") points to; nullptr, logged, for an unknown
 *  type or an index outside its list.
 */
const HafasMgateMessage *findMessage(const QJsonObject &reference, const HafasMgateCommonLists &lists);
/** Applies every message that the "msgL" of @p obj refers to. */
void parseMessageList(Stopover &stopover, const QJsonObject &obj, const HafasMgateCommonLists &lists);
/** Applies note, cancellation, occupancy, amenity and operator of @p message; layouts are left to the
 *  trip search.
 */
void applyMessage(Stopover &stopover, const HafasMgateMessage &message);
void applyMessage(JourneySection &section, const HafasMgateMessage &message);

/** The coach layouts of a trip search ("stcGrpL" with "stcCarL" and "stcLiL"). */
std::vector<Vehicle> parseVehicleLayouts(const QJsonObject &common);
/** The platform layouts of a trip search ("tcpdL"). */
std::vector<Platform> parsePlatformLayouts(const QJsonObject &common);
/** An embedded train formation document ("SFormation"). */
Vehicle parseFormation(const QByteArray &data);
/** Appends one coach per element of @p cars of a formation document. */
void parseFormationCars(std::vector<VehicleSection> &sections, const QJsonArray &cars);
/** Embedded platform section markup ("PS" elements). */
Platform parsePlatformSections(const QByteArray &data);
VehicleSection::Type parseCoachType(QStringView type);
VehicleSection::Classes parseCoachClasses(QStringView type);
/** The amenity of a coach feature code; an empty feature for codes that add none. */
Feature parseCoachFeature(QStringView code);

/** The element at @p index of @p list, or nullptr when the index lies outside it. */
template<typename T>
inline const T *at(const std::vector<T> &list, int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? &list[static_cast<std::size_t>(index)]
                                                                       : nullptr;
}

} // namespace HafasMgate

} // namespace Velmora

#endif // VELMORA_HAFASMGATEPARSER_P_H
