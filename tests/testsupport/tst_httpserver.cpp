/*
 * Tests the local HTTP server and the network manager that redirects requests to it, from route
 * matching up to redirects, aborts and destruction. The functions ending in _data fill tables
 * whose rows QTest feeds one by one to the function of the same name without the suffix. A typical
 * test starts a server, adds routes, sends requests through a Qt network manager or a raw socket,
 * and compares what the client received with what the server recorded. Routes have to be added
 * before the request is made, and expected warnings announced before they are logged.
 */
#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace Velmora::Test;

// QTest keeps table values in QVariant, so a type used as a column has to be known to the
// meta-type system.
Q_DECLARE_METATYPE(Velmora::Test::HttpResponse)

namespace {

// Milliseconds. This is an upper limit for waiting, not a pause: the waits return as soon as the
// signal or state they look for is there.
constexpr int replyTimeout = 5000;

// The check comes first because a finished reply emits no further signal, and the spy would then
// wait for the whole timeout and report a failure. Tests with several replies depend on this,
// since one may finish while another is being waited for.
bool waitForFinished(QNetworkReply *reply)
{
    if (reply->isFinished()) {
        return true;
    }
    QSignalSpy spy(reply, &QNetworkReply::finished);
    return spy.wait(replyTimeout);
}

int statusCode(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// QTest fails a test when an announced message does not arrive, and one call covers one message.
// Call this before the request, once for each request that is expected to find no route.
void ignoreUnmatchedWarning()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^HttpServer: no fixture for")));
}

// The same rule holds here: announce once per refused request. isAllowed() logs nothing, so asking
// it does not use up the announcement.
void ignoreRefusedWarning()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^RedirectingNetworkAccessManager: refused")));
}

} // namespace

// The test functions create their own server, so routes, records and connection counts start fresh
// in each of them.
class HttpServerTest : public QObject
{
    Q_OBJECT

private:
    // A plain Qt manager for requests that name the server's address directly, without any
    // rewriting. It lives as long as the test object, so its idle connections can be reused within
    // a test.
    QNetworkAccessManager m_nam;

private Q_SLOTS:
    // QTest runs this before the first test. A proxy from the environment could otherwise come
    // between the client and the local server.
    void initTestCase() { m_nam.setProxy(QNetworkProxy::NoProxy); }

    // The columns describe the route first, then the request, then whether the two should match.
    // The enum values travel as int and are cast back in matching().
    void matching_data()
    {
        QTest::addColumn<QByteArray>("routeMethod");
        QTest::addColumn<QString>("routePath");
        QTest::addColumn<QString>("routeQuery");
        QTest::addColumn<int>("queryMatch");
        QTest::addColumn<QByteArray>("routeBody");
        QTest::addColumn<int>("bodyMatch");
        QTest::addColumn<QString>("routeHost");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("originalUrl");
        QTest::addColumn<bool>("matched");

        const QByteArray get("GET");
        const QByteArray post("POST");
        const QString a = QStringLiteral("/a");
        const int anyQ = HttpRoute::AnyQuery;
        const int subset = HttpRoute::QuerySubset;
        const int exact = HttpRoute::ExactQuery;
        const int anyB = HttpRoute::AnyBody;

        // Leaves routeHost and originalUrl empty, which most rows do not need; the rows about
        // hosts are written out in full below.
        auto row = [&](const char *name, const QByteArray &rm, const QString &rp, const QString &rq, int qm,
                       const QByteArray &rb, int bm, const QByteArray &m, const QString &t, const QByteArray &b,
                       bool matched) {
            QTest::newRow(name) << rm << rp << rq << qm << rb << bm << QString() << m << t << b << QByteArray()
                                << matched;
        };

        row("path", get, a, {}, anyQ, {}, anyB, get, a, {}, true);
        row("other path", get, a, {}, anyQ, {}, anyB, get, QStringLiteral("/b"), {}, false);
        // A route names its path decoded while the request line carries it percent-encoded, so "/a
        // b" has to match "/a%20b".
        row("path decoded", get, QStringLiteral("/a b"), {}, anyQ, {}, anyB, get, QStringLiteral("/a%20b"), {}, true);
        row("other method", post, a, {}, anyQ, {}, anyB, get, a, {}, false);
        // An empty method in the route accepts the POST, and the body "x" does not matter under
        // AnyBody.
        row("any method", {}, a, {}, anyQ, {}, anyB, post, a, "x", true);
        row("any path", get, {}, {}, anyQ, {}, anyB, get, QStringLiteral("/x/y"), {}, true);
        row("query ignored", get, a, {}, anyQ, {}, anyB, get, QStringLiteral("/a?x=1"), {}, true);
        // The route asks for x=1 and the request brings y=2&x=1: neither the extra item nor the
        // order prevents a match.
        row("subset with extra items", get, a, QStringLiteral("x=1"), subset, {}, anyB, get,
            QStringLiteral("/a?y=2&x=1"), {}, true);
        // x=1 is there but z=3 is not. A subset match needs all items of the route, not just one
        // of them.
        row("subset item missing", get, a, QStringLiteral("x=1&z=3"), subset, {}, anyB, get,
            QStringLiteral("/a?x=1&y=2"), {}, false);
        row("subset other value", get, a, QStringLiteral("x=1"), subset, {}, anyB, get, QStringLiteral("/a?x=2"), {},
            false);
        // The items come in swapped order, one with an escaped space and one with an escaped
        // letter outside ASCII.
        row("subset decoded value", get, a, QStringLiteral("q=Berlin%20Hbf&s=%C3%A4"), subset, {}, anyB, get,
            QStringLiteral("/a?s=%C3%A4&q=Berlin%20Hbf"), {}, true);
        // Repeated items are counted: the route wants x=1 twice, and the single x=1 of the request
        // cannot stand for both.
        row("subset repeated item", get, a, QStringLiteral("x=1&x=1"), subset, {}, anyB, get, QStringLiteral("/a?x=1"),
            {}, false);
        // Even an exact match ignores the order; what it rules out is an additional item, as in
        // the next row.
        row("exact order ignored", get, a, QStringLiteral("x=1&y=2"), exact, {}, anyB, get,
            QStringLiteral("/a?y=2&x=1"), {}, true);
        row("exact extra item", get, a, QStringLiteral("x=1"), exact, {}, anyB, get, QStringLiteral("/a?x=1&y=2"), {},
            false);
        // An exact match on an empty query is a real demand, unlike AnyQuery: x=1 in the request
        // breaks it.
        row("exact empty, query given", get, a, QString(), exact, {}, anyB, get, QStringLiteral("/a?x=1"), {}, false);
        row("exact empty, no query", get, a, QString(), exact, {}, anyB, get, a, {}, true);
        row("body exact", post, a, {}, anyQ, "{\"a\":1}", HttpRoute::ExactBody, post, a, "{\"a\":1}", true);
        row("body exact differs", post, a, {}, anyQ, "{\"a\":1}", HttpRoute::ExactBody, post, a, "{\"a\":2}", false);
        // The same for bodies: ExactBody with nothing to compare rejects "x", which AnyBody would
        // accept.
        row("body exact empty", post, a, {}, anyQ, {}, HttpRoute::ExactBody, post, a, "x", false);
        row("body contains", post, a, {}, anyQ, "\"svcReqL\"", HttpRoute::BodyContains, post, a, "{\"svcReqL\":[]}",
            true);
        row("body does not contain", post, a, {}, anyQ, "\"svcReqL\"", HttpRoute::BodyContains, post, a, "{}", false);
        // The pattern allows blanks after the colon, and the body has one there. The next row
        // keeps the key but changes the value.
        row("body regex", post, a, {}, anyQ, "\"meth\":\\s*\"LocMatch\"", HttpRoute::BodyRegex, post, a,
            "{\"meth\": \"LocMatch\"}", true);
        row("body regex fails", post, a, {}, anyQ, "\"meth\":\\s*\"LocMatch\"", HttpRoute::BodyRegex, post, a,
            "{\"meth\":\"StationBoard\"}", false);

        // These requests go to the server's own address like the others. The host that counts is
        // the one in the original URL, and its case is ignored: "API.example.org" matches
        // api.example.org.
        QTest::newRow("host of original url")
            << get << a << QString() << anyQ << QByteArray() << anyB << QStringLiteral("API.example.org") << get << a
            << QByteArray() << QByteArray("https://api.example.org/a") << true;
        QTest::newRow("other host") << get << a << QString() << anyQ << QByteArray() << anyB
                                    << QStringLiteral("api.example.org") << get << a << QByteArray()
                                    << QByteArray("https://www.example.org/a") << false;
    }

    // Builds one route from the row, sends one request, and checks that the server's records and
    // the client's view agree on the outcome.
    void matching()
    {
        QFETCH(QByteArray, routeMethod);
        QFETCH(QString, routePath);
        QFETCH(QString, routeQuery);
        QFETCH(int, queryMatch);
        QFETCH(QByteArray, routeBody);
        QFETCH(int, bodyMatch);
        QFETCH(QString, routeHost);
        QFETCH(QByteArray, method);
        QFETCH(QString, target);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, originalUrl);
        QFETCH(bool, matched);

        HttpRoute route(routeMethod, routePath);
        // The setters are called only when the row asks for a comparison, so the AnyQuery and
        // AnyBody rows test the defaults of a new route.
        if (queryMatch != HttpRoute::AnyQuery) {
            route.withQuery(QUrlQuery(routeQuery), static_cast<HttpRoute::QueryMatch>(queryMatch));
        }
        // A pattern has its own setter taking a QRegularExpression; the other body comparisons
        // work on plain bytes.
        if (bodyMatch == HttpRoute::BodyRegex) {
            route.withBodyMatching(QRegularExpression(QString::fromUtf8(routeBody)));
        } else if (bodyMatch != HttpRoute::AnyBody) {
            route.withBody(routeBody, static_cast<HttpRoute::BodyMatch>(bodyMatch));
        }
        if (!routeHost.isEmpty()) {
            route.onHost(routeHost);
        }

        HttpServer server;
        QVERIFY(server.isListening());
        server.addRoute(route, HttpResponse(200, "matched"));
        // Announced only for rows that expect no match, since a warning that is announced but does
        // not come fails the test as well.
        if (!matched) {
            ignoreUnmatchedWarning();
        }

        QNetworkRequest request(server.url(target));
        if (!originalUrl.isEmpty()) {
            // Set by hand here; RedirectingNetworkAccessManager adds the same header to the
            // requests it rewrites.
            request.setRawHeader(HttpServer::originalUrlHeader(), originalUrl);
        }
        // sendCustomRequest() takes the method as text, so one call serves GET and POST rows. The
        // reply is declared after the server and therefore destroyed before it.
        std::unique_ptr<QNetworkReply> reply(m_nam.sendCustomRequest(request, method, body));
        QVERIFY(waitForFinished(reply.get()));

        // A request is recorded whether or not a route took it. Without a route the server answers
        // 404, which Qt reports as ContentNotFoundError.
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().at(0).matched, matched);
        QCOMPARE(server.unmatchedRequests().size(), matched ? 0 : 1);
        QCOMPARE(statusCode(reply.get()), matched ? 200 : 404);
        QCOMPARE(reply->error(), matched ? QNetworkReply::NoError : QNetworkReply::ContentNotFoundError);
        if (matched) {
            QCOMPARE(reply->readAll(), QByteArray("matched"));
        }
    }

    // Sends one request with a query, two headers and a body, and looks at how the server's record
    // presents each of them.
    void recordedRequest()
    {
        HttpServer server;
        server.addRoute(HttpRoute::post(QStringLiteral("/stops")), HttpResponse::json("[]"));
        QSignalSpy received(&server, &HttpServer::requestReceived);

        QNetworkRequest request(server.url(QStringLiteral("/stops?q=Hbf%20Nord&lang=de")));
        request.setRawHeader("X-Api-Key", "k3y");
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        std::unique_ptr<QNetworkReply> reply(m_nam.post(request, QByteArrayLiteral("{\"a\":1}")));
        QVERIFY(waitForFinished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);

        QCOMPARE(received.size(), 1);
        // The signal carries a full record, so a listener does not have to look it up in
        // requests().
        const auto signalled = received.at(0).at(0).value<RecordedRequest>();
        QCOMPARE(signalled.target, QByteArray("/stops?q=Hbf%20Nord&lang=de"));

        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest r = server.requests().at(0);
        QCOMPARE(r.method, QByteArray("POST"));
        // target holds the request as it was sent, escapes included, while the query item below
        // decodes "Hbf%20Nord" to "Hbf Nord".
        QCOMPARE(r.target, QByteArray("/stops?q=Hbf%20Nord&lang=de"));
        QCOMPARE(r.path(), QStringLiteral("/stops"));
        QCOMPARE(r.query().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), QStringLiteral("Hbf Nord"));
        QCOMPARE(r.url, server.url(QStringLiteral("/stops?q=Hbf%20Nord&lang=de")));
        // No original-URL header was sent, so the request's own URL takes that place.
        QCOMPARE(r.originalUrl, r.url);
        // Sent as "X-Api-Key" and found as "x-api-key": header names are looked up regardless of
        // case.
        QCOMPARE(r.header("x-api-key"), QByteArray("k3y"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
        // The body {"a":1} is seven bytes long; Qt adds this header itself.
        QCOMPARE(r.header("Content-Length"), QByteArray("7"));
        QVERIFY(!r.hasHeader("X-Missing"));
        // A missing header gives a null array, which is stricter than an empty one.
        QVERIFY(r.header("X-Missing").isNull());
        QCOMPARE(r.body, QByteArray("{\"a\":1}"));
        QVERIFY(r.matched);

        server.clearRequests();
        QVERIFY(server.requests().isEmpty());
    }

    // The rows all add X-Test, because responseArrives() checks that header whatever the status.
    void responseArrives_data()
    {
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("json with header")
            << HttpResponse::json("{\"x\":1}").withHeader("X-Test", "yes") << 200 << QByteArray("OK")
            << QNetworkReply::NoError << QByteArray("application/json") << QByteArray("{\"x\":1}");
        // An explicit reason replaces the standard text, which for 201 would be "Created".
        QTest::newRow("own reason")
            << HttpResponse(201, "made", "text/plain").withHeader("X-Test", "yes").withReason("Made It") << 201
            << QByteArray("Made It") << QNetworkReply::NoError << QByteArray("text/plain") << QByteArray("made");
        // A 204 has neither a body nor a content type, so both are expected to be empty.
        QTest::newRow("no content") << HttpResponse(204).withHeader("X-Test", "yes") << 204 << QByteArray("No Content")
                                    << QNetworkReply::NoError << QByteArray() << QByteArray();
        // This 404 is the answer of a matching route, not the server's reply to an unknown path,
        // so the request must not show up among the unmatched ones.
        QTest::newRow("404 from a route")
            << HttpResponse(404, "gone", "text/plain").withHeader("X-Test", "yes") << 404 << QByteArray("Not Found")
            << QNetworkReply::ContentNotFoundError << QByteArray("text/plain") << QByteArray("gone");
        QTest::newRow("410") << HttpResponse(410).withHeader("X-Test", "yes") << 410 << QByteArray("Gone")
                             << QNetworkReply::ContentGoneError << QByteArray() << QByteArray();
        // No content type was given, so none may appear at the client, although there is a body.
        QTest::newRow("500") << HttpResponse(500, "oops").withHeader("X-Test", "yes") << 500
                             << QByteArray("Internal Server Error") << QNetworkReply::InternalServerError
                             << QByteArray() << QByteArray("oops");
        QTest::newRow("503") << HttpResponse(503).withHeader("X-Test", "yes") << 503
                             << QByteArray("Service Unavailable") << QNetworkReply::ServiceUnavailableError
                             << QByteArray() << QByteArray();
    }

    // Sends the same request through both managers and expects identical results, which shows that
    // the wrapper reply loses no status, reason, error, header or body.
    void responseArrives()
    {
        QFETCH(HttpResponse, response);
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);

        HttpServer server;
        server.addRoute(HttpRoute::get(QStringLiteral("/r")), response);
        // Through the redirecting manager as well, so its reply wrapper passes everything on.
        RedirectingNetworkAccessManager redirecting(&server);
        redirecting.allowHost(QStringLiteral("api.example.org"));

        // The plain manager needs the server's own URL, while the redirecting one is given an
        // outside https URL. The route names no host and so takes both.
        for (QNetworkAccessManager *nam : {&m_nam, static_cast<QNetworkAccessManager *>(&redirecting)}) {
            const QUrl url =
                nam == &m_nam ? server.url(QStringLiteral("/r")) : QUrl(QStringLiteral("https://api.example.org/r"));
            std::unique_ptr<QNetworkReply> reply(nam->get(QNetworkRequest(url)));
            QVERIFY(waitForFinished(reply.get()));
            QCOMPARE(statusCode(reply.get()), status);
            QCOMPARE(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray(), reason);
            QCOMPARE(reply->error(), error);
            QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), contentType);
            QCOMPARE(reply->rawHeader("x-test"), QByteArray("yes"));
            QCOMPARE(reply->readAll(), body);
        }
        // Guards against a 404 row passing for the wrong reason, namely because no route was
        // found.
        QVERIFY(server.unmatchedRequests().isEmpty());
    }

    void bodyFromFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString fileName = dir.filePath(QStringLiteral("stops.json"));
        // The two escaped bytes are one letter in UTF-8. Together with the final line break they
        // reveal a body that was converted as text rather than passed on as bytes.
        const QByteArray content("{\"stops\":[\"\xc3\xa4\"]}\n");
        {
            // The enclosing block ends the life of the file object, which closes it and flushes
            // the content before fromFile() reads it.
            QFile f(fileName);
            QVERIFY(f.open(QFile::WriteOnly));
            f.write(content);
        }

        // Without a type argument, a .json file is expected to come out as application/json with
        // status 200; the arguments in the call further down override the type.
        const HttpResponse fromFile = HttpResponse::fromFile(fileName);
        QCOMPARE(fromFile.status, 200);
        QCOMPARE(fromFile.contentType, QByteArray("application/json"));
        QCOMPARE(fromFile.body, content);
        QCOMPARE(HttpResponse::fromFile(fileName, "text/plain", 203).contentType, QByteArray("text/plain"));

        // A missing file becomes a 500 response with a warning, so a mistyped fixture name shows
        // up as a server error and not as an empty success.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("cannot read fixture file")));
        const HttpResponse missing = HttpResponse::fromFile(dir.filePath(QStringLiteral("missing.xml")));
        QCOMPARE(missing.status, 500);

        HttpServer server;
        server.addRoute(HttpRoute::get(QStringLiteral("/stops")), fromFile);
        std::unique_ptr<QNetworkReply> reply(m_nam.get(QNetworkRequest(server.url(QStringLiteral("/stops")))));
        QVERIFY(waitForFinished(reply.get()));
        QCOMPARE(reply->readAll(), content);
    }

    // statuses is what the route serves in order, and repetition says what happens after the last
    // one. A fallbackStatus of 0 stands for no second route.
    void sequences_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<int>("repetition");
        QTest::addColumn<int>("fallbackStatus");
        QTest::addColumn<QList<int>>("expected");

        // The 500 is served once, then the last entry keeps answering: 500, 200, 200, 200.
        QTest::newRow("500 then 200 repeated")
            << QList<int> {500, 200} << int(HttpServer::RepeatLast) << 0 << QList<int> {500, 200, 200, 200};
        QTest::newRow("served once") << QList<int> {200} << int(HttpServer::ServeOnce) << 0
                                     << QList<int> {200, 404, 404, 404};
        // Both entries are used up after two requests, so the other two find no route and get 404.
        QTest::newRow("sequence served once")
            << QList<int> {503, 201} << int(HttpServer::ServeOnce) << 0 << QList<int> {503, 201, 404, 404};
        // Once the first route is used up, the search goes on to the second: 201, then 202 three
        // times.
        QTest::newRow("exhausted route falls through")
            << QList<int> {201} << int(HttpServer::ServeOnce) << 202 << QList<int> {201, 202, 202, 202};
        // A route that repeats its last response is not used up, so the second one is not reached,
        // although it matches as well.
        QTest::newRow("first route wins")
            << QList<int> {201} << int(HttpServer::RepeatLast) << 202 << QList<int> {201, 201, 201, 201};
    }

    // Both routes match the same path, so the order in which they are added decides which is asked
    // first.
    void sequences()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(int, repetition);
        QFETCH(int, fallbackStatus);
        QFETCH(QList<int>, expected);

        HttpServer server;
        QList<HttpResponse> responses;
        for (int status : statuses) {
            responses.push_back(HttpResponse(status));
        }
        const auto route = HttpRoute::get(QStringLiteral("/seq"));
        server.addRoute(route, responses, static_cast<HttpServer::Repetition>(repetition));
        if (fallbackStatus) {
            server.addRoute(route, HttpResponse(fallbackStatus));
        }

        QList<int> received;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // None of the rows configures a 404 response, so an expected 404 means that no route
            // was left, and each such request logs its own warning.
            if (expected.at(i) == 404) {
                ignoreUnmatchedWarning();
            }
            // Waiting for a reply before sending the next request keeps the position in the
            // sequence predictable.
            std::unique_ptr<QNetworkReply> reply(m_nam.get(QNetworkRequest(server.url(QStringLiteral("/seq")))));
            QVERIFY(waitForFinished(reply.get()));
            received.push_back(statusCode(reply.get()));
        }
        QCOMPARE(received, expected);
        QCOMPARE(server.unmatchedRequests().size(), expected.count(404));
    }

    // A route can compute its response from the request: /echo?v=one with the header "X-Tag: !"
    // yields "one!". The second round shows that the function runs anew for each request.
    void responder()
    {
        HttpServer server;
        server.addRoute(HttpRoute::get(QStringLiteral("/echo")), [](const RecordedRequest &request) {
            return HttpResponse(200,
                                request.query().queryItemValue(QStringLiteral("v")).toUtf8() + request.header("X-Tag"));
        });
        for (const auto v : {"one", "two"}) {
            QNetworkRequest request(server.url(QStringLiteral("/echo?v=") + QLatin1String(v)));
            request.setRawHeader("X-Tag", "!");
            std::unique_ptr<QNetworkReply> reply(m_nam.get(request));
            QVERIFY(waitForFinished(reply.get()));
            QCOMPARE(reply->readAll(), QByteArray(v) + '!');
        }
        QVERIFY(server.unmatchedRequests().isEmpty());
    }

    // Qt reuses an idle connection to the same host and port if the server leaves it open. Three
    // requests in a row over one connection show that the server does.
    void keepAlive()
    {
        HttpServer server;
        server.addRoute(HttpRoute::get(QStringLiteral("/k")), HttpResponse(200, "k"));
        for (int i = 0; i < 3; ++i) {
            std::unique_ptr<QNetworkReply> reply(m_nam.get(QNetworkRequest(server.url(QStringLiteral("/k")))));
            QVERIFY(waitForFinished(reply.get()));
            QCOMPARE(reply->readAll(), QByteArray("k"));
        }
        QCOMPARE(server.requests().size(), 3);
        QCOMPARE(server.connectionCount(), 1);
    }

    void severalRequestsOnOneConnection()
    {
        // Raw client: requests sent back to back, split at awkward places, must be answered in order even
        // when the first answer is delayed.
        HttpServer server;
        // The delay keeps the first answer pending while the POST arrives, so a server that
        // answered out of order would send the 201 first.
        server.addRoute(HttpRoute::get(QStringLiteral("/a")), HttpResponse(200, "AAA").withDelay(50));
        server.addRoute(HttpRoute::post(QStringLiteral("/b")),
                        [](const RecordedRequest &r) { return HttpResponse(201, r.body.toUpper()); });

        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(replyTimeout));
        // Holds one whole GET and the beginning of a POST, cut in the middle of the name
        // "Content-Length".
        socket.write("GET /a HTTP/1.1\r\nHost: x\r\n\r\nPOST /b HTTP/1.1\r\nHost: x\r\nContent-Le");
        socket.flush();
        // Seeing one recorded request shows that the GET was handled although the bytes after it
        // are still incomplete.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, replyTimeout);
        // Completes the headers and brings three of the five body bytes.
        socket.write("ngth: 5\r\n\r\nhel");
        socket.flush();
        // Lets the event loop run so that the partial body can arrive by itself before the rest is
        // written.
        QTest::qWait(20);
        // "lo" completes "hello" and is followed at once by a third request, whose "Connection:
        // close" asks the server to end the connection and so lets the loop below finish.
        socket.write("loGET /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");

        QByteArray received;
        QElapsedTimer timer;
        timer.start();
        // waitForReadyRead() does not run the event loop. The server object lives in this thread,
        // so events have to be processed by hand for it to read and answer.
        while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < replyTimeout) {
            socket.waitForReadyRead(100);
            received += socket.readAll();
            QCoreApplication::processEvents();
        }
        // Bytes can still be waiting in the socket's buffer after the state has changed to
        // unconnected.
        received += socket.readAll();
        QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);

        const qsizetype first = received.indexOf("HTTP/1.1 200 OK\r\n");
        const qsizetype second = received.indexOf("HTTP/1.1 201 Created\r\n");
        // Starts one past the first answer, which has the same status line and would otherwise be
        // found again.
        const qsizetype third = received.indexOf("HTTP/1.1 200 OK\r\n", first + 1);
        QVERIFY2(first == 0 && second > first && third > second, received.constData());
        // The upper-case text shows that the route's function received the whole body, put
        // together from "hel" and "lo".
        QVERIFY(received.mid(second).contains("\r\n\r\nHELLO"));
        QVERIFY(received.endsWith("Connection: close\r\n\r\nAAA"));
        QCOMPARE(server.requests().size(), 3);
        QCOMPARE(server.requests().at(1).body, QByteArray("hello"));
    }

    // The expected status lines end after the code and a blank, so the wording of the reason is
    // left open.
    void badRequests_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("statusLine");

        QTest::newRow("malformed request line") << QByteArray("GARBAGE\r\n\r\n") << QByteArray("HTTP/1.1 400 ");
        // A negative length is a number but no valid size, and is expected to be turned down like
        // a malformed request line.
        QTest::newRow("bad content length")
            << QByteArray("POST /a HTTP/1.1\r\nContent-Length: -3\r\n\r\n") << QByteArray("HTTP/1.1 400 ");
        // The chunked body itself is well formed. 501 says that the server does not implement this
        // encoding, as opposed to 400 for a broken request.
        QTest::newRow("chunked body") << QByteArray("POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n")
                                      << QByteArray("HTTP/1.1 501 ");
    }

    // Writes the bytes through a raw socket, because a Qt network manager would not produce such
    // requests.
    void badRequests()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, statusLine);

        HttpServer server;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^HttpServer: ")));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(replyTimeout));
        socket.write(data);
        QByteArray received;
        // The comma expression collects what has arrived on each poll and then tests the state, so
        // the wait ends when the server closes the connection.
        QTRY_VERIFY_WITH_TIMEOUT((received += socket.readAll(), socket.state() == QAbstractSocket::UnconnectedState),
                                 replyTimeout);
        received += socket.readAll();
        QVERIFY2(received.startsWith(statusLine), received.constData());
        // A request that could not be parsed leaves no record, unlike a well-formed one without a
        // route.
        QVERIFY(server.requests().isEmpty());
    }

    void largeBodies()
    {
        // 2 MiB and 7 bytes, that is 2097159, is not a multiple of a power-of-two buffer size, so
        // the last read or write is a partial one.
        QByteArray big(2 * 1024 * 1024 + 7, Qt::Uninitialized);
        for (qsizetype i = 0; i < big.size(); ++i) {
            // The letters a to w repeat every 23 bytes. As 23 shares no factor with a power of
            // two, a lost or doubled block of such a size shifts the pattern and shows up.
            big[i] = char('a' + i % 23);
        }
        HttpServer server;
        server.addRoute(HttpRoute::post(QStringLiteral("/up")),
                        [](const RecordedRequest &r) { return HttpResponse(200, r.body); });

        QNetworkRequest request(server.url(QStringLiteral("/up")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
        std::unique_ptr<QNetworkReply> reply(m_nam.post(request, big));
        QVERIFY(waitForFinished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // The sizes are compared separately because a failed QVERIFY on the contents shows no
        // values.
        QCOMPARE(server.requests().at(0).body.size(), big.size());
        QVERIFY(server.requests().at(0).body == big);
        const QByteArray echoed = reply->readAll();
        QCOMPARE(echoed.size(), big.size());
        QVERIFY(echoed == big);
    }

    // attempts is the number of requests the server sees and also the number of connections it
    // accepts; the two are equal in these rows.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<HttpResponse>("response");
        QTest::addColumn<bool>("reusedConnection");
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<int>("attempts");

        const QByteArray get("GET");
        const QByteArray post("POST");
        const QByteArray body(1000, 'x');
        const auto closed = QNetworkReply::RemoteHostClosedError;
        // Qt reports a body cut short by a closed connection as RemoteHostClosedError.
        QTest::newRow("truncated body") << get << HttpResponse(200, body).truncated() << false << closed << 1;
        // The status and headers still arrive here, just no byte of the body. Qt has its answer
        // and does not repeat the request, unlike with a dropped connection.
        QTest::newRow("truncated to nothing") << get << HttpResponse(200, body).truncated(0) << false << closed << 1;
        QTest::newRow("truncated POST") << post << HttpResponse(200, body).truncated(10) << false << closed << 1;
        // A connection closed before any answer makes Qt send the request again on a new connection.
        QTest::newRow("dropped GET") << get << HttpResponse::droppedConnection() << false << closed << 2;
        QTest::newRow("dropped POST") << post << HttpResponse::droppedConnection() << false << closed << 2;
        // The first connection serves /ok and then the first try of /f, and the repeated try opens
        // the second one.
        QTest::newRow("dropped GET, reused connection")
            << get << HttpResponse::droppedConnection() << true << closed << 2;
    }

    // Provokes a broken answer and checks both the error Qt reports and how often Qt tried.
    void failures()
    {
        QFETCH(QByteArray, method);
        QFETCH(HttpResponse, response);
        QFETCH(bool, reusedConnection);
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(int, attempts);

        HttpServer server;
        server.addRoute(HttpRoute(method, QStringLiteral("/f")), response);
        server.addRoute(HttpRoute::get(QStringLiteral("/ok")), HttpResponse(200));
        // A fresh manager, so whether the connection is reused is known.
        QNetworkAccessManager nam;
        nam.setProxy(QNetworkProxy::NoProxy);
        // The request to /ok leaves an idle connection behind for the one under test. Its record
        // is cleared so that only requests to /f are counted below.
        if (reusedConnection) {
            std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(server.url(QStringLiteral("/ok")))));
            QVERIFY(waitForFinished(reply.get()));
            server.clearRequests();
        }
        QNetworkRequest request(server.url(QStringLiteral("/f")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
        // Only the POST rows send data; the GET rows pass an empty body.
        std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, method, method == "POST" ? "data" : ""));
        QVERIFY(waitForFinished(reply.get()));
        QCOMPARE(reply->error(), error);
        QCOMPARE(server.requests().size(), attempts);
        QCOMPARE(server.connectionCount(), attempts);
    }

    // Checks that a delay is kept, and that it does not hold back an answer on another connection.
    void delay()
    {
        HttpServer server;
        server.addRoute(HttpRoute::get(QStringLiteral("/slow")), HttpResponse(200, "slow").withDelay(200));
        server.addRoute(HttpRoute::get(QStringLiteral("/fast")), HttpResponse(200, "fast"));

        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QNetworkReply> slow(m_nam.get(QNetworkRequest(server.url(QStringLiteral("/slow")))));
        // The slow request must have reached the server before the fast one is sent; otherwise the
        // order of the two would be left to chance.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, replyTimeout);
        // A delayed answer holds up its own connection only.
        std::unique_ptr<QNetworkReply> fast(m_nam.get(QNetworkRequest(server.url(QStringLiteral("/fast")))));
        QVERIFY(waitForFinished(fast.get()));
        // The later request is done while the earlier one still waits, so the fast answer did
        // overtake the slow one.
        QVERIFY(!slow->isFinished());
        QVERIFY(waitForFinished(slow.get()));
        const qint64 elapsed = timer.elapsed();
        // The lower bound leaves 5 ms for a timer that fires slightly early. The upper one is wide
        // so that a busy machine does not fail the test.
        QVERIFY2(elapsed >= 195 && elapsed < 3000, QByteArray::number(elapsed).constData());
        QCOMPARE(slow->readAll(), QByteArray("slow"));
        QCOMPARE(fast->readAll(), QByteArray("fast"));
    }

    // The rows permit their URL in one way each: by host, by prefix, by the switch for everything,
    // or, in the last row, by no rule at all.
    void redirected_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("allowHost");
        QTest::addColumn<QUrl>("allowPrefix");
        QTest::addColumn<bool>("everything");

        const QUrl stops(QStringLiteral("https://api.example.org/v1/stops?q=Hbf%20Nord&lang=de"));
        QTest::newRow("https host") << stops << QStringLiteral("api.example.org") << QUrl() << false;
        // The allowed host is written in another case and without a port, yet it has to cover port
        // 8080 too.
        QTest::newRow("host case-insensitive, port") << QUrl(QStringLiteral("http://data.example.net:8080/feed.json"))
                                                     << QStringLiteral("DATA.Example.net") << QUrl() << false;
        QTest::newRow("prefix") << stops << QString() << QUrl(QStringLiteral("https://api.example.org/v1/")) << false;
        // The prefix spells out port 443, which the URL leaves to the https default. It also ends
        // without a slash, which a comparison of path beginnings permits.
        QTest::newRow("prefix default port")
            << stops << QString() << QUrl(QStringLiteral("https://api.example.org:443/v1")) << false;
        // The fragment belongs to the client: it must stay in the reply's URL but not be sent to
        // the server.
        QTest::newRow("everything") << QUrl(QStringLiteral("https://anything.example/a/b?c=d#frag")) << QString()
                                    << QUrl() << true;
        // The server's port is known only once it runs, so the URL is left empty here and filled
        // in by redirected().
        QTest::newRow("server itself") << QUrl() << QString() << QUrl() << false;
    }

    // Follows one permitted request to the server and back, comparing the URL as seen by the
    // client, by the server and by the manager's history.
    void redirected()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, allowHost);
        QFETCH(QUrl, allowPrefix);
        QFETCH(bool, everything);

        HttpServer server;
        if (url.isEmpty()) {
            url = server.url(QStringLiteral("/direct?x=1"));
        }
        // The route accepts only the host the client asked for, and its response is the original
        // URL, so the client can check what the server was told.
        server.addRoute(HttpRoute::any().onHost(url.host()),
                        [](const RecordedRequest &r) { return HttpResponse(200, r.originalUrl.toEncoded()); });
        RedirectingNetworkAccessManager nam(&server);
        if (!allowHost.isEmpty()) {
            nam.allowHost(allowHost);
        }
        if (allowPrefix.isValid()) {
            nam.allowUrlPrefix(allowPrefix);
        }
        nam.setRedirectEverything(everything);
        // The manager must announce the reply once. The inner reply behind the wrapper must not
        // cause a second finished().
        QSignalSpy managerFinished(&nam, &QNetworkAccessManager::finished);

        QVERIFY(nam.isAllowed(url));
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(url)));
        QVERIFY(waitForFinished(reply.get()));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->url(), url);
        QCOMPARE(reply->request().url(), url);
        QCOMPARE(reply->operation(), QNetworkAccessManager::GetOperation);
        // Together with the check of the Upgrade header below, this shows that HTTP/2 was neither
        // used nor asked for.
        QVERIFY(!reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool());
        QCOMPARE(managerFinished.size(), 1);

        const QUrl withoutFragment = url.adjusted(QUrl::RemoveFragment);
        QCOMPARE(reply->readAll(), withoutFragment.toEncoded());
        QCOMPARE(server.requests().size(), 1);
        const RecordedRequest r = server.requests().at(0);
        QCOMPARE(r.originalUrl, withoutFragment);
        QCOMPARE(r.path(), url.path());
        // Both sides are compared in encoded form, so an escape such as %20 has to come through
        // unchanged.
        QCOMPARE(r.query().toString(QUrl::FullyEncoded), QUrlQuery(url).toString(QUrl::FullyEncoded));
        QVERIFY(!r.header("Upgrade").contains("h2c"));
        // The history keeps the URL with its fragment, as the client gave it, while the server's
        // record has none.
        QCOMPARE(nam.originalUrls(), QList<QUrl> {url});
        QVERIFY(nam.refusedUrls().isEmpty());
    }

    void refused_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QNetworkReply::NetworkError>("error");

        const auto refused = QNetworkReply::ConnectionRefusedError;
        QTest::newRow("unlisted host") << QUrl(QStringLiteral("https://evil.example/x")) << refused;
        QTest::newRow("subdomain of allowed host") << QUrl(QStringLiteral("https://www.api.example.org/x")) << refused;
        QTest::newRow("outside prefix") << QUrl(QStringLiteral("https://prefix.example/v2/x")) << refused;
        QTest::newRow("prefix, other scheme") << QUrl(QStringLiteral("http://prefix.example/v1/x")) << refused;
        QTest::newRow("prefix, other port") << QUrl(QStringLiteral("https://prefix.example:8443/v1/x")) << refused;
        // The address is the server's but the port is not, so the exception for the server's own
        // URL must not apply.
        QTest::newRow("other local port") << QUrl(QStringLiteral("http://127.0.0.1:1/x")) << refused;
        // The host is on the list, so it is the scheme that is refused here, with an error of its
        // own.
        QTest::newRow("other scheme") << QUrl(QStringLiteral("ftp://api.example.org/x"))
                                      << QNetworkReply::ProtocolUnknownError;
        QTest::newRow("file url") << QUrl::fromLocalFile(QStringLiteral("/etc/hostname"))
                                  << QNetworkReply::ProtocolUnknownError;
    }

    // Checks that a refused request fails like a network error would, once and asynchronously, and
    // that nothing reaches the server.
    void refused()
    {
        QFETCH(QUrl, url);
        QFETCH(QNetworkReply::NetworkError, error);

        HttpServer server;
        server.addRoute(HttpRoute::any(), HttpResponse(200));
        RedirectingNetworkAccessManager nam(&server);
        nam.allowHost(QStringLiteral("api.example.org"));
        nam.allowUrlPrefix(QUrl(QStringLiteral("https://prefix.example/v1/")));
        QSignalSpy refusedSpy(&nam, &RedirectingNetworkAccessManager::requestRefused);

        ignoreRefusedWarning();
        QVERIFY(!nam.isAllowed(url));
        std::unique_ptr<QNetworkReply> reply(nam.get(QNetworkRequest(url)));
        // The spies can be attached after get() has returned because the failure is queued; a
        // failure emitted inside get() would be missed.
        QSignalSpy errorSpy(reply.get(), &QNetworkReply::errorOccurred);
        QSignalSpy finishedSpy(reply.get(), &QNetworkReply::finished);
        // The refusal is already decided at this point but must not be visible to the client yet.
        QVERIFY(!reply->isFinished());
        QVERIFY(waitForFinished(reply.get()));
        QCOMPARE(reply->error(), error);
        QCOMPARE(errorSpy.size(), 1);
        QCOMPARE(finishedSpy.size(), 1);
        QCOMPARE(reply->url(), url);
        QVERIFY(reply->readAll().isEmpty());
        QCOMPARE(refusedSpy.size(), 1);
        QCOMPARE(nam.refusedUrls(), QList<QUrl> {url});
        QVERIFY(nam.originalUrls().isEmpty());
        // Stronger than the missing record below: no connection to the server was opened in the
        // first place.
        QCOMPARE(server.connectionCount(), 0);
        QVERIFY(server.requests().isEmpty());

        // Everything means every http and https URL, still no other scheme.
        nam.setRedirectEverything(true);
        // The rows expecting ConnectionRefusedError are those with http or https URLs, so the
        // expected error also tells whether the URL becomes permitted now.
        QCOMPARE(nam.isAllowed(url), error == QNetworkReply::ConnectionRefusedError);
    }

    // The routes behind these rows are set up in serverRedirects(). serverUrls lists the requests
    // that reach the server in order, and refused the targets that were turned down.
    void serverRedirects_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<int>("policy");
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<QUrl>("finalUrl");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<QUrl>>("serverUrls");
        QTest::addColumn<QByteArray>("lastMethod");
        QTest::addColumn<QByteArray>("lastBody");
        QTest::addColumn<QList<QUrl>>("refused");

        const QByteArray get("GET");
        const QByteArray post("POST");
        const auto u = [](const char *s) {
            return QUrl(QString::fromLatin1(s));
        };
        // Not a value of Qt's enum: it leaves the request without a policy, so that the manager's
        // own applies.
        const int defaultPolicy = -1;
        const auto none = QList<QUrl>();

        // The first redirect names another host in full and the second is the relative "/final",
        // which has to be resolved against second.example rather than the server's address.
        QTest::newRow("chain across hosts")
            << get << u("https://first.example/start") << defaultPolicy << QNetworkReply::NoError
            << u("https://second.example/final") << QByteArray("done")
            << QList<QUrl> {u("https://first.example/start"), u("https://second.example/middle?x=1"),
                            u("https://second.example/final")}
            << get << QByteArray() << none;
        // The redirect itself is permitted by the policy, but its target is on no list. The reply
        // ends at the target's URL with the error of a refused request.
        QTest::newRow("escape is refused")
            << get << u("https://first.example/escape") << defaultPolicy << QNetworkReply::ConnectionRefusedError
            << u("https://evil.example/steal") << QByteArray() << QList<QUrl> {u("https://first.example/escape")} << get
            << QByteArray() << QList<QUrl> {u("https://evil.example/steal")};
        // The policy stops this one before the target is requested. The reply keeps its first URL,
        // and the list of refused URLs stays empty.
        QTest::newRow("downgrade against policy")
            << get << u("https://first.example/downgrade") << defaultPolicy << QNetworkReply::InsecureRedirectError
            << u("https://first.example/downgrade") << QByteArray()
            << QList<QUrl> {u("https://first.example/downgrade")} << get << QByteArray() << none;
        // The redirect leads from first.example to second.example, which the default policy
        // permits, as in the chain above, but a same-origin policy does not.
        QTest::newRow("other origin against policy")
            << get << u("https://first.example/start") << int(QNetworkRequest::SameOriginRedirectPolicy)
            << QNetworkReply::InsecureRedirectError << u("https://first.example/start") << QByteArray()
            << QList<QUrl> {u("https://first.example/start")} << get << QByteArray() << none;
        // The client receives the redirect as an ordinary answer, body included, and reports no
        // error.
        QTest::newRow("manual policy") << get << u("https://first.example/start")
                                       << int(QNetworkRequest::ManualRedirectPolicy) << QNetworkReply::NoError
                                       << u("https://first.example/start") << QByteArray("moved")
                                       << QList<QUrl> {u("https://first.example/start")} << get << QByteArray() << none;
        // The second request is a GET without the payload, hence the empty last body.
        QTest::newRow("303 turns POST into GET")
            << post << u("https://first.example/form") << defaultPolicy << QNetworkReply::NoError
            << u("https://first.example/result") << QByteArray("result")
            << QList<QUrl> {u("https://first.example/form"), u("https://first.example/result")} << get << QByteArray()
            << none;
        // The location is the bare name "kept", which replaces the last part of /keep. The second
        // request has to carry the payload once more.
        QTest::newRow("307 keeps POST") << post << u("https://first.example/keep") << defaultPolicy
                                        << QNetworkReply::NoError << u("https://first.example/kept")
                                        << QByteArray("payload")
                                        << QList<QUrl> {u("https://first.example/keep"),
                                                        u("https://first.example/kept")}
                                        << post << QByteArray("payload") << none;
        // Four requests are sent: the first one and the three redirects that serverRedirects()
        // permits. The fourth redirect ends the reply.
        QTest::newRow("loop") << get << u("https://first.example/loop") << defaultPolicy
                              << QNetworkReply::TooManyRedirectsError << u("https://first.example/loop") << QByteArray()
                              << QList<QUrl>(4, u("https://first.example/loop")) << get << QByteArray() << none;
    }

    // All routes are added for each row, and the row's URL picks the one to start from.
    void serverRedirects()
    {
        QFETCH(QByteArray, method);
        QFETCH(QUrl, url);
        QFETCH(int, policy);
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(QUrl, finalUrl);
        QFETCH(QByteArray, body);
        QFETCH(QList<QUrl>, serverUrls);
        QFETCH(QByteArray, lastMethod);
        QFETCH(QByteArray, lastBody);
        QFETCH(QList<QUrl>, refused);

        const QString first = QStringLiteral("first.example");
        const QString second = QStringLiteral("second.example");
        const auto location = [](const char *s) {
            return QUrl(QString::fromLatin1(s));
        };
        HttpServer server;
        HttpResponse moved = HttpResponse::redirect(location("https://second.example/middle?x=1"));
        // This text may reach the client only under the manual policy; when a redirect is
        // followed, the body of the redirect has to be dropped.
        moved.body = "moved";
        server.addRoute(HttpRoute::get(QStringLiteral("/start")).onHost(first), moved);
        // Requiring x=1 makes the chain fail if the query of the location gets lost on the way.
        server.addRoute(
            HttpRoute::get(QStringLiteral("/middle")).onHost(second).withQuery(QUrlQuery(QStringLiteral("x=1"))),
            HttpResponse::redirect(location("/final"), 301));
        server.addRoute(HttpRoute::get(QStringLiteral("/final")).onHost(second), HttpResponse(200, "done"));
        server.addRoute(HttpRoute::get(QStringLiteral("/escape")).onHost(first),
                        HttpResponse::redirect(location("https://evil.example/steal")));
        server.addRoute(HttpRoute::get(QStringLiteral("/downgrade")).onHost(first),
                        HttpResponse::redirect(location("http://second.example/final")));
        server.addRoute(HttpRoute::post(QStringLiteral("/form")).onHost(first),
                        HttpResponse::redirect(location("/result"), 303));
        server.addRoute(HttpRoute::get(QStringLiteral("/result")).onHost(first), HttpResponse(200, "result"));
        server.addRoute(HttpRoute::post(QStringLiteral("/keep")).onHost(first),
                        HttpResponse::redirect(location("kept"), 307));
        // Returns the body it received, so the client can tell that the payload survived the 307.
        server.addRoute(HttpRoute::post(QStringLiteral("/kept")).onHost(first),
                        [](const RecordedRequest &r) { return HttpResponse(200, r.body); });
        server.addRoute(HttpRoute::get(QStringLiteral("/loop")).onHost(first),
                        HttpResponse::redirect(location("/loop")));

        RedirectingNetworkAccessManager nam(&server);
        nam.allowHost(first);
        nam.allowHost(second);
        if (!refused.isEmpty()) {
            ignoreRefusedWarning();
        }

        QNetworkRequest request(url);
        if (policy >= 0) {
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policy);
        }
        // Enough for the chain, which needs two redirects, and small enough to end the loop
        // quickly.
        request.setMaximumRedirectsAllowed(3);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("text/plain"));
        // The POST goes out as a custom request, so the 303 row also covers the change from a
        // custom verb to GET.
        std::unique_ptr<QNetworkReply> reply(nam.sendCustomRequest(request, method, method == "POST" ? "payload" : ""));
        QSignalSpy redirectedSpy(reply.get(), &QNetworkReply::redirected);
        QVERIFY(waitForFinished(reply.get()));

        QCOMPARE(reply->error(), error);
        QCOMPARE(reply->url(), finalUrl);
        QCOMPARE(reply->readAll(), body);
        // Each request after the first stems from a redirect, and a refused target was announced
        // too: 3 - 1 + 0 = 2 for the chain, 1 - 1 + 1 = 1 for the escape. Redirects stopped by the
        // policy or the limit are not announced.
        QCOMPARE(redirectedSpy.size(), serverUrls.size() - 1 + refused.size());
        QList<QUrl> received;
        for (const auto &r : server.requests()) {
            received.push_back(r.originalUrl);
        }
        // The server's records and the manager's history have to name the same original URLs in
        // the same order.
        QCOMPARE(received, serverUrls);
        QCOMPARE(nam.originalUrls(), serverUrls);
        QCOMPARE(server.requests().constLast().method, lastMethod);
        QCOMPARE(server.requests().constLast().body, lastBody);
        QCOMPARE(nam.refusedUrls(), refused);
        QVERIFY(server.unmatchedRequests().isEmpty());
        if (policy == QNetworkRequest::ManualRedirectPolicy) {
            // A client that handles redirects itself needs the status and the target, so the
            // wrapper has to pass on both.
            QCOMPARE(statusCode(reply.get()), 302);
            QCOMPARE(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl(),
                     location("https://second.example/middle?x=1"));
        }
    }

    // Covers aborting in two states: while the server still holds back its answer, and while a
    // refusal waits in the event queue.
    void abortRunningReply()
    {
        HttpServer server;
        server.addRoute(HttpRoute::get(QStringLiteral("/slow")), HttpResponse(200, "late").withDelay(300));
        RedirectingNetworkAccessManager nam(&server);
        nam.allowHost(QStringLiteral("api.example.org"));

        std::unique_ptr<QNetworkReply> reply(
            nam.get(QNetworkRequest(QUrl(QStringLiteral("https://api.example.org/slow")))));
        QSignalSpy finishedSpy(reply.get(), &QNetworkReply::finished);
        // Makes sure the request is at the server, so that the abort hits a request that is really
        // under way.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, replyTimeout);
        reply->abort();
        // abort() finishes the reply before it returns, so no event loop is needed for these
        // checks.
        QVERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::OperationCanceledError);
        QCOMPARE(finishedSpy.size(), 1);

        // A refused reply aborted before its failure is delivered finishes only once, too.
        ignoreRefusedWarning();
        std::unique_ptr<QNetworkReply> refused(nam.get(QNetworkRequest(QUrl(QStringLiteral("https://evil.example/")))));
        QSignalSpy refusedFinished(refused.get(), &QNetworkReply::finished);
        // The queued failure has not run yet. The abort comes first and its error must stay.
        refused->abort();
        QCOMPARE(refused->error(), QNetworkReply::OperationCanceledError);

        // Longer than the 300 ms delay, so a late answer or the queued refusal would have had time
        // to cause a second finished() or replace the error.
        QTest::qWait(400);
        QCOMPARE(finishedSpy.size(), 1);
        QCOMPARE(refusedFinished.size(), 1);
        QCOMPARE(refused->error(), QNetworkReply::OperationCanceledError);
    }

    // The manager deletes the replies it handed out; the server's replies behind them go exactly once.
    void managerDestroyedWithLiveReplies()
    {
        HttpServer server;
        server.addRoute(HttpRoute::get(QStringLiteral("/slow")), HttpResponse(200, "late").withDelay(300));
        server.addRoute(HttpRoute::get(QStringLiteral("/fast")), HttpResponse(200, "now"));
        auto nam = std::make_unique<RedirectingNetworkAccessManager>(&server);
        nam->allowHost(QStringLiteral("api.example.org"));

        // The manager owns these replies, so they are not put into unique_ptr. The QPointers
        // become null on deletion, which makes it visible below.
        QPointer<QNetworkReply> running =
            nam->get(QNetworkRequest(QUrl(QStringLiteral("https://api.example.org/slow"))));
        QPointer<QNetworkReply> done = nam->get(QNetworkRequest(QUrl(QStringLiteral("https://api.example.org/fast"))));
        QVERIFY(waitForFinished(done));
        // Both requests have arrived: one reply is finished and the other still waits for its
        // answer when the manager is destroyed.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 2, replyTimeout);
        // The server outlives the manager and still has an answer pending for the connection that
        // goes away here.
        nam.reset();
        QVERIFY(!running);
        QVERIFY(!done);
        QTest::qWait(400); // the delayed answer arrives at a closed connection
    }
};

VELMORA_TEST_MAIN(HttpServerTest)

#include "tst_httpserver.moc"
