#ifndef VELMORA_JOURNEYQUERYMODEL_H
#define VELMORA_JOURNEYQUERYMODEL_H

#include "abstractquerymodel.h"
#include "journey.h"
#include "journeyrequest.h"
#include "velmora_export.h"

#include <vector>

namespace Velmora {

class JourneyQueryModelPrivate;

/** The journeys of a journey search, ordered by the departure of their first public-transport section.
 *
 *  Journeys that several backends deliver as the same one are merged into one row; each delivered journey
 *  is one row insertion or one row change. queryNext() and queryPrevious() add later or earlier journeys
 *  to the rows.
 */
class VELMORA_EXPORT JourneyQueryModel : public AbstractQueryModel
{
    Q_OBJECT
    /** The search; setting it (even to the same value) restarts the query. */
    Q_PROPERTY(Velmora::JourneyRequest request READ request WRITE setRequest NOTIFY requestChanged)
    /** Later journeys can be asked for: not loading, rows there, and the last reply offered a follow-up. */
    Q_PROPERTY(bool canQueryNext READ canQueryNext NOTIFY canQueryPrevNextChanged)
    /** Earlier journeys can be asked for. */
    Q_PROPERTY(bool canQueryPrevious READ canQueryPrevious NOTIFY canQueryPrevNextChanged)

public:
    enum Roles {
        JourneyRole = Qt::UserRole,
        ScheduledDepartureTime,
        ScheduledArrivalTime,
    };
    Q_ENUM(Roles)

    explicit JourneyQueryModel(QObject *parent = nullptr);
    ~JourneyQueryModel() override;

    JourneyRequest request() const;
    void setRequest(const JourneyRequest &request);

    bool canQueryNext() const;
    bool canQueryPrevious() const;
    /** Asks for the journeys after the current ones, merged into the rows; only logs a warning when that
     *  is not possible (see canQueryNext).
     */
    Q_INVOKABLE void queryNext();
    /** Asks for the journeys before the current ones, merged into the rows. */
    Q_INVOKABLE void queryPrevious();

    /** The rows. */
    const std::vector<Journey> &journeys() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void requestChanged();
    void canQueryPrevNextChanged();

private:
    JourneyQueryModelPrivate *d() const;
    Q_DISABLE_COPY_MOVE(JourneyQueryModel)
};

} // namespace Velmora

#endif // VELMORA_JOURNEYQUERYMODEL_H
