/*
 * Feeds small portal answers to the onboard backends and compares what their scripts extract with
 * expected values, without a request step in either test slot. There are two data-driven pairs:
 * position_data() supplies rows for position(), and journey_data() supplies rows for journey(). A
 * row names a backend id, holds the answer as JSON and lists the expected results; the slot loads
 * the backend, calls its parse method and compares. Positions are compared field by field through
 * sameFloat(), journeys by looking up paths in the section's JSON form through mismatch(). The
 * process runs in a zone at +05:30, so a time wrongly read in the device's zone shows up as a
 * difference.
 */
#include "onboardtestsupport.h"

#include <journey.h>

#include <QRegularExpression>
#include <QTest>

#include <cmath>

using namespace Velmora;
using namespace Velmora::Test;

namespace {

// One expectation about a parsed journey. Path parts are separated by slashes and a number picks
// an array element, so intermediateStops/0/notes/0 is the first note of the first stop between the
// ends.
struct Check
{
    /** Below the journey's first section in its JSON form. */
    QString path;
    // The type held here selects the comparison in mismatch(): an int or double is compared as a
    // number with a tolerance, anything else as exact text.
    QVariant expected;
};
using Checks = QList<Check>;

// Marks a value that the script must leave unset. NaN is unequal even to itself, so this can't be
// compared with == or QCOMPARE and has to go through sameFloat().
constexpr float unknown = std::numeric_limits<float>::quiet_NaN();

// Builds the expected timestamps of position_data(). The text has to end in Z, because Qt reads
// ISO text without a zone suffix as local time, which is +05:30 in this test.
QDateTime utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// Compares with a relative tolerance that doesn't shrink below 0.001. For an expected 10668 a
// deviation of just under 10.7 passes, for 36 one of just under 0.036, and for 0.5 still 0.001.
bool sameFloat(float actual, float expected)
{
    // An expected NaN demands an actual NaN, so a script that turns a missing speed into 0 fails.
    // The opposite case needs no branch: a NaN actual makes the comparison below false.
    if (std::isnan(expected)) {
        return std::isnan(actual);
    }
    // The factor is at least 1 so that the tolerance stays usable for expected values near zero,
    // where a purely relative one would vanish.
    return std::abs(actual - expected) < 1e-3f * std::max(1.0f, std::abs(expected));
}

/** Empty when @p value matches @p expected, else a description of the difference. */
QString mismatch(const QJsonValue &value, const QVariant &expected)
{
    // Both types are listed because the rows use int literals such as 180000 as well as doubles
    // such as 50.107. JSON doesn't distinguish them, so both are compared as doubles.
    if (expected.typeId() == QMetaType::Double || expected.typeId() == QMetaType::Int) {
        // The tolerance is absolute here, unlike in sameFloat(). A latitude of 50.107 may be off
        // by less than 0.0001 degrees, and a distance in metres has to be practically exact. A
        // number delivered as text, such as "180000", fails.
        if (value.isDouble() && std::abs(value.toDouble() - expected.toDouble()) < 1e-4) {
            return {};
        }
    } else if (value.isString() && value.toString() == expected.toString()) {
        // Text has to match exactly, including the UTC offset of a time: the same moment written
        // with another offset is a mismatch, which is how the journey rows check that the local
        // zone was kept.
        return {};
    }
    // A QJsonDocument can hold only an object or an array at its root, so the value is wrapped in
    // an array to print it whatever its type; the brackets in the message come from that. Passing
    // both texts to one arg() call keeps a percent sign in the first from being taken as a
    // placeholder for the second.
    return QStringLiteral("expected %1, got %2")
        .arg(expected.toString(), QString::fromUtf8(QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact)));
}

} // namespace

// The macro specializes a template of Qt's own namespace and so can't stand inside the anonymous
// namespace above. The metatype is what lets addColumn() and QFETCH carry the list through the
// data table.
Q_DECLARE_METATYPE(Checks)

/** Each embedded extraction script on small answers in its portal's shape, in a time zone far from UTC. */
class OnboardScriptsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before the other slots and skips them if it fails, so no row is judged in
    // the wrong zone.
    void initTestCase()
    {
        // 19800 seconds are 5 hours 30 minutes. Without this check, a zone setting that had no
        // effect would go unnoticed on a machine whose own zone happens to fit the expected times.
        QCOMPARE(QDateTime::currentDateTime().offsetFromUtc(), 19800); // the zone of the test main
    }

    // Rows for position(). Values must be streamed in the order of the columns and with their
    // exact types, hence the f suffixes: a double literal doesn't fit a float column. Note that
    // speed and heading come before altitude. The expected units are degrees, km/h and metres, so
    // rows whose portal uses other units also check the conversion.
    void position_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QJsonValue>("response");
        QTest::addColumn<float>("latitude");
        QTest::addColumn<float>("longitude");
        QTest::addColumn<float>("speed");
        QTest::addColumn<float>("heading");
        QTest::addColumn<float>("altitude");
        // An invalid QDateTime() is the expectation for answers that carry no usable time.
        QTest::addColumn<QDateTime>("timestamp");

        // The server time is in milliseconds since the epoch: 1604148180000 is 12:43:00 UTC on 31
        // October 2020. The speed of 180 is taken over unchanged, and the absent heading and
        // altitude must stay unknown.
        QTest::newRow("ice") << u"deutschebahn-ice"_qs
                             << json("{'gpsStatus': 'VALID', 'latitude': 50.5, 'longitude': 9.25, 'speed': 180, "
                                     "'serverTime': 1604148180000}")
                             << 50.5f << 9.25f << 180.0f << unknown << unknown << utc("2020-10-31T12:43:00Z");
        // Coordinates, speed and time are present in the answer, yet with the status INVALID none
        // of them may reach the result, not even the time.
        QTest::newRow("ice without fix")
            << u"deutschebahn-ice"_qs
            << json("{'gpsStatus': 'INVALID', 'latitude': 50.5, 'longitude': 9.25, 'speed': 0, 'serverTime': 1}")
            << unknown << unknown << unknown << unknown << unknown << QDateTime();
        // The newest entry is in the middle, so neither taking the first nor the last one passes.
        // Its null speed and heading have to stay unknown rather than become 0 or be filled from
        // the 10:00 entry, which has 800 and 90.
        QTest::newRow("aegean latest fix")
            << u"aegean"_qs
            << json("[{'created_at': '2023-06-01T10:00:00Z', 'latitude': 37.9, 'longitude': 23.7, 'altitude_meters': "
                    "10000, 'speed_kilometers_per_hour': 800, 'bearing_in_degree': 90},"
                    " {'created_at': '2023-06-01T10:05:00Z', 'latitude': 38.1, 'longitude': 23.9, 'altitude_meters': "
                    "10500, 'speed_kilometers_per_hour': null, 'bearing_in_degree': null},"
                    " {'created_at': '2023-06-01T09:55:00Z', 'latitude': 37.5, 'longitude': 23.5, 'altitude_meters': "
                    "9000, 'speed_kilometers_per_hour': 700, 'bearing_in_degree': 80}]")
            << 38.1f << 23.9f << unknown << unknown << 10500.0f << utc("2023-06-01T10:05:00Z");
        // Neither "soon" nor null yields a date to sort by, so the first entry is expected to win,
        // with no timestamp. Its altitude 3 appears after speed 4 and heading 5 because of the
        // column order.
        QTest::newRow("aegean without dates")
            << u"aegean"_qs
            << json("[{'created_at': 'soon', 'latitude': 1, 'longitude': 2, 'altitude_meters': 3, "
                    "'speed_kilometers_per_hour': 4, 'bearing_in_degree': 5},"
                    " {'created_at': null, 'latitude': 6, 'longitude': 7, 'altitude_meters': 8}]")
            << 1.0f << 2.0f << 4.0f << 5.0f << 3.0f << QDateTime();
        // The plainest answer: three numbers taken over as they are, with the remaining fields
        // left unknown.
        QTest::newRow("flixbus") << u"flixbus"_qs << json("{'latitude': 48.1, 'longitude': 11.5, 'speed': 95.5}")
                                 << 48.1f << 11.5f << 95.5f << unknown << unknown << QDateTime();
        // ombord answers with texts and m/s
        QTest::newRow("ombord") << u"icomera-omboard"_qs
                                << json("{'latitude': '59.651683', 'longitude': '17.915617', 'altitude': '40.6', "
                                        "'speed': '10.0', 'cmg': '183.9', 'mode': '3'}")
                                << 59.651683f << 17.915617f << 36.0f << 183.9f << 40.6f << QDateTime();
        // The mode is 1 here and 3 in the row above. The other fields are still filled with
        // plausible texts, so the unknown results have to follow from the mode and not from
        // missing data.
        QTest::newRow("ombord without fix")
            << u"icomera-omboard"_qs
            << json(
                   "{'latitude': '59.6', 'longitude': '17.9', 'altitude': '40', 'speed': '1', 'cmg': '3', 'mode': '1'}")
            << unknown << unknown << unknown << unknown << unknown << QDateTime();
        // Speed arrives in knots and altitude in feet: 450 × 1.852 = 833.4 km/h and 35000 × 0.3048
        // = 10668 m.
        QTest::newRow("lufthansa")
            << u"lufthansa"_qs
            << json("{'lat': 50.0, 'lon': 8.5, 'groundSpeed': 450, 'heading': 270, 'altitude': 35000}") << 50.0f << 8.5f
            << 833.4f << 270.0f << 10668.0f << QDateTime();
        // The keys of the coordinates start with a capital letter, and the speed sits one level
        // deeper, inside the object named JSON.
        QTest::newRow("oebb") << u"oebb"_qs << json("{'Latitude': 47.8, 'Longitude': 13.0, 'JSON': {'speed': 120}}")
                              << 47.8f << 13.0f << 120.0f << unknown << unknown << QDateTime();
        // The whole nested object is absent, not just the speed in it. The coordinates must still
        // come through, and reading the speed must not cause a warning, since position() fails on
        // one.
        QTest::newRow("oebb without speed") << u"oebb"_qs << json("{'Latitude': 47.8, 'Longitude': 13.0}") << 47.8f
                                            << 13.0f << unknown << unknown << unknown << QDateTime();
        // Coordinates are integers in thousandths of a degree, and the leading 80 of an
        // eight-digit value marks a negative one: 52123 becomes 52.123, while 80013456 leaves
        // 13456 and becomes -13.456. Speed is 500 × 1.852 = 926 km/h, altitude 30000 × 0.3048 =
        // 9144 m.
        QTest::newRow("panasonic v1")
            << u"panasonic-inflight-v1"_qs
            << json("{'td_id_fltdata_present_position_latitude': 52123, 'td_id_fltdata_present_position_longitude': "
                    "80013456, 'td_id_fltdata_ground_speed': 500, 'td_id_fltdata_true_heading': 45, "
                    "'td_id_fltdata_altitude': 30000}")
            << 52.123f << -13.456f << 926.0f << 45.0f << 9144.0f << QDateTime();
        // Unlike v1, coordinates are plain degrees. Date and time come as two separate texts
        // without a zone and have to be joined and read as UTC; read as local time, 10:20:30 would
        // end up five and a half hours too early. 400 knots are 740.8 km/h, 10000 feet are 3048 m.
        QTest::newRow("panasonic v2")
            << u"panasonic-inflight-v2"_qs
            << json("{'current_coordinates': {'latitude': 22.3, 'longitude': 114.2}, 'ground_speed_knots': 400, "
                    "'true_heading_degree': 180, 'altitude_feet': 10000, 'current_utc_date': '2023-06-01', "
                    "'current_utc_time': '10:20:30'}")
            << 22.3f << 114.2f << 740.8f << 180.0f << 3048.0f << utc("2023-06-01T10:20:30Z");
        // The row name and the backend id differ here; the journey row of the same name uses yet
        // another id, mav. Speed and altitude need no conversion.
        QTest::newRow("passengera") << u"ceskedrahy"_qs
                                    << json("{'gpsLat': 50.08, 'gpsLng': 14.43, 'speed': 80, 'altitude': 200}")
                                    << 50.08f << 14.43f << 80.0f << unknown << 200.0f << QDateTime();
        // The speed is in metres per second, 50 × 3.6 = 180 km/h, whereas the altitude is already
        // in metres.
        QTest::newRow("sncf") << u"sncf-tgv"_qs
                              << json("{'latitude': 48.84, 'longitude': 2.37, 'heading': 10, 'altitude': 35, "
                                      "'speed': 50}")
                              << 48.84f << 2.37f << 180.0f << 10.0f << 35.0f << QDateTime();
    }

    // Runs once per row of position_data(). A failed check returns from the slot, so the fields
    // after it aren't reported for that row.
    void position()
    {
        QFETCH(QString, id);
        QFETCH(QJsonValue, response);
        // The pattern matches a warning with any text in it, so a script that complains but still
        // returns the right values fails. It is set before the backend is loaded to cover loading
        // too, and has to be set in each slot because Qt drops it when a test function ends.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));

        const auto b = restBackend(id);
        // Stops the row for an id without a backend, before the pointer is used.
        QVERIFY(b);
        // The answer is handed over already parsed, in the form that json() built from the row.
        const auto pos = b->parsePositionData(response);
        QFETCH(float, latitude);
        // The message gives the actual value, as QVERIFY2 would otherwise print just the failed
        // expression; the expected one has to be looked up in the row.
        QVERIFY2(sameFloat(pos.latitude, latitude), qPrintable(QString::number(pos.latitude)));
        QFETCH(float, longitude);
        QVERIFY2(sameFloat(pos.longitude, longitude), qPrintable(QString::number(pos.longitude)));
        QFETCH(float, speed);
        QVERIFY2(sameFloat(pos.speed, speed), qPrintable(QString::number(pos.speed)));
        QFETCH(float, heading);
        QVERIFY2(sameFloat(pos.heading, heading), qPrintable(QString::number(pos.heading)));
        QFETCH(float, altitude);
        QVERIFY2(sameFloat(pos.altitude, altitude), qPrintable(QString::number(pos.altitude)));
        QFETCH(QDateTime, timestamp);
        // QDateTime compares moments, so a timestamp in another zone passes if it means the same
        // instant. Two invalid ones count as equal, which covers the rows without a time.
        QCOMPARE(pos.timestamp, timestamp);
    }

    // Rows for journey(). Where the stop has coordinates or a named zone, a time is expected as an
    // object and its path ends in /value; otherwise the time itself is plain text. Derived values
    // in the lufthansa row: departure is 01:10 minus 02:35 elapsed, so 22:35 the day before;
    // arrival is 21:30 plus 05:50 remaining, so 03:20 the next day; the distance is 4000 nautical
    // miles × 1852 = 7408000 m.
    void journey_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QJsonValue>("response");
        // Counts the stops between the two ends, so three stops in an answer give 1. Cancelled
        // stops count as well.
        QTest::addColumn<int>("intermediateStops");
        // A selection of fields, not the complete section: what a row doesn't list isn't compared.
        QTest::addColumn<Checks>("checks");

        // times in ms since the epoch; the second stop is cancelled
        QTest::newRow("ice")
            << u"deutschebahn-ice"_qs
            << json("{'trip': {'trainType': 'ICE', 'vzn': '123', 'totalDistance': 180000, 'stopInfo': "
                    "{'finalStationName': 'Köln Hbf'}, 'stops': ["
                    "{'station': {'evaNr': '8000105_00', 'name': 'Frankfurt(Main)Hbf', 'geocoordinates': "
                    "{'latitude': 50.107, 'longitude': 8.663}}, 'timetable': {'scheduledArrivalTime': null, "
                    "'actualArrivalTime': null, 'scheduledDepartureTime': 1604148180000, 'actualDepartureTime': "
                    "1604148300000}, 'track': {'scheduled': '7', 'actual': '8'}, 'info': {'status': 0, "
                    "'distanceFromStart': 0}, 'delayReasons': null},"
                    "{'station': {'evaNr': '8000667_00', 'name': 'Montabaur', 'geocoordinates': {'latitude': 50.44, "
                    "'longitude': 7.83}}, 'timetable': {'scheduledArrivalTime': 1604150000000, "
                    "'actualArrivalTime': null, 'scheduledDepartureTime': 1604150060000, 'actualDepartureTime': "
                    "null}, 'track': {'scheduled': '1', 'actual': '1'}, 'info': {'status': 1, "
                    "'distanceFromStart': 0}, 'delayReasons': [{'code': '1', 'text': 'Reparatur am Zug'}]},"
                    "{'station': {'evaNr': '8000207_00', 'name': 'Köln Hbf', 'geocoordinates': {'latitude': 50.943, "
                    "'longitude': 6.959}}, 'timetable': {'scheduledArrivalTime': 1604151720000, "
                    "'actualArrivalTime': 1604152080000, 'scheduledDepartureTime': null, 'actualDepartureTime': "
                    "null}, 'track': {'scheduled': '5', 'actual': '5'}, 'info': {'status': 0, "
                    "'distanceFromStart': 180000}, 'delayReasons': null}]}}")
            << 1
            << Checks {{u"route/line/name"_qs, u"ICE 123"_qs},
                       {u"route/line/mode"_qs, u"LongDistanceTrain"_qs},
                       {u"route/direction"_qs, u"Köln Hbf"_qs},
                       {u"distance"_qs, 180000},
                       {u"from/name"_qs, u"Frankfurt(Main)Hbf"_qs},
                       {u"from/type"_qs, u"Stop"_qs},
                       {u"from/identifier/ibnr"_qs, u"8000105"_qs},
                       {u"from/latitude"_qs, 50.107},
                       {u"scheduledDepartureTime/value"_qs, u"2020-10-31T13:43:00+01:00"_qs},
                       {u"expectedDepartureTime/value"_qs, u"2020-10-31T13:45:00+01:00"_qs},
                       {u"scheduledDeparturePlatform"_qs, u"7"_qs},
                       {u"expectedDeparturePlatform"_qs, u"8"_qs},
                       {u"intermediateStops/0/stopPoint/name"_qs, u"Montabaur"_qs},
                       {u"intermediateStops/0/disruptionEffect"_qs, u"NoService"_qs},
                       {u"intermediateStops/0/notes/0"_qs, u"Reparatur am Zug"_qs},
                       {u"to/name"_qs, u"Köln Hbf"_qs},
                       {u"scheduledArrivalTime/value"_qs, u"2020-10-31T14:42:00+01:00"_qs},
                       {u"expectedArrivalTime/value"_qs, u"2020-10-31T14:48:00+01:00"_qs},
                       {u"scheduledArrivalPlatform"_qs, u"5"_qs}};

        // Covers the alternatives of this format. A stop is cancelled either by the status
        // "Canceled" or by a canceled flag, and both must give NoService. A reason uses textShort
        // if present, else text; a general notice prefers captionHtml to caption. Düren has no
        // position and therefore no zone, so its arrival is plain text without /value, while both
        // ends have one.
        QTest::newRow("zugportal")
            << u"deutschebahn-zugportal"_qs
            << json("{'name': 'RE 1', 'type': 'REGIONAL_TRAIN', 'stops': ["
                    "{'station': {'name': 'Aachen Hbf', 'evaNo': '8000001', 'position': {'latitude': 50.7678, "
                    "'longitude': 6.0914}}, 'track': {'target': '3', 'prediction': '4'}, 'departureTime': "
                    "{'target': '2023-06-01T10:00:00+02:00', 'predicted': '2023-06-01T10:02:00+02:00'}},"
                    "{'station': {'name': 'Düren', 'evaNo': '8000084'}, 'status': 'Canceled', 'arrivalTime': "
                    "{'target': '2023-06-01T10:20:00+02:00'}, 'departureTime': {'target': "
                    "'2023-06-01T10:21:00+02:00'}, 'messages': [{'type': 'CUSTOMER_REASON', 'textShort': "
                    "'Streckensperrung', 'text': 'Eine lange Erklärung'}, {'type': 'OTHER', 'text': 'nicht das'}]},"
                    "{'station': {'name': 'Horrem', 'evaNo': '8000163'}, 'canceled': true, 'messages': "
                    "[{'type': 'CUSTOMER_REASON', 'text': 'Nur lang'}]},"
                    "{'station': {'name': 'Köln Hbf', 'evaNo': '8000207', 'position': {'latitude': 50.943, "
                    "'longitude': 6.959}}, 'arrivalTime': {'target': '2023-06-01T10:50:00+02:00'}}],"
                    "'hims': [{'caption': 'Bauarbeiten', 'captionHtml': '<b>Bauarbeiten</b>'}, {'caption': "
                    "'Nur Text'}]}")
            << 2
            << Checks {{u"route/line/name"_qs, u"RE 1"_qs},
                       {u"route/line/mode"_qs, u"Train"_qs},
                       {u"notes/0"_qs, u"<b>Bauarbeiten</b>"_qs},
                       {u"notes/1"_qs, u"Nur Text"_qs},
                       {u"from/name"_qs, u"Aachen Hbf"_qs},
                       {u"from/identifier/ibnr"_qs, u"8000001"_qs},
                       {u"from/longitude"_qs, 6.0914},
                       {u"scheduledDeparturePlatform"_qs, u"3"_qs},
                       {u"expectedDeparturePlatform"_qs, u"4"_qs},
                       {u"scheduledDepartureTime/value"_qs, u"2023-06-01T10:00:00+02:00"_qs},
                       {u"expectedDepartureTime/value"_qs, u"2023-06-01T10:02:00+02:00"_qs},
                       {u"intermediateStops/0/disruptionEffect"_qs, u"NoService"_qs},
                       {u"intermediateStops/0/notes/0"_qs, u"Streckensperrung"_qs},
                       {u"intermediateStops/0/scheduledArrivalTime"_qs, u"2023-06-01T10:20:00+02:00"_qs},
                       {u"intermediateStops/1/stopPoint/name"_qs, u"Horrem"_qs},
                       {u"intermediateStops/1/disruptionEffect"_qs, u"NoService"_qs},
                       {u"intermediateStops/1/notes/0"_qs, u"Nur lang"_qs},
                       {u"to/identifier/ibnr"_qs, u"8000207"_qs},
                       {u"scheduledArrivalTime/value"_qs, u"2023-06-01T10:50:00+02:00"_qs}};
        // The smallest journey: two stops, hence no intermediate ones, and no times, tracks or
        // notices at all. It also covers the second train type, which maps to RapidTransit instead
        // of Train.
        QTest::newRow("zugportal city train")
            << u"deutschebahn-zugportal"_qs
            << json("{'name': 'S 11', 'type': 'CITY_TRAIN', 'stops': [{'station': {'name': 'A', 'evaNo': '1'}}, "
                    "{'station': {'name': 'B', 'evaNo': '2'}}]}")
            << 0 << Checks {{u"route/line/mode"_qs, u"RapidTransit"_qs}, {u"to/name"_qs, u"B"_qs}};

        // The first entry of the name list is used, Zürich HB rather than its English form. The
        // zone is named in the answer itself, so it doesn't depend on coordinates, which are
        // absent. The single platform field counts as departure platform at the first stop and as
        // arrival platform at the last.
        QTest::newRow("gomedia")
            << u"sbb"_qs
            << json("{'journey': {'calling_points': ["
                    "{'display_name': {'values': ['Zürich HB', 'Zurich main station']}, 'calling_point': {'id': "
                    "{'id': '8503000'}, 'timezone': 'Europe/Zurich', 'departure_times': {'scheduled_time': "
                    "'2023-06-01T08:02:00+02:00', 'actual_time': '2023-06-01T08:03:00+02:00'}, 'platform': '31'}},"
                    "{'display_name': {'values': ['Bern']}, 'calling_point': {'id': {'id': '8507000'}, 'timezone': "
                    "'Europe/Zurich', 'arrival_times': {'scheduled_time': '2023-06-01T08:58:00+02:00', "
                    "'actual_time': '2023-06-01T09:01:00+02:00'}, 'platform': '6'}}]}}")
            << 0
            << Checks {{u"from/name"_qs, u"Zürich HB"_qs},
                       {u"from/identifier/uic"_qs, u"8503000"_qs},
                       {u"from/timezone"_qs, u"Europe/Zurich"_qs},
                       {u"scheduledDepartureTime/value"_qs, u"2023-06-01T08:02:00+02:00"_qs},
                       {u"expectedDepartureTime/value"_qs, u"2023-06-01T08:03:00+02:00"_qs},
                       {u"scheduledDeparturePlatform"_qs, u"31"_qs},
                       {u"to/name"_qs, u"Bern"_qs},
                       {u"expectedArrivalTime/value"_qs, u"2023-06-01T09:01:00+02:00"_qs},
                       {u"scheduledArrivalPlatform"_qs, u"6"_qs}};

        // local times at the airports, shifted by durations, across midnight
        QTest::newRow("lufthansa")
            << u"lufthansa"_qs
            << json("{'flightNumber': 'LH400', 'orig': {'code': 'FRA', 'lat': 50.03, 'lon': 8.57, 'localTime': "
                    "'2023-06-01T01:10:00'}, 'dest': {'code': 'JFK', 'lat': 40.64, 'lon': -73.78, 'localTime': "
                    "'2023-05-31T21:30:00', 'localTimeAtArrival': '2023-06-01T01:10:00'}, 'distDest': 4000, "
                    "'elapsedFlightTime': '02:35', 'timeDest': '05:50'}")
            << 0
            << Checks {{u"route/line/name"_qs, u"LH400"_qs},
                       {u"route/line/mode"_qs, u"Air"_qs},
                       {u"from/name"_qs, u"FRA"_qs},
                       {u"from/identifier/iata"_qs, u"FRA"_qs},
                       {u"to/identifier/iata"_qs, u"JFK"_qs},
                       {u"to/longitude"_qs, -73.78},
                       {u"distance"_qs, 7408000},
                       {u"expectedDepartureTime/value"_qs, u"2023-05-31T22:35:00+02:00"_qs},
                       {u"expectedArrivalTime/value"_qs, u"2023-06-01T03:20:00-04:00"_qs},
                       {u"scheduledArrivalTime/value"_qs, u"2023-06-01T01:10:00-04:00"_qs}};

        // wall-clock times of the day on the date of the latest status; no coordinates, so no zone
        QTest::newRow("oebb")
            << u"oebb"_qs
            << json("{'trainType': 'RJX', 'lineNumber': '860', 'latestStatus': {'dateTime': "
                    "'2023-06-01T10:15:00'}, 'stations': ["
                    "{'name': {'de': 'Wien Hbf'}, 'id': '8103000', 'departure': {'scheduled': '10:30', 'forecast': "
                    "'10:32'}, 'track': '8'},"
                    "{'name': {'de': 'St. Pölten Hbf'}, 'id': '8100008', 'arrival': {'scheduled': '10:55', "
                    "'forecast': '10:57'}, 'departure': {'scheduled': '10:57', 'forecast': '10:59'}},"
                    "{'name': {'de': 'Linz Hbf'}, 'id': '8100013', 'arrival': {'scheduled': '11:45'}}]}")
            << 1
            << Checks {{u"route/line/name"_qs, u"RJX 860"_qs},
                       {u"route/line/mode"_qs, u"LongDistanceTrain"_qs},
                       {u"from/name"_qs, u"Wien Hbf"_qs},
                       {u"from/identifier/ibnr"_qs, u"8103000"_qs},
                       {u"scheduledDepartureTime"_qs, u"2023-06-01T10:30:00"_qs},
                       {u"expectedDepartureTime"_qs, u"2023-06-01T10:32:00"_qs},
                       {u"expectedDeparturePlatform"_qs, u"8"_qs},
                       {u"intermediateStops/0/stopPoint/name"_qs, u"St. Pölten Hbf"_qs},
                       {u"intermediateStops/0/expectedArrivalTime"_qs, u"2023-06-01T10:57:00"_qs},
                       {u"intermediateStops/0/scheduledDepartureTime"_qs, u"2023-06-01T10:57:00"_qs},
                       {u"to/name"_qs, u"Linz Hbf"_qs},
                       {u"scheduledArrivalTime"_qs, u"2023-06-01T11:45:00"_qs}};

        // The distance is what has been flown plus what remains, (1200 + 4000) × 1852 = 9630400 m;
        // using the 1000 from the origin instead would give 9260000. The baggage ids supply the
        // IATA code and the name, the plain ids the ICAO code. Coordinates are in thousandths of a
        // degree, as in the position answer.
        QTest::newRow("panasonic v1")
            << u"panasonic-inflight-v1"_qs
            << json("{'td_id_fltdata_flight_number': 'NH203', 'td_id_fltdata_departure_baggage_id': 'HND', "
                    "'td_id_fltdata_departure_id': 'RJTT', 'td_id_fltdata_departure_latitude': 35553, "
                    "'td_id_fltdata_departure_longitude': 139781, 'td_id_fltdata_destination_baggage_id': 'FRA', "
                    "'td_id_fltdata_destination_id': 'EDDF', 'td_id_fltdata_destination_latitude': 50033, "
                    "'td_id_fltdata_destination_longitude': 8570, 'td_id_fltdata_distance_from_origin': 1000, "
                    "'td_id_fltdata_distance_traveled': 1200, 'td_id_fltdata_distance_to_destination': 4000}")
            << 0
            << Checks {{u"route/line/name"_qs, u"NH203"_qs},
                       {u"route/line/mode"_qs, u"Air"_qs},
                       {u"from/name"_qs, u"HND"_qs},
                       {u"from/identifier/iata"_qs, u"HND"_qs},
                       {u"from/identifier/icao"_qs, u"RJTT"_qs},
                       {u"from/latitude"_qs, 35.553},
                       {u"from/longitude"_qs, 139.781},
                       {u"to/identifier/icao"_qs, u"EDDF"_qs},
                       {u"to/latitude"_qs, 50.033},
                       {u"distance"_qs, 9630400}};

        // the arrival is a UTC time of day on the current UTC date
        QTest::newRow("panasonic v2")
            << u"panasonic-inflight-v2"_qs
            << json("{'flight_number': 'CX289', 'departure_iata': 'HKG', 'departure_icao': 'VHHH', "
                    "'departure_coordinates': {'latitude': 22.31, 'longitude': 113.91}, 'destination_iata': 'FRA', "
                    "'destination_icao': 'EDDF', 'destination_coordinates': {'latitude': 50.03, 'longitude': 8.57}, "
                    "'distance_from_departure_nautical_miles': 2100, 'distance_to_destination_nautical_miles': 3000, "
                    "'takeoff_time_utc': '2023-06-01T15:10:00Z', 'current_utc_date': '2023-06-01', "
                    "'estimated_arrival_time_utc': '22:05'}")
            << 0
            << Checks {{u"route/line/name"_qs, u"CX289"_qs},
                       {u"from/identifier/iata"_qs, u"HKG"_qs},
                       {u"from/identifier/icao"_qs, u"VHHH"_qs},
                       {u"to/name"_qs, u"FRA"_qs},
                       {u"to/longitude"_qs, 8.57},
                       {u"distance"_qs, 9445200},
                       {u"expectedDepartureTime/value"_qs, u"2023-06-01T23:10:00+08:00"_qs},
                       {u"expectedArrivalTime/value"_qs, u"2023-06-02T00:05:00+02:00"_qs}};

        // The answer has no train type, yet EC 172 must come out as a long-distance train. It
        // doesn't name a zone either: Europe/Prague has to be found although the input offers just
        // coordinates and offsets. The city's name becomes the locality, separate from the station
        // name.
        QTest::newRow("passengera")
            << u"mav"_qs
            << json("{'name': 'EC 172', 'connexionTimes': ["
                    "{'station': {'name': 'Praha hl.n.', 'gpsLat': 50.083, 'gpsLng': 14.435, 'city': {'name': "
                    "'Praha'}}, 'timeDeparture': '2023-06-01T10:00:00+02:00'},"
                    "{'station': {'name': 'Pardubice hl.n.', 'gpsLat': 50.032, 'gpsLng': 15.757, 'city': {'name': "
                    "'Pardubice'}}, 'timeArrival': '2023-06-01T10:58:00+02:00', 'timeDeparture': "
                    "'2023-06-01T11:00:00+02:00'},"
                    "{'station': {'name': 'Brno hl.n.', 'gpsLat': 49.191, 'gpsLng': 16.613, 'city': {'name': "
                    "'Brno'}}, 'timeArrival': '2023-06-01T12:40:00+02:00'}]}")
            << 1
            << Checks {{u"route/line/name"_qs, u"EC 172"_qs},
                       {u"route/line/mode"_qs, u"LongDistanceTrain"_qs},
                       {u"from/name"_qs, u"Praha hl.n."_qs},
                       {u"from/locality"_qs, u"Praha"_qs},
                       {u"from/latitude"_qs, 50.083},
                       {u"scheduledDepartureTime/value"_qs, u"2023-06-01T10:00:00+02:00"_qs},
                       {u"scheduledDepartureTime/timezone"_qs, u"Europe/Prague"_qs},
                       {u"intermediateStops/0/stopPoint/locality"_qs, u"Pardubice"_qs},
                       {u"intermediateStops/0/scheduledArrivalTime/value"_qs, u"2023-06-01T10:58:00+02:00"_qs},
                       {u"to/name"_qs, u"Brno hl.n."_qs},
                       {u"scheduledArrivalTime/value"_qs, u"2023-06-01T12:40:00+02:00"_qs}};

        // the terminus has departure times only, which become its arrival
        QTest::newRow("sncf")
            << u"sncf-tgv"_qs
            << json("{'carrier': 'TGV INOUI', 'number': '6201', 'stops': ["
                    "{'label': 'Paris Gare de Lyon', 'coordinates': {'latitude': 48.844, 'longitude': 2.374}, "
                    "'code': '87686006', 'theoricDate': '2023-06-01T08:00:00+02:00', 'realDate': "
                    "'2023-06-01T08:05:00+02:00'},"
                    "{'label': 'Lyon Part Dieu', 'coordinates': {'latitude': 45.760, 'longitude': 4.859}, 'code': "
                    "'87723197', 'theoricDate': '2023-06-01T10:00:00+02:00', 'realDate': "
                    "'2023-06-01T10:07:00+02:00'}]}")
            << 0
            << Checks {{u"route/line/name"_qs, u"TGV INOUI 6201"_qs},
                       {u"from/name"_qs, u"Paris Gare de Lyon"_qs},
                       {u"from/identifier/sncf"_qs, u"87686006"_qs},
                       {u"expectedDepartureTime/value"_qs, u"2023-06-01T08:05:00+02:00"_qs},
                       {u"to/name"_qs, u"Lyon Part Dieu"_qs},
                       {u"to/identifier/sncf"_qs, u"87723197"_qs},
                       {u"scheduledArrivalTime/value"_qs, u"2023-06-01T10:00:00+02:00"_qs},
                       {u"expectedArrivalTime/value"_qs, u"2023-06-01T10:07:00+02:00"_qs}};

        // 12-hour times: 12 AM is midnight, 12 PM noon; the wall-clock time is kept whatever the device's zone
        QTest::newRow("united")
            << u"united"_qs
            << json("{'flifo': {'flightNumber': 'UA900', 'originAirportCode': 'SFO', 'originCity': 'San Francisco', "
                    "'destinationAirportCode': 'FRA', 'destinationCity': 'Frankfurt', "
                    "'scheduledDepartureTimeLocal': 'Sunday, 31 December 2023 12:05 AM', "
                    "'actualDepartureTimeLocal': '31 December 2023 12:40 PM', "
                    "'scheduledArrivalTimeLocal': '1 January 2024 9:15 PM', "
                    "'estimatedArrivalTimeLocal': '1 January 2024 11:59 AM', 'departureGate': 'G94', "
                    "'arrivalGate': 'Z25'}}")
            << 0
            << Checks {{u"route/line/name"_qs, u"UA900"_qs},
                       {u"route/line/mode"_qs, u"Air"_qs},
                       {u"from/name"_qs, u"San Francisco"_qs},
                       {u"from/identifier/iata"_qs, u"SFO"_qs},
                       {u"to/name"_qs, u"Frankfurt"_qs},
                       {u"to/identifier/iata"_qs, u"FRA"_qs},
                       {u"scheduledDepartureTime"_qs, u"2023-12-31T00:05:00"_qs},
                       {u"expectedDepartureTime"_qs, u"2023-12-31T12:40:00"_qs},
                       {u"scheduledArrivalTime"_qs, u"2024-01-01T21:15:00"_qs},
                       {u"expectedArrivalTime"_qs, u"2024-01-01T11:59:00"_qs},
                       {u"scheduledDeparturePlatform"_qs, u"G94"_qs},
                       {u"scheduledArrivalPlatform"_qs, u"Z25"_qs}};
    }

    // Runs once per row of journey_data(). The structure is checked first, on the objects, and the
    // listed fields afterwards, on their JSON form.
    void journey()
    {
        QFETCH(QString, id);
        QFETCH(QJsonValue, response);
        QFETCH(int, intermediateStops);
        QFETCH(Checks, checks);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));

        const auto b = restBackend(id);
        QVERIFY(b);
        const auto journey = b->parseJourneyData(response);
        // An empty result ends the row here, which front() below relies on.
        QCOMPARE(journey.sections().size(), 1u);
        const auto &section = journey.sections().front();
        QCOMPARE(section.mode(), JourneySection::PublicTransport);
        // The cast gives both sides the type of the column, which is int.
        QCOMPARE(int(section.intermediateStops().size()), intermediateStops);
        // Checks the type of each stop, which the rows themselves test only for the departure in
        // the ice row. With no intermediate stops the loop does nothing.
        for (const auto &stop : section.intermediateStops()) {
            QCOMPARE(stop.stopPoint().type(), Location::Stop);
        }

        // Going through JSON lets a row name any nested field by a text path, and makes offset and
        // zone of a time visible as text instead of just the moment.
        const auto obj = JourneySection::toJson(section);
        for (const auto &check : checks) {
            // An empty text means a match. The first difference ends the row, so later checks in
            // the list may still be wrong when one is reported.
            const auto error = mismatch(jsonAt(obj, check.path), check.expected);
            // The path is put in front because the checks share this line and the failure location
            // alone wouldn't tell them apart.
            QVERIFY2(error.isEmpty(), qPrintable(check.path + QLatin1String(": ") + error));
        }
    }
};

// The expected local times in the rows use offsets from -04:00 to +08:00, but none uses +05:30.
// The ice departure at 12:43 UTC, for example, is expected as 13:43+01:00 and would read 18:13 in
// the zone set here. Changing the zone also requires changing the offset in initTestCase().
VELMORA_ONBOARD_TEST_MAIN_IN_ZONE(OnboardScriptsTest, "Asia/Kolkata")

#include "tst_onboardscripts.moc"
