/*
 * Runs BackendModel over real Manager objects and a backend type that does nothing, and checks
 * what a view would see: rows and their order in flat and by-country mode, role values, flags and
 * signals. The backend type is registered once, before the first Manager is created, and tests
 * find their rows by identifier. The enabled state lives in the Manager, so a change made there or
 * through setData() has to come back as dataChanged, while a new mode or another Manager resets
 * the model. Two tests take the Manager away again and expect invalid data and refused writes.
 */
#include "testmain.h"

#include <abstractbackend.h>
#include <backendfactory_p.h>
#include <backendmodel.h>
#include <manager.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTest>

#include <memory>

using namespace Velmora;

namespace {

/** Does nothing but declare the capabilities its configuration gives it. */
class ModelTestBackend : public AbstractBackend
{
    // The property writes straight into the member, so a value set through the meta-object is what
    // capabilities() returns afterwards; without it the result stays 0.
    Q_GADGET
    Q_PROPERTY(int capabilityBits MEMBER m_capabilities)

public:
    int capabilities() const override { return m_capabilities; }

private:
    int m_capabilities = 0;
};

// The configurations of tst_backendmodel.qrc; the library's own configurations may be loaded as well.
const QStringList testBackendIds {
    QStringLiteral("xa_single"), QStringLiteral("xb_sub"), QStringLiteral("xc_v"),     QStringLiteral("xc_w"),
    QStringLiteral("xc_y"),      QStringLiteral("xc_z"),   QStringLiteral("xe_multi"), QStringLiteral("xg_plain"),
    QStringLiteral("xhtest"),    QStringLiteral("xy_"),
};

// The roles are spelled out as offsets, independent of any enum in the model, so a reordering
// there makes these tests fail. Qt::UserRole itself is the description, which is why the offsets
// begin at 1; roleNames() checks the same sequence by name.
constexpr int identifierRole = Qt::UserRole + 1;
constexpr int isSecureRole = Qt::UserRole + 2;
constexpr int itemEnabledRole = Qt::UserRole + 3;
constexpr int backendEnabledRole = Qt::UserRole + 4;
constexpr int primaryCountryCodeRole = Qt::UserRole + 5;
constexpr int countryCodeRole = Qt::UserRole + 6;

/** "<country>:<identifier>" for each row of a test backend, in row order. */
QStringList rowsOf(const QAbstractItemModel &model)
{
    // The country has to be part of the text, because by country one backend can have several
    // rows: xe_multi gives "XE:xe_multi" twice and "XF:xe_multi" once. Rows of other backends are
    // skipped, so the result does not depend on what else is loaded.
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const auto idx = model.index(i, 0);
        const auto id = idx.data(identifierRole).toString();
        if (testBackendIds.contains(id)) {
            rows.push_back(idx.data(countryCodeRole).toString() + QLatin1Char(':') + id);
        }
    }
    return rows;
}

// Gives the first row with this identifier, or an invalid index if there is none. When grouping by
// country a backend may have further rows, which are not looked at.
QModelIndex rowOf(const QAbstractItemModel &model, const QString &id)
{
    for (int i = 0; i < model.rowCount(); ++i) {
        const auto idx = model.index(i, 0);
        if (idx.data(identifierRole).toString() == id) {
            return idx;
        }
    }
    return {};
}

/** A model over its own Manager, watched by QAbstractItemModelTester. */
struct Fixture
{
    // The members, the tester included, exist before this body runs, so the tester also watches
    // the reset that setManager() causes. The mode comes first because without a Manager it builds
    // nothing; the rows are then built once, in the wanted mode.
    explicit Fixture(BackendModel::Mode mode = BackendModel::Flat)
    {
        model.setMode(mode);
        model.setManager(&manager);
    }

    // Members are destroyed in reverse order: the tester goes before the model it watches, and the
    // model before its Manager.
    Manager manager;
    BackendModel model;
    QAbstractItemModelTester tester {&model, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

} // namespace

class BackendModelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this once before the first test function, so the type is known by the time a
    // Manager is created here.
    void initTestCase() { BackendFactory::registerTestBackend<ModelTestBackend>("modeltest"); }

    void rows_data()
    {
        // The two modes differ in more than order. xc_z is listed under XC in the flat list, from
        // its identifier, but under XD by country, from its coverage. xhtest and xy_ have no flat
        // row at all, yet both appear under XH by country.
        QTest::addColumn<BackendModel::Mode>("mode");
        QTest::addColumn<QStringList>("expected");

        // Country from the identifier, then by name (Alpha, Beta, Mike, Zulu); "xy_" is too short and
        // "xhtest" has no country prefix.
        QTest::newRow("flat") << BackendModel::Flat
                              << QStringList {QStringLiteral("XA:xa_single"), QStringLiteral("XB:xb_sub"),
                                              QStringLiteral("XC:xc_w"),      QStringLiteral("XC:xc_v"),
                                              QStringLiteral("XC:xc_z"),      QStringLiteral("XC:xc_y"),
                                              QStringLiteral("XE:xe_multi"),  QStringLiteral("XG:xg_plain")};
        // XB: the subdivision row and the later whole-country row of xb_sub give one row.
        // XC: best tier first (Zulu), then subdivision-only (Beta), then worse tier (Alpha); Mike's any-tier
        // row goes since it has real-time coverage elsewhere (XD).
        // XE: xe_multi twice, the regular whole-country row before its own real-time subdivision row.
        // XH: the regular tier before the any tier, whatever the names.
        QTest::newRow("by country") << BackendModel::GroupByCountry
                                    << QStringList {QStringLiteral("XA:xa_single"), QStringLiteral("XB:xb_sub"),
                                                    QStringLiteral("XC:xc_y"),      QStringLiteral("XC:xc_v"),
                                                    QStringLiteral("XC:xc_w"),      QStringLiteral("XD:xc_z"),
                                                    QStringLiteral("XE:xe_multi"),  QStringLiteral("XE:xe_multi"),
                                                    QStringLiteral("XF:xe_multi"),  QStringLiteral("XG:xg_plain"),
                                                    QStringLiteral("XH:xhtest"),    QStringLiteral("XH:xy_")};
    }

    void rows()
    {
        QFETCH(BackendModel::Mode, mode);
        QFETCH(QStringList, expected);

        Fixture f(mode);
        QCOMPARE(rowsOf(f.model), expected);

        // Runs over the whole model, not just the test backends: both country roles have to agree
        // in each row, whichever mode built it.
        for (int i = 0; i < f.model.rowCount(); ++i) {
            const auto idx = f.model.index(i, 0);
            QCOMPARE(idx.data(primaryCountryCodeRole), idx.data(countryCodeRole));
        }
        // xa_single has one row in both modes, so these values are checked the same way in either
        // run. It is the secure example and xg_plain the insecure one; checkState() builds on that
        // difference.
        const auto single = rowOf(f.model, QStringLiteral("xa_single"));
        QCOMPARE(single.data(Qt::DisplayRole).toString(), QStringLiteral("Single"));
        QCOMPARE(single.data(Qt::UserRole).toString(), QStringLiteral("Single description"));
        QCOMPARE(single.data(isSecureRole).toBool(), true);
        QCOMPARE(rowOf(f.model, QStringLiteral("xg_plain")).data(isSecureRole).toBool(), false);
    }

    // Goes through one model's life step by step. The spies are never cleared, so each expected
    // size is the running total up to that point.
    void modeAndManagerChanges()
    {
        Manager manager;
        BackendModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy modeSpy(&model, &BackendModel::modeChanged);
        QSignalSpy managerSpy(&model, &BackendModel::managerChanged);
        QSignalSpy resetSpy(&model, &QAbstractItemModel::modelReset);

        // Without a Manager there is nothing to build.
        model.setMode(BackendModel::GroupByCountry);
        // The mode is stored and announced even now, but no reset follows, as there are no rows to
        // replace.
        QCOMPARE(modeSpy.size(), 1);
        QCOMPARE(resetSpy.size(), 0);
        QCOMPARE(model.rowCount(), 0);

        // The mode chosen earlier takes effect here: "XD:xc_z" exists only when grouping by
        // country, so finding it shows that the stored mode was used for the build.
        model.setManager(&manager);
        QCOMPARE(managerSpy.size(), 1);
        QCOMPARE(resetSpy.size(), 1);
        QCOMPARE(model.manager(), &manager);
        QVERIFY(rowsOf(model).contains(QStringLiteral("XD:xc_z")));

        // Setting the values already in place is a no-op. No total moves, which spares views a
        // needless reset and the loss of their selection.
        model.setManager(&manager);
        model.setMode(BackendModel::GroupByCountry);
        QCOMPARE(managerSpy.size(), 1);
        QCOMPARE(modeSpy.size(), 1);
        QCOMPARE(resetSpy.size(), 1);

        // With a Manager present a mode change does rebuild: one more modeChanged and one more
        // reset, and xc_z is no longer listed under XD.
        model.setMode(BackendModel::Flat);
        QCOMPARE(modeSpy.size(), 2);
        QCOMPARE(resetSpy.size(), 2);
        QVERIFY(!rowsOf(model).contains(QStringLiteral("XD:xc_z")));

        // Back to no Manager: the rows stay, but tell nothing and cannot be changed.
        const int rows = model.rowCount();
        model.setManager(nullptr);
        // The change is announced but the reset total stays at 2, matching the unchanged row count
        // below.
        QCOMPARE(managerSpy.size(), 2);
        QCOMPARE(resetSpy.size(), 2);
        QCOMPARE(model.rowCount(), rows);
        // Row 0 still has a valid index, so the invalid values come from the absent Manager and
        // not from a bad index.
        const auto idx = model.index(0, 0);
        QVERIFY(!idx.data(Qt::DisplayRole).isValid());
        QVERIFY(!idx.data(Qt::CheckStateRole).isValid());
        QVERIFY(!model.setData(idx, Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!model.flags(idx).testFlag(Qt::ItemIsUserCheckable));
    }

    void configurationChangeRefreshesRows()
    {
        Manager other;
        Fixture f;
        QSignalSpy spy(&f.model, &QAbstractItemModel::dataChanged);

        f.manager.setBackendEnabled(QStringLiteral("xa_single"), false);
        // One changed backend gives a single signal spanning the first to the last row, not one
        // for the affected row alone.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toModelIndex(), f.model.index(0, 0));
        QCOMPARE(spy.at(0).at(1).toModelIndex(), f.model.index(f.model.rowCount() - 1, 0));
        QCOMPARE(rowOf(f.model, QStringLiteral("xa_single")).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

        // A Manager the model no longer shows is not listened to.
        f.model.setManager(&other);
        // Switching away and back must drop the connection to the other Manager and leave exactly
        // one to this one. A connection made twice would turn the last count into 2.
        f.model.setManager(&f.manager);
        // Forgets the earlier signals so that the next two counts start from zero.
        spy.clear();
        other.setBackendEnabled(QStringLiteral("xa_single"), true);
        QCOMPARE(spy.size(), 0);
        f.manager.setAllowInsecureBackends(true);
        QCOMPARE(spy.size(), 1);
    }

    void managerDestroyed()
    {
        // Held by pointer so that the Manager can be destroyed while the model lives on, the
        // reverse of the order in Fixture.
        auto manager = std::make_unique<Manager>();
        BackendModel model;
        model.setManager(manager.get());
        QVERIFY(model.rowCount() > 0);

        manager.reset();
        // The model has to notice the destruction by itself, since nobody calls
        // setManager(nullptr) here. A pointer kept past this point would dangle in the calls
        // below.
        QCOMPARE(model.manager(), nullptr);
        const auto idx = model.index(0, 0);
        QVERIFY(!idx.data(Qt::DisplayRole).isValid());
        QVERIFY(!model.setData(idx, false, backendEnabledRole));
    }

    void checkState_data()
    {
        QTest::addColumn<QString>("backendId");
        QTest::addColumn<bool>("allowInsecure");
        // "enabled" is what is stored in the Manager and "backendEnabled" what the model reports.
        // They differ when an insecure backend is not allowed: stored true, reported false and
        // unchecked, with the item itself disabled.
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("checkState");
        QTest::addColumn<bool>("backendEnabled");
        QTest::addColumn<bool>("itemEnabled");

        const auto secure = QStringLiteral("xa_single");
        const auto plain = QStringLiteral("xg_plain");
        QTest::newRow("secure, enabled") << secure << false << true << int(Qt::Checked) << true << true;
        // Being switched off does not disable the item, otherwise the user could not switch it on
        // again. Only an insecure backend that is not allowed has itemEnabled false.
        QTest::newRow("secure, disabled") << secure << false << false << int(Qt::Unchecked) << false << true;
        QTest::newRow("insecure, not allowed") << plain << false << true << int(Qt::Unchecked) << false << false;
        QTest::newRow("insecure, allowed") << plain << true << true << int(Qt::Checked) << true << true;
        QTest::newRow("insecure, allowed, disabled") << plain << true << false << int(Qt::Unchecked) << false << true;
    }

    void checkState()
    {
        QFETCH(QString, backendId);
        QFETCH(bool, allowInsecure);
        QFETCH(bool, enabled);

        Fixture f;
        f.manager.setAllowInsecureBackends(allowInsecure);
        f.manager.setBackendEnabled(backendId, enabled);

        const auto idx = rowOf(f.model, backendId);
        QVERIFY(idx.isValid());
        // Pins the stored type to a plain int. The toInt() below would also accept a
        // Qt::CheckState value, so it could not tell the two apart.
        QCOMPARE(idx.data(Qt::CheckStateRole).metaType(), QMetaType::fromType<int>());
        QTEST(idx.data(Qt::CheckStateRole).toInt(), "checkState");
        QTEST(idx.data(backendEnabledRole).toBool(), "backendEnabled");
        QTEST(idx.data(itemEnabledRole).toBool(), "itemEnabled");
        // The flag is compared with the same column as the role, so the two cannot drift apart
        // unnoticed.
        QTEST(f.model.flags(idx).testFlag(Qt::ItemIsEnabled), "itemEnabled");
        // Stays set even for the disabled item, which still shows its check box.
        QVERIFY(f.model.flags(idx).testFlag(Qt::ItemIsUserCheckable));
    }

    void setData_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("value");
        // "before" is put into the Manager first and "after" is expected from it at the end. In
        // the accepted rows the two differ; in the refused rows they are equal.
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("after");

        QTest::newRow("checked") << int(Qt::CheckStateRole) << QVariant(2) << false << true << true;
        QTest::newRow("checked enum") << int(Qt::CheckStateRole) << QVariant::fromValue(Qt::Checked) << false << true
                                      << true;
        // Only the full Checked value, 2, enables a backend. A 1 is accepted but counts as not
        // checked, so it turns true into false.
        QTest::newRow("partially checked") << int(Qt::CheckStateRole) << QVariant(1) << true << true << false;
        QTest::newRow("unchecked") << int(Qt::CheckStateRole) << QVariant(0) << true << true << false;
        QTest::newRow("backendEnabled true") << backendEnabledRole << QVariant(true) << false << true << true;
        QTest::newRow("backendEnabled false") << backendEnabledRole << QVariant(false) << true << true << false;
        QTest::newRow("display") << int(Qt::DisplayRole) << QVariant(QStringLiteral("x")) << true << false << true;
        // This role is derived from the backend and the Manager's settings, so it can be read but
        // not written.
        QTest::newRow("itemEnabled") << itemEnabledRole << QVariant(false) << true << false << true;
    }

    void setData()
    {
        QFETCH(int, role);
        QFETCH(QVariant, value);
        QFETCH(bool, before);
        QFETCH(bool, after);

        // xc_y has a single row when grouping by country, so rowOf() cannot pick a different row
        // of it before and after the change.
        const auto id = QStringLiteral("xc_y");
        Fixture f(BackendModel::GroupByCountry);
        f.manager.setBackendEnabled(id, before);
        // Created after the starting state is set, so that the signal from that step is not
        // counted.
        QSignalSpy spy(&f.model, &QAbstractItemModel::dataChanged);

        QTEST(f.model.setData(rowOf(f.model, id), value, role), "accepted");
        QCOMPARE(f.manager.isBackendEnabled(id), after);
        QCOMPARE(rowOf(f.model, id).data(backendEnabledRole).toBool(), after);
        // A refused write leaves the state alone and must be silent: "display" goes from true to
        // true with 0 signals. "checked" goes from false to true with exactly 1, although the
        // change passes through the Manager and back.
        QCOMPARE(spy.size(), before == after ? 0 : 1);
    }

    void foreignIndex()
    {
        Fixture f;
        QStringListModel other(QStringList {QStringLiteral("a"), QStringLiteral("b")});
        // Row 1, column 0 would be in range here too, so a check of the row number alone would let
        // it through. The model has to compare the index's own model with itself.
        const auto idx = other.index(1, 0);
        QVERIFY(idx.isValid());
        QVERIFY(!f.model.data(idx, Qt::DisplayRole).isValid());
        QVERIFY(!f.model.setData(idx, Qt::Checked, Qt::CheckStateRole));
        QVERIFY(!f.model.flags(idx).testFlag(Qt::ItemIsUserCheckable));
        QVERIFY(!f.model.data({}, Qt::DisplayRole).isValid());
        QVERIFY(!f.model.setData({}, true, backendEnabledRole));
        // The model is a flat list, so a row has no children. Returning the full count here would
        // make a tree view nest the list inside itself.
        QCOMPARE(f.model.rowCount(f.model.index(0, 0)), 0);
    }

    void roleNames()
    {
        BackendModel model;
        const auto names = model.roleNames();
        QCOMPARE(names.value(Qt::DisplayRole), QByteArray("name"));
        // The check state is left to widget views; by name the same state is reached as
        // "backendEnabled".
        QVERIFY(!names.contains(Qt::CheckStateRole));
        QCOMPARE(names.value(Qt::ToolTipRole), QByteArray("toolTip"));
        const QList<QByteArray> expected {"description",    "identifier",         "isSecure",   "itemEnabled",
                                          "backendEnabled", "primaryCountryCode", "countryCode"};
        // The position in the list is the offset from Qt::UserRole: "identifier" is at 1 and
        // "countryCode" at 6, as in the constants at the top.
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(names.value(Qt::UserRole + i), expected.at(i));
        }
    }
};

VELMORA_TEST_MAIN(BackendModelTest)

#include "tst_backendmodel.moc"
