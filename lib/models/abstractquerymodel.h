#ifndef VELMORA_ABSTRACTQUERYMODEL_H
#define VELMORA_ABSTRACTQUERYMODEL_H

#include "attribution.h"
#include "velmora_export.h"

#include <QAbstractListModel>
#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

namespace Velmora {

class AbstractQueryModelPrivate;
class Manager;

/** Common base of the query result models (journeys, stopovers, locations, vehicle layouts).
 *
 *  A subclass holds a request; whenever the request or the Manager changes, the running query is cancelled
 *  and a new one starts from a single-shot timer, so that several changes in one pass of the event loop
 *  make one query. When it starts, the rows, attributions and error message of the previous query go.
 *
 *  The Manager is not owned. Everything happens on the thread that owns the model and the Manager.
 */
class VELMORA_EXPORT AbstractQueryModel : public QAbstractListModel
{
    Q_OBJECT
    Q_MOC_INCLUDE("manager.h")
    /** The Manager that runs the queries; not owned. Null (the default) means no query is made. */
    Q_PROPERTY(Velmora::Manager *manager READ manager WRITE setManager NOTIFY managerChanged)
    /** A query is running. */
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    /** The error text of the last failed query; empty when it succeeded. */
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    /** Sources and licences of the data shown, one Attribution per element. */
    Q_PROPERTY(QVariantList attributions READ attributionsVariant NOTIFY attributionsChanged)

public:
    ~AbstractQueryModel() override;

    Manager *manager() const;
    /** Restarts the query when @p manager differs from the current one. */
    void setManager(Manager *manager);

    bool isLoading() const;
    QString errorMessage() const;
    /** The attributions of every successful query since the last clear(), sorted. */
    const std::vector<Attribution> &attributions() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override = 0;
    QVariant data(const QModelIndex &index, int role) const override = 0;

    /** Stops the running query; rows, attributions and error message stay. */
    Q_INVOKABLE void cancel();
    /** Stops the running query and drops rows, attributions and error message. */
    Q_INVOKABLE void clear();

Q_SIGNALS:
    void managerChanged();
    void loadingChanged();
    void errorMessageChanged();
    void attributionsChanged();

protected:
    /** Takes ownership of @p dd, the subclass's private object. */
    explicit AbstractQueryModel(AbstractQueryModelPrivate *dd, QObject *parent);

    const std::unique_ptr<AbstractQueryModelPrivate> d_ptr;

private:
    QVariantList attributionsVariant() const;

    friend class AbstractQueryModelPrivate;
    Q_DISABLE_COPY_MOVE(AbstractQueryModel)
};

} // namespace Velmora

#endif // VELMORA_ABSTRACTQUERYMODEL_H
