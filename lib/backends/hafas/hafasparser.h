#ifndef VELMORA_HAFASPARSER_H
#define VELMORA_HAFASPARSER_H

#include "line.h"
#include "reply.h"
#include "velmora_export.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Velmora {

class Location;

/** One row of a HAFAS product table: a product-class bit value and the mode it stands for. */
struct HafasLineModeMapEntry
{
    /** As written in the configuration; HAFAS product classes are single bits, but this is compared whole. */
    int bitmask = 0;
    Line::Mode mode = Line::Unknown;
};

/** State and helpers shared by the HAFAS response parsers.
 *
 *  A parser is a member of its backend and configured once by the backend's init(). Each parse overwrites
 *  the error state, which the backend reads right after the parse.
 */
class VELMORA_EXPORT HafasParser
{
public:
    HafasParser();
    ~HafasParser();

    /** The type under which station identifiers are stored, and the type for standard UIC station codes
     *  (empty: none are stored).
     */
    void setLocationIdentifierTypes(const QString &identifierType, const QString &standardIdentifierType);
    /** A view of the backend's product table, which must be sorted ascending by bit value and outlive
     *  the parser.
     */
    void setLineModeMap(const HafasLineModeMapEntry *map, std::size_t size);
    /** UIC country codes whose station codes count as standard identifiers, sorted ascending. */
    void setStandardLocationIdentfierCountries(std::vector<uint8_t> &&countries);

    /** The result of the last parse: NoError, NoResults or UnknownError. */
    Reply::Error error() const;
    /** The message of the last parse error; null when there is none. */
    QString errorMessage() const;
    void clearErrorState();

    /** The mode of a product-class value: only an exact entry of the product table matches. */
    Line::Mode parseLineMode(int productClass) const;
    /** As above for a decimal text; text that is no number gives Unknown. */
    Line::Mode parseLineMode(QStringView productClass) const;

    /** Stores a station identifier under the service's own type and, when it is a UIC station code of
     *  one of the standard countries, its last seven digits under the standard type. Empty identifiers
     *  are ignored.
     */
    void setLocationIdentifier(Location &location, const QString &identifier) const;

protected:
    /** Records the outcome of a parse; parse operations are const otherwise. */
    void setErrorState(Reply::Error error, const QString &message) const;
    void clearErrorStateConst() const;

    QString m_locationIdentifierType;
    QString m_standardLocationIdentifierType;

private:
    mutable QString m_errorMessage;
    mutable Reply::Error m_error = Reply::NoError;
    const HafasLineModeMapEntry *m_lineModeMap = nullptr;
    std::size_t m_lineModeMapSize = 0;
    std::vector<uint8_t> m_standardLocationIdentifierCountries;
};

} // namespace Velmora

#endif // VELMORA_HAFASPARSER_H
