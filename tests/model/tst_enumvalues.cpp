/*
 * Runs a made-up enumerator name through the JSON reader and writer of several model types and
 * checks that the unknown state survives the trip. Function templates are instantiated per type,
 * and their addresses travel through the data table in a small struct, so that one test body
 * serves rows of different types. That body reads, writes and reads again, using the row's key
 * both as JSON key and as property name.
 */
#include "testmain.h"

#include <equipment.h>
#include <feature.h>
#include <gadgetjson.h>
#include <individualtransport.h>
#include <journeysection.h>
#include <line.h>
#include <location.h>
#include <pathsection.h>
#include <rentalvehicle.h>
#include <vehicle.h>
#include <vehiclesection.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaProperty>

using namespace Velmora;

namespace {

/** Reads @p obj as a T and writes it again, reporting the enumeration property @p name as an int. */
struct EnumRoundTrip
{
    // Null until roundTrip() fills them in; being default-constructible is what lets the struct
    // live in a QVariant.
    int (*read)(const QJsonObject &obj, const char *name) = nullptr;
    QJsonObject (*write)(const QJsonObject &obj) = nullptr;
};

// Reads the property through the meta-object, so a name given at run time is enough to reach it. A
// name that matches no property gives 0 instead of -1, which makes a misspelt row fail the
// comparison with -1 rather than pass unnoticed.
template<typename T>
int readEnum(const QJsonObject &obj, const char *name)
{
    const T value = T::fromJson(obj);
    const auto &mo = T::staticMetaObject;
    const int index = mo.indexOfProperty(name);
    return index < 0 ? 0 : mo.property(index).readOnGadget(&value).toInt();
}

template<typename T>
QJsonObject writeBack(const QJsonObject &obj)
{
    return T::toJson(T::fromJson(obj));
}

template<typename T>
EnumRoundTrip roundTrip()
{
    return {readEnum<T>, writeBack<T>};
}

} // namespace

// QVariant stores the cells of the data table, so the struct needs a metatype. The macro
// specialises a Qt template and has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(EnumRoundTrip)

class EnumValuesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A key written by another version, or sent by a data source, that names no enumerator: the
    // enumeration holds -1, writes it as an empty key and reads that back as -1 again.
    void unknownKeys_data()
    {
        QTest::addColumn<EnumRoundTrip>("type");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QJsonObject>("object");

        QTest::newRow("Line::Mode") << roundTrip<Line>() << QByteArray("mode") << QJsonObject();
        // a section holding nothing but its always written keys is not written at all
        QTest::newRow("JourneySection::Mode")
            << roundTrip<JourneySection>() << QByteArray("mode")
            << QJsonObject {{QStringLiteral("notes"), QJsonArray {QStringLiteral("Bicycles allowed")}}};
        QTest::newRow("Location::Type") << roundTrip<Location>() << QByteArray("type") << QJsonObject();
        QTest::newRow("PathSection::Maneuver") << roundTrip<PathSection>() << QByteArray("maneuver") << QJsonObject();
        QTest::newRow("Feature::Type") << roundTrip<Feature>() << QByteArray("type") << QJsonObject();
        QTest::newRow("Feature::Availability") << roundTrip<Feature>() << QByteArray("availability") << QJsonObject();
        QTest::newRow("Equipment::Type") << roundTrip<Equipment>() << QByteArray("type") << QJsonObject();
        QTest::newRow("IndividualTransport::Mode")
            << roundTrip<IndividualTransport>() << QByteArray("mode") << QJsonObject();
        QTest::newRow("IndividualTransport::Qualifier")
            << roundTrip<IndividualTransport>() << QByteArray("qualifier") << QJsonObject();
        QTest::newRow("RentalVehicle::VehicleType")
            << roundTrip<RentalVehicle>() << QByteArray("type") << QJsonObject();
        QTest::newRow("Vehicle::Direction") << roundTrip<Vehicle>() << QByteArray("direction") << QJsonObject();
        QTest::newRow("VehicleSection::Type") << roundTrip<VehicleSection>() << QByteArray("type") << QJsonObject();
    }

    void unknownKeys()
    {
        QFETCH(EnumRoundTrip, type);
        QFETCH(QByteArray, key);
        QFETCH(QJsonObject, object);
        const QString jsonKey = QString::fromLatin1(key);

        auto obj = object;
        obj.insert(jsonKey, QStringLiteral("NoSuchKey"));
        QCOMPARE(type.read(obj, key.constData()), -1);

        const auto written = type.write(obj);
        // A missing key would yield an undefined value, which differs from an empty string, so
        // this also proves that the key is written.
        QCOMPARE(written.value(jsonKey), QJsonValue(QString()));
        QCOMPARE(type.read(written, key.constData()), -1);
    }
};

VELMORA_TEST_MAIN(EnumValuesTest)

#include "tst_enumvalues.moc"
