/*
 * Holds the settings that turn the service's product classes and station identifiers into library
 * values, together with the outcome of the last parse. The setters have to run before a parse;
 * without a product table each class comes out as Unknown. Parsing code clears the error state at
 * its start and records a failure through the const setter, and the caller reads it back
 * afterwards.
 */
#include "hafasparser.h"
#include "location.h"
#include "logging.h"
#include "stationcodecheck.h"

#include <algorithm>

using namespace Velmora;

HafasParser::HafasParser() = default;
HafasParser::~HafasParser() = default;

void HafasParser::setLocationIdentifierTypes(const QString &identifierType, const QString &standardIdentifierType)
{
    m_locationIdentifierType = identifierType;
    m_standardLocationIdentifierType = standardIdentifierType;
}

void HafasParser::setLineModeMap(const HafasLineModeMapEntry *map, std::size_t size)
{
    m_lineModeMap = map;
    // A null table gets size 0, so parseLineMode() searches an empty range whatever size was
    // passed.
    m_lineModeMapSize = map ? size : 0;
}

void HafasParser::setStandardLocationIdentfierCountries(std::vector<uint8_t> &&countries)
{
    m_standardLocationIdentifierCountries = std::move(countries);
}

Reply::Error HafasParser::error() const
{
    return m_error;
}

QString HafasParser::errorMessage() const
{
    return m_errorMessage;
}

void HafasParser::clearErrorState()
{
    clearErrorStateConst();
}

void HafasParser::setErrorState(Reply::Error error, const QString &message) const
{
    m_error = error;
    m_errorMessage = message;
}

void HafasParser::clearErrorStateConst() const
{
    m_error = Reply::NoError;
    m_errorMessage = QString();
}

Line::Mode HafasParser::parseLineMode(int productClass) const
{
    const auto end = m_lineModeMap + m_lineModeMapSize;
    const auto it =
        std::lower_bound(m_lineModeMap, end, productClass,
                         [](const HafasLineModeMapEntry &entry, int value) { return entry.bitmask < value; });
    // The search yields the first entry not below the value, so equality still has to be tested:
    // with entries 1, 2 and 8, a lookup of 4 lands on 8 and gives Unknown.
    if (it != end && it->bitmask == productClass) {
        return it->mode;
    }
    qCDebug(libraryLogCategory) << "Encountered unknown line type:" << productClass;
    return Line::Unknown;
}

Line::Mode HafasParser::parseLineMode(QStringView productClass) const
{
    bool ok = false;
    const int value = productClass.toInt(&ok);
    return ok ? parseLineMode(value) : Line::Unknown;
}

void HafasParser::setLocationIdentifier(Location &location, const QString &identifier) const
{
    if (identifier.isEmpty()) {
        return;
    }
    if (!m_standardLocationIdentifierType.isEmpty() &&
        StationCodeCheck::isUicCode(identifier, m_standardLocationIdentifierCountries)) {
        location.setIdentifier(m_standardLocationIdentifierType, identifier.right(7));
    }
    location.setIdentifier(m_locationIdentifierType, identifier);
}
