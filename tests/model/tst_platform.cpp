/*
 * Pins the visible behaviour of platforms, their sections and the platform name helpers with Qt
 * test tables. Cases build values with makeSection and makePlatform, run one operation, and
 * flatten the result to text with describe or compact, so that one string comparison covers name,
 * length and sections together. A slot ending in _data fills rows, and the slot with the same base
 * name reads them with QFETCH, once per row. A length or position of -1 stands for unknown. The
 * moc output is included at the end because the Q_OBJECT class is declared in this source file.
 */
#include "testmain.h"

#include <platform.h>
#include <platformsection.h>
#include <platformutil.h>

#include <QJsonDocument>
#include <QMetaProperty>

using namespace Velmora;

namespace {

// The values are stored as given, with no check that begin lies before end. The tests here pass
// fractions such as 0.25 and 0.5, which a float holds exactly, so they print without rounding
// noise in both the text form and the JSON.
PlatformSection makeSection(const QString &name, float begin, float end)
{
    PlatformSection s;
    s.setName(name);
    s.setBegin(begin);
    s.setEnd(end);
    return s;
}

// "name:begin-end" per section, joined by ","
QString describe(const std::vector<PlatformSection> &sections)
{
    // A slash separates begin from end, so section A from 0 to 0.5 reads A:0/0.5 and a default
    // section reads :-1/-1. An empty list gives an empty string.
    QStringList l;
    for (const auto &s : sections) {
        l.push_back(s.name() + QLatin1Char(':') + QString::number(s.begin()) + QLatin1Char('/') +
                    QString::number(s.end()));
    }
    return l.join(QLatin1Char(','));
}

// The bars stay even when a part is empty, so a missing name cannot be mistaken for a missing
// section list: a default platform reads |-1|, and one named 5 with length 1 and section A reads
// 5|1|A:0/0.5.
QString describe(const Platform &p)
{
    return p.name() + QLatin1Char('|') + QString::number(p.length()) + QLatin1Char('|') + describe(p.sections());
}

// The list is taken as an rvalue so that a braced list can be passed directly and moved on into
// the platform; {} gives a platform without sections.
Platform makePlatform(const QString &name, int length, std::vector<PlatformSection> &&sections)
{
    Platform p;
    p.setName(name);
    p.setLength(length);
    p.setSections(std::move(sections));
    return p;
}

// QJsonObject keeps its keys sorted, so the text does not depend on the order of insertion.
// Expected strings must therefore list their keys alphabetically, for example begin, end, name.
QByteArray compact(const QJsonObject &obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

} // namespace

// There are no data members, so each slot builds its own values and no slot depends on another
// having run first.
class PlatformTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Together the rows define the rule: one known prefix is dropped from the start, whatever its
    // case, and the rest is trimmed. Text without a prefix keeps its spaces, as " 5 " does, but
    // leading dashes go even when no prefix is there.
    void testNormalizePlatform_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");

        QTest::newRow("gleis") << QStringLiteral("Gleis 7") << QStringLiteral("7");
        QTest::newRow("pl.") << QStringLiteral("Pl. 3a") << QStringLiteral("3a");
        QTest::newRow("platform upper case") << QStringLiteral("PLATFORM 12") << QStringLiteral("12");
        QTest::newRow("bstg. without space") << QStringLiteral("Bstg.4") << QStringLiteral("4");
        // With nothing behind the prefix there is no platform name left, so the result is empty
        // and not the prefix word itself.
        QTest::newRow("bahnsteig alone") << QStringLiteral("bahnsteig") << QString();
        QTest::newRow("dashes") << QStringLiteral("---") << QString();
        QTest::newRow("no prefix, spaces kept") << QStringLiteral(" 5 ") << QStringLiteral(" 5 ");
        QTest::newRow("prefix, inner spaces trimmed") << QStringLiteral("platform  5 ") << QStringLiteral("5");
        // The double t keeps this from matching "platform", so the whole text stays, the space
        // included.
        QTest::newRow("plattform is no prefix") << QStringLiteral("Plattform 2") << QStringLiteral("Plattform 2");
        QTest::newRow("pl without dot") << QStringLiteral("Pl 2") << QStringLiteral("Pl 2");
        // Removal is not repeated: Gleis goes, and Bahnsteig stays although the row above shows it
        // being removed when it comes first.
        QTest::newRow("only one prefix removed")
            << QStringLiteral("Gleis Bahnsteig 3") << QStringLiteral("Bahnsteig 3");
        QTest::newRow("dashes before number") << QStringLiteral("---1") << QStringLiteral("1");
        QTest::newRow("prefix not at start") << QStringLiteral("3 Gleis") << QStringLiteral("3 Gleis");
        QTest::newRow("plain") << QStringLiteral("12a") << QStringLiteral("12a");
        QTest::newRow("empty") << QString() << QString();
    }

    void testNormalizePlatform()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const auto result = PlatformUtil::normalizePlatform(name);
        QCOMPARE(result, expected);
        QCOMPARE(result.isEmpty(), expected.isEmpty());
    }

    // A change needs both names to be known and different; a missing name on either side means no
    // change. The comparison is exact, so 5a against 5A, or 5 against a 5 with a leading space,
    // counts as a change. Callers that want such spellings to match have to normalise them
    // beforehand.
    void testIsPlatformChange_data()
    {
        QTest::addColumn<QString>("scheduled");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("changed");

        QTest::newRow("same") << QStringLiteral("5") << QStringLiteral("5") << false;
        QTest::newRow("different") << QStringLiteral("5") << QStringLiteral("7") << true;
        QTest::newRow("no expected") << QStringLiteral("5") << QString() << false;
        QTest::newRow("no scheduled") << QString() << QStringLiteral("7") << false;
        QTest::newRow("both empty") << QString() << QStringLiteral("") << false;
        QTest::newRow("case differs") << QStringLiteral("5a") << QStringLiteral("5A") << true;
        QTest::newRow("spaces differ") << QStringLiteral("5") << QStringLiteral(" 5") << true;
    }

    void testIsPlatformChange()
    {
        QFETCH(QString, scheduled);
        QFETCH(QString, expected);
        QFETCH(bool, changed);
        QCOMPARE(PlatformUtil::isPlatformChange(scheduled, expected), changed);
    }

    // The stored, writable properties are the generic JSON schema; sections and hasAbsoluteLength are not.
    void testProperties()
    {
        const auto &mo = Platform::staticMetaObject;
        QStringList stored;
        for (int i = 0; i < mo.propertyCount(); ++i) {
            const auto prop = mo.property(i);
            if (prop.isStored() && prop.isWritable()) {
                stored.push_back(QString::fromLatin1(prop.name()));
            }
        }
        // The whole list is compared, so an added, renamed or reordered stored property fails
        // here. The names double as JSON keys, so changing one also changes the format that is
        // read and written.
        QCOMPARE(stored, QStringList({QStringLiteral("name"), QStringLiteral("length")}));
        const auto sections = mo.property(mo.indexOfProperty("sections"));
        QVERIFY(sections.isValid());
        QVERIFY(!sections.isWritable());
        const auto hasAbsoluteLength = mo.property(mo.indexOfProperty("hasAbsoluteLength"));
        QVERIFY(!hasAbsoluteLength.isStored());

        auto p = makePlatform(QStringLiteral("5"), 400, {makeSection(QStringLiteral("A"), 0.0f, 0.5f)});
        // Read as a property, the sections arrive as a variant list with each section in a
        // QVariant of its own, hence the value<PlatformSection>() below.
        const auto v = sections.readOnGadget(&p).toList();
        QCOMPARE(v.size(), 1);
        QCOMPARE(v.at(0).value<PlatformSection>().name(), QStringLiteral("A"));
        QCOMPARE(hasAbsoluteLength.readOnGadget(&p).toBool(), true);
    }

    // Unknown is -1 and not 0 because 0 is a real position: it is where section A begins in the
    // other tests.
    void testDefaults()
    {
        PlatformSection s;
        QVERIFY(s.name().isEmpty());
        QCOMPARE(s.begin(), -1.0f);
        QCOMPARE(s.end(), -1.0f);

        Platform p;
        QVERIFY(p.name().isEmpty());
        QCOMPARE(p.length(), -1);
        QVERIFY(p.sections().empty());
        QVERIFY(p.isEmpty());
        QVERIFY(!p.hasAbsoluteLength());
    }

    // The interesting limits are 0 and 1. A length of -1 or 0 leaves an otherwise blank platform
    // empty, 1 makes it non-empty but marks the length as relative, and from 2 on the tested
    // lengths count as absolute metres.
    void testLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("isEmpty");
        QTest::addColumn<bool>("hasAbsoluteLength");

        QTest::newRow("unknown") << -1 << true << false;
        QTest::newRow("zero") << 0 << true << false;
        QTest::newRow("relative") << 1 << false << false;
        QTest::newRow("two metres") << 2 << false << true;
        QTest::newRow("long") << 420 << false << true;
    }

    void testLength()
    {
        QFETCH(int, length);
        QFETCH(bool, isEmpty);
        QFETCH(bool, hasAbsoluteLength);
        Platform p;
        p.setLength(length);
        QCOMPARE(p.isEmpty(), isEmpty);
        QCOMPARE(p.hasAbsoluteLength(), hasAbsoluteLength);
    }

    // The length stays unknown in both objects, so a name alone or a section alone has to be
    // enough. The section is a default one, which shows that the number of sections counts and not
    // their content.
    void testIsEmpty()
    {
        Platform p;
        p.setName(QStringLiteral("5"));
        QVERIFY(!p.isEmpty());
        Platform q;
        q.setSections({PlatformSection()});
        QVERIFY(!q.isEmpty());
    }

    // The copy is emptied and refilled while p is watched. If both used the same data and the copy
    // did not detach before it was changed, takeSections would move the sections out of p too.
    void testSectionsSharing()
    {
        const auto p =
            makePlatform(QStringLiteral("5"), -1,
                         {makeSection(QStringLiteral("A"), 0.0f, 0.5f), makeSection(QStringLiteral("B"), 0.5f, 1.0f)});
        auto copy = p;
        // Taking the sections leaves the copy with an empty list that can be set again, which the
        // second half of the test relies on.
        const auto taken = copy.takeSections();
        QCOMPARE(describe(taken), QStringLiteral("A:0/0.5,B:0.5/1"));
        QVERIFY(copy.sections().empty());
        QCOMPARE(describe(p.sections()), QStringLiteral("A:0/0.5,B:0.5/1"));

        copy.setSections({makeSection(QStringLiteral("C"), 0.0f, 1.0f)});
        QCOMPARE(describe(copy.sections()), QStringLiteral("C:0/1"));
        QCOMPARE(p.sections().size(), std::size_t(2));
        QCOMPARE(p.sectionsVariant().size(), 2);
    }

    // In each row the result is one input taken whole, with its name, length and sections. lhs is
    // chosen if it has sections, otherwise rhs is, so nothing is filled in from the side that
    // lost.
    void testMerge_data()
    {
        QTest::addColumn<Platform>("lhs");
        QTest::addColumn<Platform>("rhs");
        QTest::addColumn<QString>("expected");

        const auto a = makeSection(QStringLiteral("A"), 0.0f, 0.5f);
        const auto b = makeSection(QStringLiteral("B"), 0.5f, 1.0f);
        // Both the name 5 and the length 300 of lhs are dropped, because rhs is the side with
        // sections. Name, length and section positions in the result come from the same source.
        QTest::newRow("lhs without sections loses its name")
            << makePlatform(QStringLiteral("5"), 300, {}) << makePlatform(QString(), 1, {a, b})
            << QStringLiteral("|1|A:0/0.5,B:0.5/1");
        QTest::newRow("both with sections, lhs wins")
            << makePlatform(QStringLiteral("5"), 1, {a}) << makePlatform(QStringLiteral("6"), 200, {a, b})
            << QStringLiteral("5|1|A:0/0.5");
        QTest::newRow("only lhs with sections")
            << makePlatform(QString(), 1, {b}) << makePlatform(QStringLiteral("6"), 200, {})
            << QStringLiteral("|1|B:0.5/1");
        // Without sections on either side rhs is taken even though it is blank and lhs is not, so
        // swapping the arguments changes the result.
        QTest::newRow("neither with sections, rhs whole")
            << makePlatform(QStringLiteral("5"), 300, {}) << makePlatform(QString(), -1, {}) << QStringLiteral("|-1|");
    }

    void testMerge()
    {
        QFETCH(Platform, lhs);
        QFETCH(Platform, rhs);
        QFETCH(QString, expected);
        QCOMPARE(describe(Platform::merge(lhs, rhs)), expected);
    }

    // begin and end are written even when they are -1, while an empty name is left out.
    void testSectionJson_data()
    {
        QTest::addColumn<PlatformSection>("section");
        QTest::addColumn<QByteArray>("json");

        QTest::newRow("default") << PlatformSection() << QByteArray(R"({"begin":-1,"end":-1})");
        QTest::newRow("named") << makeSection(QStringLiteral("A"), 0.25f, 0.5f)
                               << QByteArray(R"({"begin":0.25,"end":0.5,"name":"A"})");
    }

    void testSectionJson()
    {
        QFETCH(PlatformSection, section);
        QFETCH(QByteArray, json);
        const auto obj = PlatformSection::toJson(section);
        QCOMPARE(compact(obj), json);
        // Each braced section becomes a list of one, so the section overload of describe compares
        // name, begin and end in one go.
        QCOMPARE(describe({PlatformSection::fromJson(obj)}), describe({section}));
    }

    // The length is written even when unknown; name and sections appear only when they hold
    // something. Sections keep their order in the array.
    void testPlatformJson_data()
    {
        QTest::addColumn<Platform>("platform");
        QTest::addColumn<QByteArray>("json");

        QTest::newRow("default") << Platform() << QByteArray(R"({"length":-1})");
        QTest::newRow("name without sections")
            << makePlatform(QStringLiteral("5"), 320, {}) << QByteArray(R"({"length":320,"name":"5"})");
        QTest::newRow("with sections")
            << makePlatform(
                   QString(), 1,
                   {makeSection(QStringLiteral("A"), 0.0f, 0.5f), makeSection(QStringLiteral("B"), 0.5f, 1.0f)})
            << QByteArray(
                   R"({"length":1,"sections":[{"begin":0,"end":0.5,"name":"A"},{"begin":0.5,"end":1,"name":"B"}]})");
    }

    void testPlatformJson()
    {
        QFETCH(Platform, platform);
        QFETCH(QByteArray, json);
        const auto obj = Platform::toJson(platform);
        QCOMPARE(compact(obj), json);
        QCOMPARE(describe(Platform::fromJson(obj)), describe(platform));
    }

    void testPlatformFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");

        // a missing length reads as the default, not as 0
        QTest::newRow("empty object") << QByteArray("{}") << QStringLiteral("|-1|");
        // An object in place of the array gives no sections, but the name beside it is still read.
        // One wrong value does not discard the rest.
        QTest::newRow("sections not an array")
            << QByteArray(R"({"name":"3","sections":{"name":"A"}})") << QStringLiteral("3|-1|");
        // The number 5 still takes a place in the list as a default section, so two entries come
        // out: :-1/-1 and B:0.5/-1. The end missing from the second one stays at -1.
        QTest::newRow("section entry not an object")
            << QByteArray(R"({"length":1,"sections":[5,{"name":"B","begin":0.5}]})")
            << QStringLiteral("|1|:-1/-1,B:0.5/-1");
        QTest::newRow("derived key ignored")
            << QByteArray(R"({"length":200,"hasAbsoluteLength":false})") << QStringLiteral("|200|");
    }

    void testPlatformFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(describe(Platform::fromJson(QJsonDocument::fromJson(json).object())), expected);
    }

    // The list overloads must keep the number and order of entries, and each entry follows the
    // same rules as a single platform: the first has no sections key, the second does.
    void testPlatformJsonArray()
    {
        const std::vector<Platform> platforms(
            {makePlatform(QStringLiteral("1"), -1, {}),
             makePlatform(QStringLiteral("2"), 1, {makeSection(QStringLiteral("A"), 0.0f, 1.0f)})});
        const auto array = Platform::toJson(platforms);
        QCOMPARE(
            QJsonDocument(array).toJson(QJsonDocument::Compact),
            QByteArray(
                R"([{"length":-1,"name":"1"},{"length":1,"name":"2","sections":[{"begin":0,"end":1,"name":"A"}]}])"));
        const auto read = Platform::fromJson(array);
        QCOMPARE(read.size(), std::size_t(2));
        QCOMPARE(describe(read[0]), describe(platforms[0]));
        QCOMPARE(describe(read[1]), describe(platforms[1]));

        // An object without keys is still an entry, so it is read as a default section and not
        // skipped.
        const auto sections = PlatformSection::fromJson(QJsonDocument::fromJson(R"([{"name":"X"},{}])").array());
        QCOMPARE(describe(sections), QStringLiteral("X:-1/-1,:-1/-1"));
    }
};

VELMORA_TEST_MAIN(PlatformTest)

#include "tst_platform.moc"
