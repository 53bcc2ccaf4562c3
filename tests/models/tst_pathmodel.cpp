/*
 * Checks that PathModel gives one row per path section, along with the turn that leads into it.
 * Paths are built from lists of whole-degree headings, where -1 stands for a section without one,
 * so that the expected turns can be written next to them. The other tests cover resets, property
 * access, role names and indexes the model must refuse.
 */
#include "testmain.h"

#include <path.h>
#include <pathmodel.h>
#include <pathsection.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

#include <cmath>

using namespace Velmora;

namespace {

// The roles are spelled out as numbers here; invalidIndexes() ties them to their names.
constexpr int sectionRole = Qt::UserRole;
constexpr int turnDirectionRole = Qt::UserRole + 1;

/** A straight stretch heading @p degrees clockwise from north; a negative heading gives a single point,
 *  which has none.
 */
PathSection heading(int degrees)
{
    PathSection section;
    // The heading doubles as the description, which lets a test see that row i really holds
    // section i.
    section.setDescription(QString::number(degrees));
    if (degrees < 0) {
        section.setPath(QPolygonF({QPointF(13.4, 52.5)}));
        return section;
    }
    // A hair past the whole degree, so that truncating the computed heading lands on it.
    const double rad = (degrees + 0.01) * M_PI / 180.0;
    // Longitude is x and latitude is y, so the sine goes east and the cosine north: 90 moves only
    // x, apart from the hair. Both axes share one scale, hence 45 moves equally far along each.
    section.setPath(
        QPolygonF({QPointF(13.4, 52.5), QPointF(13.4 + 0.001 * std::sin(rad), 52.5 + 0.001 * std::cos(rad))}));
    return section;
}

// The sections all start at the same point rather than joining up, since only their headings
// matter here.
Path pathOf(const QList<int> &headings)
{
    std::vector<PathSection> sections;
    for (int degrees : headings) {
        sections.push_back(heading(degrees));
    }
    Path path;
    path.setSections(std::move(sections));
    return path;
}

} // namespace

class PathModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A turn is the heading minus the previous one, clockwise from 0 to 359: from 350 to 10 it is
    // 10 - 350 + 360 = 20. A first section shows its own heading, and one without a heading shows
    // -1.
    void turnDirection_data()
    {
        QTest::addColumn<QList<int>>("headings");
        QTest::addColumn<QList<int>>("turns");

        QTest::newRow("across north") << QList<int> {350, 10, -1} << QList<int> {350, 20, -1};
        QTest::newRow("left turn") << QList<int> {90, 0} << QList<int> {90, 270};
        QTest::newRow("straight on, back") << QList<int> {45, 45, 225} << QList<int> {45, 0, 180};
        // After an unknown heading there is nothing to subtract, so 180 stands as it is; the next
        // turn is 270 - 180 = 90.
        QTest::newRow("unknown first") << QList<int> {-1, 180, 270} << QList<int> {-1, 180, 90};
        QTest::newRow("one section") << QList<int> {123} << QList<int> {123};
        QTest::newRow("empty") << QList<int>() << QList<int>();
    }

    void turnDirection()
    {
        QFETCH(QList<int>, headings);
        QFETCH(QList<int>, turns);

        PathModel model;
        // Attached before the path is set, so that it follows the reset and fails the test if the
        // model breaks the rules for item models.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setPath(pathOf(headings));
        QCOMPARE(model.rowCount(), headings.size());
        for (int i = 0; i < headings.size(); ++i) {
            const auto idx = model.index(i, 0);
            const auto section = idx.data(sectionRole).value<PathSection>();
            QCOMPARE(section.direction(), headings.at(i));
            QCOMPARE(section.description(), QString::number(headings.at(i)));
            QCOMPARE(idx.data(turnDirectionRole).toInt(), turns.at(i));
        }
    }

    void setPathResets()
    {
        PathModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.path().isEmpty());

        QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);
        const auto path = pathOf({0, 90});
        model.setPath(path);
        // Setting an equal path again still resets the model; it is not compared with the old one.
        model.setPath(path);
        QCOMPARE(resetSpy.size(), 2);
        QCOMPARE(model.path().sectionCount(), 2);
        QVERIFY(model.setProperty("path", QVariant::fromValue(pathOf({180}))));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.property("path").value<Path>().sectionCount(), 1);
    }

    void invalidIndexes()
    {
        PathModel model;
        model.setPath(pathOf({0, 90}));
        QStringListModel other(QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        // This index belongs to another model and its row 2 does not exist here, so data() has to
        // check an index before using it.
        QVERIFY(!model.data(other.index(2, 0), turnDirectionRole).isValid());
        QVERIFY(!model.data({}, sectionRole).isValid());
        QVERIFY(!model.index(1, 0).data(Qt::DisplayRole).isValid());
        QCOMPARE(model.rowCount(model.index(0, 0)), 0);

        const auto names = model.roleNames();
        QCOMPARE(names.value(sectionRole), QByteArray("section"));
        QCOMPARE(names.value(turnDirectionRole), QByteArray("turnDirection"));
        QCOMPARE(names.value(Qt::DisplayRole), QByteArray("display"));
    }
};

VELMORA_TEST_MAIN(PathModelTest)

#include "tst_pathmodel.moc"
