/*
 * Pins down, row by row, how station names become comparison keys and how a journey's times are
 * checked against a request. A key comes from several steps: complete brackets are cut, Cyrillic
 * is transliterated, special letters are replaced, and then case, diacritics, spaces and
 * punctuation go. Two of these steps are tested on their own as well, which helps to trace a
 * surprising key. The functions keep no state between calls in these tests, so rows can be added
 * in any order.
 */
#include "testmain.h"

#include <journeyrequest.h>
#include <operatorbackendutil.h>

#include <QTest>
#include <QTimeZone>

using namespace Velmora;

class OperatorBackendUtilTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void normalizeStationName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");

        const auto beogradCentar = QStringLiteral("beogradcentar");
        QTest::newRow("latin capitals") << QStringLiteral("BEOGRAD CENTAR") << beogradCentar;
        QTest::newRow("latin lower case") << QStringLiteral("beograd centar") << beogradCentar;
        QTest::newRow("cyrillic") << QStringLiteral("Београд Центар") << beogradCentar;
        QTest::newRow("punctuation") << QStringLiteral("Beograd-Centar.") << beogradCentar;
        QTest::newRow("non-breaking space") << QStringLiteral("Beograd\u00A0Centar") << beogradCentar;
        QTest::newRow("diacritics") << QStringLiteral("Nikšić") << QStringLiteral("niksic");
        // Letters followed by combining marks must give the same key as the precomposed letters in
        // the row above.
        QTest::newRow("decomposed diacritics") << QStringLiteral("Niks\u030Cic\u0301") << QStringLiteral("niksic");
        // Lower-case đ becomes "dj", but the capital is not replaced. It has no base letter to
        // fall back on, so it drops out: "Đurđevo" gives "urdjevo".
        QTest::newRow("latin capital d with stroke") << QStringLiteral("Đurđevo") << QStringLiteral("urdjevo");
        QTest::newRow("cyrillic dje") << QStringLiteral("Ђурђево") << QStringLiteral("urdjevo");
        // The capital is not replaced here either, but Ć splits into C and an accent, so the
        // letter survives as "c".
        QTest::newRow("capital c with acute stays") << QStringLiteral("Ćuprija") << QStringLiteral("cuprija");
        // The Cyrillic letters lj, nj and dzh lose their second letter.
        QTest::newRow("cyrillic lje") << QStringLiteral("Гугаљ") << QStringLiteral("gugal");
        // The two scripts give different keys for this letter: "gugal" from Cyrillic, "gugalj"
        // from Latin. Names in different scripts do not match here.
        QTest::newRow("latin lj") << QStringLiteral("Gugalj") << QStringLiteral("gugalj");
        QTest::newRow("cyrillic nje") << QStringLiteral("Њива") << QStringLiteral("niva");
        QTest::newRow("cyrillic dzhe") << QStringLiteral("Џеп") << QStringLiteral("dep");
        QTest::newRow("latin dž") << QStringLiteral("Džep") << QStringLiteral("dzep");
        // The small letter is transliterated to U+01F0, a j with caron, and losing the caron
        // leaves a plain "j".
        QTest::newRow("cyrillic je") << QStringLiteral("Стајалиште") << QStringLiteral("stajaliste");
        QTest::newRow("latin with cyrillic je")
            << QStringLiteral("sta\u0458ali\u0161te") << QStringLiteral("stajaliste");
        QTest::newRow("bracketed addition") << QStringLiteral("Podgorica (Montenegro)") << QStringLiteral("podgorica");
        // Only a complete pair is cut together with its content. A lone bracket goes as
        // punctuation and the x stays.
        QTest::newRow("unclosed bracket") << QStringLiteral("Bar (x") << QStringLiteral("barx");
        // The cut runs from the first opening to the first closing bracket: "(a(b)" goes, "c)d"
        // remains, and the stray bracket is dropped as punctuation.
        QTest::newRow("nested brackets") << QStringLiteral("(a(b)c)d") << QStringLiteral("cd");
        // Each pair is cut separately. A cut up to the last closing bracket would lose the B.
        QTest::newRow("two brackets") << QStringLiteral("A (1) B (2) C") << QStringLiteral("abc");
        QTest::newRow("latin apostrophe") << QStringLiteral("O\u2019Hare") << QStringLiteral("ohare");
        // The sharp s has no base letter and is dropped, not turned into "ss".
        QTest::newRow("sharp s") << QStringLiteral("Straße") << QStringLiteral("strae");
        QTest::newRow("palochka") << QStringLiteral("\u04C0A") << QStringLiteral("a");
        // Spaces inside a name are removed but a tab is not; at the ends both are trimmed, as the
        // next row shows.
        QTest::newRow("inner tab stays") << QStringLiteral("Novi\tSad") << QStringLiteral("novi\tsad");
        QTest::newRow("outer white space") << QStringLiteral("\t Bar\n") << QStringLiteral("bar");
        QTest::newRow("digits") << QStringLiteral("Km 12") << QStringLiteral("km12");
        QTest::newRow("empty") << QString() << QString();
    }
    void normalizeStationName()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(OperatorBackendUtil::normalizeStationName(name), key);
    }

    void transliterateCyrillic_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");

        // Text without Cyrillic comes back untouched, including the apostrophe that the next row
        // changes.
        QTest::newRow("latin unchanged") << QStringLiteral("O\u2019Hare Đ") << QStringLiteral("O\u2019Hare Đ");
        // One Cyrillic letter is enough for the table to apply to the apostrophe too, which
        // becomes U+2035.
        QTest::newRow("apostrophe beside cyrillic") << QStringLiteral("Д\u2019") << QStringLiteral("D\u2035");
        QTest::newRow("mixed") << QStringLiteral("Ab Вв") << QStringLiteral("Ab Vv");
        // The capital gives a bare L, the small letter an l with a combining circumflex.
        // Normalizing strips that mark, which is how "Гугаљ" ends in "l".
        QTest::newRow("lje") << QStringLiteral("Љљ") << QStringLiteral("Ll\u0302");
        QTest::newRow("je") << QStringLiteral("Јј") << QStringLiteral("J\u01F0");
        QTest::newRow("zhe") << QStringLiteral("Жж") << QStringLiteral("\u017D\u017E");
        QTest::newRow("dje") << QStringLiteral("Ђђ") << QStringLiteral("\u0110\u0111");
        QTest::newRow("tshe") << QStringLiteral("Ћћ") << QStringLiteral("\u0106\u0107");
        QTest::newRow("yeru with diaeresis") << QStringLiteral("Ӹӹ") << QStringLiteral("\u0178\u00FF");
        // The result is a double dagger, not a letter, so normalizing removes it.
        QTest::newRow("palochka") << QStringLiteral("\u04C0") << QStringLiteral("\u2021");
        // Not in the table: kept.
        QTest::newRow("hard sign") << QStringLiteral("Ъъ") << QStringLiteral("Ъъ");
    }
    void transliterateCyrillic()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(OperatorBackendUtil::transliterateCyrillic(text), result);
    }

    void replaceSpecialLetters()
    {
        // Only the small letters are replaced. Normalizing depends on this distinction, see the
        // rows with capital Đ and Ć.
        QCOMPARE(OperatorBackendUtil::replaceSpecialLetters(QStringLiteral("Đođ Ćć")), QStringLiteral("Đodj Ćc"));
        QCOMPARE(OperatorBackendUtil::replaceSpecialLetters(QStringLiteral("Bar")), QStringLiteral("Bar"));
    }

    // A departure request accepts departures at or after the requested time, an arrival request
    // arrivals at or before it. The other time is ignored, even when it is invalid.
    void isWithinRequestedTime_data()
    {
        QTest::addColumn<bool>("arrivalMode");
        QTest::addColumn<QDateTime>("departure");
        QTest::addColumn<QDateTime>("arrival");
        QTest::addColumn<bool>("within");

        const QTimeZone belgrade("Europe/Belgrade");
        const auto at = [&belgrade](int hour, int minute) {
            return QDateTime(QDate(2024, 5, 1), QTime(hour, minute), belgrade);
        };
        // The request is at 12:00 Belgrade time.
        QTest::newRow("departure exactly") << false << at(12, 0) << at(13, 0) << true;
        QTest::newRow("departure before") << false << at(11, 59) << at(13, 0) << false;
        QTest::newRow("departure after, arrival ignored") << false << at(12, 1) << QDateTime() << true;
        // An invalid time acts as if it were earlier than the request: it rejects a departure
        // here, and accepts an arrival further down.
        QTest::newRow("departure invalid") << false << QDateTime() << at(13, 0) << false;
        // Belgrade is two hours ahead of UTC on this date, so 09:30 UTC is 11:30 there, half an
        // hour too early.
        QTest::newRow("departure in another zone")
            << false << QDateTime(QDate(2024, 5, 1), QTime(9, 30), QTimeZone::utc()) << at(13, 0) << false;
        QTest::newRow("arrival exactly") << true << at(10, 0) << at(12, 0) << true;
        QTest::newRow("arrival after") << true << at(10, 0) << at(12, 1) << false;
        QTest::newRow("arrival before, departure ignored") << true << QDateTime() << at(11, 0) << true;
        QTest::newRow("arrival invalid") << true << at(10, 0) << QDateTime() << true;
        // 09:59 UTC is 11:59 in Belgrade, one minute before the limit.
        QTest::newRow("arrival in another zone")
            << true << at(9, 0) << QDateTime(QDate(2024, 5, 1), QTime(9, 59), QTimeZone::utc()) << true;
    }
    void isWithinRequestedTime()
    {
        QFETCH(bool, arrivalMode);
        QFETCH(QDateTime, departure);
        QFETCH(QDateTime, arrival);
        QFETCH(bool, within);

        JourneyRequest request;
        const QDateTime requested(QDate(2024, 5, 1), QTime(12, 0), QTimeZone("Europe/Belgrade"));
        // Which setter is called decides the side of the comparison, so each row sets just one of
        // the two times.
        if (arrivalMode) {
            request.setArrivalTime(requested);
        } else {
            request.setDepartureTime(requested);
        }
        QCOMPARE(OperatorBackendUtil::isWithinRequestedTime(departure, arrival, request), within);
    }
};

VELMORA_TEST_MAIN(OperatorBackendUtilTest)

#include "tst_operatorbackendutil.moc"
