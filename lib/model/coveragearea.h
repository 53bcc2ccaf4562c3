#ifndef VELMORA_COVERAGEAREA_H
#define VELMORA_COVERAGEAREA_H

#include "datatypes.h"
#include "velmora_export.h"

#include <QJsonObject>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace Velmora {

class CoverageAreaPrivate;
class Location;

/** Where a backend answers, for one quality tier: country or subdivision codes, railway company codes
 *  and optionally polygons (inline in the network configuration or from an embedded geometry file that
 *  is loaded on first use).
 */
class VELMORA_EXPORT CoverageArea
{
    VELMORA_GADGET(CoverageArea)

public:
    /** Quality tier; the value is also the index of the area within a Backend. */
    enum Type : int {
        Realtime = 0,
        Regular = 1,
        Any = 2,
    };
    Q_ENUM(Type)

    VELMORA_PROPERTY(Velmora::CoverageArea::Type, type, setType)
    /** ISO 3166-1 alpha-2 country or ISO 3166-2 subdivision codes, "UN" for the whole world.
     *  Always sorted ascending (setRegions() sorts), which the lookups rely on.
     */
    VELMORA_PROPERTY(QStringList, regions, setRegions)
    /** Four-digit railway company codes ("0080"). */
    VELMORA_PROPERTY(QStringList, uicCompanyCodes, setUicCompanyCodes)
    VELMORA_PROPERTY(QStringList, vdvOrganizationIds, setVdvOrganizationIds)

public:
    /** No regions and no polygons. An area known only by a geometry file not loaded yet counts as empty. */
    bool isEmpty() const;
    /** The whole world: regions exactly ["UN"], or polygons spanning (-180, -90) to (180, 90).
     *  Does not load the geometry file.
     */
    bool isGlobal() const;
    /** Whether @p location lies in this area: by polygon when it has a coordinate and the area has
     *  polygons (loading the geometry file on first use), otherwise by its country code.
     */
    bool coversLocation(const Location &location) const;
    /** @p country itself (not merely one of its subdivisions) is among the regions. */
    bool hasNationWideCoverage(const QString &country) const;

    /** Union of the bounding rectangles of the polygons; null while there are none (or the geometry
     *  file has not been loaded yet). Longitude as x, latitude as y.
     */
    QRectF boundingBox() const;

    /** Reads one coverage object of a network configuration file. The type is left at Any; the caller
     *  sets the tier.
     */
    static CoverageArea fromJson(const QJsonObject &obj);

private:
    void loadAreaFile() const;
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::CoverageArea)

#endif // VELMORA_COVERAGEAREA_H
