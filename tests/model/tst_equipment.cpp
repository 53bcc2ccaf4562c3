/*
 * Pins down how a piece of equipment stores, serialises and combines its type, disruption effect
 * and notes. Plain tests cover the enumerator keys, the defaults and the JSON form, while two data
 * tables drive adding one note and merging two objects. Both tables rest on the same rules for
 * notes: text already contained in a stored note is dropped, and a longer note takes the place of
 * the one it contains. Copies and merge inputs are checked afterwards as well, since changing one
 * object must not show in another.
 */
#include "testmain.h"

#include <equipment.h>

#include <QJsonDocument>
#include <QMetaEnum>

using namespace Velmora;

class EquipmentTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The key names are stored in files; they must never change.
    void testTypeKeys()
    {
        const auto me = QMetaEnum::fromType<Equipment::Type>();
        QCOMPARE(me.keyCount(), 3);
        QCOMPARE(me.key(0), "Unknown");
        QCOMPARE(me.key(1), "Elevator");
        QCOMPARE(me.key(2), "Escalator");
        // The numbers count as well as the names, because the merge table expects the larger type
        // to win: Escalator (2) over Elevator (1), and Elevator over Unknown (0).
        QCOMPARE(me.value(2), 2);
    }

    void testDefaults()
    {
        Equipment e;
        QCOMPARE(e.type(), Equipment::Unknown);
        QCOMPARE(e.disruptionEffect(), Disruption::NormalService);
        QVERIFY(e.notes().isEmpty());

        e.setType(Equipment::Elevator);
        // Goes through QVariant with a non-default type, since a failed conversion would return a
        // default-constructed object of type Unknown.
        const QVariant v = e;
        QCOMPARE(v.value<Equipment>().type(), Equipment::Elevator);
    }

    void testJson()
    {
        // QJsonObject keeps its keys sorted, which makes comparing the compact text byte for byte
        // reliable. Empty notes leave their key out, while type and effect are written even at
        // their defaults.
        QCOMPARE(QJsonDocument(Equipment::toJson(Equipment())).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"disruptionEffect":"NormalService","type":"Unknown"})"));

        Equipment e;
        e.setType(Equipment::Escalator);
        e.setDisruptionEffect(Disruption::NoService);
        e.setNotes({QStringLiteral("Out of order"), QStringLiteral("<b>Use the stairs</b>")});
        const auto obj = Equipment::toJson(e);
        QCOMPARE(QJsonDocument(obj).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"disruptionEffect":"NoService","notes":["Out of order","<b>Use the stairs</b>"],)"
                            R"("type":"Escalator"})"));

        const auto read = Equipment::fromJson(obj);
        QCOMPARE(read.type(), Equipment::Escalator);
        QCOMPARE(read.disruptionEffect(), Disruption::NoService);
        QCOMPARE(read.notes(), e.notes());

        // Only the type is given here, so the effect and the notes have to fall back to their
        // defaults.
        const auto minimal = Equipment::fromJson(QJsonDocument::fromJson(R"({"type":"Elevator"})").object());
        QCOMPARE(minimal.type(), Equipment::Elevator);
        QCOMPARE(minimal.disruptionEffect(), Disruption::NormalService);
        QVERIFY(minimal.notes().isEmpty());
    }

    void testAddNote_data()
    {
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("expected");

        const QStringList two({QStringLiteral("Out of order"), QStringLiteral("Repair in progress")});
        QTest::newRow("append") << QStringList({QStringLiteral("Out of order")}) << QStringLiteral("Repair in progress")
                                << two;
        QTest::newRow("empty ignored") << two << QString() << two;
        QTest::newRow("blank ignored") << two << QStringLiteral("  \n") << two;
        // "of order" is part of "Out of order", so it adds nothing and the list stays as it was.
        QTest::newRow("substring dropped") << two << QStringLiteral("of order") << two;
        QTest::newRow("exact duplicate dropped") << two << QStringLiteral("Out of order") << two;
        QTest::newRow("substring is case-sensitive")
            << two << QStringLiteral("out of order")
            << QStringList({QStringLiteral("Out of order"), QStringLiteral("Repair in progress"),
                            QStringLiteral("out of order")});
        // The containment works the other way round here: the new text includes the note at index
        // 0 and overwrites it there, so the order of the notes is kept.
        QTest::newRow("replaces contained note in place")
            << two << QStringLiteral("Out of order until Friday")
            << QStringList({QStringLiteral("Out of order until Friday"), QStringLiteral("Repair in progress")});
        QTest::newRow("normalised before comparing") << two << QStringLiteral("  Out of order  ") << two;
        QTest::newRow("normalised when stored")
            << QStringList() << QStringLiteral(" Lift&nbsp;broken ") << QStringList({QStringLiteral("Lift broken")});
    }

    void testAddNote()
    {
        QFETCH(QStringList, notes);
        QFETCH(QString, note);
        QFETCH(QStringList, expected);

        Equipment e;
        e.setNotes(notes);
        // Taken before the change, so that data still shared between the two objects would show up
        // in the copy.
        const Equipment copy = e;
        e.addNote(note);
        QCOMPARE(e.notes(), expected);
        // the copy keeps its own notes
        QCOMPARE(copy.notes(), notes);
    }

    void testSetNotesAsGiven()
    {
        Equipment e;
        // addNote() would trim " a " and drop the second entry as a duplicate; setNotes() stores
        // both untouched.
        const QStringList notes({QStringLiteral(" a "), QStringLiteral("a")});
        e.setNotes(notes);
        QCOMPARE(e.notes(), notes);
    }

    void testMerge_data()
    {
        QTest::addColumn<Equipment::Type>("lhsType");
        QTest::addColumn<Disruption::Effect>("lhsEffect");
        QTest::addColumn<QStringList>("lhsNotes");
        QTest::addColumn<Equipment::Type>("rhsType");
        QTest::addColumn<Disruption::Effect>("rhsEffect");
        QTest::addColumn<QStringList>("rhsNotes");
        QTest::addColumn<Equipment::Type>("type");
        QTest::addColumn<Disruption::Effect>("effect");
        QTest::addColumn<QStringList>("notes");

        // Type and effect are merged separately: the type comes from lhs and NoService from rhs,
        // so the result matches neither input as a whole.
        QTest::newRow("elevator/unknown out of service")
            << Equipment::Elevator << Disruption::NormalService << QStringList() << Equipment::Unknown
            << Disruption::NoService << QStringList() << Equipment::Elevator << Disruption::NoService << QStringList();
        QTest::newRow("larger type wins") << Equipment::Escalator << Disruption::NoService << QStringList()
                                          << Equipment::Elevator << Disruption::NormalService << QStringList()
                                          << Equipment::Escalator << Disruption::NoService << QStringList();
        QTest::newRow("notes from rhs only")
            << Equipment::Elevator << Disruption::NormalService << QStringList() << Equipment::Elevator
            << Disruption::NormalService << QStringList({QStringLiteral("Broken")}) << Equipment::Elevator
            << Disruption::NormalService << QStringList({QStringLiteral("Broken")});
        // "Broken since Monday" contains "Broken" and replaces it at index 0, "staff" is contained
        // in "Call staff" and is dropped, and "New" is appended, which leaves three notes.
        QTest::newRow("notes merged") << Equipment::Elevator << Disruption::NoService
                                      << QStringList({QStringLiteral("Broken"), QStringLiteral("Call staff")})
                                      << Equipment::Elevator << Disruption::NormalService
                                      << QStringList({QStringLiteral("Broken since Monday"), QStringLiteral("staff"),
                                                      QStringLiteral("New")})
                                      << Equipment::Elevator << Disruption::NoService
                                      << QStringList({QStringLiteral("Broken since Monday"),
                                                      QStringLiteral("Call staff"), QStringLiteral("New")});
    }

    void testMerge()
    {
        QFETCH(Equipment::Type, lhsType);
        QFETCH(Disruption::Effect, lhsEffect);
        QFETCH(QStringList, lhsNotes);
        QFETCH(Equipment::Type, rhsType);
        QFETCH(Disruption::Effect, rhsEffect);
        QFETCH(QStringList, rhsNotes);

        Equipment lhs;
        lhs.setType(lhsType);
        lhs.setDisruptionEffect(lhsEffect);
        lhs.setNotes(lhsNotes);
        Equipment rhs;
        rhs.setType(rhsType);
        rhs.setDisruptionEffect(rhsEffect);
        rhs.setNotes(rhsNotes);

        const auto merged = Equipment::merge(lhs, rhs);
        // QTEST compares with the table column of the given name, so these expected values need no
        // QFETCH.
        QTEST(merged.type(), "type");
        QTEST(merged.disruptionEffect(), "effect");
        QTEST(merged.notes(), "notes");
        QCOMPARE(lhs.notes(), lhsNotes);
        QCOMPARE(lhs.disruptionEffect(), lhsEffect);
    }
};

VELMORA_TEST_MAIN(EquipmentTest)

#include "tst_equipment.moc"
