/*
 * Checks the reading of encoded polylines at two levels, single numbers first and then polygons of
 * longitude/latitude points. Table rows feed byte strings, written by hand or built with
 * encodeNumber, to a PolylineDecoder<2>. INT_MAX is what the decoder returns when no complete
 * number is left. A decoder keeps its place and its running sums between calls, so the order of
 * reads within a test matters.
 */
#include "testmain.h"

#include <polylinedecoder.h>

#include <climits>

using namespace Velmora;

// The standard encoder, so that tests can state values instead of opaque strings.
static QByteArray encodeNumber(int value)
{
    // The sign moves to bit 0: the value is shifted left and, if negative, inverted, which keeps
    // small magnitudes short. 1 becomes 2 and "A", -1 becomes 1 and "@". The shift is unsigned
    // because doubling INT_MIN does not fit an int.
    auto bits = static_cast<quint32>(value) << 1;
    if (value < 0) {
        bits = ~bits;
    }
    QByteArray out;
    // Groups of five bits go out lowest first, 0x20 marking that another follows; 32 bits take at
    // most seven characters.
    while (bits >= 0x20) {
        out.append(char((0x20 | (bits & 0x1F)) + 63));
        bits >>= 5;
    }
    out.append(char(bits + 63));
    return out;
}

// Byte array of a literal, embedded NUL characters included.
template<std::size_t N>
static QByteArray bytes(const char (&text)[N])
{
    // The size is passed explicitly since a QByteArray made from a plain char pointer ends at the
    // first NUL; N - 1 leaves out the literal's terminator.
    return QByteArray(text, qsizetype(N - 1));
}

// Points hold x = longitude and y = latitude, whereas the encoded string has the latitude first.
static QPolygonF classicPath()
{
    return QPolygonF({{-120.2, 38.5}, {-120.95, 40.7}, {-126.453, 43.252}});
}

static const char classicEncoding[] = "_p~iF~ps|U_ulLnnqC_mqNvxq`@";

class PolylineDecoderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testReadNumber_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<int>>("expected");

        // Each list ends in the INT_MAX that marks the end, and repeats it where a further read
        // must still find nothing.
        QTest::newRow("empty") << QByteArray() << QList<int> {INT_MAX};
        QTest::newRow("zero") << QByteArray("?") << QList<int> {0, INT_MAX};
        QTest::newRow("small") << QByteArray("A@") << QList<int> {1, -1, INT_MAX};
        QTest::newRow("classic latitude") << QByteArray("_p~iF") << QList<int> {3850000, INT_MAX};
        QTest::newRow("classic longitude") << QByteArray("~ps|U") << QList<int> {-12020000, INT_MAX};
        QTest::newRow("cut off") << QByteArray("_p~iF~ps|") << QList<int> {3850000, INT_MAX, INT_MAX};
        QTest::newRow("NUL inside a number") << bytes("_p~\0iF") << QList<int> {INT_MAX, INT_MAX};
        QTest::newRow("NUL between numbers") << bytes("A\0A") << QList<int> {1, INT_MAX, INT_MAX};
        // 40 bits of continuation: chunks beyond 32 bits are dropped.
        QTest::newRow("over-long") << QByteArray("~~~~~~~~~~?A") << QList<int> {INT_MIN, 1, INT_MAX};

        // These lie around the places where the encoded form grows: 1 << 29 sets bit 30, the first
        // one in the seventh character, and 1 << 30 sets bit 31, the last there is.
        for (int v : {1 << 29, (1 << 30) - 1, 1 << 30, -(1 << 30), -(1 << 30) - 1, INT_MAX, INT_MIN, INT_MIN + 1}) {
            QTest::addRow("extreme %d", v) << encodeNumber(v) << QList<int> {v, INT_MAX};
        }
    }
    void testReadNumber()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<int>, expected);

        PolylineDecoder<2> decoder(input);
        QList<int> actual;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            actual.push_back(decoder.readNextIntNonDifferential());
        }
        QCOMPARE(actual, expected);
    }

    void testReadPolygon_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("count");
        QTest::addColumn<QPolygonF>("expected");

        const QByteArray classic(classicEncoding);
        const auto path = classicPath();

        QTest::newRow("all") << classic << -1 << path;
        QTest::newRow("more than there is") << classic << 10 << path;
        QTest::newRow("count 0") << classic << 0 << QPolygonF();
        QTest::newRow("count 2") << classic << 2 << QPolygonF(path.mid(0, 2));
        QTest::newRow("empty") << QByteArray() << -1 << QPolygonF();
        // Dropping the final "@" leaves a longitude that still announces more bits. Its latitude
        // is complete, yet the point is discarded.
        QTest::newRow("longitude cut off") << classic.left(classic.size() - 1) << -1 << QPolygonF(path.mid(0, 2));
        QTest::newRow("longitude missing") << QByteArray("_p~iF~ps|U_ulL") << -1 << QPolygonF(path.mid(0, 1));
        QTest::newRow("NUL stops") << bytes("_p~iF~ps|U\0_ulLnnqC") << -1 << QPolygonF(path.mid(0, 1));
        QTest::newRow("NUL-terminated buffer") << QByteArray(classicEncoding, sizeof(classicEncoding)) << -1 << path;

        // Deltas whose sum exceeds the range of int.
        const QByteArray big = encodeNumber(INT_MAX) + encodeNumber(INT_MIN);
        // Two latitude deltas of INT_MAX add up to 4294967294. Here INT_MAX also has to pass as
        // data, not as the end mark.
        QTest::newRow("no overflow") << QByteArray(big + big) << -1
                                     << QPolygonF({{INT_MIN / 1.0e5, INT_MAX / 1.0e5},
                                                   {2.0 * INT_MIN / 1.0e5, 2.0 * INT_MAX / 1.0e5}});
    }
    void testReadPolygon()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, count);
        QFETCH(QPolygonF, expected);

        PolylineDecoder<2> decoder(input);
        QPolygonF polygon;
        decoder.readPolygon(polygon, count);
        QCOMPARE(polygon, expected);

        // Once stopped (end, cut-off number or NUL) nothing more comes.
        if (count < 0) {
            // Points are appended, so one wrongly read here would lengthen the polygon. Rows with
            // a limit are left out since unread points may remain, as after "count 2".
            decoder.readPolygon(polygon);
            QCOMPARE(polygon, expected);
        }
    }

    void testContinuation()
    {
        const auto path = classicPath();
        PolylineDecoder<2> decoder(classicEncoding, qsizetype(sizeof(classicEncoding) - 1));

        QPolygonF polygon({{1.0, 2.0}});
        decoder.readPolygon(polygon, 1);
        QCOMPARE(polygon, QPolygonF({{1.0, 2.0}, path[0]}));

        decoder.readPolygon(polygon, 0);
        QCOMPARE(polygon.size(), 2);

        // The deltas continue from the point read before.
        QPolygonF rest;
        decoder.readPolygon(rest);
        QCOMPARE(rest, QPolygonF(path.mid(1)));
    }

    void testBogusCount()
    {
        // A count taken from a response must not make the decoder allocate for points that cannot exist.
        PolylineDecoder<2> decoder(classicEncoding);
        QPolygonF polygon;
        decoder.readPolygon(polygon, INT_MAX);
        QCOMPARE(polygon, classicPath());
        QVERIFY(polygon.capacity() < 100);
    }
};

VELMORA_TEST_MAIN(PolylineDecoderTest)

#include "tst_polylinedecoder.moc"
