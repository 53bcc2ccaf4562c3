/*
 * Checks the attribution value type, its JSON form, and the utilities that sort and merge
 * attribution lists. Most tests are tables of compact strings: parse() turns a string into an
 * Attribution, the function under test runs, and describe() turns the result back into a string
 * for comparison. The list tests depend on the order defined by AttributionListUtil::lessThan(),
 * which also decides which entries count as the same one when merging. No state is shared between
 * tests.
 */
#include "testmain.h"

#include <attribution.h>
#include <attributionlistutil.h>

#include <QJsonDocument>
#include <QMetaProperty>

#include <algorithm>

using namespace Velmora;

// JSON literals holding URLs are plain strings: moc takes a "//" inside a raw string for a comment.

namespace {

// Compact notation for test tables: "name|license|url|licenseUrl", trailing parts may be left out.
Attribution parse(const QString &spec)
{
    const auto parts = spec.split(QLatin1Char('|'));
    Attribution a;
    a.setName(parts.value(0));
    a.setLicense(parts.value(1));
    a.setUrl(QUrl(parts.value(2)));
    a.setLicenseUrl(QUrl(parts.value(3)));
    return a;
}

// Keeps order, duplicates and empty entries and does not sort, so a spec list for mergeInto() has
// to be written in lessThan() order already.
std::vector<Attribution> parseList(const QStringList &specs)
{
    std::vector<Attribution> l;
    for (const auto &spec : specs) {
        l.push_back(parse(spec));
    }
    return l;
}

// The reverse of parse(), but with all three separators written out: "A" comes back as "A|||".
// This is why expected values carry trailing bars. Null and empty strings look the same here, so a
// test that cares about the difference has to check the field itself.
QString describe(const Attribution &a)
{
    return a.name() + QLatin1Char('|') + a.license() + QLatin1Char('|') + a.url().toString() + QLatin1Char('|') +
        a.licenseUrl().toString();
}

// Makes a whole list comparable in one QCOMPARE, which then reports the first index that differs.
QStringList describeList(const std::vector<Attribution> &l)
{
    QStringList result;
    for (const auto &a : l) {
        result.push_back(describe(a));
    }
    return result;
}

// QJsonObject sorts its keys, so the output is stable and expected strings have to list keys
// alphabetically.
QByteArray compact(const QJsonObject &obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

// Aborts the run on a broken literal. Returning an empty object instead would let rows that expect
// "|||" pass for the wrong reason.
QJsonObject object(const QByteArray &json)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        qFatal("invalid JSON in test data: %s", json.constData());
    }
    return doc.object();
}

} // namespace

class AttributionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The stored properties are the JSON schema; hasLicense must stay out of it.
    void testProperties()
    {
        const auto &mo = Attribution::staticMetaObject;
        QStringList stored;
        for (int i = 0; i < mo.propertyCount(); ++i) {
            const auto prop = mo.property(i);
            // Both conditions are needed to single out the properties that carry data, as a
            // derived property is neither stored nor writable.
            if (prop.isStored() && prop.isWritable()) {
                stored.push_back(QString::fromLatin1(prop.name()));
            }
        }
        // The order is that of the property declarations, so reordering them fails here as well.
        QCOMPARE(stored,
                 QStringList({QStringLiteral("name"), QStringLiteral("url"), QStringLiteral("license"),
                              QStringLiteral("licenseUrl")}));
        const auto hasLicense = mo.property(mo.indexOfProperty("hasLicense"));
        // indexOfProperty() gives -1 for an unknown name and property(-1) is invalid. Without this
        // check the two below would also hold for a property that does not exist.
        QVERIFY(hasLicense.isValid());
        QVERIFY(!hasLicense.isStored());
        QVERIFY(!hasLicense.isWritable());
    }

    void testSharing()
    {
        Attribution a;
        QVERIFY(a.isEmpty());
        QVERIFY(!a.hasLicense());

        Attribution b = a;
        // Writing to the copy must leave the original untouched, even if both shared their data
        // until now.
        b.setName(QStringLiteral("OpenStreetMap"));
        QVERIFY(a.name().isNull());
        // Goes through the implicit conversion to QVariant and back.
        const QVariant v = b;
        QCOMPARE(v.value<Attribution>().name(), QStringLiteral("OpenStreetMap"));
    }

    // The two flags look at different fields. isEmpty depends on name and license alone, while
    // hasLicense is true for a license or a license URL.
    void testEmptyAndLicense_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<bool>("isEmpty");
        QTest::addColumn<bool>("hasLicense");

        QTest::newRow("default") << QString() << true << false;
        // Empty and licensed at once: there is neither name nor license text, but the license URL
        // is enough for hasLicense.
        QTest::newRow("urls only") << QStringLiteral("||https://example.org|https://example.org/lic") << true << true;
        QTest::newRow("url only") << QStringLiteral("||https://example.org") << true << false;
        QTest::newRow("name only") << QStringLiteral("Operator") << false << false;
        QTest::newRow("license only") << QStringLiteral("|CC-BY") << false << true;
        QTest::newRow("name and license url") << QStringLiteral("Operator|||https://example.org/lic") << false << true;
    }

    void testEmptyAndLicense()
    {
        QFETCH(QString, spec);
        QFETCH(bool, isEmpty);
        QFETCH(bool, hasLicense);
        const auto a = parse(spec);
        QCOMPARE(a.isEmpty(), isEmpty);
        QCOMPARE(a.hasLicense(), hasLicense);
        // Reads the flag through the meta-object as well, which has to agree with the direct call.
        QCOMPARE(Attribution::staticMetaObject.property(Attribution::staticMetaObject.indexOfProperty("hasLicense"))
                     .readOnGadget(&a)
                     .toBool(),
                 hasLicense);
    }

    void testFromJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty object") << QByteArray("{}") << QStringLiteral("|||");
        // isProprietary set to true discards the whole entry, including the name and license given
        // next to it.
        QTest::newRow("proprietary") << QByteArray("{\"name\":\"Operator\",\"license\":\"CC0\",\"homepage\":\"https://"
                                                   "example.org\",\"isProprietary\":true}")
                                     << QStringLiteral("|||");
        QTest::newRow("not proprietary") << QByteArray(R"({"name":"Operator","isProprietary":false})")
                                         << QStringLiteral("Operator|||");
        // Only a JSON boolean counts. The string "true" does not discard the entry.
        QTest::newRow("proprietary as string")
            << QByteArray(R"({"name":"Operator","isProprietary":"true"})") << QStringLiteral("Operator|||");
        // homepage is accepted as a fallback for url. The next row shows that url takes precedence
        // when both are present, whatever the fallback holds.
        QTest::newRow("homepage") << QByteArray("{\"name\":\"Operator\",\"homepage\":\"https://example.org/\"}")
                                  << QStringLiteral("Operator||https://example.org/|");
        QTest::newRow("url wins over homepage")
            << QByteArray("{\"name\":\"Operator\",\"url\":\"https://a.example/\",\"homepage\":\"https://b.example/\"}")
            << QStringLiteral("Operator||https://a.example/|");
        // A homepage that is not a string is skipped and leaves the URL empty.
        QTest::newRow("homepage not a string")
            << QByteArray(R"({"name":"Operator","homepage":5})") << QStringLiteral("Operator|||");
        // An unknown key such as mixedLicenses is ignored.
        QTest::newRow("all fields") << QByteArray("{\"name\":\"OpenStreetMap\",\"url\":\"https://www.openstreetmap.org/"
                                                  "\",\"license\":\"ODbL\",\"licenseUrl\":\"https://"
                                                  "opendatacommons.org/licenses/odbl/\",\"mixedLicenses\":true}")
                                    << QStringLiteral("OpenStreetMap|ODbL|https://www.openstreetmap.org/|https://"
                                                      "opendatacommons.org/licenses/odbl/");
        // Values of the wrong type are read as empty and not converted, so the number 1 does not
        // become the name "1".
        QTest::newRow("wrong types") << QByteArray(R"({"name":1,"license":[],"url":{}})") << QStringLiteral("|||");
        // hasLicense is computed from the other fields, so a value in the input has no effect: the
        // result has no license.
        QTest::newRow("derived key ignored")
            << QByteArray(R"({"name":"Operator","hasLicense":true})") << QStringLiteral("Operator|||");
    }

    void testFromJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        QCOMPARE(describe(Attribution::fromJson(object(json))), expected);
    }

    void testToJson_data()
    {
        QTest::addColumn<QString>("spec");
        QTest::addColumn<QByteArray>("json");

        QTest::newRow("default") << QString() << QByteArray("{}");
        QTest::newRow("name") << QStringLiteral("Operator") << QByteArray(R"({"name":"Operator"})");
        // The spec has the order name, license, url, licenseUrl, while the JSON has its keys
        // sorted: license, licenseUrl, name, url.
        QTest::newRow("all") << QStringLiteral("Operator|CC-BY 4.0|https://example.org/|https://example.org/lic")
                             << QByteArray("{\"license\":\"CC-BY "
                                           "4.0\",\"licenseUrl\":\"https://example.org/"
                                           "lic\",\"name\":\"Operator\",\"url\":\"https://example.org/\"}");
    }

    void testToJson()
    {
        QFETCH(QString, spec);
        QFETCH(QByteArray, json);

        auto a = parse(spec);
        // parse() sets empty strings; the minimal form is about values never set
        if (a.name().isEmpty()) {
            // isEmpty() is true for null and for empty strings, so whichever parse() left behind,
            // the field is null afterwards.
            a.setName(QString());
        }
        if (a.license().isEmpty()) {
            a.setLicense(QString());
        }
        const auto obj = Attribution::toJson(a);
        QCOMPARE(compact(obj), json);
        // Reading the written JSON has to give the same fields again, so each row checks both
        // directions.
        QCOMPARE(describe(Attribution::fromJson(obj)), describe(a));
    }

    void testJsonArray()
    {
        const auto list = parseList({QStringLiteral("A|L1"), QStringLiteral("B")});
        const auto array = Attribution::toJson(list);
        // Fields that are not set are left out per entry: "B" has only a name, so its object has
        // just that key.
        QCOMPARE(QJsonDocument(array).toJson(QJsonDocument::Compact),
                 QByteArray(R"([{"license":"L1","name":"A"},{"name":"B"}])"));
        QCOMPARE(describeList(Attribution::fromJson(array)), describeList(list));

        // entries that come out empty keep their place
        const auto read = Attribution::fromJson(
            QJsonDocument::fromJson(R"([{"name":"X","isProprietary":true},{"name":"Y"},42])").array());
        // The proprietary entry is discarded and 42 is no object, so both come out as "|||". Three
        // array elements still give three entries, which keeps indexes aligned with the input.
        QCOMPARE(describeList(read),
                 QStringList({QStringLiteral("|||"), QStringLiteral("Y|||"), QStringLiteral("|||")}));
        QVERIFY(Attribution::toJson(std::vector<Attribution>()).isEmpty());
    }

    // The order is by name and then by license, both ignoring case. URLs take no part.
    void testLessThan_data()
    {
        QTest::addColumn<QString>("lhs");
        QTest::addColumn<QString>("rhs");
        QTest::addColumn<bool>("less");

        // Plain character codes would put "B" (66) before "a" (97), so this row fails if case is
        // not ignored.
        QTest::newRow("by name") << QStringLiteral("a") << QStringLiteral("B") << true;
        QTest::newRow("by name reversed") << QStringLiteral("B") << QStringLiteral("a") << false;
        QTest::newRow("name case ignored, license decides")
            << QStringLiteral("OSM|b") << QStringLiteral("osm|C") << true;
        // Not less in this direction although the spelling differs. Such entries count as the same
        // one in mergeInto().
        QTest::newRow("equal ignoring case") << QStringLiteral("OSM|ODbL") << QStringLiteral("osm|odbl") << false;
        QTest::newRow("urls ignored") << QStringLiteral("A||https://a.example")
                                      << QStringLiteral("A||https://b.example") << false;
        QTest::newRow("empty license first") << QStringLiteral("A") << QStringLiteral("A|x") << true;
    }

    void testLessThan()
    {
        QFETCH(QString, lhs);
        QFETCH(QString, rhs);
        QFETCH(bool, less);
        QCOMPARE(AttributionListUtil::lessThan(parse(lhs), parse(rhs)), less);
    }

    void testMergeInto_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("attribution");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("into empty") << QStringList() << QStringLiteral("A") << QStringList({QStringLiteral("A|||")});
        // An attribution with only URLs is empty in the sense of isEmpty(), so it is dropped and
        // the list stays as it was.
        QTest::newRow("empty dropped") << QStringList({QStringLiteral("A")})
                                       << QStringLiteral("||https://x.example|https://lic.example")
                                       << QStringList({QStringLiteral("A|||")});
        // The lower case "a" has to land before "B". With a case-sensitive search it would end up
        // behind "C".
        QTest::newRow("sorted insert at front")
            << QStringList({QStringLiteral("B"), QStringLiteral("C")}) << QStringLiteral("a")
            << QStringList({QStringLiteral("a|||"), QStringLiteral("B|||"), QStringLiteral("C|||")});
        QTest::newRow("sorted insert in middle")
            << QStringList({QStringLiteral("A"), QStringLiteral("C")}) << QStringLiteral("b")
            << QStringList({QStringLiteral("A|||"), QStringLiteral("b|||"), QStringLiteral("C|||")});
        QTest::newRow("sorted insert at end") << QStringList({QStringLiteral("A")}) << QStringLiteral("Z")
                                              << QStringList({QStringLiteral("A|||"), QStringLiteral("Z|||")});
        // The same name with another license is a separate entry. CC0 sorts before ODbL, so the
        // new one goes in front.
        QTest::newRow("different license is another entry")
            << QStringList({QStringLiteral("OSM|ODbL")}) << QStringLiteral("OSM|CC0")
            << QStringList({QStringLiteral("OSM|CC0||"), QStringLiteral("OSM|ODbL||")});
        // Equal apart from case, so no entry is added. The existing spelling stays and only the
        // missing URL is filled in.
        QTest::newRow("case differs, url completed")
            << QStringList({QStringLiteral("OSM|ODbL")}) << QStringLiteral("osm|odbl|https://osm.example/")
            << QStringList({QStringLiteral("OSM|ODbL|https://osm.example/|")});
        QTest::newRow("existing url kept")
            << QStringList({QStringLiteral("OSM||https://a.example/")}) << QStringLiteral("osm||https://b.example/")
            << QStringList({QStringLiteral("OSM||https://a.example/|")});
        // The entry has neither license nor license URL, so the incoming license URL may be taken
        // over.
        QTest::newRow("missing license completed")
            << QStringList({QStringLiteral("OSM")}) << QStringLiteral("osm|||https://lic.example/")
            << QStringList({QStringLiteral("OSM|||https://lic.example/")});
        // The entry has a license but no license URL. That already counts as having a license, so
        // the incoming URL is not mixed into it.
        QTest::newRow("existing license never replaced")
            << QStringList({QStringLiteral("OSM|ODbL")}) << QStringLiteral("osm|odbl||https://lic.example/")
            << QStringList({QStringLiteral("OSM|ODbL||")});
        QTest::newRow("existing license url never replaced")
            << QStringList({QStringLiteral("OSM|||https://a.example/")}) << QStringLiteral("osm|||https://b.example/")
            << QStringList({QStringLiteral("OSM|||https://a.example/")});
        // Merging an entry that is already there changes nothing, so repeated merges do not grow
        // the list.
        QTest::newRow("same entry twice")
            << QStringList({QStringLiteral("A|L"), QStringLiteral("B|L")}) << QStringLiteral("B|L")
            << QStringList({QStringLiteral("A|L||"), QStringLiteral("B|L||")});
    }

    void testMergeInto()
    {
        QFETCH(QStringList, list);
        QFETCH(QString, attribution);
        QFETCH(QStringList, expected);

        auto l = parseList(list);
        // Changes the list in place and expects it in lessThan() order, which the lists in the
        // table follow.
        AttributionListUtil::mergeInto(l, parse(attribution));
        QCOMPARE(describeList(l), expected);
    }

    // Completing an entry must not reach the caller's copies of it.
    void testMergeIntoDetaches()
    {
        const auto entry = parse(QStringLiteral("OSM"));
        // The vector holds a copy of entry, which may still share its data with the original when
        // mergeInto() writes the URL.
        std::vector<Attribution> l({entry});
        AttributionListUtil::mergeInto(l, parse(QStringLiteral("OSM||https://osm.example/")));
        QCOMPARE(l.front().url(), QUrl(QStringLiteral("https://osm.example/")));
        QVERIFY(entry.url().isEmpty());
    }

    void testMerge_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QStringList>("other");
        // The "moved" column is the result of the overload taking an rvalue, "copied" that of the
        // one taking a const reference. In these rows they differ only when the target list starts
        // out empty.
        QTest::addColumn<QStringList>("moved");
        QTest::addColumn<QStringList>("copied");

        QTest::newRow("both empty") << QStringList() << QStringList() << QStringList() << QStringList();
        QTest::newRow("into empty") << QStringList()
                                    << QStringList({QStringLiteral("C"), QStringLiteral(""), QStringLiteral("a"),
                                                    QStringLiteral("c")})
                                    // taken over as it is, sorted: the empty entry and the duplicate stay
                                    << QStringList({QStringLiteral("|||"), QStringLiteral("a|||"),
                                                    QStringLiteral("C|||"), QStringLiteral("c|||")})
                                    << QStringList({QStringLiteral("a|||"), QStringLiteral("C|||")});
        // With entries in the target both overloads merge one by one: the empty entry is dropped,
        // and "b|l" is recognised as "B|L" and only adds its URL.
        QTest::newRow("into non-empty")
            << QStringList({QStringLiteral("B|L")})
            << QStringList({QStringLiteral("c"), QStringLiteral(""), QStringLiteral("a"),
                            QStringLiteral("b|l|https://b.example/")})
            << QStringList({QStringLiteral("a|||"), QStringLiteral("B|L|https://b.example/|"), QStringLiteral("c|||")})
            << QStringList({QStringLiteral("a|||"), QStringLiteral("B|L|https://b.example/|"), QStringLiteral("c|||")});
        QTest::newRow("other empty") << QStringList({QStringLiteral("A")}) << QStringList()
                                     << QStringList({QStringLiteral("A|||")}) << QStringList({QStringLiteral("A|||")});
    }

    void testMerge()
    {
        QFETCH(QStringList, list);
        QFETCH(QStringList, other);
        QFETCH(QStringList, moved);
        QFETCH(QStringList, copied);

        {
            // Each block parses its own lists, because merge() changes the first and may take over
            // the second.
            auto l = parseList(list);
            auto o = parseList(other);
            AttributionListUtil::merge(l, std::move(o));
            // Has to be checked before the string comparison below, which sorts both sides and so
            // no longer says anything about the order in the list.
            QVERIFY(std::is_sorted(l.begin(), l.end(), AttributionListUtil::lessThan));
            // entries equal ignoring case may come in either order from the unstable sort
            auto result = describeList(l);
            auto expected = moved;
            // Case-sensitive sorting gives "C|||" and "c|||" a fixed order on both sides,
            // whichever came first in the merged list.
            result.sort(Qt::CaseSensitive);
            expected.sort(Qt::CaseSensitive);
            QCOMPARE(result, expected);
        }
        {
            auto l = parseList(list);
            const auto o = parseList(other);
            AttributionListUtil::merge(l, o);
            // Compared in order without sorting: merging one by one leaves no two entries that are
            // equal ignoring case, so the order is fully determined.
            QCOMPARE(describeList(l), copied);
            QCOMPARE(o.size(), std::size_t(other.size()));
        }
    }

    void testSort()
    {
        auto l = parseList({QStringLiteral("b|y"), QStringLiteral("B|x"), QStringLiteral("a"), QStringLiteral("C")});
        AttributionListUtil::sort(l);
        // "B|x" goes before "b|y" because the names are equal ignoring case and the license
        // decides. The input had them the other way round.
        QCOMPARE(describeList(l),
                 QStringList({QStringLiteral("a|||"), QStringLiteral("B|x||"), QStringLiteral("b|y||"),
                              QStringLiteral("C|||")}));
    }
};

VELMORA_TEST_MAIN(AttributionTest)

#include "tst_attribution.moc"
