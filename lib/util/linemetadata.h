#ifndef VELMORA_LINEMETADATA_H
#define VELMORA_LINEMETADATA_H

#include "line.h"
#include "velmora_export.h"

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <cstdint>

namespace Velmora {

/** One entry of the embedded line table: 9 bytes, integers little-endian, no padding.
 *
 *  nameAndMode: low 13 bits the offset of the name in the name pool, high 3 bits the mode index.
 *  logo, modeLogo: offsets of the image file names in the logo pool (an empty name means no image).
 *  A colour with red 1 and green 1 means the entry has none.
 */
struct LineMetaDataContent
{
    uint8_t nameAndMode[2];
    uint8_t logo[2];
    uint8_t modeLogo[2];
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};
static_assert(sizeof(LineMetaDataContent) == 9, "line table entries are packed 9-byte records");

/** Handle on an entry of the embedded line table: official colour, line logo and mode logo of a line.
 *
 *  Holds a single pointer into constant data that lives as long as the process; copying is free and the
 *  handle owns nothing. Look entries up with find().
 */
class VELMORA_EXPORT LineMetaData
{
    Q_GADGET
    Q_PROPERTY(bool isNull READ isNull STORED false)
    Q_PROPERTY(QString name READ name STORED false)
    Q_PROPERTY(QColor color READ color STORED false)
    Q_PROPERTY(QUrl logoUrl READ logoUrl STORED false)
    Q_PROPERTY(QUrl modeLogoUrl READ modeLogoUrl STORED false)
    Q_PROPERTY(Velmora::Line::Mode mode READ mode STORED false)

public:
    /** A null handle. */
    LineMetaData();
    explicit LineMetaData(const LineMetaDataContent *content);
    LineMetaData(const LineMetaData &);
    ~LineMetaData();
    LineMetaData &operator=(const LineMetaData &);

    bool isNull() const;
    /** The entry's line name; empty for a null handle. */
    QString name() const;
    /** Invalid for a null handle or an entry without colour. */
    QColor color() const;
    /** Where the line logo can be fetched from; empty when the entry has none. */
    QUrl logoUrl() const;
    /** Where the logo of the line's kind of transport can be fetched from; empty when the entry has none. */
    QUrl modeLogoUrl() const;
    /** Unknown for a null handle. */
    Line::Mode mode() const;

    /** The entry for the line @p name of mode @p mode at the given coordinate, or a null handle.
     *  The smallest cell around the coordinate is searched first, so local entries win over regional ones.
     *  Does not allocate.
     */
    static LineMetaData find(double latitude, double longitude, const QString &name, Line::Mode mode);

private:
    const LineMetaDataContent *d = nullptr;
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::LineMetaData)

#endif // VELMORA_LINEMETADATA_H
