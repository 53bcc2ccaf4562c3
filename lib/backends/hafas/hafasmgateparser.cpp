/*
 * Decodes HAFAS mgate JSON replies into journeys, stopovers and locations. A query passes the raw
 * bytes to findServiceResult(), which checks for errors on two levels and hands back the entry of
 * the wanted method, whose "res" object is then decoded. For station boards the shared lists in
 * "common" come first, since each journey refers to its product, locations and messages by index.
 * The list parsers therefore keep one output entry per input entry. A failed reply gives an empty
 * result plus an error state, while a malformed time only leaves that one time invalid.
 */
#include "hafasmgateparser.h"
#include "hafasmgateparser_p.h"
#include "ifoptutil.h"
#include "jsonpointer.h"
#include "logging.h"
#include "stationcodecheck.h"

#include <QJsonDocument>

#include <algorithm>
#include <cstdlib>

using namespace Velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

/** Service time-zone offsets beyond this (in minutes) are not believed. */
constexpr int maximumTimeZoneOffset = 16 * 60;

/** The decimal value of the @p count digits of @p text at @p pos; -1 when one is no digit. */
int readDigits(QStringView text, qsizetype pos, qsizetype count)
{
    int value = 0;
    for (qsizetype i = pos; i < pos + count; ++i) {
        // The position must exist, so callers check the length of the text beforehand. Signs and
        // blanks are refused as well: "+930" gives -1 at its first character.
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        // For "093015" at position 2 the digits 3 and 0 give 3, then 3 * 10 + 0 = 30. The callers
        // read at most four digits, so the value cannot overflow.
        value = value * 10 + (c - u'0');
    }
    return value;
}

/** "yyyyMMdd"; invalid for anything else. */
QDate parseDate(QStringView text)
{
    if (text.size() != 8) {
        return {};
    }
    const int year = readDigits(text, 0, 4);
    const int month = readDigits(text, 4, 2);
    const int day = readDigits(text, 6, 2);
    // The sign has to be checked because QDate accepts negative years: the -1 of an unreadable
    // year could pass as a real date. Days that a month does not have are rejected by QDate
    // itself.
    return year < 0 || month < 0 || day < 0 ? QDate() : QDate(year, month, day);
}

/** "hhmmss"; invalid for anything else. */
QTime parseTime(QStringView text)
{
    if (text.size() != 6) {
        return {};
    }
    const int hour = readDigits(text, 0, 2);
    const int minute = readDigits(text, 2, 2);
    const int second = readDigits(text, 4, 2);
    // QTime rejects hours above 23, so "250000" comes out invalid. Times after midnight belong to
    // a day prefix, which parseDateTime() cuts off before calling this.
    return hour < 0 || minute < 0 || second < 0 ? QTime() : QTime(hour, minute, second);
}

QColor parseColor(const QJsonObject &obj)
{
    // Without this check an absent color object would read as 0, 0, 0 and turn into black instead
    // of no color.
    if (obj.isEmpty()) {
        return {};
    }
    const int r = obj.value("r"_L1).toInt();
    const int g = obj.value("g"_L1).toInt();
    const int b = obj.value("b"_L1).toInt();
    const auto inRange = [](int c) {
        return c >= 0 && c <= 255;
    };
    // One channel outside 0 to 255 makes the whole color invalid; nothing is clamped. A single
    // absent channel counts as 0.
    return inRange(r) && inRange(g) && inRange(b) ? QColor(r, g, b) : QColor();
}

/** The first non-empty text that one of @p pointers names in @p product. */
QString evaluatePointers(const QJsonValue &product, const QStringList &pointers)
{
    for (const auto &pointer : pointers) {
        auto text = JsonPointer::evaluate(product, pointer).toString();
        if (!text.isEmpty()) {
            return text;
        }
    }
    return {};
}

} // namespace

// Adds an entry even for an icon without colors, so that "icoX" of a product still hits the right
// one.
std::vector<HafasMgateParser::Ico> HafasMgate::parseIcons(const QJsonArray &icoL)
{
    std::vector<HafasMgateParser::Ico> icons;
    icons.reserve(icoL.size());
    for (const auto &iconValue : icoL) {
        const auto icon = iconValue.toObject();
        // The braces fill the members of Ico by position: background first, then foreground.
        icons.push_back({parseColor(icon.value("bg"_L1).toObject()), parseColor(icon.value("fg"_L1).toObject())});
    }
    return icons;
}

// An operator without a name becomes an empty string rather than being dropped, which keeps the
// "oprX" indexes aligned.
std::vector<QString> HafasMgate::parseOperators(const QJsonArray &opL)
{
    std::vector<QString> operators;
    operators.reserve(opL.size());
    for (const auto &op : opL) {
        operators.push_back(op.toObject().value("name"_L1).toString());
    }
    return operators;
}

// Looks for the platform first as a plain string, then as the "txt" of an object under a shorter
// key. The callers here use 'd' or 'a' as prefix for departure or arrival, and 'S' or 'R' as
// suffix for scheduled or expected. The result is empty when neither form is present.
QString HafasMgate::parsePlatform(const QJsonObject &stop, char prefix, char suffix)
{
    // "dPlatfS" and "dPltfS" and their variants, built without allocating.
    char key[] = {prefix, 'P', 'l', 'a', 't', 'f', suffix};
    // The array has no terminating null, so its size has to be passed along.
    auto platform = stop.value(QLatin1String(key, sizeof(key))).toString();
    if (!platform.isEmpty()) {
        return platform;
    }
    char objectKey[] = {prefix, 'P', 'l', 't', 'f', suffix};
    return stop.value(QLatin1String(objectKey, sizeof(objectKey))).toObject().value("txt"_L1).toString();
}

// All four times count from the same date, but departure and arrival each have their own time-zone
// offset. A time absent from the stop gives an invalid QDateTime.
void HafasMgate::parseStopTimes(Stopover &stopover, const QJsonObject &stop, const QString &date)
{
    const auto departureOffset = stop.value("dTZOffset"_L1);
    const auto arrivalOffset = stop.value("aTZOffset"_L1);
    stopover.setScheduledDepartureTime(HafasMgateParser::parseDateTime(date, stop.value("dTimeS"_L1), departureOffset));
    stopover.setExpectedDepartureTime(HafasMgateParser::parseDateTime(date, stop.value("dTimeR"_L1), departureOffset));
    stopover.setScheduledArrivalTime(HafasMgateParser::parseDateTime(date, stop.value("aTimeS"_L1), arrivalOffset));
    stopover.setExpectedArrivalTime(HafasMgateParser::parseDateTime(date, stop.value("aTimeR"_L1), arrivalOffset));
}

HafasMgateParser::HafasMgateParser() = default;
HafasMgateParser::~HafasMgateParser() = default;

// Has to be called before parsing, since parseProducts() reads the mappings while it builds the
// routes.
void HafasMgateParser::setProductNameMappings(std::vector<HafasMgateProductNameMapping> &&mappings)
{
    m_productNameMappings = std::move(mappings);
    // A moved-from vector has an unspecified content; this leaves the caller's one empty for
    // certain.
    mappings = {};
}

// The reference follows the member, so the text it shows changes with the next parseJourneys()
// call.
const QString &HafasMgateParser::previousJourneyContext() const
{
    return m_previousJourneyContext;
}

const QString &HafasMgateParser::nextJourneyContext() const
{
    return m_nextJourneyContext;
}

// Returns true when there is no error, that is when "err" is absent, empty or "OK", and then
// clears the previous error state. Otherwise it records the error and returns false. "errTxt"
// supplies the message, with the error code itself as fallback.
bool HafasMgateParser::parseError(const QJsonObject &obj) const
{
    const auto err = obj.value("err"_L1).toString();
    if (err.isEmpty() || err == "OK"_L1) {
        clearErrorStateConst();
        return true;
    }
    auto message = obj.value("errTxt"_L1).toString();
    if (message.isEmpty()) {
        message = err;
    }
    // "LOCATION" is reported as a search without results; every other code counts as an unknown
    // error.
    setErrorState(err == "LOCATION"_L1 ? Reply::NoResults : Reply::UnknownError, message);
    return false;
}

// Finds the first entry of "svcResL" whose method is one of the two wanted, and moves it to
// serviceResult. On failure it returns false with the error state set and leaves serviceResult
// untouched.
bool HafasMgateParser::findServiceResult(const QByteArray &data, QLatin1String method, QLatin1String otherMethod,
                                         QJsonObject &serviceResult) const
{
    const auto doc = QJsonDocument::fromJson(data);
    if (!doc.isObject()) {
        setErrorState(Reply::UnknownError, QStringLiteral("Invalid response: not a JSON object"));
        return false;
    }
    const auto top = doc.object();
    if (!parseError(top)) {
        return false;
    }
    const auto svcResL = top.value("svcResL"_L1).toArray();
    for (const auto &resultValue : svcResL) {
        auto result = resultValue.toObject();
        const auto meth = result.value("meth"_L1).toString();
        // An empty otherMethod means that there is no alternative. Without the isEmpty() check it
        // would match entries that lack a "meth".
        if (meth == method || (!otherMethod.isEmpty() && meth == otherMethod)) {
            // The reply as a whole can be "OK" while this one service failed, so the entry needs
            // its own check. An error here ends the search.
            if (!parseError(result)) {
                return false;
            }
            serviceResult = std::move(result);
            return true;
        }
    }
    setErrorState(Reply::UnknownError, QLatin1String("Invalid response: no ") + method + QLatin1String(" result"));
    return false;
}

// Clears both contexts before anything can fail, so a broken reply does not leave those of an
// earlier search behind.
std::vector<Journey> HafasMgateParser::parseJourneys(const QByteArray &data)
{
    m_previousJourneyContext.clear();
    m_nextJourneyContext.clear();
    QJsonObject result;
    if (!findServiceResult(data, "TripSearch"_L1, {}, result)) {
        return {};
    }
    return parseTripSearch(result.value("res"_L1).toObject());
}

std::vector<Stopover> HafasMgateParser::parseDepartures(const QByteArray &data) const
{
    QJsonObject result;
    if (!findServiceResult(data, "StationBoard"_L1, {}, result)) {
        return {};
    }
    return parseStationBoardResponse(result.value("res"_L1).toObject());
}

// Accepts the result of either location query, as the two differ only in where the list sits:
// directly in "res" or inside "match". A list that is present but empty is a valid answer without
// an error.
std::vector<Location> HafasMgateParser::parseLocations(const QByteArray &data) const
{
    QJsonObject result;
    if (!findServiceResult(data, "LocGeoPos"_L1, "LocMatch"_L1, result)) {
        return {};
    }
    const auto res = result.value("res"_L1).toObject();
    const auto locL = res.constFind("locL"_L1);
    if (locL != res.constEnd()) {
        return parseLocations(locL->toArray());
    }
    const auto match = res.constFind("match"_L1);
    if (match != res.constEnd()) {
        return parseLocations(match->toObject().value("locL"_L1).toArray());
    }
    qCDebug(libraryLogCategory).noquote() << "Failed to parse location query response:"
                                          << QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Indented));
    // Without either list nothing tells an empty answer from one in an unknown form.
    setErrorState(Reply::UnknownError, QStringLiteral("Invalid response: no location list"));
    return {};
}

// Combines the journey's date with a time of the form "hhmmss", optionally preceded by a number of
// days. Gives an invalid QDateTime if the date or time is absent or malformed, or if the offset is
// out of bounds.
QDateTime HafasMgateParser::parseDateTime(const QString &date, const QJsonValue &time, const QJsonValue &tzOffset)
{
    const auto timeText = time.toString();
    if (date.isEmpty() || timeText.isEmpty()) {
        return {};
    }
    QStringView timeView(timeText);
    int dayOffset = 0;
    // Whatever precedes the last six digits is the day count: "01003000" splits into 1 and
    // "003000", which is half past midnight on the day after the date.
    if (timeView.size() >= 7) {
        dayOffset = timeView.left(timeView.size() - 6).toInt();
        timeView = timeView.right(6);
    }
    auto day = parseDate(date);
    const auto timeOfDay = parseTime(timeView);
    if (!day.isValid() || !timeOfDay.isValid()) {
        return {};
    }
    day = day.addDays(dayOffset);

    // Without an offset the time is taken as local time of the device.
    if (tzOffset.isUndefined() || tzOffset.isNull()) {
        return QDateTime(day, timeOfDay);
    }
    // The offset can arrive as a string or as a number. It is in minutes, so 120 becomes 7200
    // seconds in the result below.
    const int offset = tzOffset.isString() ? tzOffset.toString().toInt() : tzOffset.toInt();
    if (std::abs(offset) > maximumTimeZoneOffset) {
        return {};
    }
    // Built from date and time directly: going through a local time first could shift a wall-clock
    // time that falls into a daylight-saving gap of the device's zone.
    return offset == 0 ? QDateTime(day, timeOfDay, Qt::UTC) : QDateTime(day, timeOfDay, Qt::OffsetFromUTC, offset * 60);
}

// Returns one location per element of locL, in order, so that "locX" can be used as an index into
// the result.
std::vector<Location> HafasMgateParser::parseLocations(const QJsonArray &locL) const
{
    const auto ifoptType = IfoptUtil::identifierType();
    const auto uicType = StationCodeCheck::uicIdentifierType();
    static const std::vector<uint8_t> noCountries;
    constexpr QStringView ifoptPrefix(u"A\u00D7");
    constexpr QStringView uicPrefix(u"U\u00D700");

    std::vector<Location> locations;
    locations.reserve(locL.size());
    for (const auto &locationValue : locL) {
        const auto obj = locationValue.toObject();

        // A stop point that repeats its station: the same place, and later indexes must stay aligned.
        const int master = obj.value("mMastLocX"_L1).toInt(-1);
        // Only entries handled already can be found. A master index that points to the entry
        // itself or further down finds nothing, and the entry is then read from its own fields.
        if (const auto masterLocation = HafasMgate::at(locations, master)) {
            Location copy = *masterLocation;
            locations.push_back(std::move(copy));
            continue;
        }

        Location loc;
        loc.setName(obj.value("name"_L1).toString());
        loc.setType(obj.value("type"_L1).toString() == "S"_L1 ? Location::Stop : Location::Place);
        setLocationIdentifier(loc, obj.value("extId"_L1).toString());

        // Without both components there is no coordinate; (0, 0) would be a real place.
        const auto crd = obj.value("crd"_L1).toObject();
        const auto x = crd.value("x"_L1);
        const auto y = crd.value("y"_L1);
        // The numbers are in millionths of a degree, and y goes first: y 52500000 with x 13400000
        // gives 52.5 and 13.4. A value that is no JSON number leaves the coordinate unset.
        if (x.isDouble() && y.isDouble()) {
            loc.setCoordinate(static_cast<float>(y.toDouble() / 1000000.0),
                              static_cast<float>(x.toDouble() / 1000000.0));
        }

        const auto gidL = obj.value("gidL"_L1).toArray();
        for (const auto &gidValue : gidL) {
            const auto gid = gidValue.toString();
            // The letter before the multiplication sign tells the kind of identifier. Other kinds
            // are passed over, as are identifiers that fail their validity check.
            if (gid.startsWith(ifoptPrefix)) {
                const auto id = QStringView(gid).mid(ifoptPrefix.size());
                if (IfoptUtil::isValid(id)) {
                    loc.setIdentifier(ifoptType, id.toString());
                }
            } else if (gid.startsWith(uicPrefix)) {
                // The prefix includes two zeros, so "008012345" after the multiplication sign
                // leaves "8012345" to be checked and stored.
                const auto id = QStringView(gid).mid(uicPrefix.size());
                if (StationCodeCheck::isUicCode(id, noCountries)) {
                    loc.setIdentifier(uicType, id.toString());
                }
            }
        }
        locations.push_back(std::move(loc));
    }
    return locations;
}

// Builds one route with its line per product, in order, as "prodX" of a journey is an index into
// the result. Icons and operators must have been parsed already.
std::vector<Route> HafasMgateParser::parseProducts(const QJsonArray &prodL, const std::vector<Ico> &icons,
                                                   const std::vector<QString> &operators) const
{
    std::vector<Route> routes;
    routes.reserve(prodL.size());
    for (const auto &productValue : prodL) {
        const auto product = productValue.toObject();
        const int cls = product.value("cls"_L1).toInt();

        Line line;
        line.setMode(parseLineMode(cls));
        Route route;
        // The first mapping with exactly this class applies. It replaces the "name" field
        // altogether: line and route name then come from its pointers, tried in their given order.
        const auto mapping =
            std::find_if(m_productNameMappings.begin(), m_productNameMappings.end(),
                         [cls](const HafasMgateProductNameMapping &mapping) { return mapping.cls == cls; });
        if (mapping == m_productNameMappings.end()) {
            line.setName(product.value("name"_L1).toString());
        } else {
            const QJsonValue productJson(product);
            line.setName(evaluatePointers(productJson, mapping->lineName));
            route.setName(evaluatePointers(productJson, mapping->routeName));
        }

        if (const auto icon = HafasMgate::at(icons, product.value("icoX"_L1).toInt())) {
            line.setColor(icon->background);
            line.setTextColor(icon->foreground);
        }
        // The default of -1 keeps a product without "oprX" from getting operator 0. Its line then
        // has no operator, which an operator remark can still fill in later.
        if (const auto op = HafasMgate::at(operators, product.value("oprX"_L1).toInt(-1))) {
            line.setOperatorName(*op);
        }
        route.setLine(line);
        routes.push_back(std::move(route));
    }
    return routes;
}

// Icons and operators have to come before the products, which look them up by index while being
// built.
void HafasMgateParser::parseCommonLists(const QJsonObject &common, HafasMgateCommonLists &lists) const
{
    lists.icons = HafasMgate::parseIcons(common.value("icoL"_L1).toArray());
    lists.locations = parseLocations(common.value("locL"_L1).toArray());
    lists.operators = HafasMgate::parseOperators(common.value("opL"_L1).toArray());
    lists.products = parseProducts(common.value("prodL"_L1).toArray(), lists.icons, lists.operators);
    lists.remarks = HafasMgate::parseRemarks(common.value("remL"_L1).toArray());
    lists.himMessages = HafasMgate::parseHimMessages(common.value("himL"_L1).toArray());
}

// Builds one stopover per journey of the board. Indexes that lead nowhere leave the matching part
// unset and do not drop the stopover.
std::vector<Stopover> HafasMgateParser::parseStationBoardResponse(const QJsonObject &res) const
{
    HafasMgateCommonLists common;
    parseCommonLists(res.value("common"_L1).toObject(), common);

    const auto jnyL = res.value("jnyL"_L1).toArray();
    std::vector<Stopover> stopovers;
    stopovers.reserve(jnyL.size());
    for (const auto &journeyValue : jnyL) {
        const auto jny = journeyValue.toObject();
        const auto stbStop = jny.value("stbStop"_L1).toObject();
        Stopover stopover;

        const auto product = HafasMgate::at(common.products, jny.value("prodX"_L1).toInt(-1));
        // A copy, because several journeys can share one product while direction and destination
        // belong to this journey alone.
        Route route = product ? *product : Route();
        route.setDirection(jny.value("dirTxt"_L1).toString());

        HafasMgate::parseStopTimes(stopover, stbStop, jny.value("date"_L1).toString());

        // Departure platforms win; arrival platforms fill in, which gives arrival boards theirs.
        auto scheduledPlatform = HafasMgate::parsePlatform(stbStop, 'd', 'S');
        if (scheduledPlatform.isEmpty()) {
            scheduledPlatform = HafasMgate::parsePlatform(stbStop, 'a', 'S');
        }
        auto expectedPlatform = HafasMgate::parsePlatform(stbStop, 'd', 'R');
        if (expectedPlatform.isEmpty()) {
            expectedPlatform = HafasMgate::parsePlatform(stbStop, 'a', 'R');
        }
        stopover.setScheduledPlatform(scheduledPlatform);
        stopover.setExpectedPlatform(expectedPlatform);

        if (stbStop.value("dCncl"_L1).toBool()) {
            stopover.setDisruptionEffect(Disruption::NoService);
        }

        const int boardLocX = stbStop.value("locX"_L1).toInt(-1);
        if (const auto stopPoint = HafasMgate::at(common.locations, boardLocX)) {
            stopover.setStopPoint(*stopPoint);
        }

        // The last stop is the destination, unless the board's stop recurs further down the journey
        // (a loop line, or a journey ending here).
        const auto stopL = jny.value("stopL"_L1).toArray();
        bool boardStopRecurs = false;
        // Starts at 1 so that a list beginning with the board's own stop does not count as a
        // recurrence. With the board at location 4, the stops 4, 7, 9 lead to destination 9, while
        // 4, 7, 4 set none.
        for (qsizetype i = 1; i < stopL.size() && !boardStopRecurs; ++i) {
            boardStopRecurs = stopL.at(i).toObject().value("locX"_L1).toInt(-1) == boardLocX;
        }
        if (!boardStopRecurs && !stopL.isEmpty()) {
            const int lastLocX = stopL.last().toObject().value("locX"_L1).toInt(-1);
            const auto destination = HafasMgate::at(common.locations, lastLocX);
            // The comparison is still needed for a list with a single stop, which the loop above
            // never looks at.
            if (destination && lastLocX != boardLocX) {
                route.setDestination(*destination);
            }
        }

        // Has to precede the messages: an operator remark changes the route stored in the
        // stopover, and setting the route afterwards would overwrite that.
        stopover.setRoute(route);
        // Messages of the whole journey go first, then those of this stop, both resolved against
        // the same lists.
        HafasMgate::parseMessageList(stopover, jny, common);
        HafasMgate::parseMessageList(stopover, stbStop, common);
        stopovers.push_back(std::move(stopover));
    }
    return stopovers;
}
