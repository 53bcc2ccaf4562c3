/*
 * Checks Backend, a value type whose copies share one record, and BackendPrivate, which fills that
 * record. fromJson() supplies name, description and coverage areas, while setImpl() hands over an
 * AbstractBackend object from which the identifier and the security flag are taken. Either half
 * can be absent, and the getters then return empty values. CountingBackend makes the lifetime of
 * the owned object visible to the tests.
 */
#include "testmain.h"

#include <abstractbackend.h>
#include <backend.h>
#include <backend_p.h>
#include <gadgetjson.h>

#include <QJsonDocument>
#include <QLocale>
#include <QMetaProperty>

#include <memory>

using namespace Velmora;

namespace {

// Aborts on a broken literal, since an empty object would satisfy the rows that expect empty
// results.
QJsonObject object(const QByteArray &json)
{
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        qFatal("invalid test JSON: %s", json.constData());
    }
    return doc.object();
}

// Counts its own destruction, so ownership by the shared record can be checked.
class CountingBackend : public AbstractBackend
{
public:
    // The counter is not owned and is written in the destructor, so it has to outlive each Backend
    // holding this object. The tests declare it before the Backend for that reason.
    CountingBackend(int *destroyed, int capabilities = 0)
        : m_destroyed(destroyed)
        , m_capabilities(capabilities)
    { }
    // Adds to the counter instead of setting a flag, so a second deletion would show up as 2.
    ~CountingBackend() override { ++*m_destroyed; }
    int capabilities() const override { return m_capabilities; }

private:
    int *m_destroyed;
    int m_capabilities;
};

// Ownership passes into the record. The inner std::move is needed because a named rvalue reference
// is itself an lvalue.
Backend backendWith(std::unique_ptr<AbstractBackend> &&impl)
{
    Backend b;
    BackendPrivate::setImpl(b, std::move(impl));
    return b;
}

// realtimeCoverage lists DE-BY before AT, while testFromJsonCoverage() expects AT first, so the
// data also shows that regions come out sorted.
const QByteArray allTiers = R"({
    "ZanPlugin": {"Name": "Test", "Description": "All tiers"},
    "coverage": {
        "realtimeCoverage": {"region": ["DE-BY", "AT"]},
        "regularCoverage": {"region": ["DE"], "uicCompanyCodes": ["0080"]},
        "anyCoverage": {"region": ["UN"]}
    }
})";

} // namespace

class BackendTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // testFromJsonNames() changes the default locale of the whole process. Resetting it here also
    // works when a failed check leaves the test function early.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void testDefault()
    {
        Backend b;
        // A default Backend has no backend object, and the getters below have to cope with that.
        QVERIFY(!BackendPrivate::impl(b));
        QVERIFY(b.identifier().isEmpty());
        QVERIFY(b.name().isEmpty());
        QVERIFY(b.description().isEmpty());
        QVERIFY(!b.isSecure());
        for (auto type : {CoverageArea::Realtime, CoverageArea::Regular, CoverageArea::Any}) {
            QVERIFY(b.coverageArea(type).isEmpty());
            // Without coverage data the area reports the type Any, whichever tier was asked for.
            QCOMPARE(b.coverageArea(type).type(), CoverageArea::Any);
        }
    }

    void testPublishedSurface()
    {
        // Nothing is writable, so the generic JSON form stays empty.
        const auto mo = Backend::staticMetaObject;
        for (const char *name : {"identifier", "name", "description", "isSecure"}) {
            const auto prop = mo.property(mo.indexOfProperty(name));
            // An unknown name gives an invalid property, so a renamed one fails too, and the
            // message tells which.
            QVERIFY2(prop.isValid() && prop.isReadable() && !prop.isWritable(), name);
        }
        int destroyed = 0;
        // Filled from both JSON and a backend object, so an empty result below cannot come from an
        // empty Backend.
        auto b = BackendPrivate::fromJson(object(allTiers));
        BackendPrivate::setImpl(b, std::make_unique<CountingBackend>(&destroyed));
        QVERIFY(GadgetJson::toJson(b).isEmpty());

        // The invokable is what QML calls.
        const auto method = mo.method(mo.indexOfMethod("coverageArea(Velmora::CoverageArea::Type)"));
        // indexOfMethod() compares the signature as text, namespace included. Any deviation gives
        // -1 and an invalid method.
        QVERIFY(method.isValid());
        CoverageArea area;
        // The macros pass the type names as text too, so they are written with the namespace to
        // match the declared method.
        QVERIFY(method.invokeOnGadget(&b, Q_RETURN_ARG(Velmora::CoverageArea, area),
                                      Q_ARG(Velmora::CoverageArea::Type, CoverageArea::Regular)));
        QCOMPARE(area.regions(), QStringList {u"DE"_qs});
        QCOMPARE(area.type(), CoverageArea::Regular);
    }

    void testOwnership()
    {
        int destroyed = 0;
        {
            auto b = backendWith(std::make_unique<CountingBackend>(&destroyed));
            // Kept only to compare addresses, as the record owns the object.
            const auto *impl = BackendPrivate::impl(b);
            QVERIFY(impl);
            {
                // Copying, assigning and moving all have to lead to the same backend object and
                // must not create another.
                const auto copy = b;
                QCOMPARE(BackendPrivate::impl(copy), impl);
                Backend assigned;
                assigned = copy;
                QCOMPARE(BackendPrivate::impl(assigned), impl);
                Backend moved(std::move(assigned));
                QCOMPARE(BackendPrivate::impl(moved), impl);
            }
            // Three handles have gone out of scope, but b still refers to the record.
            QCOMPARE(destroyed, 0);

            // The original goes first, a copy keeps the backend object alive.
            auto survivor = std::make_unique<Backend>(b);
            // Drops only the reference held by b, which gets a fresh record without a backend
            // object.
            b = Backend();
            QCOMPARE(destroyed, 0);
            QCOMPARE(BackendPrivate::impl(*survivor), impl);
            // The last reference goes away here, and the backend object with it. The unique_ptr
            // makes it possible to choose that moment.
            survivor.reset();
            QCOMPARE(destroyed, 1);
        }
        // By now b has left its scope as well, which must not delete the object a second time.
        QCOMPARE(destroyed, 1);
    }

    void testSetImplReplaces()
    {
        int first = 0;
        int second = 0;
        {
            auto b = backendWith(std::make_unique<CountingBackend>(&first));
            const auto copy = b;
            BackendPrivate::setImpl(b, std::make_unique<CountingBackend>(&second));
            // The old object is deleted at once although a copy still exists, because both share
            // one record. A pointer obtained from impl() earlier is no longer valid after
            // setImpl().
            QCOMPARE(first, 1);
            QCOMPARE(second, 0);
            // Written into the shared record: the copy sees the new object.
            QCOMPARE(BackendPrivate::impl(copy), BackendPrivate::impl(b));

            // Null is accepted: it deletes the current object and leaves the record without one,
            // for the copies too.
            BackendPrivate::setImpl(b, nullptr);
            QCOMPARE(second, 1);
            QVERIFY(!BackendPrivate::impl(copy));
            QVERIFY(copy.identifier().isEmpty());
        }
        QCOMPARE(first, 1);
        QCOMPARE(second, 1);
    }

    void testIdentityAndSecurity_data()
    {
        QTest::addColumn<int>("capabilities");
        QTest::addColumn<bool>("secure");

        QTest::newRow("none") << 0 << false;
        QTest::newRow("secure") << int(AbstractBackend::SecureTransport) << true;
        // Other capabilities must not make a backend secure.
        QTest::newRow("paging only") << (AbstractBackend::NextJourneyPaging | AbstractBackend::PreviousJourneyPaging)
                                     << false;
        // 0x3f is binary 111111, so several flags are set at once and the secure one has to be
        // picked out of them.
        QTest::newRow("all") << 0x3f << true;
    }

    void testIdentityAndSecurity()
    {
        QFETCH(int, capabilities);
        QFETCH(bool, secure);

        int destroyed = 0;
        auto impl = std::make_unique<CountingBackend>(&destroyed, capabilities);
        // Has to happen before the move below, which leaves impl null.
        impl->setBackendId(QStringLiteral("de_by_test"));
        const auto b = backendWith(std::move(impl));
        QCOMPARE(b.identifier(), QStringLiteral("de_by_test"));
        QCOMPARE(b.isSecure(), secure);
        QCOMPARE(Backend::staticMetaObject.property(Backend::staticMetaObject.indexOfProperty("isSecure"))
                     .readOnGadget(&b)
                     .toBool(),
                 secure);
    }

    void testFromJsonNames_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");

        // The lookup goes from language and country to language to the plain key. For de_CH the
        // name is found as "Name[de_CH]", while the description has no such entry and falls back
        // to "Description[de]". fr_FR matches neither and gets the untranslated values.
        const QByteArray translated = R"({"ZanPlugin": {
            "Name": "Transit", "Name[de]": "Verkehr", "Name[de_CH]": "Verkehr CH",
            "Description": "Public transport", "Description[de]": "Nahverkehr"},
            "name": "top", "description": "top description"})";
        QTest::newRow("de_CH") << translated << u"de_CH"_qs << u"Verkehr CH"_qs << u"Nahverkehr"_qs;
        QTest::newRow("de_DE") << translated << u"de_DE"_qs << u"Verkehr"_qs << u"Nahverkehr"_qs;
        QTest::newRow("fr_FR") << translated << u"fr_FR"_qs << u"Transit"_qs << u"Public transport"_qs;
        // A ZanPlugin object with neither name nor description does not count, so the top-level
        // values are used.
        QTest::newRow("top-level fallback")
            << QByteArray(R"({"ZanPlugin": {"Icon": "x"}, "name": "top", "description": "top description"})") << u"C"_qs
            << u"top"_qs << u"top description"_qs;
        QTest::newRow("no ZanPlugin") << QByteArray(R"({"name": "top"})") << u"C"_qs << u"top"_qs << QString();
        // One translated value is enough to keep the top-level ones out.
        QTest::newRow("description only")
            << QByteArray(R"({"ZanPlugin": {"Description": "d"}, "name": "top", "description": "top description"})")
            << u"C"_qs << QString() << u"d"_qs;
        QTest::newRow("nothing") << QByteArray("{}") << u"C"_qs << QString() << QString();
    }

    void testFromJsonNames()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, locale);
        QFETCH(QString, name);
        QFETCH(QString, description);

        // Set before fromJson(), so that parsing and the getters below both run under the locale
        // of the row.
        QLocale::setDefault(QLocale(locale));
        const auto b = BackendPrivate::fromJson(object(json));
        QCOMPARE(b.name(), name);
        QCOMPARE(b.description(), description);
        // JSON alone creates no backend object, and the identifier stays empty with it.
        QVERIFY(!BackendPrivate::impl(b));
        QVERIFY(b.identifier().isEmpty());
    }

    // The "tier" column is what is asked for, "type" what the returned area reports. They differ
    // where the tier has no data, as the answer is then an empty area of type Any.
    void testFromJsonCoverage_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("tier");
        QTest::addColumn<QStringList>("regions");
        QTest::addColumn<int>("type");

        QTest::newRow("realtime") << allTiers << int(CoverageArea::Realtime) << QStringList {u"AT"_qs, u"DE-BY"_qs}
                                  << int(CoverageArea::Realtime);
        QTest::newRow("regular") << allTiers << int(CoverageArea::Regular) << QStringList {u"DE"_qs}
                                 << int(CoverageArea::Regular);
        QTest::newRow("any") << allTiers << int(CoverageArea::Any) << QStringList {u"UN"_qs} << int(CoverageArea::Any);

        // An empty object for a tier is treated like a missing one, and it does not affect the
        // tier next to it.
        const QByteArray partial = R"({"coverage": {"realtimeCoverage": {}, "regularCoverage": {"region": ["CH"]}}})";
        QTest::newRow("empty realtime") << partial << int(CoverageArea::Realtime) << QStringList()
                                        << int(CoverageArea::Any);
        QTest::newRow("partial regular") << partial << int(CoverageArea::Regular) << QStringList {u"CH"_qs}
                                         << int(CoverageArea::Regular);
        QTest::newRow("missing any") << partial << int(CoverageArea::Any) << QStringList() << int(CoverageArea::Any);
        QTest::newRow("no coverage") << QByteArray(R"({"name": "x"})") << int(CoverageArea::Regular) << QStringList()
                                     << int(CoverageArea::Any);
        // An array in place of the object counts as no coverage.
        QTest::newRow("coverage not an object") << QByteArray(R"({"coverage": ["DE"]})") << int(CoverageArea::Regular)
                                                << QStringList() << int(CoverageArea::Any);
        // Only the three tier keys count.
        QTest::newRow("unknown tier") << QByteArray(R"({"coverage": {"fullCoverage": {"region": ["DE"]}}})")
                                      << int(CoverageArea::Any) << QStringList() << int(CoverageArea::Any);
    }

    void testFromJsonCoverage()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, tier);
        QFETCH(QStringList, regions);
        QFETCH(int, type);

        // The result is kept as a copy, so it stays valid after the temporary Backend is gone.
        const auto area = BackendPrivate::fromJson(object(json)).coverageArea(static_cast<CoverageArea::Type>(tier));
        QCOMPARE(area.regions(), regions);
        QCOMPARE(int(area.type()), type);
        QCOMPARE(area.isEmpty(), regions.isEmpty());
    }

    // Values that match no tier, on both sides of the valid range. They have to give an empty area
    // instead of reading past the stored ones.
    void testCoverageAreaOutOfRange_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("-1") << -1;
        QTest::newRow("3") << 3;
        QTest::newRow("large") << 1000;
    }

    void testCoverageAreaOutOfRange()
    {
        QFETCH(int, type);
        // All three tiers have data here, so an empty answer can only come from the invalid value.
        const auto b = BackendPrivate::fromJson(object(allTiers));
        const auto area = b.coverageArea(static_cast<CoverageArea::Type>(type));
        QVERIFY(area.isEmpty());
        QCOMPARE(area.type(), CoverageArea::Any);
        // The regular tier has a company code, which would show up here if the request fell
        // through to it.
        QVERIFY(area.uicCompanyCodes().isEmpty());
    }
};

VELMORA_TEST_MAIN(BackendTest)

#include "tst_backend.moc"
