/*
 * Tests a REST portal backend that hands each answer to a script function, which turns it into a
 * position or a journey. The HTTP tests send a request through a redirecting access manager to a
 * local server and wait for the backend's signal. The others skip the network and call the parse
 * methods directly with JSON. Each test builds its own portal or backend, so routes, function
 * names and engine state do not carry over. Expected warnings have to be announced before the call
 * that logs them.
 */
#include "httpserver.h"
#include "onboardtestsupport.h"
#include "redirectingnetworkaccessmanager.h"

#include <journey.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// Marks rows in which no number may come out; they are checked with std::isnan(), as NaN is not
// equal to itself.
constexpr float unknown = std::numeric_limits<float>::quiet_NaN();

// True only if all five numbers are NaN and the timestamp is invalid, so a single field filled in
// by mistake is enough to fail a test.
bool isUnknown(const PositionData &pos)
{
    return std::isnan(pos.latitude) && std::isnan(pos.longitude) && std::isnan(pos.speed) && std::isnan(pos.heading) &&
        std::isnan(pos.altitude) && !pos.timestamp.isValid();
}

/** The test portal: the contract script's backend, talking to a local server. */
struct Portal
{
    // The order of the members matters: nam takes the address of server, so server must be
    // constructed first. The backend comes last and is destroyed first, while the access manager
    // it was given still exists.
    HttpServer server;
    RedirectingNetworkAccessManager nam {&server};
    std::unique_ptr<RestOnboardBackend> backend = restBackend(u"test-contract"_qs);

    // The endpoints used in the tests are on this host. The .invalid domain is reserved and does
    // not resolve, so a request that was not redirected could not reach a real server.
    Portal() { nam.allowHost(u"portal.test.invalid"_qs); }

    void setFunctions(const char *position, const char *journey)
    {
        // The function is looked up by name when an answer is parsed, so a test may switch
        // functions between two calls. Properties are set by string: a misspelt property name
        // still compiles and would leave the old function in place.
        backend->setProperty("positionFunction", QString::fromLatin1(position));
        backend->setProperty("journeyFunction", QString::fromLatin1(journey));
    }

    /** Runs one position request to its answer; false when there was not exactly one. */
    bool fetchPosition(PositionData &pos)
    {
        // The spy must exist before the request, or an early answer would be missed.
        QSignalSpy spy(backend.get(), &AbstractOnboardBackend::positionReceived);
        backend->requestPosition(&nam);
        if (!spy.wait(5000)) {
            return false;
        }
        // The extra 20 ms would catch a second answer to the same request, which the size check
        // then rejects. On failure pos is left as it was.
        QTest::qWait(20); // nothing further
        if (spy.size() != 1) {
            return false;
        }
        pos = spy.at(0).at(0).value<PositionData>();
        return true;
    }

    // Works like fetchPosition(), with the journey signal; journey is only written when there was
    // exactly one answer.
    bool fetchJourney(Journey &journey)
    {
        QSignalSpy spy(backend.get(), &AbstractOnboardBackend::journeyReceived);
        backend->requestJourney(&nam);
        if (!spy.wait(5000)) {
            return false;
        }
        QTest::qWait(20);
        if (spy.size() != 1) {
            return false;
        }
        journey = spy.at(0).at(0).value<Journey>();
        return true;
    }
};

} // namespace

/** The scripted portal backend: HTTP exchange, script contract, watchdog, and building it from a configuration. */
class ScriptedRestOnboardBackendTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The spies store signal arguments as QVariant, which needs both types to be known to the
        // meta-type system.
        qRegisterMetaType<PositionData>();
        qRegisterMetaType<Journey>();
    }

    void positionOverHttp_data()
    {
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<float>("latitude");

        QTest::newRow("json") << QByteArray("echoPosition") << QByteArray("{\"latitude\": 52.5}") << 52.5f;
        // The call around the object, including the semicolon and the newline after it, has to be
        // removed before the JSON can be parsed.
        QTest::newRow("jsonp") << QByteArray("echoPosition") << QByteArray("receive({\"latitude\": 48.25});\n")
                               << 48.25f;
        // The top level of an answer may be an array; the three elements show up as latitude 3.
        QTest::newRow("array") << QByteArray("positionFromArray") << QByteArray("[{}, {}, {}]") << 3.0f;
        // A body that is not JSON still reaches the script function. It returns 0 here, a real
        // number and not the NaN of an unknown position.
        QTest::newRow("not json") << QByteArray("keyCount") << QByteArray("<html>portal</html>") << 0.0f;
    }

    void positionOverHttp()
    {
        QFETCH(QByteArray, function);
        QFETCH(QByteArray, body);
        Portal portal;
        portal.setFunctions(function.constData(), "journeyKeys");
        portal.server.addRoute(HttpRoute::get(u"/position"_qs), HttpResponse(200, body, "application/json"));

        PositionData pos;
        QVERIFY(portal.fetchPosition(pos));
        QFETCH(float, latitude);
        QCOMPARE(pos.latitude, latitude);
        QCOMPARE(portal.server.requests().size(), 1);
        // The original URL is the one the backend asked for, before the access manager sent the
        // request to the local server.
        QCOMPARE(portal.server.requests().at(0).originalUrl, QUrl(u"https://portal.test.invalid/position"_qs));
    }

    void journeyOverHttp_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("keys");

        // QJsonObject keeps its keys sorted, so "a" comes first although the body starts with "b".
        QTest::newRow("json") << QByteArray("{\"b\": 1, \"a\": 2}") << QStringList {u"a"_qs, u"b"_qs};
        // only position answers are unwrapped
        QTest::newRow("jsonp") << QByteArray("receive({\"a\": 1});") << QStringList();
        QTest::newRow("array") << QByteArray("[1, 2]") << QStringList {u"array"_qs};
    }

    void journeyOverHttp()
    {
        QFETCH(QByteArray, body);
        Portal portal;
        portal.server.addRoute(HttpRoute::get(u"/journey"_qs), HttpResponse(200, body, "application/json"));

        Journey journey;
        QVERIFY(portal.fetchJourney(journey));
        QCOMPARE(journey.sections().size(), 1u);
        QFETCH(QStringList, keys);
        // The journey function is the one the configuration names; it returns the keys it was
        // given as the notes of a single section.
        QCOMPARE(journey.sections().front().notes(), keys);
    }

    /** A failed exchange is still answered, once, with an empty value. */
    void networkError()
    {
        Portal portal;
        portal.server.addRoute(HttpRoute::any(), HttpResponse(500, "down"));

        // Announces the warning in advance. Qt Test also fails a test when an announced message
        // does not arrive, so this checks that the failing URL is logged.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"portal.test.invalid/position"_qs));
        PositionData pos;
        // The answer is needed even after an error: OnboardStatusManager sends no further request
        // of a kind while one is pending, so silence would stall its polling.
        QVERIFY(portal.fetchPosition(pos));
        QVERIFY(isUnknown(pos));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"portal.test.invalid/journey"_qs));
        Journey journey;
        QVERIFY(portal.fetchJourney(journey));
        QVERIFY(journey.sections().empty());
    }

    void unsupportedKindSendsNothing()
    {
        Portal portal;
        // A route for any request, so that one sent by mistake would be served and appear in the
        // server's list.
        portal.server.addRoute(HttpRoute::any(), HttpResponse::json("{}"));
        // Whether a kind is supported follows from its endpoint: with an empty URL the matching
        // request method returns without sending or emitting anything.
        portal.backend->setProperty("journeyEndpoint", QUrl());
        portal.backend->setProperty("positionEndpoint", QUrl());
        QVERIFY(!portal.backend->supportsJourney());
        QVERIFY(!portal.backend->supportsPosition());

        QSignalSpy positionSpy(portal.backend.get(), &AbstractOnboardBackend::positionReceived);
        QSignalSpy journeySpy(portal.backend.get(), &AbstractOnboardBackend::journeyReceived);
        portal.backend->requestPosition(&portal.nam);
        portal.backend->requestJourney(&portal.nam);
        QTest::qWait(100);
        QCOMPARE(positionSpy.size(), 0);
        QCOMPARE(journeySpy.size(), 0);
        QVERIFY(portal.server.requests().isEmpty());
    }

    /** One URL for both kinds: fetched once per kind, each answer to its own function. */
    void sameEndpointForBothKinds()
    {
        Portal portal;
        const QUrl url(u"https://portal.test.invalid/data"_qs);
        portal.backend->setProperty("positionEndpoint", url);
        portal.backend->setProperty("journeyEndpoint", url);
        portal.server.addRoute(HttpRoute::get(u"/data"_qs), HttpResponse::json("{\"latitude\": 7.5}"));

        PositionData pos;
        QVERIFY(portal.fetchPosition(pos));
        QCOMPARE(pos.latitude, 7.5f);
        Journey journey;
        QVERIFY(portal.fetchJourney(journey));
        // The only key of the shared body turns up in the notes, so the same answer went through
        // the journey function this time.
        QCOMPARE(journey.sections().front().notes(), QStringList {u"latitude"_qs});
        // Two requests for one URL: the first answer is not reused for the other kind.
        QCOMPARE(portal.server.requests().size(), 2);
    }

    void backendDestroyedBeforeAnswer()
    {
        Portal portal;
        // The answer is held back for 200 ms, so the backend is gone by the time it arrives. The
        // 400 ms wait below runs past that moment.
        portal.server.addRoute(HttpRoute::any(), HttpResponse::json("{\"latitude\": 1}").withDelay(200));
        portal.backend->parsePositionData(QJsonObject()); // with its engine and watchdog thread running
        portal.backend->requestPosition(&portal.nam);
        portal.backend.reset();
        QTest::qWait(400);
        // The request did go out. Beyond this, the test passes if the late answer is handled
        // without a crash.
        QCOMPARE(portal.server.requests().size(), 1);
    }

    void numbers_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<float>("expected");

        QTest::newRow("number") << QJsonValue(12.5) << 12.5f;
        QTest::newRow("negative") << QJsonValue(-3) << -3.0f;
        QTest::newRow("text") << QJsonValue(u"12.5"_qs) << 12.5f;
        // The whole text has to be a number. The leading 12.5 is not picked out, since a value
        // with a unit could be in the wrong scale.
        QTest::newRow("text, no number") << QJsonValue(u"12.5 km"_qs) << unknown;
        QTest::newRow("empty text") << QJsonValue(u""_qs) << unknown;
        // Booleans are not converted, so true does not become 1.
        QTest::newRow("true") << QJsonValue(true) << unknown;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << unknown;
        QTest::newRow("object") << QJsonValue(QJsonObject {{u"v"_qs, 1}}) << unknown;
    }

    void numbers()
    {
        QFETCH(QJsonValue, value);
        QFETCH(float, expected);
        Portal portal;
        // Latitude stands in for the numeric fields; the parse method runs the script at once and
        // needs no server route.
        const auto pos = portal.backend->parsePositionData(QJsonObject {{u"latitude"_qs, value}});
        if (std::isnan(expected)) {
            QVERIFY(std::isnan(pos.latitude));
        } else {
            QCOMPARE(pos.latitude, expected);
        }
    }

    void timestamp_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QDateTime>("expected");

        QTest::newRow("utc") << QJsonValue(u"2023-06-01T10:20:30Z"_qs)
                             << QDateTime(QDate(2023, 6, 1), QTime(10, 20, 30), Qt::UTC);
        // 12:20:30 at +02:00 is 10:20:30 UTC, the same instant as in the row above. QDateTime
        // compares instants, so the differing offsets do not matter.
        QTest::newRow("offset") << QJsonValue(u"2023-06-01T12:20:30+02:00"_qs)
                                << QDateTime(QDate(2023, 6, 1), QTime(10, 20, 30), Qt::UTC);
        QTest::newRow("malformed") << QJsonValue(u"yesterday"_qs) << QDateTime();
        // These seconds since 1970 are the same instant again, 2023-06-01 10:20:30 UTC, but only
        // text is accepted and the result is an invalid timestamp.
        QTest::newRow("number") << QJsonValue(1685614830) << QDateTime();
    }

    void timestamp()
    {
        QFETCH(QJsonValue, value);
        Portal portal;
        const auto pos = portal.backend->parsePositionData(QJsonObject {{u"timestamp"_qs, value}});
        QFETCH(QDateTime, expected);
        QCOMPARE(pos.timestamp, expected);
    }

    void failingScripts_data()
    {
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("warning");

        // An empty warning means that none is announced: returning undefined is not logged as an
        // error.
        QTest::newRow("undefined result") << QByteArray("undefinedResult") << QString();
        QTest::newRow("throws") << QByteArray("throwing")
                                << u"^JS ERROR: test-contract.js:2[0-9]: Error: portal answer not understood$"_qs;
        QTest::newRow("no such function")
            << QByteArray("noSuchFunction") << u"^Script entry point not found! \"noSuchFunction\"$"_qs;
        // A name that exists but is not callable is treated like a missing one, with the same
        // warning.
        QTest::newRow("not a function") << QByteArray("notAFunction")
                                        << u"^Script entry point not found! \"notAFunction\"$"_qs;
    }

    /** A script that gives nothing usable yields an unknown position and an empty journey. */
    void failingScripts()
    {
        QFETCH(QByteArray, function);
        QFETCH(QString, warning);
        Portal portal;
        portal.setFunctions(function.constData(), function.constData());

        if (!warning.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        }
        QVERIFY(isUnknown(portal.backend->parsePositionData(QJsonObject {{u"latitude"_qs, 1}})));
        if (!warning.isEmpty()) {
            // An announcement is used up by one message, so it has to be repeated for the journey
            // call.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        }
        QVERIFY(portal.backend->parseJourneyData(QJsonObject()).sections().empty());
    }

    /** A runaway script is stopped by the watchdog; the engine works again for the next answer. */
    void watchdog()
    {
        Portal portal;
        portal.setFunctions("endless", "journeyKeys");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^JS ERROR: test-contract.js:"_qs));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(isUnknown(portal.backend->parsePositionData(QJsonObject())));
        // The lower bound shows that the script really ran until it was stopped and did not fail
        // at once. The upper bound is generous, to allow for slow machines.
        QVERIFY(timer.elapsed() >= 450);
        QVERIFY(timer.elapsed() < 5000);

        portal.setFunctions("echoPosition", "journeyKeys");
        // Uses the same backend and engine as the stopped call. An interruption left set would
        // make this harmless function fail too.
        QCOMPARE(portal.backend->parsePositionData(QJsonObject {{u"latitude"_qs, 2}}).latitude, 2.0f);
        // a quick call is not cut short by the previous call's timer
        QTest::qWait(600);
        QCOMPARE(portal.backend->parsePositionData(QJsonObject {{u"latitude"_qs, 3}}).latitude, 3.0f);
    }

    void sandbox()
    {
        Portal portal;
        portal.setFunctions("sandbox", "journeyKeys");
        // The checks are made inside the script function; only its verdict comes back, as latitude
        // 1.
        QCOMPARE(portal.backend->parsePositionData(QJsonObject()).latitude, 1.0f);
    }

    void sectionEndsFromStops_data()
    {
        QTest::addColumn<QJsonObject>("response");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("intermediate");

        // The first stop becomes the departure and the last one the arrival, and both leave the
        // list. Of Stop 0, 1 and 2 only Stop 1 remains as intermediate.
        QTest::newRow("three stops") << json("{'stops': 3}").toObject() << u"Stop 0"_qs << u"Stop 2"_qs
                                     << QStringList {u"Stop 1"_qs};
        // A single stop is used for the departure only; the arrival stays empty instead of
        // repeating it.
        QTest::newRow("one stop") << json("{'stops': 1}").toObject() << u"Stop 0"_qs << QString() << QStringList();
        QTest::newRow("no stops") << json("{'stops': 0}").toObject() << QString() << QString() << QStringList();
        // A departure set by the script is kept, so Stop 0 is not used up and stays intermediate,
        // while Stop 1, the last, still becomes the arrival.
        QTest::newRow("departure given") << json("{'stops': 2, 'from': 'Origin'}").toObject() << u"Origin"_qs
                                         << u"Stop 1"_qs << QStringList {u"Stop 0"_qs};
    }

    void sectionEndsFromStops()
    {
        QFETCH(QJsonObject, response);
        Portal portal;
        portal.setFunctions("echoPosition", "stops");
        const auto journey = portal.backend->parseJourneyData(response);
        QCOMPARE(journey.sections().size(), 1u);
        // A reference into journey, which therefore has to stay alive until the last check.
        const auto &section = journey.sections().front();
        QFETCH(QString, from);
        QCOMPARE(section.from().name(), from);
        QFETCH(QString, to);
        QCOMPARE(section.to().name(), to);
        QStringList names;
        for (const auto &stop : section.intermediateStops()) {
            names.push_back(stop.stopPoint().name());
        }
        QFETCH(QStringList, intermediate);
        QCOMPARE(names, intermediate);
    }

    void missingScript()
    {
        // Both warnings are announced before the backend is built, so it does not matter whether
        // the script is loaded on construction or on first use.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Failed to open extractor script"_qs));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Script entry point not found!"_qs));
        auto backend = restBackend(u"test-missing-script"_qs);
        // A missing script does not prevent the backend from being created; it only makes its
        // answers unknown.
        QVERIFY(backend);
        QVERIFY(isUnknown(backend->parsePositionData(QJsonObject {{u"latitude"_qs, 1}})));
        // the file is not looked for again, the entry point still missing
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Script entry point not found!"_qs));
        QVERIFY(isUnknown(backend->parsePositionData(QJsonObject {{u"latitude"_qs, 1}})));
    }

    void configurationErrors()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^Unknown backend setting: \"noSuchOption\"$"_qs));
        const auto backend = OnboardStatusManager::createBackend(u"test-unknown-option"_qs);
        // An unknown setting is logged and skipped, and the rest of the configuration still
        // applies. An unknown backend type, below, gives a null pointer, so callers of
        // createBackend() must check the result.
        QVERIFY(backend);
        QVERIFY(backend->supportsPosition());

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(u"^Failed to create onboard API backend: \"RestOnboardBackend\"$"_qs));
        QVERIFY(!OnboardStatusManager::createBackend(u"test-unknown-backend"_qs));
    }
};

// As the class with Q_OBJECT is declared in this .cpp file, its .moc file must be included at the
// end.
VELMORA_TEST_MAIN(ScriptedRestOnboardBackendTest)

#include "tst_scriptedrestonboardbackend.moc"
