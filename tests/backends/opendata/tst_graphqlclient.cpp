/*
 * Runs the GraphQL client against a local HTTP server and checks the minified query text, the
 * posted body and the sorting of answers into success, query errors and network errors. Requests
 * are addressed to otp.example; the redirecting access manager, told to accept that host, hands
 * them to the server. `execute` sends one canned response down that path and copies what the
 * callback saw into an Outcome, which is compared with the classification rows. The wire and
 * lifetime tests set up the same pieces themselves, because they look at the recorded request or
 * at the network reply.
 */
#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <graphqlclient.h>
#include <graphqlreply.h>
#include <graphqlrequest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace Velmora;
using namespace Velmora::Test;

// Responses are stored in a test data column, which needs the type to be known to the meta type
// system.
Q_DECLARE_METATYPE(Velmora::Test::HttpResponse)

namespace {

/** What the callback saw of one exchange. */
struct Outcome
{
    // Holds copies, since the network reply behind the ZanGraphQLReply is deleted once the
    // callback ran.
    ZanGraphQLReply::Error error = ZanGraphQLReply::NoError;
    QString errorString;
    QJsonObject data;
    QByteArray rawData;
};

} // namespace

class GraphQLClientTest : public QObject
{
    Q_OBJECT

private:
    // Posts an otherwise empty request to a server that knows just the /graphql route. Returns
    // nullopt if the callback did not run within five seconds, so a timeout cannot be mistaken for
    // an outcome that carries an error.
    std::optional<Outcome> execute(const HttpResponse &response)
    {
        HttpServer server;
        server.addRoute(HttpRoute::post(QStringLiteral("/graphql")), response);
        RedirectingNetworkAccessManager nam(&server);
        nam.allowHost(QStringLiteral("otp.example"));
        // Parent of the exchange's network reply. It is declared after the manager and therefore
        // destroyed first, so a reply still pending after a timeout goes while manager and server
        // exist.
        QObject parent;
        std::optional<Outcome> outcome;
        ZanGraphQLRequest request(QUrl(QStringLiteral("https://otp.example/graphql")));
        ZanGraphQL::executeQuery(
            request, &nam,
            [&outcome](const ZanGraphQLReply &reply) {
                outcome = Outcome {reply.error(), reply.errorString(), reply.data(), reply.rawData()};
            },
            &parent);
        // Waits by running the event loop, without which the exchange could not proceed.
        if (!QTest::qWaitFor([&outcome]() { return outcome.has_value(); }, 5000)) {
            return {};
        }
        return outcome;
    }

private Q_SLOTS:
    // Whitespace next to punctuation goes entirely, a run of it between two names shrinks to one
    // character, and a comment disappears up to its line end.
    void minify_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("leading comments")
            << QByteArray("# licence\n# more\n\nquery q { a }\n") << QByteArray("query q{a}");
        QTest::newRow("indentation around punctuation")
            << QByteArray("query q($a: Int!, $b: [String]!) {\n  f(x: $a, y: [1, 2]) {\n    g\n  }\n}")
            << QByteArray("query q($a:Int!,$b:[String]!){f(x:$a,y:[1,2]){g}}");
        QTest::newRow("names on consecutive lines") << QByteArray("{\n  a\n  b\n}") << QByteArray("{a\nb}");
        QTest::newRow("several spaces") << QByteArray("{a    b}") << QByteArray("{a b}");
        // A run of tabs shrinks to one tab and is not turned into a space.
        QTest::newRow("tab kept alone") << QByteArray("{a\t\tb}") << QByteArray("{a\tb}");
        // What separates the names afterwards is the line feed behind the comment, not the space
        // before it.
        QTest::newRow("comment after a name") << QByteArray("{\n  a # the a\n  b\n}") << QByteArray("{a\nb}");
        // No newline closes this comment. The space before it survives, so the expected text ends
        // in a blank.
        QTest::newRow("comment on the last line") << QByteArray("{a # end") << QByteArray("{a ");
        // CR LF between the names leaves a lone line feed, while the whitespace and comment
        // between `b` and the brace vanish.
        QTest::newRow("carriage returns") << QByteArray("{\r\n  a\r\n  b # x\r\n}") << QByteArray("{a\nb}");
        QTest::newRow("spread and directive")
            << QByteArray("{ ... on Stop { a @include(if: $x) } }") << QByteArray("{...on Stop{a@include(if:$x)}}");
        QTest::newRow("non-ASCII passes") << QByteArray("{ a(n: \"Å\") }") << QByteArray("{a(n:\"Å\")}");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void minify()
    {
        QFETCH(QByteArray, document);
        QFETCH(QByteArray, expected);
        QCOMPARE(ZanGraphQLRequest::minify(document), expected);
    }

    // Follows a query from a file into the JSON body. Minifying happens on loading, so query()
    // already returns the short form, and `variables` is absent from the body until one was set.
    void queryFromFile()
    {
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("q.graphql"));
        QFile f(fileName);
        QVERIFY(f.open(QFile::WriteOnly));
        f.write("# comment\nquery q($n: String!) {\n  stops(name: $n) { name }\n}\n");
        // Writes the buffered text to disk before the request opens the file by its name.
        f.close();

        ZanGraphQLRequest request(QUrl(QStringLiteral("https://otp.example/graphql")));
        request.setQueryFromFile(fileName);
        QCOMPARE(request.query(), QStringLiteral("query q($n:String!){stops(name:$n){name}}"));
        QCOMPARE(request.rawData(), QByteArray(R"({"query":"query q($n:String!){stops(name:$n){name}}"})"));

        const auto copy = request;
        request.setVariable(QStringLiteral("n"), QStringLiteral("Alex"));
        QCOMPARE(QJsonDocument::fromJson(request.rawData()).object().value(QLatin1String("variables")).toObject(),
                 QJsonObject({{QLatin1String("n"), QStringLiteral("Alex")}}));
        // The copy made before is not affected.
        QVERIFY(!copy.rawData().contains("variables"));
        QCOMPARE(request.networkRequest().header(QNetworkRequest::ContentTypeHeader).toString(),
                 QStringLiteral("application/json"));
        QCOMPARE(request.networkRequest().url(), QUrl(QStringLiteral("https://otp.example/graphql")));
    }

    // A file that cannot be loaded costs a warning, not a failure: the query stays empty and the
    // body is still well-formed JSON.
    void missingFile()
    {
        ZanGraphQLRequest request(QUrl(QStringLiteral("https://otp.example/graphql")));
        // Must be registered before the call that logs. Qt Test also fails the test if the
        // announced message does not turn up.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Failed to load GraphQL query from file: "
                                                               "\":/org.zanthe.velmora/otp/none.graphql\"")));
        request.setQueryFromFile(QStringLiteral(":/org.zanthe.velmora/otp/none.graphql"));
        QVERIFY(request.query().isEmpty());
        QCOMPARE(request.rawData(), QByteArray(R"({"query":""})"));
    }

    // With status 200 or 500, data decides for success, and an error list without data is a query
    // error. An unreadable body is a network error with 500 but a query error with 200. The 404 is
    // a network error although its body holds data.
    void classification_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("errorString");
        // True if the data object has at least one member, so `{"stops":[]}` counts as data.
        QTest::addColumn<bool>("hasData");

        QTest::newRow("data") << HttpResponse::json(R"({"data":{"stops":[]}})") << int(ZanGraphQLReply::NoError)
                              << QString() << true;
        QTest::newRow("errors") << HttpResponse::json(R"({"errors":[
                {"message":"Unknown field","locations":[{"line":3,"column":7}]},
                {"message":"Second"}]})")
                                << int(ZanGraphQLReply::QueryError)
                                << QStringLiteral("Unknown field (line: 3, column: 7)\nSecond (line: 0, column: 0)")
                                << false;
        // The placeholders belong to the message and must survive. If the message were inserted
        // first and the position by later arg() calls, its `%1` would be replaced by 4.
        QTest::newRow("message with placeholders")
            << HttpResponse::json(R"({"errors":[{"message":"%1 of %2 %L3","locations":[{"line":4,"column":9}]}]})")
            << int(ZanGraphQLReply::QueryError) << QStringLiteral("%1 of %2 %L3 (line: 4, column: 9)") << false;
        // A partial result counts as success, and its errors do not show up in the error string.
        QTest::newRow("data and errors") << HttpResponse::json(R"({"data":{"a":1},"errors":[{"message":"x"}]})")
                                         << int(ZanGraphQLReply::NoError) << QString() << true;
        QTest::newRow("500 with errors")
            << HttpResponse::json(R"({"errors":[{"message":"boom","locations":[{"line":1,"column":2}]}]})", 500)
            << int(ZanGraphQLReply::QueryError) << QStringLiteral("boom (line: 1, column: 2)") << false;
        QTest::newRow("500 with data") << HttpResponse::json(R"({"data":{"a":1}})", 500)
                                       << int(ZanGraphQLReply::NoError) << QString() << true;
        QTest::newRow("500 not JSON") << HttpResponse(500, "Internal error") << int(ZanGraphQLReply::NetworkError)
                                      << QString() << false;
        QTest::newRow("404 with JSON") << HttpResponse::json(R"({"data":{"a":1}})", 404)
                                       << int(ZanGraphQLReply::NetworkError) << QString() << false;
        QTest::newRow("200 not JSON") << HttpResponse(200, "<html/>", "text/html") << int(ZanGraphQLReply::QueryError)
                                      << QString() << false;
    }
    void classification()
    {
        QFETCH(HttpResponse, response);
        QFETCH(int, error);
        QFETCH(QString, errorString);
        QFETCH(bool, hasData);

        const auto outcome = execute(response);
        QVERIFY(outcome);
        QCOMPARE(int(outcome->error), error);
        // The wording of a network error is not fixed by the rows, so just its presence is
        // checked.
        if (error == ZanGraphQLReply::NetworkError) {
            QVERIFY(!outcome->errorString.isEmpty());
            // The 500 answer may keep its body; the 404, the other network error, must leave the
            // raw data empty.
            QVERIFY(outcome->rawData.isEmpty() || response.status == 500);
        } else {
            QCOMPARE(outcome->errorString, errorString);
            QCOMPARE(outcome->rawData, response.body);
        }
        QCOMPARE(!outcome->data.isEmpty(), hasData);
    }

    void requestOnTheWire()
    {
        HttpServer server;
        server.addRoute(HttpRoute::post(QStringLiteral("/graphql")), HttpResponse::json(R"({"data":{}})"));
        RedirectingNetworkAccessManager nam(&server);
        nam.allowHost(QStringLiteral("otp.example"));
        ZanGraphQLRequest request(QUrl(QStringLiteral("https://otp.example/graphql")));
        request.networkRequest().setRawHeader("X-Key", "secret");
        request.setVariable(QStringLiteral("lat"), 52.5);
        QObject parent;
        bool called = false;
        ZanGraphQL::executeQuery(
            request, &nam, [&called](const ZanGraphQLReply &) { called = true; }, &parent);
        // The server has recorded the request by the time its answer reached the callback, so the
        // list below needs no further waiting.
        QTRY_VERIFY(called);
        QCOMPARE(server.requests().size(), 1);
        const auto recorded = server.requests().constFirst();
        QCOMPARE(recorded.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(recorded.header("X-Key"), QByteArray("secret"));
        QCOMPARE(recorded.body, request.rawData());
    }

    void networkReplyLifetime()
    {
        HttpServer server;
        server.addRoute(HttpRoute::any(), HttpResponse::json(R"({"data":{}})"));
        RedirectingNetworkAccessManager nam(&server);
        nam.allowHost(QStringLiteral("otp.example"));
        ZanGraphQLRequest request(QUrl(QStringLiteral("https://otp.example/graphql")));

        // Deleted once the callback ran.
        QObject parent;
        // Becomes null when the network reply is destroyed, which a plain pointer could not show.
        QPointer<QNetworkReply> seen;
        // Noted inside the callback, because the reply may be gone when the test gets to look.
        QObject *seenParent = nullptr;
        ZanGraphQL::executeQuery(
            request, &nam,
            [&seen, &seenParent](const ZanGraphQLReply &reply) {
                seen = reply.networkReply();
                seenParent = seen->parent();
            },
            &parent);
        QTRY_COMPARE(seenParent, &parent);
        QTRY_VERIFY(!seen);

        // Abandoned with its parent: the callback never runs.
        auto doomed = std::make_unique<QObject>();
        bool called = false;
        ZanGraphQL::executeQuery(
            request, &nam, [&called](const ZanGraphQLReply &) { called = true; }, doomed.get());
        // The exchange in flight hangs on its parent, so the reset below really takes something
        // with it.
        QCOMPARE(doomed->children().size(), 1);
        doomed.reset();
        // Gives a callback that wrongly survived its parent 100 ms of event loop to show up.
        QTest::qWait(100);
        QVERIFY(!called);
    }
};

VELMORA_TEST_MAIN(GraphQLClientTest)

#include "tst_graphqlclient.moc"
