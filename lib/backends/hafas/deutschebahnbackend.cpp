/*
 * Fetches the coach order of one train at one stop and turns the JSON answer into a stopover with
 * a platform layout and a vehicle layout. The query method first rejects requests the service
 * could not answer, then builds the URL from category, number, time and station, and hands a
 * callback to the shared HAFAS layout helper. The callback sorts failures from answers, has the
 * answer parsed, caches the outcome and fills the reply. Parsing settles the platform length
 * first, because sector and coach positions are stored as fractions of it.
 */
#include "deutschebahnbackend.h"
#include "cache.h"
#include "coachdesignation.h"
#include "featurelistutil.h"
#include "hafasvehiclelayout_p.h"
#include "line.h"
#include "location.h"
#include "platform.h"
#include "platformsection.h"
#include "route.h"
#include "stopover.h"
#include "vehicle.h"
#include "vehiclelayoutreply.h"
#include "vehiclelayoutrequest.h"
#include "vehiclesection.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPolygonF>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>

using namespace Velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char vehicleSequenceUrl[] = "https://www.bahn.de/web/api/reisebegleitung/wagenreihung/vehicle-sequence";

// A layout that was found is reused for two minutes only, while a train reported as not found is
// not asked for again for a day.
constexpr std::chrono::seconds layoutCacheLifetime {120};
constexpr std::chrono::seconds missingLayoutCacheLifetime {86400}; // one day

// Serves two purposes: a category without a row makes queryVehicleLayout refuse the request, and a
// row's mode becomes the mode of the line in the parsed answer.
struct CategoryMode
{
    const char *category;
    Line::Mode mode;
};

// Sorted by category; only these trains are known to the service.
constexpr const CategoryMode trainCategories[] = {
    {"EC", Line::LongDistanceTrain}, {"IC", Line::LongDistanceTrain}, {"ICE", Line::LongDistanceTrain},
    {"NJ", Line::LongDistanceTrain}, {"RB", Line::LocalTrain},        {"RE", Line::LocalTrain},
    {"RJ", Line::LongDistanceTrain}, {"S", Line::RapidTransit},
};

struct AmenityFeature
{
    const char *amenity;
    Feature::Type feature;
};

// Sorted by amenity type, looked up ignoring case.
constexpr const AmenityFeature amenityFeatures[] = {
    {"AIR_CONDITION", Feature::AirConditioning},
    {"BIKE_SPACE", Feature::BikeStorage},
    {"BISTRO", Feature::Restaurant},
    {"CABIN_INFANT", Feature::ToddlerArea},
    {"INFO", Feature::InformationPoint},
    {"TOILET_WHEELCHAIR", Feature::WheelchairAccessibleToilet},
    {"WHEELCHAIR_SPACE", Feature::WheelchairAccessible},
    {"ZONE_FAMILY", Feature::FamilyArea},
    {"ZONE_QUIET", Feature::SilentArea},
};

// Compares the whole string and its case, so "ICE" is found but "ice" is not. The result points
// into the static table and is null for an unknown category, which callers must check.
const CategoryMode *findCategory(const QString &category)
{
    const auto it =
        std::find_if(std::begin(trainCategories), std::end(trainCategories),
                     [&category](const CategoryMode &row) { return category == QLatin1String(row.category); });
    return it != std::end(trainCategories) ? it : nullptr;
}

Feature::Type findAmenity(const QString &amenity)
{
    const auto it =
        std::find_if(std::begin(amenityFeatures), std::end(amenityFeatures), [&amenity](const AmenityFeature &row) {
            return amenity.compare(QLatin1String(row.amenity), Qt::CaseInsensitive) == 0;
        });
    return it != std::end(amenityFeatures) ? it->feature : Feature::NoFeature;
}

/** Germany, roughly: a stop outside is not worth asking for. */
const QPolygonF &boundingPolygon()
{
    // Points are longitude first, then latitude, the order isInside uses as well. With only four
    // corners the area takes in some neighbouring places: Prague, near 14.4 and 50.1, lies inside,
    // as the eastern edge runs at about 15.2 there.
    static const QPolygonF polygon(
        {QPointF(5.56384, 55.0492), QPointF(6.131, 47.2565), QPointF(15.4307, 47.4737), QPointF(14.6794, 54.7568)});
    return polygon;
}

// A stop without coordinates counts as outside, so no layout is requested for it.
bool isInside(const Location &location)
{
    return location.hasCoordinate() &&
        boundingPolygon().containsPoint(QPointF(location.longitude(), location.latitude()), Qt::WindingFill);
}

// Locomotives and power cars must match exactly, whereas a control car is recognised by a part of
// the text, so longer categories containing that word match too. Everything else, even an empty
// category, becomes a passenger car, which parseCoach may still refine.
VehicleSection::Type coachType(const QString &category)
{
    if (category.compare("LOCOMOTIVE"_L1, Qt::CaseInsensitive) == 0) {
        return VehicleSection::Engine;
    }
    if (category.compare("POWERCAR"_L1, Qt::CaseInsensitive) == 0) {
        return VehicleSection::PowerCar;
    }
    if (category.contains("CONTROLCAR"_L1, Qt::CaseInsensitive)) {
        return VehicleSection::ControlCar;
    }
    return VehicleSection::PassengerCar;
}

// The scale is the divisor that turns metres into fractions of the platform. With a scale of 400,
// a coach from 100 to 126 gets the positions 0.25 and 0.315.
VehicleSection parseCoach(const QJsonObject &v, float scale)
{
    VehicleSection coach;
    const int number = v.value("wagonIdentificationNumber"_L1).toInt();
    // A number that is missing, zero or not numeric in the JSON reads as 0 and leaves the coach
    // unnamed.
    if (number > 0) {
        coach.setName(QString::number(number));
    }
    const auto position = v.value("platformPosition"_L1).toObject();
    coach.setPlatformPositionBegin(static_cast<float>(position.value("start"_L1).toDouble()) / scale);
    coach.setPlatformPositionEnd(static_cast<float>(position.value("end"_L1).toDouble()) / scale);

    const auto type = v.value("type"_L1).toObject();
    auto sectionType = coachType(type.value("category"_L1).toString());
    const auto uicNumber = v.value("vehicleID"_L1).toString();
    const auto designation = type.value("constructionType"_L1).toString();
    coach.setClasses(CoachDesignation::coachClass(uicNumber, designation));
    coach.setDeckCount(CoachDesignation::deckCount(uicNumber, designation));
    // The designation only refines the general passenger car. An engine, power car or control car
    // named by the service keeps its type, and so does a passenger car whose designation is
    // unknown.
    if (sectionType == VehicleSection::PassengerCar) {
        const auto designated = CoachDesignation::vehicleType(uicNumber, designation);
        if (designated != VehicleSection::UnknownType) {
            sectionType = designated;
        }
    }
    coach.setType(sectionType);

    // The list starts with what the designation tells about the coach; the amenities named by the
    // service are then added to it.
    auto features = CoachDesignation::features(uicNumber, designation);
    const auto amenities = v.value("amenities"_L1).toArray();
    for (const auto &amenityValue : amenities) {
        const auto amenity = amenityValue.toObject();
        const auto amenityType = amenity.value("type"_L1).toString();
        const auto featureType = findAmenity(amenityType);
        if (featureType == Feature::NoFeature) {
            qDebug() << "Unhandled vehicle section equipment:" << amenityType;
            continue;
        }
        Feature feature(featureType, Feature::Available);
        const int amount = amenity.value("amount"_L1).toInt();
        // Without a positive amount the feature is still added as available, just without a
        // quantity.
        if (amount > 0) {
            feature.setQuantity(amount);
        }
        FeatureListUtil::add(features, feature);
    }
    coach.setSectionFeatures(std::move(features));

    const auto status = v.value("status"_L1).toString();
    // A missing status is taken as open; any other value than "OPEN" marks the coach as out of
    // service.
    if (!status.isEmpty() && status != "OPEN"_L1) {
        coach.setDisruptionEffect(Disruption::NoService);
    }
    return coach;
}

/** The train of a vehicle-sequence answer, as its stopover at the stop asked for; false when @p data is no
 *  JSON object, so no answer of the service.
 */
bool parseVehicleSequence(const QByteArray &data, Stopover &stopover)
{
    const auto document = QJsonDocument::fromJson(data);
    // Malformed JSON gives a null document and ends here as well. Past this check, missing members
    // read as empty or zero instead of failing.
    if (!document.isObject()) {
        return false;
    }
    const auto root = document.object();

    const auto p = root.value("platform"_L1).toObject();
    Platform platform;
    platform.setName(p.value("name"_L1).toString());
    // This must come before sectors and coaches are read, since the divisor for their positions is
    // taken from the length. Below a length of 2 the divisor is 1, which also avoids a division by
    // zero.
    platform.setLength(
        HafasVehicleLayout::toMetres(std::ceil(p.value("end"_L1).toDouble() - p.value("start"_L1).toDouble())));
    // Positions are metres from the platform's start; they become fractions of its length.
    const float scale = platform.length() >= 2 ? static_cast<float>(platform.length()) : 1.0f;
    const auto sectors = p.value("sectors"_L1).toArray();
    std::vector<PlatformSection> platformSections;
    platformSections.reserve(sectors.size());
    for (const auto &sectorValue : sectors) {
        const auto sector = sectorValue.toObject();
        PlatformSection section;
        section.setName(sector.value("name"_L1).toString());
        section.setBegin(static_cast<float>(sector.value("start"_L1).toDouble()) / scale);
        section.setEnd(static_cast<float>(sector.value("end"_L1).toDouble()) / scale);
        platformSections.push_back(std::move(section));
    }
    platform.setSections(std::move(platformSections));

    stopover.setScheduledPlatform(root.value("departurePlatformSchedule"_L1).toString());
    stopover.setExpectedPlatform(root.value("departurePlatform"_L1).toString());

    const auto groups = root.value("groups"_L1).toArray();
    std::vector<VehicleSection> coaches;
    // The coaches of all groups go into one list in the order of the answer, so a coupled train
    // appears as a single vehicle.
    for (const auto &groupValue : groups) {
        const auto vehicles = groupValue.toObject().value("vehicles"_L1).toArray();
        for (const auto &vehicleValue : vehicles) {
            coaches.push_back(parseCoach(vehicleValue.toObject(), scale));
        }
    }

    Vehicle vehicle;
    // The first two coaches decide: beginning at 0.1 and 0.2 they give Forward, at 0.2 and 0.1
    // Backward. With fewer than two there is nothing to compare and the direction stays unset.
    if (coaches.size() >= 2) {
        vehicle.setDirection(coaches[0].platformPositionBegin() < coaches[1].platformPositionBegin()
                                 ? Vehicle::Forward
                                 : Vehicle::Backward);
    }

    // The route of a coupled train would be one of its parts only.
    if (groups.size() == 1) {
        const auto transport = groups.first().toObject().value("transport"_L1).toObject();
        Line line;
        const auto category = transport.value("category"_L1).toString();
        line.setModeString(category);
        const auto known = findCategory(category);
        // An unknown category still yields a line, with the general train mode.
        line.setMode(known ? known->mode : Line::Train);
        const int number = transport.value("number"_L1).toInt();
        if (number > 0) {
            line.setName(QString::number(number));
        }
        Route route;
        route.setLine(line);
        route.setDirection(transport.value("destination"_L1).toObject().value("name"_L1).toString());
        stopover.setRoute(route);
    }

    // Without positions the coaches are at least in order, spread evenly.
    const bool hasPositions = std::any_of(coaches.begin(), coaches.end(), [](const VehicleSection &coach) {
        // One coach with a real extent is enough to keep the positions of all coaches as sent.
        return coach.platformPositionBegin() != coach.platformPositionEnd();
    });
    // Four coaches get 0 to 0.25, 0.25 to 0.5 and so on. With no coaches the loop does not run, so
    // the count of zero is never used as a divisor.
    if (!hasPositions) {
        const auto count = static_cast<float>(coaches.size());
        for (std::size_t i = 0; i < coaches.size(); ++i) {
            coaches[i].setPlatformPositionBegin(static_cast<float>(i) / count);
            coaches[i].setPlatformPositionEnd(static_cast<float>(i + 1) / count);
        }
        // Only an unknown length is replaced, at 25 metres per coach, so four coaches give 100.
        // The positions are already fractions and need no change.
        if (platform.length() <= 0) {
            platform.setLength(25 * static_cast<int>(coaches.size()));
        }
    }

    // The list is moved away here, so everything that reads the coaches has to come before.
    vehicle.setSections(std::move(coaches));
    stopover.setVehicleLayout(vehicle);
    stopover.setPlatformLayout(platform);
    return true;
}

} // namespace

DeutscheBahnBackend::DeutscheBahnBackend() = default;
DeutscheBahnBackend::~DeutscheBahnBackend() = default;

// Returns false, with the reply untouched, when the request does not qualify. True means that the
// request was passed on and that the callback reports the result or the error.
bool DeutscheBahnBackend::queryVehicleLayout(const VehicleLayoutRequest &request, VehicleLayoutReply *reply,
                                             QNetworkAccessManager *nam) const
{
    const auto stopover = request.stopover();
    const auto stop = stopover.stopPoint();
    if (!isInside(stop)) {
        qDebug() << "request outside of bounding box";
        return false;
    }
    const auto evaNumber = stop.identifier(QStringLiteral("ibnr"));
    // At the last stop of a train there may be no departure, so the arrival stands in.
    const auto stopTime = stopover.scheduledDepartureTime().isValid() ? stopover.scheduledDepartureTime()
                                                                      : stopover.scheduledArrivalTime();

    // The letters are optional and the match may start anywhere: "ICE 1601" gives "ICE" and
    // "1601", while "1601" alone gives an empty category and the number.
    static const QRegularExpression trainExpression(QStringLiteral("([A-Z]+)?\\s*(\\d+)"));
    QString category;
    QString number;
    const auto route = stopover.route();
    // The route name takes precedence, and the line fills only the parts still empty. A route
    // "1601" on a line with mode "ICE" and name "18" results in "ICE" and "1601".
    if (!route.name().isEmpty()) {
        const auto match = trainExpression.match(route.name());
        if (match.hasMatch()) {
            category = match.captured(1);
            number = match.captured(2);
        }
    }
    const auto line = route.line();
    const auto match = trainExpression.match(line.modeString() + line.name());
    if (match.hasMatch()) {
        if (category.isEmpty()) {
            category = match.captured(1);
        }
        if (number.isEmpty()) {
            number = match.captured(2);
        }
    }

    if (!stopTime.isValid() || number.isEmpty() || !findCategory(category) || evaNumber.isEmpty()) {
        return false;
    }

    QUrl url {QLatin1String(vehicleSequenceUrl)};
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("category"), category);
    query.addQueryItem(QStringLiteral("number"), number);
    // The date is in the time zone of the stop time, but the time is sent in UTC, so their days
    // can differ: 00:30 on the 2nd at UTC+2 goes out with the 2nd as date and 22:30 on the 1st as
    // time.
    query.addQueryItem(QStringLiteral("date"), stopTime.date().toString(QStringLiteral("yyyy-MM-dd")));
    query.addQueryItem(QStringLiteral("time"), stopTime.toUTC().toString(Qt::ISODate));
    query.addQueryItem(QStringLiteral("evaNumber"), evaNumber);
    url.setQuery(query);
    qDebug() << url;

    // The callback holds plain pointers to the backend and the reply, so both must still exist
    // when it runs.
    HafasVehicleLayout::get(
        this, request, reply, nam, url, [this, reply](QNetworkReply *netReply, const QByteArray &data) {
            const auto cacheKey = reply->request().cacheKey();
            if (netReply->error() != QNetworkReply::NoError) {
                // Only the service's "not found" tells that it has no layout; a failed connection or a failing
                // server says nothing about the train and must not hide its layout for a day.
                if (netReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 404) {
                    reply->reportBackendError(this, Reply::NetworkError, netReply->errorString());
                    return;
                }
                reply->reportBackendError(this, Reply::NoResults, netReply->errorString());
                Cache::addNegativeVehicleLayoutCacheEntry(backendId(), cacheKey, missingLayoutCacheLifetime);
                return;
            }
            // Holds only what the answer provides; the stop and times of the request are not
            // copied into it here.
            Stopover stopover;
            if (!parseVehicleSequence(data, stopover)) {
                reply->reportBackendError(this, Reply::UnknownError, u"Invalid response: not a vehicle sequence"_s);
                return;
            }
            Cache::addVehicleLayoutCacheEntry(backendId(), cacheKey, stopover, {}, layoutCacheLifetime);
            reply->appendResult(stopover);
        });
    return true;
}
