#ifndef VELMORA_BACKENDFACTORY_P_H
#define VELMORA_BACKENDFACTORY_P_H

#include "abstractbackend.h"
#include "velmora_export.h"

#include <QMetaObject>

#include <memory>

namespace Velmora {

/** The backend classes the network configuration loader can build, selected by the "type" object of a
 *  configuration file.
 */
namespace BackendFactory {

/** Makes a default-constructed backend. */
using Constructor = std::unique_ptr<AbstractBackend> (*)();

template<typename T>
std::unique_ptr<AbstractBackend> create()
{
    return std::make_unique<T>();
}

/** One row of the factory table: the "type" key that selects it, how to build the class (null while the
 *  class does not exist; the key then counts as unknown) and the meta-object whose properties the options
 *  are written to.
 */
struct Row
{
    const char *typeKey;
    Constructor create;
    const QMetaObject *metaObject;
};

/** FOR TESTS ONLY: makes @p typeKey build a backend with @p create, its options written through
 *  @p metaObject (a Q_GADGET class derived from AbstractBackend). A key of the built-in table takes that
 *  row's place in the order (a null @p create makes the key unknown); any other key is tried after the
 *  built-in rows, in registration order.
 *  Registering a key again replaces its earlier registration. Process-wide; not for applications.
 */
VELMORA_EXPORT void registerTestBackend(const char *typeKey, Constructor create, const QMetaObject *metaObject);

/** FOR TESTS ONLY: registerTestBackend() for class @p T with its own meta-object. */
template<typename T>
inline void registerTestBackend(const char *typeKey)
{
    registerTestBackend(typeKey, &create<T>, &T::staticMetaObject);
}

/** FOR TESTS ONLY: forgets every registration of registerTestBackend(). */
VELMORA_EXPORT void clearTestBackends();

} // namespace BackendFactory
} // namespace Velmora

#endif // VELMORA_BACKENDFACTORY_P_H
