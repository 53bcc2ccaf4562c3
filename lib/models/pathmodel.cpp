/*
 * Shows the sections of a path as rows and works out the turn at the start of each from its
 * heading and the one before. The path is the only state: setPath() swaps it as a whole inside a
 * model reset, and data() computes turns on demand.
 */
#include "pathmodel.h"
#include "pathsection.h"

using namespace Velmora;

namespace {
enum Role {
    SectionRole = Qt::UserRole,
    TurnDirectionRole,
};
}

class Velmora::PathModelPrivate
{
public:
    Path path;
};

PathModel::PathModel(QObject *parent)
    : QAbstractListModel(parent)
    , d(std::make_unique<PathModelPrivate>())
{ }

PathModel::~PathModel() = default;

Path PathModel::path() const
{
    return d->path;
}

void PathModel::setPath(const Path &path)
{
    beginResetModel();
    d->path = path;
    endResetModel();
}

int PathModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(d->path.sections().size());
}

QVariant PathModel::data(const QModelIndex &index, int role) const
{
    const auto &sections = d->path.sections();
    if (!index.isValid() || index.model() != this || index.column() != 0 || index.row() < 0 ||
        index.row() >= static_cast<int>(sections.size())) {
        return {};
    }
    const auto &section = sections[index.row()];
    switch (role) {
    case SectionRole:
        return QVariant::fromValue(section);
    case TurnDirectionRole: {
        const int direction = section.direction();
        // The first row has no predecessor to compare with, so it gives its absolute heading.
        if (index.row() == 0) {
            return direction;
        }
        const int previous = sections[index.row() - 1].direction();
        if (direction < 0 || previous < 0) {
            return direction;
        }
        // Adding 360 keeps the left side of % from going negative, as the remainder would then be
        // negative too. From 350 to 80 gives 90, a right turn; from 90 to 0 gives 270, a left
        // turn.
        return (direction - previous + 360) % 360;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> PathModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(SectionRole, "section");
    names.insert(TurnDirectionRole, "turnDirection");
    return names;
}
