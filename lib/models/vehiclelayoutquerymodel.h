#ifndef VELMORA_VEHICLELAYOUTQUERYMODEL_H
#define VELMORA_VEHICLELAYOUTQUERYMODEL_H

#include "abstractquerymodel.h"
#include "platform.h"
#include "stopover.h"
#include "vehicle.h"
#include "vehiclelayoutrequest.h"
#include "velmora_export.h"

namespace Velmora {

class VehicleLayoutQueryModelPrivate;

/** The coach layout of one train at one stop; the rows are the coaches (VehicleSection).
 *
 *  While the query runs the model shows the stopover of the request; once it finished, the stopover of the
 *  reply. When the coaches name the platform sections they stop at but have no positions along the
 *  platform, positions are derived from the platform's sections.
 */
class VELMORA_EXPORT VehicleLayoutQueryModel : public AbstractQueryModel
{
    Q_OBJECT
    /** The train at the stop; setting it (even to the same value) restarts the query. */
    Q_PROPERTY(Velmora::VehicleLayoutRequest request READ request WRITE setRequest NOTIFY requestChanged)
    /** The vehicle layout of the stopover. */
    Q_PROPERTY(Velmora::Vehicle vehicle READ vehicle NOTIFY contentChanged)
    /** The platform layout of the stopover. */
    Q_PROPERTY(Velmora::Platform platform READ platform NOTIFY contentChanged)
    /** The stop event shown. */
    Q_PROPERTY(Velmora::Stopover stopover READ stopover NOTIFY contentChanged)

public:
    enum Roles {
        VehicleSectionRole = Qt::UserRole,
    };
    Q_ENUM(Roles)

    explicit VehicleLayoutQueryModel(QObject *parent = nullptr);
    ~VehicleLayoutQueryModel() override;

    VehicleLayoutRequest request() const;
    void setRequest(const VehicleLayoutRequest &request);

    Vehicle vehicle() const;
    Platform platform() const;
    Stopover stopover() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void requestChanged();
    void contentChanged();

private:
    VehicleLayoutQueryModelPrivate *d() const;
    Q_DISABLE_COPY_MOVE(VehicleLayoutQueryModel)
};

} // namespace Velmora

#endif // VELMORA_VEHICLELAYOUTQUERYMODEL_H
