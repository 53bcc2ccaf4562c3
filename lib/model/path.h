#ifndef VELMORA_PATH_H
#define VELMORA_PATH_H

#include "datatypes.h"
#include "pathsection.h"
#include "velmora_export.h"

#include <QJsonObject>
#include <QPointF>
#include <QVariantList>

#include <vector>

namespace Velmora {

class PathPrivate;

/** The way a journey section takes on the ground, such as the walk of a transfer or the track of a
 *  bus line, as an ordered list of sections.
 */
class VELMORA_EXPORT Path
{
    VELMORA_GADGET(Path)
    /** The sections as PathSection values, in travel order. */
    Q_PROPERTY(QVariantList sections READ sectionsVariant)
    Q_PROPERTY(int sectionCount READ sectionCount STORED false)
    /** Length in metres, the sum of the sections' lengths. */
    Q_PROPERTY(int distance READ distance STORED false)

public:
    /** No sections. */
    bool isEmpty() const;

    /** takeSections() leaves this path without sections. */
    VELMORA_VARIANT_LIST(PathSection, sections, Sections)

    int sectionCount() const;
    int distance() const;

    /** The first point of the first section; (0, 0) without sections or when that section has no points. */
    QPointF startPoint() const;
    /** The last point of the last section; (0, 0) without sections or when that section has no points. */
    QPointF endPoint() const;

    static QJsonObject toJson(const Path &path);
    static Path fromJson(const QJsonObject &obj);
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::Path)

#endif // VELMORA_PATH_H
