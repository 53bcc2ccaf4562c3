#ifndef VELMORA_LOCATIONQUERYMODEL_H
#define VELMORA_LOCATIONQUERYMODEL_H

#include "abstractquerymodel.h"
#include "location.h"
#include "locationrequest.h"
#include "velmora_export.h"

#include <vector>

namespace Velmora {

class LocationQueryModelPrivate;

/** The results of a location search (stops by name, stops around a coordinate), in the order of
 *  LocationUtil::sortLessThan() for the request.
 *
 *  Results whose type the request does not ask for, or that lie farther away than its maximum distance,
 *  are left out; the same place delivered by several backends is merged into one row, which stays where it
 *  was first inserted. queryDelay lets a search field wait until the user stops typing.
 */
class VELMORA_EXPORT LocationQueryModel : public AbstractQueryModel
{
    Q_OBJECT
    /** The search; setting it (even to the same value) restarts the query. */
    Q_PROPERTY(Velmora::LocationRequest request READ request WRITE setRequest NOTIFY requestChanged)
    /** Milliseconds between the last change of request or Manager and the start of the query; 0 by default. */
    Q_PROPERTY(int queryDelay READ queryDelay WRITE setQueryDelay NOTIFY queryDelayChanged)

public:
    enum Roles {
        LocationRole = Qt::UserRole,
    };
    Q_ENUM(Roles)

    explicit LocationQueryModel(QObject *parent = nullptr);
    ~LocationQueryModel() override;

    LocationRequest request() const;
    void setRequest(const LocationRequest &request);

    int queryDelay() const;
    /** Applies from the next (re)start of the query; a query already waiting keeps its delay. A negative
     *  delay waits no time.
     */
    void setQueryDelay(int delayMs);

    /** The rows. */
    const std::vector<Location> &locations() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    /** The Location for LocationRole, its name for Qt::DisplayRole. */
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void requestChanged();
    void queryDelayChanged();

private:
    LocationQueryModelPrivate *d() const;
    Q_DISABLE_COPY_MOVE(LocationQueryModel)
};

} // namespace Velmora

#endif // VELMORA_LOCATIONQUERYMODEL_H
