/*
 * Loads JSON fixtures from the Qt resources, turns them into model objects and back, and compares
 * the result with the input. The comparison walks both JSON trees together and stops at the first
 * mismatch, so a failure names one place instead of printing two long documents. Two more tests
 * look at single values in the objects read. A fixture that cannot be loaded comes back as an
 * empty array, which is why the tests check for content or size before they go on.
 */
#include "testmain.h"

#include <journey.h>
#include <journeysection.h>
#include <stopover.h>

#include <QFile>
#include <QJsonDocument>

using namespace Velmora;
using namespace Qt::StringLiterals;

namespace {

// Does not fail the test itself: an open error returns an empty array at once, and after a parse
// error the document is null, so array() is empty too. The same happens when the top level is an
// object.
QJsonArray readFixture(const QString &name)
{
    QFile f(u":/journeyjson/"_s + name);
    if (!f.open(QFile::ReadOnly)) {
        qWarning() << "cannot open fixture" << name;
        return {};
    }
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "fixture" << name << "is not JSON:" << error.errorString();
    }
    return doc.array();
}

QString compactText(const QJsonValue &value)
{
    if (value.isObject()) {
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    if (value.isArray()) {
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    }
    // Told apart from JSON null, so that a missing key or element is readable in the message.
    if (value.isUndefined()) {
        return u"(missing)"_s;
    }
    // QJsonDocument takes only an object or an array at the top, so a plain value is wrapped: 5 is
    // shown as [5].
    return QString::fromUtf8(QJsonDocument(QJsonArray({value})).toJson(QJsonDocument::Compact));
}

// The JSON pointer of the first difference between two values, with both sides, or an empty string.
QString firstDifference(const QJsonValue &expected, const QJsonValue &actual, const QString &path = {})
{
    // Also finds keys that exist on one side only, because value() gives Undefined for an absent
    // key and that type matches no present value.
    if (expected.type() != actual.type()) {
        return path + u": expected "_s + compactText(expected) + u", got "_s + compactText(actual);
    }
    if (expected.isObject()) {
        const auto e = expected.toObject();
        const auto a = actual.toObject();
        // Keys of both sides are joined so that one added by the writer is noticed as well as one
        // it dropped.
        auto keys = e.keys() + a.keys();
        keys.removeDuplicates();
        keys.sort();
        for (const auto &key : keys) {
            const auto diff = firstDifference(e.value(key), a.value(key), path + u'/' + key);
            if (!diff.isEmpty()) {
                return diff;
            }
        }
        return {};
    }
    if (expected.isArray()) {
        const auto e = expected.toArray();
        const auto a = actual.toArray();
        // Runs to the longer length: with 2 and 3 elements, index 2 compares Undefined with the
        // third element and reports /2.
        for (qsizetype i = 0; i < std::max(e.size(), a.size()); ++i) {
            const auto diff = firstDifference(i < e.size() ? e.at(i) : QJsonValue(QJsonValue::Undefined),
                                              i < a.size() ? a.at(i) : QJsonValue(QJsonValue::Undefined),
                                              path + u'/' + QString::number(i));
            if (!diff.isEmpty()) {
                return diff;
            }
        }
        return {};
    }
    if (expected != actual) {
        return path + u": expected "_s + compactText(expected) + u", got "_s + compactText(actual);
    }
    return {};
}

} // namespace

// Journeys and stopovers as the response cache stores them: read and written back, nothing may change.
class JourneyJsonTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testRoundTrip_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("journeys") << u"journeys.json"_s;
        QTest::newRow("stopovers") << u"stopovers.json"_s;
    }

    void testRoundTrip()
    {
        QFETCH(QString, fixture);
        const auto input = readFixture(fixture);
        // Without this check, a fixture that failed to load would go round as empty against empty
        // and pass.
        QVERIFY(!input.isEmpty());

        const auto output = fixture.startsWith(u"journeys") ? Journey::toJson(Journey::fromJson(input))
                                                            : Stopover::toJson(Stopover::fromJson(input));
        const auto diff = firstDifference(input, output);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QCOMPARE(QJsonDocument(output), QJsonDocument(input));
    }

    // What was read is what the fixture says, not only something that writes the same again.
    void testJourneysRead()
    {
        const auto journeys = Journey::fromJson(readFixture(u"journeys.json"_s));
        QCOMPARE(journeys.size(), 3u);

        const auto &berlin = journeys[0];
        QCOMPARE(berlin.sections().size(), 5u);
        QCOMPARE(berlin.numberOfChanges(), 1);
        QCOMPARE(berlin.scheduledDepartureTime().timeZone().id(), QByteArray("Europe/Berlin"));
        QCOMPARE(berlin.scheduledDepartureTime().time(), QTime(8, 50));
        QCOMPARE(berlin.arrivalDelay(), 2);
        // Duration is in seconds, 51 minutes or 3060, while the delay above is in minutes.
        QCOMPARE(berlin.duration(), 51 * 60);
        const auto &walk = berlin.sections()[0];
        QCOMPARE(walk.path().sections().size(), 3u);
        QCOMPARE(walk.to().identifier(u"ibnr"_s), u"8011160"_s);
        const auto &sBahn = berlin.sections()[1];
        QCOMPARE(sBahn.intermediateStops().size(), 3u);
        QCOMPARE(sBahn.intermediateStops()[2].notes().size(), 1);
        QCOMPARE(sBahn.route().line().color(), QColor(u"#0097d8"_s));
        QCOMPARE(sBahn.loadInformation().size(), 1u);
        QCOMPARE(sBahn.departureVehicleLayout().sections().size(), 2u);
        QCOMPARE(sBahn.features().size(), 2u);
        QCOMPARE(sBahn.departurePlatformLayout().sections().size(), 2u);
        QCOMPARE(sBahn.notes().size(), 2);
        QCOMPARE(berlin.sections()[3].mode(), JourneySection::Waiting);
        QVERIFY(berlin.sections()[4].arrivalPlatformChanged());
        QCOMPARE(berlin.sections()[4].co2Emission(), 294);

        const auto &zurich = journeys[1];
        QCOMPARE(zurich.disruptionEffect(), Disruption::NoService);
        // One journey mixes three forms of time. Each must survive reading, since a time turned
        // into another form would be written back as different text.
        QCOMPARE(zurich.scheduledDepartureTime().timeSpec(), Qt::OffsetFromUTC);
        QCOMPARE(zurich.sections()[1].scheduledDepartureTime().timeSpec(), Qt::UTC);
        QCOMPARE(zurich.sections()[2].scheduledDepartureTime().timeSpec(), Qt::LocalTime);

        const auto &bike = journeys[2];
        QCOMPARE(bike.sections()[0].rentalVehicle().type(), RentalVehicle::Bicycle);
        QCOMPARE(bike.sections()[2].individualTransport().mode(), IndividualTransport::Walk);
        QCOMPARE(bike.sections()[1].route().destination().name(), u"Zingster Str."_s);
    }

    void testStopoversRead()
    {
        const auto stopovers = Stopover::fromJson(readFixture(u"stopovers.json"_s));
        QCOMPARE(stopovers.size(), 3u);
        QVERIFY(stopovers[0].platformChanged());
        QCOMPARE(stopovers[0].departureDelay(), 5);
        QCOMPARE(stopovers[0].vehicleLayout().sections().size(), 3u);
        QCOMPARE(stopovers[0].platformLayout().length(), 420);
        QCOMPARE(stopovers[0].loadInformation().size(), 2u);
        QCOMPARE(stopovers[1].route().line().name(), u"S3"_s);
        QCOMPARE(stopovers[2].disruptionEffect(), Disruption::NoService);
        QVERIFY(!stopovers[2].scheduledDepartureTime().isValid());
    }
};

VELMORA_TEST_MAIN(JourneyJsonTest)

#include "tst_journeyjson.moc"
