#ifndef VELMORA_HAFASBACKEND_H
#define VELMORA_HAFASBACKEND_H

#include "abstractbackend.h"
#include "hafasparser.h"
#include "velmora_export.h"

#include <QJsonArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace Velmora {

class Location;

/** Options and helpers common to the HAFAS backends (mgate JSON and the older query interface).
 *
 *  Overrides no query operation; the concrete HAFAS backends derive from it. products and
 *  standardLocationIdentifierCountries are configuration inputs only: reading them gives an empty array.
 */
class VELMORA_EXPORT HafasBackend : public AbstractBackend
{
    Q_GADGET
    /** URL of the service endpoint. */
    Q_PROPERTY(QString endpoint READ endpoint WRITE setEndpoint)
    /** Product table: [{"bitmasks": [int, ...], "mode": a Line::Mode key}, ...]. */
    Q_PROPERTY(QJsonArray products READ noArray WRITE setProducts)
    /** Identifier type of the service's own station identifiers; the backend identifier when empty. */
    Q_PROPERTY(QString locationIdentifierType READ locationIdentifierType WRITE setLocationIdentifierType)
    /** Identifier type for standard UIC station codes ("ibnr", "uic"); empty stores none. */
    Q_PROPERTY(QString standardLocationIdentifierType READ standardLocationIdentifierType WRITE
                   setStandardLocationIdentifierType)
    /** UIC country codes whose station codes are standard identifiers: [int, ...]. */
    Q_PROPERTY(QJsonArray standardLocationIdentifierCountries READ noArray WRITE setStandardLocationIdentifierCountries)

public:
    HafasBackend();
    ~HafasBackend() override;

    QString endpoint() const;
    void setEndpoint(const QString &endpoint);
    /** Appends the entries of @p products (every bit value of an element with its mode) and sorts the
     *  table by bit value. An unknown mode is logged and kept as Line::Unknown.
     */
    void setProducts(const QJsonArray &products);
    /** The option as configured. */
    QString locationIdentifierType() const;
    void setLocationIdentifierType(const QString &identifierType);
    QString standardLocationIdentifierType() const;
    void setStandardLocationIdentifierType(const QString &identifierType);
    /** Appends each element, as an integer truncated to 8 bits, and sorts the list. */
    void setStandardLocationIdentifierCountries(const QJsonArray &countries);

    /** locationIdentifierType(), or the backend identifier when that is empty. */
    QString effectiveLocationIdentifierType() const;
    /** The identifier of @p location of the effective type, else of the standard type; empty when it
     *  has neither.
     */
    QString locationIdentifier(const Location &location) const;

protected:
    /** The product table, sorted ascending by bit value. */
    const std::vector<HafasLineModeMapEntry> &lineModeMap() const;
    /** What init() of a derived backend does with these options: hands identifier types and a view of the
     *  product table to @p parser and moves the country list into it.
     */
    void configureParser(HafasParser &parser);
    /** Reader of the options that are configuration inputs only. */
    QJsonArray noArray() const;

private:
    QString m_endpoint;
    std::vector<HafasLineModeMapEntry> m_lineModeMap;
    std::vector<uint8_t> m_standardLocationIdentifierCountries;
    QString m_locationIdentifierType;
    QString m_standardLocationIdentifierType;
};

} // namespace Velmora

#endif // VELMORA_HAFASBACKEND_H
