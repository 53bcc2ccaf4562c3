/*
 * Fetches the coach formation of a train at one station from the ÖBB live service and turns the
 * JSON answer into a Stopover with vehicle and platform layout. queryVehicleLayout checks station,
 * train number and time, sends the request and returns; the handler it passes on later parses the
 * body, fills the cache and completes the reply. parseTrainFormation does the conversion with the
 * help of parsePlatform and parseWagon. Positions are collected in metres first and scaled to
 * fractions of the platform length at the end, so both kinds of section must still be in metres
 * when that step is reached.
 */
#include "oebbbackend.h"
#include "cache.h"
#include "coachdesignation.h"
#include "featurelistutil.h"
#include "hafasvehiclelayout_p.h"
#include "line.h"
#include "location.h"
#include "platform.h"
#include "platformsection.h"
#include "route.h"
#include "stationcodecheck.h"
#include "stopover.h"
#include "vehicle.h"
#include "vehiclelayoutreply.h"
#include "vehiclelayoutrequest.h"
#include "vehiclesection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace Velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char trainFormationUrl[] = "https://live.oebb.at/backend/info";

// The short lifetime is for answers that could be parsed, the long one only for a 404 of the
// service.
constexpr std::chrono::seconds layoutCacheLifetime {120};
constexpr std::chrono::seconds missingLayoutCacheLifetime {2592000}; // 30 days

const QTimeZone &viennaTimeZone()
{
    // Built once on first use; it decides which calendar day a request asks for.
    static const QTimeZone zone("Europe/Vienna");
    return zone;
}

/** A wagon member that tells a class or an amenity when it is true or a positive number. */
struct Amenity
{
    // Has to equal the member name in the JSON wagon object, including case.
    const char *key;
    // Added to the wagon's classes only when the value is true or above zero.
    VehicleSection::Class seatingClass;
    // NoFeature marks a row that contributes to the classes alone.
    Feature::Type feature;
    Feature::Availability whenPresent;
    /** For false or 0; Unknown adds no feature. */
    Feature::Availability whenAbsent;
};

// Several rows may lead to the same feature, such as capacityBicycle and isBicycleAllowed. Only
// hasWifi has a value for absence: false there gives an explicit Unavailable, whereas in the other
// rows false or 0 adds nothing.
constexpr const Amenity amenities[] = {
    {"capacityBusinessClass", VehicleSection::FirstClass, Feature::BusinessArea, Feature::Available, Feature::Unknown},
    {"capacityFirstClass", VehicleSection::FirstClass, Feature::NoFeature, Feature::Unknown, Feature::Unknown},
    {"capacitySecondClass", VehicleSection::SecondClass, Feature::NoFeature, Feature::Unknown, Feature::Unknown},
    {"capacityCouchette", VehicleSection::UnknownClass, Feature::NoFeature, Feature::Unknown, Feature::Unknown},
    {"capacitySleeper", VehicleSection::UnknownClass, Feature::NoFeature, Feature::Unknown, Feature::Unknown},
    {"capacityWheelChair", VehicleSection::UnknownClass, Feature::WheelchairAccessible, Feature::Available,
     Feature::Unknown},
    {"capacityBicycle", VehicleSection::UnknownClass, Feature::BikeStorage, Feature::Available, Feature::Unknown},
    {"isBicycleAllowed", VehicleSection::UnknownClass, Feature::BikeStorage, Feature::Available, Feature::Unknown},
    {"isWheelChairAccessible", VehicleSection::UnknownClass, Feature::WheelchairAccessible, Feature::Available,
     Feature::Unknown},
    {"hasWifi", VehicleSection::UnknownClass, Feature::WiFi, Feature::Available, Feature::Unavailable},
    {"isInfoPoint", VehicleSection::UnknownClass, Feature::InformationPoint, Feature::Available, Feature::Unknown},
    {"isPlayZone", VehicleSection::UnknownClass, Feature::FamilyArea, Feature::Available, Feature::Unknown},
    {"isChildCinema", VehicleSection::UnknownClass, Feature::FamilyArea, Feature::Available, Feature::Unknown},
    {"isDining", VehicleSection::UnknownClass, Feature::Restaurant, Feature::Available, Feature::Unknown},
    {"isQuietZone", VehicleSection::UnknownClass, Feature::SilentArea, Feature::Available, Feature::Unknown},
};

struct FeatureBit
{
    // The mask value itself, not a bit position: a "features" value of 10 is 8 + 2 and gives
    // InformationPoint and WheelchairAccessible.
    int bit;
    Feature::Type feature;
};

// Bits 4, 256 and 512 are known and add nothing.
constexpr const FeatureBit featureBits[] = {
    {1, Feature::BikeStorage},  {2, Feature::WheelchairAccessible}, {8, Feature::InformationPoint},
    {16, Feature::FamilyArea},  {32, Feature::FamilyArea},          {64, Feature::Restaurant},
    {128, Feature::SilentArea},
};

struct LinePrefix
{
    const char *prefix;
    Line::Mode mode;
};

// In this order: the first prefix that matches decides.
constexpr const LinePrefix linePrefixes[] = {
    {"RJ", Line::LongDistanceTrain}, {"NJ", Line::LongDistanceTrain}, {"RE", Line::LocalTrain},
    {"S", Line::RapidTransit},       {"IC", Line::LongDistanceTrain}, {"EC", Line::LongDistanceTrain},
};

// Prefixes are compared case-sensitively, so "RJX 662" is found through "RJ" and "REX 3" through
// "RE". Names without a match, the empty one included, are plain trains. The result also decides
// in parseTrainFormation whether the train number becomes the route name.
Line::Mode lineMode(const QString &name)
{
    for (const auto &row : linePrefixes) {
        if (name.startsWith(QLatin1String(row.prefix))) {
            return row.mode;
        }
    }
    return Line::Train;
}

/** A text that may come as a JSON string or number. */
QString readText(const QJsonValue &value)
{
    // toInteger keeps a twelve-digit wagon number whole; it would not fit into an int, and printed
    // as a double it would come out in exponent form. Values that are neither number nor string
    // give an empty text.
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

// Leaves the section borders in metres; parseTrainFormation scales them once the final platform
// length is known.
Platform parsePlatform(const QJsonObject &p)
{
    Platform platform;
    const auto number = p.value("platform"_L1);
    if (!number.isUndefined() && !number.isNull()) {
        // Going through QVariant lets 3 and "3" give the same name.
        platform.setName(QString::number(number.toVariant().toInt()));
    }
    const auto sectors = p.value("sectors"_L1).toArray();
    std::vector<PlatformSection> sections;
    sections.reserve(sectors.size());
    // Sectors carry only their lengths, so the borders are a running sum: lengths of 80 and 70
    // give 0 to 80 and 80 to 150. The array order must therefore be the order along the platform.
    double position = 0.0;
    for (const auto &sectorValue : sectors) {
        const auto sector = sectorValue.toObject();
        PlatformSection section;
        section.setName(sector.value("name"_L1).toString());
        section.setBegin(static_cast<float>(position));
        position += sector.value("length"_L1).toDouble();
        section.setEnd(static_cast<float>(position));
        sections.push_back(std::move(section));
    }
    platform.setSections(std::move(sections));
    // The larger value wins, so that no sector reaches noticeably beyond the platform: sectors
    // adding up to 150 with a stated length of 160 give 160. The fraction of a metre is cut off.
    platform.setLength(HafasVehicleLayout::toMetres(std::max(position, p.value("length"_L1).toDouble())));
    return platform;
}

void addAmenities(const QJsonObject &wagon, VehicleSection::Classes &classes, std::vector<Feature> &features)
{
    for (const auto &amenity : amenities) {
        const auto value = wagon.value(QLatin1String(amenity.key));
        // A missing member is neither bool nor number and ends here, so its absence is never taken
        // for "not available".
        if (!value.isBool() && !value.isDouble()) {
            continue;
        }
        const bool present = value.isDouble() ? value.toDouble() != 0.0 : value.toBool();
        if (value.isDouble() ? value.toDouble() > 0.0 : value.toBool()) {
            classes |= amenity.seatingClass;
        }
        // The seat rows end here, after their class has been added above.
        if (amenity.feature == Feature::NoFeature) {
            continue;
        }
        const auto availability = present ? amenity.whenPresent : amenity.whenAbsent;
        if (availability == Feature::Unknown) {
            continue;
        }
        Feature feature(amenity.feature, availability);
        // Only a number tells a quantity: capacityBicycle 6 gives BikeStorage with 6,
        // isBicycleAllowed true gives it without one.
        if (value.isDouble()) {
            feature.setQuantity(value.toInt());
        }
        FeatureListUtil::add(features, feature);
    }

    // Read in addition to the named members; a missing "features" is 0 and matches no row.
    const int mask = wagon.value("features"_L1).toInt();
    for (const auto &row : featureBits) {
        if (mask & row.bit) {
            FeatureListUtil::add(features, Feature(row.feature, Feature::Available));
        }
    }
}

VehicleSection parseWagon(const QJsonObject &wagon)
{
    VehicleSection section;
    const auto uicNumber = readText(wagon.value("uicNumber"_L1));
    const auto kind = wagon.value("kind"_L1);
    // Kept as JSON value because its type matters below: the text form feeds CoachDesignation, the
    // numeric form the fallback switch.
    const auto designation = readText(kind);
    section.setType(CoachDesignation::vehicleType(uicNumber, designation));
    section.setDeckCount(CoachDesignation::deckCount(uicNumber, designation));
    // An engine recognised by CoachDesignation is done here: it gets no name, classes, features or
    // load, and is marked as connected on neither side.
    if (section.type() == VehicleSection::Engine) {
        section.setConnectedSides(VehicleSection::NoSide);
        return section;
    }

    const int ranking = wagon.value("ranking"_L1).toInt();
    // A missing ranking reads as 0 and leaves the wagon without a name.
    if (ranking > 0) {
        section.setName(QString::number(ranking));
    }
    // What the designation tells is the starting point; addAmenities then adds to both by
    // reference, so neither source replaces the other.
    auto classes = CoachDesignation::coachClass(uicNumber, designation);
    auto features = CoachDesignation::features(uicNumber, designation);
    addAmenities(wagon, classes, features);

    // The numeric kind is consulted only if the designation gave no type, so it cannot override a
    // more specific one. An unlisted number leaves the type unknown.
    if (section.type() == VehicleSection::UnknownType && kind.isDouble()) {
        switch (kind.toInt(-1)) {
        case 0:
            section.setType(VehicleSection::PassengerCar);
            break;
        case 1:
            section.setType(VehicleSection::ControlCar);
            break;
        case 256:
            section.setType(VehicleSection::Engine);
            break;
        default:
            break;
        }
    }
    if (wagon.value("isLocked"_L1).toBool()) {
        section.setDisruptionEffect(Disruption::NoService);
    }
    const int passengerIcons = wagon.value("numPassengerIcons"_L1).toInt(-1);
    // The range test has to precede the cast, as an arbitrary number from the answer need not be a
    // Load category.
    if (passengerIcons >= Load::Unknown && passengerIcons <= Load::Full) {
        section.setLoad(static_cast<Load::Category>(passengerIcons));
    }
    section.setClasses(classes);
    section.setSectionFeatures(std::move(features));
    return section;
}

/** A time of the timetable data: {"days", "hours", "minutes"} after midnight of @p date, or a text whose
 *  time of day follows two leading characters.
 */
QDateTime parseTime(const QDate &date, const QJsonValue &value)
{
    // Without a valid date even a readable time gives a null result.
    if (!date.isValid()) {
        return {};
    }
    if (value.isObject()) {
        const auto obj = value.toObject();
        // For a train after midnight, days 1, hours 0 and minutes 15 add up to 1455 minutes, which
        // is 00:15 on the day after the given date.
        const qint64 minutes = obj.value("days"_L1).toInteger() * 24 * 60 + obj.value("hours"_L1).toInteger() * 60 +
            obj.value("minutes"_L1).toInteger();
        // counted in UTC, so that a daylight-saving change of the device's zone cannot shift it
        const auto utc = QDateTime(date, QTime(0, 0), Qt::UTC).addSecs(minutes * 60);
        // Takes over the date and clock reading as they are; converting the UTC value to local
        // time would shift the hour.
        return QDateTime(utc.date(), utc.time());
    }
    if (value.isString()) {
        // Two characters are dropped, then the format with seconds is tried before the one
        // without.
        const auto text = value.toString().mid(2);
        auto time = QTime::fromString(text, QStringLiteral("hh:mm:ss"));
        if (!time.isValid()) {
            time = QTime::fromString(text, QStringLiteral("hh:mm"));
        }
        return time.isValid() ? QDateTime(date, time) : QDateTime();
    }
    return {};
}

/** A platform number with its sector, such as "3 A-C". */
QString platformName(const QJsonValue &platform, const QJsonValue &sector)
{
    // A sector alone gives no name, since it has no meaning without its platform.
    if (platform.isUndefined() || platform.isNull()) {
        return {};
    }
    auto name = QString::number(platform.toVariant().toInt());
    const auto sectorText = sector.toString();
    // A missing sector reads as empty text, so that platform 3 stays "3" without a trailing space.
    if (!sectorText.isEmpty()) {
        name += u' ' + sectorText;
    }
    return name;
}

/** The train of a train-formation answer as its stopover; false when the answer tells nothing. */
bool parseTrainFormation(const QByteArray &data, Stopover &stopover)
{
    // A body that is not JSON becomes an empty object here. The lookups below then yield their
    // defaults, and the return value at the end tells the caller that nothing was found.
    const auto root = QJsonDocument::fromJson(data).object();
    const auto p = root.value("platform"_L1).toObject();
    auto platform = parsePlatform(p);

    Vehicle vehicle;
    const auto trainOnPlatform = root.value("trainOnPlatform"_L1).toObject();
    const auto towardsFirstSector = trainOnPlatform.value("departureTowardsFirstSector"_L1);
    // Set only for a real bool, so that a missing member does not pass for Backward. A
    // stoppingPoint further down overrides it.
    if (towardsFirstSector.isBool()) {
        vehicle.setDirection(towardsFirstSector.toBool() ? Vehicle::Forward : Vehicle::Backward);
    }
    double position = trainOnPlatform.value("position"_L1).toDouble();
    bool fillBackward = false;
    const auto stoppingPoint = p.value("stoppingPoint"_L1).toObject();
    // The stopping point takes precedence over trainOnPlatform for both the start position and the
    // direction.
    if (!stoppingPoint.isEmpty()) {
        position = stoppingPoint.value("distance"_L1).toDouble();
        const bool back = stoppingPoint.value("direction"_L1).toString() == "Back"_L1;
        vehicle.setDirection(back ? Vehicle::Backward : Vehicle::Forward);
        // Needs both "Back" and "Top": the distance is then the upper end of the first wagon and
        // the train is laid out towards zero. From 200 with wagons of 26 metres that gives 174 to
        // 200 and 148 to 174; otherwise 200 to 226 and 226 to 252.
        fillBackward = back && stoppingPoint.value("position"_L1).toString() == "Top"_L1;
    }

    const auto wagons = root.value("train"_L1).toObject().value("wagons"_L1).toArray();
    std::vector<VehicleSection> sections;
    sections.reserve(wagons.size());
    for (const auto &wagonValue : wagons) {
        const auto wagon = wagonValue.toObject();
        auto section = parseWagon(wagon);
        const double length = wagon.value("lengthOverBuffers"_L1).toDouble();
        if (fillBackward) {
            // Moves the position between the two calls, so that begin stays the smaller value in
            // this direction too.
            section.setPlatformPositionEnd(static_cast<float>(position));
            position -= length;
            section.setPlatformPositionBegin(static_cast<float>(position));
        } else {
            section.setPlatformPositionBegin(static_cast<float>(position));
            position += length;
            section.setPlatformPositionEnd(static_cast<float>(position));
        }
        sections.push_back(std::move(section));
    }

    // With no length in the answer, the end of the last wagon serves as the platform length: a
    // start at 20 and four wagons of 25 metres give 120. When filling backward, the position is by
    // now the low end of the train and tells no length.
    if (platform.length() == 0 && !fillBackward) {
        platform.setLength(HafasVehicleLayout::toMetres(position));
    }
    // Scales metres to fractions of the platform; at 400 metres a wagon from 100 to 126 becomes
    // 0.25 to 0.315. The test also keeps the division from hitting zero. Platform and vehicle
    // sections must share one divisor, or the wagons would no longer line up with the sectors.
    if (platform.length() >= 1) {
        const auto length = static_cast<float>(platform.length());
        // The sections are taken out to be changed and have to be put back with setSections.
        auto platformSections = platform.takeSections();
        for (auto &section : platformSections) {
            section.setBegin(section.begin() / length);
            section.setEnd(section.end() / length);
        }
        platform.setSections(std::move(platformSections));
        for (auto &section : sections) {
            section.setPlatformPositionBegin(section.platformPositionBegin() / length);
            section.setPlatformPositionEnd(section.platformPositionEnd() / length);
        }
    }
    vehicle.setSections(std::move(sections));

    const auto timetable = root.value("timeTableInfo"_L1).toObject();
    Location stop;
    stop.setType(Location::Stop);
    stop.setName(timetable.value("stationName"_L1).toString());

    Line line;
    auto lineName = timetable.value("trainName"_L1).toString();
    if (lineName.isEmpty()) {
        lineName = timetable.value("renderedTrainName"_L1).toString();
    }
    line.setName(lineName);
    line.setMode(lineMode(lineName));
    Route route;
    route.setLine(line);
    const auto trainNumber = timetable.value("trainNr"_L1);
    // For these modes the number goes into the route name and the line keeps its own: trainName "S
    // 3" with trainNr 2345 gives line "S 3" and route "2345".
    if ((line.mode() == Line::LocalTrain || line.mode() == Line::RapidTransit) && !trainNumber.isUndefined() &&
        !trainNumber.isNull()) {
        route.setName(QString::number(trainNumber.toVariant().toInt()));
    }

    const auto date = QDate::fromString(timetable.value("date"_L1).toString(), QStringLiteral("yyyy-MM-dd"));
    const auto time = timetable.value("time"_L1);
    // "time" comes in two shapes. As an object it separates scheduled and reported, where a
    // missing "reported" leaves the expected time null; as a single value it serves for both.
    if (time.isObject()) {
        stopover.setScheduledDepartureTime(parseTime(date, time[QLatin1String("scheduled")]));
        stopover.setExpectedDepartureTime(parseTime(date, time[QLatin1String("reported")]));
    } else {
        const auto departure = parseTime(date, time);
        stopover.setScheduledDepartureTime(departure);
        stopover.setExpectedDepartureTime(departure);
    }

    const auto platformValue = timetable.value("platform"_L1);
    // As an object, platform and sectors are matched by the same keys. A plain string fills the
    // scheduled platform only.
    if (platformValue.isObject()) {
        const auto sectors = timetable.value("sectors"_L1);
        stopover.setScheduledPlatform(
            platformName(platformValue[QLatin1String("scheduled")], sectors[QLatin1String("scheduled")]));
        stopover.setExpectedPlatform(
            platformName(platformValue[QLatin1String("reported")], sectors[QLatin1String("reported")]));
    } else if (platformValue.isString()) {
        stopover.setScheduledPlatform(platformValue.toString());
    }

    stopover.setRoute(route);
    stopover.setStopPoint(stop);
    const bool hasLayout = !platform.isEmpty() || !vehicle.isEmpty();
    stopover.setVehicleLayout(vehicle);
    stopover.setPlatformLayout(platform);
    // A valid time without any layout still counts as a result, so the caller caches and delivers
    // it as well.
    return hasLayout || stopover.scheduledArrivalTime().isValid() || stopover.scheduledDepartureTime().isValid();
}

/** The train number of the route name, else of the line. */
QString trainNumber(const Route &route)
{
    // Not anchored: it finds the first run of digits, so both "RJ 662" and "662" give "662".
    static const QRegularExpression routeExpression(QStringLiteral("[A-Z]*\\s*(\\d+)"));
    // Demands one of the listed train types before the digits, so that the 3 of "S 3" is not taken
    // for a train number. "RJX 662" fails on "RJ" at the X and then matches through "RJX".
    static const QRegularExpression lineExpression(QStringLiteral("(?:ICE|IC|EC|RJ|RJX|NJ|CAT|D)\\s*(\\d+)"));
    if (!route.name().isEmpty()) {
        const auto match = routeExpression.match(route.name());
        if (match.hasMatch()) {
            return match.captured(1);
        }
    }
    const auto line = route.line();
    const auto match = lineExpression.match(line.modeString() + line.name());
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

OebbBackend::OebbBackend() = default;
OebbBackend::~OebbBackend() = default;

bool OebbBackend::queryVehicleLayout(const VehicleLayoutRequest &request, VehicleLayoutReply *reply,
                                     QNetworkAccessManager *nam) const
{
    const auto stopover = request.stopover();
    const auto station = stopover.stopPoint().identifier(QStringLiteral("ibnr"));
    static const std::vector<uint8_t> anyCountry;
    // Up to the request, each return of false means that nothing was sent and the reply is
    // untouched.
    if (!StationCodeCheck::isUicCode(station, anyCountry)) {
        return false;
    }
    const auto number = trainNumber(stopover.route());
    // The arrival time steps in where there is no departure, as at the last stop of a train.
    const auto stopTime = stopover.scheduledDepartureTime().isValid() ? stopover.scheduledDepartureTime()
                                                                      : stopover.scheduledArrivalTime();
    if (number.isEmpty() || !stopTime.isValid()) {
        return false;
    }

    QUrl url {QLatin1String(trainFormationUrl)};
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("trainNr"), number);
    query.addQueryItem(QStringLiteral("station"), station);
    query.addQueryItem(QStringLiteral("date"),
                       stopTime.toTimeZone(viennaTimeZone()).date().toString(QStringLiteral("yyyy-MM-dd")));
    url.setQuery(query);

    HafasVehicleLayout::get(
        this, request, reply, nam, url, [this, reply](QNetworkReply *netReply, const QByteArray &data) {
            const auto cacheKey = reply->request().cacheKey();
            if (netReply->error() != QNetworkReply::NoError) {
                // Only a 404 is remembered as "no layout"; other network errors leave the cache
                // alone, so the next query asks the service again.
                if (netReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 404) {
                    Cache::addNegativeVehicleLayoutCacheEntry(backendId(), cacheKey, missingLayoutCacheLifetime);
                    reply->reportBackendError(this, Reply::NoResults, netReply->errorString());
                } else {
                    reply->reportBackendError(this, Reply::NetworkError, netReply->errorString());
                }
                return;
            }
            Stopover stopover;
            // An answer without usable content is reported but not cached.
            if (!parseTrainFormation(data, stopover)) {
                reply->reportBackendError(this, Reply::UnknownError, u"Invalid response: no train formation"_s);
                return;
            }
            Cache::addVehicleLayoutCacheEntry(backendId(), cacheKey, stopover, {}, layoutCacheLifetime);
            reply->appendResult(stopover);
        });
    // Tells only that the request is under way; result or error arrives later through the reply.
    return true;
}
