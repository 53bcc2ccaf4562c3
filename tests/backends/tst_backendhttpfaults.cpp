// Faulty HTTP answers to the HAFAS, EFA, IVV ASS, accessibility-data and vehicle-layout backends, through the
// Manager: every query ends with exactly one finished(), a clear error, and no cache entry that would hide
// the good answer asked for afterwards.

#include "hafas/hafasqueryjourneywriter.h"
#include "httpfaultcases.h"
#include "httpfaulttable.h"
#include "testmain.h"

#include <line.h>
#include <location.h>
#include <route.h>
#include <stopover.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// Selects which answer mgateAnswer() and efaAnswer() build.
enum class Query { Departures, Locations, Journeys };

// The explicit zone keeps the requests the same on every machine.
QDateTime berlin(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone("Europe/Berlin"));
}

/** @p count copies of @p pattern, each with its number in place of "%1", or none when @p count is 0. */
QByteArray repeated(const QByteArray &pattern, int count)
{
    QByteArray bulk;
    // The 6 extra bytes and the 2 bytes of "%1" leave room for a number of eight digits. The
    // reservation only spares reallocations, so a longer number does no harm.
    bulk.reserve(qsizetype(count) * (pattern.size() + 6));
    for (int i = 0; i < count; ++i) {
        // replace() works in place and changes every "%1", so each round needs a fresh copy. With
        // number 5, the mgate pattern gets the name "Stop 5 ..." and the extId "95".
        QByteArray item = pattern;
        bulk += item.replace("%1", QByteArray::number(i));
    }
    return bulk;
}

/** Enough copies of @p pattern for a 20 MB body when @p huge, else none. */
QByteArray bulk(const QByteArray &pattern, bool huge)
{
    // Subtracting 2 gives the smallest size of a copy with up to two placeholders, each replaced
    // by at least one digit. For a target of 1000 bytes and a pattern of 102, 1000 / 100 + 1 gives
    // 11 copies with at least 1100 bytes. The added one makes up for the remainder lost in the
    // division. The pattern has to be longer than 2 bytes, or the divisor would not be positive.
    return huge ? repeated(pattern, int(hugeBodySize / (pattern.size() - 2)) + 1) : QByteArray();
}

// Long names keep the number of items of the huge answers, and so the memory the test needs, moderate.
const QByteArray longName = "Stop %1 " + QByteArray(1000, 'x');

/** A good mgate answer with one result; with @p huge, grown past 20 MB by stops the parser reads without
 *  making results of them (a result list that big would only measure the merging of results).
 */
QByteArray mgateAnswer(Query query, bool huge)
{
    // The literal is split after \xBC because a hex escape takes in all hex digits that follow,
    // and the "c" of "cke" is one.
    const QByteArray stop("{\"type\":\"S\",\"name\":\"Jannowitzbr\xC3\xBC"
                          "cke\",\"extId\":\"900100004\",\"crd\":{\"x\":13418027,\"y\":52515503}}");
    // Each copy brings its own leading comma, so the list stays valid JSON both with the copies
    // and without them. They must come after the good stops, as the answers refer to stops by
    // position.
    const QByteArray moreStops = bulk(",{\"type\":\"S\",\"name\":\"" + longName +
                                          "\",\"extId\":\"9%1\",\"crd\":{\"x\":13418027,\"y\":52515503}}",
                                      huge);
    // locX and prodX are positions in the lists under "common". The 0 picks the good stop,
    // whatever number of stops follows.
    if (query == Query::Departures) {
        return "{\"svcResL\":[{\"meth\":\"StationBoard\",\"err\":\"OK\",\"res\":{\"common\":{\"locL\":[" + stop +
            moreStops +
            "],\"prodL\":[{\"name\":\"S3\",\"cls\":1}]},\"type\":\"DEP\",\"jnyL\":[{\"prodX\":0,"
            "\"dirTxt\":\"Erkner\",\"date\":\"20211012\",\"stbStop\":{\"locX\":0,\"dTimeS\":\"174400\"}}]}}]}";
    }
    // The stop is listed twice so that the departure can refer to position 0 and the arrival to
    // position 1. The bulk begins at position 2 and is referred to by nothing.
    if (query == Query::Journeys) {
        return "{\"svcResL\":[{\"meth\":\"TripSearch\",\"err\":\"OK\",\"res\":{\"common\":{\"locL\":[" + stop + "," +
            stop + moreStops +
            "],\"prodL\":[{\"name\":\"ICE 1\",\"cls\":32}]},\"outConL\":[{\"date\":\"20111128\","
            "\"secL\":[{\"type\":\"JNY\",\"dep\":{\"locX\":0,\"dTimeS\":\"203600\"},\"arr\":{\"locX\":1,"
            "\"aTimeS\":\"213300\"},\"jny\":{\"prodX\":0,\"dirTxt\":\"K\"}}]}]}}]}";
    }
    // The bulk goes into the common list only. The "match" list keeps its single stop, and so the
    // query its single result.
    return "{\"svcResL\":[{\"meth\":\"LocMatch\",\"err\":\"OK\",\"res\":{\"common\":{\"locL\":[" + stop + moreStops +
        "]},\"match\":{\"locL\":[" + stop + "]}}}]}";
}

/** A good EFA answer with one result, grown past 20 MB with @p huge as mgateAnswer(). */
QByteArray efaAnswer(Query query, bool huge)
{
    // Shared start of the three documents. Each branch below closes itdRequest itself, so an edit
    // has to keep the tags balanced.
    const QByteArray head("<?xml version=\"1.0\" encoding=\"UTF-8\"?><itdRequest sessionID=\"S1\">");
    // The bulk fills the list of assigned stops, while the list of departures keeps its one entry.
    if (query == Query::Departures) {
        return head + "<itdDepartureMonitorRequest requestID=\"1\"><itdOdv><itdOdvAssignedStops>" +
            bulk("<itdOdvAssignedStop stopID=\"%1\" x=\"7.01\" y=\"51.45\" nameWithPlace=\"" + longName +
                     "\">Stop</itdOdvAssignedStop>",
                 huge) +
            "</itdOdvAssignedStops></itdOdv><itdDepartureList><itdDeparture stopID=\"20009289\" "
            "platformName=\"3\" stopName=\"Essen Hbf\"><itdDateTime><itdDate year=\"2011\" month=\"11\" "
            "day=\"28\"/><itdTime hour=\"20\" minute=\"36\"/></itdDateTime><itdServingLine number=\"107\" "
            "motType=\"4\" direction=\"Gelsenkirchen\"/></itdDeparture></itdDepartureList>"
            "</itdDepartureMonitorRequest></itdRequest>";
    }
    // The bulk consists of streets placed before the only stop, so the reader has to get through
    // all of it to reach the result.
    if (query == Query::Locations) {
        return head + "<itdStopFinderRequest requestID=\"1\"><itdOdv usage=\"sf\"><itdOdvName state=\"list\">" +
            bulk("<odvNameElem anyType=\"street\" x=\"7\" y=\"51\">Street %1</odvNameElem>", huge) +
            "<odvNameElem stopID=\"20009289\" anyType=\"stop\" x=\"7.01\" y=\"51.45\" "
            "mapName=\"WGS84[DD.ddddd]\">Essen Hbf</odvNameElem></itdOdvName></itdOdv></itdStopFinderRequest>"
            "</itdRequest>";
    }
    // The two points differ only in usage, stop and minute: the trip runs from 20:36 to 20:59. The
    // explicit return type makes sure that a finished QByteArray is returned, even where + is set
    // to build a lazy expression that refers to its parts.
    const auto point = [](const char *usage, const char *id, const char *minute) -> QByteArray {
        return QByteArray("<itdPoint usage=\"") + usage + "\" stopID=\"" + id +
            "\" name=\"Stop\"><itdDateTimeTarget><itdDate year=\"2011\" month=\"11\" day=\"28\"/>"
            "<itdTime hour=\"20\" minute=\"" +
            minute + "\"/></itdDateTimeTarget></itdPoint>";
    };
    // A long path: one point per bulk item.
    return head +
        "<itdTripRequest requestID=\"1\"><itdItinerary><itdRouteList><itdRoute><itdPartialRouteList>"
        "<itdPartialRoute type=\"PT\">" +
        point("departure", "20009289", "36") + point("arrival", "22000751", "59") +
        "<itdMeansOfTransport type=\"0\" motType=\"0\" shortname=\"ICE\" productName=\"ICE\" destination=\"K\"/>"
        "<itdPathCoordinates><itdCoordinateString>7.01,51.45" +
        bulk(" 7.0%1,51.0", huge) +
        " 6.95,50.94</itdCoordinateString></itdPathCoordinates></itdPartialRoute></itdPartialRouteList>"
        "</itdRoute></itdRouteList></itdItinerary></itdTripRequest></itdRequest>";
}

std::vector<FaultCase> mgateCases()
{
    const auto id = QStringLiteral("xx_hafasmgate");
    // Any method: a redirect turns the POST into a GET.
    const auto route = HttpRoute({}, QStringLiteral("/bin/mgate.exe")).onHost(QStringLiteral("hafas.example"));
    // The normal answer is built at once, the huge one only when its function is called, so that
    // listing the cases does not cost 20 MB each. The inner lambda outlives this function and
    // therefore copies query. The outer one is only used here and may refer to route.
    const auto exchange = [&route](Query query) {
        return std::vector<FaultExchange> {FaultExchange(route, mgateAnswer(query, false)).withHugeAnswer([query]() {
            return mgateAnswer(query, true);
        })};
    };

    // The stop identifiers use the type "de_test", not the backend's id as in efaCases(). With
    // another type the backend could not use the stops directly.
    StopoverRequest departures(stop(QStringLiteral("de_test"), QStringLiteral("900100004")));
    departures.setDateTime(berlin(2011, 11, 28, 20, 30));
    LocationRequest locations(namedLocation(QStringLiteral("Essen Hbf")));
    JourneyRequest journeys(stop(QStringLiteral("de_test"), QStringLiteral("20009289")),
                            stop(QStringLiteral("de_test"), QStringLiteral("22000751")));
    // The connection in the answer leaves at 20:36 on the same day, six minutes after this time.
    journeys.setDepartureTime(berlin(2011, 11, 28, 20, 30));
    return {
        FaultCase::departures(QStringLiteral("mgate departures"), id, departures, exchange(Query::Departures)),
        FaultCase::locations(QStringLiteral("mgate locations"), id, locations, exchange(Query::Locations)),
        FaultCase::journeys(QStringLiteral("mgate journeys"), id, journeys, exchange(Query::Journeys)),
    };
}

std::vector<FaultCase> efaCases()
{
    const auto id = QStringLiteral("xx_efa_vrr");
    // Unlike mgate, where all queries share one path, each kind of query has its own here:
    // "XML_DM_REQUEST" gives /vrr/XML_DM_REQUEST. The path has to go with the answer chosen by
    // query.
    const auto exchange = [](Query query, const char *command) {
        const auto route =
            HttpRoute({}, QLatin1String("/vrr/") + QLatin1String(command)).onHost(QStringLiteral("efa.example.test"));
        return std::vector<FaultExchange> {
            FaultExchange(route, efaAnswer(query, false), "text/xml").withHugeAnswer([query]() {
                // Called later, when the local variables of this function are gone, hence the copy
                // of query.
                return efaAnswer(query, true);
            })};
    };

    // The identifier type is the backend's own id here, so both come from the same variable.
    StopoverRequest departures(stop(id, QStringLiteral("20009289")));
    departures.setDateTime(berlin(2011, 11, 28, 20, 30));
    LocationRequest locations(namedLocation(QStringLiteral("Essen Hbf")));
    JourneyRequest journeys(stop(id, QStringLiteral("20009289")), stop(id, QStringLiteral("22000751")));
    // Six minutes before the trip in the answer, which starts at 20:36.
    journeys.setDepartureTime(berlin(2011, 11, 28, 20, 30));
    return {
        FaultCase::departures(QStringLiteral("efa departures"), id, departures,
                              exchange(Query::Departures, "XML_DM_REQUEST")),
        FaultCase::locations(QStringLiteral("efa locations"), id, locations,
                             exchange(Query::Locations, "XML_STOPFINDER_REQUEST")),
        FaultCase::journeys(QStringLiteral("efa journeys"), id, journeys,
                            exchange(Query::Journeys, "XML_TRIP_REQUEST2")),
    };
}

std::vector<FaultCase> hafasQueryCases()
{
    const auto id = QStringLiteral("xx_hafasquery");
    // The double slashes in the paths below are part of the address to be matched and must not be
    // tidied up.
    const auto route = [](const char *path) {
        return HttpRoute::get(QLatin1String(path)).onHost(QStringLiteral("hafas-query.example"));
    };

    // Five minutes before the journey in the answer, which has the date 01.02.24 and the time
    // 13:05.
    StopoverRequest departures(stop(QStringLiteral("de_query"), QStringLiteral("90102")));
    departures.setDateTime(berlin(2024, 2, 1, 13, 0));
    // The body is XML although it goes through json(). XML takes single and double quotes alike,
    // so the attributes are valid with either.
    const FaultExchange board(route("/bin//stboard.exe/de"),
                              json("<StationTable><Journey fpDate='01.02.24' fpTime='13:05' hafasname='RE 1' "
                                   "class='8' targetLoc='Hamburg'/></StationTable>"),
                              "text/xml");

    // The body is a script, not plain JSON: the object stands between an assignment and a function
    // call, and the reader has to cut both off before it can parse the rest.
    const FaultExchange getStop(route("/bin//ajax-getstop.exe/de"),
                                json("SLs.sls={'suggestions':[{'value':'Berlin Hbf','extId':'8011160',"
                                     "'xcoord':'13369549','ycoord':'52525589'}]};SLs.showSuggestion();"),
                                "application/json; charset=UTF-8");

    LocationRequest nearby;
    // Latitude and longitude are given in degrees, whereas the answer has whole millionths with x
    // as the longitude: '51477284' is 51.477284, right next to the point asked for.
    nearby.setCoordinate(51.4773f, 11.9871f);
    const FaultExchange stopsNearby(
        route("/bin//query.exe/dey"),
        json("{'stops':[{'extId':'8010159','name':'Halle (Saale) Hbf','x':'11987088','y':'51477284'}]}"));

    JourneyRequest journeys(stop(QStringLiteral("ibnr"), QStringLiteral("8011160")),
                            stop(QStringLiteral("ibnr"), QStringLiteral("8002549")));
    journeys.setDateTime(berlin(2024, 3, 15, 9, 0));
    // Built once and used for both answers, so the huge one differs from the good one only in its
    // size.
    const auto document = HafasTest::trainDocument().build();
    // The huge answer is stored without compression, so that the body is as large as the document: the
    // reader takes only the tables it is pointed to and leaves the rest alone.
    const auto connections =
        FaultExchange(route("/bin//query.exe/de"), HafasTest::zlibFramed(document), "application/octet-stream")
            .withHugeAnswer([document]() {
                // The zero bytes go at the end, so every position inside the document stays valid.
                // Level 0 stores the data as it is. qCompress() puts a length of four bytes in
                // front of the zlib stream, and mid(4) removes it. The document is copied because
                // append() cannot change the constant capture.
                return qCompress(QByteArray(document).append(QByteArray(hugeBodySize, '\0')), 0).mid(4);
            });

    // Names and coordinates are looked up at different addresses with different formats, so
    // locations need two cases here.
    return {
        FaultCase::departures(QStringLiteral("hafas query departures"), id, departures, {board}),
        FaultCase::locations(QStringLiteral("hafas query locations by name"), id,
                             LocationRequest(namedLocation(QStringLiteral("Berlin Hbf"))), {getStop}),
        FaultCase::locations(QStringLiteral("hafas query locations nearby"), id, nearby, {stopsNearby}),
        FaultCase::journeys(QStringLiteral("hafas query journeys"), id, journeys, {connections}),
    };
}

std::vector<FaultCase> ivvAssCases()
{
    const auto id = QStringLiteral("xx_ivvass");
    // All queries go to /index.php and differ in the eID item, so the route has to include it.
    // These answers have no huge variant of their own.
    const auto exchange = [](const char *eId, const char *answer) {
        return std::vector<FaultExchange> {
            FaultExchange(HttpRoute::get(QStringLiteral("/index.php"))
                              .onHost(QStringLiteral("ivvass.example"))
                              .withQuery(QUrlQuery {{QStringLiteral("eID"), QLatin1String(eId)}}),
                          json(answer))};
    };
    // Used as the stop of the departures and as the start of the journey. The identifier is the
    // same as in the departure and location answers.
    const auto bonn = stop(QStringLiteral("ifopt"), QStringLiteral("de:05314:61101"), QStringLiteral("Bonn Hbf"));

    StopoverRequest departures(bonn);
    // The answers lie shortly after this time: the departure at 13:05 and the journey at 13:10,
    // both with +01:00, the offset of Berlin in February.
    departures.setDateTime(berlin(2024, 2, 1, 13, 0));
    JourneyRequest journeys(bonn, stop(QStringLiteral("ifopt"), QStringLiteral("de:05315:11201")));
    journeys.setDateTime(berlin(2024, 2, 1, 13, 0));
    return {
        FaultCase::departures(
            QStringLiteral("ivvass departures"), id, departures,
            exchange("tx_vrsinfo_ass2_timetable",
                     "{'timetable':[{'stop':{'name':'Bonn Hbf','lat':50.7374,'lon':7.09823,"
                     "'ifopt':'de:05314:61101'},'events':[{'departureScheduled':'2024-02-01T13:05:00+01:00',"
                     "'line':{'number':'66','product':'LightRail','direction':'Siegburg Bf'}}]}]}")),
        FaultCase::locations(QStringLiteral("ivvass locations"), id,
                             LocationRequest(namedLocation(QStringLiteral("Bonn"))),
                             exchange("tx_vrsinfo_ass2_objects",
                                      "{'stops':[{'type':'stop','name':'Bonn Hbf','city':'Bonn','lat':50.7374,"
                                      "'lon':7.09823,'ifopt':'de:05314:61101'}]}")),
        FaultCase::journeys(
            QStringLiteral("ivvass journeys"), id, journeys,
            exchange("tx_vrsinfo_ass2_router",
                     "{'routes':[{'segments':[{'type':'transport','origin':{'name':'Bonn Hbf','lat':50.7374,"
                     "'lon':7.09823},'destination':{'name':'K\xC3\xB6ln Hbf','lat':50.943,'lon':6.959},"
                     "'departureScheduled':'2024-02-01T13:10:00+01:00','arrivalScheduled':"
                     "'2024-02-01T13:40:00+01:00','line':{'number':'RE 5','product':'RegionalTrains',"
                     "'direction':'Wesel'}}]}]}")),
    };
}

std::vector<FaultCase> accessibilityCases()
{
    LocationRequest request;
    // Latitude comes first here, but GeoJSON puts the longitude first, as in [13.41144,52.52157].
    // The elevator in the answer is only a few metres from this point, so the distance limit below
    // does not drop it.
    request.setCoordinate(52.5216f, 13.4114f);
    // Asks for equipment alone, the kind of location that the elevator in the answer becomes.
    request.setTypes(Location::Equipment);
    request.setMaximumDistance(300);
    return {FaultCase::locations(
        QStringLiteral("accessibility data equipment"), QStringLiteral("xx_a11y"), request,
        {FaultExchange(
            HttpRoute::get(QStringLiteral("/equipment-infos")),
            json("{'features':[{'type':'Feature','geometry':{'type':'Point','coordinates':[13.41144,52.52157]},"
                 "'properties':{'category':'elevator','isWorking':false,'description':'Aufzug zu Gleis 1',"
                 "'sourceId':'s','originalId':'1'}}]}"))})};
}

std::vector<FaultCase> vehicleLayoutCases()
{
    // Two vehicles fill the platform from 0 to 50 and from 50 to 100. The answer gives these
    // positions directly.
    auto db = FaultCase::vehicleLayout(
        QStringLiteral("deutschebahn vehicle layout"), QStringLiteral("xx_deutschebahn"),
        VehicleLayoutRequest(ice599Departure(52.52f, 13.37f, QStringLiteral("8011160"))),
        {FaultExchange(HttpRoute::get(QStringLiteral("/web/api/reisebegleitung/wagenreihung/vehicle-sequence"))
                           .onHost(QStringLiteral("www.bahn.de")),
                       json("{'platform':{'name':'7','start':0,'end':100},'groups':[{'vehicles':["
                            "{'platformPosition':{'start':0,'end':50},'wagonIdentificationNumber':1},"
                            "{'platformPosition':{'start':50,'end':100},'wagonIdentificationNumber':2}]}]}"))});
    // The same layout in another form: this answer has only the order of the wagons and their
    // lengths, 50 each on a platform of 100, and no positions.
    auto oebb = FaultCase::vehicleLayout(
        QStringLiteral("oebb vehicle layout"), QStringLiteral("xx_oebb"),
        VehicleLayoutRequest(ice599Departure(48.185f, 16.376f, QStringLiteral("8103000"))),
        {FaultExchange(
            HttpRoute::get(QStringLiteral("/backend/info")).onHost(QStringLiteral("live.oebb.at")),
            json("{'platform':{'platform':7,'length':100},'train':{'wagons':["
                 "{'kind':0,'ranking':1,'lengthOverBuffers':50},{'kind':0,'ranking':2,'lengthOverBuffers':50}]}}"))});
    // Both services answer 404 for a train they have no layout of.
    for (auto *layoutCase : {&db, &oebb}) {
        // The two vehicles in each answer are what is counted, so this has to follow when a
        // vehicle is added above. The loop runs over pointers so that the changes reach db and
        // oebb themselves and not copies.
        layoutCase->results = 2;
        // For this one fault the expected error is NoResults. The expectations for the other
        // faults stay as they are.
        layoutCase->exchanges.front().expecting(HttpFault::NotFound, Reply::NoResults);
    }
    return {db, oebb};
}

std::vector<FaultCase> cases()
{
    std::vector<FaultCase> result;
    // The functions can stand in one list because they all have the same type: no parameters and a
    // vector as the result. A function for a further backend has to keep to that, and is tested
    // once it is named here.
    for (auto family : {mgateCases, efaCases, hafasQueryCases, ivvAssCases, accessibilityCases, vehicleLayoutCases}) {
        // The local variable hides the function of the same name, which is not needed inside the
        // loop.
        auto cases = family();
        // The vector is discarded after each round, so its cases, with their answers, are moved
        // instead of copied.
        std::move(cases.begin(), cases.end(), std::back_inserter(result));
    }
    return result;
}

} // namespace

// Adds nothing but the list of cases; the checks themselves come from HttpFaultTable and are the
// same for each backend. Coverage is extended in the functions above, not here.
class BackendHttpFaultsTest : public HttpFaultTable
{
    Q_OBJECT
public:
    BackendHttpFaultsTest()
        : HttpFaultTable(cases())
    { }
};

// As the class with Q_OBJECT is defined in this source file, the moc output has to be included
// below, where the class is already known.
VELMORA_TEST_MAIN(BackendHttpFaultsTest)

#include "tst_backendhttpfaults.moc"
