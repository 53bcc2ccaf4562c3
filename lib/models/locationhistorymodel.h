#ifndef VELMORA_LOCATIONHISTORYMODEL_H
#define VELMORA_LOCATIONHISTORYMODEL_H

#include "location.h"
#include "velmora_export.h"

#include <QAbstractListModel>

#include <memory>

namespace Velmora {

class LocationHistoryModelPrivate;

/** The locations a user picked, with when each was last used and how often, to offer them again.
 *
 *  Each entry is one small JSON file in basePath(), named by the entry's identifier; the history is
 *  read when the model is created and every change goes to disk at once. Rows keep the order in which
 *  they were read and added; views sort as they like (by "lastUsed" or "useCount", say). Several
 *  models in one application do not see each other's changes until they are created anew.
 */
class VELMORA_EXPORT LocationHistoryModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        LocationRole = Qt::UserRole,
        LocationNameRole,
        LastUsedRole,
        UseCountRole,
    };
    Q_ENUM(Role)

    /** Reads the history. */
    explicit LocationHistoryModel(QObject *parent = nullptr);
    /** The history files stay. */
    ~LocationHistoryModel() override;

    /** The directory of the history files, ending in "/". */
    static QString basePath();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    /** Removes the entry of @p row and its file; false when @p row is no row of the model. */
    Q_INVOKABLE bool removeRow(int row, const QModelIndex &parent = QModelIndex());
    /** Removes @p count entries from @p row on, and their files; false (changing nothing) when the range
     *  is empty or not within the rows, or @p parent is valid.
     */
    Q_INVOKABLE bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

public Q_SLOTS:
    /** Counts a use of @p location: merged into the entry of the same place if there is one (which keeps
     *  its row), otherwise appended as a new entry.
     */
    void addLocation(const Velmora::Location &location);
    /** Removes every entry and its file; other files in the directory stay. */
    void clear();

private:
    friend class LocationHistoryModelPrivate;
    struct Data;
    void rescan();
    void store(const Data &entry) const;

    const std::unique_ptr<LocationHistoryModelPrivate> d;
    Q_DISABLE_COPY_MOVE(LocationHistoryModel)
};

} // namespace Velmora

#endif // VELMORA_LOCATIONHISTORYMODEL_H
