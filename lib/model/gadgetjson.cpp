/*
 * Converts gadgets to and from JSON by walking their Qt property metadata, so a property of a
 * supported type needs no code of its own here. toJson() reads the stored, writable properties,
 * handles enumerations itself and passes other values to valueToJson(), leaving out those that
 * come back null. fromJson() starts from the keys of the object, finds the property for each and
 * converts by the property's type through variantFromJson(). The two directions must be changed
 * together, above all the helper pairs for date-times and rectangles. The time zone cache is the
 * only shared state and is guarded by its mutex.
 */
#include "gadgetjson.h"

#include "logging.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QMetaEnum>
#include <QMetaObject>
#include <QMetaProperty>
#include <QMutex>
#include <QRectF>
#include <QSequentialIterable>
#include <QTimeZone>
#include <QUrl>
#include <QVarLengthArray>

#include <cmath>

using namespace Velmora;

namespace {

// Time zones are costly to create (the zone database is read), and stored data names the same few
// zones over and over, so they are created once per identifier and kept for the life of the process.
struct TimeZoneCache
{
    // Guards zones; hold it for every lookup and insertion.
    QMutex mutex;
    // Also holds invalid zones for identifiers the system does not know, so a repeated unknown
    // name does not cause another lookup in the database.
    QHash<QByteArray, QTimeZone> zones;
};
Q_GLOBAL_STATIC(TimeZoneCache, s_timeZoneCache)

QTimeZone createTimeZone(const QByteArray &id)
{
    // QTimeZone reads an empty identifier as the system zone, which is not what stored data meant.
    return id.isEmpty() ? QTimeZone() : QTimeZone(id);
}

// Looks up under the lock, creates without it, then locks again to store. Two threads may create
// the same zone at once, which costs time but does no harm.
QTimeZone cachedTimeZone(const QByteArray &id)
{
    auto cache = s_timeZoneCache();
    if (!cache) { // only during process shutdown
        return createTimeZone(id);
    }
    {
        QMutexLocker lock(&cache->mutex);
        const auto it = cache->zones.constFind(id);
        if (it != cache->zones.constEnd()) {
            return it.value();
        }
    }
    // Created without holding the lock, so other readers are not held up by the zone database.
    QTimeZone tz = createTimeZone(id);
    QMutexLocker lock(&cache->mutex);
    // Another thread may have stored this zone while the lock was released; its entry is then kept
    // and returned, and the one created here is dropped.
    auto it = cache->zones.constFind(id);
    if (it == cache->zones.constEnd()) {
        it = cache->zones.insert(id, tz);
    }
    // The return value is copied before the lock is released, so the caller holds no reference
    // into the hash.
    return it.value();
}

// An invalid date-time becomes null, which makes toJson() leave the property out. The ISO text has
// whole seconds only.
QJsonValue dateTimeToJson(const QDateTime &dt)
{
    if (!dt.isValid()) {
        return {};
    }
    // The text alone carries just an offset, so the zone identifier is stored next to it. Other
    // date-times are plain strings, and dateTimeFromJson() tells the two forms apart by their JSON
    // type.
    if (dt.timeSpec() == Qt::TimeZone) {
        QJsonObject obj;
        obj.insert(QLatin1String("value"), dt.toString(Qt::ISODate));
        obj.insert(QLatin1String("timezone"), QString::fromUtf8(dt.timeZone().id()));
        return obj;
    }
    return dt.toString(Qt::ISODate);
}

QDateTime dateTimeFromJson(const QJsonValue &value)
{
    if (value.isObject()) {
        const auto obj = value.toObject();
        QDateTime dt = QDateTime::fromString(obj.value(QLatin1String("value")).toString(), Qt::ISODate);
        if (!dt.isValid()) {
            return dt;
        }
        const auto tz = cachedTimeZone(obj.value(QLatin1String("timezone")).toString().toUtf8());
        // A zone this system does not know: keep the instant (the offset time of "value") rather than
        // losing the date-time altogether.
        if (tz.isValid()) {
            // setTimeZone() keeps the date and clock time and replaces only the offset:
            // 10:00+02:00 becomes 10:00 in the named zone.
            dt.setTimeZone(tz);
        }
        return dt;
    }
    if (value.isString()) {
        return QDateTime::fromString(value.toString(), Qt::ISODate);
    }
    return {};
}

// Stores two corners instead of a size: left 2 and width 5 give x1 = 2 and x2 = 7, and
// rectFromJson() gets the width back as 7 - 2 = 5.
QJsonValue rectToJson(const QRectF &rect)
{
    QJsonObject obj;
    obj.insert(QLatin1String("x1"), rect.left());
    obj.insert(QLatin1String("y1"), rect.top());
    obj.insert(QLatin1String("x2"), rect.left() + rect.width());
    obj.insert(QLatin1String("y2"), rect.top() + rect.height());
    return obj;
}

// A missing or non-numeric coordinate reads as 0, and a value that is not an object gives an empty
// rectangle at the origin.
QRectF rectFromJson(const QJsonValue &value)
{
    const auto obj = value.toObject();
    const double x1 = obj.value(QLatin1String("x1")).toDouble();
    const double y1 = obj.value(QLatin1String("y1")).toDouble();
    const double x2 = obj.value(QLatin1String("x2")).toDouble();
    const double y2 = obj.value(QLatin1String("y2")).toDouble();
    return QRectF(x1, y1, x2 - x1, y2 - y1);
}

/** Property index of the JSON key @p key, or -1. */
int propertyIndex(const QMetaObject *mo, const QString &key)
{
    // Keys are plain ASCII identifiers nearly always; spare the UTF-8 conversion for them.
    QVarLengthArray<char, 64> name;
    // One extra place for the terminating zero that indexOfProperty() needs; names longer than the
    // inline buffer move to the heap.
    name.reserve(key.size() + 1);
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (u == 0) {
            return -1; // would cut the name short and match the wrong property
        }
        if (u >= 0x80) {
            return mo->indexOfProperty(key.toUtf8().constData());
        }
        name.append(static_cast<char>(u));
    }
    name.append('\0');
    return mo->indexOfProperty(name.constData());
}

/** The type name of an enumeration property relative to @p scope, for QMetaObject::indexOfEnumerator. */
QByteArray enumeratorName(const char *typeName, const QMetaObject *scope)
{
    QByteArray name(typeName);
    // Flag sets are registered as QFlags<Scope::Enum>; their enumerator answers to the enum's name too.
    if (name.startsWith("QFlags<") && name.endsWith('>')) {
        // Drops the 7 characters of "QFlags<" and the closing bracket, 8 in all:
        // "QFlags<Foo::Bar>" has 16 characters and leaves the 8 of "Foo::Bar".
        name = name.mid(7, name.size() - 8);
    }
    // The enumerator is looked up by its bare name: "Velmora::Disruption::Effect" in the scope
    // "Velmora::Disruption" becomes "Effect".
    const QByteArray prefix = QByteArray(scope->className()) + "::";
    if (name.startsWith(prefix)) {
        name.remove(0, prefix.size());
    }
    return name;
}

/** Reader step for an enumeration whose enumerator is declared in another scope. */
void writeForeignEnum(const QMetaProperty &prop, const QString &key, void *gadget)
{
    // The scope comes from the enumeration's own type, not from the gadget. Each failure below
    // logs a warning and returns before the write, so the property keeps its value.
    const QMetaType type = prop.metaType();
    const QMetaObject *scope = type.metaObject();
    if (!scope) {
        qCWarning(libraryLogCategory) << "No meta object found for enum type:" << prop.typeName();
        return;
    }
    const int enumIdx = scope->indexOfEnumerator(enumeratorName(prop.typeName(), scope).constData());
    if (enumIdx < 0) {
        qCWarning(libraryLogCategory) << "Could not find QMetaEnum for" << prop.typeName();
        return;
    }
    const QMetaEnum me = scope->enumerator(enumIdx);
    bool ok = false;
    const QByteArray keyUtf8 = key.toUtf8();
    // Flags may hold several keys joined by '|', which only keysToValue() takes apart.
    const int value = me.isFlag() ? me.keysToValue(keyUtf8.constData(), &ok) : me.keyToValue(keyUtf8.constData(), &ok);
    if (!ok) {
        qCWarning(libraryLogCategory) << "Unknown enum value" << key << "for" << prop.typeName();
        return;
    }
    QVariant v(value);
    // The lookup gives a plain int, which is turned into the property's own type before the write;
    // if that fails, nothing is written.
    if (v.convert(type)) {
        prop.writeOnGadget(gadget, std::move(v));
    }
}

QVariant variantFromJson(const QMetaProperty &prop, const QJsonValue &value)
{
    // The property's type decides, not the JSON type. A value of the wrong kind gives the
    // accessor's default: toInt() yields 0 for a string.
    switch (prop.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::Float:
        return static_cast<float>(value.toDouble());
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList:
        return GadgetJson::readStringList(value);
    case QMetaType::QDateTime:
        return dateTimeFromJson(value);
    case QMetaType::QUrl:
        return QUrl(value.toString(), QUrl::TolerantMode);
    case QMetaType::QRectF:
        return rectFromJson(value);
    case QMetaType::QColor:
        return QColor(value.toString());
    default:
        // Nested value types, lists and variants are read by each type's own fromJson.
        return {};
    }
}

} // namespace

QJsonObject GadgetJson::toJson(const QMetaObject *mo, const void *gadget)
{
    QJsonObject obj;
    const int count = mo->propertyCount();
    for (int i = 0; i < count; ++i) {
        const auto prop = mo->property(i);
        // Computed properties such as Feature's displayName are not stored and are left out;
        // fromJson() applies the same test.
        if (!prop.isStored() || !prop.isWritable()) {
            continue;
        }
        const QLatin1String name(prop.name());
        const QVariant value = prop.readOnGadget(gadget);

        // Has to come before the isEnumType() test, which is true for flags as well: valueToKey()
        // finds a single key only, while valueToKeys() joins all the set ones.
        if (prop.isFlagType()) {
            obj.insert(name, QString::fromUtf8(prop.enumerator().valueToKeys(value.toInt())));
            continue;
        }
        if (prop.isEnumType()) {
            // A value without a key gives a null pointer here and is written as an empty string.
            const char *key = prop.enumerator().valueToKey(value.toInt());
            obj.insert(name, QLatin1String(key ? key : ""));
            continue;
        }
        // Reached by enumerations for which the property offers no enumerator of its own. QVariant
        // then supplies the key, and a null result becomes an empty string so that the entry is
        // still written.
        if (prop.metaType().flags() & QMetaType::IsEnumeration) {
            const QString str = value.toString();
            obj.insert(name, str.isNull() ? QString(QLatin1String("")) : str);
            continue;
        }
        const auto json = valueToJson(value);
        // Unset strings, invalid dates and empty lists are null here and leave no entry; on
        // reading, the property then keeps the value it had.
        if (!json.isNull()) {
            obj.insert(name, json);
        }
    }
    return obj;
}

QJsonValue GadgetJson::valueToJson(const QVariant &value)
{
    const QMetaType type = value.metaType();
    switch (type.id()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // JSON has no way to write NaN, so it counts as not set.
        return std::isnan(d) ? QJsonValue() : QJsonValue(d);
    }
    case QMetaType::QString: {
        const auto &s = *static_cast<const QString *>(value.constData());
        // Null and empty strings differ: a null one is left out, an empty one is written as "".
        return s.isNull() ? QJsonValue() : QJsonValue(s);
    }
    case QMetaType::QDateTime:
        return dateTimeToJson(*static_cast<const QDateTime *>(value.constData()));
    case QMetaType::QUrl: {
        const auto &url = *static_cast<const QUrl *>(value.constData());
        return url.isValid() ? QJsonValue(url.toString()) : QJsonValue();
    }
    case QMetaType::QRectF:
        return rectToJson(*static_cast<const QRectF *>(value.constData()));
    case QMetaType::QColor: {
        const auto color = value.value<QColor>();
        return color.isValid() ? QJsonValue(color.name()) : QJsonValue();
    }
    case QMetaType::QStringList: {
        const auto &list = *static_cast<const QStringList *>(value.constData());
        if (list.isEmpty()) {
            return {};
        }
        QJsonArray array;
        for (const auto &s : list) {
            // A null entry is kept as JSON null so that the later entries keep their positions;
            // readStringList() turns it back into a null string.
            array.push_back(s.isNull() ? QJsonValue() : QJsonValue(s));
        }
        return array;
    }
    case QMetaType::QVariantList: {
        const auto &list = *static_cast<const QVariantList *>(value.constData());
        if (list.isEmpty()) {
            return {};
        }
        QJsonArray array;
        for (const auto &v : list) {
            array.push_back(valueToJson(v));
        }
        return array;
    }
    default:
        break;
    }

    if ((type.flags() & QMetaType::IsEnumeration) && type.metaObject()) {
        return value.toString();
    }
    // Covers other registered sequential containers; their elements are converted one by one
    // through this same function. A type that matches no branch ends as null.
    if (value.canConvert<QVariantList>()) {
        const auto iterable = value.value<QSequentialIterable>();
        if (iterable.size() == 0) {
            return {};
        }
        QJsonArray array;
        for (const QVariant &v : iterable) {
            array.push_back(valueToJson(v));
        }
        return array;
    }
    return {};
}

// Writes only the properties named in the object and does not reset the others, so the caller
// decides what they hold beforehand.
void GadgetJson::fromJson(const QMetaObject *mo, const QJsonObject &obj, void *gadget)
{
    if (obj.isEmpty()) {
        return;
    }
    for (auto it = obj.constBegin(); it != obj.constEnd(); ++it) {
        const int idx = propertyIndex(mo, it.key());
        // Keys without a matching property are ignored, so extra entries in the data do no harm.
        if (idx < 0) {
            continue;
        }
        const auto prop = mo->property(idx);
        if (!prop.isStored() || !prop.isWritable()) {
            continue;
        }
        const QJsonValue value = it.value();

        if (prop.isEnumType() && value.isString()) {
            const QByteArray key = value.toString().toUtf8();
            const auto me = prop.enumerator();
            bool ok = false;
            int v = prop.isFlagType() ? me.keysToValue(key.constData(), &ok) : me.keyToValue(key.constData(), &ok);
            if (!ok) {
                v = -1;
            }
            prop.writeOnGadget(gadget, QVariant(v));
            continue;
        }
        // The counterpart of the third enumeration branch in toJson(): the key has to be looked up
        // in the scope that declares the enumeration.
        if (!prop.isEnumType() && (prop.metaType().flags() & QMetaType::IsEnumeration) && value.isString()) {
            writeForeignEnum(prop, value.toString(), gadget);
            continue;
        }
        prop.writeOnGadget(gadget, variantFromJson(prop, value));
    }
}

// Anything other than an array gives an empty list. Entries that are not strings become null
// strings instead of being skipped, so indexes match the array.
QStringList GadgetJson::readStringList(const QJsonValue &value)
{
    if (!value.isArray()) {
        return {};
    }
    const auto array = value.toArray();
    QStringList list;
    list.reserve(array.size());
    for (const auto &entry : array) {
        list.push_back(entry.isString() ? entry.toString() : QString());
    }
    return list;
}

// Tries the full locale, then the language, then the plain key: for "name" and de_DE that is
// "name[de_DE]", "name[de]", "name". The first key present wins, even if its text is empty.
// Without any of them the result is a null string.
QString GadgetJson::translatedValue(const QJsonObject &obj, const QString &key)
{
    const QString localeName = QLocale().name();
    auto it = obj.constFind(key + QLatin1Char('[') + localeName + QLatin1Char(']'));
    if (it != obj.constEnd()) {
        return it.value().toString();
    }
    const auto sep = localeName.indexOf(QLatin1Char('_'));
    // A locale name without an underscore, such as "C", has no shorter form to try.
    if (sep >= 0) {
        it = obj.constFind(key + QLatin1Char('[') + QStringView(localeName).left(sep) + QLatin1Char(']'));
        if (it != obj.constEnd()) {
            return it.value().toString();
        }
    }
    return obj.value(key).toString();
}
