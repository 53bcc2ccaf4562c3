#ifndef VELMORA_PATHMODEL_H
#define VELMORA_PATHMODEL_H

#include "path.h"
#include "velmora_export.h"

#include <QAbstractListModel>

#include <memory>

namespace Velmora {

class PathModelPrivate;

/** The sections of one Path as rows, for example the walking directions of a transfer, each with the
 *  turn to make at its start.
 *
 *  Roles: "section" (the PathSection) and "turnDirection" (degrees clockwise relative to the previous
 *  section's heading: 0 straight on, 90 right, 270 left; the first section gives its own heading; -1 when
 *  a heading is unknown).
 */
class VELMORA_EXPORT PathModel : public QAbstractListModel
{
    Q_OBJECT
    /** Setting it resets the model. */
    Q_PROPERTY(Velmora::Path path READ path WRITE setPath)

public:
    explicit PathModel(QObject *parent = nullptr);
    ~PathModel() override;

    Path path() const;
    void setPath(const Path &path);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    const std::unique_ptr<PathModelPrivate> d;
    Q_DISABLE_COPY_MOVE(PathModel)
};

} // namespace Velmora

#endif // VELMORA_PATHMODEL_H
