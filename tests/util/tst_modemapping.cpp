/*
 * Tests how GTFS route types and mode names are mapped to Line::Mode, and that the mode icons are
 * embedded as resources. The data functions list inputs with the expected mode; the mapping tests
 * then make one call with a MessageRecorder installed and compare the complete list of logged
 * messages. An expected message has to be announced with ignoreMessage() before the call, as QTest
 * handles it at the moment it is logged. The recorder keeps its list in static members, so only
 * one may exist at a time.
 */
#include "testmain.h"

#include <line.h>
#include <modemapping.h>

#include <QFile>

#include <limits>

using namespace Velmora;

namespace {

// Records every message while passing it on to QTest, so that ignoreMessage() keeps working and a
// test can also tell that nothing at all was logged.
class MessageRecorder
{
public:
    // Empties the list first, as it still holds what an earlier recorder collected. The handler
    // active until now is kept twice: in s_previous for handle() and in m_previous for the
    // destructor.
    MessageRecorder()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&MessageRecorder::handle);
        s_previous = m_previous;
    }
    // Puts the former handler back, also when a failed QCOMPARE leaves the test function early.
    ~MessageRecorder() { qInstallMessageHandler(m_previous); }
    const QStringList &messages() const { return s_messages; }

private:
    // Qt takes a plain function pointer without an object, so this function is static, and so are
    // the two members it uses.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        s_messages.push_back(message);
        if (s_previous) {
            s_previous(type, context, message);
        }
    }

    QtMessageHandler m_previous = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_messages;
};

// Starts the message for route types and for mode names alike. The space at the end is part of the
// compared text, which for route type 8 ends in "type: 8".
constexpr const char unknownMessage[] = "encountered unknown GTFS (extended) route type: ";

} // namespace

class ModeMappingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testGtfsRouteType_data()
    {
        QTest::addColumn<int>("routeType");
        QTest::addColumn<Line::Mode>("mode");

        const auto add = [](int routeType, Line::Mode mode) {
            QTest::addRow("%d", routeType) << routeType << mode;
        };
        // Adds both ends of a range and its middle as a sample: 406 to 498 gives 406, 452 and 498.
        // For two neighbouring values the middle would be rounded down to the first and add the
        // same row again, so it is left out.
        const auto addRange = [&add](int first, int last, Line::Mode mode) {
            add(first, mode);
            if (last - first > 1) {
                add((first + last) / 2, mode);
            }
            add(last, mode);
        };

        // Basic route types; 8 to 10 are not defined.
        add(0, Line::Tramway);
        add(1, Line::Metro);
        add(2, Line::Train);
        add(3, Line::Bus);
        add(4, Line::Ferry);
        add(5, Line::Tramway);
        add(6, Line::AerialLift);
        add(7, Line::Funicular);
        add(8, Line::Unknown);
        add(9, Line::Unknown);
        add(10, Line::Unknown);
        add(11, Line::Bus);
        add(12, Line::Tramway);
        add(13, Line::Unknown);
        add(99, Line::Unknown);

        // Railway services.
        add(100, Line::Train);
        add(101, Line::LongDistanceTrain);
        add(102, Line::LongDistanceTrain);
        addRange(103, 105, Line::Train);
        add(106, Line::LocalTrain);
        add(107, Line::Train);
        add(108, Line::Train);
        add(109, Line::RapidTransit);
        addRange(110, 198, Line::Train);
        // The block ends at 198, and 199 is already unknown. The blocks starting at 200, 400 and
        // 900 end in the same way.
        add(199, Line::Unknown);

        addRange(200, 298, Line::Coach);
        add(299, Line::Unknown);
        add(300, Line::Unknown);
        add(399, Line::Unknown);

        // Urban railway.
        add(400, Line::RapidTransit);
        add(401, Line::Metro);
        add(402, Line::Metro);
        add(403, Line::RapidTransit);
        add(404, Line::RapidTransit);
        add(405, Line::Tramway);
        addRange(406, 498, Line::RapidTransit);
        add(499, Line::Unknown);
        add(500, Line::Unknown);
        add(699, Line::Unknown);

        // Bus services, with the demand-responsive 717 as taxi.
        addRange(700, 716, Line::Bus);
        add(717, Line::Taxi);
        add(718, Line::Bus);
        // The bus values run on without a gap from 718 through 799 and 800 up to 898, unlike the
        // blocks that stop at 98.
        add(799, Line::Bus);
        add(800, Line::Bus);
        add(898, Line::Bus);
        add(899, Line::Unknown);

        addRange(900, 998, Line::Tramway);
        add(999, Line::Unknown);
        addRange(1000, 1098, Line::Boat);
        add(1099, Line::Unknown);
        addRange(1100, 1198, Line::Air);
        add(1199, Line::Unknown);
        addRange(1200, 1298, Line::Ferry);
        add(1299, Line::Unknown);
        addRange(1300, 1398, Line::AerialLift);
        add(1399, Line::Unknown);
        addRange(1400, 1498, Line::Funicular);
        add(1499, Line::Unknown);
        add(1500, Line::Taxi);
        add(1501, Line::Taxi);
        // A boat between taxi values: 1501 and 1503 on both sides make sure that the exception
        // covers 1502 alone.
        add(1502, Line::Boat);
        add(1503, Line::Taxi);
        add(1598, Line::Taxi);
        add(1599, Line::Unknown);
        add(1600, Line::Unknown);
        add(1699, Line::Unknown);
        add(1700, Line::RideShare);
        add(1701, Line::Unknown);
        add(1798, Line::Unknown);
        add(100000, Line::Unknown);
        add(std::numeric_limits<int>::max(), Line::Unknown);

        // Negative values are "no route type given", not worth a message.
        add(-1, Line::Unknown);
        add(std::numeric_limits<int>::min(), Line::Unknown);
    }

    void testGtfsRouteType()
    {
        QFETCH(int, routeType);
        QFETCH(Line::Mode, mode);

        // Zero is a valid type, Tramway, so only negative values are exempt: 8 has to log a
        // message, -1 must not.
        const bool expectMessage = mode == Line::Unknown && routeType >= 0;
        const QString message = QLatin1String(unknownMessage) + QString::number(routeType);
        if (expectMessage) {
            QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
        }
        MessageRecorder recorder;
        QCOMPARE(ModeMapping::fromGtfsRouteType(routeType), mode);
        // Comparing whole lists also catches a second message, or one that nobody announced.
        QCOMPARE(recorder.messages(), expectMessage ? QStringList {message} : QStringList {});
    }

    void testModeName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Line::Mode>("mode");
        QTest::addColumn<bool>("message");

        // Here the message flag cannot be derived from the mode as it is for route types:
        // "unknown" and the empty name give Unknown silently, "hovercraft" gives Unknown with a
        // message.
        const auto add = [](const char *name, Line::Mode mode, bool message = false) {
            QTest::newRow(name) << QString::fromUtf8(name) << mode << message;
        };

        // Whole names checked before the generic ones.
        add("airportlinkrail", Line::RapidTransit);
        add("airshipservice", Line::Air);
        add("blackcab", Line::Taxi);
        add("canalbarge", Line::Boat);
        add("cablecar", Line::AerialLift);
        add("helicopterservice", Line::Air);
        add("international", Line::LongDistanceTrain);
        // Contains "regionalrail", which is a LocalTrain, but is a Train itself, so a match on a
        // part of the name would be wrong here.
        add("interregionalrail", Line::Train);
        add("local", Line::LocalTrain);
        add("longdistance", Line::LongDistanceTrain);
        add("minicab", Line::Taxi);
        add("regionalrail", Line::LocalTrain);
        // The word search would find "bus" in this name and "taxi" in "watertaxi", so whole names
        // have to be tried before it.
        add("riverbus", Line::Boat);
        add("streetcablecar", Line::Tramway);
        add("suburbanrailway", Line::RapidTransit);
        add("trainFerry", Line::Ferry);
        add("trainferry", Line::Ferry);
        add("tube", Line::Metro);
        add("urbanrailway", Line::RapidTransit);
        add("watertaxi", Line::Boat);

        // Generic whole names.
        add("air", Line::Air);
        add("bus", Line::Bus);
        add("cableway", Line::AerialLift);
        add("coach", Line::Coach);
        add("funicular", Line::Funicular);
        add("lift", Line::AerialLift);
        add("metro", Line::Metro);
        add("rail", Line::Train);
        add("subway", Line::Metro);
        add("tram", Line::Tramway);
        add("unknown", Line::Unknown);
        add("water", Line::Boat);

        // Case does not matter.
        add("TUBE", Line::Metro);
        add("RegionalRail", Line::LocalTrain);
        add("LongDistance", Line::LongDistanceTrain);
        add("SUBWAY", Line::Metro);
        add("Unknown", Line::Unknown);
        add("AIR", Line::Air);

        // Words contained in the name, in table order.
        add("boatservice", Line::Boat);
        add("city bus", Line::Bus);
        add("NightBus", Line::Bus);
        add("coachservice", Line::Coach);
        add("ferry", Line::Ferry);
        add("CarFerry", Line::Ferry);
        add("domesticflight", Line::Air);
        add("funicularrailway", Line::Funicular);
        // "rail" alone leads to Train, as in "railway", so an earlier word has to match this name.
        add("highspeedrail", Line::LongDistanceTrain);
        add("chairlift", Line::AerialLift);
        add("railway", Line::Train);
        add("RAIL_SERVICE", Line::Train);
        add("taxi", Line::Taxi);
        add("telecabin", Line::AerialLift);
        add("train", Line::Train);
        add("regional train", Line::Train);
        add("tramway", Line::Tramway);
        add("CityTram", Line::Tramway);
        // Earlier words win over later ones.
        add("boat bus", Line::Boat);
        add("bus ferry", Line::Bus);
        add("ferrytrain", Line::Ferry);
        add("tramtrain", Line::Train);
        add("busTaxi", Line::Bus);
        // Whole names only count whole: a longer name goes on to the word search.
        add("local train", Line::Train);
        // "air" counts only as a whole name, so the search goes on and finds "taxi".
        add("airtaxi", Line::Taxi);
        add("tube train", Line::Train);
        // "subway" and "metro" are known as whole names but are not among the searched words, so
        // nothing matches and the name is logged.
        add("subway line", Line::Unknown, true);
        add("metro line", Line::Unknown, true);

        // Nothing known.
        add("hovercraft", Line::Unknown, true);
        add("walk", Line::Unknown, true);
        // A single space is not an empty name: it is looked up, not found and logged, while the
        // empty name below stays silent.
        add(" ", Line::Unknown, true);
        add("unknownmode", Line::Unknown, true);
        add("", Line::Unknown);
    }

    void testModeName()
    {
        QFETCH(QString, name);
        QFETCH(Line::Mode, mode);
        QFETCH(bool, message);

        // The name is quoted as debug output quotes strings.
        const QString expected = QLatin1String(unknownMessage) + QLatin1Char('"') + name + QLatin1Char('"');
        if (message) {
            QTest::ignoreMessage(QtDebugMsg, qPrintable(expected));
        }
        MessageRecorder recorder;
        QCOMPARE(ModeMapping::fromModeName(name), mode);
        QCOMPARE(recorder.messages(), message ? QStringList {expected} : QStringList {});
    }

    // A null string is tested apart from the empty one in the rows above; both have to give
    // Unknown without a message.
    void testNullModeName()
    {
        MessageRecorder recorder;
        QCOMPARE(ModeMapping::fromModeName(QString()), Line::Unknown);
        QVERIFY(recorder.messages().isEmpty());
    }

    void testModeIcons_data()
    {
        QTest::addColumn<QString>("file");
        for (const char *file : {"flight.svg", "ferry.svg", "bus.svg", "coach.svg", "funicular.svg", "train.svg",
                                 "longdistancetrain.svg", "subway.svg", "rapidtransit.svg", "shuttle.svg", "taxi.svg",
                                 "tramway.svg", "car.svg", "aeriallift.svg"}) {
            // Naming the row after the file makes a failure tell which image is absent.
            QTest::newRow(file) << QString::fromLatin1(file);
        }
    }

    // Every mode icon a line can name is embedded in the library.
    void testModeIcons()
    {
        QFETCH(QString, file);
        // QFile needs the ":/" form of a resource path, while a URL to the same resource starts
        // with "qrc:/".
        QVERIFY(QFile::exists(QLatin1String(":/org.zanthe.velmora/assets/images/") + file));
    }
};

VELMORA_TEST_MAIN(ModeMappingTest)

#include "tst_modemapping.moc"
