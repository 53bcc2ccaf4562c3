/*
    The value-type convention of the library.

    Every value type holds one pointer to a reference-counted private record
    (Class##Private, derived from QSharedData). Copies share the record, every
    setter detaches first, getters never detach. Fields are published as
    stored, writable gadget properties, which is what the generic JSON
    serialiser (GadgetJson) reads and writes.

    Enumerations of value types have the fixed underlying type int, so that
    they may hold every int: the JSON reader stores -1 for a key it does not
    know, data sources send values that have no key, and flag sets combine
    values. Without a fixed type, holding a value outside the range of the
    enumerators is undefined behaviour.

    Header:
        class VELMORA_EXPORT Foo
        {
            VELMORA_GADGET(Foo)
            VELMORA_PROPERTY(QString, name, setName)
        };
        Q_DECLARE_METATYPE(Velmora::Foo)

    Source:
        class FooPrivate : public QSharedData { public: QString name; };
        VELMORA_MAKE_GADGET(Foo)
        VELMORA_MAKE_PROPERTY(Foo, QString, name, setName)
*/

#ifndef VELMORA_DATATYPES_H
#define VELMORA_DATATYPES_H

#include <QExplicitlySharedDataPointer>
#include <QMetaType>
#include <QSharedData>
#include <QVariant>

#include <vector>

/** Declares the special members and the record pointer of a value type. */
#define VELMORA_GADGET(Class)                                                                                          \
    Q_GADGET                                                                                                           \
public:                                                                                                                \
    Class();                                                                                                           \
    Class(const Class &);                                                                                              \
    Class(Class &&) noexcept;                                                                                          \
    ~Class();                                                                                                          \
    Class &operator=(const Class &);                                                                                   \
    Class &operator=(Class &&) noexcept;                                                                               \
    operator QVariant() const;                                                                                         \
                                                                                                                       \
private:                                                                                                               \
    friend class Class##Private;                                                                                       \
    using Private = Class##Private;                                                                                    \
    QExplicitlySharedDataPointer<Class##Private> d;                                                                    \
                                                                                                                       \
public:

/** Declares a stored, writable property with its getter and detaching setter. */
#define VELMORA_PROPERTY(Type, Name, Setter)                                                                           \
public:                                                                                                                \
    Q_PROPERTY(Type Name READ Name WRITE Setter)                                                                       \
    Type Name() const;                                                                                                 \
    void Setter(const Type &value);

/** Defines the special members declared by VELMORA_GADGET. */
#define VELMORA_MAKE_GADGET(Class)                                                                                     \
    Class::Class()                                                                                                     \
        : d(new Class##Private)                                                                                        \
    { }                                                                                                                \
    Class::Class(const Class &) = default;                                                                             \
    Class::Class(Class &&) noexcept = default;                                                                         \
    Class::~Class() = default;                                                                                         \
    Class &Class::operator=(const Class &) = default;                                                                  \
    Class &Class::operator=(Class &&) noexcept = default;                                                              \
    Class::operator QVariant() const                                                                                   \
    {                                                                                                                  \
        return QVariant::fromValue(*this);                                                                             \
    }

/** Defines the getter and setter declared by VELMORA_PROPERTY, reading and writing the record field of the same name.
 */
#define VELMORA_MAKE_PROPERTY(Class, Type, Name, Setter)                                                               \
    Type Class::Name() const                                                                                           \
    {                                                                                                                  \
        return d->Name;                                                                                                \
    }                                                                                                                  \
    void Class::Setter(const Type &value)                                                                              \
    {                                                                                                                  \
        d.detach();                                                                                                    \
        d->Name = value;                                                                                               \
    }

namespace Velmora {
/** Moves a list out of a record field: swapping, unlike moving, is guaranteed to leave the field empty. */
template<typename T>
inline std::vector<T> takeList(std::vector<T> &list)
{
    std::vector<T> taken;
    taken.swap(list);
    return taken;
}
} // namespace Velmora

#endif // VELMORA_DATATYPES_H
