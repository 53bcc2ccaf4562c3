#include "coveragearea.h"
#include "gadgetjson.h"
#include "geojson.h"
#include "location.h"
#include "logging.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Velmora;

namespace Velmora {
class CoverageAreaPrivate : public QSharedData
{
public:
    void setAreas(std::vector<QPolygonF> &&polygons);

    CoverageArea::Type type = CoverageArea::Any;
    QStringList regions;
    QStringList uicCompanyCodes;
    QStringList vdvOrganizationIds;
    QString areaFile;
    std::vector<QPolygonF> areas;
    QRectF boundingBox;
    // Set once the geometry file was tried, whatever the outcome: a missing or broken file is reported
    // once instead of being re-read on every lookup.
    bool areaFileLoaded = false;
};

VELMORA_MAKE_GADGET(CoverageArea)
VELMORA_MAKE_PROPERTY(CoverageArea, CoverageArea::Type, type, setType)
VELMORA_MAKE_PROPERTY(CoverageArea, QStringList, uicCompanyCodes, setUicCompanyCodes)
VELMORA_MAKE_PROPERTY(CoverageArea, QStringList, vdvOrganizationIds, setVdvOrganizationIds)
} // namespace Velmora

void CoverageAreaPrivate::setAreas(std::vector<QPolygonF> &&polygons)
{
    areas = std::move(polygons);
    boundingBox = QRectF();
    for (const auto &polygon : areas) {
        boundingBox |= polygon.boundingRect();
    }
}

static void sortRegions(QStringList &regions)
{
    // Code-unit order, which is what the binary searches below assume.
    if (!std::is_sorted(regions.cbegin(), regions.cend())) {
        std::sort(regions.begin(), regions.end());
    }
}

static bool isWorldRegion(const QStringList &regions)
{
    return regions.size() == 1 && regions.at(0) == QLatin1String("UN");
}

QStringList CoverageArea::regions() const
{
    return d->regions;
}

void CoverageArea::setRegions(const QStringList &regions)
{
    d.detach();
    d->regions = regions;
    // The lookups search the list by bisection, so it is kept sorted whoever sets it.
    sortRegions(d->regions);
}

bool CoverageArea::isEmpty() const
{
    return d->regions.isEmpty() && d->areas.empty();
}

// Relative comparison; against an exact 0 the relative tolerance would never match, so compare absolutely.
static bool fuzzyEqual(double lhs, double rhs)
{
    if (lhs == 0.0 || rhs == 0.0) {
        return std::abs(lhs - rhs) <= 1e-12;
    }
    return qFuzzyCompare(lhs, rhs);
}

bool CoverageArea::isGlobal() const
{
    if (isWorldRegion(d->regions)) {
        return true;
    }
    const auto &box = d->boundingBox;
    return fuzzyEqual(box.left(), -180.0) && fuzzyEqual(box.top(), -90.0) && fuzzyEqual(box.right(), 180.0) &&
        fuzzyEqual(box.bottom(), 90.0);
}

bool CoverageArea::coversLocation(const Location &location) const
{
    if (location.hasCoordinate()) {
        loadAreaFile();
        if (!d->areas.empty()) {
            const QPointF p(location.longitude(), location.latitude());
            if (!d->boundingBox.contains(p)) {
                return false;
            }
            return std::any_of(d->areas.cbegin(), d->areas.cend(),
                               [&p](const QPolygonF &polygon) { return polygon.containsPoint(p, Qt::WindingFill); });
        }
    }

    const auto country = location.country();
    if (country.size() != 2 || d->regions.isEmpty() || isWorldRegion(d->regions)) {
        return true;
    }
    // Compare by the country part of each region, so "DE-BY" covers a location in "DE". The two-character
    // prefixes of a sorted list are sorted too.
    const auto it =
        std::lower_bound(d->regions.cbegin(), d->regions.cend(), country, [](const QString &region, const QString &c) {
            return QStringView(region).left(2).compare(c) < 0;
        });
    return it != d->regions.cend() && QStringView(*it).left(2).compare(country) == 0;
}

bool CoverageArea::hasNationWideCoverage(const QString &country) const
{
    return std::binary_search(d->regions.cbegin(), d->regions.cend(), country);
}

QRectF CoverageArea::boundingBox() const
{
    return d->boundingBox;
}

void CoverageArea::loadAreaFile() const
{
    if (d->areaFileLoaded || d->areaFile.isEmpty() || !d->areas.empty()) {
        return;
    }
    // Written into the shared record on purpose: every copy profits from one load.
    d->areaFileLoaded = true;

    QFile file(QLatin1String(":/org.zanthe.velmora/networks/geometry/") + d->areaFile);
    if (!file.open(QFile::ReadOnly)) {
        qCWarning(libraryLogCategory) << "reading coverage area file failed:" << file.fileName() << file.errorString();
        return;
    }
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(libraryLogCategory) << "parsing coverage area file failed:" << file.fileName() << error.errorString();
        return;
    }
    auto polygons = GeoJson::readOuterPolygons(doc.object());
    if (polygons.empty()) {
        qCWarning(libraryLogCategory) << "coverage area file holds no polygons:" << file.fileName();
    }
    d->setAreas(std::move(polygons));
}

CoverageArea CoverageArea::fromJson(const QJsonObject &obj)
{
    CoverageArea area;
    // A fresh record, not shared yet: written directly.
    auto *d = area.d.data();
    d->regions = GadgetJson::readStringList(obj.value(QLatin1String("region")));
    d->uicCompanyCodes = GadgetJson::readStringList(obj.value(QLatin1String("uicCompanyCodes")));
    d->vdvOrganizationIds = GadgetJson::readStringList(obj.value(QLatin1String("vdvOrganizationIds")));
    sortRegions(d->regions);

    d->areaFile = obj.value(QLatin1String("areaFile")).toString();
    if (d->areaFile.isEmpty()) {
        d->setAreas(GeoJson::readOuterPolygons(obj.value(QLatin1String("area")).toObject()));
    }
    return area;
}
