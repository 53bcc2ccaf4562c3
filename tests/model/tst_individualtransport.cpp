/*
 * Checks the IndividualTransport value type from three sides: its accessors and equality, the
 * meta-object through which QML and generic code see it, and its conversions to and from JSON and
 * from QVariant. Checks with several inputs come as pairs of slots: the one ending in _data fills
 * a table, and its partner runs once for each row and fetches the columns by name. The slots share
 * no state, so each can run alone and in any order.
 */
#include "testmain.h"

#include <individualtransport.h>

#include <QFile>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QUrl>

using namespace Velmora;

using IT = IndividualTransport;

class IndividualTransportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testDefault()
    {
        IndividualTransport it;
        QCOMPARE(it.mode(), IT::Walk);
        QCOMPARE(it.qualifier(), IT::None);
        QVERIFY(it == IndividualTransport(IT::Walk, IT::None));
    }

    void testEquality_data()
    {
        QTest::addColumn<IndividualTransport>("lhs");
        QTest::addColumn<IndividualTransport>("rhs");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << IT(IT::Bike, IT::Rent) << IT(IT::Bike, IT::Rent) << true;
        QTest::newRow("qualifier differs") << IT(IT::Bike, IT::None) << IT(IT::Bike, IT::Park) << false;
        QTest::newRow("mode differs") << IT(IT::Car, IT::Park) << IT(IT::Bike, IT::Park) << false;
        // Ties the default constructor to the explicit Walk and None pair, so a changed default
        // shows up here as well as in testDefault.
        QTest::newRow("default") << IT() << IT(IT::Walk, IT::None) << true;
    }

    void testEquality()
    {
        QFETCH(IndividualTransport, lhs);
        QFETCH(IndividualTransport, rhs);
        QFETCH(bool, equal);
        QCOMPARE(lhs == rhs, equal);
        // Both operators are called directly, so an == and != that drift apart fail even if one of
        // them is still right.
        QCOMPARE(lhs != rhs, !equal);
        // QML compares values through the meta-type's equality
        QCOMPARE(QVariant::fromValue(lhs) == QVariant::fromValue(rhs), equal);
    }

    void testCopyOnWrite()
    {
        IT a(IT::Car, IT::Park);
        IT b = a;
        // The write comes after the copy. If the setter changed shared data without detaching
        // first, a would read Dropoff too.
        b.setQualifier(IT::Dropoff);
        QCOMPARE(a.qualifier(), IT::Park);
        QCOMPARE(b.qualifier(), IT::Dropoff);
        // Detaching has to carry the other field along: b still has the mode it got from a.
        QCOMPARE(b.mode(), IT::Car);
    }

    void testEnumKeys_data()
    {
        QTest::addColumn<QByteArray>("enumName");
        QTest::addColumn<QStringList>("keys");
        // Each entry is the key name, a colon and the number, in declaration order. Renaming,
        // reordering or renumbering an enumerator fails the comparison, as does adding one.
        QTest::newRow("Mode") << QByteArray("Mode")
                              << QStringList {QStringLiteral("Walk:0"), QStringLiteral("Bike:1"),
                                              QStringLiteral("Car:2")};
        QTest::newRow("Qualifier") << QByteArray("Qualifier")
                                   << QStringList {QStringLiteral("None:0"), QStringLiteral("Park:1"),
                                                   QStringLiteral("Rent:2"), QStringLiteral("Dropoff:3"),
                                                   QStringLiteral("Pickup:4")};
    }

    void testEnumKeys()
    {
        QFETCH(QByteArray, enumName);
        QFETCH(QStringList, keys);
        const auto &mo = IT::staticMetaObject;
        const int idx = mo.indexOfEnumerator(enumName.constData());
        // indexOfEnumerator gives -1 for an enum the meta-object does not know. QVERIFY leaves the
        // slot then, before the index is used.
        QVERIFY(idx >= 0);
        const auto me = mo.enumerator(idx);
        QVERIFY(!me.isFlag());
        QStringList actual;
        for (int i = 0; i < me.keyCount(); ++i) {
            actual.push_back(QString::fromLatin1(me.key(i)) + QLatin1Char(':') + QString::number(me.value(i)));
        }
        QCOMPARE(actual, keys);
    }

    void testProperties()
    {
        const auto &mo = IT::staticMetaObject;
        QStringList actual;
        for (int i = 0; i < mo.propertyCount(); ++i) {
            const auto p = mo.property(i);
            // Turns a property into its name plus two marks, w for writable and s for stored, with
            // a dash where one is missing. The derived modeIconName has neither and reads
            // "modeIconName - -".
            actual.push_back(QString::fromLatin1(p.name()) +
                             (p.isWritable() ? QLatin1String(" w") : QLatin1String(" -")) +
                             (p.isStored() ? QLatin1String(" s") : QLatin1String(" -")));
        }
        QCOMPARE(actual,
                 (QStringList {QStringLiteral("mode w s"), QStringLiteral("qualifier w s"),
                               QStringLiteral("modeIconName - -")}));
        // QML calls the static form with a mode
        QVERIFY(mo.indexOfMethod("modeIconName(Velmora::IndividualTransport::Mode)") >= 0);
    }

    void testModeIconName_data()
    {
        // The column is an int, not the enum, so that rows can hold 3 and -1, which no enumerator
        // has.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("icon");
        QTest::newRow("walk") << int(IT::Walk) << QStringLiteral("qrc:///org.zanthe.velmora/assets/images/walk.svg");
        QTest::newRow("bike") << int(IT::Bike) << QStringLiteral("qrc:///org.zanthe.velmora/assets/images/bike.svg");
        QTest::newRow("car") << int(IT::Car) << QStringLiteral("qrc:///org.zanthe.velmora/assets/images/car.svg");
        QTest::newRow("out of range") << 3 << QStringLiteral("question");
        QTest::newRow("negative") << -1 << QStringLiteral("question");
    }

    void testModeIconName()
    {
        QFETCH(int, mode);
        QFETCH(QString, icon);
        QCOMPARE(IT::modeIconName(static_cast<IT::Mode>(mode)), icon);
        // The same mode now goes through the member function and then the property. All three ways
        // must give the same icon, also for values outside the enum.
        IT it;
        it.setMode(static_cast<IT::Mode>(mode));
        QCOMPARE(it.modeIconName(), icon);
        const auto &mo = IT::staticMetaObject;
        // A gadget is no QObject, so the property is read with readOnGadget from a plain pointer
        // to the value.
        QCOMPARE(mo.property(mo.indexOfProperty("modeIconName")).readOnGadget(&it).toString(), icon);
        if (icon != QLatin1String("question")) {
            // QFile knows resources by a leading colon instead of the qrc scheme, so the URL's
            // path is put behind one. The fallback "question" is no such path and is skipped
            // above.
            QVERIFY2(QFile::exists(QLatin1Char(':') + QUrl(icon).path()), qPrintable(icon));
        }
    }

    void testJson_data()
    {
        QTest::addColumn<IndividualTransport>("value");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("default") << IT() << QByteArray(R"({"mode":"Walk","qualifier":"None"})");
        QTest::newRow("bike rent") << IT(IT::Bike, IT::Rent) << QByteArray(R"({"mode":"Bike","qualifier":"Rent"})");
        QTest::newRow("car pickup") << IT(IT::Car, IT::Pickup) << QByteArray(R"({"mode":"Car","qualifier":"Pickup"})");
    }

    void testJson()
    {
        QFETCH(IndividualTransport, value);
        QFETCH(QByteArray, json);
        const auto obj = IT::toJson(value);
        // The bytes can be compared because QJsonObject keeps its keys sorted: mode always comes
        // before qualifier.
        QCOMPARE(QJsonDocument(obj).toJson(QJsonDocument::Compact), json);
        QCOMPARE(IT::fromJson(obj), value);
    }

    void testFromJsonPartial_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<IndividualTransport>("expected");
        QTest::newRow("empty") << QByteArray("{}") << IT();
        QTest::newRow("mode only") << QByteArray(R"({"mode":"Car"})") << IT(IT::Car, IT::None);
        QTest::newRow("qualifier only") << QByteArray(R"({"qualifier":"Dropoff"})") << IT(IT::Walk, IT::Dropoff);
        // Neither the read-only modeIconName nor the unknown foo may disturb the result; only mode
        // is taken over.
        QTest::newRow("extra keys") << QByteArray(R"({"mode":"Bike","modeIconName":"x","foo":1})")
                                    << IT(IT::Bike, IT::None);
    }

    void testFromJsonPartial()
    {
        QFETCH(QByteArray, json);
        QFETCH(IndividualTransport, expected);
        QCOMPARE(IT::fromJson(QJsonDocument::fromJson(json).object()), expected);
    }

    void testJsonArray()
    {
        const std::vector<IT> values {IT(IT::Bike, IT::Park), IT(), IT(IT::Car, IT::Rent)};
        const auto array = IT::toJson(values);
        QCOMPARE(array.size(), 3);
        QCOMPARE(array.at(2).toObject().value(QLatin1String("qualifier")).toString(), QLatin1String("Rent"));
        // The whole vector is compared, so the order must survive the round trip along with the
        // values.
        QVERIFY(IT::fromJson(array) == values);
        QVERIFY(IT::fromJson(QJsonArray()).empty());
    }

    void testFromVariant()
    {
        const IT given(IT::Car, IT::Park);
        // Mixes a finished value, maps and two entries that are neither. Each entry gives one
        // result at the same index, so five go in and five come out.
        const QVariantList list {
            QVariant::fromValue(given),
            QVariantMap {{QStringLiteral("mode"), int(IT::Bike)},
                         {QStringLiteral("qualifier"), QStringLiteral("Rent")}},
            QStringLiteral("Bike"),
            QVariantMap {{QStringLiteral("qualifier"), QStringLiteral("Pickup")},
                         {QStringLiteral("bogus"), 5},
                         {QStringLiteral("modeIconName"), QStringLiteral("x")}},
            QVariant(),
        };
        const auto result = IT::fromVariant(list);
        QCOMPARE(result.size(), std::size_t(5));
        QCOMPARE(result[0], given);
        // In a map an enum may be given as a number or as its key name; this entry uses both
        // forms.
        QCOMPARE(result[1], IT(IT::Bike, IT::Rent));
        // A bare string is not read as a mode: "Bike" gives the default Walk, not Bike.
        QCOMPARE(result[2], IT());
        QCOMPARE(result[3], IT(IT::Walk, IT::Pickup));
        QCOMPARE(result[4], IT());
        QVERIFY(IT::fromVariant({}).empty());
    }
};

// The moc output is included below because the Q_OBJECT class is defined in a .cpp file; without
// it the meta-object would be missing at link time.
VELMORA_TEST_MAIN(IndividualTransportTest)

#include "tst_individualtransport.moc"
