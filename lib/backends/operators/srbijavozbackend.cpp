/*
 * Answers journey and station searches for a railway operator from two sources: its web service,
 * which works with numeric station codes, and the embedded station file, which supplies
 * coordinates and names. The first query indexes the file by normalised name, downloads the
 * operator's list and joins the two; stationsByCode is filled last and so marks the data as ready.
 * Queries that arrive earlier wait on the shared stationTask and then run again from the start. A
 * journey search is a single request whose answer already holds the stops of each train, so
 * readTrainList() builds the result in one pass.
 */
#include "srbijavozbackend.h"
#include "journey.h"
#include "journeyreply.h"
#include "journeyrequest.h"
#include "journeysection.h"
#include "line.h"
#include "location.h"
#include "locationreply.h"
#include "locationrequest.h"
#include "logging.h"
#include "operatorbackendutil.h"
#include "operatorstations_p.h"
#include "route.h"
#include "stopover.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>
#include <QUrlQuery>

#include <vector>

using namespace Velmora;
using namespace Velmora::OperatorStations;

namespace {

constexpr QLatin1String serviceHost("webapi1.srbvoz.rs");
constexpr QLatin1String identifierType("srbvozid");

// Both names are normalised before use. Two entries may mean one station, as "Donje Jerinje" and
// "Jerina" do; both keys then share one SrbStation.
struct ManualMapping
{
    const char16_t *operatorName;
    const char16_t *fileName;
};

// Names the operator spells differently from OpenStreetMap, with the name of the station file they mean.
constexpr ManualMapping manualMappings[] = {
    {u"Kos Mitrovica Sever", u"Kosovska Mitrovica Sever"},
    {u"Ban.milosevo Polje", u"Banatsko Milosevo"},
    {u"Subotica Predgrade", u"Subotica predgra\u0111e"},
    {u"Skenderovo", u"Skenderevo"},
    {u"Gugalj", u"\u0413\u0443\u0433\u0430\u0459"},
    {u"Donje Jerinje", u"Jarinj\u00EB"},
    {u"Jerina", u"Jarinj\u00EB"},
    {u"Brvenik", u"Brevnik"},
    {u"Palanka", u"Smederevska Palanka"},
    {u"Petrovac-glozan", u"Ba\u010Dki Petrovac - Glo\u017Ean"},
    // The "j" of the second word is the Cyrillic letter je, as in OpenStreetMap.
    {u"Osipaonica Stajali.", u"Osipaonica sta\u0458ali\u0161te"},
    {u"Pancevo Gl.stanica", u"Pan\u010Devo glavna"},
    {u"Resnik Kragujev.", u"Resnik Kragujeva\u010Dki"},
    {u"Karlovacki Vinograd", u"Karlova\u010Dki vinogradi"},
};

/** Name members of a station file entry, most wanted first; "name:" + preferred language goes before. */
constexpr QLatin1String nameKeys[] = {
    QLatin1String("int_name"), QLatin1String("name:en"),  QLatin1String("alt_name:en"), QLatin1String("name:sr-Latn"),
    QLatin1String("name"),     QLatin1String("alt_name"), QLatin1String("name:sr"),
};

// capabilities() reports SecureTransport on the strength of the https set here.
QUrl serviceUrl(const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(serviceHost);
    url.setPath(path);
    return url;
}

const QTimeZone &serviceTimeZone()
{
    static const QTimeZone zone("Europe/Belgrade");
    return zone;
}

Attribution operatorAttribution()
{
    Attribution attribution;
    attribution.setName(QStringLiteral("Srbija Voz"));
    attribution.setUrl(QUrl(QStringLiteral("https://srbijavoz.rs/")));
    return attribution;
}

/** Replaces @p ending at the end of @p text by @p replacement. */
void replaceEnding(QString &text, QLatin1String ending, QLatin1String replacement)
{
    if (text.endsWith(ending)) {
        text.replace(text.size() - ending.size(), ending.size(), replacement);
    }
}

} // namespace

SrbijavozBackend::SrbijavozBackend() = default;

SrbijavozBackend::~SrbijavozBackend()
{
    // The task lives on with the reply of the query that started it; its waiting queries must not run on
    // a backend that is gone.
    abandonStationListTask(stationTask);
}

int SrbijavozBackend::capabilities() const
{
    return SecureTransport;
}

bool SrbijavozBackend::needsLocationQuery(const Location &location, AbstractBackend::QueryType type) const
{
    Q_UNUSED(type)
    return !location.hasIdentifier(identifierType);
}

// Indexed and searched names both pass through here, so the key need not be a correct spelling,
// just the same one for both. A key "lipnice" becomes "lipnica" and so meets a name already
// written that way. Changing a rule changes which stations readStationList() can match.
QString SrbijavozBackend::normalizeName(const QString &name)
{
    static const QRegularExpression stationWords(QStringLiteral("station|halt"));
    // The words go first: at the end of a name they would hide its real ending from the rules
    // below.
    auto key = OperatorBackendUtil::normalizeStationName(QString(name).remove(stationWords));
    replaceEnding(key, QLatin1String("ce"), QLatin1String("ca"));
    replaceEnding(key, QLatin1String("ci"), QLatin1String("c"));
    replaceEnding(key, QLatin1String("je"), QLatin1String("ja"));
    return key;
}

// Indexes the station file under each name of an entry. The keys of an entry share one SrbStation,
// so a code written through one of them is seen through the others. The index is replaced as a
// whole, so a new attempt after a failed download starts from stations without codes.
void SrbijavozBackend::loadStationData() const
{
    const QString preferredKey = QLatin1String("name:") + preferredLanguage();
    const auto stations = readStationFile();

    QHash<QString, StationPtr> byName;
    byName.reserve(stations.size() * 2);
    for (const auto &value : stations) {
        const auto entry = value.toObject();
        auto station = std::make_shared<SrbStation>();
        // The file stores the two coordinates exchanged.
        station->latitude = float(entry.value(QLatin1String("longitude")).toDouble(0.0));
        station->longitude = float(entry.value(QLatin1String("latitude")).toDouble(0.0));

        const auto addName = [&](const QJsonValue &member) {
            if (member.isUndefined()) {
                return;
            }
            const auto text = member.toString();
            // The first non-empty text gives the displayed name, hence the order of nameKeys;
            // later members just add keys.
            if (station->name.isEmpty()) {
                station->name = text;
            }
            const auto key = normalizeName(text);
            // When two stations share a normalised name, the one read first keeps the key.
            if (!byName.contains(key)) {
                byName.insert(key, station);
            }
        };
        addName(entry.value(preferredKey));
        for (const auto &key : nameKeys) {
            addName(entry.value(key));
        }
    }
    stationsByName = std::move(byName);
}

// Runs after loadStationData(), whose keys it looks up, and before the operator's list is read,
// which is matched by the operator's spelling. "Palanka", for example, becomes a further key of
// the station found as "Smederevska Palanka", unless the file already provides that key.
void SrbijavozBackend::addManualMappings() const
{
    for (const auto &mapping : manualMappings) {
        const auto operatorName = QString::fromUtf16(mapping.operatorName);
        const auto fileName = QString::fromUtf16(mapping.fileName);
        const auto it = stationsByName.constFind(normalizeName(fileName));
        if (it == stationsByName.constEnd()) {
            qCWarning(libraryLogCategory)
                << "srbijavoz: Error in manual mapping from" << operatorName << "to" << fileName;
            continue;
        }
        const auto key = normalizeName(operatorName);
        if (!stationsByName.contains(key)) {
            stationsByName.insert(key, it.value());
        }
    }

    // Missing from OpenStreetMap.
    const auto key = normalizeName(QStringLiteral("Subotica Javna Skl."));
    if (!stationsByName.contains(key)) {
        auto station = std::make_shared<SrbStation>();
        station->name = QStringLiteral("Subotica Javna Skladista");
        station->latitude = 46.094215f;
        station->longitude = 19.696104f;
        stationsByName.insert(key, station);
    }
}

// Asks the index by code, because the index by name is filled before the download starts and says
// nothing about its success.
bool SrbijavozBackend::isStationDataLoaded() const
{
    return !stationsByCode.isEmpty();
}

// The name index has to be ready before the answer is read against it. Task and download are
// children of the query's reply, so abandoning that query ends both; the other waiting queries
// then run again, and the first of them starts a new download.
void SrbijavozBackend::startStationTask(QObject *reply, QNetworkAccessManager *nam) const
{
    loadStationData();
    addManualMappings();

    auto task = new StationListTask(reply);
    // Set at once, so that a query arriving during the download joins this task instead of
    // starting another.
    stationTask = task;
    auto netReply = nam->get(QNetworkRequest(serviceUrl(QStringLiteral("/ekarta/api/stanica"))));
    netReply->setParent(reply);
    QObject::connect(netReply, &QNetworkReply::finished, reply, [this, netReply, task]() {
        netReply->deleteLater();
        readStationList(netReply, task);
    });
}

// Joins the operator's list to the name index and fills the index by code. Each way out ends the
// task, directly or inside readStationListAnswer(); otherwise the waiting queries would get no
// answer.
void SrbijavozBackend::readStationList(QNetworkReply *netReply, StationListTask *task) const
{
    if (netReply->error() != QNetworkReply::NoError) {
        finishStationListTask(stationTask, task, netReply->errorString());
        return;
    }

    QJsonDocument document;
    if (!readStationListAnswer(netReply->readAll(), document, stationTask, task)) {
        return;
    }
    const auto list = document.array();
    for (const auto &value : list) {
        const auto element = value.toObject();
        const auto name = element.value(QLatin1String("naziv")).toString();
        const auto code = element.value(QLatin1String("sifra")).toInt(0);
        const auto key = normalizeName(name);

        const auto it = stationsByName.constFind(key);
        if (it != stationsByName.constEnd()) {
            // When two listed names lead to one station, it keeps the code read last, while
            // stationsByCode finds it under both.
            it.value()->code = code;
            if (!stationsByCode.contains(code)) {
                stationsByCode.insert(code, it.value());
            }
            continue;
        }

        qCWarning(libraryLogCategory) << "Missing station data for" << name << ".";
        qCWarning(libraryLogCategory) << "To fix this, look for the station on OpenStreetMap,"
                                      << "fix its properties and regenerate the data in lib/networks/stations/";
        qCWarning(libraryLogCategory) << "Usually, the issue is a name mismatch. If the name used by Srbijavoz can "
                                         "not be addedto OSM, you can add a mapping in the backend.";
        // A station missing from the file can still be used for journey searches through its code;
        // its coordinates stay NaN.
        auto station = std::make_shared<SrbStation>();
        station->name = name;
        station->code = code;
        stationsByName.insert(key, station);
        if (!stationsByCode.contains(code)) {
            stationsByCode.insert(code, station);
        }
    }

    // Comes last, since finished() runs the waiting queries again and these test
    // isStationDataLoaded(). A list without stations, or JSON that is no array, has to end as an
    // error: a rerun without data would just start waiting again.
    finishStationListTask(stationTask, task,
                          isStationDataLoaded() ? QString()
                                                : QStringLiteral("The station list of Srbijavoz is empty."));
}

template<typename ReplyT, typename Rerun>
void SrbijavozBackend::waitForStationData(ReplyT *reply, QNetworkAccessManager *nam, Rerun rerun) const
{
    if (!stationTask) {
        startStationTask(reply, nam);
    }
    waitForStationList(stationTask.data(), this, reply, rerun);
}

Location SrbijavozBackend::toLocation(const SrbStation &station)
{
    Location location;
    location.setType(Location::Stop);
    location.setLatitude(station.latitude);
    location.setLongitude(station.longitude);
    location.setName(station.name);
    // Without a code the location gets no identifier, and needsLocationQuery() then asks for a
    // lookup first.
    if (station.code != -1) {
        location.setIdentifier(identifierType, QString::number(station.code));
    }
    return location;
}

// With a departure at 23:40 as reference, "00:25" becomes 00:25 of the following day; without a
// reference it stays on the given date.
QDateTime SrbijavozBackend::parseTime(const QString &time, QDate date, const QDateTime &reference)
{
    return parseTimeOfDay(time, date, serviceTimeZone(), reference);
}

// Searches the loaded names without a request of its own. True means the answer is still to come,
// false that the results were appended here. The rerun holds its own copy of the request, as this
// call has returned by then.
bool SrbijavozBackend::queryLocation(const LocationRequest &request, LocationReply *reply,
                                     QNetworkAccessManager *nam) const
{
    if (!isStationDataLoaded()) {
        waitForStationData(reply, nam, [this, request, reply, nam]() { queryLocation(request, reply, nam); });
        return true;
    }

    const auto searchKey = normalizeName(request.name());
    std::vector<Location> result;
    for (auto it = stationsByName.constBegin(); it != stationsByName.constEnd(); ++it) {
        // Part of a name is enough, and an empty search key matches each station with a code.
        // Stations known from the file alone are left out, having no code to ask journeys for. One
        // with several matching keys is added once per key.
        if (it.value()->code != -1 && it.key().contains(searchKey)) {
            result.push_back(toLocation(*it.value()));
        }
    }
    reply->appendResults(std::move(result));
    return false;
}

// The identifiers are checked before the station data, so a request lacking one ends without
// starting a download.
bool SrbijavozBackend::queryJourney(const JourneyRequest &request, JourneyReply *reply,
                                    QNetworkAccessManager *nam) const
{
    const auto from = request.from().identifier(identifierType);
    const auto to = request.to().identifier(identifierType);
    if (from.isEmpty() || to.isEmpty()) {
        return false;
    }
    if (!isStationDataLoaded()) {
        waitForStationData(reply, nam, [this, request, reply, nam]() { queryJourney(request, reply, nam); });
        return true;
    }

    auto url = serviceUrl(QStringLiteral("/ekarta/api/listavozova/ListaVozova_Web"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("stanicaod"), from);
    query.addQueryItem(QStringLiteral("stanicado"), to);
    // Month first: 5 March 2024 is sent as "03-05-2024".
    query.addQueryItem(QStringLiteral("datum"), request.dateTime().date().toString(QStringLiteral("MM-dd-yyyy")));
    query.addQueryItem(QStringLiteral("brojputnika"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("razred"), QStringLiteral("2"));
    url.setQuery(query);

    auto netReply = nam->get(QNetworkRequest(url));
    netReply->setParent(reply);
    QObject::connect(netReply, &QNetworkReply::finished, reply, [this, netReply, request, reply]() {
        netReply->deleteLater();
        if (netReply->error() != QNetworkReply::NoError) {
            reply->reportBackendError(this, Reply::NetworkError, netReply->errorString());
            return;
        }
        readTrainList(netReply->readAll(), request, reply);
    });
    return true;
}

// Turns each usable train into a journey of one section. The answer gives bare times of day, so
// the departure is placed on the request's date and later times are placed relative to the ones
// before them.
void SrbijavozBackend::readTrainList(const QByteArray &data, const JourneyRequest &request, JourneyReply *reply) const
{
    const auto date = request.dateTime().date();
    const auto noteKey =
        preferredLanguage() == QLatin1String("sr") ? QLatin1String("napomena") : QLatin1String("napomenaE");
    const auto station = [this](int code) -> const SrbStation * {
        const auto it = stationsByCode.constFind(code);
        return it == stationsByCode.constEnd() ? nullptr : it.value().get();
    };

    QJsonDocument document;
    if (!readJourneyAnswer(this, reply, data, document)) {
        return;
    }
    std::vector<Journey> journeys;
    const auto trains = document.array();
    for (const auto &value : trains) {
        const auto train = value.toObject();
        const auto boardingCode = train.value(QLatin1String("odsifra")).toInt();
        const auto alightingCode = train.value(QLatin1String("dosifra")).toInt();
        const auto boarding = station(boardingCode);
        const auto alighting = station(alightingCode);
        if (!boarding || !alighting) {
            continue;
        }

        const auto departure = parseTime(train.value(QLatin1String("vremep")).toString(), date);
        const auto arrival = parseTime(train.value(QLatin1String("vremed")).toString(), date, departure);
        if (!OperatorBackendUtil::isWithinRequestedTime(departure, arrival, request)) {
            continue;
        }

        Line line;
        line.setName(QString::number(train.value(QLatin1String("brvoz")).toInt()));
        line.setMode(Line::Train);
        Route route;
        route.setLine(line);
        const auto stops = train.value(QLatin1String("etTrasaVoza")).toArray();
        // The last stop of the whole run, which may lie beyond the alighting station. An unknown
        // code leaves the destination unset.
        if (!stops.isEmpty()) {
            if (const auto destination =
                    station(stops.last().toObject().value(QLatin1String("sifrA_STANICE")).toInt())) {
                route.setDestination(toLocation(*destination));
            }
        }

        JourneySection section;
        section.setMode(JourneySection::PublicTransport);
        section.setFrom(toLocation(*boarding));
        section.setTo(toLocation(*alighting));
        section.setScheduledDepartureTime(departure);
        section.setScheduledArrivalTime(arrival);
        const auto note = train.value(noteKey).toString().trimmed();
        if (!note.isEmpty()) {
            section.setNotes({note});
        }
        section.setRoute(route);

        // The stops strictly between boarding and alighting station.
        std::vector<Stopover> intermediateStops;
        bool between = false;
        auto reference = departure;
        for (const auto &stopValue : stops) {
            const auto stop = stopValue.toObject();
            const auto code = stop.value(QLatin1String("sifrA_STANICE")).toInt();
            // The order of the three checks keeps both ends out: alighting clears the flag before
            // the stop is looked at, boarding sets it afterwards. For stops with codes 1, 2, 3, 4
            // and a trip from 1 to 4, stops 2 and 3 are kept.
            if (code == alightingCode) {
                between = false;
            }
            if (between) {
                const auto stopArrival =
                    parseTime(stop.value(QLatin1String("vremE_DOLASKA")).toString(), date, reference);
                // Each time is parsed on the request's date and compared with the reference, which
                // therefore moves along. After a departure at 23:40, an arrival at 00:10 goes to
                // the next day; 00:35 is then compared with that moment and goes there too.
                advanceReference(reference, stopArrival);
                const auto stopDeparture =
                    parseTime(stop.value(QLatin1String("vremE_POLASKA")).toString(), date, reference);
                advanceReference(reference, stopDeparture);
                // A stop at an unknown station is left out, yet its times have already moved the
                // reference for the stops after it.
                if (const auto stopStation = station(code)) {
                    Stopover stopover;
                    stopover.setStopPoint(toLocation(*stopStation));
                    stopover.setScheduledArrivalTime(stopArrival);
                    stopover.setScheduledDepartureTime(stopDeparture);
                    intermediateStops.push_back(std::move(stopover));
                }
            }
            if (code == boardingCode) {
                between = true;
            }
        }
        section.setIntermediateStops(std::move(intermediateStops));

        Journey journey;
        journey.setSections({section});
        journeys.push_back(std::move(journey));
    }

    // The empty error text says that no request for details failed, so a search without journeys
    // is delivered as an empty result.
    deliverJourneys(this, reply, std::move(journeys), QString(), {operatorAttribution(), openStreetMapAttribution()});
}
