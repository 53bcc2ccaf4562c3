/*
 * Tests the lookup of public transport lines by position, name and mode, together with the
 * generated table behind it, the script that generates it and what Line derives from an entry.
 * Expected results come from hand-written rows, from the CSV source read again by a small parser
 * here, and from the raw arrays, which are walked without calling the lookup. A handle points at a
 * content record in the table or in a local variable, so that record must outlive it. The tests
 * share no mutable state and can run in any order.
 */
#include "testmain.h"

#include <line.h>
#include <linemetadata.h>
// The generated table itself, to check its layout independently of the lookup.
#include <linemetadata_data_p.h>

#include <QFile>
#include <QMetaProperty>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Velmora;
using namespace Velmora::LineMetaDataFormat;
using namespace Qt::StringLiterals;

namespace {
constexpr double BerlinLatitude = 52.5219;
constexpr double BerlinLongitude = 13.4132;
// Ends with a slash, so that cutting these 28 characters off a URL path leaves the bare file name.
constexpr auto RedirectPath = "/wiki/Special:Redirect/file/";

// One data row of the CSV file. An empty logo or modeLogo means that the entry has no such image,
// and the colour "none" means no colour. The area limits are in degrees.
struct SourceRow
{
    // Number of the text line in the CSV file, counted from 1 and including comments, so that a
    // failure message leads to the row.
    int line = 0;
    QString name;
    QString mode;
    QString colour;
    QString logo;
    QString modeLogo;
    double latMin = 0, latMax = 0, lonMin = 0, lonMax = 0;
};

// Splits one CSV line in a single pass; quoted tells whether a comma separates fields or belongs
// to the text. A line with n separating commas gives n + 1 fields, so an empty line gives one
// empty field. A quoted field cannot span lines, because the caller splits the file at line feeds
// first.
QStringList splitCsvLine(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // Two quotes inside a quoted field stand for one quote character, and the second is
            // skipped so that it does not end the field: "x""y" becomes x"y. The size check keeps
            // the look-ahead inside the line.
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields.push_back(field.trimmed());
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it and is added here. Trimming also drops the carriage
    // return that a file with CRLF line ends leaves on it.
    fields.push_back(field.trimmed());
    return fields;
}

QString sourceFilePath()
{
    return QFINDTESTDATA("../../lib/resources/line-metadata/lines.csv");
}

// Reads the source file independently of the generator script. An unreadable file and a malformed
// row both give an empty list, which testSourceRows() reports as a failure, so a partly read file
// is not compared with the table.
QList<SourceRow> readSourceRows()
{
    QList<SourceRow> rows;
    QFile f(sourceFilePath());
    if (!f.open(QFile::ReadOnly)) {
        return rows;
    }
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    bool header = true;
    for (int n = 0; n < lines.size(); ++n) {
        const QString &line = lines[n];
        // Skipped lines do not count as the header, so comments may stand above it. n still
        // advances for them, which keeps the reported line numbers right.
        if (line.trimmed().isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (header) {
            header = false;
            continue;
        }
        const QStringList fields = splitCsvLine(line);
        // The tenth field, the source of the data, is counted here but not kept in the row.
        if (fields.size() != 10) {
            qWarning() << "malformed row" << n + 1 << line;
            return {};
        }
        SourceRow row;
        row.line = n + 1;
        row.name = fields[0];
        row.mode = fields[1];
        row.colour = fields[2];
        row.logo = fields[3];
        row.modeLogo = fields[4];
        row.latMin = fields[5].toDouble();
        row.latMax = fields[6].toDouble();
        row.lonMin = fields[7].toDouble();
        row.lonMax = fields[8].toDouble();
        rows.push_back(row);
    }
    return rows;
}

// Looks the key up in the meta-object, so the CSV file has to use the enumerator names of
// Line::Mode, such as RapidTransit. A key that is not found gives Unknown.
Line::Mode modeFromKey(const QString &key)
{
    bool ok = false;
    const int value = QMetaEnum::fromType<Line::Mode>().keyToValue(key.toLatin1().constData(), &ok);
    return ok ? static_cast<Line::Mode>(value) : Line::Unknown;
}

// Turns an image URL back into the file name from the table. An empty URL gives a null string,
// which compares equal to an empty CSV field. A wrong scheme, host or path gives a marked text
// with the whole URL, so that the comparison in the caller fails and shows what came instead.
QString imageFileName(const QUrl &url)
{
    if (url.isEmpty()) {
        return QString();
    }
    if (url.scheme() != "https"_L1 || url.host() != "commons.wikimedia.org"_L1 ||
        !url.path().startsWith(QLatin1String(RedirectPath))) {
        return u"<unexpected URL: "_s + url.toString() + u'>';
    }
    // path() is decoded, so M%C3%BCnchen%20U6.svg comes back as München U6.svg.
    return url.path().mid(int(std::strlen(RedirectPath)));
}

// Reads from the offset to the next NUL, so an offset into the middle of a stored string gives its
// tail. If RB21 is stored at offset 40, offset 42 gives 21.
QString poolString(const char *pool, uint16_t offset)
{
    return QString::fromUtf8(pool + offset);
}
} // namespace

class LineMetaDataTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row holds the four arguments of find() and then the expected entry. With a null
    // foundName, testFind() checks only that nothing was found and does not compare the remaining
    // columns.
    void testFind_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Line::Mode>("mode");
        QTest::addColumn<QString>("foundName"); // null: nothing found
        QTest::addColumn<Line::Mode>("foundMode");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QString>("logo");
        QTest::addColumn<QString>("modeLogo");

        const double lat = BerlinLatitude;
        const double lon = BerlinLongitude;
        QTest::newRow("M4 tram") << lat << lon << u"M4"_s << Line::Tramway << u"M4"_s << Line::Tramway
                                 << QColor(0xbe, 0x14, 0x14) << u"Berlin Tram M4.svg"_s << u"Tram-Logo.svg"_s;
        QTest::newRow("M4 bus") << lat << lon << u"M4"_s << Line::Bus << QString() << Line::Unknown << QColor()
                                << QString() << QString();
        // The request for a bus above finds nothing, but Unknown as the requested mode accepts the
        // tram entry.
        QTest::newRow("M4 unknown mode") << lat << lon << u"M4"_s << Line::Unknown << u"M4"_s << Line::Tramway
                                         << QColor(0xbe, 0x14, 0x14) << u"Berlin Tram M4.svg"_s << u"Tram-Logo.svg"_s;
        // U2 mixes letters and digits, so it may be found under another urban mode. The entry then
        // reports its own mode, Metro, not the requested one.
        QTest::newRow("U2 as tram") << lat << lon << u"U2"_s << Line::Tramway << u"U2"_s << Line::Metro
                                    << QColor(0xe7, 0x53, 0x13) << QString() << QString();
        // Train is a general request: it finds a RapidTransit entry here and the LocalTrain entry
        // RE1 below.
        QTest::newRow("S5 as train") << lat << lon << u"S5"_s << Line::Train << u"S5"_s << Line::RapidTransit
                                     << QColor(0xeb, 0x74, 0x05) << QString() << QString();
        // The space does not prevent the match, and the name that comes back is the spelling of
        // the table.
        QTest::newRow("S 5 spelled apart") << lat << lon << u"S 5"_s << Line::RapidTransit << u"S5"_s
                                           << Line::RapidTransit << QColor(0xeb, 0x74, 0x05) << QString() << QString();
        QTest::newRow("S3 reference colour")
            << lat << lon << u"S3"_s << Line::RapidTransit << u"S3"_s << Line::RapidTransit << QColor(0x00, 0x97, 0xd8)
            << QString() << u"S-Bahn-Logo.svg"_s;
        // Only a mixed name may cross between urban modes; '12' as a metro is another line than tram 12.
        QTest::newRow("tram 12 as metro")
            << lat << lon << u"12"_s << Line::Metro << QString() << Line::Unknown << QColor() << QString() << QString();
        QTest::newRow("tram 12") << lat << lon << u"12"_s << Line::Tramway << u"12"_s << Line::Tramway
                                 << QColor(0x88, 0x70, 0xab) << QString() << QString();
        QTest::newRow("regional line") << lat << lon << u"RE1"_s << Line::Train << u"RE1"_s << Line::LocalTrain
                                       << QColor(0xff, 0x00, 0x00) << QString() << QString();
        // This point is inside the area of RB63 but outside that of the tram M4 in the next row,
        // so the area is a matter of the single entry, not of the city.
        QTest::newRow("regional line outside Berlin")
            << 53.5 << 14.5 << u"RB63"_s << Line::LocalTrain << u"RB63"_s << Line::LocalTrain
            << QColor(0xff, 0xd5, 0x02) << QString() << QString();
        QTest::newRow("Berlin tram outside Berlin") << 53.5 << 14.5 << u"M4"_s << Line::Tramway << QString()
                                                    << Line::Unknown << QColor() << QString() << QString();
        QTest::newRow("unknown name") << lat << lon << u"Bus 100"_s << Line::Bus << QString() << Line::Unknown
                                      << QColor() << QString() << QString();
        QTest::newRow("product prefix") << lat << lon << u"Tram M4"_s << Line::Tramway << QString() << Line::Unknown
                                        << QColor() << QString() << QString();
        QTest::newRow("empty name") << lat << lon << QString() << Line::Unknown << QString() << Line::Unknown
                                    << QColor() << QString() << QString();
        // Name and mode are the same as in the next row, so only the position decides between the
        // two U6 entries.
        QTest::newRow("U6 Munich") << 48.1372 << 11.5756 << u"U6"_s << Line::Metro << u"U6"_s << Line::Metro
                                   << QColor(0x00, 0x5a, 0x96) << u"München U6.svg"_s << u"U-Bahnlogo München.svg"_s;
        QTest::newRow("U6 Berlin") << lat << lon << u"U6"_s << Line::Metro << u"U6"_s << Line::Metro
                                   << QColor(0x6d, 0x61, 0xf2) << QString() << QString();
        QTest::newRow("nowhere") << 0.0 << 0.0 << u"S1"_s << Line::RapidTransit << QString() << Line::Unknown
                                 << QColor() << QString() << QString();
        // This row and the next use the ends of the valid coordinate range, where a position lies
        // on the outermost edges of the grid.
        QTest::newRow("corner of the grid") << -90.0 << -180.0 << u"S1"_s << Line::Unknown << QString() << Line::Unknown
                                            << QColor() << QString() << QString();
        QTest::newRow("other corner") << 90.0 << 180.0 << u"S1"_s << Line::Unknown << QString() << Line::Unknown
                                      << QColor() << QString() << QString();
        // Comparisons with NaN are false, so a range check of the form x < -90 || x > 90 would let
        // it pass. The lookup has to give a null entry for it.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("NaN") << nan << nan << u"S1"_s << Line::Unknown << QString() << Line::Unknown << QColor()
                             << QString() << QString();
        // 412.5219 is the Berlin latitude plus 360, and -346.5868 in the next row is the Berlin
        // longitude minus 360. Wrapping the angles would lead back to Berlin, but a position out
        // of range must find nothing.
        QTest::newRow("latitude out of range") << 412.5219 << lon << u"S1"_s << Line::Unknown << QString()
                                               << Line::Unknown << QColor() << QString() << QString();
        QTest::newRow("longitude out of range") << lat << -346.5868 << u"S1"_s << Line::Unknown << QString()
                                                << Line::Unknown << QColor() << QString() << QString();
        QTest::newRow("infinity") << lat << std::numeric_limits<double>::infinity() << u"S1"_s << Line::Unknown
                                  << QString() << Line::Unknown << QColor() << QString() << QString();
    }

    void testFind()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(QString, name);
        QFETCH(Line::Mode, mode);
        QFETCH(QString, foundName);
        QFETCH(Line::Mode, foundMode);
        QFETCH(QColor, colour);
        QFETCH(QString, logo);
        QFETCH(QString, modeLogo);

        const LineMetaData entry = LineMetaData::find(latitude, longitude, name, mode);
        // QString::isNull() tells null from empty, so rows without a match have to use QString()
        // and not an empty literal.
        QCOMPARE(entry.isNull(), foundName.isNull());
        if (entry.isNull()) {
            return;
        }
        QCOMPARE(entry.name(), foundName);
        QCOMPARE(entry.mode(), foundMode);
        QCOMPARE(entry.color(), colour);
        QCOMPARE(imageFileName(entry.logoUrl()), logo);
        QCOMPARE(imageFileName(entry.modeLogoUrl()), modeLogo);
    }

    // Checks the encoded form of the URL, while imageFileName() sees the decoded path: ü becomes
    // its two UTF-8 bytes, %C3%BC, and the space %20. An entry without an image must give an empty
    // URL, not the redirect address without a file name.
    void testImageUrls()
    {
        const LineMetaData u6 = LineMetaData::find(48.1372, 11.5756, u"U6"_s, Line::Metro);
        QVERIFY(!u6.isNull());
        QVERIFY(u6.logoUrl().isValid());
        QCOMPARE(u6.logoUrl().toString(QUrl::FullyEncoded),
                 "https://commons.wikimedia.org/wiki/Special:Redirect/file/M%C3%BCnchen%20U6.svg"_L1);
        const LineMetaData u2 = LineMetaData::find(BerlinLatitude, BerlinLongitude, u"U2"_s, Line::Metro);
        QVERIFY(!u2.isNull());
        QVERIFY(u2.logoUrl().isEmpty());
        QVERIFY(u2.modeLogoUrl().isEmpty());
    }

    // The accessors of a default-constructed handle have to give empty values, as there is no
    // record to read from.
    void testNullHandle()
    {
        const LineMetaData null;
        QVERIFY(null.isNull());
        QVERIFY(!null.color().isValid());
        QCOMPARE(null.mode(), Line::Unknown);
        QVERIFY(null.logoUrl().isEmpty());
        QVERIFY(null.modeLogoUrl().isEmpty());
        QVERIFY(null.name().isEmpty());

        // A handle is one pointer, copied as such, and travels through QVariant.
        static_assert(sizeof(LineMetaData) == sizeof(void *));
        const LineMetaData m4 = LineMetaData::find(BerlinLatitude, BerlinLongitude, u"M4"_s, Line::Tramway);
        const QVariant v = QVariant::fromValue(m4);
        QCOMPARE(v.value<LineMetaData>().name(), u"M4"_s);
        QCOMPARE(v.value<LineMetaData>().color(), m4.color());
    }

    // Works on a changed copy of the first table record. The handles take the address of content
    // and are made anew after each change.
    void testNoColour()
    {
        // Red 1 and green 1 mean "no colour", whatever blue holds.
        LineMetaDataContent content = LineMetaDataTable::contents[0];
        content.red = 1;
        content.green = 1;
        content.blue = 7;
        QVERIFY(!LineMetaData(&content).color().isValid());
        content.green = 2;
        QCOMPARE(LineMetaData(&content).color(), QColor(1, 2, 7));

        // The high mode indices mean Unknown.
        content.nameAndMode[1] |= 0xE0;
        QCOMPARE(LineMetaData(&content).mode(), Line::Unknown);
    }

    // Every row of the source file is found everywhere inside its area, with the facts of the row.
    void testSourceRows()
    {
        const QList<SourceRow> rows = readSourceRows();
        QVERIFY2(!rows.isEmpty(), qPrintable(u"cannot read "_s + sourceFilePath()));
        // Each row must give one content record: the generator neither merges nor drops rows.
        QCOMPARE(rows.size(), int(LineMetaDataTable::contentCount));
        for (const SourceRow &row : rows) {
            const Line::Mode mode = modeFromKey(row.mode);
            const double latMid = (row.latMin + row.latMax) / 2;
            const double lonMid = (row.lonMin + row.lonMax) / 2;
            // Keeps the corner points just inside the area, as a point exactly on an edge could be
            // rounded to the outside. With latMin 52.3 the lookup gets 52.300001.
            const double eps = 1e-6;
            const std::pair<double, double> points[] = {
                {latMid, lonMid},
                {row.latMin + eps, row.lonMin + eps},
                {row.latMin + eps, row.lonMax - eps},
                {row.latMax - eps, row.lonMin + eps},
                {row.latMax - eps, row.lonMax - eps},
            };
            for (const auto &[lat, lon] : points) {
                // number() writes six significant digits, so 52.300001 shows as 52.3 in a failure
                // message.
                const QByteArray where = "line " + QByteArray::number(row.line) + " (" + row.name.toUtf8() + ") at " +
                    QByteArray::number(lat) + "," + QByteArray::number(lon);
                const LineMetaData entry = LineMetaData::find(lat, lon, row.name, mode);
                QVERIFY2(!entry.isNull(), where.constData());
                QVERIFY2(entry.name() == row.name, where.constData());
                QVERIFY2(entry.mode() == mode, where.constData());
                // "none" stands for an invalid colour, which compares equal to the invalid colour
                // of an entry without one.
                const QColor colour = row.colour == "none"_L1 ? QColor() : QColor(row.colour);
                QVERIFY2(entry.color() == colour, where.constData());
                QVERIFY2(imageFileName(entry.logoUrl()) == row.logo, where.constData());
                QVERIFY2(imageFileName(entry.modeLogoUrl()) == row.modeLogo, where.constData());
            }
        }
    }

    // The generated arrays follow the table layout the lookup relies on.
    void testTableLayout()
    {
        using namespace LineMetaDataTable;
        // The checks follow the data from array to array: depthIndex gives each depth a range of
        // nodes, a node leads to a content record or to a candidate list, and a list leads to
        // content records.
        const int records = int(sizeof(depthIndex) / sizeof(depthIndex[0]));
        QCOMPARE(records, 12);
        const int contentRecords = int(sizeof(contents) / sizeof(contents[0]));
        QCOMPARE(contentRecords, int(contentCount));
        QCOMPARE(int(sizeof(nodes) / sizeof(nodes[0])), int(nodeCount));
        const int listElements = int(sizeof(candidateLists) / 2);
        QCOMPARE(int(sizeof(candidateLists)) % 2, 0);

        for (int r = 0; r < records; ++r) {
            // The depths run without gaps from 27 in record 0 down to 16 in record 11.
            QCOMPARE(int(depthIndex[r].depth), 27 - r);
            const int begin = readUInt16(depthIndex[r].firstNode);
            // A record stores only its first node. Its range ends where the next one starts, and
            // the last range ends at nodeCount. Equal bounds are allowed and mean that the depth
            // has no nodes.
            const int end = r + 1 < records ? readUInt16(depthIndex[r + 1].firstNode) : int(nodeCount);
            QVERIFY(begin <= end);
            QVERIFY(end <= int(nodeCount));
            for (int n = begin; n < end; ++n) {
                if (n > begin) {
                    // Strictly ascending keys permit a binary search within a depth and rule out
                    // two nodes with the same key.
                    QVERIFY2(readUInt32(nodes[n - 1].key) < readUInt32(nodes[n].key), "keys ascending per depth");
                }
                // A value below contentCount is itself the index of a content record. From
                // contentCount on, the excess is the position of a list in candidateLists: with
                // 100 records, 103 means element 3, which starts at byte 6.
                const uint16_t value = readUInt16(nodes[n].value);
                if (value < contentCount) {
                    continue;
                }
                int i = value - contentCount;
                QVERIFY(i < listElements);
                int length = 0;
                // The bound is tested before the read, so a list without an end marker stops at
                // the end of the array and fails the check below instead of being read past it.
                for (; i < listElements && readUInt16(candidateLists + 2 * i) != LineMetaDataListEnd; ++i) {
                    QVERIFY(readUInt16(candidateLists + 2 * i) < contentCount);
                    ++length;
                }
                QVERIFY2(i < listElements, "candidate list ends with the end marker");
                QVERIFY2(length >= 2, "single entries are stored in the node itself");
            }
        }

        QCOMPARE(int(sizeof(modeTable)), 20);
        const Line::Mode modes[] = {Line::Tramway, Line::Metro, Line::RapidTransit, Line::LocalTrain,
                                    Line::LongDistanceTrain};
        // Each entry takes four bytes, and its position is the mode index that content records
        // store: Tramway is 0 and LongDistanceTrain is 4.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(int(int32_t(readUInt32(modeTable + 4 * i))), int(modes[i]));
        }

        for (const LineMetaDataContent &c : contents) {
            // Each pool ends with one more NUL than its strings need, the one the literal adds
            // itself, and offsets must stay below it. A logo offset may point at the NUL of a
            // string, meaning no image, but a name offset may not.
            QVERIFY(size_t(nameOffset(c)) < sizeof(namePool) - 1);
            QVERIFY(size_t(readUInt16(c.logo)) < sizeof(logoPool) - 1);
            QVERIFY(size_t(readUInt16(c.modeLogo)) < sizeof(logoPool) - 1);
            QVERIFY(modeIndex(c) <= 5);
            QVERIFY(namePool[nameOffset(c)] != 0);
        }
    }

    // Strings are stored once; a string that ends another one points into its tail; "no image" points at the NUL of
    // a file name.
    void testSharedStrings()
    {
        using namespace LineMetaDataTable;
        // Lists the strings of a pool by stepping from NUL to NUL. The condition stops before the
        // NUL that the literal adds, which would otherwise count as an empty string and so as the
        // tail of every other one. For "S1\0" the size is 4: i goes from 0 to 3 and the loop ends.
        const auto storedStrings = [](const char *pool, size_t size) {
            std::vector<QByteArray> strings;
            for (size_t i = 0; i + 1 < size; i += std::strlen(pool + i) + 1) {
                strings.emplace_back(pool + i);
            }
            return strings;
        };
        for (const auto &strings :
             {storedStrings(namePool, sizeof(namePool)), storedStrings(logoPool, sizeof(logoPool))}) {
            for (size_t i = 0; i < strings.size(); ++i) {
                for (size_t j = 0; j < strings.size(); ++j) {
                    // Both orders of a pair are compared, since either string may be the tail of
                    // the other. Two equal strings at different places fail as well, so this also
                    // shows that nothing is stored twice.
                    QVERIFY2(i == j || !strings[i].endsWith(strings[j]),
                             QByteArray(strings[j] + " stored apart from " + strings[i]).constData());
                }
            }
        }

        // The tram line "21" is the tail of the regional line "RB21".
        const LineMetaData tram = LineMetaData::find(BerlinLatitude, BerlinLongitude, u"21"_s, Line::Tramway);
        const LineMetaData regional = LineMetaData::find(BerlinLatitude, BerlinLongitude, u"RB21"_s, Line::LocalTrain);
        QCOMPARE(tram.name(), u"21"_s);
        QCOMPARE(regional.name(), u"RB21"_s);
        // -1 means not found yet. The offsets come from the content records, because a handle
        // gives only the finished name.
        int tramOffset = -1;
        int regionalOffset = -1;
        for (const LineMetaDataContent &c : contents) {
            const QString name = poolString(namePool, nameOffset(c));
            if (name == "21"_L1 && modeIndex(c) == 0) {
                tramOffset = nameOffset(c);
            } else if (name == "RB21"_L1) {
                regionalOffset = nameOffset(c);
            }
        }
        QVERIFY(tramOffset > 0);
        // RB takes two bytes, so 21 starts two bytes after RB21 and ends at the same NUL.
        QCOMPARE(tramOffset, regionalOffset + 2);

        // Entries without images point at the end of a stored file name.
        bool sawNoLogo = false;
        for (const LineMetaDataContent &c : contents) {
            for (const uint16_t offset : {readUInt16(c.logo), readUInt16(c.modeLogo)}) {
                if (logoPool[offset] == 0) {
                    sawNoLogo = true;
                    QVERIFY(offset > 0);
                    // A character in front shows that this NUL ends a file name, so no separate
                    // empty string is stored.
                    QVERIFY(logoPool[offset - 1] != 0);
                }
            }
        }
        // Without such an entry the checks inside the loop would not have run at all.
        QVERIFY(sawNoLogo);
    }

    // The rows lack the comment and the header, which testGenerator() puts in front. message is a
    // part of the expected error text and is not used for valid input.
    void testGenerator_data()
    {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");

        // The leading comma ends the mode_logo field, so a row text that stops with a comma leaves
        // that field empty.
        const QByteArray berlin = ",52.3,52.7,13.0,13.8,test\n";
        QTest::newRow("valid") << QByteArray("S1,RapidTransit,#da6ba3,,S-Bahn-Logo.svg" + berlin +
                                             "U1,Metro,none,U1.svg," + berlin)
                               << true << QString();

        QByteArray names;
        // Each name has ten characters and a NUL, which makes 11000 bytes in all. The names differ
        // but have the same length, so none is the tail of another and no space is saved.
        for (int i = 0; i < 1000; ++i) {
            names += "L" + QByteArray::number(100000 + i) + "xyz,Tramway,#112233,," + berlin;
        }
        QTest::newRow("name pool overflow") << names << false << u"name pool overflow"_s;

        QByteArray logos;
        const QByteArray longName(60, 'x');
        // With their NULs the 1200 file names take 81690 bytes, more than a 16-bit offset can
        // reach, and none is the tail of another. The line names T0 to T1199 take only 6090 bytes,
        // so the name pool stays well below the size used in the row before.
        for (int i = 0; i < 1200; ++i) {
            logos +=
                "T" + QByteArray::number(i) + ",Tramway,#112233," + longName + QByteArray::number(i) + ".svg," + berlin;
        }
        QTest::newRow("logo pool overflow") << logos << false << u"logo pool overflow"_s;

        // #010100 has red 1 and green 1, the mark for "no colour", so it would read back as no
        // colour at all.
        QTest::newRow("unrepresentable colour")
            << QByteArray("S1,RapidTransit,#010100,," + berlin) << false << u"red 1 and green 1"_s;
        QTest::newRow("malformed colour") << QByteArray("S1,RapidTransit,red,," + berlin) << false << u"colour"_s;
        QTest::newRow("unknown mode") << QByteArray("S1,Hovercraft,#da6ba3,," + berlin) << false << u"unknown mode"_s;
        // The lower latitude limit, 52.7, is above the upper one, 52.3.
        QTest::newRow("empty area") << QByteArray("S1,RapidTransit,#da6ba3,,,52.7,52.3,13.0,13.8,test\n") << false
                                    << u"empty area"_s;
        QTest::newRow("area too large") << QByteArray("S1,RapidTransit,#da6ba3,,,-90,90,-180,180,test\n") << false
                                        << u"too large"_s;
        // One comma fewer leaves nine fields, which would shift the limits into the wrong columns.
        QTest::newRow("missing field") << QByteArray("S1,RapidTransit,#da6ba3,,52.3,52.7,13.0,13.8,test\n") << false
                                       << u"fields"_s;
        QTest::newRow("no source") << QByteArray("S1,RapidTransit,#da6ba3,,,52.3,52.7,13.0,13.8,\n") << false
                                   << u"source"_s;
        QTest::newRow("no rows") << QByteArray() << false << u"no rows"_s;
    }

    // The build refuses data that do not fit the table instead of writing a table that reads back wrong.
    void testGenerator()
    {
        QFETCH(QByteArray, rows);
        QFETCH(bool, success);
        QFETCH(QString, message);

        const QString python = QStandardPaths::findExecutable(u"python3"_s);
        if (python.isEmpty()) {
            QSKIP("python3 not found");
        }
        const QString script = QFINDTESTDATA("../../scripts/generate-linemetadata.py");
        QVERIFY(!script.isEmpty());

        // Each data row gets a fresh directory, so an output file found later can only come from
        // this run.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString input = dir.filePath(u"lines.csv"_s);
        const QString output = dir.filePath(u"table.h"_s);
        QFile f(input);
        QVERIFY(f.open(QFile::WriteOnly));
        f.write("# test input\nname,mode,colour,logo,mode_logo,lat_min,lat_max,lon_min,lon_max,source\n" + rows);
        // Closing writes out buffered data; without it the script could read an incomplete file.
        f.close();

        QProcess proc;
        proc.start(python, {script, u"--input"_s, input, u"--output"_s, output});
        QVERIFY(proc.waitForFinished(60000));
        const QString errors = QString::fromUtf8(proc.readAllStandardError());
        // The exit code means something only if the process did not crash, so this comes before
        // the checks of the code.
        QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
        if (success) {
            QVERIFY2(proc.exitCode() == 0, qPrintable(errors));
            QFile table(output);
            QVERIFY(table.open(QFile::ReadOnly));
            const QByteArray text = table.readAll();
            QVERIFY(text.contains("constexpr uint16_t contentCount = 2;"));
            // The longest file name comes first in the pool.
            QVERIFY(text.contains("\"S-Bahn-Logo.svg\\0\" // 0"));
        } else {
            QVERIFY(proc.exitCode() != 0);
            QVERIFY2(errors.contains(message), qPrintable(errors));
            // A refused input must leave no table behind that a build could take for a finished
            // one.
            QVERIFY(!QFile::exists(output));
        }
    }

    // Sets the line's own colour first and changes the metadata afterwards. The choice between the
    // two falls when the colour is read, so setMetaData() does not overwrite what setColor()
    // stored, and red can come back later.
    void testLineColours()
    {
        const LineMetaData m4 = LineMetaData::find(BerlinLatitude, BerlinLongitude, u"M4"_s, Line::Tramway);
        QVERIFY(!m4.isNull());

        Line line;
        QVERIFY(!line.hasColor());
        QVERIFY(!line.color().isValid());
        line.setColor(Qt::red);
        QVERIFY(line.hasColor());
        QCOMPARE(line.color(), QColor(Qt::red));

        // The table colour wins over the one the backend gave.
        line.setMetaData(m4);
        QCOMPARE(line.color(), QColor(0xbe, 0x14, 0x14));
        // Reads the colour through the meta-object too, to check that the property and the method
        // agree. Line is a gadget and not a QObject, hence readOnGadget().
        const QMetaProperty colorProperty =
            Line::staticMetaObject.property(Line::staticMetaObject.indexOfProperty("color"));
        QCOMPARE(colorProperty.readOnGadget(&line).value<QColor>(), QColor(0xbe, 0x14, 0x14));

        // ... unless the entry has none.
        LineMetaDataContent noColour = LineMetaDataTable::contents[0];
        // line refers to this local record from here on, so the record has to exist while the
        // colour is read.
        noColour.red = 1;
        noColour.green = 1;
        line.setMetaData(LineMetaData(&noColour));
        QCOMPARE(line.color(), QColor(Qt::red));

        Line tableOnly;
        tableOnly.setMetaData(m4);
        // The table entry brings a colour but no text colour, so the two flags have to be
        // independent of each other.
        QVERIFY(tableOnly.hasColor());
        QVERIFY(!tableOnly.hasTextColor());
        tableOnly.setTextColor(Qt::white);
        QVERIFY(tableOnly.hasTextColor());

        // Copies keep their own handle.
        Line copy = tableOnly;
        copy.setMetaData(LineMetaData());
        QVERIFY(!copy.hasColor());
        QVERIFY(tableOnly.hasColor());
    }

    // The mode column is an int so that rows can hold values outside the enum, 19 and -1. These
    // and Unknown give a bare icon name, the other rows the URL of an embedded image.
    void testModeIconName_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("icon");

        const QString prefix = u"qrc:///org.zanthe.velmora/assets/images/"_s;
        QTest::newRow("unknown") << int(Line::Unknown) << u"question"_s;
        QTest::newRow("beyond the last mode") << 19 << u"question"_s;
        QTest::newRow("negative") << -1 << u"question"_s;
        // QString(...) makes a QString even where + yields a string builder; the type streamed in
        // must be that of the column.
        QTest::newRow("metro") << int(Line::Metro) << QString(prefix + u"subway.svg"_s);
        QTest::newRow("boat") << int(Line::Boat) << QString(prefix + u"ferry.svg"_s);
        QTest::newRow("bus rapid transit") << int(Line::BusRapidTransit) << QString(prefix + u"coach.svg"_s);
        QTest::newRow("rail shuttle") << int(Line::RailShuttle) << QString(prefix + u"rapidtransit.svg"_s);
        QTest::newRow("local train") << int(Line::LocalTrain) << QString(prefix + u"train.svg"_s);
        QTest::newRow("long distance") << int(Line::LongDistanceTrain) << QString(prefix + u"longdistancetrain.svg"_s);
        QTest::newRow("ride share") << int(Line::RideShare) << QString(prefix + u"car.svg"_s);
        QTest::newRow("aerial lift") << int(Line::AerialLift) << QString(prefix + u"aeriallift.svg"_s);
        QTest::newRow("air") << int(Line::Air) << QString(prefix + u"flight.svg"_s);
    }

    void testModeIconName()
    {
        QFETCH(int, mode);
        QFETCH(QString, icon);
        QCOMPARE(Line::modeIconName(static_cast<Line::Mode>(mode)), icon);

        Line line;
        line.setMode(static_cast<Line::Mode>(mode));
        QCOMPARE(line.modeIconName(), icon);
        // Without a downloaded logo the line shows its mode icon.
        QCOMPARE(line.iconName(), icon);
    }

    // Fixes the names and the order of the properties that Line declares. A property added,
    // removed or moved there needs the same change in expected.
    void testLineSurface()
    {
        const QMetaObject &mo = Line::staticMetaObject;
        QStringList names;
        for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
            names.push_back(QString::fromLatin1(mo.property(i).name()));
        }
        const QStringList expected = {u"name"_s,         u"color"_s,    u"hasColor"_s,    u"textColor"_s,
                                      u"hasTextColor"_s, u"mode"_s,     u"modeString"_s,  u"logo"_s,
                                      u"hasLogo"_s,      u"modeLogo"_s, u"hasModeLogo"_s, u"operatorName"_s,
                                      u"modeIconName"_s, u"iconName"_s};
        QCOMPARE(names, expected);
        // These values follow from others. Not being stored tells code that saves stored
        // properties to leave them out, and without a setter they cannot contradict what they are
        // derived from.
        for (const char *derived :
             {"hasColor", "hasTextColor", "logo", "hasLogo", "modeLogo", "hasModeLogo", "modeIconName", "iconName"}) {
            const QMetaProperty p = mo.property(mo.indexOfProperty(derived));
            QVERIFY2(!p.isStored() && !p.isWritable(), derived);
        }
        QVERIFY(mo.property(mo.indexOfProperty("mode")).isEnumType());
        // indexOfMethod() compares signatures as text, so the argument type has to be written with
        // its full namespace.
        QVERIFY(mo.indexOfMethod("modeIconName(Velmora::Line::Mode)") >= 0);

        Line line;
        QCOMPARE(line.mode(), Line::Unknown);
        QVERIFY(line.name().isNull());
        QVERIFY(line.modeString().isNull());
        QVERIFY(line.operatorName().isNull());
        QVERIFY(line.metaData().isNull());
        QVERIFY(!line.hasLogo());
        QVERIFY(!line.hasModeLogo());
    }
};

VELMORA_TEST_MAIN(LineMetaDataTest)

#include "tst_linemetadata.moc"
