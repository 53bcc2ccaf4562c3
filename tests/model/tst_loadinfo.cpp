/*
 * Checks the stored enum keys, the defaults, the copying and the JSON form of LoadInfo, and how
 * LoadListUtil::merge joins two lists. Tables hold lists as short strings: parseList turns them
 * into records before a call and describeList turns the result back. Comparing strings makes a
 * failure readable, checks the order too, and needs no comparison operator on LoadInfo.
 */
#include "testmain.h"

#include <loadinfo.h>
#include <loadlistutil.h>

#include <QJsonDocument>
#include <QMetaEnum>

using namespace Velmora;

namespace {

// Compact notation for test tables: "class=Category", an empty class before the "=" for a class-less value.
std::vector<LoadInfo> parseList(const QStringList &specs)
{
    std::vector<LoadInfo> infos;
    const auto me = QMetaEnum::fromType<Load::Category>();
    for (const auto &spec : specs) {
        // The first "=" splits the text: "2=Low" gives index 1, class "2" and key "Low", while
        // "=Full" gives index 0 and an empty class. A spec must contain "=", since an index of -1
        // would make the whole text serve as both class and key.
        const auto i = spec.indexOf(QLatin1Char('='));
        LoadInfo info;
        info.setSeatingClass(spec.left(i));
        bool ok = false;
        // keyToValue returns -1 for an unknown key and clears ok. The cast value is then never
        // used, because the check below ends the program.
        info.setLoad(static_cast<Load::Category>(me.keyToValue(spec.mid(i + 1).toUtf8().constData(), &ok)));
        if (!ok) {
            // A typo in a table is an error in the test itself, so it stops the whole run instead
            // of failing one row.
            qFatal("unknown load in test data: %s", qPrintable(spec));
        }
        infos.push_back(info);
    }
    return infos;
}

// Inverse of parseList, in list order. A value without a key would give nothing after the "=",
// which matches no row in the tables.
QStringList describeList(const std::vector<LoadInfo> &infos)
{
    const auto me = QMetaEnum::fromType<Load::Category>();
    QStringList l;
    for (const auto &info : infos) {
        l.push_back(info.seatingClass() + QLatin1Char('=') + QString::fromLatin1(me.valueToKey(info.load())));
    }
    return l;
}

} // namespace

class LoadInfoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The key names are stored in files; they must never change.
    void testCategoryKeys()
    {
        const auto me = Load::staticMetaObject.enumerator(Load::staticMetaObject.indexOfEnumerator("Category"));
        QVERIFY(me.isValid());
        const QStringList keys({QStringLiteral("Unknown"), QStringLiteral("Low"), QStringLiteral("Medium"),
                                QStringLiteral("High"), QStringLiteral("Full")});
        // Has to come before the loop: a failed QCOMPARE leaves the function, so keys.at(i) cannot
        // run past the end when a key has been added.
        QCOMPARE(me.keyCount(), keys.size());
        for (int i = 0; i < me.keyCount(); ++i) {
            QCOMPARE(QString::fromLatin1(me.key(i)), keys.at(i));
            // The values count up from zero in the listed order, so Unknown is 0 and Full is 4.
            QCOMPARE(me.value(i), i);
        }
        const auto &mo = LoadInfo::staticMetaObject;
        // A missing property gives index -1 and an invalid QMetaProperty, for which isEnumType()
        // is false, so this also catches a renamed property.
        QVERIFY(mo.property(mo.indexOfProperty("load")).isEnumType());
    }

    void testDefaults()
    {
        LoadInfo info;
        QCOMPARE(info.load(), Load::Unknown);
        QVERIFY(info.seatingClass().isEmpty());

        // Records may share their data after a copy, so the setter has to detach first; otherwise
        // info would turn Full as well.
        LoadInfo copy = info;
        copy.setLoad(Load::Full);
        QCOMPARE(info.load(), Load::Unknown);
        const QVariant v = copy;
        QCOMPARE(v.value<LoadInfo>().load(), Load::Full);
    }

    void testJson_data()
    {
        QTest::addColumn<QString>("info");
        QTest::addColumn<QByteArray>("json");

        QTest::newRow("default") << QStringLiteral("=Unknown") << QByteArray(R"({"load":"Unknown"})");
        QTest::newRow("class-less") << QStringLiteral("=Full") << QByteArray(R"({"load":"Full"})");
        QTest::newRow("with class") << QStringLiteral("2=Medium")
                                    << QByteArray(R"({"load":"Medium","seatingClass":"2"})");
    }

    void testJson()
    {
        QFETCH(QString, info);
        QFETCH(QByteArray, json);

        auto value = parseList({info}).front();
        // parseList sets the class even for "=Full", where it is an empty text. Resetting it to a
        // null string brings the record back to the state of a fresh LoadInfo.
        if (value.seatingClass().isEmpty()) {
            value.setSeatingClass(QString()); // never set, so not written
        }
        const auto obj = LoadInfo::toJson(value);
        // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared
        // byte for byte.
        QCOMPARE(QJsonDocument(obj).toJson(QJsonDocument::Compact), json);
        QCOMPARE(describeList({LoadInfo::fromJson(obj)}), QStringList({info}));
    }

    void testJsonList()
    {
        const auto list = parseList({QStringLiteral("1=Low"), QStringLiteral("2=High")});
        const auto array = LoadInfo::toJson(list);
        QCOMPARE(QJsonDocument(array).toJson(QJsonDocument::Compact),
                 QByteArray(R"([{"load":"Low","seatingClass":"1"},{"load":"High","seatingClass":"2"}])"));
        QCOMPARE(describeList(LoadInfo::fromJson(array)), describeList(list));

        // minimal form written by hand
        const auto read = LoadInfo::fromJson(QJsonDocument::fromJson(R"([{"load":"Medium"}, {}])").array());
        // A missing key falls back to its default, and an empty object still yields a record
        // instead of being skipped.
        QCOMPARE(describeList(read), QStringList({QStringLiteral("=Medium"), QStringLiteral("=Unknown")}));
    }

    void testMerge_data()
    {
        QTest::addColumn<QStringList>("lhs");
        QTest::addColumn<QStringList>("rhs");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("both empty") << QStringList() << QStringList() << QStringList();
        QTest::newRow("lhs empty") << QStringList() << QStringList({QStringLiteral("=Full")})
                                   << QStringList({QStringLiteral("=Full")});
        // With nothing to merge, the list keeps its own order: class 2 stays before class 1,
        // although a merge of two filled lists sorts by class.
        QTest::newRow("rhs empty") << QStringList({QStringLiteral("2=Low"), QStringLiteral("1=High")}) << QStringList()
                                   << QStringList({QStringLiteral("2=Low"), QStringLiteral("1=High")});
        // A class-less value gives way to one with a class, even when it is the higher load, as
        // High against Low here. It survives only when there is no value with a class to replace
        // it.
        QTest::newRow("class-less dropped")
            << QStringList({QStringLiteral("=High")}) << QStringList({QStringLiteral("2=Low")})
            << QStringList({QStringLiteral("2=Low")});
        QTest::newRow("class-less from rhs dropped")
            << QStringList({QStringLiteral("1=Low")}) << QStringList({QStringLiteral("=Full")})
            << QStringList({QStringLiteral("1=Low")});
        // Class 2 is in both lists, so the higher of Medium and High is taken; class 1 is in one
        // list and passes through unchanged.
        QTest::newRow("higher load wins") << QStringList({QStringLiteral("1=Low"), QStringLiteral("2=Medium")})
                                          << QStringList({QStringLiteral("2=High")})
                                          << QStringList({QStringLiteral("1=Low"), QStringLiteral("2=High")});
        QTest::newRow("lower load loses")
            << QStringList({QStringLiteral("2=Full")}) << QStringList({QStringLiteral("2=Low")})
            << QStringList({QStringLiteral("2=Full")});
        QTest::newRow("both class-less") << QStringList({QStringLiteral("=Low")})
                                         << QStringList({QStringLiteral("=Medium")})
                                         << QStringList({QStringLiteral("=Medium")});
        // Sorting goes by character code, where capitals come before small letters: A, B, a, b.
        // "a" and "A" are separate classes and are not merged.
        QTest::newRow("sorted by class, case-sensitive")
            << QStringList({QStringLiteral("b=Low"), QStringLiteral("B=Medium")})
            << QStringList({QStringLiteral("a=High"), QStringLiteral("A=Full")})
            << QStringList({QStringLiteral("A=Full"), QStringLiteral("B=Medium"), QStringLiteral("a=High"),
                            QStringLiteral("b=Low")});
        // duplicates within lhs stay; rhs raises the first of them
        QTest::newRow("lhs duplicates kept") << QStringList({QStringLiteral("1=Low"), QStringLiteral("1=Medium")})
                                             << QStringList({QStringLiteral("1=High")})
                                             << QStringList({QStringLiteral("1=High"), QStringLiteral("1=Medium")});
    }

    void testMerge()
    {
        QFETCH(QStringList, lhs);
        QFETCH(QStringList, rhs);
        QFETCH(QStringList, expected);

        // Kept in named variables so that they can be described again after the merge.
        const auto lhsList = parseList(lhs);
        const auto rhsList = parseList(rhs);
        QCOMPARE(describeList(LoadListUtil::merge(lhsList, rhsList)), expected);
        // the inputs share records with the result; merging must not write into them
        QCOMPARE(describeList(lhsList), lhs);
        QCOMPARE(describeList(rhsList), rhs);
    }
};

VELMORA_TEST_MAIN(LoadInfoTest)

#include "tst_loadinfo.moc"
