/*
 * Drives the OJP/TRIAS backend end to end against a local HTTP server and checks what it posts,
 * how it interprets the answers and what it leaves in the cache. A Fixture ties together server,
 * network access manager and configured backend. Its run() starts one query, sets the reply's
 * pending count and spins the event loop until the reply finishes. Request tests then read the
 * posted body from the server, and flatten() turns it into path lines that can be compared without
 * regard to prefixes or quoting. Response tests feed canned documents and look at error, message
 * and result count. Most tests are table driven, with a _data function filling the rows for the
 * function of the same name.
 */
#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"
#include "testmain.h"

#include <cache.h>
#include <individualtransport.h>
#include <journeyreply.h>
#include <journeyrequest.h>
#include <location.h>
#include <locationreply.h>
#include <locationrequest.h>
#include <openjourneyplannerbackend.h>
#include <stationcodecheck.h>
#include <stopoverreply.h>
#include <stopoverrequest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QMetaProperty>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// Host and path have to agree with the endpoint literal in Fixture's constructor: the path is
// where answer() registers its route, and the host is what the network access manager is told to
// allow.
const QString endpointHost = QStringLiteral("ojp.example.org");
const QString endpointPath = QStringLiteral("/ojp/v1");
// flatten() compares these URIs with the ones in the posted document, so they must match character
// for character. A differing URI shows up as the prefix "?" and breaks the comparison.
const QString siriNs = QStringLiteral("http://www.siri.org.uk/siri");
const QString ojpNs = QStringLiteral("http://www.vdv.de/ojp");
const QString triasNs = QStringLiteral("http://www.vdv.de/trias");

/** A reply as the Manager drives it: the pending count is set after the query call returned. */
template<typename Base, typename Request>
class TestReply : public Base
{
public:
    // The reply gets no parent because the tests hold it in a std::unique_ptr.
    explicit TestReply(const Request &request)
        : Base(request, nullptr)
    {
        // Connected in the constructor, before any query can start, so no finished signal is
        // missed.
        QObject::connect(this, &Reply::finished, this, [this]() { ++finishedCount; });
    }
    using Reply::setPendingQueryCount;
    // A counter and not a flag, so that a reply which finishes twice is noticed: runKind() accepts
    // exactly 1.
    int finishedCount = 0;
};
using TestLocationReply = TestReply<LocationReply, LocationRequest>;
using TestStopoverReply = TestReply<StopoverReply, StopoverRequest>;
using TestJourneyReply = TestReply<JourneyReply, JourneyRequest>;

// The three overloads give the differently named query methods one name, so that the template
// Fixture::run() picks the right one from the request and reply types. A false result means that
// the backend started no query.
bool startQuery(const OpenJourneyPlannerBackend &backend, const LocationRequest &request, LocationReply *reply,
                QNetworkAccessManager *nam)
{
    return backend.queryLocation(request, reply, nam);
}
bool startQuery(const OpenJourneyPlannerBackend &backend, const StopoverRequest &request, StopoverReply *reply,
                QNetworkAccessManager *nam)
{
    return backend.queryStopover(request, reply, nam);
}
bool startQuery(const OpenJourneyPlannerBackend &backend, const JourneyRequest &request, JourneyReply *reply,
                QNetworkAccessManager *nam)
{
    return backend.queryJourney(request, reply, nam);
}

/** Writes @p options the way the configuration loader does: by property name, JSON values as variants. */
void configure(OpenJourneyPlannerBackend &backend, const QJsonObject &options)
{
    // The backend is a gadget, not a QObject, so its properties are reached through the static
    // meta object and writeOnGadget().
    const auto &mo = OpenJourneyPlannerBackend::staticMetaObject;
    for (auto it = options.begin(); it != options.end(); ++it) {
        const int index = mo.indexOfProperty(it.key().toUtf8().constData());
        // A failing check records the failure and returns from this helper only; the calling
        // function carries on. The key is printed so that a misspelt option can be found.
        QVERIFY2(index >= 0, qPrintable(it.key()));
        QVERIFY2(mo.property(index).writeOnGadget(&backend, it.value().toVariant()), qPrintable(it.key()));
    }
}

/** A backend configured like one of the network configurations, talking to a local server. */
struct Fixture
{
    explicit Fixture(const QJsonObject &options = {})
    {
        // The default endpoint goes in first. Inserting an existing key replaces its value, so a
        // test may pass its own "endpoint" in the options.
        QJsonObject all {{QStringLiteral("endpoint"), QStringLiteral("https://ojp.example.org/ojp/v1")}};
        for (auto it = options.begin(); it != options.end(); ++it) {
            all.insert(it.key(), it.value());
        }
        configure(backend, all);
        // This id is also the key of the cache lookups in locationCache() and the identifier type
        // under which a parsed stop carries the service's own reference.
        backend.setBackendId(QStringLiteral("ch_ojp"));
        backend.setTimeZone(QTimeZone("Europe/Zurich"));
        // Called once the properties, the id and the time zone are all in place.
        backend.init();
        nam.allowHost(endpointHost);
    }

    /** Answers every POST to the endpoint with @p response. */
    void answer(const HttpResponse &response) { server.addRoute(HttpRoute::post(endpointPath), response); }

    /** Runs one query the way the Manager does and waits for the reply to finish. */
    template<typename R, typename Request>
    std::unique_ptr<R> run(const Request &request, bool *started = nullptr)
    {
        // The reply is created here and handed to the caller. It refers to work done by the
        // fixture's backend and network manager, so tests declare the Fixture before the reply and
        // let it die last.
        auto reply = std::make_unique<R>(request);
        // The backend gets a plain pointer and the reply stays owned by this function. No event
        // loop runs here between this call and the setting of the count, so an answer coming in
        // through the loop finds the count already set.
        const bool s = startQuery(backend, request, reply.get(), &nam);
        if (started) {
            *started = s;
        }
        // One query is pending if the backend started one, none if it declined.
        reply->setPendingQueryCount(s ? 1 : 0);
        // The caller checks finishedCount.
        (void)QTest::qWaitFor([&]() { return reply->finishedCount > 0; }, 5000);
        // The reply is returned even when the 5 seconds ran out; finishedCount is then still 0.
        return reply;
    }

    /** The body of the one request the server got. */
    QByteArray postedBody() const
    {
        // No request and several requests both give an empty array, so a test that parses the body
        // or checks it for emptiness also notices a surplus request.
        const auto requests = server.requests();
        return requests.size() == 1 ? requests.front().body : QByteArray();
    }

    // The order of these members matters: nam is built with the address of server, so server has
    // to come first. Destruction runs the other way round, and nam is gone before the server it
    // points to.
    HttpServer server;
    RedirectingNetworkAccessManager nam {&server};
    OpenJourneyPlannerBackend backend;
};

// Builds the stops used in all requests. Leaving out lat and lon means NAN, that is no coordinate,
// and an empty uic leaves the identifier unset, so the arguments decide by which means a stop can
// be referenced.
Location stop(const QString &name, const QString &uic, float lat = NAN, float lon = NAN)
{
    Location loc;
    loc.setType(Location::Stop);
    loc.setName(name);
    if (!uic.isEmpty()) {
        loc.setIdentifier(StationCodeCheck::uicIdentifierType(), uic);
    }
    loc.setCoordinate(lat, lon);
    return loc;
}

// Has an offset of 3600 seconds on purpose: the writer must convert to UTC, so 10:15:30 at +01:00
// is expected as 2024-03-05T09:15:30Z in the posted documents.
const QDateTime requestTime(QDate(2024, 3, 5), QTime(10, 15, 30), Qt::OffsetFromUTC, 3600);

// A search by name only; the non-ASCII letter also tests the encoding of the body. The limit of 5
// is expected back as NumberOfResults=5.
LocationRequest locationByName()
{
    LocationRequest request(stop(QStringLiteral("Zürich"), {}));
    request.setMaximumResults(5);
    return request;
}

// A search around a point. No name is set, which is why writerCases() can demand that LocationName
// is absent, and the distance of 750 comes back as the circle's radius.
LocationRequest locationByCoordinate()
{
    LocationRequest request;
    request.setCoordinate(47.3649f, 8.55408f);
    request.setMaximumDistance(750);
    return request;
}

// The base departure request. Tests that need a variant take a copy and change one property, so a
// change here shifts the expected lines in several tables.
StopoverRequest departures()
{
    StopoverRequest request(stop(QStringLiteral("Zürich Kreuzplatz"), QStringLiteral("8530813")));
    request.setDateTime(requestTime);
    request.setMode(StopoverRequest::QueryDeparture);
    request.setMaximumResults(8);
    return request;
}

// The origin has an identifier and a name, the destination just a coordinate, so that a single
// trip request covers both ways of referencing a stop as well as the missing name.
JourneyRequest journey()
{
    JourneyRequest request(stop(QStringLiteral("Zürich Kreuzplatz"), QStringLiteral("8530813")),
                           stop(QString(), {}, 47.36635f, 8.54813f));
    // Setting a departure time puts DepArrTime under the origin; the "trip arriving" row overrides
    // it with setArrivalTime() and expects the element under the destination.
    request.setDepartureTime(requestTime);
    request.setMaximumResults(4);
    request.setIncludePaths(true);
    request.setIncludeIntermediateStops(false);
    return request;
}

/** The document as "path=text" lines, one per element without child elements, in document order; the prefixes
 *  are siri, ojp and trias by namespace URI, whatever the document calls them. RequestTimestamp values are
 *  checked to be the current time in the wire format and replaced by "NOW".
 */
QStringList flatten(const QByteArray &document, QString *failure)
{
    QXmlStreamReader reader(document);
    QStringList lines;
    QStringList path;
    QString text;
    // True from a start tag until the next end tag. A parent's end tag always follows the end tag
    // of a child, which has reset the flag, so the parent gives no line.
    bool leaf = false;
    // Taken once before parsing; timestamps may differ from it by up to 60 seconds in either
    // direction, which leaves room for the time between writing and checking.
    const auto now = QDateTime::currentDateTimeUtc();
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto ns = reader.namespaceUri();
            // The prefix is derived from the namespace URI, so the document may bind other
            // prefixes or a default namespace and still give the same lines.
            const QString prefix = ns == siriNs ? QStringLiteral("siri")
                : ns == ojpNs                   ? QStringLiteral("ojp")
                : ns == triasNs                 ? QStringLiteral("trias")
                                                : QStringLiteral("?");
            path.push_back(prefix + QLatin1Char(':') + reader.name());
            // Drops whatever text the parent had before this child, so a line holds the text of
            // its own element and nothing else.
            text.clear();
            leaf = true;
        } else if (reader.isCharacters()) {
            // Appended, not assigned, because the stream reader may deliver the text of one
            // element in several pieces.
            text += reader.text();
        } else if (reader.isEndElement()) {
            if (leaf) {
                if (reader.name() == QLatin1String("RequestTimestamp")) {
                    // The pattern is needed besides the parsing, since Qt::ISODate would also take
                    // a time with an offset or without any zone. Wanted is the form with whole
                    // seconds and a trailing Z, such as 2024-03-05T09:15:30Z.
                    static const QRegularExpression format(
                        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
                    const auto time = QDateTime::fromString(text, Qt::ISODate);
                    if (!format.match(text).hasMatch() || std::abs(time.secsTo(now)) > 60) {
                        *failure = QStringLiteral("bad timestamp ") + text;
                    }
                    // Replaced even if the check failed, so parsing goes on and the failure is
                    // reported through the out parameter alone. The fixed word lets the tables
                    // list the element although its value changes with each run.
                    text = QStringLiteral("NOW");
                }
                // For example, a RequestorRef in a TRIAS document becomes
                // "trias:Trias/trias:ServiceRequest/siri:RequestorRef=Own_Ref". An element with
                // neither text nor children ends in a bare "=".
                lines.push_back(path.join(QLatin1Char('/')) + QLatin1Char('=') + text);
            }
            // The element just closed makes its parent a non-leaf. The path has to shrink after
            // the line was written, as the line needs the element's own name.
            leaf = false;
            path.pop_back();
        }
    }
    // A parse error ends the loop early and the lines read up to then are still returned, so
    // callers have to check the failure text before they rely on the list.
    if (reader.hasError()) {
        *failure = reader.errorString();
    }
    return lines;
}

/** The lines of @p lines inside the element at @p prefix, relative to it. */
QStringList below(const QStringList &lines, const QString &prefix)
{
    // The slash belongs to the match, so the prefix must end at an element boundary. With the
    // prefix "a/b" the line "a/b/c=1" gives "c=1", while "a/bc/d=2" is left out. Cutting at size +
    // 1 removes the slash too.
    QStringList result;
    for (const auto &line : lines) {
        if (line.startsWith(prefix + QLatin1Char('/'))) {
            result.push_back(line.mid(prefix.size() + 1));
        }
    }
    return result;
}

// The dialects nest the request differently: TRIAS has a RequestPayload around it and uses the
// plain name, OJP puts it straight into ServiceRequest and prefixes the name with OJP.
// "TripRequest" thus ends in "trias:TripRequest" or "ojp:OJPTripRequest".
QString requestElementPath(bool trias, const QString &request)
{
    return trias ? QStringLiteral("trias:Trias/trias:ServiceRequest/trias:RequestPayload/trias:") + request
                 : QStringLiteral("siri:OJP/siri:OJPRequest/siri:ServiceRequest/ojp:OJP") + request;
}

/** The schema entry point and xmllint, or a reason to skip. */
QString schemaFor(bool trias, QString *skipReason)
{
    // The directory is fixed at compile time by a macro that must expand to a string literal; an
    // empty one means that no schemas were provided.
    const QString dir = QStringLiteral(VELMORA_SHARED_SCHEMAS);
    if (dir.isEmpty()) {
        *skipReason = QStringLiteral("published schemas not available (VELMORA_SHARED_SCHEMAS)");
        return {};
    }
    // Searched in the PATH. The conditions are tested one after the other, and the first that
    // fails supplies the reason; an empty return value tells the caller to skip.
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) {
        *skipReason = QStringLiteral("xmllint not installed (libxml2-utils)");
        return {};
    }
    const QString file = dir + (trias ? QStringLiteral("/trias/Trias.xsd") : QStringLiteral("/ojp/OJP.xsd"));
    // A directory without the entry file is a reason to skip as well, not a test failure.
    if (!QFile::exists(file)) {
        *skipReason = file + QStringLiteral(" missing");
        return {};
    }
    return file;
}

/** Validates @p document with xmllint; empty on success, else xmllint's complaints. */
QString validate(const QByteArray &document, const QString &schema)
{
    QProcess xmllint;
    // The trailing "-" makes xmllint read the document from standard input, so no temporary file
    // is needed. With --nonet it does not fetch imported schemas from the network, and --noout
    // keeps it from printing the document.
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--nonet"), QStringLiteral("--noout"), QStringLiteral("--schema"), schema,
                   QStringLiteral("-")});
    xmllint.write(document);
    // Closing the channel gives xmllint its end of input; without it the process would go on
    // waiting for more of the document until the timeout.
    xmllint.closeWriteChannel();
    // Also reached if the process could not be started. The text is not empty, so the caller
    // counts it as a failure.
    if (!xmllint.waitForFinished(60000)) {
        return QStringLiteral("xmllint did not finish");
    }
    // Both conditions are needed, because the exit code means nothing after a crash.
    if (xmllint.exitStatus() == QProcess::NormalExit && xmllint.exitCode() == 0) {
        return {};
    }
    // Only the lines about the document; the schema's import notices are noise.
    QStringList errors;
    const auto output = QString::fromUtf8(xmllint.readAllStandardError()).split(QLatin1Char('\n'));
    for (const auto &line : output) {
        if (!line.contains(QLatin1String("Skipping import of schema"))) {
            errors.push_back(line);
        }
    }
    // The exit code in front keeps the result non-empty even if every line of output was filtered
    // out, so a failed validation cannot look like success.
    return QStringLiteral("exit code %1: ").arg(xmllint.exitCode()) + errors.join(QLatin1Char('\n'));
}

// Wraps a delivery fragment in the OJP response envelope. The root declares the prefixes siri and
// ojp, so fragments must use these two and need no declarations of their own.
QByteArray ojpAnswer(const QByteArray &delivery)
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                             "<siri:OJP xmlns:siri=\"http://www.siri.org.uk/siri\" xmlns:ojp=\"http://www.vdv.de/ojp\" "
                             "version=\"1.0\"><siri:OJPResponse><siri:ServiceDelivery>") +
        delivery + QByteArrayLiteral("</siri:ServiceDelivery></siri:OJPResponse></siri:OJP>");
}

// A well-formed answer in which the service reports a problem: the status is false and the
// description is expected as the reply's error string, with the error NoResults.
QByteArray errorDelivery(const char *element)
{
    return ojpAnswer(QByteArray("<ojp:") + element +
                     "><siri:Status>false</siri:Status><siri:ErrorCondition><siri:Description>NOTHING_FOUND"
                     "</siri:Description></siri:ErrorCondition></ojp:" +
                     element + ">");
}

// One stop with different texts in its two name elements: StopPlaceName "Zürich HB" is expected as
// the name and LocationName "Zürich" as the locality. The reference 8503000 and the coordinate are
// checked as well, so edits here must be carried over to those tests.
const QByteArray locationAnswer =
    ojpAnswer("<ojp:OJPLocationInformationDelivery><ojp:Location><ojp:Location><ojp:StopPlace>"
              "<ojp:StopPlaceRef>8503000</ojp:StopPlaceRef><ojp:StopPlaceName><ojp:Text>Zürich HB</ojp:Text>"
              "</ojp:StopPlaceName></ojp:StopPlace><ojp:LocationName><ojp:Text>Zürich</ojp:Text></ojp:LocationName>"
              "<ojp:GeoPosition><siri:Longitude>8.54021</siri:Longitude><siri:Latitude>47.37818</siri:Latitude>"
              "</ojp:GeoPosition></ojp:Location></ojp:Location></ojp:OJPLocationInformationDelivery>");

// A single departure; responses() expects exactly one result from it.
const QByteArray stopEventAnswer = ojpAnswer(
    "<ojp:OJPStopEventDelivery><ojp:StopEventResult><ojp:StopEvent><ojp:ThisCall><ojp:CallAtStop>"
    "<siri:StopPointRef>8530813</siri:StopPointRef><ojp:StopPointName><ojp:Text>Zürich Kreuzplatz</ojp:Text>"
    "</ojp:StopPointName><ojp:ServiceDeparture><ojp:TimetabledTime>2024-03-05T09:20:00Z</ojp:TimetabledTime>"
    "</ojp:ServiceDeparture></ojp:CallAtStop></ojp:ThisCall><ojp:Service><ojp:Mode><ojp:PtMode>tram</ojp:PtMode>"
    "</ojp:Mode><ojp:PublishedLineName><ojp:Text>8</ojp:Text></ojp:PublishedLineName></ojp:Service>"
    "</ojp:StopEvent></ojp:StopEventResult></ojp:OJPStopEventDelivery>");

// One trip with one timed leg, from 09:20 to 09:22 UTC, which must come out as one journey.
const QByteArray tripAnswer =
    ojpAnswer("<ojp:OJPTripDelivery><ojp:TripResult><ojp:Trip><ojp:TripLeg><ojp:TimedLeg><ojp:LegBoard>"
              "<siri:StopPointRef>8530813</siri:StopPointRef><ojp:StopPointName><ojp:Text>Zürich Kreuzplatz</ojp:Text>"
              "</ojp:StopPointName><ojp:ServiceDeparture><ojp:TimetabledTime>2024-03-05T09:20:00Z</ojp:TimetabledTime>"
              "</ojp:ServiceDeparture></ojp:LegBoard><ojp:LegAlight><siri:StopPointRef>8503059</siri:StopPointRef>"
              "<ojp:StopPointName><ojp:Text>Zürich Stadelhofen</ojp:Text></ojp:StopPointName><ojp:ServiceArrival>"
              "<ojp:TimetabledTime>2024-03-05T09:22:00Z</ojp:TimetabledTime></ojp:ServiceArrival></ojp:LegAlight>"
              "<ojp:Service><ojp:PublishedLineName><ojp:Text>8</ojp:Text></ojp:PublishedLineName></ojp:Service>"
              "</ojp:TimedLeg></ojp:TripLeg></ojp:Trip></ojp:TripResult></ojp:OJPTripDelivery>");

// The values 0, 1 and 2 serve as array indexes in requestDocument() and responses_data().
// Reordering or inserting an enumerator means changing those arrays too.
enum Kind { Locations, Stopovers, Journeys };

/** Runs a query of @p kind and returns error code, message and result count. */
struct Outcome
{
    bool started = false;
    // True if the finished signal came exactly once; both a missing and a repeated signal leave it
    // false.
    bool finished = false;
    Reply::Error error = Reply::NoError;
    QString errorString;
    // Starts at -1, which no real count can equal, so an outcome that was not filled in differs
    // from an empty result.
    int results = -1;
};

// Hides the three reply types from the table-driven tests, which then need nothing but a Kind and
// plain values to compare.
Outcome runKind(Fixture &f, Kind kind)
{
    Outcome outcome;
    // A generic lambda, since the replies share no pointer type here. It copies the values out
    // while the reply is alive; each reply is destroyed at the end of its case block.
    auto take = [&outcome](const auto &reply) {
        outcome.finished = reply->finishedCount == 1;
        outcome.error = reply->error();
        outcome.errorString = reply->errorString();
    };
    switch (kind) {
    case Locations: {
        auto reply = f.run<TestLocationReply>(locationByName(), &outcome.started);
        take(reply);
        // Taken inside the block, as the result belongs to the reply. The other two cases do the
        // same.
        outcome.results = int(reply->result().size());
        break;
    }
    case Stopovers: {
        auto reply = f.run<TestStopoverReply>(departures(), &outcome.started);
        take(reply);
        outcome.results = int(reply->result().size());
        break;
    }
    case Journeys: {
        auto reply = f.run<TestJourneyReply>(journey(), &outcome.started);
        take(reply);
        outcome.results = int(reply->result().size());
        break;
    }
    }
    return outcome;
}

// Gives the delivery element that belongs to a kind, both for building answers and for naming the
// rows. Journeys leaves the switch and takes the final return, so the function returns a value on
// every path.
const char *deliveryElement(Kind kind)
{
    switch (kind) {
    case Locations:
        return "OJPLocationInformationDelivery";
    case Stopovers:
        return "OJPStopEventDelivery";
    case Journeys:
        break;
    }
    return "OJPTripDelivery";
}

} // namespace

// Lets Kind be used as a test data column and with QFETCH. The macro has to stand outside any
// namespace, and it can name Kind here because the anonymous namespace belongs to this translation
// unit.
Q_DECLARE_METATYPE(Kind)

class OpenJourneyPlannerBackendTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this once before the first test function. It removes the cache directory so
    // that entries from an earlier run do not influence the results.
    void initTestCase()
    {
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).removeRecursively();
    }

    // Guards the configuration interface: the names, defaults and types of the properties that a
    // configuration can set, first on an untouched backend, then after writing values of the kinds
    // JSON offers.
    void options()
    {
        const auto &mo = OpenJourneyPlannerBackend::staticMetaObject;
        // The base class is checked first because the count below leaves out inherited properties
        // by means of the offset.
        QCOMPARE(mo.superClass(), &AbstractBackend::staticMetaObject);
        const OpenJourneyPlannerBackend backend;
        const QList<QPair<const char *, QVariant>> defaults = {
            {"endpoint", QUrl()},
            {"authorization", QString()},
            {"requestorRef", QStringLiteral("Velmora")},
            {"useTrias", false},
            {"contentType", QByteArrayLiteral("application/xml")},
            {"uicLocationIdentifierType", QString()},
        };
        // A property added to the backend without a row in the list above makes this count differ,
        // so the list stays complete.
        QCOMPARE(mo.propertyCount() - mo.propertyOffset(), int(defaults.size()));
        for (const auto &[name, value] : defaults) {
            // An unknown name gives index -1 and an invalid property, which is not readable and
            // therefore fails on the next line with the name printed.
            const auto property = mo.property(mo.indexOfProperty(name));
            QVERIFY2(property.isReadable() && property.isWritable(), name);
            QCOMPARE(property.readOnGadget(&backend), value);
        }

        // What the loader hands over from a configuration file: strings and booleans.
        OpenJourneyPlannerBackend configured;
        configure(configured,
                  {{QStringLiteral("endpoint"), QStringLiteral("http://trias.example.org:8080/trias")},
                   {QStringLiteral("useTrias"), true},
                   {QStringLiteral("contentType"), QStringLiteral("text/xml")},
                   {QStringLiteral("requestorRef"), QStringLiteral("Own_Ref")},
                   {QStringLiteral("uicLocationIdentifierType"), QStringLiteral("uic")},
                   {QStringLiteral("authorization"), QStringLiteral("0123abcd")}});
        // JSON has no URL or byte array type, so endpoint and contentType arrive as strings.
        // Reading them through the typed getters proves that the conversion worked.
        QCOMPARE(configured.endpoint(), QUrl(QStringLiteral("http://trias.example.org:8080/trias")));
        QVERIFY(configured.useTrias());
        QCOMPARE(configured.contentType(), QByteArrayLiteral("text/xml"));
        QCOMPARE(configured.requestorRef(), QStringLiteral("Own_Ref"));
        QCOMPARE(configured.uicLocationIdentifierType(), QStringLiteral("uic"));
        QCOMPARE(configured.authorization(), QStringLiteral("0123abcd"));
    }

    // The rows differ in one bit: 0x21 is 0x20 plus 0x01, and the extra bit is expected for the
    // https endpoint alone. An http URL and an empty endpoint both give 0x20.
    void capabilities_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<int>("capabilities");
        QTest::newRow("https") << QStringLiteral("https://ojp.example.org/ojp") << 0x21;
        QTest::newRow("http with port") << QStringLiteral("http://trias.example.org:8080/") << 0x20;
        QTest::newRow("none") << QString() << 0x20;
    }
    void capabilities()
    {
        QFETCH(QString, endpoint);
        QFETCH(int, capabilities);
        OpenJourneyPlannerBackend backend;
        // Nothing but the endpoint is written, so the other properties keep their defaults and
        // cannot explain a difference between the rows.
        configure(backend, {{QStringLiteral("endpoint"), endpoint}});
        QCOMPARE(backend.capabilities(), capabilities);
    }

    // A location query is needless once a stop can be referenced in a request, that is by
    // coordinate or by UIC identifier. These are the same two ways that the writer tests expect in
    // the documents.
    void needsLocationQuery_data()
    {
        QTest::addColumn<Location>("location");
        QTest::addColumn<bool>("needed");
        QTest::newRow("coordinate") << stop(QStringLiteral("A"), {}, 47.3f, 8.5f) << false;
        QTest::newRow("uic identifier") << stop(QStringLiteral("A"), QStringLiteral("8503000")) << false;
        // Carries an identifier under the backend's own id, which the writer does not use as a
        // reference. A location query is therefore still expected.
        Location own = stop(QStringLiteral("A"), {});
        own.setIdentifier(QStringLiteral("ch_ojp"), QStringLiteral("8503000"));
        QTest::newRow("own identifier only") << own << true;
        QTest::newRow("name only") << stop(QStringLiteral("A"), {}) << true;
    }
    void needsLocationQuery()
    {
        QFETCH(Location, location);
        QFETCH(bool, needed);
        // The configured identifier type deliberately differs from the one that stop() sets. The
        // "uic identifier" row must give false all the same, so the decision may not depend on
        // this setting.
        Fixture f({{QStringLiteral("uicLocationIdentifierType"), QStringLiteral("other")}});
        // Both kinds of lookup must agree, as departures and journeys reference stops in the same
        // way.
        QCOMPARE(f.backend.needsLocationQuery(location, AbstractBackend::StopoverLookup), needed);
        QCOMPARE(f.backend.needsLocationQuery(location, AbstractBackend::JourneyLookup), needed);
    }

    void locationQueryWithoutStops()
    {
        Fixture f;
        LocationRequest request = locationByName();
        // Neither of these types is a stop, so the backend is expected to decline the query.
        request.setTypes(Location::RentedVehicleStation | Location::Equipment);
        // Preset to true, so that a false afterwards must have come from the query.
        bool started = true;
        auto reply = f.run<TestLocationReply>(request, &started);
        QVERIFY(!started);
        // Gives the event loop a moment, so that a request sent in spite of the false result would
        // reach the server before the check.
        QTest::qWait(20);
        QVERIFY(f.server.requests().isEmpty());
    }

    /** Stops that cannot be referenced (no "uic" identifier, no coordinate) would make the request invalid. */
    void unreferencedStopsSendNothing()
    {
        Fixture f;
        f.answer(HttpResponse(200, stopEventAnswer));
        StopoverRequest board = departures();
        // Has a name only; this alone cannot serve as a reference.
        board.setStop(stop(QStringLiteral("Somewhere"), {}));
        bool started = true;
        f.run<TestStopoverReply>(board, &started);
        QVERIFY(!started);

        JourneyRequest trip = journey();
        // The origin is still valid here: one end that cannot be referenced is enough to stop the
        // whole trip request.
        trip.setTo(stop(QStringLiteral("Nowhere"), {}));
        f.run<TestJourneyReply>(trip, &started);
        QVERIFY(!started);
        QTest::qWait(20);
        QVERIFY(f.server.requests().isEmpty());
    }

    // Checks the HTTP side of a request, separate from the document's content: method, URL,
    // headers, declaration, root element and version. The six rows combine the three kinds with
    // the two dialects.
    void httpRequest_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QJsonObject>("options");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<QString>("root");

        // Sets no authorization, so these rows prove that the header is left out entirely. The OJP
        // rows keep the default content type and expect the configured value in the header.
        const QJsonObject trias {{QStringLiteral("useTrias"), true},
                                 {QStringLiteral("contentType"), QStringLiteral("text/xml")},
                                 {QStringLiteral("requestorRef"), QStringLiteral("Own_Ref")}};
        const QJsonObject ojp {{QStringLiteral("uicLocationIdentifierType"), QStringLiteral("uic")},
                               {QStringLiteral("authorization"), QStringLiteral("f00dfeed")}};
        for (const auto kind : {Locations, Stopovers, Journeys}) {
            QTest::addRow("ojp %d", int(kind)) << kind << ojp << QByteArrayLiteral("application/xml")
                                               << QByteArrayLiteral("f00dfeed") << QStringLiteral("OJP");
            QTest::addRow("trias %d", int(kind))
                << kind << trias << QByteArrayLiteral("text/xml") << QByteArray() << QStringLiteral("Trias");
        }
    }
    void httpRequest()
    {
        QFETCH(Kind, kind);
        QFETCH(QJsonObject, options);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, authorization);
        QFETCH(QString, root);

        Fixture f(options);
        // The answer's content is irrelevant here; it just lets the reply finish. That is why the
        // error in the outcome is not looked at.
        f.answer(HttpResponse(200, QByteArrayLiteral("<x/>"), "application/xml"));
        const auto outcome = runKind(f, kind);
        QVERIFY(outcome.started);
        QVERIFY(outcome.finished);
        const auto requests = f.server.requests();
        QCOMPARE(requests.size(), 1);
        const auto &request = requests.front();
        QCOMPARE(request.method, QByteArrayLiteral("POST"));
        // The server reports the URL that the backend asked for, still with https and the public
        // host, although the request ended up at the local server.
        QCOMPARE(request.originalUrl, QUrl(QStringLiteral("https://ojp.example.org/ojp/v1")));
        QCOMPARE(request.header("Content-Type"), contentType);
        // Tested on its own because comparing values alone would not tell a missing header from an
        // empty one.
        QCOMPARE(request.hasHeader("Authorization"), !authorization.isEmpty());
        QCOMPARE(request.header("Authorization"), authorization);
        // One line, UTF-8, with the declaration first.
        QVERIFY(request.body.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
        // Trimmed first, so a newline after the document is tolerated while one within it is not.
        QVERIFY(!request.body.trimmed().contains('\n'));
        QXmlStreamReader reader(request.body);
        reader.readNextStartElement();
        QCOMPARE(reader.name().toString(), root);
        // The version attribute depends on the dialect: 1.0 for OJP and 1.2 for TRIAS.
        QCOMPARE(reader.attributes().value(QLatin1String("version")).toString(),
                 root == QLatin1String("OJP") ? QStringLiteral("1.0") : QStringLiteral("1.2"));
    }

    // Covers what surrounds the request element. The "%1" in the expected lines stands for the
    // requestor reference and is filled in by the test function, so the configured and the default
    // case can share one list.
    void envelope_data()
    {
        QTest::addColumn<bool>("trias");
        QTest::addColumn<QString>("requestorRef");
        QTest::addColumn<QStringList>("expected");
        const QStringList ojp = {
            QStringLiteral("siri:OJP/siri:OJPRequest/siri:ServiceRequest/siri:RequestTimestamp=NOW"),
            QStringLiteral("siri:OJP/siri:OJPRequest/siri:ServiceRequest/siri:RequestorRef=%1"),
            QStringLiteral(
                "siri:OJP/siri:OJPRequest/siri:ServiceRequest/ojp:OJPLocationInformationRequest/siri:RequestTimestamp="
                "NOW"),
        };
        // TRIAS request elements have no timestamp of their own.
        const QStringList trias = {
            QStringLiteral("trias:Trias/trias:ServiceRequest/siri:RequestTimestamp=NOW"),
            QStringLiteral("trias:Trias/trias:ServiceRequest/siri:RequestorRef=%1"),
        };
        // The rows with a configured reference; the same lists are used again below with an empty
        // one, where "Velmora" has to appear.
        QTest::newRow("ojp") << false << QStringLiteral("Own_Ref") << ojp;
        QTest::newRow("trias") << true << QStringLiteral("Own_Ref") << trias;
        // The element is mandatory: without a configured value the default is sent.
        QTest::newRow("ojp, empty requestorRef") << false << QString() << ojp;
        QTest::newRow("trias, empty requestorRef") << true << QString() << trias;
    }
    void envelope()
    {
        QFETCH(bool, trias);
        QFETCH(QString, requestorRef);
        QFETCH(QStringList, expected);
        Fixture f({{QStringLiteral("useTrias"), trias}, {QStringLiteral("requestorRef"), requestorRef}});
        f.answer(HttpResponse(200, QByteArrayLiteral("<x/>")));
        runKind(f, Locations);
        QString failure;
        auto lines = flatten(f.postedBody(), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Removes the contents of the request element, which requestDocument() covers, but keeps
        // its own timestamp. For OJP three lines remain; for TRIAS, where the element has no
        // timestamp, two.
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QString &line) {
                                       return line.contains(QLatin1String("LocationInformationRequest/")) &&
                                           !line.endsWith(QLatin1String(":RequestTimestamp=NOW"));
                                   }),
                    lines.end());
        for (auto &line : expected) {
            // QFETCH made a local copy, so the list can be edited in place. Lines without the
            // placeholder stay as they are.
            line.replace(QLatin1String("%1"), requestorRef.isEmpty() ? QStringLiteral("Velmora") : requestorRef);
        }
        QCOMPARE(lines, expected);
    }

    // Lists the complete contents of each request element in document order. Elements missing,
    // added or moved all fail the test, which matters because the schemas prescribe sequences.
    void requestDocument_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("trias");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("ojp location by name")
            << Locations << false
            << QStringList {QStringLiteral("siri:RequestTimestamp=NOW"),
                            QStringLiteral("ojp:InitialInput/ojp:LocationName=Zürich"),
                            QStringLiteral("ojp:Restrictions/ojp:Type=stop"),
                            QStringLiteral("ojp:Restrictions/ojp:NumberOfResults=5")};
        QTest::newRow("trias location by name")
            << Locations << true
            << QStringList {QStringLiteral("trias:InitialInput/trias:LocationName=Zürich"),
                            QStringLiteral("trias:Restrictions/trias:Type=stop"),
                            QStringLiteral("trias:Restrictions/trias:NumberOfResults=5")};
        // The stop is referenced by identifier, so no coordinate is listed. The time is
        // requestTime converted to UTC, and the 8 is the maximum set in departures().
        QTest::newRow("ojp departures")
            << Stopovers << false
            << QStringList {QStringLiteral("siri:RequestTimestamp=NOW"),
                            QStringLiteral("ojp:Location/ojp:PlaceRef/ojp:StopPlaceRef=8530813"),
                            QStringLiteral("ojp:Location/ojp:PlaceRef/ojp:LocationName/ojp:Text=Zürich Kreuzplatz"),
                            QStringLiteral("ojp:Location/ojp:DepArrTime=2024-03-05T09:15:30Z"),
                            QStringLiteral("ojp:Params/ojp:NumberOfResults=8"),
                            QStringLiteral("ojp:Params/ojp:StopEventType=departure"),
                            QStringLiteral("ojp:Params/ojp:IncludePreviousCalls=false"),
                            QStringLiteral("ojp:Params/ojp:IncludeOnwardCalls=false"),
                            QStringLiteral("ojp:Params/ojp:IncludeOperatingDays=false"),
                            QStringLiteral("ojp:Params/ojp:IncludeRealtimeData=true")};
        // Same request as above, but TRIAS says LocationRef and StopPointRef where OJP says
        // PlaceRef and StopPlaceRef, and its request element starts without a timestamp.
        QTest::newRow("trias departures")
            << Stopovers << true
            << QStringList {
                   QStringLiteral("trias:Location/trias:LocationRef/trias:StopPointRef=8530813"),
                   QStringLiteral("trias:Location/trias:LocationRef/trias:LocationName/trias:Text=Zürich Kreuzplatz"),
                   QStringLiteral("trias:Location/trias:DepArrTime=2024-03-05T09:15:30Z"),
                   QStringLiteral("trias:Params/trias:NumberOfResults=8"),
                   QStringLiteral("trias:Params/trias:StopEventType=departure"),
                   QStringLiteral("trias:Params/trias:IncludePreviousCalls=false"),
                   QStringLiteral("trias:Params/trias:IncludeOnwardCalls=false"),
                   QStringLiteral("trias:Params/trias:IncludeOperatingDays=false"),
                   QStringLiteral("trias:Params/trias:IncludeRealtimeData=true")};
        // The destination shows two conversions: 47.36635f is written with six significant digits
        // as 47.3663, and the missing name becomes a single space instead of an empty or absent
        // element. Walking is expected although journey() sets no access modes.
        QTest::newRow("ojp trip")
            << Journeys << false
            << QStringList {QStringLiteral("siri:RequestTimestamp=NOW"),
                            QStringLiteral("ojp:Origin/ojp:PlaceRef/ojp:StopPlaceRef=8530813"),
                            QStringLiteral("ojp:Origin/ojp:PlaceRef/ojp:LocationName/ojp:Text=Zürich Kreuzplatz"),
                            QStringLiteral("ojp:Origin/ojp:DepArrTime=2024-03-05T09:15:30Z"),
                            QStringLiteral("ojp:Origin/ojp:IndividualTransportOptions/ojp:Mode=walk"),
                            QStringLiteral("ojp:Destination/ojp:PlaceRef/ojp:GeoPosition/siri:Longitude=8.54813"),
                            QStringLiteral("ojp:Destination/ojp:PlaceRef/ojp:GeoPosition/siri:Latitude=47.3663"),
                            QStringLiteral("ojp:Destination/ojp:PlaceRef/ojp:LocationName/ojp:Text= "),
                            QStringLiteral("ojp:Params/ojp:NumberOfResults=4"),
                            QStringLiteral("ojp:Params/ojp:IncludeTrackSections=true"),
                            QStringLiteral("ojp:Params/ojp:IncludeLegProjection=true"),
                            QStringLiteral("ojp:Params/ojp:IncludeTurnDescription=true"),
                            QStringLiteral("ojp:Params/ojp:IncludeAccessibility=true"),
                            QStringLiteral("ojp:Params/ojp:IncludeIntermediateStops=false"),
                            QStringLiteral("ojp:Params/ojp:IncludeFare=false")};
        // Differs from the OJP trip in more than the prefix: there is no
        // IndividualTransportOptions, the coordinates are in the trias namespace and not in siri,
        // and the last element is called IncludeFares, not IncludeFare.
        QTest::newRow("trias trip")
            << Journeys << true
            << QStringList {
                   QStringLiteral("trias:Origin/trias:LocationRef/trias:StopPointRef=8530813"),
                   QStringLiteral("trias:Origin/trias:LocationRef/trias:LocationName/trias:Text=Zürich Kreuzplatz"),
                   QStringLiteral("trias:Origin/trias:DepArrTime=2024-03-05T09:15:30Z"),
                   QStringLiteral("trias:Destination/trias:LocationRef/trias:GeoPosition/trias:Longitude=8.54813"),
                   QStringLiteral("trias:Destination/trias:LocationRef/trias:GeoPosition/trias:Latitude=47.3663"),
                   QStringLiteral("trias:Destination/trias:LocationRef/trias:LocationName/trias:Text= "),
                   QStringLiteral("trias:Params/trias:NumberOfResults=4"),
                   QStringLiteral("trias:Params/trias:IncludeTrackSections=true"),
                   QStringLiteral("trias:Params/trias:IncludeLegProjection=true"),
                   QStringLiteral("trias:Params/trias:IncludeTurnDescription=true"),
                   QStringLiteral("trias:Params/trias:IncludeAccessibility=true"),
                   QStringLiteral("trias:Params/trias:IncludeIntermediateStops=false"),
                   QStringLiteral("trias:Params/trias:IncludeFares=false")};
    }
    void requestDocument()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, trias);
        QFETCH(QStringList, expected);
        Fixture f({{QStringLiteral("useTrias"), trias}});
        f.answer(HttpResponse(200, QByteArrayLiteral("<x/>")));
        runKind(f, kind);
        QString failure;
        const auto lines = flatten(f.postedBody(), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Indexed by Kind, so the order must follow the enumeration. The names lack the OJP
        // prefix, which requestElementPath() adds for that dialect.
        static const char *const names[] = {"LocationInformationRequest", "StopEventRequest", "TripRequest"};
        QCOMPARE(below(lines, requestElementPath(trias, QLatin1String(names[kind]))), expected);
    }

    /** Variants of one request element: a list of lines each must contain or not. */
    void writerCases_data()
    {
        // The request travels as a QVariant because the rows hold three different request types;
        // postedDocument() finds out which one it is. Expected lines may begin at any element of
        // the path, so each row names just the part it is about.
        QTest::addColumn<bool>("trias");
        QTest::addColumn<QVariant>("request");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");

        QTest::newRow("trias location by coordinate")
            << true << QVariant::fromValue(locationByCoordinate())
            << QStringList {QStringLiteral("trias:InitialInput/trias:GeoRestriction/trias:Circle/trias:Center/"
                                           "trias:Longitude=8.55408"),
                            QStringLiteral("trias:InitialInput/trias:GeoRestriction/trias:Circle/trias:Center/"
                                           "trias:Latitude=47.3649"),
                            QStringLiteral("trias:InitialInput/trias:GeoRestriction/trias:Circle/trias:Radius=750")}
            << QStringList {QStringLiteral("LocationName")};
        QTest::newRow("ojp location by coordinate")
            << false << QVariant::fromValue(locationByCoordinate())
            << QStringList {QStringLiteral(
                                "ojp:InitialInput/ojp:GeoRestriction/ojp:Circle/ojp:Center/siri:Longitude=8.55408"),
                            QStringLiteral("ojp:InitialInput/ojp:GeoRestriction/ojp:Circle/ojp:Radius=750")}
            << QStringList {QStringLiteral("LocationName")};

        // Coordinates are xs:decimal: never in exponent form.
        LocationRequest tiny;
        // The first argument is the latitude. The longitude 0.0000123456789 must come out as
        // 0.0000123457, six significant digits in plain notation, where a general number format
        // would give 1.23457e-05. Searching for "e-" catches such an exponent anywhere.
        tiny.setCoordinate(-0.000005f, 0.0000123456789f);
        QTest::newRow("tiny coordinates") << false << QVariant::fromValue(tiny)
                                          << QStringList {QStringLiteral("ojp:Center/siri:Longitude=0.0000123457"),
                                                          QStringLiteral("ojp:Center/siri:Latitude=-0.000005")}
                                          << QStringList {QStringLiteral("e-")};

        StopoverRequest arrivals = departures();
        arrivals.setMode(StopoverRequest::QueryArrival);
        QTest::newRow("arrivals") << false << QVariant::fromValue(arrivals)
                                  << QStringList {QStringLiteral("ojp:Params/ojp:StopEventType=arrival")}
                                  << QStringList {QStringLiteral("=departure")};

        StopoverRequest byCoordinate = departures();
        // Without identifier and name, the coordinate is the only reference left: 47.36488f is
        // written as 47.3649 and the name as a single space.
        byCoordinate.setStop(stop(QString(), {}, 47.36488f, 8.55408f));
        QTest::newRow("stop by coordinate, no name")
            << false << QVariant::fromValue(byCoordinate)
            << QStringList {QStringLiteral("ojp:PlaceRef/ojp:GeoPosition/siri:Longitude=8.55408"),
                            QStringLiteral("ojp:PlaceRef/ojp:GeoPosition/siri:Latitude=47.3649"),
                            QStringLiteral("ojp:PlaceRef/ojp:LocationName/ojp:Text= ")}
            << QStringList {QStringLiteral("StopPlaceRef")};
        // The identifier of the backend's own type is no reference the writer uses.
        Location both = stop(QStringLiteral("Bern"), QStringLiteral("8507000"), 46.9488f, 7.43913f);
        both.setIdentifier(QStringLiteral("ch_ojp"), QStringLiteral("own"));
        // Reusing the variable does not affect the row above, whose QVariant holds its own copy.
        // This stop has a UIC identifier, an own identifier and a coordinate, and just the first
        // may show up in the document.
        byCoordinate.setStop(both);
        QTest::newRow("uic identifier before coordinate")
            << true << QVariant::fromValue(byCoordinate)
            << QStringList {QStringLiteral("trias:LocationRef/trias:StopPointRef=8507000"),
                            QStringLiteral("trias:LocationRef/trias:LocationName/trias:Text=Bern")}
            << QStringList {QStringLiteral("GeoPosition"), QStringLiteral("=own")};

        JourneyRequest arriving = journey();
        // journey() has already set a departure time; setting an arrival time must turn the
        // request around, not add a second DepArrTime.
        arriving.setArrivalTime(requestTime);
        QTest::newRow("trip arriving") << false << QVariant::fromValue(arriving)
                                       << QStringList {QStringLiteral(
                                              "ojp:Destination/ojp:DepArrTime=2024-03-05T09:15:30Z")}
                                       << QStringList {QStringLiteral("ojp:Origin/ojp:DepArrTime")};

        JourneyRequest accessModes = journey();
        // Car comes first but has no counterpart in the request, so the writer has to go on to
        // Bike, written as "cycle". Walk could be mapped too but comes after the first match and
        // must not appear.
        accessModes.setAccessModes({IndividualTransport(IndividualTransport::Car, IndividualTransport::None),
                                    IndividualTransport(IndividualTransport::Bike, IndividualTransport::None),
                                    IndividualTransport(IndividualTransport::Walk, IndividualTransport::None)});
        QTest::newRow("first mappable access mode")
            << false << QVariant::fromValue(accessModes)
            << QStringList {QStringLiteral("ojp:Origin/ojp:IndividualTransportOptions/ojp:Mode=cycle")}
            << QStringList {QStringLiteral("=walk"), QStringLiteral("Destination/ojp:IndividualTransportOptions")};
        // The mode is mandatory, so without one the options are left out.
        accessModes.setAccessModes({IndividualTransport(IndividualTransport::Car, IndividualTransport::None)});
        QTest::newRow("no mappable access mode") << false << QVariant::fromValue(accessModes) << QStringList()
                                                 << QStringList {QStringLiteral("IndividualTransportOptions")};
        // The same request gives a walk option in the OJP dialect, so its absence here is due to
        // TRIAS.
        QTest::newRow("trias has no access options") << true << QVariant::fromValue(journey()) << QStringList()
                                                     << QStringList {QStringLiteral("IndividualTransportOptions")};

        JourneyRequest plain = journey();
        // This one flag governs three elements: track sections, leg projection and turn
        // descriptions. Intermediate stops have a flag of their own, switched the other way here
        // to show that the two are independent.
        plain.setIncludePaths(false);
        plain.setIncludeIntermediateStops(true);
        QTest::newRow("without paths") << false << QVariant::fromValue(plain)
                                       << QStringList {QStringLiteral("ojp:Params/ojp:IncludeTrackSections=false"),
                                                       QStringLiteral("ojp:Params/ojp:IncludeLegProjection=false"),
                                                       QStringLiteral("ojp:Params/ojp:IncludeTurnDescription=false"),
                                                       QStringLiteral("ojp:Params/ojp:IncludeIntermediateStops=true")}
                                       << QStringList();
    }
    void writerCases()
    {
        QFETCH(bool, trias);
        QFETCH(QVariant, request);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const auto document = postedDocument(trias, request);
        // Empty if the query was not started or the server did not get exactly one request.
        // Checking it first matters for rows with few or no expected lines, which an empty
        // document might otherwise satisfy.
        QVERIFY(!document.isEmpty());
        QString failure;
        const auto text = flatten(document, &failure).join(QLatin1Char('\n'));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        for (const auto &line : present) {
            // The slash in front and the newline behind tie the match to whole elements and whole
            // values, so "ojp:Radius=750" is not found in "ojp:Radius=7500". The last line of the
            // joined text has no newline, hence the second condition.
            QVERIFY2(text.contains(QLatin1Char('/') + line + QLatin1Char('\n')) ||
                         text.endsWith(QLatin1Char('/') + line),
                     qPrintable(line + QLatin1String(" missing in\n") + text));
        }
        for (const auto &part : absent) {
            // A plain substring search over paths and values alike, so a bare element name such as
            // "GeoPosition" rules the element out at every depth.
            QVERIFY2(!text.contains(part), qPrintable(part + QLatin1String(" found in\n") + text));
        }
    }

    /** Every kind of request the writer produces is valid by the published schema of its dialect. */
    void schemaValid_data()
    {
        // Complements the tables above: those fix single documents, while this one lets the
        // schemas judge the order, the mandatory elements and the value types.
        QTest::addColumn<bool>("trias");
        QTest::addColumn<QVariant>("request");

        StopoverRequest byCoordinate = departures();
        byCoordinate.setStop(stop(QString(), {}, 47.36488f, 8.55408f));
        StopoverRequest arrivals = departures();
        arrivals.setMode(StopoverRequest::QueryArrival);
        JourneyRequest arriving = journey();
        arriving.setArrivalTime(requestTime);
        // Car cannot be mapped, so this trip is written without access options and shows that the
        // document is valid without them too.
        arriving.setAccessModes({IndividualTransport(IndividualTransport::Car, IndividualTransport::None)});
        JourneyRequest cycling = journey();
        cycling.setAccessModes({IndividualTransport(IndividualTransport::Bike, IndividualTransport::None)});
        LocationRequest tiny;
        // Small values of both signs, which would be invalid as xs:decimal if they were written
        // with an exponent.
        tiny.setCoordinate(0.000005f, -0.00001f);
        // Left as constructed, with neither name nor coordinate, to test the barest location
        // request.
        LocationRequest noName;

        const QList<QPair<const char *, QVariant>> requests = {
            {"location by name", QVariant::fromValue(locationByName())},
            {"location without name", QVariant::fromValue(noName)},
            {"location by coordinate", QVariant::fromValue(locationByCoordinate())},
            {"location by tiny coordinate", QVariant::fromValue(tiny)},
            {"departures", QVariant::fromValue(departures())},
            {"arrivals", QVariant::fromValue(arrivals)},
            {"departures by coordinate", QVariant::fromValue(byCoordinate)},
            {"trip", QVariant::fromValue(journey())},
            {"trip arriving, no access mode", QVariant::fromValue(arriving)},
            {"trip cycling", QVariant::fromValue(cycling)},
        };
        // Every request is checked in both dialects, so the ten entries give twenty rows.
        for (const auto &[name, request] : requests) {
            QTest::addRow("ojp %s", name) << false << request;
            QTest::addRow("trias %s", name) << true << request;
        }
    }
    void schemaValid()
    {
        QFETCH(bool, trias);
        QFETCH(QVariant, request);
        QString skipReason;
        const auto schema = schemaFor(trias, &skipReason);
        if (schema.isEmpty()) {
            // Skips the current row with the reason, so the suite can still run on a machine
            // without the schemas or xmllint.
            QSKIP(qPrintable(skipReason));
        }
        const auto document = postedDocument(trias, request);
        QVERIFY(!document.isEmpty());
        const auto errors = validate(document, schema);
        // The document is printed along with the complaints, since xmllint's messages alone do not
        // show what was posted.
        QVERIFY2(errors.isEmpty(), qPrintable(errors + QLatin1Char('\n') + QString::fromUtf8(document)));
    }

    void responses_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("errorString");
        QTest::addColumn<int>("results");

        // Indexed by Kind, so the three answers must stay in the order Locations, Stopovers,
        // Journeys.
        const QByteArray answers[] = {locationAnswer, stopEventAnswer, tripAnswer};
        for (const auto kind : {Locations, Stopovers, Journeys}) {
            const QByteArray name = deliveryElement(kind);
            // The complete answers, each of which holds one result.
            QTest::addRow("%s results", name.constData())
                << kind << 200 << answers[kind] << int(Reply::NoError) << QString() << 1;
            // The service reports success but delivers nothing. That is no error, merely a result
            // count of 0, in contrast to the next row, where a false status leads to NoResults.
            QTest::addRow("%s empty", name.constData())
                << kind << 200 << ojpAnswer("<ojp:" + name + "><siri:Status>true</siri:Status></ojp:" + name + ">")
                << int(Reply::NoError) << QString() << 0;
            QTest::addRow("%s service error", name.constData())
                << kind << 200 << errorDelivery(deliveryElement(kind)) << int(Reply::NoResults)
                << QStringLiteral("NOTHING_FOUND") << 0;
            // Not "nothing there": a broken answer must not leave a negative cache entry.
            QTest::addRow("%s malformed", name.constData())
                << kind << 200 << answers[kind].left(answers[kind].size() - 20) << int(Reply::UnknownError)
                << QStringLiteral("Premature end of document.") << 0;
            // Such a page is well-formed XML, so the parser does not object; the backend has to
            // recognise by itself that it is no OJP or TRIAS document.
            QTest::addRow("%s other document", name.constData())
                << kind << 200 << QByteArray("<html><body>Please log in</body></html>") << int(Reply::UnknownError)
                << QStringLiteral("The answer is no OJP or TRIAS document") << 0;
            // The body holds a valid service error, but the HTTP status has to win: NetworkError
            // is expected, not NoResults.
            QTest::addRow("%s http error", name.constData())
                << kind << 503 << errorDelivery(deliveryElement(kind)) << int(Reply::NetworkError)
                << QStringLiteral("Service Unavailable") << 0;
        }
    }
    void responses()
    {
        QFETCH(Kind, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, error);
        QFETCH(QString, errorString);
        QFETCH(int, results);

        Fixture f;
        f.answer(HttpResponse(status, body, "application/xml"));
        const auto outcome = runKind(f, kind);
        QVERIFY(outcome.started);
        QVERIFY(outcome.finished);
        QCOMPARE(int(outcome.error), error);
        if (error == Reply::NetworkError) {
            // Qt builds this message and puts the URL and other words around the server's reason
            // phrase, so it is only searched for the phrase. The other messages must match
            // exactly.
            QVERIFY2(outcome.errorString.contains(errorString), qPrintable(outcome.errorString));
        } else {
            QCOMPARE(outcome.errorString, errorString);
        }
        QCOMPARE(outcome.results, results);
    }

    // Relates the service's answer to the cache entry it leaves behind; "cached" is the number of
    // locations in that entry.
    void locationCache_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("hitType");
        QTest::addColumn<int>("cached");
        QTest::newRow("results") << locationAnswer << int(CacheHitType::PositiveHit) << 1;
        // Nothing found is stored as an empty positive entry.
        QTest::newRow("empty") << ojpAnswer("<ojp:OJPLocationInformationDelivery/>") << int(CacheHitType::PositiveHit)
                               << 0;
        // A service error is no answer to store; only the reply's negative entry is there.
        QTest::newRow("error") << errorDelivery("OJPLocationInformationDelivery") << int(CacheHitType::NegativeHit)
                               << 0;
    }
    void locationCache()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, hitType);
        QFETCH(int, cached);
        // All rows use the same request and hence the same cache key, so the entry of one row
        // would be found by the next if the directory were not removed.
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)).removeRecursively();
        Fixture f({{QStringLiteral("uicLocationIdentifierType"), QStringLiteral("uic")}});
        f.answer(HttpResponse(200, body));
        const auto request = locationByName();
        // Proves that the cache starts empty, so the entry found later must stem from this query.
        QCOMPARE(Cache::lookupLocation(QStringLiteral("ch_ojp"), request.cacheKey()).type, CacheHitType::Miss);
        auto reply = f.run<TestLocationReply>(request);
        QCOMPARE(reply->finishedCount, 1);

        const auto entry = Cache::lookupLocation(QStringLiteral("ch_ojp"), request.cacheKey());
        QCOMPARE(int(entry.type), hitType);
        QCOMPARE(int(entry.data.size()), cached);
        if (cached) {
            const auto &loc = entry.data.front();
            QCOMPARE(loc.name(), QStringLiteral("Zürich HB"));
            // The single reference in the answer is stored twice, under the backend's id and under
            // the configured UIC type. The second is what makes the stop usable for requests.
            QCOMPARE(loc.identifier(QStringLiteral("ch_ojp")), QStringLiteral("8503000"));
            QCOMPARE(loc.identifier(QStringLiteral("uic")), QStringLiteral("8503000"));
            QCOMPARE(entry.attributions.size(), 0u);
        }
        // Departures and journeys are not cached by the backend.
        f.server.clearRoutes();
        // Departures are posted to the same path as the location query, so the old route is
        // cleared first and this answer takes its place.
        f.answer(HttpResponse(200, stopEventAnswer));
        f.run<TestStopoverReply>(departures());
        // The query and this lookup each call departures() anew; equal requests have equal keys,
        // so a stored entry would be found.
        QCOMPARE(Cache::lookupDeparture(QStringLiteral("ch_ojp"), departures().cacheKey()).type, CacheHitType::Miss);
    }

    // Checks the path from the answer to the reply, where locationCache() looks at the stored
    // copy, and adds type, locality and coordinate.
    void locationResultsReachReply()
    {
        Fixture f({{QStringLiteral("uicLocationIdentifierType"), QStringLiteral("uic")}});
        f.answer(HttpResponse(200, locationAnswer));
        auto reply = f.run<TestLocationReply>(locationByName());
        QCOMPARE(reply->result().size(), 1u);
        const auto &loc = reply->result().front();
        QCOMPARE(loc.type(), Location::Stop);
        QCOMPARE(loc.locality(), QStringLiteral("Zürich"));
        QCOMPARE(loc.latitude(), 47.37818f);
        QCOMPARE(loc.longitude(), 8.54021f);
        // Usable for the next departure request without a location query.
        QVERIFY(!f.backend.needsLocationQuery(loc, AbstractBackend::StopoverLookup));
    }

    void replyDeletedWhileWaiting()
    {
        Fixture f;
        // The delay leaves a gap between the arrival of the request and the answer, in which the
        // reply can be deleted.
        f.answer(HttpResponse(200, tripAnswer).withDelay(100));
        // Created before the query starts, so the signal cannot be emitted unobserved.
        QSignalSpy received(&f.server, &HttpServer::requestReceived);
        auto reply = std::make_unique<TestJourneyReply>(journey());
        // Calls the backend directly, because Fixture::run() would wait for the reply to finish
        // and leave nothing to interrupt.
        QVERIFY(f.backend.queryJourney(journey(), reply.get(), &f.nam));
        reply->setPendingQueryCount(1);
        // From here on the request is with the server and the answer still outstanding, which is
        // the state the test needs before it deletes the reply.
        QVERIFY(received.wait());
        reply.reset();
        // Neither the network reply's handler nor anything else may touch the deleted reply.
        QTest::qWait(300);
        // The 300 ms of waiting exceed the 100 ms delay, so the answer arrives within the test.
        // One request, and no repeated one, must have been made.
        QCOMPARE(f.server.requests().size(), 1);
    }

    /** Request dumps never show the authorization value. */
    void dumpsMaskAuthorization()
    {
        QTemporaryDir logDir;
        QVERIFY(logDir.isValid());
        // Set before the fixture is created, so that it is in effect for the whole query. The
        // directory is temporary and removed with logDir.
        qputenv("VELMORA_LOG_DIR", logDir.path().toUtf8());
        // A distinctive value that would not turn up in a dump by chance, so finding it means that
        // the header was written out.
        const QByteArray secret = "5ec7e75ec7e75ec7e75ec7e7";
        {
            // The inner scope destroys the fixture before the files are read.
            Fixture f({{QStringLiteral("authorization"), QString::fromLatin1(secret)}});
            f.answer(HttpResponse(200, locationAnswer));
            f.run<TestLocationReply>(locationByName());
            // The server must have received the real value: masking applies to the dumps, not to
            // the request.
            QCOMPARE(f.server.requests().front().header("Authorization"), secret);
        }
        // Cleared again so that the tests which follow do not write into the temporary directory.
        qunsetenv("VELMORA_LOG_DIR");

        int files = 0;
        QDirIterator it(logDir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Compares raw bytes, so the format of a dump does not matter; the file name tells
            // which one failed.
            QVERIFY2(!file.readAll().contains(secret), qPrintable(file.fileName()));
            ++files;
        }
        // Without a minimum the loop would pass on an empty directory and prove nothing.
        QVERIFY(files >= 2);
    }

private:
    /** The body the backend posts for @p request (a LocationRequest, StopoverRequest or JourneyRequest). */
    QByteArray postedDocument(bool trias, const QVariant &request)
    {
        // Each call gets its own fixture, so the server has seen this one request and no other, as
        // postedBody() requires.
        Fixture f({{QStringLiteral("useTrias"), trias}});
        f.answer(HttpResponse(200, QByteArrayLiteral("<x/>")));
        bool started = false;
        // The stored type selects the reply class. Anything that is neither a location nor a
        // stopover request is taken for a journey request, so a new request type needs a branch of
        // its own.
        if (request.metaType() == QMetaType::fromType<LocationRequest>()) {
            f.run<TestLocationReply>(request.value<LocationRequest>(), &started);
        } else if (request.metaType() == QMetaType::fromType<StopoverRequest>()) {
            f.run<TestStopoverReply>(request.value<StopoverRequest>(), &started);
        } else {
            f.run<TestJourneyReply>(request.value<JourneyRequest>(), &started);
        }
        // An empty array tells the caller that the backend declined the query; both users check
        // for that before they look at the document.
        return started ? f.postedBody() : QByteArray();
    }
};

// The test class with its Q_OBJECT is defined in a .cpp file, so the moc code has to be included
// at the end, after the class is known.
VELMORA_TEST_MAIN(OpenJourneyPlannerBackendTest)

#include "tst_openjourneyplannerbackend.moc"
