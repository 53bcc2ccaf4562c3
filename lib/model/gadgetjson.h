#ifndef VELMORA_GADGETJSON_H
#define VELMORA_GADGETJSON_H

#include "velmora_export.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <vector>

struct QMetaObject;

namespace Velmora {

/** Generic, property-driven JSON form of the value types.
 *  Writes every stored and writable property that holds a value under its own name; nested value
 *  types are left to each type's own toJson/fromJson.
 */
namespace GadgetJson {
VELMORA_EXPORT QJsonObject toJson(const QMetaObject *mo, const void *gadget);
VELMORA_EXPORT QJsonValue valueToJson(const QVariant &value);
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
}

}

#endif // VELMORA_GADGETJSON_H
