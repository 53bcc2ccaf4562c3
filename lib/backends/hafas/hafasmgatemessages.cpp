/*
 * Turns the shared remark and HIM lists of a HAFAS mgate response into HafasMgateMessage values
 * and applies them to stopovers and journey sections. Each remark is looked up by type and code in
 * a fixed table, whose kind decides whether its text becomes a note, a feature, an operator name,
 * a layout or nothing. Stops and journeys refer to the lists by index, so the lists have to be
 * parsed first; parseMessageList() then resolves the references with findMessage() and applies
 * what it finds. Notes are normalized once, while parsing, because one message can apply to many
 * stops.
 */
#include "featurelistutil.h"
#include "hafasmgateparser_p.h"
#include "journeysection.h"
#include "line.h"
#include "loadlistutil.h"
#include "logging.h"
#include "notelistutil.h"
#include "route.h"
#include "stopover.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <iterator>

using namespace Velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

// One table row: the kind picks the branch in parseRemarks(), and the last two fields supply what
// the FeatureRemark branch needs.
struct RemarkCode
{
    const char *type;
    const char *code;
    HafasMgateRemarkKind kind;
    // Read only for FeatureRemark rows; rows of the other kinds carry NoFeature and Unknown as
    // fillers.
    Feature::Type feature;
    Feature::Availability availability;
};

#define IGNORED(type, code)                                                                                            \
    {                                                                                                                  \
        type, code, IgnoredRemark, Feature::NoFeature, Feature::Unknown                                                \
    }
// Takes bare enumerator names and adds the qualifier, so FEATURE("A", "TM", Restaurant, Limited)
// yields Feature::Restaurant with Feature::Limited.
#define FEATURE(type, code, feature, availability)                                                                     \
    {                                                                                                                  \
        type, code, FeatureRemark, Feature::feature, Feature::availability                                             \
    }
#define OPERATOR(type, code)                                                                                           \
    {                                                                                                                  \
        type, code, OperatorRemark, Feature::NoFeature, Feature::Unknown                                               \
    }

// Type and code, both compared case-sensitively; anything else is a DefaultRemark.
constexpr const RemarkCode remarkCodes[] = {
    IGNORED("A", "1"),
    IGNORED("A", "2"),
    IGNORED("A", "3"),
    IGNORED("A", "4"),
    IGNORED("A", "CK"),
    IGNORED("A", "EXTERNAL_ID"),
    IGNORED("A", "JOURNEYNUMBER"),
    IGNORED("A", "NAME"),
    IGNORED("A", "moreAttr"),
    IGNORED("H", "text.connection.eco.co2.decreased.consumption.message"),
    IGNORED("H", "wagenstand_v2"),
    IGNORED("I", "FD"),
    IGNORED("I", "RN"),
    IGNORED("I", "TC"),
    IGNORED("I", "XC"),
    IGNORED("I", "XG"),
    IGNORED("I", "XT"),

    FEATURE("A", "KL", AirConditioning, Available),

    FEATURE("A", "BO", Restaurant, Available),
    FEATURE("A", "BR", Restaurant, Available),
    FEATURE("A", "BT", Restaurant, Available),
    FEATURE("A", "BW", Restaurant, Available),
    FEATURE("A", "MN", Restaurant, Available),
    FEATURE("A", "MP", Restaurant, Available),
    FEATURE("A", "QP", Restaurant, Available),
    FEATURE("A", "SN", Restaurant, Available),
    FEATURE("A", "bV", Restaurant, Available),
    FEATURE("A", "ga", Restaurant, Available),
    FEATURE("A", "gd", Restaurant, Available),
    FEATURE("A", "ic", Restaurant, Available),
    FEATURE("A", "TM", Restaurant, Limited),
    FEATURE("A", "KG", Restaurant, Unavailable),

    FEATURE("A", "HK", ToddlerArea, Available),
    FEATURE("A", "KK", ToddlerArea, Available),
    FEATURE("A", "SA", ToddlerArea, Limited),

    FEATURE("A", "KN", FamilyArea, Available),

    FEATURE("A", "EA", WheelchairAccessible, Available),
    FEATURE("A", "EF", WheelchairAccessible, Available),
    FEATURE("A", "EH", WheelchairAccessible, Available),
    FEATURE("A", "ER", WheelchairAccessible, Available),
    FEATURE("A", "FH", WheelchairAccessible, Available),
    FEATURE("A", "RG", WheelchairAccessible, Available),
    FEATURE("A", "RO", WheelchairAccessible, Available),
    FEATURE("A", "RZ", WheelchairAccessible, Available),
    FEATURE("A", "aD", WheelchairAccessible, Available),
    FEATURE("A", "aR", WheelchairAccessible, Available),
    FEATURE("A", "aS", WheelchairAccessible, Available),
    FEATURE("A", "bf", WheelchairAccessible, Available),
    FEATURE("A", "bg", WheelchairAccessible, Available),
    FEATURE("A", "de", WheelchairAccessible, Available),
    FEATURE("A", "dg", WheelchairAccessible, Available),
    FEATURE("A", "ek", WheelchairAccessible, Available),
    FEATURE("A", "hz", WheelchairAccessible, Available),
    FEATURE("A", "ia", WheelchairAccessible, Available),
    FEATURE("A", "ie", WheelchairAccessible, Available),
    FEATURE("A", "in", WheelchairAccessible, Available),
    FEATURE("A", "lb", WheelchairAccessible, Available),
    FEATURE("H", "vmt.accessible", WheelchairAccessible, Available),
    FEATURE("A", "SI", WheelchairAccessible, Limited),
    FEATURE("A", "ZB", WheelchairAccessible, Limited),
    FEATURE("A", "ZM", WheelchairAccessible, Limited),
    FEATURE("A", "OA", WheelchairAccessible, Conditional),
    FEATURE("A", "mg", WheelchairAccessible, Conditional),
    FEATURE("A", "df", WheelchairAccessible, Unavailable),

    FEATURE("A", "HD", SilentArea, Available),

    FEATURE("A", "UA", BusinessArea, Available),

    FEATURE("A", "ei", BikeStorage, Available),
    FEATURE("A", "FB", BikeStorage, Limited),
    FEATURE("A", "FK", BikeStorage, Limited),
    FEATURE("A", "G ", BikeStorage, Limited),
    FEATURE("A", "CR", BikeStorage, Conditional),
    FEATURE("A", "FR", BikeStorage, Conditional),
    FEATURE("A", "FS", BikeStorage, Conditional),
    FEATURE("A", "bW", BikeStorage, Conditional),
    FEATURE("A", "mG", BikeStorage, Conditional),
    FEATURE("A", "NF", BikeStorage, Unavailable),

    FEATURE("A", "TO", Toilet, Available),

    FEATURE("A", "OC", WheelchairAccessibleToilet, Available),
    FEATURE("A", "OG", WheelchairAccessibleToilet, Limited),

    FEATURE("A", "TD", WiFi, Available),
    FEATURE("A", "WI", WiFi, Available),
    FEATURE("A", "WV", WiFi, Available),
    FEATURE("A", "yh", WiFi, Available),

    FEATURE("A", "LS", PowerSockets, Available),
    FEATURE("A", "kx", PowerSockets, Available),

    OPERATOR("A", "OPERATOR"),
    OPERATOR("A", "zd"),
    OPERATOR("A", "zn"),

    {"I", "JF", VehicleLayoutRemark, Feature::NoFeature, Feature::Unknown},
    {"I", "XP", PlatformLayoutRemark, Feature::NoFeature, Feature::Unknown},
};

#undef IGNORED
#undef FEATURE
#undef OPERATOR

// Adding or removing a row fails to compile until this number is changed too. Two rows with the
// same type and code go unnoticed; the upper one would win in lookupRemarkCode().
static_assert(std::size(remarkCodes) == 90, "one row per known remark code");

// Scans the table from the top and returns the first row whose type and code both match, or
// nullptr for an unlisted pair. The pointer refers to static data, so it stays valid. Nothing is
// trimmed or folded: "bW" and "BW" are separate rows with different features, and "G " matches
// only with its trailing blank.
const RemarkCode *lookupRemarkCode(const QString &type, const QString &code)
{
    for (const auto &row : remarkCodes) {
        if (type == QLatin1String(row.type) && code == QLatin1String(row.code)) {
            return &row;
        }
    }
    return nullptr;
}

/** Occupancy remarks: the class ("max" for the whole train) and the level 1 to 4. */
const QRegularExpression &occupancyExpression()
{
    // Compiled once, on the first call, then shared. In "text.occup.jny.2nd.rt.13" group 1 is
    // "2nd" and group 2 is "3". The ".rt" part is optional, and a code ending in ".15" does not
    // match because the level stops at 4.
    static const QRegularExpression expression(QStringLiteral("\\.(max|1st|2nd)(?:\\.rt)?\\.1([1-4])$"));
    return expression;
}

// Compares the code alone; the type of the remark plays no part in detecting a cancellation.
bool isCancellationCode(const QString &code)
{
    return code == "text.realtime.stop.entry.exit.disabled"_L1 || code == "text.realtime.journey.cancelled"_L1 ||
        code == "text.realtime.stop.cancelled"_L1;
}

// Handles remarks without a table row. A recognized occupancy code fills only the load and drops
// the text. Anything else keeps its text as content, and a cancellation code sets the NoService
// effect as well.
void parseDefaultRemark(HafasMgateMessage &message, const QString &type, const QString &code, const QString &text)
{
    if (type == "A"_L1 && (code.startsWith("text.occup.loc."_L1) || code.startsWith("text.occup.jny."_L1))) {
        const auto match = occupancyExpression().match(code);
        if (match.hasMatch()) {
            // The captured digit is cast straight to Load::Category, so the values 1 to 4 of that
            // enum have to keep matching the levels in the codes.
            message.load.setLoad(static_cast<Load::Category>(match.capturedView(2).toInt()));
            const auto seatingClass = match.capturedView(1);
            // For "max" the seating class stays unset; "1st" and "2nd" are cut to their first
            // character, "1" and "2".
            if (seatingClass != u"max") {
                message.load.setSeatingClass(seatingClass.left(1).toString());
            }
            return;
        }
        // An occupancy code that does not fit the expression keeps its text as content instead of
        // losing it.
        message.content = text;
        return;
    }
    message.content = text;
    if (isCancellationCode(code)) {
        message.effect = Disruption::NoService;
    }
}

// Has to run after the content is set. Only plain text gets a note; with a feature or a layout as
// content the note keeps its initial value.
void storeNote(HafasMgateMessage &message)
{
    if (const auto text = std::get_if<QString>(&message.content)) {
        message.note = NoteListUtil::normalizeNote(*text);
    }
}

// Serves Stopover and JourneySection alike, which share the accessors used here. Each part of the
// message is checked by itself, so one message can add a note and also mark the target as
// cancelled. Vehicle and platform layouts in the content are not applied here.
template<typename T>
void applyCommonMessage(T &target, const HafasMgateMessage &message)
{
    // What addNote() does, without normalising the same text again for every stop of a board.
    const int position = NoteListUtil::insertPosition(target.notes(), message.note);
    // A negative position means that there is nothing to insert, and the target keeps its list as
    // it is.
    if (position >= 0) {
        auto notes = target.notes();
        NoteListUtil::insertAt(notes, message.note, position);
        target.setNotes(notes);
    }
    // The effect is set to NoService but never reset here, so a cancellation found earlier
    // survives messages without one.
    if (message.effect == Disruption::NoService) {
        target.setDisruptionEffect(Disruption::NoService);
    }
    // Unknown marks a message without occupancy data, which must not be merged as if it were a
    // level.
    if (message.load.load() != Load::Unknown) {
        target.setLoadInformation(LoadListUtil::merge(target.loadInformation(), {message.load}));
    }
    if (const auto feature = std::get_if<Feature>(&message.content)) {
        // The list is taken out of the target, so it has to be set again after the addition.
        auto features = target.takeFeatures();
        FeatureListUtil::add(features, *feature);
        target.setFeatures(std::move(features));
    }
    if (!message.operatorName.isEmpty()) {
        auto route = target.route();
        auto line = route.line();
        // An operator that the line already has, for example from the product list, takes
        // precedence. Of several operator remarks the first one with a name wins.
        if (line.operatorName().isEmpty()) {
            // Both line and route are local copies: the line has to go back into the route and the
            // route into the target, or the name would be lost.
            line.setOperatorName(message.operatorName);
            route.setLine(line);
            target.setRoute(route);
        }
    }
}

} // namespace

// Returns exactly one message per element of remL, in the same order, even for ignored remarks.
// findMessage() uses "remX" as an index into this result, so leaving out an entry would shift all
// later references to the wrong remark.
std::vector<HafasMgateMessage> HafasMgate::parseRemarks(const QJsonArray &remL)
{
    std::vector<HafasMgateMessage> remarks;
    remarks.reserve(remL.size());
    for (const auto &remarkValue : remL) {
        const auto remark = remarkValue.toObject();
        const auto type = remark.value("type"_L1).toString();
        const auto code = remark.value("code"_L1).toString();
        const auto row = lookupRemarkCode(type, code);
        const auto kind = row ? row->kind : DefaultRemark;
        qCDebug(plainLog) << type << code << int(kind) << remark;

        HafasMgateMessage message;
        const auto text = remark.value("txtN"_L1).toString();
        switch (kind) {
        case DefaultRemark:
            parseDefaultRemark(message, type, code, text);
            break;
        case IgnoredRemark:
            break;
        case FeatureRemark: {
            // The row cannot be null here, because a code without a row gets DefaultRemark.
            Feature feature(row->feature, row->availability);
            feature.setName(text);
            message.content = std::move(feature);
            break;
        }
        case OperatorRemark:
            message.operatorName = text;
            break;
        // For the two layout kinds "txtN" is no display text but input for a parser, handed over
        // as UTF-8.
        case VehicleLayoutRemark:
            message.content = parseFormation(text.toUtf8());
            break;
        case PlatformLayoutRemark:
            message.content = parsePlatformSections(text.toUtf8());
            break;
        }
        // Needs the final content, so it comes after the switch and before the message is moved
        // away.
        storeNote(message);
        remarks.push_back(std::move(message));
    }
    return remarks;
}

// Joins head, lead and text with line breaks. A missing part counts as an empty string, so a
// message with only a head ends in two line breaks until storeNote() normalizes it. Here too the
// order and number of entries must match the JSON list.
std::vector<HafasMgateMessage> HafasMgate::parseHimMessages(const QJsonArray &himL)
{
    std::vector<HafasMgateMessage> messages;
    messages.reserve(himL.size());
    for (const auto &himValue : himL) {
        const auto him = himValue.toObject();
        HafasMgateMessage message;
        message.content = him.value("head"_L1).toString() + u'\n' + him.value("lead"_L1).toString() + u'\n' +
            him.value("text"_L1).toString();
        storeNote(message);
        messages.push_back(std::move(message));
    }
    return messages;
}

// Resolves one entry of a "msgL" array. The result points into the given lists and is valid only
// while they stay unchanged. It is null for an unsupported type or an index without an entry, so
// callers have to check it.
const HafasMgateMessage *HafasMgate::findMessage(const QJsonObject &reference, const HafasMgateCommonLists &lists)
{
    const auto type = reference.value("type"_L1).toString();
    const std::vector<HafasMgateMessage> *list = nullptr;
    int index = 0;
    if (type == "REM"_L1) {
        list = &lists.remarks;
        index = reference.value("remX"_L1).toInt();
    } else if (type == "HIM"_L1) {
        list = &lists.himMessages;
        // Services refer to HIM messages with "himX"; "remX" serves where that is missing.
        const auto himX = reference.value("himX"_L1);
        index = (himX.isUndefined() ? reference.value("remX"_L1) : himX).toInt();
    } else {
        qCDebug(plainLog) << "unsupported message type:" << type;
        return nullptr;
    }
    const auto message = at(*list, index);
    if (!message) {
        qCDebug(libraryLogCategory) << "Invalid message index:" << index << type;
    }
    return message;
}

// Applies the messages in the order of "msgL", which matters where the first one wins, as with
// operator names. A reference that cannot be resolved is skipped and the rest still applies.
void HafasMgate::parseMessageList(Stopover &stopover, const QJsonObject &obj, const HafasMgateCommonLists &lists)
{
    const auto msgL = obj.value("msgL"_L1).toArray();
    for (const auto &referenceValue : msgL) {
        if (const auto message = findMessage(referenceValue.toObject(), lists)) {
            applyMessage(stopover, *message);
        }
    }
}

// The template doing the work is local to this file; this overload and the next make it usable
// from elsewhere.
void HafasMgate::applyMessage(Stopover &stopover, const HafasMgateMessage &message)
{
    applyCommonMessage(stopover, message);
}

void HafasMgate::applyMessage(JourneySection &section, const HafasMgateMessage &message)
{
    applyCommonMessage(section, message);
}
