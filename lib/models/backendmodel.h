#ifndef VELMORA_BACKENDMODEL_H
#define VELMORA_BACKENDMODEL_H

#include "manager.h"
#include "velmora_export.h"

#include <QAbstractListModel>

#include <memory>

namespace Velmora {

class BackendModelPrivate;

/** The backends of a Manager, for a settings page where the user switches them on and off.
 *
 *  In Flat mode there is one row per backend with a country-prefixed identifier ("de_db"), ordered by
 *  country and name. In GroupByCountry mode there is one row per backend and country it covers; within a
 *  country the backends covering all of it with the best tier come first, then those covering only
 *  parts of it, then whole-country backends of a worse tier.
 *
 *  The check state and the "backendEnabled" role read and write the Manager's enable state; a backend
 *  without secure transport shows as unchecked and disabled unless the Manager allows insecure backends.
 *  Rows are rebuilt when the Manager or the mode changes; enable states are read live.
 */
class VELMORA_EXPORT BackendModel : public QAbstractListModel
{
    Q_OBJECT
    /** Not owned. Set back to null (or destroyed), the rows stay while data() answers nothing. */
    Q_PROPERTY(Velmora::Manager *manager READ manager WRITE setManager NOTIFY managerChanged)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)

public:
    enum Mode {
        Flat = 0,
        GroupByCountry = 1,
    };
    Q_ENUM(Mode)

    explicit BackendModel(QObject *parent = nullptr);
    ~BackendModel() override;

    Manager *manager() const;
    void setManager(Manager *manager);

    Mode mode() const;
    void setMode(Mode mode);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void managerChanged();
    void modeChanged();

private:
    friend class BackendModelPrivate;
    const std::unique_ptr<BackendModelPrivate> d;
    Q_DISABLE_COPY_MOVE(BackendModel)
};

} // namespace Velmora

#endif // VELMORA_BACKENDMODEL_H
