// Faulty HTTP answers to the Navitia, OpenTripPlanner, OpenJourneyPlanner/TRIAS and MOTIS backends, through
// the Manager: every query ends with exactly one finished(), a clear error, and no cache entry that would
// hide the good answer asked for afterwards.

#include "httpfaultcases.h"
#include "httpfaulttable.h"
#include "opendata/motistestsupport.h"
#include "testmain.h"

#include <location.h>
#include <manager.h>

#include <QDateTime>
#include <QTimeZone>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// Builds a table of backend queries, each paired with the HTTP exchanges it causes and the good
// answer to each, and hands it to HttpFaultTable. For each backend family a function makes the
// requests, an exchange lambda ties route, answer and unusual errors into FaultExchange objects,
// and the FaultCase factories join these with a request and a backend id. cases() strings the
// families together when the test object is constructed. Answers have to fit their requests, so a
// station or time changed in one must be changed in the other; zurich() supplies the local times
// of the OJP and TRIAS requests.
QDateTime zurich(int hour, int minute)
{
    return QDateTime(QDate(2024, 3, 5), QTime(hour, minute), QTimeZone("Europe/Zurich"));
}

/** A place of a Navitia answer: a stop point with its coordinate. */
const char navitiaStopPoint[] =
    "{'id':'stop_point:OIF:SP:59:3928813','name':'Od\xC3\xA9on','label':'Od\xC3\xA9on (Paris)',"
    "'coord':{'lat':'48.852201','lon':'2.338799'}}";

// Wraps the stop point as a place, the form that the places lists and both ends of a journey
// section use. The departure board embeds navitiaStopPoint directly, since there it stands under
// its own 'stop_point' key. The id is written in both the wrapper and the stop point, so change
// the two together.
QByteArray navitiaPlace()
{
    // The text opens an object and its 'stop_point' member, the stop point fills the member, and
    // the lone brace closes the object. The escaped UTF-8 bytes end where they should because the
    // next letter is 'o'; a hex digit there would be read as part of the escape.
    return json("{'embedded_type':'stop_point','id':'stop_point:OIF:SP:59:3928813','name':'Od\xC3\xA9on (Paris)',"
                "'stop_point':") +
        json(navitiaStopPoint) + '}';
}

std::vector<FaultCase> navitiaCases()
{
    const auto id = QStringLiteral("xx_navitia_e2e");
    // Gives the list with the single exchange that each of these queries needs. The answer is used
    // as it comes, so callers pass text already quoted by json(), unlike in the two
    // OpenTripPlanner functions, where the lambda converts it.
    const auto exchange = [](const QString &path, const QByteArray &answer) {
        // A 404 is the service's "nothing found", which the reply remembers.
        return std::vector<FaultExchange> {
            FaultExchange(HttpRoute::get(path).onHost(QStringLiteral("api.navitia.test")), answer)
                .expecting(HttpFault::NotFound, Reply::NoResults)};
    };
    // Starts with a comma and ends with the brace of the root object, so it completes an answer
    // whose first member is already written: '{"places":[...]' plus this is whole JSON. An answer
    // built without it would need its own closing brace.
    const QByteArray publishers = json(",'feed_publishers':[{'id':'sncf','name':'SNCF','license':'ODbL'}]}");

    // The coordinate returns in the expected path with the longitude first and rounded: 48.852201
    // and 2.338799 become 2.3388;48.8522. The nearby request below uses the same pair, so a new
    // coordinate has to be changed in both requests and both paths.
    StopoverRequest departures(coordinateLocation(48.852201f, 2.338799f));
    // 17:05 is exactly the time of the one departure on the board. The stamp in the answer has no
    // offset, so the two are the same moment only when it is read as Paris time.
    departures.setDateTime(QDateTime(QDate(2017, 4, 27), QTime(17, 5), QTimeZone("Europe/Paris")));
    const QByteArray board =
        json("{'departures':[{'display_informations':{'label':'4','direction':'Porte de Clignancourt',"
             "'commercial_mode':'M\xC3\xA9tro'},'stop_point':") +
        json(navitiaStopPoint) +
        json(",'stop_date_time':{'departure_date_time':'20170427T170500','base_departure_date_time':"
             "'20170427T170500','data_freshness':'base_schedule'}}]") +
        publishers;

    LocationRequest nearby;
    nearby.setCoordinate(48.852201f, 2.338799f);
    JourneyRequest journeys(coordinateLocation(48.8467927f, 2.3749036f), coordinateLocation(48.8583736f, 2.2922926f));
    journeys.setDepartureTime(QDateTime(QDate(2017, 4, 13), QTime(13, 39), QTimeZone("Europe/Paris")));
    // One section from 13:40 to 13:55, just after the 13:39 asked for. The base times equal the
    // actual ones, so there is no delay. Both ends reuse navitiaPlace(), which means that the
    // stations in the answer are not those at the requested coordinates.
    const QByteArray journey = json("{'journeys':[{'sections':[{'type':'public_transport','from':") + navitiaPlace() +
        json(",'to':") + navitiaPlace() +
        json(",'departure_date_time':'20170413T134000','arrival_date_time':'20170413T135500',"
             "'base_departure_date_time':'20170413T134000','base_arrival_date_time':'20170413T135500',"
             "'display_informations':{'label':'C','direction':'Versailles'}}]}]") +
        publishers;

    return {
        FaultCase::departures(QStringLiteral("navitia departures"), id, departures,
                              exchange(QStringLiteral("/v1/coverage/fr-idf/coord/2.3388;48.8522/departures"), board)),
        FaultCase::locations(QStringLiteral("navitia locations by name"), id,
                             LocationRequest(namedLocation(QStringLiteral("Od\u00e9on"))),
                             exchange(QStringLiteral("/v1/coverage/fr-idf/places"),
                                      "{\"places\":[" + navitiaPlace() + "]" + publishers)),
        FaultCase::locations(QStringLiteral("navitia locations nearby"), id, nearby,
                             exchange(QStringLiteral("/v1/coverage/fr-idf/coord/2.3388;48.8522/places_nearby"),
                                      "{\"places_nearby\":[" + navitiaPlace() + "]" + publishers)),
        FaultCase::journeys(QStringLiteral("navitia journeys"), id, journeys,
                            exchange(QStringLiteral("/v1/coverage/fr-idf/journeys"), journey)),
    };
}

// The route cannot tell these four queries apart: they share one path, and no condition is put on
// the body. What makes a case right is that it holds the one answer shaped for its own query.
std::vector<FaultCase> otpGraphQLCases()
{
    const auto id = QStringLiteral("xx_otp_graphql");
    // Every query goes to the one GraphQL resource. Any method: a redirect turns the POST into a GET.
    const auto exchange = [](const QByteArray &answer) {
        return std::vector<FaultExchange> {
            FaultExchange(HttpRoute({}, QStringLiteral("/otp/routers/default/index/graphql"))
                              .onHost(QStringLiteral("otp-graphql.test")),
                          json(answer))
                // The backend reports every failed exchange, an unreadable answer too, as a network error.
                .unreadableAs(Reply::NetworkError)};
    };
    // Members without their braces, so that more can follow in the same object: the departures
    // answer appends 'stoptimes' to the place, while the two location answers close the object at
    // once. The text stays single-quoted here because exchange() converts the assembled answer as
    // a whole.
    const char station[] = "'name':'Berlin Hbf','lat':52.525,'lon':13.369,'id':'1:900003201'";

    StopoverRequest departures(coordinateLocation(52.525f, 13.369f));
    // The answer splits its time in two: serviceDay 1714514400 is midnight in Berlin on the
    // requested day, 22:00 UTC of the day before, and 36000 seconds later it is 10:00, the very
    // moment asked for. Moving the request means moving serviceDay as well.
    departures.setDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone("Europe/Berlin")));
    LocationRequest nearby;
    nearby.setCoordinate(52.525f, 13.369f);
    JourneyRequest journeys(coordinateLocation(52.525f, 13.369f), coordinateLocation(52.391f, 13.067f));
    // Leg times are milliseconds since the epoch, unlike the seconds of the departure board:
    // 1714554000000 is 09:00 UTC and 1714555800000 is 09:30 UTC, so the ride starts an hour after
    // the time asked for.
    journeys.setDepartureTime(QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC));

    // Where station is spliced in, the first literal is wrapped in QByteArray, because two plain
    // character arrays cannot be joined with +. The journeys answer is one literal and needs no
    // wrapping.
    return {
        FaultCase::departures(
            QStringLiteral("otp graphql departures"), id, departures,
            exchange(QByteArray("{'data':{'nearest':{'edges':[{'node':{'place':{") + station +
                     ",'stoptimes':[{'serviceDay':1714514400,'scheduledDeparture':36000,'scheduledArrival':36000,"
                     "'trip':{'tripHeadsign':'Brandenburg','route':{'shortName':'RE1','type':2}}}]}}}]}}}")),
        FaultCase::locations(QStringLiteral("otp graphql locations by name"), id,
                             LocationRequest(namedLocation(QStringLiteral("Berlin Hbf"))),
                             exchange(QByteArray("{'data':{'stations':[{") + station + "}]}}")),
        FaultCase::locations(QStringLiteral("otp graphql locations nearby"), id, nearby,
                             exchange(QByteArray("{'data':{'stopsByRadius':{'edges':[{'node':{'distance':12,'stop':{") +
                                      station + "}}}]}}}")),
        FaultCase::journeys(
            QStringLiteral("otp graphql journeys"), id, journeys,
            exchange("{'data':{'plan':{'itineraries':[{'legs':[{'startTime':1714554000000,'endTime':1714555800000,"
                     "'mode':'RAIL','transitLeg':true,'distance':12000,'from':{'name':'Berlin Hbf','lat':52.525,"
                     "'lon':13.369},'to':{'name':'Potsdam Hbf','lat':52.391,'lon':13.067},'trip':{'tripHeadsign':"
                     "'Brandenburg','route':{'shortName':'RE1','type':2}}}]}]}}}")),
    };
}

std::vector<FaultCase> otpRestCases()
{
    const auto id = QStringLiteral("xx_otp_rest");
    // Each query has its own resource below the common router path, so here the route does tell
    // them apart. No fault is given a special outcome, which leaves the table's usual expectations
    // in force.
    const auto exchange = [](const QString &resource, const char *answer) {
        return std::vector<FaultExchange> {FaultExchange(
            HttpRoute::get(QLatin1String("/otp/routers/default/") + resource).onHost(QStringLiteral("otp-rest.test")),
            json(answer))};
    };

    // The stop is identified under the backend's own id, and its value Houston:624 is part of the
    // departures path. A coordinate alone would give nothing to fill that path with.
    StopoverRequest departures(stop(id, QStringLiteral("Houston:624"), QStringLiteral("Travis St")));
    // serviceDay 1628053200 is midnight in Chicago, 05:00 UTC, and 29100 seconds are 8 hours and 5
    // minutes, so the bus leaves at 08:05 local time, five minutes after the time asked for.
    departures.setDateTime(QDateTime(QDate(2021, 8, 4), QTime(8, 0), QTimeZone("America/Chicago")));
    LocationRequest nearby;
    nearby.setCoordinate(29.7446f, -95.3799f);
    JourneyRequest journeys(coordinateLocation(29.7446f, -95.3799f), coordinateLocation(29.7607f, -95.3632f));
    // The leg starts at 1628083380000 milliseconds, which is 13:23 UTC, three minutes after this
    // time, and ends at 13:26:01 UTC.
    journeys.setDepartureTime(QDateTime(QDate(2021, 8, 4), QTime(13, 20), Qt::UTC));

    return {
        FaultCase::departures(
            QStringLiteral("otp rest departures"), id, departures,
            exchange(QStringLiteral("index/stops/Houston:624/stoptimes"),
                     "[{'pattern':{'id':'Houston:82:0:01','desc':'82 to DOWNTOWN'},'times':[{'serviceDay':1628053200,"
                     "'scheduledArrival':29100,'scheduledDeparture':29100,'headsign':'DOWNTOWN',"
                     "'routeShortName':'82'}]}]")),
        FaultCase::locations(QStringLiteral("otp rest locations by name"), id,
                             LocationRequest(namedLocation(QStringLiteral("Travis"))),
                             exchange(QStringLiteral("geocode"),
                                      "[{'lat':29.7446,'lng':-95.3799,'description':'stop Travis St @ St Joseph Pkwy',"
                                      "'id':'Houston:624'}]")),
        FaultCase::locations(QStringLiteral("otp rest locations nearby"), id, nearby,
                             exchange(QStringLiteral("index/stops"),
                                      "[{'id':'Houston:624','name':'Travis St @ St Joseph Pkwy','lat':29.7446,"
                                      "'lon':-95.3799,'dist':12}]")),
        FaultCase::journeys(
            QStringLiteral("otp rest journeys"), id, journeys,
            exchange(QStringLiteral("plan"),
                     "{'plan':{'itineraries':[{'legs':[{'startTime':1628083380000,'endTime':1628083561000,"
                     "'mode':'BUS','transitLeg':true,'routeType':3,'routeShortName':'82','headsign':'DOWNTOWN',"
                     "'from':{'name':'Travis St @ St Joseph Pkwy','lat':29.7446,'lon':-95.3799,'stopId':"
                     "'Houston:624'},'to':{'name':'Travis St @ Prairie St','lat':29.7607,'lon':-95.3632,"
                     "'stopId':'Houston:667'}}]}]}}")),
    };
}

/** The element names of one of the two XML dialects. */
struct OjpDialect
{
    // Put before the case names, so that the same three queries can be told apart by dialect.
    const char *name;
    const char *backendId;
    QString host;
    QString path;
    // Sent along with the good answer; the two dialects differ here too, application/xml against
    // text/xml.
    QByteArray contentType;
    /** The answer document around a delivery. */
    QByteArray (*document)(const QByteArray &delivery);
    // The three delivery names are elements inside the document, used without brackets or prefix
    // because ojpCases() writes the opening and closing tags from them. They belong to the default
    // namespace that document() declares.
    const char *locationDelivery;
    const char *stopEventDelivery;
    const char *tripDelivery;
};

// The delivery goes straight into the siri:ServiceDelivery element. The siri prefix has to be
// declared on the root, since the status that ojpCases() puts into each delivery uses it as well.
QByteArray ojpDocument(const QByteArray &delivery)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><siri:OJP xmlns:siri=\"http://www.siri.org.uk/siri\" "
           "xmlns=\"http://www.vdv.de/ojp\" version=\"1.0\"><siri:OJPResponse><siri:ServiceDelivery>"
           "<siri:ResponseTimestamp>2024-03-05T09:10:00Z</siri:ResponseTimestamp><siri:Status>true</siri:Status>" +
        delivery + "</siri:ServiceDelivery></siri:OJPResponse></siri:OJP>";
}

// Differs from ojpDocument() in more than the root: ServiceDelivery is in the default namespace
// here, and the delivery sits one level deeper, inside DeliveryPayload.
QByteArray triasDocument(const QByteArray &delivery)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Trias xmlns=\"http://www.vdv.de/trias\" "
           "xmlns:siri=\"http://www.siri.org.uk/siri\" version=\"1.2\"><ServiceDelivery>"
           "<siri:ResponseTimestamp>2024-03-05T09:10:00Z</siri:ResponseTimestamp><siri:Status>true</siri:Status>"
           "<DeliveryPayload>" +
        delivery + "</DeliveryPayload></ServiceDelivery></Trias>";
}

// Builds the three queries once for both dialects. The content of the results is the same in each;
// only the delivery element, the document around it, the route and the content type come from the
// dialect.
std::vector<FaultCase> ojpCases(const OjpDialect &dialect)
{
    const auto id = QLatin1String(dialect.backendId);
    // Wraps the content twice, first in the delivery element with its own status, then in the
    // dialect's document: "OJPTripDelivery" gives an OJPTripDelivery element holding siri:Status
    // and the content. The empty method in the route lets a request match whatever its method is.
    const auto exchange = [&dialect](const char *delivery, const QByteArray &content) {
        const QByteArray element(delivery);
        return std::vector<FaultExchange> {FaultExchange(
            HttpRoute({}, dialect.path).onHost(dialect.host),
            dialect.document("<" + element + "><siri:Status>true</siri:Status>" + content + "</" + element + ">"),
            dialect.contentType)};
    };
    // These fragments are shared by several answers, so the stop called at in the departures
    // answer is also the boarding stop of the trip. A change here reaches each answer that uses
    // the fragment.
    const QByteArray kreuzplatz = "<StopPointName><Text>Z\xC3\xBCrich Kreuzplatz</Text></StopPointName>";
    const QByteArray stopRef = "<StopPointRef>8530813</StopPointRef>";
    const QByteArray departure = "<ServiceDeparture><TimetabledTime>2024-03-05T09:20:00Z</TimetabledTime>"
                                 "</ServiceDeparture>";
    const QByteArray service = "<Service><Mode><PtMode>tram</PtMode></Mode><PublishedLineName><Text>8</Text>"
                               "</PublishedLineName></Service>";

    // The identifier value is the same 8530813 as in stopRef, which keeps the stop in the answers
    // the one asked about.
    const auto kreuzplatzStop = stop(QStringLiteral("uic"), QStringLiteral("8530813"), QStringLiteral("Kreuzplatz"));
    StopoverRequest departures(kreuzplatzStop);
    // 10:15 in Zurich is 09:15 UTC in March. The answers give UTC, so the departure at 09:20 is
    // 10:20 local time, five minutes after the request, and the trip arrives two minutes later.
    departures.setDateTime(zurich(10, 15));
    JourneyRequest journeys(kreuzplatzStop,
                            stop(QStringLiteral("uic"), QStringLiteral("8503059"), QStringLiteral("Stadelhofen")));
    journeys.setDepartureTime(zurich(10, 15));

    const QString name = QLatin1String(dialect.name);
    std::vector<FaultCase> cases {
        FaultCase::locations(
            name + QLatin1String(" locations"), id, LocationRequest(namedLocation(QStringLiteral("Z\u00fcrich"))),
            exchange(dialect.locationDelivery,
                     "<LocationResult><Location><StopPoint>" + stopRef + kreuzplatz +
                         "</StopPoint><LocationName><Text>Z\xC3\xBCrich</Text></LocationName><GeoPosition>"
                         "<Longitude>8.55408</Longitude><Latitude>47.36488</Latitude></GeoPosition></Location>"
                         "</LocationResult>")),
        FaultCase::departures(name + QLatin1String(" departures"), id, departures,
                              exchange(dialect.stopEventDelivery,
                                       "<StopEventResult><StopEvent><ThisCall><CallAtStop>" + stopRef + kreuzplatz +
                                           departure + "</CallAtStop></ThisCall>" + service +
                                           "</StopEvent></StopEventResult>")),
        FaultCase::journeys(
            name + QLatin1String(" journeys"), id, journeys,
            exchange(dialect.tripDelivery,
                     "<TripResult><Trip><TripLeg><TimedLeg><LegBoard>" + stopRef + kreuzplatz + departure +
                         "</LegBoard><LegAlight><StopPointRef>8503059</StopPointRef><StopPointName><Text>"
                         "Z\xC3\xBCrich Stadelhofen</Text></StopPointName><ServiceArrival><TimetabledTime>"
                         "2024-03-05T09:22:00Z</TimetabledTime></ServiceArrival></LegAlight>" +
                         service + "</TimedLeg></TripLeg></Trip></TripResult>")),
    };
    return cases;
}

std::vector<FaultCase> openJourneyPlannerCases()
{
    // The values are matched to OjpDialect by position alone. Several neighbours are plain
    // strings, so two swapped delivery names would still compile and give answers of the wrong
    // kind.
    const OjpDialect ojp {"ojp",
                          "xx_ojp_e2e",
                          QStringLiteral("ojp.test"),
                          QStringLiteral("/ojp/v1"),
                          "application/xml",
                          ojpDocument,
                          "OJPLocationInformationDelivery",
                          "OJPStopEventDelivery",
                          "OJPTripDelivery"};
    const OjpDialect trias {"trias",       "xx_trias_e2e", QStringLiteral("trias.test"),  QStringLiteral("/trias"),
                            "text/xml",    triasDocument,  "LocationInformationResponse", "StopEventResponse",
                            "TripResponse"};
    auto cases = ojpCases(ojp);
    auto triasCases = ojpCases(trias);
    for (auto &triasCase : triasCases) {
        // The TRIAS test service is spoken to over plain HTTP.
        triasCase.start = [start = triasCase.start](Manager &manager) {
            manager.setAllowInsecureBackends(true);
            return start(manager);
        };
    }
    // The OJP cases stay in front. After the move the elements of triasCases are used up and must
    // not be read again.
    std::move(triasCases.begin(), triasCases.end(), std::back_inserter(cases));
    return cases;
}

std::vector<FaultCase> motisCases()
{
    using namespace MotisTest;
    const auto id = QStringLiteral("xx_motis_e2e");
    const auto idType = QStringLiteral("motistest");
    // Every message is posted to the one URL; the content type tells them apart.
    const auto exchange = [](const char *requestType, const QByteArray &answer) {
        // Yields a single exchange, not a list, so that the case with paths can combine two. The
        // match is on the raw text "content_type":"RailVizStationRequest", so it relies on JSON
        // written without a space after the colon; the closing quote keeps a longer type name from
        // matching.
        return FaultExchange(
            HttpRoute({}, QStringLiteral("/api/"))
                .onHost(QStringLiteral("routing.motis.test"))
                .withBody(QByteArray("\"content_type\":\"") + requestType + '"', HttpRoute::BodyContains),
            answer);
    };
    const auto alex = station(QStringLiteral("s0"), QStringLiteral("Stop 0"), 52.5, 13.4);
    // Both location answers are an array with the one station and differ just in message type and
    // member name: "guesses" for the search by name, "stations" for the search around a
    // coordinate.
    const auto stations = [&alex](const char *type, const char *member) {
        return envelope(QLatin1String(type), QJsonObject {{QLatin1String(member), QJsonArray {alex}}});
    };

    // 09:00 UTC in seconds since the epoch. Requests and answers are both counted from this value,
    // so they move together when it changes: the departure event at t0 + 300 is at 09:05.
    const qint64 t0 = QDateTime(QDate(2024, 3, 5), QTime(9, 0), Qt::UTC).toSecsSinceEpoch();
    StopoverRequest departures(stop(idType, QStringLiteral("s0"), QStringLiteral("Stop 0")));
    departures.setDateTime(QDateTime::fromSecsSinceEpoch(t0, Qt::UTC));
    const auto board = envelope(
        QStringLiteral("RailVizStationResponse"),
        QJsonObject {{QStringLiteral("station"), alex},
                     {QStringLiteral("events"),
                      QJsonArray {QJsonObject {
                          {QStringLiteral("type"), QStringLiteral("DEP")},
                          {QStringLiteral("event"), eventInfo(t0 + 300)},
                          {QStringLiteral("trips"),
                           QJsonArray {QJsonObject {
                               {QStringLiteral("id"), QJsonObject {{QStringLiteral("id"), QStringLiteral("t1")}}},
                               {QStringLiteral("transport"),
                                QJsonObject {{QStringLiteral("name"), QStringLiteral("S 5")},
                                             {QStringLiteral("clasz"), 7},
                                             {QStringLiteral("direction"), QStringLiteral("Spandau")}}}}}}}}}});

    LocationRequest nearby;
    nearby.setCoordinate(52.5f, 13.4f);
    JourneyRequest journeys(stop(idType, QStringLiteral("s0"), QStringLiteral("Stop 0")),
                            stop(idType, QStringLiteral("s2"), QStringLiteral("Stop 2")));
    journeys.setDepartureTime(QDateTime::fromSecsSinceEpoch(t0, Qt::UTC));
    // A copy that differs only in asking for paths, which is what brings in the second exchange.
    // The plain request stays as it was for the case without paths.
    auto journeysWithPaths = journeys;
    journeysWithPaths.setIncludePaths(true);
    // Shared by both journey cases. The second takes a copy of it to add a name, so the exchange
    // of the first case is not touched.
    const auto journey = exchange("IntermodalRoutingRequest", walkThenTrain(t0));

    return {
        FaultCase::departures(QStringLiteral("motis departures"), id, departures,
                              {exchange("RailVizStationRequest", board)}),
        FaultCase::locations(QStringLiteral("motis locations by name"), id,
                             LocationRequest(namedLocation(QStringLiteral("Stop 0"))),
                             {exchange("StationGuesserRequest", stations("StationGuesserResponse", "guesses"))}),
        FaultCase::locations(QStringLiteral("motis locations nearby"), id, nearby,
                             {exchange("LookupGeoStationRequest", stations("LookupGeoStationResponse", "stations"))}),
        FaultCase::journeys(QStringLiteral("motis journeys"), id, journeys, {journey}),
        FaultCase::journeys(QStringLiteral("motis journeys with paths"), id, journeysWithPaths,
                            {FaultExchange(journey).named(QStringLiteral("journeys")),
                             // A failed path request only leaves the walk without its path.
                             exchange("FootRoutingRequest", pprRoute({{13.4, 52.5}, {13.401, 52.5025}, {13.4, 52.505}}))
                                 .named(QStringLiteral("walking path"))
                                 .degrading()}),
    };
}

std::vector<FaultCase> cases()
{
    std::vector<FaultCase> result;
    // The braces hold plain function pointers, so each family function must have the same
    // signature: no arguments, a vector of cases as result. The vector named cases in the loop
    // hides this function, and its elements are moved out before it goes away.
    for (auto family : {navitiaCases, otpGraphQLCases, otpRestCases, openJourneyPlannerCases, motisCases}) {
        auto cases = family();
        std::move(cases.begin(), cases.end(), std::back_inserter(result));
    }
    return result;
}

} // namespace

class OpenDataHttpFaultsTest : public HttpFaultTable
{
    Q_OBJECT
public:
    // cases() runs while the base class is being constructed, so the whole table exists before any
    // member of this class could be used.
    OpenDataHttpFaultsTest()
        : HttpFaultTable(cases())
    { }
};

VELMORA_TEST_MAIN(OpenDataHttpFaultsTest)

#include "tst_opendatahttpfaults.moc"
