/*
    The value-type convention of the library.

    Every value type holds one pointer to a reference-counted private record
    (Class##Private, derived from QSharedData). Copies share the record, every
    setter detaches first, getters never detach. Fields are published as
    stored, writable gadget properties, which is what the generic JSON
    serialiser (GadgetJson) reads and writes. List members (std::vector of a
    value type) are read by reference, moved out with take and set by moving
    a list in; each type's own toJson and fromJson write and read them.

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
            Q_PROPERTY(QVariantList stops READ stopsVariant)
        public:
            VELMORA_VARIANT_LIST(Stop, stops, Stops)
        };
        Q_DECLARE_METATYPE(Velmora::Foo)

    Source:
        class FooPrivate : public QSharedData { public: QString name; std::vector<Stop> stops; };
        VELMORA_MAKE_GADGET(Foo)
        VELMORA_MAKE_PROPERTY(Foo, QString, name, setName)
        VELMORA_MAKE_VARIANT_LIST(Foo, Stop, stops, Stops)
*/

#ifndef VELMORA_DATATYPES_H
#define VELMORA_DATATYPES_H

#include <QExplicitlySharedDataPointer>
#include <QMetaType>
#include <QSharedData>
#include <QVariant>

#include <utility>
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

/** The special members declared by VELMORA_GADGET but the default constructor. */
#define VELMORA_MAKE_GADGET_COPY_MOVE(Class)                                                                           \
    Class::Class(const Class &) = default;                                                                             \
    Class::Class(Class &&) noexcept = default;                                                                         \
    Class::~Class() = default;                                                                                         \
    Class &Class::operator=(const Class &) = default;                                                                  \
    Class &Class::operator=(Class &&) noexcept = default;                                                              \
    Class::operator QVariant() const                                                                                   \
    {                                                                                                                  \
        return QVariant::fromValue(*this);                                                                             \
    }

/** Defines the special members declared by VELMORA_GADGET. */
#define VELMORA_MAKE_GADGET(Class)                                                                                     \
    Class::Class()                                                                                                     \
        : d(new Class##Private)                                                                                        \
    { }                                                                                                                \
    VELMORA_MAKE_GADGET_COPY_MOVE(Class)

/** VELMORA_MAKE_GADGET for a type that mostly stays empty inside the records of others (vehicle and platform
 *  layouts of every section, a section's path): its default-constructed values share one empty record instead of
 *  allocating one each, and the first setter detaches. The type's own code must detach before it writes to the
 *  record of a value it default-constructed.
 */
#define VELMORA_MAKE_EMPTY_SHARED_GADGET(Class)                                                                        \
    Class::Class()                                                                                                     \
        : d(::Velmora::sharedEmptyRecord<Class##Private>())                                                            \
    { }                                                                                                                \
    VELMORA_MAKE_GADGET_COPY_MOVE(Class)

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

/** Declares the accessors of a list member (std::vector<Type> Name): the list, take##CapName() moving it out
 *  of this value (other copies keep theirs) and set##CapName() taking a list over. CapName is Name with a
 *  capital first letter. The list property, if any, is declared on its own (Q_PROPERTY), as it varies.
 */
#define VELMORA_LIST(Type, Name, CapName)                                                                              \
    const std::vector<Type> &Name() const;                                                                             \
    std::vector<Type> take##CapName();                                                                                 \
    void set##CapName(std::vector<Type> &&value);

/** VELMORA_LIST and Name##Variant(), the list as a QVariantList of Type values, for a list property to read. */
#define VELMORA_VARIANT_LIST(Type, Name, CapName)                                                                      \
    VELMORA_LIST(Type, Name, CapName)                                                                                  \
    QVariantList Name##Variant() const;

/** Defines the accessors declared by VELMORA_LIST on the record field of the same name. */
#define VELMORA_MAKE_LIST(Class, Type, Name, CapName)                                                                  \
    const std::vector<Type> &Class::Name() const                                                                       \
    {                                                                                                                  \
        return d->Name;                                                                                                \
    }                                                                                                                  \
    std::vector<Type> Class::take##CapName()                                                                           \
    {                                                                                                                  \
        d.detach();                                                                                                    \
        return ::Velmora::takeList(d->Name);                                                                           \
    }                                                                                                                  \
    void Class::set##CapName(std::vector<Type> &&value)                                                                \
    {                                                                                                                  \
        d.detach();                                                                                                    \
        d->Name = std::move(value);                                                                                    \
    }

/** Defines the accessors declared by VELMORA_VARIANT_LIST on the record field of the same name. */
#define VELMORA_MAKE_VARIANT_LIST(Class, Type, Name, CapName)                                                          \
    VELMORA_MAKE_LIST(Class, Type, Name, CapName)                                                                      \
    QVariantList Class::Name##Variant() const                                                                          \
    {                                                                                                                  \
        return ::Velmora::toVariantList(d->Name);                                                                      \
    }

/** Defines the accessors declared by VELMORA_LIST as those of the same list of the nested value in the record
 *  field Member.
 */
#define VELMORA_MAKE_NESTED_LIST(Class, Type, Name, CapName, Member)                                                   \
    const std::vector<Type> &Class::Name() const                                                                       \
    {                                                                                                                  \
        return d->Member.Name();                                                                                       \
    }                                                                                                                  \
    std::vector<Type> Class::take##CapName()                                                                           \
    {                                                                                                                  \
        d.detach();                                                                                                    \
        return d->Member.take##CapName();                                                                              \
    }                                                                                                                  \
    void Class::set##CapName(std::vector<Type> &&value)                                                                \
    {                                                                                                                  \
        d.detach();                                                                                                    \
        d->Member.set##CapName(std::move(value));                                                                      \
    }

/** Declares addNote() and addNotes() of a value type whose notes (QStringList notes) are short HTML fragments. */
#define VELMORA_NOTES                                                                                                  \
    void addNote(const QString &note);                                                                                 \
    void addNotes(const QStringList &notes);

/** Defines the operations declared by VELMORA_NOTES with NoteListUtil (include notelistutil.h): addNote()
 *  normalises the note and adds or substitutes it, addNotes() does so for each note in order.
 */
#define VELMORA_MAKE_NOTES(Class)                                                                                      \
    void Class::addNote(const QString &note)                                                                           \
    {                                                                                                                  \
        ::Velmora::NoteListUtil::addNote(d, note);                                                                     \
    }                                                                                                                  \
    void Class::addNotes(const QStringList &notes)                                                                     \
    {                                                                                                                  \
        for (const auto &note : notes) {                                                                               \
            addNote(note);                                                                                             \
        }                                                                                                              \
    }

namespace Velmora {

/** The one empty record that default-constructed values of a VELMORA_MAKE_EMPTY_SHARED_GADGET type share. It is
 *  never freed, so that values destroyed after it at exit still find it.
 */
template<typename Private>
Private *sharedEmptyRecord()
{
    static Private *const record = [] {
        auto r = new Private;
        r->ref.ref();
        return r;
    }();
    return record;
}

/** Moves a list out of a record field: swapping, unlike moving, is guaranteed to leave the field empty. */
template<typename T>
inline std::vector<T> takeList(std::vector<T> &list)
{
    std::vector<T> taken;
    taken.swap(list);
    return taken;
}

/** One QVariant of T per element, in order. */
template<typename T>
inline QVariantList toVariantList(const std::vector<T> &values)
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (const auto &value : values) {
        list.push_back(QVariant::fromValue(value));
    }
    return list;
}
} // namespace Velmora

#endif // VELMORA_DATATYPES_H
