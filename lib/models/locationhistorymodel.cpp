/*
 * Keeps a list of entries in memory in step with a directory that holds one JSON file for each,
 * and offers the list as rows. The constructor loads the directory once; from then on reads are
 * answered from the vector, and the disk is only written to or deleted from. addLocation() changes
 * the vector and saves through store(), while removeRows() and clear() delete through
 * removeEntryFile(). These paths all go through entryPath(), so the id alone ties a row to its
 * file. A failed write is logged and leaves the change in memory.
 */
#include "locationhistorymodel.h"
#include "logging.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <limits>
#include <vector>

using namespace Velmora;

struct LocationHistoryModel::Data
{
    /** Also the name of the entry's file. */
    QString id;
    Location location;
    QDateTime lastUse;
    // Stays 0 for a file without a whole number under "useCount"; entries made by addLocation()
    // start at 1.
    int useCount = 0;
};

class Velmora::LocationHistoryModelPrivate
{
public:
    /** The file of the entry @p id, or an empty string when @p id would name anything but a plain file in
     *  the history directory.
     */
    static QString entryPath(const QString &id);
    static void removeEntryFile(const QString &id);

    std::vector<LocationHistoryModel::Data> entries;
};

QString LocationHistoryModelPrivate::entryPath(const QString &id)
{
    // Only a bare file name may be appended to the directory: "a/b" or ".." would lead to another
    // place, so they give an empty string, which store() and removeEntryFile() take as "do not
    // touch the disk".
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..") || id.contains(QLatin1Char('/')) ||
        id.contains(QLatin1Char('\\'))) {
        return {};
    }
    return LocationHistoryModel::basePath() + id;
}

void LocationHistoryModelPrivate::removeEntryFile(const QString &id)
{
    const auto path = entryPath(id);
    if (!path.isEmpty()) {
        QFile::remove(path);
    }
}

LocationHistoryModel::LocationHistoryModel(QObject *parent)
    : QAbstractListModel(parent)
    , d(std::make_unique<LocationHistoryModelPrivate>())
{
    // rescan() appends to the list without emptying it first, so it relies on the list being
    // empty, as it is here.
    rescan();
}

LocationHistoryModel::~LocationHistoryModel() = default;

QString LocationHistoryModel::basePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
        QLatin1String("/org.zanthe.velmora/location-history/");
}

void LocationHistoryModel::rescan()
{
    beginResetModel();
    // Subdirectories are passed over, and a directory that does not exist yet gives no files,
    // hence an empty history. No sorting is asked for, so the row order is whatever the iteration
    // delivers.
    QDirIterator it(basePath(), QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QFile::ReadOnly)) {
            qCWarning(libraryLogCategory) << "Unable to read history entry:" << file.fileName() << file.errorString();
            continue;
        }
        QJsonParseError error;
        const auto doc = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            // Left in place: it may be the only copy of something worth keeping.
            qCWarning(libraryLogCategory) << "Unable to parse history entry:" << file.fileName()
                                          << (doc.isNull() ? error.errorString() : QStringLiteral("not an object"));
            continue;
        }
        const auto obj = doc.object();
        Data entry;
        // The whole file name, so that the entry maps back to exactly this file.
        entry.id = it.fileName();
        // A missing or mistyped key is no error: the location is then built from an empty object,
        // lastUse becomes an invalid QDateTime and useCount 0, and the entry still gets its row.
        entry.location = Location::fromJson(obj.value(QLatin1String("location")).toObject());
        entry.lastUse = QDateTime::fromString(obj.value(QLatin1String("lastUse")).toString(), Qt::ISODate);
        entry.useCount = obj.value(QLatin1String("useCount")).toInt();
        d->entries.push_back(std::move(entry));
    }
    endResetModel();
}

void LocationHistoryModel::store(const Data &entry) const
{
    const auto path = LocationHistoryModelPrivate::entryPath(entry.id);
    if (path.isEmpty()) {
        qCWarning(libraryLogCategory) << "Unable to write history entry:" << entry.id << QStringLiteral("invalid name");
        return;
    }
    // Also succeeds when the directory is already there. A failure is not checked here, because
    // opening the file below then fails and is logged.
    QDir().mkpath(basePath());

    QJsonObject obj;
    obj.insert(QLatin1String("location"), Location::toJson(entry.location));
    // This format has no milliseconds, so a time read back at the next start is cut to the whole
    // second, while the entry in memory keeps the fraction.
    obj.insert(QLatin1String("lastUse"), entry.lastUse.toString(Qt::ISODate));
    obj.insert(QLatin1String("useCount"), entry.useCount);

    // Written beside the old file and renamed over it, so a failed write leaves the old one intact.
    QSaveFile file(path);
    // The order matters: each step runs only if the one before succeeded, and commit() does the
    // renaming. When it is not reached, the QSaveFile drops its temporary file on destruction.
    if (!file.open(QFile::WriteOnly) || file.write(QJsonDocument(obj).toJson(QJsonDocument::Compact)) < 0 ||
        !file.commit()) {
        qCWarning(libraryLogCategory) << "Unable to write history entry:" << file.fileName() << file.errorString();
    }
}

int LocationHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(d->entries.size());
}

QVariant LocationHistoryModel::data(const QModelIndex &index, int role) const
{
    // An index of another model could carry a row number that fits here by chance, so the model is
    // compared too, before the row is used on the vector.
    if (!index.isValid() || index.model() != this || index.column() != 0 || index.row() < 0 ||
        index.row() >= static_cast<int>(d->entries.size())) {
        return {};
    }
    const auto &entry = d->entries[index.row()];
    switch (role) {
    case LocationRole:
        return QVariant::fromValue(entry.location);
    case LocationNameRole:
        return entry.location.name();
    case LastUsedRole:
        return entry.lastUse;
    case UseCountRole:
        return entry.useCount;
    default:
        return {};
    }
}

QHash<int, QByteArray> LocationHistoryModel::roleNames() const
{
    auto names = QAbstractListModel::roleNames();
    names.insert(LocationRole, "location");
    names.insert(LocationNameRole, "locationName");
    names.insert(LastUsedRole, "lastUsed");
    names.insert(UseCountRole, "useCount");
    return names;
}

bool LocationHistoryModel::removeRow(int row, const QModelIndex &parent)
{
    return removeRows(row, 1, parent);
}

bool LocationHistoryModel::removeRows(int row, int count, const QModelIndex &parent)
{
    const int size = static_cast<int>(d->entries.size());
    // Written as size - row because row + count could overflow. With 5 rows, row 3 and count 3,
    // the test is 3 > 2 and the call is refused; count 2 passes and removes rows 3 and 4.
    if (parent.isValid() || row < 0 || count <= 0 || row >= size || count > size - row) {
        return false;
    }
    // The last row is inclusive: row 2 with count 3 announces 2 to 4.
    beginRemoveRows({}, row, row + count - 1);
    const auto first = d->entries.begin() + row;
    const auto last = first + count;
    // The files go first, as their names are known only from the entries erased below.
    for (auto it = first; it != last; ++it) {
        LocationHistoryModelPrivate::removeEntryFile(it->id);
    }
    d->entries.erase(first, last);
    endRemoveRows();
    return true;
}

void LocationHistoryModel::addLocation(const Location &location)
{
    for (std::size_t i = 0; i < d->entries.size(); ++i) {
        auto &entry = d->entries[i];
        if (!Location::isSame(entry.location, location)) {
            continue;
        }
        // The id is left alone, so store() replaces the entry's existing file instead of adding a
        // second one.
        entry.location = Location::merge(entry.location, location);
        entry.lastUse = QDateTime::currentDateTime();
        // The count comes from a file, which may hold any number: it stops at the largest one.
        if (entry.useCount < std::numeric_limits<int>::max()) {
            ++entry.useCount;
        }
        store(entry);
        const auto idx = index(static_cast<int>(i), 0);
        // No roles are named, which tells views that any of them may have changed.
        Q_EMIT dataChanged(idx, idx);
        return;
    }

    Data entry;
    entry.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    entry.location = location;
    entry.lastUse = QDateTime::currentDateTime();
    entry.useCount = 1;
    // Saved before the insertion, because the entry is moved from when it enters the list.
    store(entry);
    // Taken before the list grows, so it is the index the new entry will have: 3 when there are 3
    // rows.
    const int row = static_cast<int>(d->entries.size());
    beginInsertRows({}, row, row);
    d->entries.push_back(std::move(entry));
    endInsertRows();
}

void LocationHistoryModel::clear()
{
    beginResetModel();
    for (const auto &entry : d->entries) {
        LocationHistoryModelPrivate::removeEntryFile(entry.id);
    }
    d->entries.clear();
    endResetModel();
}
