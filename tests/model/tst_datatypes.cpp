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
    bool sharesRecordWith(const SampleValue &other) const { return d == other.d; }
    bool hasRecord() const { return d; }
};

class SampleValuePrivate : public QSharedData
{
public:
    QString name;
    int count = 7;
};

VELMORA_MAKE_GADGET(SampleValue)
VELMORA_MAKE_PROPERTY(SampleValue, QString, name, setName)
VELMORA_MAKE_PROPERTY(SampleValue, int, count, setCount)
}

Q_DECLARE_METATYPE(Velmora::SampleValue)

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
        b.setName(QStringLiteral("B"));
        QVERIFY(!a.sharesRecordWith(b));
        QCOMPARE(a.name(), QLatin1String("A"));
        QCOMPARE(b.name(), QLatin1String("B"));
        QCOMPARE(b.count(), 7);

        SampleValue c;
        c = a;
        QVERIFY(c.sharesRecordWith(a));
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
};

VELMORA_TEST_MAIN(DataTypesTest)

#include "tst_datatypes.moc"
