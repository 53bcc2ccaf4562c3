/*
 * Exercises the Line value type: merging two lines, deciding whether two describe the same line,
 * attaching table entries, finding logo files and converting to and from JSON. The data-driven
 * tests describe their inputs and expected results as LineData rows, which makeLine() turns into
 * real lines just before the call under test. Table entries come from LineMetaData::find() for
 * Berlin and Munich, and testFixture() pins the properties of them that other tests build on. Two
 * things are shared between tests: the asset cache directory on disk and the AssetRepository
 * instance. init() therefore deletes the two logo files and checks that no repository is alive
 * before a test starts.
 */
#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <assetrepository.h>
#include <line.h>
#include <linemetadata.h>
#include <location.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;
using namespace Velmora;
using namespace Velmora::Test;

namespace {
constexpr float BerlinLatitude = 52.5219f;
constexpr float BerlinLongitude = 13.4132f;

// These have to equal the last path segment of the URLs in the M4 table entry, because
// placeAsset() writes cache files under these names and the line looks for them there.
// testFixture() compares the two. The spaces are deliberate test material too: they must appear as
// %20 in the logo URL.
const QString M4LogoFile = u"Berlin Tram M4.svg"_s;
const QString M4ModeLogoFile = u"Tram-Logo.svg"_s;
const QByteArray svgBody("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"/>");

// Plain values for one line, used both as input and as expectation. A null string or an invalid
// colour means "not set". There is no field for a table handle, so tests that need one attach it
// separately.
struct LineData
{
    // Every argument has a default, so a row can stop after the last field it cares about, and
    // LineData {} describes an untouched line. The default mode is Unknown.
    LineData(Line::Mode mode = Line::Unknown, const QString &name = {}, const QString &modeString = {},
             const QColor &color = {}, const QColor &textColor = {}, const QString &operatorName = {})
        : mode(mode)
        , name(name)
        , modeString(modeString)
        , color(color)
        , textColor(textColor)
        , operatorName(operatorName)
    { }

    Line::Mode mode;
    QString name;
    QString modeString;
    QColor color;
    QColor textColor;
    QString operatorName;
};

// Leaves the metadata handle null, so colour() and icon checks on the result start from the line's
// own fields until a test calls setMetaData() or applyMetaData().
Line makeLine(const LineData &data)
{
    Line line;
    line.setMode(data.mode);
    line.setName(data.name);
    line.setModeString(data.modeString);
    line.setColor(data.color);
    line.setTextColor(data.textColor);
    line.setOperatorName(data.operatorName);
    return line;
}

Location berlin()
{
    Location loc;
    loc.setCoordinate(BerlinLatitude, BerlinLongitude);
    return loc;
}

// Queries the table directly rather than through applyMetaData(), so a test can attach this entry,
// or compare with it, without depending on the method it is testing.
LineMetaData m4MetaData()
{
    return LineMetaData::find(BerlinLatitude, BerlinLongitude, u"M4"_s, Line::Tramway);
}

// Serves as the "earlier handle" in testApplyMetaData(). Its name and mode differ from those of
// the Berlin entries expected there, so a kept handle can be told from a replaced one.
LineMetaData munichU6MetaData()
{
    return LineMetaData::find(48.1372, 11.5756, u"U6"_s, Line::Metro);
}

/** JSON text written with single quotes, which keeps the expected forms readable. */
QByteArray json(const char *text)
{
    // Every single quote is replaced, so the text passed in cannot contain an apostrophe as data.
    return QByteArray(text).replace('\'', '"');
}

// QJsonObject keeps its keys sorted, so the text is the same however the object was filled.
// Expected strings must list their keys alphabetically and contain no extra whitespace.
QByteArray compact(const QJsonObject &obj)
{
    return QJsonDocument(obj).toJson(QJsonDocument::Compact);
}

/** Writes @p content into the asset cache under @p fileName; a null array removes the file. */
void placeAsset(const QString &fileName, const QByteArray &content)
{
    // The name is appended without a separator, so this relies on cacheDirectory() ending in a
    // slash.
    const QString path = AssetRepository::cacheDirectory() + fileName;
    // The result is ignored because a file that is not there is already the wanted state.
    QFile::remove(path);
    // isNull() and not isEmpty(): QByteArray("") is empty but not null, so it goes on to create a
    // zero-byte file, which the "failure markers" row of testLogo_data() needs.
    if (content.isNull()) {
        return;
    }
    QDir().mkpath(AssetRepository::cacheDirectory());
    QFile f(path);
    QVERIFY(f.open(QFile::WriteOnly));
    // The QFile destructor closes and flushes the file on return, so the caller can look it up
    // straight away.
    f.write(content);
}

QString assetUrl(const QString &fileName)
{
    // FullyEncoded turns the spaces into %20, matching the form that Line::logo() and
    // Line::modeLogo() return; the default formatting would leave them as spaces.
    return QUrl::fromLocalFile(AssetRepository::cacheDirectory() + fileName).toString(QUrl::FullyEncoded);
}
} // namespace

// Lets LineData be used as a test data column. The macro must stand at global scope, hence its
// place after the anonymous namespace.
Q_DECLARE_METATYPE(LineData)

class LineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test function and again before each data row, so files written
    // by one row of testLogo() cannot leak into the next. The last check catches a repository left
    // over from an earlier test, which would make downloads possible where a test expects none.
    void init()
    {
        placeAsset(M4LogoFile, QByteArray());
        placeAsset(M4ModeLogoFile, QByteArray());
        QVERIFY(!AssetRepository::instance());
    }

    // Guards the assumptions about the table. If an entry changes, this fails with a direct
    // message instead of leaving puzzling failures in the merge, logo and download tests.
    void testFixture()
    {
        QCOMPARE(m4MetaData().name(), u"M4"_s);
        QCOMPARE(m4MetaData().logoUrl().fileName(), M4LogoFile);
        QCOMPARE(m4MetaData().modeLogoUrl().fileName(), M4ModeLogoFile);
        QCOMPARE(munichU6MetaData().name(), u"U6"_s);
        QVERIFY(munichU6MetaData().color() != m4MetaData().color());
    }

    void testModeIconResources()
    {
        // Every mode other than Unknown points at an icon that is actually embedded.
        const QString prefix = u"qrc:///org.zanthe.velmora/assets/images/"_s;
        // Walks the enum as integers, which relies on Air being the first and AerialLift the last
        // mode after Unknown, without gaps. A mode added after AerialLift is not covered until
        // this bound is moved.
        for (int mode = Line::Air; mode <= Line::AerialLift; ++mode) {
            const QString icon = Line::modeIconName(static_cast<Line::Mode>(mode));
            // Has to come before mid() below, which cuts off prefix.size() characters whatever
            // they are.
            QVERIFY2(icon.startsWith(prefix), qPrintable(icon));
            // QFile does not understand qrc: URLs, so the URL prefix is swapped for the equivalent
            // ":/" resource path and the rest of the name is kept.
            const QString file = u":/org.zanthe.velmora/assets/images/"_s + icon.mid(prefix.size());
            QVERIFY2(QFile::exists(file), qPrintable(file));
        }
    }

    void testMerge_data()
    {
        QTest::addColumn<LineData>("lhs");
        QTest::addColumn<LineData>("rhs");
        QTest::addColumn<LineData>("expected");

        // The colours are chosen so that one criterion at a time decides. Grey has saturation 0;
        // dark red and red are both fully saturated with hue 0 and differ in brightness (0x80
        // against 0xff); red, green and blue are equally saturated and bright, with hues 0, 120
        // and 240.
        const QColor grey(0x80, 0x80, 0x80);
        const QColor darkRed(0x80, 0, 0);
        const QColor red(0xff, 0, 0);
        const QColor green(0, 0xff, 0);
        const QColor blue(0, 0, 0xff);
        const QColor white(Qt::white);
        const QColor black(Qt::black);

        // Names and product names.
        QTest::newRow("product prefix removed")
            << LineData {Line::Bus, u"Bus 100"_s, u"Bus"_s} << LineData {Line::Bus, u"100"_s}
            << LineData {Line::Bus, u"100"_s, u"Bus"_s};
        QTest::newRow("product prefix removed, reversed")
            << LineData {Line::Bus, u"100"_s} << LineData {Line::Bus, u"Bus 100"_s, u"Bus"_s}
            << LineData {Line::Bus, u"100"_s, u"Bus"_s};
        // The prefix and the product name sit on different sides here: lhs has the prefixed name
        // and no product, rhs supplies the product. Case differs as well, yet the result is the
        // bare number with the product spelled as rhs has it.
        QTest::newRow("product prefix ignoring case") << LineData {Line::LongDistanceTrain, u"ice 123"_s}
                                                      << LineData {Line::LongDistanceTrain, u"123"_s, u"ICE"_s}
                                                      << LineData {Line::LongDistanceTrain, u"123"_s, u"ICE"_s};
        // Length decides, 8 characters against 3, even though lhs already has a product name.
        QTest::newRow("longer product name wins")
            << LineData {Line::Bus, u"100"_s, u"Bus"_s} << LineData {Line::Bus, u"100"_s, u"Stadtbus"_s}
            << LineData {Line::Bus, u"100"_s, u"Stadtbus"_s};
        QTest::newRow("without product the name is trimmed")
            << LineData {Line::Bus, u" 100 "_s} << LineData {Line::Bus, u"100"_s} << LineData {Line::Bus, u"100"_s};
        // Stripping the product from this name would leave nothing, so the name stays "Bus".
        QTest::newRow("name equal to the product is kept")
            << LineData {Line::Bus, u"Bus"_s, u"Bus"_s} << LineData {Line::Bus, u"Bus"_s}
            << LineData {Line::Bus, u"Bus"_s, u"Bus"_s};
        // testMerge() also compares isNull() for this row's sake, as a merge that returned an
        // empty string would otherwise pass.
        QTest::newRow("no names stay null") << LineData {Line::Bus} << LineData {Line::Bus} << LineData {Line::Bus};

        // Colours: the more saturated, then the brighter, then the greater hue; lhs on a tie.
        QTest::newRow("colour only rhs") << LineData {Line::Bus, u"1"_s, {}, {}}
                                         << LineData {Line::Bus, u"1"_s, {}, red}
                                         << LineData {Line::Bus, u"1"_s, {}, red};
        QTest::newRow("colour only lhs") << LineData {Line::Bus, u"1"_s, {}, red}
                                         << LineData {Line::Bus, u"1"_s, {}, {}}
                                         << LineData {Line::Bus, u"1"_s, {}, red};
        QTest::newRow("saturation over grey")
            << LineData {Line::Bus, u"1"_s, {}, grey} << LineData {Line::Bus, u"1"_s, {}, blue}
            << LineData {Line::Bus, u"1"_s, {}, blue};
        QTest::newRow("saturation over grey, reversed")
            << LineData {Line::Bus, u"1"_s, {}, blue} << LineData {Line::Bus, u"1"_s, {}, grey}
            << LineData {Line::Bus, u"1"_s, {}, blue};
        QTest::newRow("brighter at equal saturation")
            << LineData {Line::Bus, u"1"_s, {}, darkRed} << LineData {Line::Bus, u"1"_s, {}, red}
            << LineData {Line::Bus, u"1"_s, {}, red};
        QTest::newRow("brighter at equal saturation, reversed")
            << LineData {Line::Bus, u"1"_s, {}, red} << LineData {Line::Bus, u"1"_s, {}, darkRed}
            << LineData {Line::Bus, u"1"_s, {}, red};
        // Saturation and brightness are equal, so hue decides: green at 120 beats red at 0.
        QTest::newRow("greater hue last")
            << LineData {Line::Bus, u"1"_s, {}, red} << LineData {Line::Bus, u"1"_s, {}, green}
            << LineData {Line::Bus, u"1"_s, {}, green};
        QTest::newRow("greater hue last, reversed")
            << LineData {Line::Bus, u"1"_s, {}, green} << LineData {Line::Bus, u"1"_s, {}, red}
            << LineData {Line::Bus, u"1"_s, {}, green};

        // Text colour: lhs unless it has none.
        QTest::newRow("text colour from rhs")
            << LineData {Line::Bus, u"1"_s, {}, {}, {}} << LineData {Line::Bus, u"1"_s, {}, {}, white}
            << LineData {Line::Bus, u"1"_s, {}, {}, white};
        // Unlike the line colour, text colours are not ranked: black on lhs stays although white
        // is brighter.
        QTest::newRow("text colour of lhs kept")
            << LineData {Line::Bus, u"1"_s, {}, {}, black} << LineData {Line::Bus, u"1"_s, {}, {}, white}
            << LineData {Line::Bus, u"1"_s, {}, {}, black};

        // Modes.
        QTest::newRow("unknown takes rhs")
            << LineData {Line::Unknown, u"1"_s} << LineData {Line::Bus, u"1"_s} << LineData {Line::Bus, u"1"_s};
        QTest::newRow("unknown rhs keeps lhs")
            << LineData {Line::Bus, u"1"_s} << LineData {Line::Unknown, u"1"_s} << LineData {Line::Bus, u"1"_s};
        // Train acts as the general form of the more specific train modes, so the specific one
        // wins from either side. The next two rows cover the swapped order and a Train that meets
        // Unknown, which gives way.
        QTest::newRow("train refined") << LineData {Line::Train, u"1"_s} << LineData {Line::LongDistanceTrain, u"1"_s}
                                       << LineData {Line::LongDistanceTrain, u"1"_s};
        QTest::newRow("refined train kept")
            << LineData {Line::LongDistanceTrain, u"1"_s} << LineData {Line::Train, u"1"_s}
            << LineData {Line::LongDistanceTrain, u"1"_s};
        QTest::newRow("train with unknown stays train")
            << LineData {Line::Train, u"1"_s} << LineData {Line::Unknown, u"1"_s} << LineData {Line::Train, u"1"_s};
        // Neither mode is Unknown or plain Train, so there is nothing to refine and lhs decides.
        QTest::newRow("other modes keep lhs")
            << LineData {Line::Tramway, u"1"_s} << LineData {Line::Metro, u"1"_s} << LineData {Line::Tramway, u"1"_s};

        // Operator.
        QTest::newRow("longer operator") << LineData {Line::Bus, u"1"_s, {}, {}, {}, u"DB"_s}
                                         << LineData {Line::Bus, u"1"_s, {}, {}, {}, u"DB Regio"_s}
                                         << LineData {Line::Bus, u"1"_s, {}, {}, {}, u"DB Regio"_s};
        QTest::newRow("longer operator, reversed") << LineData {Line::Bus, u"1"_s, {}, {}, {}, u"DB Regio"_s}
                                                   << LineData {Line::Bus, u"1"_s, {}, {}, {}, u"DB"_s}
                                                   << LineData {Line::Bus, u"1"_s, {}, {}, {}, u"DB Regio"_s};
    }

    void testMerge()
    {
        QFETCH(LineData, lhs);
        QFETCH(LineData, rhs);
        QFETCH(LineData, expected);

        const Line l = makeLine(lhs);
        const Line r = makeLine(rhs);
        const Line merged = Line::merge(l, r);
        QCOMPARE(merged.name(), expected.name);
        // QString compares null and empty as equal, so the comparison above cannot tell them
        // apart; this one does.
        QCOMPARE(merged.name().isNull(), expected.name.isNull());
        QCOMPARE(merged.modeString(), expected.modeString);
        QCOMPARE(merged.color(), expected.color);
        QCOMPARE(merged.textColor(), expected.textColor);
        QCOMPARE(merged.mode(), expected.mode);
        QCOMPARE(merged.operatorName(), expected.operatorName);

        // The inputs are untouched.
        QCOMPARE(l.name(), lhs.name);
        QCOMPARE(l.mode(), lhs.mode);
        QCOMPARE(l.color(), lhs.color);
        QCOMPARE(r.name(), rhs.name);
    }

    void testMergeTableColours()
    {
        // rhs's table colour competes like a backend colour and ends up stored in the result.
        Line lhs = makeLine({Line::Tramway, u"M4"_s, {}, QColor(0x80, 0x80, 0x80)});
        Line rhs = makeLine({Line::Tramway, u"M4"_s});
        rhs.setMetaData(m4MetaData());
        // The own colour of lhs is grey with saturation 0, and rhs has a colour solely through its
        // table entry, so the red from the table wins. The result takes its handle from lhs, which
        // has none, so the red must have been copied into the colour field itself.
        Line merged = Line::merge(lhs, rhs);
        QVERIFY(merged.metaData().isNull());
        QCOMPARE(merged.color(), QColor(0xbe, 0x14, 0x14));

        // lhs's table handle is kept, and with it its colour and logos.
        lhs.setMetaData(m4MetaData());
        // Pure blue is more saturated than both the table red and the grey stored in lhs, so it
        // wins the colour comparison. It stays hidden, though, because the handle kept from lhs
        // overrides the stored colour.
        rhs = makeLine({Line::Tramway, u"M4"_s, {}, QColor(0, 0, 0xff)});
        merged = Line::merge(lhs, rhs);
        QVERIFY(!merged.metaData().isNull());
        QCOMPARE(merged.metaData().name(), u"M4"_s);
        QCOMPARE(merged.color(), QColor(0xbe, 0x14, 0x14));
        // Dropping the handle uncovers the stored colour and shows that the merge did pick blue.
        merged.setMetaData(LineMetaData());
        QCOMPARE(merged.color(), QColor(0, 0, 0xff));
    }

    void testIsSame_data()
    {
        QTest::addColumn<LineData>("lhs");
        QTest::addColumn<LineData>("rhs");
        QTest::addColumn<bool>("same");

        QTest::newRow("S1 rapid transit and train")
            << LineData {Line::RapidTransit, u"S1"_s} << LineData {Line::Train, u"S1"_s} << true;
        // Train and RapidTransit are compatible in both orders. The rows below show the limit of
        // that: Train does not match Metro.
        QTest::newRow("S1 train and rapid transit")
            << LineData {Line::Train, u"S1"_s} << LineData {Line::RapidTransit, u"S1"_s} << true;
        QTest::newRow("S1 metro and bus") << LineData {Line::Metro, u"S1"_s} << LineData {Line::Bus, u"S1"_s} << false;
        QTest::newRow("train and metro") << LineData {Line::Train, u"S1"_s} << LineData {Line::Metro, u"S1"_s} << false;
        QTest::newRow("unknown mode") << LineData {Line::Unknown, u"U6"_s} << LineData {Line::Metro, u"U6"_s} << true;
        QTest::newRow("spelled apart") << LineData {Line::Metro, u"U6"_s} << LineData {Line::Metro, u"U 6"_s} << true;
        // "S1" is a prefix of "S12", so a mere prefix comparison would wrongly join the two.
        QTest::newRow("different numbers")
            << LineData {Line::RapidTransit, u"S1"_s} << LineData {Line::RapidTransit, u"S12"_s} << false;
        QTest::newRow("bus prefix") << LineData {Line::Bus, u"Bus 100"_s} << LineData {Line::Bus, u"100"_s} << true;
        // An additional word between the product and the number does not make it another line.
        QTest::newRow("inserted word") << LineData {Line::Tramway, u"Tram 4"_s}
                                       << LineData {Line::Tramway, u"Tram Night 4"_s} << true;
        // One side splits product and number while the other has both in its name, so the match
        // needs the full name, product plus name, of the side that splits them. The next row swaps
        // the sides.
        QTest::newRow("lhs full name") << LineData {Line::LongDistanceTrain, u"123"_s, u"ICE"_s}
                                       << LineData {Line::LongDistanceTrain, u"ICE 123"_s} << true;
        QTest::newRow("rhs full name") << LineData {Line::LongDistanceTrain, u"ICE 123"_s}
                                       << LineData {Line::LongDistanceTrain, u"123"_s, u"ICE"_s} << true;
        // Neither plain name matches the other side, only the two full names ('IC E1' and 'ICE 1') do.
        QTest::newRow("both full names") << LineData {Line::Train, u"E1"_s, u"IC"_s}
                                         << LineData {Line::Train, u"1"_s, u"ICE"_s} << true;
        // An equal product name on both sides must not outweigh differing numbers.
        QTest::newRow("product does not make different lines the same")
            << LineData {Line::LongDistanceTrain, u"123"_s, u"ICE"_s}
            << LineData {Line::LongDistanceTrain, u"124"_s, u"ICE"_s} << false;
        QTest::newRow("same name, incompatible modes")
            << LineData {Line::Tramway, u"M4"_s} << LineData {Line::Bus, u"M4"_s} << false;
    }

    void testIsSame()
    {
        QFETCH(LineData, lhs);
        QFETCH(LineData, rhs);
        QFETCH(bool, same);
        QCOMPARE(Line::isSame(makeLine(lhs), makeLine(rhs)), same);
    }

    // entryName and entryMode describe the handle expected after the call; an empty entryName
    // means that there is none. With earlierHandle the line starts out with the Munich U6 entry,
    // so rows expecting U6 and Metro are those where the call must leave the handle alone.
    void testApplyMetaData_data()
    {
        QTest::addColumn<Location>("location");
        QTest::addColumn<LineData>("line");
        QTest::addColumn<bool>("earlierHandle");
        QTest::addColumn<QString>("entryName");
        QTest::addColumn<Line::Mode>("entryMode");

        // Latitude and longitude 0 form a valid position where the table has nothing, while the
        // second location has a name but no position. The outcomes differ: a lookup that finds
        // nothing clears an earlier handle, whereas a lookup that cannot be made keeps it.
        Location nowhere;
        nowhere.setCoordinate(0.0f, 0.0f);
        Location noCoordinate;
        noCoordinate.setName(u"Alexanderplatz"_s);

        QTest::newRow("M4 tram") << berlin() << LineData {Line::Tramway, u"M4"_s, {}, QColor(0, 0xff, 0)} << false
                                 << u"M4"_s << Line::Tramway;
        QTest::newRow("M4 replaces an earlier handle")
            << berlin() << LineData {Line::Tramway, u"M4"_s} << true << u"M4"_s << Line::Tramway;
        QTest::newRow("S5 replaces an earlier handle")
            << berlin() << LineData {Line::RapidTransit, u"S5"_s} << true << u"S5"_s << Line::RapidTransit;
        // The metro entry matches a tram query; the line keeps the mode it was given.
        QTest::newRow("U2 as tram") << berlin() << LineData {Line::Tramway, u"U2"_s} << false << u"U2"_s << Line::Metro;
        QTest::newRow("S5 train") << berlin() << LineData {Line::Train, u"S5"_s} << false << u"S5"_s
                                  << Line::RapidTransit;
        // The M4 entry is a tram and a bus query does not reach it, so the earlier handle is
        // cleared as for a place without entries.
        QTest::newRow("M4 bus matches nothing")
            << berlin() << LineData {Line::Bus, u"M4"_s} << true << QString() << Line::Unknown;
        QTest::newRow("nothing there clears")
            << nowhere << LineData {Line::Tramway, u"M4"_s} << true << QString() << Line::Unknown;
        QTest::newRow("no coordinate keeps the handle")
            << noCoordinate << LineData {Line::Tramway, u"M4"_s} << true << u"U6"_s << Line::Metro;
        QTest::newRow("no name keeps the handle")
            << berlin() << LineData {Line::Tramway, QString()} << true << u"U6"_s << Line::Metro;
        QTest::newRow("empty name keeps the handle")
            << berlin() << LineData {Line::Tramway, u""_s} << true << u"U6"_s << Line::Metro;
        QTest::newRow("no name, no handle")
            << berlin() << LineData {Line::Tramway, QString()} << false << QString() << Line::Unknown;
    }

    void testApplyMetaData()
    {
        QFETCH(Location, location);
        QFETCH(LineData, line);
        QFETCH(bool, earlierHandle);
        QFETCH(QString, entryName);
        QFETCH(Line::Mode, entryMode);

        // The line is built anew on each pass, so the second one does not start with the handle
        // set by the first.
        for (const bool download : {false, true}) {
            // No Manager, hence no asset repository: downloading has nowhere to go and must not crash.
            Line l = makeLine(line);
            if (earlierHandle) {
                l.setMetaData(munichU6MetaData());
            }
            // Taken after the earlier handle is attached, so the final check can tell whether
            // applyMetaData() changed data shared with this copy.
            const Line before = l;
            l.applyMetaData(location, download);

            QCOMPARE(l.metaData().isNull(), entryName.isEmpty());
            if (!entryName.isEmpty()) {
                QCOMPARE(l.metaData().name(), entryName);
            }
            // A null handle reports Unknown, so this also holds in the rows where no entry is
            // expected.
            QCOMPARE(l.metaData().mode(), entryMode);
            QCOMPARE(l.name(), line.name);
            QCOMPARE(l.mode(), line.mode);
            // Nothing is downloaded, so no logo shows up.
            QVERIFY(!l.hasLogo());
            QVERIFY(!l.hasModeLogo());
            // The fallback icon follows the line's own mode, not the entry's: in the "U2 as tram"
            // row the entry is Metro but the icon is the tram one.
            QCOMPARE(l.iconName(), Line::modeIconName(line.mode));
            // The copy taken before is not affected.
            QCOMPARE(before.metaData().isNull(), !earlierHandle);
        }
    }

    void testApplyMetaDataColour()
    {
        // The green differs from the table's red, so the checks can tell which source color()
        // reads from: the table while a handle is set, the line's own field once it is removed.
        Line line = makeLine({Line::Tramway, u"M4"_s, {}, QColor(0, 0xff, 0), QColor(Qt::white)});
        line.applyMetaData(berlin(), false);
        QCOMPARE(line.color(), QColor(0xbe, 0x14, 0x14));
        QVERIFY(line.hasColor());
        QCOMPARE(line.textColor(), QColor(Qt::white));
        QCOMPARE(line.mode(), Line::Tramway);

        // The backend's colour is still there underneath.
        line.setMetaData(LineMetaData());
        QCOMPARE(line.color(), QColor(0, 0xff, 0));
    }

    void testApplyMetaDataDownload()
    {
        // Declaration order matters in this test: the network manager points to the server and the
        // repository's provider captures the manager, so they must be destroyed in reverse order.
        HttpServer server;
        QVERIFY(server.isListening());
        // The single route serves both logo requests; the non-empty body is what later makes the
        // cached files count as logos.
        server.addRoute(HttpRoute::get(QString()), HttpResponse(200, svgBody, "image/svg+xml"));
        RedirectingNetworkAccessManager nam(&server);
        // Requests to this host alone are allowed. The refusedUrls() check further down confirms
        // that the mode logo did not need another one.
        nam.allowHost(m4MetaData().logoUrl().host());

        {
            // A repository without network access refuses downloads; nothing breaks.
            AssetRepository repository;
            Line line = makeLine({Line::Tramway, u"M4"_s});
            line.applyMetaData(berlin(), true);
            QVERIFY(repository.isQueueEmpty());
            QVERIFY(!line.metaData().isNull());
        }
        QVERIFY(!AssetRepository::instance());

        AssetRepository repository;
        repository.setNetworkAccessManagerProvider([&nam]() { return &nam; });
        // Created before anything is requested, so that no emission is missed.
        QSignalSpy finished(&repository, &AssetRepository::downloadFinished);

        Line line = makeLine({Line::Tramway, u"M4"_s});
        // Without the download flag the call attaches the entry but queues nothing, which gives
        // the baseline for the request counts below.
        line.applyMetaData(berlin(), false);
        QVERIFY(repository.isQueueEmpty());
        QVERIFY(server.requests().isEmpty());

        line.applyMetaData(berlin(), true);
        // The queue is still filled right after the call because the downloads proceed in the
        // event loop, which wait() runs below.
        QVERIFY(!repository.isQueueEmpty());
        QVERIFY(finished.wait());
        // One signal stands for the whole queue: there are two files, and both requests have been
        // made by the time it arrives.
        QCOMPARE(finished.count(), 1);

        const auto requests = server.requests();
        QCOMPARE(requests.size(), 2);
        // The order is fixed: the line's logo is requested first, then the mode logo.
        QCOMPARE(requests[0].originalUrl, m4MetaData().logoUrl());
        QCOMPARE(requests[1].originalUrl, m4MetaData().modeLogoUrl());
        QVERIFY(nam.refusedUrls().isEmpty());

        // The line has not been touched since the downloads were requested, so logos are looked up
        // in the cache when read rather than remembered from applyMetaData().
        QCOMPARE(line.logo(), assetUrl(M4LogoFile));
        QCOMPARE(line.modeLogo(), assetUrl(M4ModeLogoFile));
        QCOMPARE(line.iconName(), line.logo());

        // Already downloaded: asking again fetches nothing.
        line.applyMetaData(berlin(), true);
        QVERIFY(repository.isQueueEmpty());
        QCOMPARE(server.requests().size(), 2);
    }

    void testLogo_data()
    {
        QTest::addColumn<QByteArray>("logo");
        QTest::addColumn<QByteArray>("modeLogo");
        QTest::addColumn<bool>("hasLogo");
        QTest::addColumn<bool>("hasModeLogo");

        QTest::newRow("nothing downloaded") << QByteArray() << QByteArray() << false << false;
        QTest::newRow("both") << svgBody << svgBody << true << true;
        QTest::newRow("only the mode logo") << QByteArray() << svgBody << false << true;
        QTest::newRow("only the logo") << svgBody << QByteArray() << true << false;
        // These arrays are empty but not null, so placeAsset() creates zero-byte files. Such a
        // file must not be shown as a logo.
        QTest::newRow("failure markers") << QByteArray("") << QByteArray("") << false << false;
    }

    void testLogo()
    {
        QFETCH(QByteArray, logo);
        QFETCH(QByteArray, modeLogo);
        QFETCH(bool, hasLogo);
        QFETCH(bool, hasModeLogo);

        // No repository exists in this test, so the results below depend on the cached files and
        // the handle alone.
        placeAsset(M4LogoFile, logo);
        placeAsset(M4ModeLogoFile, modeLogo);

        Line line = makeLine({Line::Tramway, u"M4"_s});
        // Without a table entry files in the cache mean nothing.
        QVERIFY(!line.hasLogo());
        QVERIFY(!line.hasModeLogo());
        QCOMPARE(line.iconName(), Line::modeIconName(Line::Tramway));

        line.setMetaData(m4MetaData());
        QCOMPARE(line.hasLogo(), hasLogo);
        QCOMPARE(line.hasModeLogo(), hasModeLogo);
        QCOMPARE(line.logo(), hasLogo ? assetUrl(M4LogoFile) : QString());
        QCOMPARE(line.modeLogo(), hasModeLogo ? assetUrl(M4ModeLogoFile) : QString());
        if (hasLogo) {
            // Fully encoded, so it can be handed on as a URL string.
            QVERIFY(line.logo().startsWith(u"file:///"_s));
            QVERIFY(line.logo().endsWith(u"/Berlin%20Tram%20M4.svg"_s));
        }

        // The order of preference is line logo, mode logo, built-in mode icon. In the "only the
        // mode logo" row, for example, hasLogo is false and hasModeLogo is true, so the mode
        // logo's URL is expected.
        const QString icon = hasLogo ? line.logo() : hasModeLogo ? line.modeLogo() : Line::modeIconName(Line::Tramway);
        QCOMPARE(line.iconName(), icon);

        // The same through the introspectable surface QML reads.
        const QMetaObject &mo = Line::staticMetaObject;
        // Line is a gadget and not a QObject, hence readOnGadget(). A property missing from the
        // meta object would read as an invalid variant; toString() then gives an empty string,
        // which fails the second check because the icon is never empty.
        QCOMPARE(mo.property(mo.indexOfProperty("hasLogo")).readOnGadget(&line).toBool(), hasLogo);
        QCOMPARE(mo.property(mo.indexOfProperty("iconName")).readOnGadget(&line).toString(), icon);
    }

    void testToJson_data()
    {
        QTest::addColumn<LineData>("line");
        QTest::addColumn<bool>("withTableEntry");
        QTest::addColumn<QByteArray>("json");

        QTest::newRow("default") << LineData {} << false << QByteArray("{}");
        QTest::newRow("unknown mode left out") << LineData {Line::Unknown, u"100"_s} << false << json("{'name':'100'}");
        QTest::newRow("everything")
            << LineData {Line::Bus, u"100"_s, u"Bus"_s, QColor(0xff, 0, 0), QColor(0xff, 0xff, 0xff), u"BVG"_s} << false
            << json("{'color':'#ff0000','mode':'Bus','modeString':'Bus','name':'100','operatorName':'BVG','textColor':'"
                    "#ffffff'}");
        // The table colour is what the line shows, so it is what is stored; the handle itself is not.
        QTest::newRow("table colour") << LineData {Line::Tramway, u"M4"_s, {}, QColor(0, 0xff, 0)} << true
                                      << json("{'color':'#be1414','mode':'Tramway','name':'M4'}");
        // An empty name is written out while a null one is omitted, as in the "default" row. That
        // is how the difference survives the round trip that testToJson() checks.
        QTest::newRow("empty name kept") << LineData {Line::Tramway, u""_s} << false
                                         << json("{'mode':'Tramway','name':''}");
    }

    void testToJson()
    {
        QFETCH(LineData, line);
        QFETCH(bool, withTableEntry);
        // This local hides the json() helper for the rest of the function.
        QFETCH(QByteArray, json);

        Line l = makeLine(line);
        if (withTableEntry) {
            l.setMetaData(m4MetaData());
        }
        const QJsonObject obj = Line::toJson(l);
        QCOMPARE(compact(obj), json);

        const Line back = Line::fromJson(obj);
        QVERIFY(back.metaData().isNull());
        QCOMPARE(back.name(), l.name());
        QCOMPARE(back.name().isNull(), l.name().isNull());
        QCOMPARE(back.mode(), l.mode());
        QCOMPARE(back.modeString(), l.modeString());
        // With a table entry, l takes this colour from its handle while back has it as its own
        // stored colour; both must give the same value.
        QCOMPARE(back.color(), l.color());
        QCOMPARE(back.textColor(), l.textColor());
        QCOMPARE(back.operatorName(), l.operatorName());
        // Writing the restored line again must give identical text, so repeated saving and loading
        // does not drift.
        QCOMPARE(compact(Line::toJson(back)), json);
    }

    void testFromJson()
    {
        // Derived keys are not read back; unknown keys are ignored.
        const auto obj = QJsonDocument::fromJson(
                             json("{'name':'S1','mode':'RapidTransit','logo':'file:///x.svg','hasColor':true,'x':1}"))
                             .object();
        const Line line = Line::fromJson(obj);
        QCOMPARE(line.name(), u"S1"_s);
        QCOMPARE(line.mode(), Line::RapidTransit);
        QVERIFY(!line.hasLogo());
        // The input claims hasColor but has no colour, so the answer must come from the colour
        // itself and not from the stored flag.
        QVERIFY(!line.hasColor());

        const Line empty = Line::fromJson(QJsonObject());
        QCOMPARE(empty.mode(), Line::Unknown);
        QVERIFY(empty.name().isNull());
    }
};

// The test class is defined in a source file rather than a header, so the code moc generates for
// Q_OBJECT has to be included after it, as done below.
VELMORA_TEST_MAIN(LineTest)

#include "tst_line.moc"
