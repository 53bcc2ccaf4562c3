#include "locationutil.h"
#include "locationrequest.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace Velmora;

namespace {

/** What the result order looks at for one location, computed once. */
struct SortKey
{
    /** Has a usable distance to the request coordinate; such results come first. */
    bool near = false;
    float distance = 0.0f;
    bool nameMatch = false;
};

SortKey makeSortKey(const LocationRequest &request, const QString &requestName, const Location &location)
{
    SortKey key;
    if (request.hasCoordinate() && location.hasCoordinate()) {
        key.distance =
            Location::distance(request.latitude(), request.longitude(), location.latitude(), location.longitude());
        // rounding can give NaN for points opposite the request; NaN would break the ordering
        key.near = !std::isnan(key.distance);
    }
    if (!key.near) {
        key.nameMatch = Location::isSameName(requestName, location.name());
    }
    return key;
}

bool keyLessThan(const SortKey &lk, const Location &lhs, const SortKey &rk, const Location &rhs)
{
    if (lk.near != rk.near) {
        return lk.near;
    }
    if (lk.near) {
        return lk.distance < rk.distance;
    }
    if (lk.nameMatch != rk.nameMatch) {
        return lk.nameMatch;
    }
    return QString::compare(lhs.name(), rhs.name(), Qt::CaseInsensitive) < 0;
}

/** Appends the code point @p ucs4 to @p out, as a surrogate pair where needed. */
void appendCodePoint(QString &out, char32_t ucs4)
{
    if (QChar::requiresSurrogates(ucs4)) {
        out.append(QChar(QChar::highSurrogate(ucs4)));
        out.append(QChar(QChar::lowSurrogate(ucs4)));
    } else {
        out.append(QChar(static_cast<char16_t>(ucs4)));
    }
}

/** Appends the letters and decimal digits of @p text to @p out, case-folded. */
void appendNormalized(QString &out, const QString &text)
{
    const QChar *it = text.constData();
    const QChar *end = it + text.size();
    while (it != end) {
        char32_t ucs4 = it->unicode();
        if (it->isHighSurrogate() && it + 1 != end && (it + 1)->isLowSurrogate()) {
            ucs4 = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        ++it;
        if (QChar::isLetter(ucs4) || QChar::isDigit(ucs4)) {
            appendCodePoint(out, QChar::toCaseFolded(ucs4));
        }
    }
}

} // namespace

bool LocationUtil::sortLessThan(const LocationRequest &request, const Location &lhs, const Location &rhs)
{
    // the common case needs neither the request name nor any name matching
    if (request.hasCoordinate() && lhs.hasCoordinate() && rhs.hasCoordinate()) {
        const auto lhsDistance =
            Location::distance(request.latitude(), request.longitude(), lhs.latitude(), lhs.longitude());
        const auto rhsDistance =
            Location::distance(request.latitude(), request.longitude(), rhs.latitude(), rhs.longitude());
        if (!std::isnan(lhsDistance) && !std::isnan(rhsDistance)) {
            return lhsDistance < rhsDistance;
        }
    }
    const auto requestName = request.name();
    return keyLessThan(makeSortKey(request, requestName, lhs), lhs, makeSortKey(request, requestName, rhs), rhs);
}

void LocationUtil::sort(const LocationRequest &request, std::vector<Location> &locations)
{
    if (locations.size() < 2) {
        return;
    }
    const auto requestName = request.name();
    std::vector<std::pair<SortKey, Location>> keyed;
    keyed.reserve(locations.size());
    for (auto &location : locations) {
        keyed.emplace_back(makeSortKey(request, requestName, location), std::move(location));
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto &lhs, const auto &rhs) {
        return keyLessThan(lhs.first, lhs.second, rhs.first, rhs.second);
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        locations[i] = std::move(keyed[i].second);
    }
}

QString LocationUtil::cacheKey(const Location &location)
{
    if (location.hasCoordinate()) {
        // Products in single precision, as stored keys were made: 48.137154 gives 48137152.
        const float lat = location.latitude() * 1000000.0f;
        const float lon = location.longitude() * 1000000.0f;
        return QString::number(static_cast<std::int32_t>(lat)) + QLatin1Char('x') +
            QString::number(static_cast<std::int32_t>(lon));
    }

    const QString fields[] = {location.name(),     location.streetAddress(), location.postalCode(),
                              location.locality(), location.region(),        location.country()};
    qsizetype size = 0;
    for (const auto &field : fields) {
        size += field.size();
    }
    QString normalized;
    normalized.reserve(size);
    for (const auto &field : fields) {
        appendNormalized(normalized, field);
    }
    return QString::fromLatin1(QCryptographicHash::hash(normalized.toUtf8(), QCryptographicHash::Sha1).toHex());
}
