/*
 * Checks how the coaches of a stopover become a short text of platform sections, such as A-C or
 * A-B,D. makeStopover turns small literal tables into a vehicle layout and a platform layout,
 * which the tests then query for the whole vehicle, for one class and for one coach name. A coach
 * with both positions known is placed by overlap with the platform sections, otherwise by its own
 * section name. The names found are sorted, freed of duplicates and shortened to runs, and a null
 * string reports that nothing was found.
 */
#include "testmain.h"

#include <platform.h>
#include <platformlayout.h>
#include <platformsection.h>
#include <stopover.h>
#include <vehicle.h>
#include <vehiclesection.h>

using namespace Velmora;

namespace {

// A coach with this value at either end is placed by its section name instead of by overlap.
constexpr float NoPosition = -1.0f;

// The defaults describe a second-class passenger car without a section name, so a row can stop
// after the end position. To set the type or the classes, a row has to spell out the fields before
// them as well.
struct Coach
{
    const char *name;
    float begin;
    float end;
    const char *sectionName = "";
    VehicleSection::Type type = VehicleSection::PassengerCar;
    VehicleSection::Classes classes = VehicleSection::SecondClass;
};

struct Section
{
    const char *name;
    float begin;
    float end;
};

// Either list may be empty, giving a vehicle without coaches or a platform without sections. The
// platform gets no length, so placement rests on comparing the positions of coaches and sections,
// which must use the same scale.
Stopover makeStopover(std::initializer_list<Coach> coaches, std::initializer_list<Section> sections)
{
    std::vector<VehicleSection> vehicleSections;
    for (const auto &c : coaches) {
        VehicleSection s;
        s.setName(QString::fromUtf8(c.name));
        s.setPlatformPositionBegin(c.begin);
        s.setPlatformPositionEnd(c.end);
        // Decoding as UTF-8 lets a row name a section outside ASCII, as the row with the bytes c5
        // 82 does.
        s.setPlatformSectionName(QString::fromUtf8(c.sectionName));
        s.setType(c.type);
        s.setClasses(c.classes);
        vehicleSections.push_back(s);
    }
    Vehicle vehicle;
    vehicle.setSections(std::move(vehicleSections));

    std::vector<PlatformSection> platformSections;
    for (const auto &p : sections) {
        PlatformSection s;
        s.setName(QString::fromUtf8(p.name));
        s.setBegin(p.begin);
        s.setEnd(p.end);
        platformSections.push_back(s);
    }
    Platform platform;
    platform.setSections(std::move(platformSections));

    Stopover stop;
    stop.setVehicleLayout(vehicle);
    stop.setPlatformLayout(platform);
    return stop;
}

// Sections A to D of a platform, B and C shorter than the others.
const std::initializer_list<Section> abcd = {
    {"A", 0.0f, 0.15f}, {"B", 0.15f, 0.25f}, {"C", 0.25f, 0.4f}, {"D", 0.4f, 0.5f}};

} // namespace

class PlatformLayoutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testSectionsForVehicle_data()
    {
        QTest::addColumn<Stopover>("stopover");
        QTest::addColumn<QString>("expected");

        // Coach 1 from 0.1 to 0.2 meets A and B, coach 2 from 0.2 to 0.3 meets B and C. The second
        // B is dropped and the three neighbours become A-C.
        QTest::newRow("run of three") << makeStopover({{"1", 0.1f, 0.2f}, {"2", 0.2f, 0.3f}}, abcd)
                                      << QStringLiteral("A-C");
        QTest::newRow("run of two and a single")
            << makeStopover({{"1", 0.05f, 0.2f}, {"2", 0.42f, 0.5f}}, abcd) << QStringLiteral("A-B,D");
        // The coach fills B exactly, but A ends at 0.15 and C begins at 0.25, and equal ends count
        // as overlap. Coach and section use the same float literals, so the equality is exact.
        QTest::newRow("touching ends count") << makeStopover({{"1", 0.15f, 0.25f}}, abcd) << QStringLiteral("A-C");
        QTest::newRow("inside one section") << makeStopover({{"1", 0.26f, 0.3f}}, abcd) << QStringLiteral("C");
        // Runs are formed from names of one character, so consecutive numbers such as 10, 11 and
        // 12 are listed one by one.
        QTest::newRow("two-character names never form runs")
            << makeStopover({{"1", 0.0f, 0.3f}}, {{"10", 0.0f, 0.1f}, {"11", 0.1f, 0.2f}, {"12", 0.2f, 0.3f}})
            << QStringLiteral("10,11,12");
        // AB sorts between A and B, so the two single letters are not next to each other in the
        // list and form no run.
        QTest::newRow("longer name between single letters")
            << makeStopover({{"1", 0.0f, 0.3f}}, {{"A", 0.0f, 0.1f}, {"AB", 0.1f, 0.2f}, {"B", 0.2f, 0.3f}})
            << QStringLiteral("A,AB,B");
        QTest::newRow("gap in the letters")
            << makeStopover({{"1", NoPosition, NoPosition, "C"}, {"2", NoPosition, NoPosition, "A"}}, {})
            << QStringLiteral("A,C");
        // B is 0x42 and a is 0x61, so B comes first; a locale-aware sort could put a in front.
        QTest::newRow("sorted by code unit, case-sensitive")
            << makeStopover({{"1", NoPosition, NoPosition, "a"}, {"2", NoPosition, NoPosition, "B"}}, {})
            << QStringLiteral("B,a");
        // This letter is U+0142, whose low byte 0x42 equals the code of B. A comparison of the low
        // byte alone would take it for the neighbour of A and form a run.
        QTest::newRow("only the full code makes neighbours")
            << makeStopover({{"1", NoPosition, NoPosition, "A"}, {"2", NoPosition, NoPosition, "\xc5\x82"}}, {})
            << QString(QStringLiteral("A,") + QChar(0x0142));
        // E is not among the sections of the platform and is shown all the same: a name given by
        // the coach is not looked up there.
        QTest::newRow("section names without positions")
            << makeStopover({{"1", NoPosition, NoPosition, "E"}, {"2", NoPosition, NoPosition, "C"}}, abcd)
            << QStringLiteral("C,E");
        QTest::newRow("positions and names mixed, duplicates dropped")
            << makeStopover({{"1", 0.0f, 0.1f}, {"2", NoPosition, NoPosition, "B"}, {"3", NoPosition, NoPosition, "A"}},
                            abcd)
            << QStringLiteral("A-B");
        QTest::newRow("position wins over section name")
            << makeStopover({{"1", 0.41f, 0.45f, "A"}}, abcd) << QStringLiteral("D");
        // Once both positions are known the name A is no fallback, even though there are no
        // sections to compare with, so the result is null.
        QTest::newRow("position without platform sections") << makeStopover({{"1", 0.1f, 0.2f, "A"}}, {}) << QString();
        QTest::newRow("half-known position uses the name")
            << makeStopover({{"1", 0.1f, NoPosition, "E"}}, abcd) << QStringLiteral("E");
        // The unnamed section overlaps the coach too, but it must not leave an empty entry or a
        // stray comma before B.
        QTest::newRow("unnamed platform sections are skipped")
            << makeStopover({{"1", 0.0f, 0.3f}}, {{"", 0.0f, 0.1f}, {"B", 0.1f, 0.3f}}) << QStringLiteral("B");
        QTest::newRow("nothing known") << makeStopover({{"1", NoPosition, NoPosition}}, abcd) << QString();
        QTest::newRow("no coaches") << makeStopover({}, abcd) << QString();
        QTest::newRow("default stopover") << Stopover() << QString();
        // The engine lies in A and the power car in D, and neither letter appears. Coach 1 gives C
        // by position and the control car, which counts as a coach, gives B by name.
        QTest::newRow("engines and power cars left out")
            << makeStopover({{"", 0.0f, 0.1f, "", VehicleSection::Engine},
                             {"1", 0.26f, 0.3f},
                             {"", 0.41f, 0.5f, "", VehicleSection::PowerCar},
                             {"2", NoPosition, NoPosition, "B", VehicleSection::ControlCar}},
                            abcd)
            << QStringLiteral("B-C");
    }

    void testSectionsForVehicle()
    {
        QFETCH(Stopover, stopover);
        QFETCH(QString, expected);
        const auto result = PlatformLayout::sectionsForVehicle(stopover);
        QCOMPARE(result, expected);
        // Comparing QStrings treats null and empty as equal, so the null state needs a check of
        // its own.
        QCOMPARE(result.isNull(), expected.isNull());
    }

    void testSectionsForClass_data()
    {
        QTest::addColumn<int>("coachClass");
        QTest::addColumn<QString>("expected");

        // Coach 1 gives A and coach 4 gives D. Coach 4 carries both classes and so counts for
        // second class too, where B, C and D then form a run.
        QTest::newRow("first") << int(VehicleSection::FirstClass) << QStringLiteral("A,D");
        QTest::newRow("second") << int(VehicleSection::SecondClass) << QStringLiteral("B-D");
        QTest::newRow("third") << int(VehicleSection::ThirdClass) << QString();
        // The engine has exactly this class and the section name E, yet asking for it finds
        // nothing.
        QTest::newRow("unknown") << int(VehicleSection::UnknownClass) << QString();
    }

    void testSectionsForClass()
    {
        QFETCH(int, coachClass);
        QFETCH(QString, expected);

        const auto stop =
            makeStopover({{"1", 0.0f, 0.1f, "", VehicleSection::PassengerCar, VehicleSection::FirstClass},
                          {"2", 0.16f, 0.24f, "", VehicleSection::PassengerCar, VehicleSection::SecondClass},
                          {"3", NoPosition, NoPosition, "C", VehicleSection::PassengerCar, VehicleSection::SecondClass},
                          {"4", 0.41f, 0.5f, "", VehicleSection::PassengerCar,
                           VehicleSection::FirstClass | VehicleSection::SecondClass},
                          {"", NoPosition, NoPosition, "E", VehicleSection::Engine, VehicleSection::UnknownClass}},
                         abcd);
        const auto result = PlatformLayout::sectionsForClass(stop, VehicleSection::Class(coachClass));
        QCOMPARE(result, expected);
        QCOMPARE(result.isNull(), expected.isNull());
    }

    void testSectionsForVehicleSection_data()
    {
        QTest::addColumn<QString>("coachName");
        QTest::addColumn<QString>("expected");

        QTest::newRow("single coach") << QStringLiteral("8") << QStringLiteral("B");
        // Two coaches are called 7, one placed in A by position and one in D by name; all matches
        // are collected, not just the first.
        QTest::newRow("every coach of that name") << QStringLiteral("7") << QStringLiteral("A,D");
        // Lookup by name does not filter by type: the engine at 0.26 to 0.3 gives C here, while a
        // query for the whole vehicle leaves engines out.
        QTest::newRow("engine by name") << QStringLiteral("E1") << QStringLiteral("C");
        QTest::newRow("exact match only") << QStringLiteral("77") << QString();
        QTest::newRow("case matters") << QStringLiteral("e1") << QString();
    }

    void testSectionsForVehicleSection()
    {
        QFETCH(QString, coachName);
        QFETCH(QString, expected);

        const auto stop = makeStopover({{"7", 0.0f, 0.1f},
                                        {"8", 0.16f, 0.24f},
                                        {"E1", 0.26f, 0.3f, "", VehicleSection::Engine},
                                        {"7", NoPosition, NoPosition, "D"}},
                                       abcd);
        const auto result = PlatformLayout::sectionsForVehicleSection(stop, coachName);
        QCOMPARE(result, expected);
        QCOMPARE(result.isNull(), expected.isNull());
    }
};

VELMORA_TEST_MAIN(PlatformLayoutTest)

#include "tst_platformlayout.moc"
