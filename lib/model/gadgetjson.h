#ifndef VELMORA_GADGETJSON_H
#define VELMORA_GADGETJSON_H

#include "velmora_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QVariant>

#include <vector>

struct QMetaObject;

namespace Velmora {

/** Generic, property-driven JSON form of the value types.
 *  Writes every stored and writable property that holds a value under its own name; nested value
 *  types are left to each type's own toJson/fromJson.
 *  This is a file format (response cache, location history, stored application data): keys and
 *  textual forms must stay stable.
 */
namespace GadgetJson {
/** The stored, writable properties of @p gadget (described by @p mo), in declaration order.
 *  Enumerations and flag sets are written as key names (flags joined by "|") and always present,
 *  other values only when valueToJson() gives a non-Null value.
 */
VELMORA_EXPORT QJsonObject toJson(const QMetaObject *mo, const void *gadget);
/** JSON form of one property value; Null means "leave the key out". */
VELMORA_EXPORT QJsonValue valueToJson(const QVariant &value);
/** Writes every key of @p obj that names a stored, writable property of @p mo into @p gadget,
 *  through the property setters. Unknown keys are ignored; what cannot be converted is reset to
 *  the property type's default value.
 */
VELMORA_EXPORT void fromJson(const QMetaObject *mo, const QJsonObject &obj, void *gadget);

/** The string list of a JSON array; non-string elements give null strings, a non-array an empty list. */
VELMORA_EXPORT QStringList readStringList(const QJsonValue &value);
/** The translated string of @p key in a configuration object ("key[de_CH]", "key[de]", "key"). */
VELMORA_EXPORT QString translatedValue(const QJsonObject &obj, const QString &key);

/** Convenience for a gadget type T. */
template<typename T>
inline QJsonObject toJson(const T &value)
{
    return toJson(&T::staticMetaObject, &value);
}

template<typename T>
inline T fromJson(const QJsonObject &obj)
{
    T value;
    fromJson(&T::staticMetaObject, obj, &value);
    return value;
}

/** An array of @p T::toJson of each element, in order. */
template<typename T>
inline QJsonArray toJsonArray(const std::vector<T> &values)
{
    QJsonArray array;
    for (const auto &value : values) {
        array.push_back(T::toJson(value));
    }
    return array;
}

/** One @p T::fromJson per array entry, each entry read as an object, in array order. */
template<typename T>
inline std::vector<T> fromJsonArray(const QJsonArray &array)
{
    std::vector<T> values;
    values.reserve(array.size());
    for (const auto &entry : array) {
        values.push_back(T::fromJson(entry.toObject()));
    }
    return values;
}
} // namespace GadgetJson

} // namespace Velmora

#endif // VELMORA_GADGETJSON_H
