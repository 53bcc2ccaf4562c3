/*
 * Checks value types whose fields live in a reference-counted record that copies share until one
 * of them is written. Four small sample types are built with the library's own macros: a plain
 * value, one with a list, one whose list sits in a nested value, and one whose default values
 * share a record. The tests copy, move, write and take from them, then look at whether the record
 * is still shared and whether the other copies kept their data.
 */
#include "testmain.h"

#include <datatypes.h>

#include <QMetaProperty>

namespace Velmora {
class SampleValuePrivate;
class SampleValue
{
    VELMORA_GADGET(SampleValue)
    VELMORA_PROPERTY(QString, name, setName)
    VELMORA_PROPERTY(int, count, setCount)
    Q_PROPERTY(bool hasName READ hasName STORED false)
public:
    bool hasName() const { return !name().isEmpty(); }
    // Compares the record pointers, not the fields, so two values with equal contents but separate
    // records give false.
    bool sharesRecordWith(const SampleValue &other) const { return d == other.d; }
    bool hasRecord() const { return d; }
};

class SampleValuePrivate : public QSharedData
{
public:
    QString name;
    // Not zero, so testDefaults can tell this initialiser from a zeroed int.
    int count = 7;
};

VELMORA_MAKE_GADGET(SampleValue)
VELMORA_MAKE_PROPERTY(SampleValue, QString, name, setName)
VELMORA_MAKE_PROPERTY(SampleValue, int, count, setCount)

class SampleListPrivate;
class SampleList
{
    // The property reads the QVariantList form, while C++ callers use items() with a std::vector
    // of SampleValue.
    VELMORA_GADGET(SampleList)
    Q_PROPERTY(QVariantList items READ itemsVariant)
public:
    VELMORA_VARIANT_LIST(SampleValue, items, Items)
};

class SampleListPrivate : public QSharedData
{
public:
    std::vector<SampleValue> items;
};

VELMORA_MAKE_GADGET(SampleList)
VELMORA_MAKE_VARIANT_LIST(SampleList, SampleValue, items, Items)

/** Keeps its list in a nested value, as stopovers keep their features in their vehicle layout. */
class SampleHolderPrivate;
class SampleHolder
{
    VELMORA_GADGET(SampleHolder)
public:
    // The record has no items field: the accessors are declared here, and VELMORA_MAKE_NESTED_LIST
    // points them at the record's list member.
    VELMORA_LIST(SampleValue, items, Items)
    SampleList list() const;
};

class SampleHolderPrivate : public QSharedData
{
public:
    SampleList list;
};

VELMORA_MAKE_GADGET(SampleHolder)
VELMORA_MAKE_NESTED_LIST(SampleHolder, SampleValue, items, Items, list)

SampleList SampleHolder::list() const
{
    return d->list;
}

/** Default values share one empty record. */
class SampleEmptySharedPrivate;
class SampleEmptyShared
{
    VELMORA_GADGET(SampleEmptyShared)
    VELMORA_PROPERTY(QString, name, setName)
public:
    VELMORA_LIST(SampleValue, items, Items)
    bool sharesRecordWith(const SampleEmptyShared &other) const { return d == other.d; }
};

class SampleEmptySharedPrivate : public QSharedData
{
public:
    QString name;
    std::vector<SampleValue> items;
};

// This macro, not the class declaration, makes default values share a record; the class itself
// uses the same VELMORA_GADGET as the others.
VELMORA_MAKE_EMPTY_SHARED_GADGET(SampleEmptyShared)
VELMORA_MAKE_PROPERTY(SampleEmptyShared, QString, name, setName)
VELMORA_MAKE_LIST(SampleEmptyShared, SampleValue, items, Items)
} // namespace Velmora

// These stand outside the namespace with qualified names, because the macro specialises a Qt
// template and cannot do so from inside Velmora.
Q_DECLARE_METATYPE(Velmora::SampleValue)
Q_DECLARE_METATYPE(Velmora::SampleList)
Q_DECLARE_METATYPE(Velmora::SampleHolder)
Q_DECLARE_METATYPE(Velmora::SampleEmptyShared)

namespace {
std::vector<Velmora::SampleValue> named(std::initializer_list<const char *> names)
{
    std::vector<Velmora::SampleValue> values;
    for (const char *name : names) {
        Velmora::SampleValue v;
        v.setName(QString::fromLatin1(name));
        values.push_back(v);
    }
    return values;
}

QStringList namesOf(const std::vector<Velmora::SampleValue> &values)
{
    QStringList names;
    for (const auto &v : values) {
        names.push_back(v.name());
    }
    return names;
}
} // namespace

using namespace Velmora;

class DataTypesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testDefaults()
    {
        SampleValue v;
        QCOMPARE(v.count(), 7);
        QVERIFY(v.name().isNull());
    }

    void testCopyOnWrite()
    {
        SampleValue a;
        a.setName(QStringLiteral("A"));
        SampleValue b = a;
        QVERIFY(a.sharesRecordWith(b));
        // reading never detaches
        QCOMPARE(b.name(), QLatin1String("A"));
        QVERIFY(a.sharesRecordWith(b));
        // The write gives b a record of its own first, so a keeps its name A.
        b.setName(QStringLiteral("B"));
        QVERIFY(!a.sharesRecordWith(b));
        QCOMPARE(a.name(), QLatin1String("A"));
        QCOMPARE(b.name(), QLatin1String("B"));
        QCOMPARE(b.count(), 7);

        SampleValue c;
        // c already has a record of its own, which the assignment replaces with a's.
        c = a;
        QVERIFY(c.sharesRecordWith(a));
    }

    void testEmptySharedDefaults()
    {
        SampleEmptyShared a;
        SampleEmptyShared b;
        QVERIFY(a.sharesRecordWith(b));
        // every writer detaches from the shared empty record
        a.setName(QStringLiteral("A"));
        b.setItems(named({"x", "y"}));
        QVERIFY(!a.sharesRecordWith(b));
        // Built after the writes: had setName or setItems changed the shared record, A or x and y
        // would show up in this new value.
        SampleEmptyShared c;
        QVERIFY(c.name().isEmpty());
        QVERIFY(c.items().empty());
        QVERIFY(c.takeItems().empty());
        QCOMPARE(a.name(), QLatin1String("A"));
        QVERIFY(a.items().empty());
        QCOMPARE(namesOf(b.items()), QStringList({QStringLiteral("x"), QStringLiteral("y")}));
        QCOMPARE(namesOf(b.takeItems()), QStringList({QStringLiteral("x"), QStringLiteral("y")}));
        QVERIFY(SampleEmptyShared().items().empty());
        QVERIFY(SampleEmptyShared().name().isEmpty());
    }

    void testMove()
    {
        SampleValue a;
        a.setCount(3);
        SampleValue b(std::move(a));
        QVERIFY(!a.hasRecord()); // NOLINT(bugprone-use-after-move): moved-from holds no record
        QCOMPARE(b.count(), 3);
        a = b; // a moved-from value may be assigned to
        QCOMPARE(a.count(), 3);
    }

    void testMetaObject()
    {
        const auto mo = &SampleValue::staticMetaObject;
        // name, count and hasName are indexed in the order they are declared, so moving a property
        // in SampleValue changes what index 0 and 2 mean below.
        QCOMPARE(mo->propertyCount(), 3);
        QCOMPARE(mo->property(0).name(), "name");
        QVERIFY(mo->property(0).isStored() && mo->property(0).isWritable());
        QVERIFY(!mo->property(2).isStored() && !mo->property(2).isWritable());

        SampleValue v;
        v.setName(QStringLiteral("X"));
        const QVariant var = v;
        QCOMPARE(var.metaType(), QMetaType::fromType<SampleValue>());
        QCOMPARE(var.value<SampleValue>().name(), QLatin1String("X"));
    }

    // Taking or setting the list of one copy leaves the list of every other copy as it was.
    void testListAccessors()
    {
        SampleList a;
        a.setItems(named({"x", "y"}));
        const SampleList copy = a;
        const QStringList both {QStringLiteral("x"), QStringLiteral("y")};

        // a and copy still share a record here, so takeItems has to detach before it moves the
        // list out, or copy would lose its items too.
        QCOMPARE(namesOf(a.takeItems()), both);
        QVERIFY(a.items().empty());
        QCOMPARE(namesOf(copy.items()), both);

        a.setItems(named({"z"}));
        QCOMPARE(namesOf(a.items()), QStringList {QStringLiteral("z")});
        QCOMPARE(namesOf(copy.items()), both);

        const auto variant = copy.itemsVariant();
        QCOMPARE(variant.size(), 2);
        QCOMPARE(variant.at(1).value<SampleValue>().name(), QStringLiteral("y"));
        const auto mo = &SampleList::staticMetaObject;
        QCOMPARE(mo->property(mo->indexOfProperty("items")).readOnGadget(&copy).toList().size(), 2);
    }

    void testNestedListAccessors()
    {
        SampleHolder a;
        a.setItems(named({"x"}));
        QCOMPARE(namesOf(a.list().items()), QStringList {QStringLiteral("x")});
        const SampleHolder copy = a;

        // Two layers are shared with copy: the holder's record and, inside it, the record of the
        // nested SampleList. Both must be detached before the items are taken; detaching just the
        // outer one would still empty copy's list.
        QCOMPARE(namesOf(a.takeItems()), QStringList {QStringLiteral("x")});
        QVERIFY(a.items().empty());
        QVERIFY(a.list().items().empty());
        QCOMPARE(namesOf(copy.items()), QStringList {QStringLiteral("x")});

        a.setItems(named({"y"}));
        QCOMPARE(namesOf(copy.list().items()), QStringList {QStringLiteral("x")});
        QCOMPARE(namesOf(a.items()), QStringList {QStringLiteral("y")});
    }
};

VELMORA_TEST_MAIN(DataTypesTest)

#include "tst_datatypes.moc"
