// Faulty HTTP answers to the railway operator backends (Srbijavoz, ZPCG, LTG Link), through the Manager:
// every exchange of every query, the station list download that comes first included, ends the query with
// exactly one finished(), a clear error, and no cache entry that would hide the good answer asked for
// afterwards.

#include "httpfaulttable.h"
#include "testmain.h"

#include <location.h>

#include <QDateTime>
#include <QTimeZone>
#include <QUrlQuery>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

/** @p text with every ' turned into ", so that JSON reads without escapes. */
QByteArray json(const char *text)
{
    // Replaces each apostrophe, wherever it stands: {'a':'b'} becomes {"a":"b"}. A text with an
    // apostrophe inside a value would therefore come out as broken JSON, and such an answer has to
    // be written with escaped quotes instead.
    return QByteArray(text).replace('\'', '"');
}

// Sets a name and nothing else. With no identifier on the location, a journey request made from it
// depends on a lookup by name.
Location named(const QString &name)
{
    Location location;
    location.setName(name);
    return location;
}

// A location that already carries its identifier, so a journey can be asked for without the lookup
// by name that named() leads to.
Location station(const QString &identifierType, const QString &id, const QString &name)
{
    auto location = named(name);
    location.setType(Location::Stop);
    location.setIdentifier(identifierType, id);
    return location;
}

JourneyRequest journeyRequest(const Location &from, const Location &to, const QDateTime &departure)
{
    JourneyRequest request(from, to);
    request.setDepartureTime(departure);
    return request;
}

std::vector<FaultCase> srbijavozCases()
{
    const auto id = QStringLiteral("xx_srbijavoz_e2e");
    const auto route = [](const char *path) {
        return HttpRoute::get(QLatin1String(path)).onHost(QStringLiteral("webapi1.srbvoz.rs"));
    };
    // Every query downloads the station list first, the backend being new with each Manager.
    const auto stationList =
        FaultExchange(route("/ekarta/api/stanica"),
                      json("[{'naziv':'Beograd Centar','sifra':16052},{'naziv':'Novi Sad','sifra':16319}]"))
            .named(QStringLiteral("station list"))
            // The waiting queries learn only that there is no station data.
            .unreadableAs(Reply::NetworkError);
    // The codes 16052 and 16319 are those of the station list and occur in the train as well as in
    // its stops. The times are bare clock times such as 12:30, with no date in the answer; the
    // requests below start at 12:00, half an hour earlier.
    const auto trainList =
        FaultExchange(route("/ekarta/api/listavozova/ListaVozova_Web"),
                      json("[{'odsifra':16052,'dosifra':16319,'vremep':'12:30','vremed':'13:40','brvoz':7401,"
                           "'napomena':'','napomenaE':' Runs daily ','etTrasaVoza':["
                           "{'sifrA_STANICE':16052,'vremE_DOLASKA':'','vremE_POLASKA':'12:30'},"
                           "{'sifrA_STANICE':16319,'vremE_DOLASKA':'13:40','vremE_POLASKA':''}]}]"))
            .named(QStringLiteral("train list"));

    const auto belgrade = QTimeZone("Europe/Belgrade");
    // Identifier values are the list's numeric codes written as text, "16052" for 16052. In the
    // first journeys case this decides the station, since its name "Beograd" is not the list's
    // "Beograd Centar"; the case by name has to use the full name.
    const auto identifier = QStringLiteral("srbvozid");
    return {
        FaultCase::locations(QStringLiteral("srbijavoz locations"), id,
                             LocationRequest(named(QStringLiteral("Novi Sad"))), {stationList}),
        FaultCase::journeys(QStringLiteral("srbijavoz journeys"), id,
                            journeyRequest(station(identifier, QStringLiteral("16052"), QStringLiteral("Beograd")),
                                           station(identifier, QStringLiteral("16319"), QStringLiteral("Novi Sad")),
                                           QDateTime(QDate(2022, 3, 19), QTime(12, 0), belgrade)),
                            {stationList, trainList}),
        // The Manager looks both stations up by name on the backend first.
        FaultCase::journeys(QStringLiteral("srbijavoz journeys by name"), id,
                            journeyRequest(named(QStringLiteral("Beograd Centar")), named(QStringLiteral("Novi Sad")),
                                           QDateTime(QDate(2022, 3, 19), QTime(12, 0), belgrade)),
                            {stationList, trainList}),
    };
}

std::vector<FaultCase> zpcgCases()
{
    const auto id = QStringLiteral("xx_zpcg_e2e");
    // One root URL; the item "r" tells the requests apart.
    const auto route = [](const QString &query) {
        return HttpRoute::get(QStringLiteral("/")).onHost(QStringLiteral("zpcg.me")).withQuery(QUrlQuery(query));
    };
    // The list holds bare names without codes, so the name itself serves as the identifier further
    // down. Unreadable data here counts as a network error, as for the other station lists in this
    // table.
    const auto stationList = FaultExchange(route(QStringLiteral("r=api/stations")), json("['Podgorica','Bar']"))
                                 .named(QStringLiteral("station list"))
                                 .unreadableAs(Reply::NetworkError);
    // Takes the trains as objects joined by commas, so one search answer can hold one train or
    // two. The stations and the day are fixed in the expected query and have to agree with the
    // request below.
    const auto search = [&route](const QByteArray &trains) {
        return FaultExchange(route(QStringLiteral("r=api/search&from=Podgorica&to=Bar&date=2024-05-01")),
                             "[{\"f\":\"Podgorica\",\"t\":\"Bar\",\"s\":[" + trains + "]}]")
            .named(QStringLiteral("search"));
    };
    // The values '101' and '102' come back as the timetable number in the follow-up requests, and
    // the times are repeated in the calls to timetable(). Keep the three places in step.
    const QByteArray first = json("{'i':'101','n':'6100','t':'fast','d':'10:30','a':'11:20'}");
    const QByteArray second = json("{'i':'102','n':'7100','t':'local','d':'11:30','a':'12:35'}");
    // One follow-up request per train, told apart by the number at the end of the query. The given
    // times go to the first and last station; the number also goes into the exchange's name, as in
    // "timetable 101".
    const auto timetable = [&route](const char *id, const char *departure, const char *arrival) {
        return FaultExchange(route(QLatin1String("r=api/details&timetable=") + QLatin1String(id)),
                             "[{\"d\":[{\"s\":\"Podgorica\",\"a\":\"\",\"d\":\"" + QByteArray(departure) +
                                 "\"},{\"s\":\"Golubovci\",\"a\":\"10:40\",\"d\":\"10:41\"},{\"s\":\"Bar\",\"a\":\"" +
                                 arrival + "\",\"d\":\"\"}]}]")
            .named(QLatin1String("timetable ") + QLatin1String(id));
    };

    const auto identifier = QStringLiteral("zpcgname");
    // The names given as identifiers reappear as from and to in the search query, and the day of
    // the departure as its date. The 10:00 start lies before both trains, at 10:30 and 11:30.
    const auto request = journeyRequest(station(identifier, QStringLiteral("Podgorica"), QStringLiteral("Podgorica")),
                                        station(identifier, QStringLiteral("Bar"), QStringLiteral("Bar")),
                                        QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone("Europe/Podgorica")));
    auto twoTrains = FaultCase::journeys(QStringLiteral("zpcg journeys of two trains"), id, request,
                                         {stationList, search(first + ',' + second),
                                          // A fault takes only its own train away.
                                          timetable("101", "10:30", "11:20").degrading(1),
                                          timetable("102", "11:30", "12:35").degrading(1)});
    // With good answers both trains arrive, so two journeys are expected. When one timetable
    // fails, degrading(1) expects the other train to remain: 2 - 1 = 1.
    twoTrains.results = 2;
    // In the case with one train the timetable is not marked as degrading. A fault there takes
    // away the only journey, so the query has to end with an error.
    return {
        FaultCase::locations(QStringLiteral("zpcg locations"), id, LocationRequest(named(QStringLiteral("Bar"))),
                             {stationList}),
        FaultCase::journeys(QStringLiteral("zpcg journeys"), id, request,
                            {stationList, search(first), timetable("101", "10:30", "11:20")}),
        twoTrains,
    };
}

std::vector<FaultCase> ltgLinkCases()
{
    const auto id = QStringLiteral("xx_ltglink_e2e");
    // The stops come from another host than the searches. Their ids 17 and 3 are the ones that the
    // search query, the search answer and the journey request use.
    const auto stopList =
        FaultExchange(
            HttpRoute::get(QStringLiteral("/api/turnit/search")).onHost(QStringLiteral("stops.ltglink.invalid")),
            json("{'Stops':{'Countries':[{'Cities':[{'BusStops':["
                 "{'BusStopId':17,'BusStopName':'Vilnius','Coordinates':{'Latitude':54.67,'Longitude':25.28}},"
                 "{'BusStopId':3,'BusStopName':'Kaunas','Coordinates':{'Latitude':54.88,'Longitude':23.91}}"
                 "]}]}]}}"))
            .named(QStringLiteral("stop list"))
            .unreadableAs(Reply::NetworkError);
    const auto shop = [](const char *path) {
        return HttpRoute::get(QLatin1String("/api/v2021/en-gb/journeys/") + QLatin1String(path))
            .onHost(QStringLiteral("bilietas.ltglink.lt"));
    };
    // Times are local with the zone in a separate member: 10:00 in Vilnius is 07:00 UTC in May.
    // Planned and actual times differ by five minutes at both ends, 10:00 against 10:05 and 11:10
    // against 11:15. The id J1 leads to the next request.
    const auto search =
        FaultExchange(shop("search").withQuery(QUrlQuery(QStringLiteral("OriginStopId=17&DestinationStopId=3"))),
                      json("{'Journeys':[{'Id':'J1','Legs':[{"
                           "'Origin':{'Stop':{'Id':17},'TimeZone':'Europe/Vilnius',"
                           "'PlannedDepartureDateTime':'2024-05-01T10:00:00',"
                           "'ActualDepartureDateTime':'2024-05-01T10:05:00'},"
                           "'Destination':{'Stop':{'Id':3},'TimeZone':'Europe/Vilnius',"
                           "'PlannedArrivalDateTime':'2024-05-01T11:10:00',"
                           "'ActualArrivalDateTime':'2024-05-01T11:15:00'},"
                           "'Trip':{'Name':'Vilnius - Kaunas'},"
                           "'Line':{'Number':'101','TransportationType':{'Id':'LINE_TRANSPORTATION_TYPE.TRAIN'}}"
                           "}]}]}"))
            .named(QStringLiteral("search"));
    // Requested once the search has named journey J1, whose id is part of the path. Its one leg
    // matches the one leg of the search answer, and the stop from 10:40 to 10:42 falls within that
    // ride.
    const auto journeyRoute =
        FaultExchange(shop("J1/route"),
                      json("{'Legs':[{'IntermediateStops':[{'StopName':'Kaisiadorys',"
                           "'ArrivalDateTime':'2024-05-01T10:40:00','ArrivalDateTimeZone':'Europe/Vilnius',"
                           "'DepartureDateTime':'2024-05-01T10:42:00','DepartureDateTimeZone':'Europe/Vilnius'}]}]}"))
            .named(QStringLiteral("route"))
            // The journey comes without its intermediate stops.
            .degrading();

    const auto identifier = QStringLiteral("ltglinkint");
    // The exchanges stand in the order in which the query needs them: stops, then the search, then
    // the route of the journey found.
    return {
        FaultCase::locations(QStringLiteral("ltglink locations"), id, LocationRequest(named(QStringLiteral("Kaunas"))),
                             {stopList}),
        FaultCase::journeys(QStringLiteral("ltglink journeys"), id,
                            journeyRequest(station(identifier, QStringLiteral("17"), QStringLiteral("Vilnius")),
                                           station(identifier, QStringLiteral("3"), QStringLiteral("Kaunas")),
                                           QDateTime(QDate(2024, 5, 1), QTime(9, 0), QTimeZone("Europe/Vilnius"))),
                            {stopList, search, journeyRoute}),
    };
}

std::vector<FaultCase> cases()
{
    std::vector<FaultCase> result;
    // The families are called one after the other and keep this order in the table. Another
    // operator needs a function of the same signature and an entry in this list.
    for (auto family : {srbijavozCases, zpcgCases, ltgLinkCases}) {
        auto cases = family();
        std::move(cases.begin(), cases.end(), std::back_inserter(result));
    }
    return result;
}

} // namespace

class OperatorHttpFaultsTest : public HttpFaultTable
{
    Q_OBJECT
public:
    // Hands the finished table to the base class, which is all this class contributes.
    OperatorHttpFaultsTest()
        : HttpFaultTable(cases())
    { }
};

VELMORA_TEST_MAIN(OperatorHttpFaultsTest)

#include "tst_operatorhttpfaults.moc"
