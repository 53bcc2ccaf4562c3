/*
 * Builds a backend record from a network configuration document and answers the public queries
 * from it. BackendPrivate::fromJson() fills in name, description and coverage, while setImpl()
 * attaches the object that identifier() and isSecure() ask. Until that is done, these two return
 * an empty string and false.
 */
#include "backend.h"
#include "backend_p.h"
#include "gadgetjson.h"

using namespace Velmora;

namespace Velmora {
VELMORA_MAKE_GADGET(Backend)
}

QString Backend::identifier() const
{
    return d->implementation ? d->implementation->backendId() : QString();
}

QString Backend::name() const
{
    return d->name;
}

QString Backend::description() const
{
    return d->description;
}

bool Backend::isSecure() const
{
    return d->implementation && (d->implementation->capabilities() & AbstractBackend::Capability::SecureTransport);
}

CoverageArea Backend::coverageArea(CoverageArea::Type coverageType) const
{
    // Callers (QML among them) can hand in any integer; only the three tiers index the array.
    const auto index = static_cast<int>(coverageType);
    if (index < CoverageArea::Realtime || index > CoverageArea::Any) {
        return {};
    }
    // The returned copy shares its record with the stored area, so a geometry file loaded through
    // it also serves later callers.
    return d->coverage[index];
}

const AbstractBackend *BackendPrivate::impl(const Backend &backend)
{
    return backend.d->implementation.get();
}

void BackendPrivate::setImpl(Backend &backend, std::unique_ptr<AbstractBackend> &&impl)
{
    backend.d->implementation = std::move(impl);
}

Backend BackendPrivate::fromJson(const QJsonObject &obj)
{
    Backend backend;
    auto *d = backend.d.data();

    const auto plugin = obj.value(QLatin1String("ZanPlugin")).toObject();
    d->name = GadgetJson::translatedValue(plugin, QStringLiteral("Name"));
    d->description = GadgetJson::translatedValue(plugin, QStringLiteral("Description"));
    // The plain keys step in only when both values are missing; a plugin object with just a name
    // keeps its empty description.
    if (d->name.isEmpty() && d->description.isEmpty()) {
        d->name = obj.value(QLatin1String("name")).toString();
        d->description = obj.value(QLatin1String("description")).toString();
    }

    const auto coverage = obj.value(QLatin1String("coverage")).toObject();
    static constexpr struct
    {
        const char *key;
        CoverageArea::Type type;
    } tiers[] = {
        {"realtimeCoverage", CoverageArea::Realtime},
        {"regularCoverage", CoverageArea::Regular},
        {"anyCoverage", CoverageArea::Any},
    };
    for (const auto &tier : tiers) {
        const auto area = coverage.value(QLatin1String(tier.key)).toObject();
        // A missing or empty tier keeps its default-constructed area, whose type is Any whatever
        // its index.
        if (!area.isEmpty()) {
            auto &target = d->coverage[tier.type];
            target = CoverageArea::fromJson(area);
            // Must follow the assignment, which replaces the whole area including its type.
            target.setType(tier.type);
        }
    }
    return backend;
}
