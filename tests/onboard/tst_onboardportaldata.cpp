/*
 * Checks that the embedded onboard data is consistent, without fetching anything from a portal.
 * One table is built from the access-point list itself: each network name leads to a portal id,
 * the id to a backend, and the backend parses an empty answer. The other table is written out by
 * hand and fixes the script, functions and endpoints of each configuration it lists, so changing
 * one of these means changing its row. Both tests treat a warning as a failure, while the test for
 * an unknown id expects one.
 */
#include "onboardtestsupport.h"

#include <onboardstatusmanager.h>
#include <restonboardbackend.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <cmath>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

const QString prefix = QStringLiteral(":/org.zanthe.velmora.onboard/");

QJsonArray accessPoints()
{
    QFile f(prefix + QLatin1String("accesspoints.json"));
    if (!f.open(QFile::ReadOnly)) {
        // An unreadable list ends as an empty array, as does broken JSON, and the count check in
        // accessPoint_data() then fails instead of leaving a test without rows.
        return {};
    }
    return QJsonDocument::fromJson(f.readAll()).array();
}

/** "HTTPS /path?query", or empty for an invalid URL. */
QString endpoint(const QUrl &url)
{
    // An unset endpoint property converts to an invalid URL, so it becomes the empty string that
    // the table uses where a portal does not offer the data.
    if (!url.isValid()) {
        return {};
    }
    // The host is left out, so ceskedrahy and mav, for example, are compared with the same text.
    // Scheme and query do count: a change from HTTP to HTTPS or of the locale fails the row.
    QString text = url.scheme().toUpper() + QLatin1Char(' ') + url.path();
    if (url.hasQuery()) {
        text += QLatin1Char('?') + url.query();
    }
    return text;
}

} // namespace

/** The embedded access-point list, portal configurations and scripts fit together. */
class OnboardPortalDataTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void accessPoint_data()
    {
        QTest::addColumn<QString>("id");
        const auto aps = accessPoints();
        QCOMPARE(aps.size(), 24);
        QSet<QString> ssids;
        for (const auto &ap : aps) {
            const auto ssid = ap.toObject().value(QLatin1String("ssid")).toString();
            QVERIFY(!ssid.isEmpty());
            // A network name has to lead to a single portal and also names the data row, so it
            // must not repeat. Several names may share one id.
            QVERIFY2(!ssids.contains(ssid), qPrintable(ssid));
            ssids.insert(ssid);
            QTest::newRow(ssid.toUtf8().constData()) << ap.toObject().value(QLatin1String("id")).toString();
        }
    }

    /** Every row names a configuration whose script defines the functions it names. */
    void accessPoint()
    {
        QFETCH(QString, id);
        // The pattern matches any message that is not empty. It has to be set before the backend
        // is created, so that warnings from loading the configuration count as well as those from
        // parsing.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        const auto backend = OnboardStatusManager::createBackend(id);
        QVERIFY(backend);
        QVERIFY(backend->supportsPosition() || backend->supportsJourney());
        QVERIFY(QFile::exists(prefix + backend->property("script").toString()));

        // an empty answer gives empty results, without a script error
        auto rest = qobject_cast<RestOnboardBackend *>(backend.get());
        // The parse functions are called on RestOnboardBackend, so the cast has to succeed for
        // every listed portal. The pointer is only borrowed; backend keeps the ownership.
        QVERIFY(rest);
        if (backend->supportsPosition()) {
            const auto pos = rest->parsePositionData(QJsonObject());
            QVERIFY(std::isnan(pos.latitude) && std::isnan(pos.longitude));
        }
        if (backend->supportsJourney()) {
            const auto journey = rest->parseJourneyData(QJsonObject());
            // A journey without sections passes, and so does one with blank sections; what must
            // not appear is a stop made from nothing.
            for (const auto &section : journey.sections()) {
                QVERIFY(section.from().isEmpty());
                QVERIFY(section.intermediateStops().empty());
            }
        }
    }

    void configuration_data()
    {
        // An empty function and endpoint in a row mean that the portal does not offer that kind of
        // data.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("positionFunction");
        QTest::addColumn<QString>("positionEndpoint");
        QTest::addColumn<QString>("journeyFunction");
        QTest::addColumn<QString>("journeyEndpoint");

        // Each of these endpoints is used at least twice below, by two portals or, for the flight
        // services, for position and journey alike.
        const auto passengeraPosition = u"HTTP /portal/api/vehicle/realtime"_qs;
        const auto passengeraJourney = u"HTTP /portal/api/timetable/connexion/current?locale=en_GB"_qs;
        const auto flightData = u"HTTPS /fapi/flightData"_qs;
        const auto panasonicV1 = u"HTTP /inflight/services/flightdata/v1/flightdata"_qs;
        const auto panasonicV2 = u"HTTP /inflight/services/flightdata/v2/flightdata"_qs;
        const auto gomediaPosition = u"HTTPS /services/pis/v1/position"_qs;
        const auto sncfGps = u"HTTPS /router/api/train/gps"_qs;
        const auto sncfDetails = u"HTTPS /router/api/train/details"_qs;

        QTest::newRow("aegean") << u"aegean"_qs << u"aegean.js"_qs << u"parsePositions"_qs
                                << u"HTTPS /navigation/positions"_qs << QString() << QString();
        QTest::newRow("ceskedrahy") << u"ceskedrahy"_qs << u"passengera.js"_qs << u"parseRealtime"_qs
                                    << passengeraPosition << u"parseCurrent"_qs << passengeraJourney;
        QTest::newRow("deutschebahn-ice")
            << u"deutschebahn-ice"_qs << u"deutschebahn.js"_qs << u"parseICEStatus"_qs << u"HTTPS /api1/rs/status"_qs
            << u"parseICETrip"_qs << u"HTTPS /api1/rs/tripInfo/trip"_qs;
        QTest::newRow("deutschebahn-zugportal")
            << u"deutschebahn-zugportal"_qs << u"deutschebahn.js"_qs << QString() << QString()
            << u"parseZugportalTrip"_qs << u"HTTPS /@prd/zupo-travel-information/api/public/ri/journey"_qs;
        QTest::newRow("eurowings") << u"eurowings"_qs << u"lufthansa.js"_qs << u"parsePosition"_qs << flightData
                                   << u"parseJourney"_qs << flightData;
        QTest::newRow("flixbus") << u"flixbus"_qs << u"icomera-gomedia.js"_qs << u"parsePosition"_qs << gomediaPosition
                                 << QString() << QString();
        QTest::newRow("icomera-omboard") << u"icomera-omboard"_qs << u"icomera-omboard.js"_qs << u"parsePosition"_qs
                                         << u"HTTPS /api/jsonp/position/"_qs << QString() << QString();
        QTest::newRow("lufthansa") << u"lufthansa"_qs << u"lufthansa.js"_qs << u"parsePosition"_qs << flightData
                                   << u"parseJourney"_qs << flightData;
        QTest::newRow("mav") << u"mav"_qs << u"passengera.js"_qs << u"parseRealtime"_qs << passengeraPosition
                             << u"parseCurrent"_qs << passengeraJourney;
        QTest::newRow("oebb") << u"oebb"_qs << u"oebb.js"_qs << u"parseGps"_qs << u"HTTPS /api/gps"_qs
                              << u"parseJourney"_qs << u"HTTPS /assets/modules/fis/combined.json"_qs;
        // Position and journey come from the same endpoint and differ in the function that parses
        // the answer. The version has to agree between id, function names and path.
        QTest::newRow("panasonic-inflight-v1")
            << u"panasonic-inflight-v1"_qs << u"panasonic-inflight.js"_qs << u"parseCurrentPositionV1"_qs << panasonicV1
            << u"parseFlightV1"_qs << panasonicV1;
        QTest::newRow("panasonic-inflight-v2")
            << u"panasonic-inflight-v2"_qs << u"panasonic-inflight.js"_qs << u"parseCurrentPositionV2"_qs << panasonicV2
            << u"parseFlightV2"_qs << panasonicV2;
        QTest::newRow("sbb") << u"sbb"_qs << u"icomera-gomedia.js"_qs << u"parsePosition"_qs << gomediaPosition
                             << u"parseJourney"_qs << u"HTTPS /services/pis/v1/journey"_qs;
        QTest::newRow("sncf-ic") << u"sncf-ic"_qs << u"sncf.js"_qs << u"parseGps"_qs << sncfGps << u"parseDetails"_qs
                                 << sncfDetails;
        QTest::newRow("sncf-tgv") << u"sncf-tgv"_qs << u"sncf.js"_qs << u"parseGps"_qs << sncfGps << u"parseDetails"_qs
                                  << sncfDetails;
        QTest::newRow("united") << u"united"_qs << u"united.js"_qs << QString() << QString() << u"parseJourney"_qs
                                << u"HTTPS /portal/r/getAllSessionData"_qs;
    }

    void configuration()
    {
        QFETCH(QString, id);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        const auto backend = OnboardStatusManager::createBackend(id);
        QVERIFY(backend);

        QFETCH(QString, script);
        // Properties are read by name; one that does not exist gives an empty string, which fails
        // against the script name.
        QCOMPARE(backend->property("script").toString(), script);
        QFETCH(QString, positionFunction);
        QCOMPARE(backend->property("positionFunction").toString(), positionFunction);
        QFETCH(QString, positionEndpoint);
        QCOMPARE(endpoint(backend->property("positionEndpoint").toUrl()), positionEndpoint);
        // Support has to go along with the endpoint: flixbus, which has no journey endpoint, must
        // report support for positions alone.
        QCOMPARE(backend->supportsPosition(), !positionEndpoint.isEmpty());
        QFETCH(QString, journeyFunction);
        QCOMPARE(backend->property("journeyFunction").toString(), journeyFunction);
        QFETCH(QString, journeyEndpoint);
        QCOMPARE(endpoint(backend->property("journeyEndpoint").toUrl()), journeyEndpoint);
        QCOMPARE(backend->supportsJourney(), !journeyEndpoint.isEmpty());
    }

    void unknownConfiguration()
    {
        // ignoreMessage() silences the warning and also demands it, so an unknown id must both be
        // reported and give a null backend.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Failed to open onboard API configuration:")));
        QVERIFY(!OnboardStatusManager::createBackend(u"no-such-portal"_qs));
    }
};

VELMORA_TEST_MAIN(OnboardPortalDataTest)

#include "tst_onboardportaldata.moc"
