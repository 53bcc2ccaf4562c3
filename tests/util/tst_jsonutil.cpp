/*
 * These tests cover two JSON helpers: one strips a JSONP callback from raw bytes, the other
 * follows a slash-separated path into a JSON value. The path tests check the logged warnings as
 * well as the result. For that they put a recording message handler around the call, which stores
 * warnings in a static list and passes each message on. The list has to be cleared before each
 * row, and the old handler restored before the checks.
 */
#include "testmain.h"

#include <jsonp.h>
#include <jsonpointer.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Velmora;

// Any JSON value, primitives included, from its text.
static QJsonValue parseValue(const QByteArray &json)
{
    QJsonParseError error;
    // Wrapping the text in brackets lets QJsonDocument parse primitives, which it traditionally
    // doesn't accept at the top level: 5 becomes [5], and element 0 is the value.
    const auto doc = QJsonDocument::fromJson('[' + json + ']', &error);
    if (error.error != QJsonParseError::NoError) {
        qFatal("invalid test JSON: %s", json.constData());
    }
    // Empty text would parse as an empty array, and at(0) would then give an undefined value
    // without any error.
    return doc.array().at(0);
}

// Holds its own copies, because the strings behind a QMessageLogContext need not outlive the
// handler call.
struct LogRecord
{
    QString category;
    QString message;
};
// Static because a Qt message handler is a plain function pointer and can't carry state of its
// own.
static QList<LogRecord> s_records;
static QtMessageHandler s_previousHandler = nullptr;

static void recordingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg) {
        s_records.push_back({QString::fromUtf8(context.category), message});
    }
    // Passing the message on is essential: the Qt Test handler behind this one has to see it for
    // ignoreMessage() to match.
    s_previousHandler(type, context, message);
}

class JsonUtilTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void testJsonPDecode_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("expected");

        // The decoder keeps the text from the first opening bracket to its last closing
        // counterpart, so the callback name, the parentheses and the semicolon all go.
        QTest::newRow("object callback") << QByteArray(R"(callback({"a":1});)") << QByteArray(R"({"a":1})");
        QTest::newRow("array callback") << QByteArray("cb([1,2]);") << QByteArray("[1,2]");
        // The square bracket comes first and decides the type. Starting at the first brace instead
        // would lose the array around the two objects.
        QTest::newRow("array of objects")
            << QByteArray(R"(cb([{"a":1},{"b":2}]))") << QByteArray(R"([{"a":1},{"b":2}])");
        QTest::newRow("object holding array") << QByteArray(R"(cb({"a":[1]}))") << QByteArray(R"({"a":[1]})");
        // The cut ends at the last closing brace. Stopping at the first one would leave the outer
        // object open.
        QTest::newRow("nested objects") << QByteArray(R"(cb({"a":{"b":1}}) )") << QByteArray(R"({"a":{"b":1}})");
        QTest::newRow("leading whitespace") << QByteArray(" \n{\"a\":1}\n") << QByteArray("{\"a\":1}");

        // Input without a matching pair comes back untouched. That includes a missing closing
        // bracket, closing brackets that come before the opening ones, plain text and empty data.
        // Bare JSON is also unchanged, as there is nothing around it to strip.
        const QByteArray unchanged[] = {QByteArray(R"({"a":1})"), QByteArray("[1,2]"),   QByteArray(R"(cb({"a":1)"),
                                        QByteArray("cb([1,2"),    QByteArray("cb(} {)"), QByteArray("x]y["),
                                        QByteArray("plain text"), QByteArray(),          QByteArray(R"([{"a":1}])")};
        for (const auto &data : unchanged) {
            QTest::addRow("unchanged %s", data.constData()) << data << data;
        }
    }

    void testJsonPDecode()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, expected);
        QCOMPARE(JsonP::decode(data), expected);
    }

    void testJsonPointer_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("path");
        // JSON text of the expected value. Empty text stands for an undefined value, which is
        // distinct from "null".
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("warning");

        const QByteArray nested = R"({"a": {"b": 1}})";
        const auto arrayWarning = QStringLiteral("JSON Pointer array indexing not implemented yet!");
        const auto primitiveWarning = QStringLiteral("JSON Pointer expression applied to primitive value!");

        QTest::newRow("a/b") << nested << QStringLiteral("a/b") << QByteArray("1") << QString();
        QTest::newRow("/a/b") << nested << QStringLiteral("/a/b") << QByteArray("1") << QString();
        QTest::newRow("a") << nested << QStringLiteral("a") << QByteArray(R"({"b": 1})") << QString();
        // Empty path segments are skipped, so leading, trailing and doubled slashes don't change
        // the target: "a//b" finds the same 1 as "a/b".
        QTest::newRow("trailing slash") << nested << QStringLiteral("a/") << QByteArray(R"({"b": 1})") << QString();
        QTest::newRow("doubled slash") << nested << QStringLiteral("a//b") << QByteArray("1") << QString();
        QTest::newRow("empty path") << nested << QString() << nested << QString();
        QTest::newRow("slash") << nested << QStringLiteral("/") << nested << QString();
        // A primitive is fine as long as no path is left to follow; the warning comes only when a
        // step is tried on it.
        QTest::newRow("empty path on primitive") << QByteArray("5") << QString() << QByteArray("5") << QString();
        // The leaf stays the string "42" and is not turned into a number.
        QTest::newRow("string leaf") << QByteArray(R"({"prodCtx": {"num": "42"}})") << QStringLiteral("prodCtx/num")
                                     << QByteArray(R"("42")") << QString();
        // Keys are literal: no "~1" unescaping.
        QTest::newRow("tilde key") << QByteArray(R"({"a~1b": 2, "a/b": 3})") << QStringLiteral("a~1b")
                                   << QByteArray("2") << QString();
        // A missing key is undefined; the caller reads it as an empty string.
        QTest::newRow("missing key") << nested << QStringLiteral("a/c") << QByteArray() << QString();

        // An index into an array gives null and a warning, although element 0 exists. Null marks a
        // failed step, whereas a missing last key gives undefined without a warning.
        QTest::newRow("array") << QByteArray(R"({"a": [1]})") << QStringLiteral("a/0") << QByteArray("null")
                               << arrayWarning;
        QTest::newRow("top-level array") << QByteArray("[1]") << QStringLiteral("0") << QByteArray("null")
                                         << arrayWarning;
        // The missing x is undefined, and stepping into it counts as a primitive.
        QTest::newRow("missing intermediate") << QByteArray("{}") << QStringLiteral("x/y") << QByteArray("null")
                                              << primitiveWarning + QLatin1String(" \"y\"");
        // The warning quotes the whole remaining path, "b/c", not just the step that failed. In
        // the next row the leading slash is no longer part of it.
        QTest::newRow("number") << QByteArray(R"({"a": 1})") << QStringLiteral("a/b/c") << QByteArray("null")
                                << primitiveWarning + QLatin1String(" \"b/c\"");
        QTest::newRow("top-level primitive") << QByteArray("true") << QStringLiteral("/x") << QByteArray("null")
                                             << primitiveWarning + QLatin1String(" \"x\"");
    }

    void testJsonPointer()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, path);
        QFETCH(QByteArray, expected);
        QFETCH(QString, warning);

        const auto expectedValue = expected.isEmpty() ? QJsonValue(QJsonValue::Undefined) : parseValue(expected);
        if (!warning.isEmpty()) {
            // Has to be registered before the call. It also fails the row if the warning never
            // arrives.
            QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
        }

        // The list is static, so warnings from earlier rows would otherwise be counted here.
        s_records.clear();
        s_previousHandler = qInstallMessageHandler(recordingHandler);
        const auto result = JsonPointer::evaluate(parseValue(value), path);
        // Restored before the first QCOMPARE, because a failing one returns from the slot at once
        // and would leave the recording handler installed for later tests.
        qInstallMessageHandler(s_previousHandler);

        // Comparing the types first makes a mix-up of null and undefined show up as such.
        QCOMPARE(result.type(), expectedValue.type());
        QCOMPARE(result, expectedValue);
        if (warning.isEmpty()) {
            QCOMPARE(s_records.size(), 0);
        } else {
            // Exactly one warning: evaluation stops at the first step that fails, even if more of
            // the path remains, as with "a/b/c" on a number.
            QCOMPARE(s_records.size(), 1);
            QCOMPARE(s_records.at(0).message, warning);
            // Not the library category: these warnings go to the default output.
            QCOMPARE(s_records.at(0).category, QLatin1String("default"));
        }
    }
};

VELMORA_TEST_MAIN(JsonUtilTest)

#include "tst_jsonutil.moc"
