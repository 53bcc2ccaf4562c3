#include "gadgetutil.h"

#include <QMetaObject>
#include <QMetaProperty>

using namespace Velmora;

void GadgetUtil::fromVariantMap(const QMetaObject *mo, const QVariantMap &map, void *gadget)
{
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QByteArray name = it.key().toUtf8();
        // a key with an embedded NUL would otherwise match the property named by its first part
        if (name.contains('\0')) {
            continue;
        }
        const int idx = mo->indexOfProperty(name.constData());
        if (idx < 0) {
            continue;
        }
        const auto prop = mo->property(idx);
        if (!prop.isStored()) {
            continue;
        }
        prop.writeOnGadget(gadget, it.value()); // a refused conversion leaves the property as it was
    }
}
