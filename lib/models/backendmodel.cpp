/*
 * Builds a checkable list of the backends a Manager knows, each row tied to one country code, and
 * passes check-state edits back to that Manager. A new Manager or mode leads to rebuild(), which
 * collects the rows for the current mode, then sorts and thins them inside a model reset. Enable
 * states are not kept in the rows: data() and flags() ask the Manager on each call, so a
 * configuration change needs only dataChanged(). Edits take the same route, as setData() writes to
 * the Manager and the views refresh on its configurationChanged() signal.
 */
#include "backendmodel.h"
#include "backend.h"
#include "coveragearea.h"

#include <QPointer>

#include <algorithm>
#include <vector>

using namespace Velmora;

namespace {
// A new role needs a case in data() and a name in roleNames() to be readable from QML.
enum Role {
    DescriptionRole = Qt::UserRole,
    IdentifierRole,
    SecureRole,
    ItemEnabledRole,
    BackendEnabledRole,
    PrimaryCountryCodeRole,
    CountryCodeRole,
};
}

class Velmora::BackendModelPrivate
{
public:
    struct Entry
    {
        Backend backend;
        /** Two-letter country code; empty marks the row for removal during a rebuild. */
        QString country;
        /** The row stands for the whole country rather than a subdivision of it. */
        bool primary = true;
        /** The CoverageArea::Type tier the row comes from. */
        int coverageType = CoverageArea::Any;
    };

    void rebuild();
    void populateFlat();
    void populateByCountry();
    void sortAndDeduplicate();
    static bool entryLessThan(int best, const Entry &lhs, const Entry &rhs);

    /** The row of @p index, or null when there is no Manager or the index names no row of this model. */
    const Entry *entry(const QModelIndex &index) const;
    /** Only a secure backend may be asked, unless the Manager allows insecure ones. */
    bool isUsable(const Backend &backend) const;
    /** Usable and enabled in the Manager. */
    bool isEnabled(const Backend &backend) const;

    BackendModel *q = nullptr;
    // Not owned; a Manager created in QML can go before the model does.
    QPointer<Manager> manager;
    // Kept so that setManager() can drop just this connection when the Manager is replaced.
    QMetaObject::Connection configurationConnection;
    // In display order after rebuild(); a model row number is an index into it, so its size and
    // order may change only inside a model reset.
    std::vector<Entry> rows;
    BackendModel::Mode mode = BackendModel::Flat;
};

void BackendModelPrivate::rebuild()
{
    // Without a Manager the old rows stay, and entry() keeps them from being read.
    if (!manager) {
        return;
    }
    q->beginResetModel();
    rows.clear();
    if (mode == BackendModel::GroupByCountry) {
        populateByCountry();
    } else {
        populateFlat();
    }
    sortAndDeduplicate();
    q->endResetModel();
}

void BackendModelPrivate::populateFlat()
{
    for (const auto &backend : manager->backends()) {
        // Only country-prefixed identifiers such as "de_db" name a country.
        const auto id = backend.identifier();
        // The length test comes first because at(2) needs a third character; it also demands
        // something after the underscore. "de_db" passes and is filed under "DE", while "de_" is
        // left out.
        if (id.size() < 4 || id.at(2) != QLatin1Char('_')) {
            continue;
        }
        // All flat rows share the same primary flag and tier, so entryLessThan() orders them by
        // name alone.
        rows.push_back({backend, id.left(2).toUpper(), true, CoverageArea::Any});
    }
}

// Adds a row for each run of regions of one country. A tier with the regions "DE-BW", "DE-BY" and
// "FR" gives a partial row for DE and a whole-country row for FR.
void BackendModelPrivate::populateByCountry()
{
    for (const auto &backend : manager->backends()) {
        const auto id = backend.identifier();
        for (int type = CoverageArea::Realtime; type <= CoverageArea::Any; ++type) {
            const auto area = backend.coverageArea(static_cast<CoverageArea::Type>(type));
            if (area.isEmpty()) {
                continue;
            }
            for (const auto &region : area.regions()) {
                const auto country = region.left(2);
                // Subdivisions of one country follow each other in the sorted region list.
                if (!rows.empty() && rows.back().country == country && rows.back().backend.identifier() == id) {
                    continue;
                }
                // A bare two-letter region means the whole country. "DE" sorts before "DE-BY", so
                // when both are listed the row is made from "DE" and counts as primary.
                rows.push_back({backend, country, region.size() == 2, type});
            }
        }
    }
}

// Orders the rows of one country in three groups: whole-country rows no worse than best, partial
// rows, then whole-country rows of a worse tier. A higher number is a worse tier. With a best of
// 1, a whole-country row of tier 1 comes first, a partial row of any tier next and a whole-country
// row of tier 2 last.
bool BackendModelPrivate::entryLessThan(int best, const Entry &lhs, const Entry &rhs)
{
    if (lhs.primary && rhs.primary) {
        // True when just one of the two is worse than best. Two rows that are both worse are
        // ordered by name, even if their tiers differ.
        if ((lhs.coverageType > best) != (rhs.coverageType > best)) {
            return lhs.coverageType < rhs.coverageType;
        }
        return lhs.backend.name() < rhs.backend.name();
    }
    if (lhs.primary) {
        return lhs.coverageType <= best;
    }
    if (rhs.primary) {
        return rhs.coverageType > best;
    }
    return lhs.backend.name() < rhs.backend.name();
}

void BackendModelPrivate::sortAndDeduplicate()
{
    // Brings the rows of a country together, which the block search below relies on.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Entry &lhs, const Entry &rhs) { return lhs.country < rhs.country; });

    for (auto blockBegin = rows.begin(); blockBegin != rows.end();) {
        const auto country = blockBegin->country;
        const auto blockEnd =
            std::find_if(blockBegin, rows.end(), [&country](const Entry &entry) { return entry.country != country; });

        // The best tier any backend offers for the country as a whole.
        int best = CoverageArea::Any;
        // The comparison needs the final value, so this pass runs before the block is sorted.
        // Without a whole-country row the value stays at Any and names alone decide the order.
        for (auto it = blockBegin; it != blockEnd; ++it) {
            if (it->primary) {
                best = std::min(best, it->coverageType);
            }
        }
        std::stable_sort(blockBegin, blockEnd,
                         [best](const Entry &lhs, const Entry &rhs) { return entryLessThan(best, lhs, rhs); });

        if (mode == BackendModel::GroupByCountry) {
            // A whole-country row of a worse tier is redundant when that backend offers a better tier
            // somewhere else; it is then listed there.
            for (auto it = blockBegin; it != blockEnd; ++it) {
                if (!it->primary || it->coverageType <= best) {
                    continue;
                }
                // Looks through the better tiers for any coverage at all. If best is 1, a
                // whole-country row of tier 3 goes when its backend has a non-empty area in tier 1
                // or 2, and stays otherwise.
                for (int type = CoverageArea::Realtime; type < it->coverageType; ++type) {
                    if (!it->backend.coverageArea(static_cast<CoverageArea::Type>(type)).isEmpty()) {
                        // Only marks the row: erasing here would invalidate the block's iterators.
                        it->country.clear();
                        break;
                    }
                }
            }
        }
        blockBegin = blockEnd;
    }

    rows.erase(std::remove_if(rows.begin(), rows.end(), [](const Entry &entry) { return entry.country.isEmpty(); }),
               rows.end());
}

// Guards the calls below: isUsable() and isEnabled() use the Manager unchecked, so they may run
// only after this returned a row. The pointer holds until the rows are rebuilt.
const BackendModelPrivate::Entry *BackendModelPrivate::entry(const QModelIndex &index) const
{
    if (!manager || !index.isValid() || index.model() != q || index.column() != 0 || index.row() < 0 ||
        index.row() >= static_cast<int>(rows.size())) {
        return nullptr;
    }
    return &rows[index.row()];
}

bool BackendModelPrivate::isUsable(const Backend &backend) const
{
    return backend.isSecure() || manager->allowInsecureBackends();
}

bool BackendModelPrivate::isEnabled(const Backend &backend) const
{
    // An insecure backend that is not allowed reads as off even if the Manager has it enabled.
    return isUsable(backend) && manager->isBackendEnabled(backend.identifier());
}

BackendModel::BackendModel(QObject *parent)
    : QAbstractListModel(parent)
    , d(std::make_unique<BackendModelPrivate>())
{
    d->q = this;
}

// Defined here, where BackendModelPrivate is complete, because the unique_ptr has to delete it.
BackendModel::~BackendModel() = default;

Manager *BackendModel::manager() const
{
    return d->manager;
}

void BackendModel::setManager(Manager *manager)
{
    if (d->manager == manager) {
        return;
    }
    // Only the current Manager's changes concern the rows.
    disconnect(d->configurationConnection);
    d->manager = manager;
    if (manager) {
        // An empty list is skipped, since its last row would be -1 and give an invalid index.
        d->configurationConnection = connect(manager, &Manager::configurationChanged, this, [this]() {
            if (!d->rows.empty()) {
                Q_EMIT dataChanged(index(0, 0), index(static_cast<int>(d->rows.size()) - 1, 0));
            }
        });
    }
    // Runs before managerChanged(), so handlers of that signal find the new rows.
    d->rebuild();
    Q_EMIT managerChanged();
}

BackendModel::Mode BackendModel::mode() const
{
    return d->mode;
}

void BackendModel::setMode(Mode mode)
{
    if (d->mode == mode) {
        return;
    }
    d->mode = mode;
    // Sent before the rebuild, so a directly connected handler still sees the rows of the old
    // mode.
    Q_EMIT modeChanged();
    d->rebuild();
}

int BackendModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(d->rows.size());
}

QVariant BackendModel::data(const QModelIndex &index, int role) const
{
    const auto *entry = d->entry(index);
    if (!entry) {
        return {};
    }
    const auto &backend = entry->backend;
    switch (role) {
    case Qt::DisplayRole:
        return backend.name();
    case Qt::CheckStateRole:
        return static_cast<int>(d->isEnabled(backend) ? Qt::Checked : Qt::Unchecked);
    case DescriptionRole:
        return backend.description();
    case IdentifierRole:
        return backend.identifier();
    case SecureRole:
        return backend.isSecure();
    case ItemEnabledRole:
        return d->isUsable(backend);
    case BackendEnabledRole:
        return d->isEnabled(backend);
    // A row belongs to one country, so both roles give the same code.
    case PrimaryCountryCodeRole:
    case CountryCodeRole:
        return entry->country;
    default:
        return {};
    }
}

bool BackendModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const auto *entry = d->entry(index);
    if (!entry) {
        return false;
    }
    // The Manager's configurationChanged() reports the change for every row.
    switch (role) {
    case Qt::CheckStateRole:
        // Only a full check switches the backend on; a partial check counts as off.
        d->manager->setBackendEnabled(entry->backend.identifier(), value.toInt() == Qt::Checked);
        return true;
    case BackendEnabledRole:
        d->manager->setBackendEnabled(entry->backend.identifier(), value.toBool());
        return true;
    default:
        return false;
    }
}

Qt::ItemFlags BackendModel::flags(const QModelIndex &index) const
{
    auto flags = QAbstractListModel::flags(index);
    const auto *entry = d->entry(index);
    if (!entry) {
        return flags;
    }
    // Set for unusable backends too, so their check box still shows but is greyed out.
    flags |= Qt::ItemIsUserCheckable;
    if (!d->isUsable(entry->backend)) {
        flags &= ~Qt::ItemIsEnabled;
    }
    return flags;
}

QHash<int, QByteArray> BackendModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    // Replaces Qt's default name "display" for this role.
    names.insert(Qt::DisplayRole, "name");
    names.insert(DescriptionRole, "description");
    names.insert(IdentifierRole, "identifier");
    names.insert(SecureRole, "isSecure");
    names.insert(ItemEnabledRole, "itemEnabled");
    names.insert(BackendEnabledRole, "backendEnabled");
    names.insert(PrimaryCountryCodeRole, "primaryCountryCode");
    names.insert(CountryCodeRole, "countryCode");
    return names;
}
