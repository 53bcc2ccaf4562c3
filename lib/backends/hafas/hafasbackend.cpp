/*
 * Keeps the options that HAFAS backends share and prepares them for a parser. The setters gather
 * configuration first; the product and country lists grow with each call and are sorted again.
 * configureParser() then passes the result on, so it has to run after the setters. Identifier
 * lookups try the service's own type first and fall back to the standard type if one is
 * configured.
 */
#include "hafasbackend.h"
#include "location.h"
#include "logging.h"

#include <QJsonObject>
#include <QMetaEnum>

#include <algorithm>

using namespace Velmora;

HafasBackend::HafasBackend() = default;
HafasBackend::~HafasBackend() = default;

QString HafasBackend::endpoint() const
{
    return m_endpoint;
}

void HafasBackend::setEndpoint(const QString &endpoint)
{
    m_endpoint = endpoint;
}

void HafasBackend::setProducts(const QJsonArray &products)
{
    const auto modeEnum = QMetaEnum::fromType<Line::Mode>();
    for (const auto &productValue : products) {
        const auto product = productValue.toObject();
        const auto bitmasks = product.value(QLatin1String("bitmasks")).toArray();
        bool ok = false;
        // For an unknown key keyToValue() clears ok and its return value means nothing, so ok is
        // tested before the mode is used.
        const int modeValue =
            modeEnum.keyToValue(product.value(QLatin1String("mode")).toString().toUtf8().constData(), &ok);
        auto mode = static_cast<Line::Mode>(modeValue);
        if (!ok || mode == Line::Unknown) {
            qCWarning(libraryLogCategory) << "Invalid product mode:" << product;
            mode = Line::Unknown;
        }
        for (const auto &bitmask : bitmasks) {
            m_lineModeMap.push_back({bitmask.toInt(), mode});
        }
    }
    // Sorting covers entries of earlier calls too. Bitmasks [4, 1] for one mode and [2] for
    // another end up in the order 1, 2, 4. Equal bitmasks keep their configured order because the
    // sort is stable.
    std::stable_sort(
        m_lineModeMap.begin(), m_lineModeMap.end(),
        [](const HafasLineModeMapEntry &lhs, const HafasLineModeMapEntry &rhs) { return lhs.bitmask < rhs.bitmask; });
}

QString HafasBackend::locationIdentifierType() const
{
    return m_locationIdentifierType;
}

void HafasBackend::setLocationIdentifierType(const QString &identifierType)
{
    m_locationIdentifierType = identifierType;
}

QString HafasBackend::standardLocationIdentifierType() const
{
    return m_standardLocationIdentifierType;
}

void HafasBackend::setStandardLocationIdentifierType(const QString &identifierType)
{
    m_standardLocationIdentifierType = identifierType;
}

void HafasBackend::setStandardLocationIdentifierCountries(const QJsonArray &countries)
{
    m_standardLocationIdentifierCountries.reserve(m_standardLocationIdentifierCountries.size() + countries.size());
    for (const auto &country : countries) {
        // The cast keeps the low 8 bits: 80 stays 80, and 336 also becomes 80.
        m_standardLocationIdentifierCountries.push_back(static_cast<uint8_t>(country.toInt()));
    }
    std::sort(m_standardLocationIdentifierCountries.begin(), m_standardLocationIdentifierCountries.end());
}

QString HafasBackend::effectiveLocationIdentifierType() const
{
    return m_locationIdentifierType.isEmpty() ? backendId() : m_locationIdentifierType;
}

QString HafasBackend::locationIdentifier(const Location &location) const
{
    const auto id = location.identifier(effectiveLocationIdentifierType());
    if (!id.isEmpty() || m_standardLocationIdentifierType.isEmpty()) {
        return id;
    }
    return location.identifier(m_standardLocationIdentifierType);
}

const std::vector<HafasLineModeMapEntry> &HafasBackend::lineModeMap() const
{
    return m_lineModeMap;
}

void HafasBackend::configureParser(HafasParser &parser)
{
    parser.setLocationIdentifierTypes(effectiveLocationIdentifierType(), m_standardLocationIdentifierType);
    // The parser gets a pointer and a size, not the vector. A later setProducts() may reallocate
    // the table, so products must be complete before this call.
    parser.setLineModeMap(m_lineModeMap.data(), m_lineModeMap.size());
    parser.setStandardLocationIdentfierCountries(std::move(m_standardLocationIdentifierCountries));
    // Leaves the moved-from list in a defined, empty state.
    m_standardLocationIdentifierCountries = {};
}

QJsonArray HafasBackend::noArray() const
{
    return {};
}
