/*
 * Builds vehicle and platform layouts from the three forms in which they arrive: index-linked
 * tables in an mgate answer, a separate JSON formation document and XML platform sections. Coach
 * types, classes and feature codes go through the same small lookups in both vehicle paths, and
 * platform sections from either source go through one builder that scales them. Malformed
 * documents are logged and produce empty or partial layouts; no error is returned to the caller.
 */
#include "featurelistutil.h"
#include "hafasmgateparser_p.h"
#include "platformsection.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QXmlStreamReader>

#include <algorithm>

using namespace Velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

struct CoachFeatureCode
{
    const char *code;
    Feature::Type type;
    Feature::Availability availability;
};

// The NoFeature codes are known, they just add nothing.
constexpr const CoachFeatureCode coachFeatureCodes[] = {
    {"AbteilBusiness", Feature::NoFeature, Feature::Available},
    {"AbteilFamilien", Feature::NoFeature, Feature::Available},
    {"AbteilKinderwagen", Feature::NoFeature, Feature::Available},
    {"AbteilRollstuhl", Feature::WheelchairAccessible, Feature::Available},
    {"AbteilVeloPl", Feature::BikeStorage, Feature::Available},
    {"AbteilVeloRes", Feature::BikeStorage, Feature::Conditional},
    {"FA", Feature::NoFeature, Feature::Available},
    {"NiederflurEinstieg", Feature::NoFeature, Feature::Available},
};

/** A name that services send as text or as a number. */
QString readName(const QJsonValue &value)
{
    // toString() on a JSON number gives an empty string, so numbers are converted explicitly: both
    // 12 and "12" become the name "12".
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

/** Adds sections to a platform layout, tracking the farthest position for the normalisation. */
class PlatformLayoutBuilder
{
public:
    void reserve(qsizetype size) { m_sections.reserve(static_cast<std::size_t>(size)); }

    void add(const QString &name, int begin, int end)
    {
        // The begin takes part as well, so a section given in reverse, from 300 to 100, still
        // counts as reaching 300.
        m_length = std::max({m_length, begin, end});
        PlatformSection section;
        section.setName(name);
        section.setBegin(static_cast<float>(begin));
        section.setEnd(static_cast<float>(end));
        m_sections.push_back(std::move(section));
    }

    /** Positions relative to the farthest section end; the length is 1 on that scale. */
    Platform build()
    {
        // Sections 0 to 100 and 100 to 400 have the farthest position 400 and become 0 to 0.25 and
        // 0.25 to 1. Without a position above zero there is nothing to scale by, and the values
        // stay as they are, which also avoids dividing by zero.
        if (m_length > 0) {
            const auto length = static_cast<float>(m_length);
            for (auto &section : m_sections) {
                section.setBegin(section.begin() / length);
                section.setEnd(section.end() / length);
            }
        }
        Platform platform;
        platform.setLength(1);
        // The sections are moved out, so a builder serves one platform; the callers create a new
        // one for each.
        platform.setSections(std::move(m_sections));
        m_sections = {};
        return platform;
    }

private:
    std::vector<PlatformSection> m_sections;
    // Starts below every valid position; it stays there when no section is added.
    int m_length = -1;
};

void addCoachFeature(std::vector<Feature> &features, const QJsonValue &code)
{
    FeatureListUtil::add(features, HafasMgate::parseCoachFeature(code.toString()));
}

} // namespace

VehicleSection::Type HafasMgate::parseCoachType(QStringView type)
{
    if (type == u"WR") {
        return VehicleSection::RestaurantCar;
    }
    if (type == u"LK") {
        return VehicleSection::Engine;
    }
    // Unlisted types, the class codes "1" and "2" among them, count as passenger cars. The same
    // code is given to parseCoachClasses(), which yields the class.
    return VehicleSection::PassengerCar;
}

VehicleSection::Classes HafasMgate::parseCoachClasses(QStringView type)
{
    if (type == u"1") {
        return VehicleSection::FirstClass;
    }
    if (type == u"2" || type == u"W2") {
        return VehicleSection::SecondClass;
    }
    // Codes without a class, such as "WR" or "LK", end here.
    return VehicleSection::UnknownClass;
}

Feature HafasMgate::parseCoachFeature(QStringView code)
{
    // The comparison is exact and case-sensitive. A listed code returns from the loop even if it
    // maps to NoFeature, so the message below appears for unlisted codes alone.
    for (const auto &row : coachFeatureCodes) {
        if (code == QLatin1String(row.code)) {
            return Feature(row.type, row.availability);
        }
    }
    qCDebug(plainLog) << "Unknown vehicle section feature code:" << code;
    return Feature();
}

// Resolves two levels of indices: groups refer to cars by position in stcCarL, and cars refer to
// their type by position in stcLiL. A group with carL [2, 0] becomes a vehicle with the third and
// then the first car.
std::vector<Vehicle> HafasMgate::parseVehicleLayouts(const QJsonObject &common)
{
    const auto stcLiL = common.value("stcLiL"_L1).toArray();
    const auto stcCarL = common.value("stcCarL"_L1).toArray();
    const auto stcGrpL = common.value("stcGrpL"_L1).toArray();

    std::vector<VehicleSection> coaches;
    coaches.reserve(stcCarL.size());
    for (const auto &carValue : stcCarL) {
        const auto car = carValue.toObject();
        VehicleSection coach;
        coach.setName(readName(car.value("number"_L1)));
        // A missing index reads as 0 and so selects the first entry. One outside the list leaves
        // type and classes at their defaults.
        const auto typeIndex = car.value("type"_L1).toInt();
        if (typeIndex >= 0 && typeIndex < stcLiL.size()) {
            const auto type = stcLiL.at(typeIndex).toObject().value("id"_L1).toString();
            coach.setType(parseCoachType(type));
            coach.setClasses(parseCoachClasses(type));
        }
        const auto attrL = car.value("attrL"_L1).toArray();
        if (!attrL.isEmpty()) {
            std::vector<Feature> features;
            for (const auto &attr : attrL) {
                addCoachFeature(features, attr.toObject().value("c"_L1));
            }
            coach.setSectionFeatures(std::move(features));
        }
        // Each car is kept, even one without a usable type, because the groups below address
        // coaches by position. Skipping one would shift all later indices.
        coaches.push_back(std::move(coach));
    }

    std::vector<Vehicle> vehicles;
    vehicles.reserve(stcGrpL.size());
    for (const auto &groupValue : stcGrpL) {
        const auto carL = groupValue.toObject().value("carL"_L1).toArray();
        std::vector<VehicleSection> sections;
        sections.reserve(carL.size());
        for (const auto &index : carL) {
            if (const auto coach = at(coaches, index.toInt())) {
                // Copies the coach, so several groups may refer to the same car. Indices for which
                // at() finds nothing are left out.
                sections.push_back(*coach);
            }
        }
        Vehicle vehicle;
        vehicle.setSections(std::move(sections));
        // A group without usable cars still adds an empty vehicle, so positions in the result
        // match those in stcGrpL.
        vehicles.push_back(std::move(vehicle));
    }
    return vehicles;
}

std::vector<Platform> HafasMgate::parsePlatformLayouts(const QJsonObject &common)
{
    const auto tcpdL = common.value("tcpdL"_L1).toArray();
    std::vector<Platform> platforms;
    platforms.reserve(tcpdL.size());
    for (const auto &platformValue : tcpdL) {
        const auto ps = platformValue.toObject().value("PS"_L1).toArray();
        PlatformLayoutBuilder builder;
        builder.reserve(ps.size());
        for (const auto &sectionValue : ps) {
            const auto section = sectionValue.toObject();
            builder.add(section.value("n"_L1).toString(), section.value("s"_L1).toInt(), section.value("e"_L1).toInt());
        }
        // One platform is added per tcpdL entry, even without sections, which keeps positions
        // equal to those in the table.
        platforms.push_back(builder.build());
    }
    return platforms;
}

Vehicle HafasMgate::parseFormation(const QByteArray &data)
{
    // The document may be followed by other text.
    const auto end = data.lastIndexOf('}');
    QJsonParseError error;
    // Everything after the last closing brace is cut off: for {"a":1} followed by text without
    // braces, end is 6 and 7 bytes are parsed. Input without a brace becomes an empty array, which
    // fails to parse.
    const auto doc = QJsonDocument::fromJson(end < 0 ? QByteArray() : data.left(end + 1), &error);
    if (error.error != QJsonParseError::NoError) {
        qCDebug(plainLog).noquote() << error.errorString();
    }

    // After a parse error, or if a level is missing, each lookup yields an empty value. No car is
    // then found, and the result is a vehicle without sections.
    const auto groups =
        doc.object().value("SFormation"_L1).toObject().value("TrainGroups"_L1).toObject().value("TrainGroup"_L1);
    QJsonArray cars;
    if (groups.isObject()) {
        cars = groups.toObject().value("Car"_L1).toArray();
    } else if (groups.isArray()) {
        // Of a train made of several groups only the first is described.
        const auto groupList = groups.toArray();
        if (!groupList.isEmpty()) {
            cars = groupList.first().toObject().value("Car"_L1).toArray();
        }
    }

    std::vector<VehicleSection> sections;
    parseFormationCars(sections, cars);
    Vehicle vehicle;
    vehicle.setSections(std::move(sections));
    return vehicle;
}

void HafasMgate::parseFormationCars(std::vector<VehicleSection> &sections, const QJsonArray &cars)
{
    // Cars are appended after sections that are already in the list.
    sections.reserve(sections.size() + static_cast<std::size_t>(cars.size()));
    for (const auto &carValue : cars) {
        const auto car = carValue.toObject();
        VehicleSection coach;
        coach.setName(readName(car.value("number"_L1)));
        const auto type = car.value("type"_L1).toString();
        coach.setType(parseCoachType(type));
        coach.setClasses(parseCoachClasses(type));
        coach.setPlatformSectionName(car.value("section"_L1).toString());

        // One attribute comes as an object, several as an array.
        const auto attr = car.value("CarAttributes"_L1).toObject().value("Attr"_L1);
        std::vector<Feature> features;
        if (attr.isObject()) {
            addCoachFeature(features, attr.toObject().value("code"_L1));
        } else {
            // A missing attribute also takes this branch: toArray() then gives an empty list and
            // no feature is added.
            const auto attrs = attr.toArray();
            for (const auto &a : attrs) {
                addCoachFeature(features, a.toObject().value("code"_L1));
            }
        }
        if (!features.empty()) {
            coach.setSectionFeatures(std::move(features));
        }
        sections.push_back(std::move(coach));
    }
}

Platform HafasMgate::parsePlatformSections(const QByteArray &data)
{
    PlatformLayoutBuilder builder;
    QXmlStreamReader reader(data);
    while (!reader.atEnd()) {
        // Elements named PS are picked up at any depth; all others are passed over without
        // checking the structure around them.
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != u"PS") {
            continue;
        }
        const auto attributes = reader.attributes();
        // A missing or non-numeric position reads as 0.
        builder.add(attributes.value("n"_L1).toString(), attributes.value("s"_L1).toInt(),
                    attributes.value("e"_L1).toInt());
    }
    // An XML error also ends the loop. The sections read before it are kept and scaled by the
    // farthest position seen so far.
    if (reader.hasError()) {
        qCDebug(plainLog).noquote() << reader.errorString();
    }
    return builder.build();
}
