/*
 * Tests how ValueMergeUtil compares and merges two versions of a date-time or a string. The
 * helpers build date-times in each time spec, the data slots pair them with the result they must
 * give, and the test slots make the call for each row. A local time is treated as a wall clock
 * whose zone is not known: next to a zoned or fixed-offset time it takes over that zone, next to
 * UTC it stays as it is. Rows that set local against UTC times count on the process running with
 * UTC as its local zone.
 */
#include "testmain.h"

#include <valuemergeutil.h>

#include <QTimeZone>

#include <limits>

using namespace Velmora;

namespace {

// The builders below share this date, so two values made by them differ only in wall clock and
// time spec.
const QDate day(2024, 3, 10); // winter time: Europe/Berlin is at +01:00

QDateTime local(int h, int m, int s = 0)
{
    return QDateTime(day, QTime(h, m, s));
}

QDateTime utc(int h, int m, int s = 0)
{
    return QDateTime(day, QTime(h, m, s), Qt::UTC);
}

// offsetSecs counts seconds east of UTC, so 10:00 with 3600 names the instant 09:00 UTC. The
// result has the spec OffsetFromUTC, which describe() tells apart from the zone that fixedZone()
// makes for the same offset.
QDateTime offset(int h, int m, int offsetSecs)
{
    return QDateTime(day, QTime(h, m), Qt::OffsetFromUTC, offsetSecs);
}

QDateTime zoned(int h, int m, const char *zone = "Europe/Berlin", int s = 0)
{
    return QDateTime(day, QTime(h, m, s), QTimeZone(zone));
}

// A fixed-offset zone as a relabelled or converted time carries it.
QDateTime fixedZone(int h, int m, int offsetSecs)
{
    return QDateTime(day, QTime(h, m), QTimeZone(offsetSecs));
}

// QDateTime's operator== compares instants only; the merge rules are about the time spec too.
QString describe(const QDateTime &dt)
{
    // Invalid values give the same text whatever time spec they carry, so a row can expect an
    // invalid result with a plain QDateTime().
    if (!dt.isValid()) {
        return QStringLiteral("invalid");
    }
    // The spec is written as its enum number and the instant as epoch seconds: zoned(10, 0)
    // becomes "2024-03-10T10:00:00+01:00 3 Europe/Berlin 1710061200" and utc(10, 0) becomes
    // "2024-03-10T10:00:00Z 1 1710064800".
    QString s = dt.toString(Qt::ISODate) + QLatin1Char(' ') + QString::number(dt.timeSpec());
    if (dt.timeSpec() == Qt::TimeZone) {
        s += QLatin1Char(' ') + QString::fromUtf8(dt.timeZone().id());
    }
    return s + QLatin1Char(' ') + QString::number(dt.toSecsSinceEpoch());
}

} // namespace

// Qt Test runs a test slot once per row of the slot with the same name plus _data. QFETCH looks a
// column up by name and type, so both have to agree between the two slots.
class ValueMergeUtilTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A skip in this slot skips the whole test case, not just one function, so without zone data
    // the rows are not reported as failures.
    void initTestCase()
    {
        if (!QTimeZone(QByteArrayLiteral("Europe/Berlin")).isValid()) {
            QSKIP("time zone data not available");
        }
    }

    // Only a local time may change, and only if the reference has a zone or an offset: it keeps
    // its wall clock and takes over the reference's zone. An offset reference gives a fixed-offset
    // zone, hence fixedZone() in the expected column. The references show 08:00, so a result that
    // copied their time of day would fail.
    void testAlignTimeSpec_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QDateTime>("reference");
        QTest::addColumn<QDateTime>("expected");

        QTest::newRow("local to zoned") << local(10, 0) << zoned(8, 0) << zoned(10, 0);
        QTest::newRow("local to offset") << local(10, 0) << offset(8, 0, 3600) << fixedZone(10, 0, 3600);
        QTest::newRow("local to negative offset")
            << local(10, 0) << offset(8, 0, -5 * 3600) << fixedZone(10, 0, -5 * 3600);
        QTest::newRow("local to utc") << local(10, 0) << utc(8, 0) << local(10, 0);
        QTest::newRow("local to local") << local(10, 0) << local(8, 0) << local(10, 0);
        QTest::newRow("local to invalid") << local(10, 0) << QDateTime() << local(10, 0);
        QTest::newRow("utc to zoned") << utc(10, 0) << zoned(8, 0) << utc(10, 0);
        QTest::newRow("offset to zoned") << offset(10, 0, 7200) << zoned(8, 0) << offset(10, 0, 7200);
        QTest::newRow("zoned to offset") << zoned(10, 0) << offset(8, 0, 7200) << zoned(10, 0);
        // QTimeZone has no zone for such an offset; the time must not turn invalid
        QTest::newRow("local to offset beyond 16h")
            << local(10, 0) << offset(8, 0, 20 * 3600) << offset(10, 0, 20 * 3600);
    }

    void testAlignTimeSpec()
    {
        QFETCH(QDateTime, time);
        QFETCH(QDateTime, reference);
        QFETCH(QDateTime, expected);
        QCOMPARE(describe(ValueMergeUtil::alignTimeSpec(time, reference)), describe(expected));
    }

    // The distance is in seconds, without a sign, and 0 if a side is invalid. A local time is
    // aligned first: 10:00 local and 10:00:30 in Berlin are 30 apart, whereas their instants, with
    // UTC as the local zone, would be 10:00 and 09:00:30, or 3570 apart. Times that both name an
    // instant are compared as such, so 10:00 UTC and 10:00 in Berlin give 3600.
    void testTimeDistance_data()
    {
        QTest::addColumn<QDateTime>("lhs");
        QTest::addColumn<QDateTime>("rhs");
        QTest::addColumn<int>("distance");

        QTest::newRow("local vs zoned") << local(10, 0) << zoned(10, 0, "Europe/Berlin", 30) << 30;
        QTest::newRow("zoned vs local") << zoned(10, 0, "Europe/Berlin", 30) << local(10, 0) << 30;
        QTest::newRow("local vs offset") << local(10, 0) << offset(10, 2, 3600) << 120;
        QTest::newRow("utc vs zoned") << utc(10, 0) << zoned(10, 0) << 3600;
        QTest::newRow("offset vs zoned") << offset(10, 0, 3600) << zoned(10, 0) << 0;
        QTest::newRow("local vs utc, local zone is utc") << local(10, 1) << utc(10, 0) << 60;
        QTest::newRow("equal") << local(10, 0) << local(10, 0) << 0;
        QTest::newRow("invalid vs valid") << QDateTime() << zoned(10, 0) << 0;
        QTest::newRow("valid vs invalid") << local(10, 0) << QDateTime() << 0;
        QTest::newRow("both invalid") << QDateTime() << QDateTime() << 0;
        // Aligning has to work for 20 hours as well: 10:00 local is read at that same offset,
        // which leaves five minutes to 10:05.
        QTest::newRow("local vs offset beyond 16h") << local(10, 0) << offset(10, 5, 20 * 3600) << 300;
        // The 200 years are 73049 days or 6311433600 seconds, more than a 32-bit int holds, so the
        // result has to be clamped instead of wrapping around.
        QTest::newRow("beyond int range")
            << QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC) << QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC)
            << std::numeric_limits<int>::max();
    }

    void testTimeDistance()
    {
        QFETCH(QDateTime, lhs);
        QFETCH(QDateTime, rhs);
        QFETCH(int, distance);
        // Each row runs in both orders, as the distance must not depend on which side is the local
        // one.
        QCOMPARE(ValueMergeUtil::timeDistance(lhs, rhs), distance);
        QCOMPARE(ValueMergeUtil::timeDistance(rhs, lhs), distance);
    }

    // The rows with a local and a zoned time fail if bare instants are compared: with UTC as the
    // local zone, 10:00 local would come after 10:00:30 in Berlin, which is 09:00:30 UTC. The
    // comparison is strict, so equal times are not earlier.
    void testIsEarlier_data()
    {
        QTest::addColumn<QDateTime>("lhs");
        QTest::addColumn<QDateTime>("rhs");
        QTest::addColumn<bool>("earlier");

        QTest::newRow("local before zoned") << local(10, 0) << zoned(10, 0, "Europe/Berlin", 30) << true;
        QTest::newRow("zoned after local") << zoned(10, 0, "Europe/Berlin", 30) << local(10, 0) << false;
        // 10:00 Berlin is 09:00 UTC
        QTest::newRow("utc after zoned") << utc(9, 30) << zoned(10, 0) << false;
        QTest::newRow("zoned before utc") << zoned(10, 0) << utc(9, 30) << true;
        QTest::newRow("same wall clock, local vs offset") << local(10, 0) << offset(10, 0, 3600) << false;
        QTest::newRow("equal") << utc(10, 0) << utc(10, 0) << false;
    }

    void testIsEarlier()
    {
        QFETCH(QDateTime, lhs);
        QFETCH(QDateTime, rhs);
        QFETCH(bool, earlier);
        QCOMPARE(ValueMergeUtil::isEarlier(lhs, rhs), earlier);
    }

    // The result is one of the two inputs, unchanged. A valid time beats an invalid one. Between
    // valid ones the spec decides, in the order zone, offset, UTC, local, whatever the clocks say.
    // With equal specs lhs stays, except for two UTC times, where rhs is taken.
    void testMergeScheduledTime_data()
    {
        QTest::addColumn<QDateTime>("lhs");
        QTest::addColumn<QDateTime>("rhs");
        QTest::addColumn<QDateTime>("expected");

        QTest::newRow("rhs invalid") << local(10, 0) << QDateTime() << local(10, 0);
        QTest::newRow("both invalid") << QDateTime() << QDateTime() << QDateTime();
        QTest::newRow("lhs zoned over offset") << zoned(10, 0) << offset(10, 1, 3600) << zoned(10, 0);
        QTest::newRow("lhs invalid, rhs local") << QDateTime() << local(10, 0) << local(10, 0);
        // an invalid time must not win for its time spec alone
        QTest::newRow("lhs invalid zoned")
            << QDateTime(QDate(), QTime(10, 0), QTimeZone("Europe/Berlin")) << utc(10, 0) << utc(10, 0);
        QTest::newRow("local vs zoned") << local(10, 0) << zoned(10, 0) << zoned(10, 0);
        QTest::newRow("lhs offset over utc") << offset(10, 0, 3600) << utc(9, 1) << offset(10, 0, 3600);
        QTest::newRow("utc over local") << utc(10, 0) << local(10, 1) << utc(10, 0);
        QTest::newRow("local vs utc") << local(10, 0) << utc(10, 1) << utc(10, 1);
        QTest::newRow("local vs offset") << local(10, 0) << offset(10, 1, 3600) << offset(10, 1, 3600);
        QTest::newRow("utc vs offset") << utc(10, 0) << offset(10, 1, 3600) << offset(10, 1, 3600);
        QTest::newRow("two local") << local(10, 0) << local(10, 1) << local(10, 0);
        QTest::newRow("two utc") << utc(10, 0) << utc(10, 1) << utc(10, 1);
        QTest::newRow("two offset") << offset(10, 0, 3600) << offset(10, 1, 7200) << offset(10, 0, 3600);
        QTest::newRow("two zoned") << zoned(10, 0) << zoned(10, 1, "Europe/London") << zoned(10, 0);
    }

    void testMergeScheduledTime()
    {
        QFETCH(QDateTime, lhs);
        QFETCH(QDateTime, rhs);
        QFETCH(QDateTime, expected);
        QCOMPARE(describe(ValueMergeUtil::mergeScheduledTime(lhs, rhs)), describe(expected));
    }

    // The later time wins and is then expressed in the zone or offset that the other side has to
    // offer. A local winner is relabelled and keeps its clock, so 10:30 stays 10:30, while a UTC
    // or offset winner is converted and keeps its instant.
    void testMergeExpectedTime_data()
    {
        QTest::addColumn<QDateTime>("lhs");
        QTest::addColumn<QDateTime>("rhs");
        QTest::addColumn<QDateTime>("expected");

        QTest::newRow("lhs invalid") << QDateTime() << local(10, 0) << local(10, 0);
        QTest::newRow("rhs invalid") << utc(10, 0) << QDateTime() << utc(10, 0);
        QTest::newRow("later local relabelled in rhs zone") << local(10, 5) << zoned(10, 3) << zoned(10, 5);
        QTest::newRow("later offset kept") << local(10, 3) << offset(10, 5, 3600) << offset(10, 5, 3600);
        QTest::newRow("later zoned kept") << local(10, 0) << zoned(10, 30) << zoned(10, 30);
        QTest::newRow("lhs zoned later") << zoned(10, 30) << local(10, 0) << zoned(10, 30);
        QTest::newRow("later local relabelled in lhs zone") << zoned(10, 0) << local(10, 30) << zoned(10, 30);
        // In winter 10:00 in Berlin and 09:00 in London are both 09:00 UTC, so neither is later
        // and lhs comes back in its own zone.
        QTest::newRow("equal instants give lhs") << zoned(10, 0) << zoned(9, 0, "Europe/London") << zoned(10, 0);
        // a time that names an instant is converted, never moved: 09:30 UTC is 10:30 in Berlin
        QTest::newRow("later utc converted into lhs zone") << zoned(10, 0) << utc(9, 30) << zoned(10, 30);
        QTest::newRow("later offset converted into lhs zone")
            << zoned(10, 0) << offset(11, 30, 2 * 3600) << zoned(10, 30);
        QTest::newRow("later utc converted into rhs zone") << utc(9, 30) << zoned(10, 0) << zoned(10, 30);
        QTest::newRow("later local relabelled in lhs offset")
            << offset(10, 0, 3600) << local(10, 30) << fixedZone(10, 30, 3600);
        QTest::newRow("later local relabelled in rhs offset")
            << local(10, 30) << offset(10, 0, 3600) << fixedZone(10, 30, 3600);
        // The tie is again decided for lhs, but its UTC gives way to the offset of rhs: 10:00 UTC
        // is written as 11:00 at +01:00, in a fixed-offset zone.
        QTest::newRow("equal utc converted into rhs offset")
            << utc(10, 0) << offset(11, 0, 3600) << fixedZone(11, 0, 3600);
        QTest::newRow("later local in offset beyond 16h")
            << offset(10, 0, 20 * 3600) << local(10, 30) << offset(10, 30, 20 * 3600);
        QTest::newRow("two local") << local(10, 0) << local(10, 30) << local(10, 30);
        QTest::newRow("local vs later utc") << local(10, 0) << utc(10, 30) << utc(10, 30);
    }

    void testMergeExpectedTime()
    {
        QFETCH(QDateTime, lhs);
        QFETCH(QDateTime, rhs);
        QFETCH(QDateTime, expected);
        QCOMPARE(describe(ValueMergeUtil::mergeExpectedTime(lhs, rhs)), describe(expected));
    }

    // The longer string wins; at equal length it is the one that sorts first, with case taken into
    // account. "Berlin" precedes "Bremen" because e sorts before r, and "ABC" precedes "abc"
    // because capitals have lower codes. The ties are listed in both orders, as the result must
    // not depend on which side is lhs.
    void testMergeString_data()
    {
        QTest::addColumn<QString>("lhs");
        QTest::addColumn<QString>("rhs");
        QTest::addColumn<QString>("expected");

        const auto shortName = QStringLiteral("Ost");
        const auto longName = QStringLiteral("Hauptbahnhof");
        QTest::newRow("longer rhs") << shortName << longName << longName;
        QTest::newRow("longer lhs") << longName << shortName << longName;
        QTest::newRow("empty lhs") << QString() << shortName << shortName;
        QTest::newRow("empty rhs") << shortName << QString() << shortName;
        QTest::newRow("equal length, lhs first")
            << QStringLiteral("Berlin") << QStringLiteral("Bremen") << QStringLiteral("Berlin");
        QTest::newRow("equal length, rhs first")
            << QStringLiteral("Bremen") << QStringLiteral("Berlin") << QStringLiteral("Berlin");
        QTest::newRow("case-sensitive, lhs first")
            << QStringLiteral("ABC") << QStringLiteral("abc") << QStringLiteral("ABC");
        QTest::newRow("case-sensitive, rhs first")
            << QStringLiteral("abc") << QStringLiteral("ABC") << QStringLiteral("ABC");
    }

    void testMergeString()
    {
        QFETCH(QString, lhs);
        QFETCH(QString, rhs);
        QFETCH(QString, expected);
        QCOMPARE(ValueMergeUtil::mergeString(lhs, rhs), expected);
    }
};

// A class with Q_OBJECT that is defined in a .cpp needs its moc output included after the class,
// so the include below has to stay at the end.
VELMORA_TEST_MAIN(ValueMergeUtilTest)

#include "tst_valuemergeutil.moc"
