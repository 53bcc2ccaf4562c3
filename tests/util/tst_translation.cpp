#include "testmain.h"
#include "translation.h"

#include <QCoreApplication>
#include <QTranslator>

#include <atomic>
#include <thread>
#include <vector>

using namespace Velmora;

namespace {
// Stands in for a compiled catalogue: knows one message and records what it was asked.
class TestTranslator : public QTranslator
{
public:
    // QTranslator reports itself empty when no catalogue is loaded, and installTranslator()
    // returns false for an empty one, so testQTranslator depends on this override.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        lastContext = QByteArray(context);
        lastText = QByteArray(sourceText);
        if (qstrcmp(context, "train coach feature") == 0 && qstrcmp(sourceText, "Toilet") == 0) {
            return QStringLiteral("WC");
        }
        // A null string tells QCoreApplication that this translator has no match, so the lookup
        // ends with the source text.
        return {};
    }
    // Mutable because translate() is const in QTranslator but still has to record its arguments.
    mutable QByteArray lastContext;
    mutable QByteArray lastText;
};

// Holds copies of the three arguments, so they can be compared after the translator call has
// returned.
struct Call
{
    QByteArray domain;
    QByteArray context;
    QByteArray text;
};
} // namespace

class TranslationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after every test function and data row, even a failed one. It matters
    // because several tests install lambdas that capture locals by reference, which must not be
    // called once the test has returned.
    void cleanup() { Translation::setTranslator({}); }

    void testFallback_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("ascii") << QByteArray("Wi-Fi") << QStringLiteral("Wi-Fi");
        // The bytes c3 a9 must become the single character é; a Latin-1 reading would give two
        // characters.
        QTest::newRow("utf-8") << QByteArray("Caf\xc3\xa9 \xe2\x80\x93 Bistro") << QStringLiteral("Café – Bistro");
        QTest::newRow("placeholder") << QByteArray("%1 (not available)") << QStringLiteral("%1 (not available)");
        // QString compares null and empty as equal, so this row accepts either.
        QTest::newRow("empty") << QByteArray("") << QString();
    }

    void testFallback()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        QCOMPARE(Translation::translate("train coach feature", text.constData()), expected);
        QCOMPARE(Translation::translate(nullptr, text.constData()), expected);
    }

    void testNullText()
    {
        QVERIFY(Translation::translate("train coach feature", nullptr).isEmpty());
        int calls = 0;
        // Would answer "x" to any request, so an empty result and a zero count show that null text
        // is handled before the translator is reached.
        Translation::setTranslator([&calls](const char *, const char *, const char *) {
            ++calls;
            return QStringLiteral("x");
        });
        QVERIFY(Translation::translate("train coach feature", nullptr).isEmpty());
        QCOMPARE(calls, 0);
    }

    void testInstalledTranslator()
    {
        std::vector<Call> calls;
        Translation::setTranslator([&calls](const char *domain, const char *context, const char *text) {
            calls.push_back({domain, context, text});
            return QStringLiteral("Klimaanlage");
        });
        QCOMPARE(Translation::translate("train coach feature", "Air conditioning"), QStringLiteral("Klimaanlage"));
        QCOMPARE(calls.size(), 1u);
        // The caller passes only context and text; the domain is added by Translation.
        QCOMPARE(calls[0].domain, QByteArray("velmora"));
        QCOMPARE(calls[0].context, QByteArray("train coach feature"));
        QCOMPARE(calls[0].text, QByteArray("Air conditioning"));

        // A missing context reaches the translator as an empty one, never as a null pointer.
        QCOMPARE(Translation::translate(nullptr, "Toilet"), QStringLiteral("Klimaanlage"));
        QCOMPARE(calls.size(), 2u);
        QCOMPARE(calls[1].context, QByteArray());

        // Removing it restores the default lookup.
        Translation::setTranslator({});
        QCOMPARE(Translation::translate("train coach feature", "Air conditioning"), QStringLiteral("Air conditioning"));
        QCOMPARE(calls.size(), 2u);
    }

    void testNoTranslationFallsBack_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("null") << QString();
        QTest::newRow("empty") << QStringLiteral("");
    }

    void testNoTranslationFallsBack()
    {
        QFETCH(QString, answer);
        int calls = 0;
        Translation::setTranslator([&](const char *, const char *, const char *) {
            ++calls;
            return answer;
        });
        QCOMPARE(Translation::translate("vehicle occupancy", "Low occupancy"), QStringLiteral("Low occupancy"));
        // c3 9c is Ü in UTF-8, so the fallback after an unanswered request must decode the text
        // too.
        QCOMPARE(Translation::translate("vehicle occupancy", "\xc3\x9c"), QStringLiteral("Ü"));
        QCOMPARE(calls, 2);
    }

    void testQTranslator()
    {
        TestTranslator qtTranslator;
        QVERIFY(QCoreApplication::installTranslator(&qtTranslator));

        QCOMPARE(Translation::translate("train coach feature", "Toilet"), QStringLiteral("WC"));
        QCOMPARE(qtTranslator.lastContext, QByteArray("train coach feature"));
        QCOMPARE(qtTranslator.lastText, QByteArray("Toilet"));
        // Unknown to the catalogue: the text itself.
        QCOMPARE(Translation::translate("train coach feature", "Bike storage"), QStringLiteral("Bike storage"));
        QCOMPARE(qtTranslator.lastText, QByteArray("Bike storage"));

        // An installed translator takes over; QCoreApplication is not asked, not even when it has no answer.
        Translation::setTranslator([](const char *, const char *, const char *) { return QString(); });
        // Clears "Bike storage" left by the previous lookup; otherwise the emptiness check below
        // could not show that no new request arrived.
        qtTranslator.lastText.clear();
        QCOMPARE(Translation::translate("train coach feature", "Toilet"), QStringLiteral("Toilet"));
        QVERIFY(qtTranslator.lastText.isEmpty());

        Translation::setTranslator({});
        QCOMPARE(Translation::translate("train coach feature", "Toilet"), QStringLiteral("WC"));

        QVERIFY(QCoreApplication::removeTranslator(&qtTranslator));
        QCOMPARE(Translation::translate("train coach feature", "Toilet"), QStringLiteral("Toilet"));
    }

    // Replacing the translator while other threads translate must neither crash nor mix up answers.
    void testConcurrentInstallation()
    {
        std::atomic<bool> stop {false};
        std::atomic<int> wrong {0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&] {
                while (!stop.load()) {
                    const QString result = Translation::translate("train coach feature", "Toilet");
                    // "Toilet" is valid whenever no translator is installed, "A" and "B" while one
                    // is.
                    if (result != QLatin1String("Toilet") && result != QLatin1String("A") &&
                        result != QLatin1String("B")) {
                        ++wrong;
                    }
                }
            });
        }
        for (int i = 0; i < 2000; ++i) {
            // Each translator owns state that dies with it, so a call running on a replaced one would show.
            const auto owned = std::make_shared<QString>(i % 2 ? QStringLiteral("A") : QStringLiteral("B"));
            Translation::setTranslator([owned](const char *, const char *, const char *) { return *owned; });
            // Removes the translator on rounds 0, 3, 6 and so on, so the threads also meet the
            // switch to the default lookup, after both "B" (round 0) and "A" (round 3).
            if (i % 3 == 0) {
                Translation::setTranslator({});
            }
        }
        // Must come before the joins, since the workers loop until they see it.
        stop = true;
        for (auto &thread : threads) {
            thread.join();
        }
        // Checked only after joining: a failing QCOMPARE returns from the function, and destroying
        // a std::thread that is still joinable terminates the program.
        QCOMPARE(wrong.load(), 0);
    }
};

VELMORA_TEST_MAIN(TranslationTest)

#include "tst_translation.moc"
