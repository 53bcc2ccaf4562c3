#ifndef VELMORA_BACKEND_P_H
#define VELMORA_BACKEND_P_H

#include "abstractbackend.h"
#include "backend.h"
#include "coveragearea.h"
#include "velmora_export.h"

#include <QJsonObject>
#include <QSharedData>
#include <QString>

#include <memory>

namespace Velmora {

/** The shared record of Backend, and the engine's access to the backend object it owns. */
class BackendPrivate : public QSharedData
{
public:
    /** The owned backend object; null when there is none. */
    VELMORA_EXPORT static const AbstractBackend *impl(const Backend &backend);
    /** Gives @p backend's record ownership of @p impl, deleting any previous backend object.
     *  Writes into the record without detaching, so every copy sees it: meant for a Backend that was
     *  just built and not copied yet.
     */
    VELMORA_EXPORT static void setImpl(Backend &backend, std::unique_ptr<AbstractBackend> &&impl);
    /** A Backend without backend object from one network configuration document: translated name and
     *  description from its "ZanPlugin" object, the three coverage areas from "coverage".
     */
    VELMORA_EXPORT static Backend fromJson(const QJsonObject &obj);

    // The record's sole owner of the backend object, deleted through its virtual destructor.
    std::unique_ptr<AbstractBackend> implementation;
    QString name;
    QString description;
    // Indexed by CoverageArea::Type.
    CoverageArea coverage[3];
};

} // namespace Velmora

#endif // VELMORA_BACKEND_P_H
