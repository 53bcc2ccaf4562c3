/*
 * Turns answers of the HAFAS query interface into Stopover and Location values: XML station
 * boards, JSON stop suggestions and the script literal of the coordinate search. Each parse method
 * clears the error state, walks the answer once and returns a vector in document order. An empty
 * vector can mean "nothing found" as well as "unreadable", so callers have to look at the error
 * state to tell them apart. The helpers at the top turn a malformed date or coordinate into a null
 * value or 0, so that one bad field does not discard its whole entry.
 */
#include "hafasqueryparser.h"
#include "jsonp.h"
#include "line.h"
#include "logging.h"
#include "route.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <limits>

using namespace Velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

/** Two decimal digits at @p pos of @p text, or -1. */
int twoDigits(QStringView text, qsizetype pos)
{
    // Reads pos and pos + 1 without a bounds check; parseBoardDateTime checks the text sizes
    // before it calls this.
    const auto high = text[pos];
    const auto low = text[pos + 1];
    if (!high.isDigit() || !low.isDigit()) {
        return -1;
    }
    return high.digitValue() * 10 + low.digitValue();
}

/** "dd.MM.yy" or "dd.MM.yyyy" with "hh:mm", as local time without zone; two-digit years are 20yy. */
QDateTime parseBoardDateTime(QStringView date, QStringView time)
{
    // The size tests come first, as the short-circuit keeps the indexes 2 and 5 inside the texts.
    if ((date.size() != 8 && date.size() != 10) || date[2] != '.'_L1 || date[5] != '.'_L1 || time.size() != 5 ||
        time[2] != ':'_L1) {
        return {};
    }
    // "24.12.23" gives 23 and then 2023; "24.12.2023" gives 20 here, 23 from position 8, and 20 *
    // 100 + 23 = 2023.
    int year = twoDigits(date, 6);
    if (date.size() == 10) {
        const int low = twoDigits(date, 8);
        year = (year < 0 || low < 0) ? -1 : year * 100 + low;
    } else if (year >= 0) {
        year += 2000;
    }
    // A -1 from twoDigits makes the day, month, hour or minute invalid by itself. The year needs
    // its own test below, because QDate accepts negative years.
    const QDate d(year, twoDigits(date, 3), twoDigits(date, 0));
    const QTime t(twoDigits(time, 0), twoDigits(time, 3));
    if (year < 0 || !d.isValid() || !t.isValid()) {
        return {};
    }
    return QDateTime(d, t);
}

/** Millionths of a degree as a decimal text (or a whole JSON number); 0 when missing or out of range. */
float readMicroDegrees(const QJsonValue &value)
{
    bool ok = false;
    int microDegrees = 0;
    if (value.isString()) {
        microDegrees = value.toString().toInt(&ok);
    } else if (value.isDouble()) {
        const double number = value.toDouble();
        // The range is tested before the cast, since casting a double that does not fit into int
        // is undefined. The last comparison rejects fractions.
        ok = number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max() &&
            number == static_cast<double>(static_cast<int>(number));
        microDegrees = ok ? static_cast<int>(number) : 0;
    }
    // Divided as double and narrowed last: 48208331 becomes 48.208331, while the undivided number
    // has more digits than a float can hold.
    return ok ? static_cast<float>(static_cast<double>(microDegrees) / 1000000.0) : 0.0f;
}

} // namespace

HafasQueryParser::HafasQueryParser() = default;
HafasQueryParser::~HafasQueryParser() = default;

std::vector<Stopover> HafasQueryParser::parseStationBoardResponse(const QByteArray &data, bool isArrival) const
{
    clearErrorStateConst();
    qDebug().noquote() << data;

    // Some services send a bare run of <Journey> elements without root element.
    QXmlStreamReader reader;
    QByteArray wrapped;
    // XML allows one root element only, so without the wrapper the reader would stop with an error
    // after the first Journey.
    if (data.startsWith("<Journey")) {
        static constexpr QByteArrayView open("<dummyRoot>");
        static constexpr QByteArrayView close("</dummyRoot>");
        wrapped.reserve(open.size() + data.size() + close.size());
        wrapped.append(open).append(data).append(close);
        reader.addData(wrapped);
    } else {
        reader.addData(data);
    }

    std::vector<Stopover> result;
    // Kept across the loop: an St element fills it and each Journey after it gets a copy, so St
    // has to precede the journeys it names.
    Location stop;
    bool anyElement = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto name = reader.name();
        const auto attributes = reader.attributes();
        if (name == "St"_L1) {
            anyElement = true;
            stop.setName(attributes.value("name"_L1).toString());
            setLocationIdentifier(stop, attributes.value("evaId"_L1).toString());
            continue;
        }
        if (name != "Journey"_L1) {
            continue;
        }
        anyElement = true;

        const auto scheduled = parseBoardDateTime(attributes.value("fpDate"_L1), attributes.value("fpTime"_L1));
        const auto delayText = attributes.value("e_delay"_L1);
        // An e_delay of "0" sets the expected time equal to the scheduled one, while a missing
        // e_delay leaves it unset. With "5", 14:58 becomes 15:03. The 64-bit type keeps the
        // product with 60 from overflowing.
        const qint64 delayMinutes = delayText.toInt(); // 0 when no number
        Stopover stopover;
        if (isArrival) {
            stopover.setScheduledArrivalTime(scheduled);
            if (!delayText.isEmpty()) {
                stopover.setExpectedArrivalTime(scheduled.addSecs(delayMinutes * 60));
            }
        } else {
            stopover.setScheduledDepartureTime(scheduled);
            if (!delayText.isEmpty()) {
                stopover.setExpectedDepartureTime(scheduled.addSecs(delayMinutes * 60));
            }
        }
        stopover.setScheduledPlatform(attributes.value("platform"_L1).toString());
        stopover.setExpectedPlatform(attributes.value("newpl"_L1).toString());
        if (attributes.value("delay"_L1) == "cancel"_L1) {
            stopover.setDisruptionEffect(Disruption::NoService);
        }

        Line line;
        auto lineName = attributes.value("hafasname"_L1).toString();
        if (lineName.isEmpty()) {
            // Only the part before the '#' is used, with its white space collapsed: "S  1#S"
            // becomes "S 1".
            const auto product = attributes.value("prod"_L1);
            const auto separator = product.indexOf('#'_L1);
            lineName = (separator < 0 ? product : product.left(separator)).toString().simplified();
        }
        line.setName(lineName);
        line.setMode(parseLineMode(attributes.value("class"_L1)));
        Route route;
        route.setDirection(attributes.value("targetLoc"_L1).toString());
        route.setLine(line);
        stopover.setRoute(route);
        stopover.setStopPoint(stop);
        result.push_back(std::move(stopover));
    }

    // An error after the first St or Journey is not reported, so a board that is cut off still
    // yields the stopovers read before the break.
    if (reader.hasError() && !anyElement) {
        setErrorState(Reply::UnknownError, "Invalid response: "_L1 + reader.errorString());
    }
    return result;
}

std::vector<Location> HafasQueryParser::parseGetStopResponse(const QByteArray &data) const
{
    clearErrorStateConst();
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(JsonP::decode(data), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(libraryLogCategory) << error.errorString() << data;
        setErrorState(Reply::UnknownError, "Invalid response: "_L1 + error.errorString());
        return {};
    }

    // A missing or differently typed "suggestions" gives an empty array, hence an empty result
    // without an error.
    const auto suggestions = doc.object().value("suggestions"_L1).toArray();
    std::vector<Location> result;
    result.reserve(suggestions.size());
    for (const auto &suggestionValue : suggestions) {
        const auto suggestion = suggestionValue.toObject();
        const auto id = suggestion.value("extId"_L1).toString();
        if (id.isEmpty()) {
            continue;
        }
        Location location;
        setLocationIdentifier(location, id);
        location.setName(suggestion.value("value"_L1).toString());
        // The y coordinate is the latitude and x the longitude.
        location.setLatitude(readMicroDegrees(suggestion.value("ycoord"_L1)));
        location.setLongitude(readMicroDegrees(suggestion.value("xcoord"_L1)));
        result.push_back(std::move(location));
    }
    return result;
}

std::vector<Location> HafasQueryParser::parseQueryLocationResponse(const QByteArray &data) const
{
    clearErrorStateConst();
    QJsonParseError error;
    // Strict JSON is tried first, so that the key repair touches only answers that failed to
    // parse.
    auto doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(libraryLogCategory) << error.errorString() << data;
        // A script object literal: quote its bare keys.
        static const QRegularExpression bareKey(QStringLiteral("([a-zI]+)\\s*:"));
        auto text = QString::fromUtf8(data);
        text.replace(bareKey, QStringLiteral("\"\\1\":"));
        doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        qDebug() << error.errorString();
        if (error.error != QJsonParseError::NoError) {
            setErrorState(Reply::UnknownError, "Invalid response: "_L1 + error.errorString());
            return {};
        }
    }

    const auto stops = doc.object().value("stops"_L1).toArray();
    std::vector<Location> result;
    result.reserve(stops.size());
    for (const auto &stopValue : stops) {
        const auto stop = stopValue.toObject();
        Location location;
        // Unlike in parseGetStopResponse, a stop without extId stays in the result.
        setLocationIdentifier(location, stop.value("extId"_L1).toString());
        location.setName(stop.value("name"_L1).toString());
        location.setLatitude(readMicroDegrees(stop.value("y"_L1)));
        location.setLongitude(readMicroDegrees(stop.value("x"_L1)));
        result.push_back(std::move(location));
    }
    return result;
}
