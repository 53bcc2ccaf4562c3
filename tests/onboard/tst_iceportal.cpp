/*
 * Checks that the embedded ICE portal configuration turns recorded status and trip answers into
 * position and journey data. A local server holds both recordings, and a redirecting network
 * manager leads the backend's requests to it. Each test reads the same recording a second time as
 * plain JSON and compares the parsed result with it field by field, backed by a few literal
 * values. Server, network manager and backend are set up once and shared by both tests.
 */
#include "httpserver.h"
#include "onboardtestsupport.h"
#include "redirectingnetworkaccessmanager.h"

#include <journey.h>

#include <QSignalSpy>
#include <QTest>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

QDateTime fromMs(const QJsonValue &value)
{
    if (!value.isDouble()) {
        return {};
    }
    return QDateTime::fromMSecsSinceEpoch(qint64(value.toDouble()), Qt::UTC);
}

/** The delay the portal shows ("+2"), 0 when it shows none. */
int shownDelay(const QJsonValue &value)
{
    // toInt() accepts the leading plus, so "+2" gives 2, and it returns 0 for an empty or missing
    // text.
    return value.toString().toInt();
}

} // namespace

/** The recorded answers of the ICE portal, fetched from a local server through the embedded configuration. */
class IcePortalTest : public QObject
{
    Q_OBJECT
private:
    // The order of these members matters: m_nam is built with the address of m_server, and
    // destruction runs in reverse, so the backend and the network manager go before the server.
    HttpServer m_server;
    RedirectingNetworkAccessManager m_nam {&m_server};
    std::unique_ptr<RestOnboardBackend> m_backend;

private Q_SLOTS:
    void initTestCase()
    {
        VELMORA_REQUIRE_SHARED_FIXTURES();
        // QSignalSpy stores signal arguments as QVariant, which needs both types known to the
        // meta-type system.
        qRegisterMetaType<PositionData>();
        qRegisterMetaType<Journey>();
        m_nam.allowHost(u"iceportal.de"_qs);
        m_server.addRoute(HttpRoute::get(u"/api1/rs/status"_qs).onHost(u"iceportal.de"_qs),
                          HttpResponse::json(readSharedFixture(u"onboard/iceportal-status.json"_qs)));
        m_server.addRoute(HttpRoute::get(u"/api1/rs/tripInfo/trip"_qs).onHost(u"iceportal.de"_qs),
                          HttpResponse::json(readSharedFixture(u"onboard/iceportal-trip.json"_qs)));
        m_backend = restBackend(u"deutschebahn-ice"_qs);
        QVERIFY(m_backend);
    }

    void position()
    {
        const auto status = QJsonDocument::fromJson(readSharedFixture(u"onboard/iceportal-status.json"_qs)).object();
        // The spy has to exist before the request is made. wait() succeeds only for a signal that
        // arrives while it waits, so the answer must come through the event loop and not from
        // within requestPosition().
        QSignalSpy spy(m_backend.get(), &AbstractOnboardBackend::positionReceived);
        m_backend->requestPosition(&m_nam);
        QVERIFY(spy.wait());
        const auto pos = spy.at(0).at(0).value<PositionData>();

        QCOMPARE(pos.latitude, float(status.value(u"latitude"_qs).toDouble()));
        QCOMPARE(pos.longitude, float(status.value(u"longitude"_qs).toDouble()));
        QCOMPARE(pos.speed, float(status.value(u"speed"_qs).toDouble()));
        // NaN marks a value that is not known. It is not equal to itself, hence isnan() in place
        // of a plain comparison.
        QVERIFY(std::isnan(pos.heading));
        QVERIFY(std::isnan(pos.altitude));
        QCOMPARE(pos.timestamp, fromMs(status.value(u"serverTime"_qs)));
        // The literal time backs up the check before it, which takes its expected value from the
        // recording and could not notice a misreading shared by both sides.
        QCOMPARE(pos.timestamp, QDateTime(QDate(2021, 10, 13), QTime(6, 38, 30, 427), Qt::UTC));
    }

    void journey()
    {
        const auto trip = QJsonDocument::fromJson(readSharedFixture(u"onboard/iceportal-trip.json"_qs))
                              .object()
                              .value(u"trip"_qs)
                              .toObject();
        const auto stops = trip.value(u"stops"_qs).toArray();
        QCOMPARE(stops.size(), 13);

        QSignalSpy spy(m_backend.get(), &AbstractOnboardBackend::journeyReceived);
        m_backend->requestJourney(&m_nam);
        QVERIFY(spy.wait());
        const auto journey = spy.at(0).at(0).value<Journey>();
        QCOMPARE(journey.sections().size(), 1u);
        const auto &section = journey.sections().front();

        QCOMPARE(section.route().line().name(), u"ICE 881"_qs);
        QCOMPARE(section.route().line().mode(), Line::LongDistanceTrain);
        QCOMPARE(section.route().direction(), u"München Hbf"_qs);
        QVERIFY(section.distance() >= trip.value(u"totalDistance"_qs).toInt());
        QCOMPARE(section.intermediateStops().size(), 11u);

        // The whole run, stop by stop: the ends are the section's departure and arrival.
        std::vector<Stopover> all;
        // One departure, 11 intermediate stops and one arrival make 13, so entry i here belongs to
        // stop i of the recording.
        all.push_back(section.departure());
        all.insert(all.end(), section.intermediateStops().begin(), section.intermediateStops().end());
        all.push_back(section.arrival());
        QCOMPARE(int(all.size()), stops.size());
        // in the zone of each stop (central European time on that day)
        for (int i = 0; i < stops.size(); ++i) {
            const auto stop = stops.at(i).toObject();
            const auto station = stop.value(u"station"_qs).toObject();
            const auto timetable = stop.value(u"timetable"_qs).toObject();
            const auto track = stop.value(u"track"_qs).toObject();
            const auto &result = all[i];
            const auto where = station.value(u"name"_qs).toString();

            QCOMPARE(result.stopPoint().name(), where);
            QCOMPARE(result.stopPoint().type(), Location::Stop);
            QCOMPARE(result.stopPoint().identifier(u"ibnr"_qs), station.value(u"evaNr"_qs).toString().left(7));
            QCOMPARE(result.stopPoint().latitude(),
                     float(station.value(u"geocoordinates"_qs)[u"latitude"_qs].toDouble()));
            QCOMPARE(result.scheduledPlatform(), track.value(u"scheduled"_qs).toString());
            QCOMPARE(result.expectedPlatform(), track.value(u"actual"_qs).toString());

            // the first stop has no arrival, the last no departure
            if (i > 0) {
                QCOMPARE(result.scheduledArrivalTime(), fromMs(timetable.value(u"scheduledArrivalTime"_qs)));
                QCOMPARE(result.expectedArrivalTime(), fromMs(timetable.value(u"actualArrivalTime"_qs)));
                QCOMPARE(result.arrivalDelay(), shownDelay(timetable.value(u"arrivalDelay"_qs)));
                // Equal instants say nothing about the zone, so zone and offset are checked
                // separately. On 31 October 2020 central European summer time was already over,
                // which makes the offset one hour, 3600 seconds.
                QCOMPARE(result.scheduledArrivalTime().timeSpec(), Qt::TimeZone);
                QCOMPARE(result.scheduledArrivalTime().offsetFromUtc(), 3600);
            } else {
                QVERIFY(!result.scheduledArrivalTime().isValid());
            }
            if (i < stops.size() - 1) {
                QCOMPARE(result.scheduledDepartureTime(), fromMs(timetable.value(u"scheduledDepartureTime"_qs)));
                QCOMPARE(result.expectedDepartureTime(), fromMs(timetable.value(u"actualDepartureTime"_qs)));
                QCOMPARE(result.departureDelay(), shownDelay(timetable.value(u"departureDelay"_qs)));
                QCOMPARE(result.scheduledDepartureTime().timeSpec(), Qt::TimeZone);
                QCOMPARE(result.scheduledDepartureTime().offsetFromUtc(), 3600);
            } else {
                QVERIFY(!result.scheduledDepartureTime().isValid());
            }
        }

        // Hannover: departed late after a fault on the line
        const auto &hannover = section.intermediateStops().at(4);
        QCOMPARE(hannover.stopPoint().name(), u"Hannover Hbf"_qs);
        QCOMPARE(hannover.notes(), QStringList {u"Technische Störung an der Strecke"_qs});
        QCOMPARE(hannover.scheduledArrivalTime().toString(Qt::ISODate), u"2020-10-31T15:22:00+01:00"_qs);
        QCOMPARE(section.departure().stopPoint().name(), u"Hamburg-Altona"_qs);
        QCOMPARE(section.arrival().stopPoint().name(), u"München Hbf"_qs);
        // Again a comparison of instants: 18:42 UTC is 19:42 in the zone of the station.
        QCOMPARE(section.scheduledArrivalTime(), QDateTime(QDate(2020, 10, 31), QTime(18, 42), Qt::UTC));
    }
};

VELMORA_TEST_MAIN(IcePortalTest)

#include "tst_iceportal.moc"
