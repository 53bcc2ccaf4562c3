#ifndef VELMORA_STOPOVERQUERYMODEL_H
#define VELMORA_STOPOVERQUERYMODEL_H

#include "abstractquerymodel.h"
#include "stopover.h"
#include "stopoverrequest.h"
#include "velmora_export.h"

#include <vector>

namespace Velmora {

class StopoverQueryModelPrivate;

/** A departure or arrival board, ordered by the minute of the scheduled departure (or arrival).
 *
 *  Stopovers that several backends deliver as the same one are merged into one row; within a minute the
 *  rows keep the order in which they arrived. queryNext() and queryPrevious() add later or earlier
 *  stopovers to the rows.
 */
class VELMORA_EXPORT StopoverQueryModel : public AbstractQueryModel
{
    Q_OBJECT
    /** The board; setting it (even to the same value) restarts the query. */
    Q_PROPERTY(Velmora::StopoverRequest request READ request WRITE setRequest NOTIFY requestChanged)
    /** Later stopovers can be asked for: not loading, rows there, and the last reply offered a follow-up. */
    Q_PROPERTY(bool canQueryNext READ canQueryNext NOTIFY canQueryPrevNextChanged)
    /** Earlier stopovers can be asked for. */
    Q_PROPERTY(bool canQueryPrevious READ canQueryPrevious NOTIFY canQueryPrevNextChanged)

public:
    enum Roles {
        /** The Stopover of the row, on arrival boards as well. */
        DepartureRole = Qt::UserRole,
    };
    Q_ENUM(Roles)

    explicit StopoverQueryModel(QObject *parent = nullptr);
    ~StopoverQueryModel() override;

    StopoverRequest request() const;
    void setRequest(const StopoverRequest &request);

    bool canQueryNext() const;
    bool canQueryPrevious() const;
    /** Asks for the stopovers after the current ones, merged into the rows; only logs a warning when that
     *  is not possible (see canQueryNext).
     */
    Q_INVOKABLE void queryNext();
    /** Asks for the stopovers before the current ones, merged into the rows. */
    Q_INVOKABLE void queryPrevious();

    /** The rows. */
    const std::vector<Stopover> &departures() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void requestChanged();
    void canQueryPrevNextChanged();

private:
    StopoverQueryModelPrivate *d() const;
    Q_DISABLE_COPY_MOVE(StopoverQueryModel)
};

} // namespace Velmora

#endif // VELMORA_STOPOVERQUERYMODEL_H
