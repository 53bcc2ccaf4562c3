#ifndef VELMORA_BACKEND_H
#define VELMORA_BACKEND_H

#include "coveragearea.h"
#include "datatypes.h"
#include "velmora_export.h"

#include <QString>

namespace Velmora {

class BackendPrivate;

/** Read-only public handle on one configured backend: identifier, translated name and description,
 *  secure transport and its coverage areas per quality tier.
 *
 *  Copies share one record and with it the backend object, which is deleted when the last copy goes.
 */
class VELMORA_EXPORT Backend
{
    VELMORA_GADGET(Backend)
    /** Base name of the network configuration file; empty without a backend object. */
    Q_PROPERTY(QString identifier READ identifier)
    /** Display name, already translated. */
    Q_PROPERTY(QString name READ name)
    /** Description, already translated. */
    Q_PROPERTY(QString description READ description)
    /** The backend talks to its service over an encrypted transport. */
    Q_PROPERTY(bool isSecure READ isSecure)

public:
    QString identifier() const;
    QString name() const;
    QString description() const;
    bool isSecure() const;

    /** The coverage of tier @p coverageType; an empty area for a value that names no tier. */
    Q_INVOKABLE Velmora::CoverageArea coverageArea(Velmora::CoverageArea::Type coverageType) const;
};

} // namespace Velmora

Q_DECLARE_METATYPE(Velmora::Backend)

#endif // VELMORA_BACKEND_H
