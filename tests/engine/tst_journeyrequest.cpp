/*
 * Exercises the request value type of a journey search: default values, clean-up of access and
 * egress modes, cache key, JSON form, properties and per-backend paging contexts. The helpers turn
 * short texts into mode lists and back, so expected results read as plain strings, and build one
 * fixed request that many tests start from. Two kinds of copy behaviour run through the tests.
 * Setters detach a copy from its siblings, while validating and the first read of an unset time
 * write into the record that copies share. Tests therefore often hold a second copy and check
 * which of the two changed.
 */
#include "testmain.h"

#include <abstractbackend.h>
#include <individualtransport.h>
#include <journeyrequest.h>
#include <line.h>
#include <location.h>
#include <pagingcontext.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QTest>

#include <memory>

using namespace Velmora;

namespace {

/** "Mode:Qualifier" items separated by commas, e.g. "Car:None,Bike:Park"; empty gives an empty list. */
std::vector<IndividualTransport> parseModes(const QString &description)
{
    // Key lookup goes through the meta-object, so test texts must use the enumerators' exact
    // spelling. Static, because the description of an enum is the same for every call.
    static const auto modeEnum = QMetaEnum::fromType<IndividualTransport::Mode>();
    static const auto qualifierEnum = QMetaEnum::fromType<IndividualTransport::Qualifier>();
    std::vector<IndividualTransport> result;
    // Skipping empty parts is what makes "" give an empty list. Without it the split would return
    // one empty item, whose lookup fails the assertion below.
    const auto items = description.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const auto &item : items) {
        const auto parts = item.split(QLatin1Char(':'));
        bool modeOk = false;
        bool qualifierOk = false;
        const int mode = modeEnum.keyToValue(parts.at(0).toLatin1().constData(), &modeOk);
        // value(1) gives an empty string when an item has no colon, so "Car" reaches the assertion
        // as a failed qualifier lookup instead of an out-of-range access. at(0) needs no such
        // care, since a split returns at least one part.
        const int qualifier = qualifierEnum.keyToValue(parts.value(1).toLatin1().constData(), &qualifierOk);
        Q_ASSERT(modeOk && qualifierOk);
        result.emplace_back(static_cast<IndividualTransport::Mode>(mode),
                            static_cast<IndividualTransport::Qualifier>(qualifier));
    }
    return result;
}

// Inverse of parseModes: {Bike, Rent} and {Car, Park} become "Bike:Rent,Car:Park", and an empty
// list becomes "". Order and duplicates are kept, so comparing two such texts compares the lists
// element by element, and a failing test prints readable names.
QString describeModes(const std::vector<IndividualTransport> &modes)
{
    static const auto modeEnum = QMetaEnum::fromType<IndividualTransport::Mode>();
    static const auto qualifierEnum = QMetaEnum::fromType<IndividualTransport::Qualifier>();
    QStringList items;
    for (const auto &it : modes) {
        items.push_back(QLatin1String(modeEnum.valueToKey(it.mode())) + QLatin1Char(':') +
                        QLatin1String(qualifierEnum.valueToKey(it.qualifier())));
    }
    return items.join(QLatin1Char(','));
}

// The coordinates are float, not double, and the cache key texts below depend on that precision.
Location makeLocation(float lat, float lon, const QString &name = {})
{
    Location loc;
    loc.setCoordinate(lat, lon);
    loc.setName(name);
    return loc;
}

// Sets no coordinate. Such a location is still enough for a valid request, and it makes the cache
// key take its other form for an end of the journey.
Location namedLocation(const QString &name)
{
    Location loc;
    loc.setName(name);
    return loc;
}

/** Berlin (52.52, 13.405) to Sydney (-33.8688, 151.2093), departing 2024-03-01 08:30:59 UTC. */
JourneyRequest baseRequest()
{
    JourneyRequest req(makeLocation(52.52f, 13.405f, QStringLiteral("Berlin")),
                       makeLocation(-33.8688f, 151.2093f, QStringLiteral("Sydney")));
    // Second 59 is chosen to tell cutting off from rounding: the cache key must hold minute
    // 28488030 (08:30), where rounding would give 28488031.
    req.setDateTime(QDateTime(QDate(2024, 3, 1), QTime(8, 30, 59), Qt::UTC));
    return req;
}

// Gives 40 lowercase hex digits, two for each of the 20 bytes of a SHA-1 digest, which is the form
// cacheKey() returns.
QString sha1Hex(const QString &plain)
{
    return QString::fromLatin1(QCryptographicHash::hash(plain.toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

// Qt Test runs the private slots as tests in declaration order. A slot whose name ends in _data is
// not a test itself: it fills the table for the slot of the same name without the suffix, which
// then runs once per row.
class JourneyRequestTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        JourneyRequest req;
        QCOMPARE(req.dateTimeMode(), JourneyRequest::Departure);
        QCOMPARE(req.modes(), JourneySection::PublicTransport | JourneySection::RentedVehicle);
        // Pins the numeric value of the flags as well as their names, so renumbering the
        // enumerators fails here even though the comparison above would still pass.
        QCOMPARE(static_cast<int>(req.modes()), 17);
        QCOMPARE(req.maximumResults(), 12);
        QVERIFY(req.includeIntermediateStops());
        QVERIFY(!req.includePaths());
        QVERIFY(!req.downloadAssets());
        QCOMPARE(describeModes(req.accessModes()), QStringLiteral("Walk:None"));
        QCOMPARE(describeModes(req.egressModes()), QStringLiteral("Walk:None"));
        QVERIFY(req.lineModes().empty());
        QVERIFY(req.backendIds().isEmpty());
        QVERIFY(req.pagingContexts().empty());
        // A default request has neither end set. The checks below show that one end is not enough
        // and that a name without a coordinate counts as set.
        QVERIFY(!req.isValid());

        const JourneyRequest withEnds(namedLocation(QStringLiteral("A")), namedLocation(QStringLiteral("B")));
        QVERIFY(withEnds.isValid());
        QCOMPARE(withEnds.maximumResults(), 12);
        QVERIFY(!JourneyRequest(namedLocation(QStringLiteral("A")), Location()).isValid());
        QVERIFY(!JourneyRequest(Location(), namedLocation(QStringLiteral("B"))).isValid());
    }

    // Together the rows fix the rules and their order. First, access loses Car:None and every
    // Pickup entry. Then egress loses Car:None and every Dropoff and Park entry. Next, Bike:None
    // in egress is matched to access: appended if access has it and egress lacks it, removed if
    // access lacks it. Last, a list that is empty gets Walk:None.
    void validate_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("egress");
        QTest::addColumn<QString>("expectedAccess");
        QTest::addColumn<QString>("expectedEgress");

        QTest::newRow("default") << "Walk:None"
                                 << "Walk:None"
                                 << "Walk:None"
                                 << "Walk:None";
        // Access keeps Car:Park, since a car can be left at the departure side. The same entry in
        // egress is removed, which empties that list, so walking is filled in.
        QTest::newRow("car without qualifier, park at the end") << "Car:None,Car:Park"
                                                                << "Car:Park"
                                                                << "Car:Park"
                                                                << "Walk:None";
        // The missing bike goes to the end of the egress list, after Walk:None, and does not
        // replace what is there.
        QTest::newRow("bike at the start is needed at the end") << "Bike:None"
                                                                << "Walk:None"
                                                                << "Bike:None"
                                                                << "Walk:None,Bike:None";
        QTest::newRow("bike only at the end is dropped") << "Walk:None"
                                                         << "Bike:None"
                                                         << "Walk:None"
                                                         << "Walk:None";
        // Only Bike:None in access counts as bringing a bike along. Bike:Rent does not, so both
        // Bike:None entries go from egress, not just the first.
        QTest::newRow("every plain bike at the end is dropped") << "Bike:Rent"
                                                                << "Bike:None,Walk:None,Bike:None"
                                                                << "Bike:Rent"
                                                                << "Walk:None";
        QTest::newRow("bike at both ends stays") << "Bike:None,Walk:None"
                                                 << "Bike:None"
                                                 << "Bike:None,Walk:None"
                                                 << "Bike:None";
        QTest::newRow("pick-up at the start, any mode") << "Car:Pickup,Bike:Pickup,Walk:None,Car:Dropoff"
                                                        << "Walk:None"
                                                        << "Walk:None,Car:Dropoff"
                                                        << "Walk:None";
        // Park and Dropoff go whatever the mode, even Walk:Park. Rent and Pickup stay, so Pickup
        // is barred only in access and Dropoff only in egress.
        QTest::newRow("drop-off and park at the end, any mode") << "Walk:None"
                                                                << "Car:Dropoff,Bike:Park,Car:Rent,Car:Pickup,Walk:Park"
                                                                << "Walk:None"
                                                                << "Car:Rent,Car:Pickup";
        QTest::newRow("car without qualifier at the end") << "Walk:None"
                                                          << "Car:None"
                                                          << "Walk:None"
                                                          << "Walk:None";
        QTest::newRow("kept entries keep their order") << "Bike:Park,Car:None,Car:Park,Walk:None"
                                                       << "Walk:None,Car:Rent"
                                                       << "Bike:Park,Car:Park,Walk:None"
                                                       << "Walk:None,Car:Rent";
        QTest::newRow("empty lists get walking") << ""
                                                 << ""
                                                 << "Walk:None"
                                                 << "Walk:None";
        // Egress is empty once Car:Dropoff is gone, then receives Bike:None from the bike step.
        // Walking is filled in only after that, so the result is "Bike:None" and not
        // "Walk:None,Bike:None".
        QTest::newRow("bike added to an egress list emptied by step two") << "Bike:None,Car:Pickup"
                                                                          << "Car:Dropoff"
                                                                          << "Bike:None"
                                                                          << "Bike:None";
        // Dropping Car:None leaves access empty. It holds no bike, so Bike:None is dropped from
        // egress too, and both lists end up with the walking fallback.
        QTest::newRow("bike test sees the access list before walking is added") << "Car:None"
                                                                                << "Bike:None"
                                                                                << "Walk:None"
                                                                                << "Walk:None";
    }

    void validate()
    {
        QFETCH(QString, access);
        QFETCH(QString, egress);
        QFETCH(QString, expectedAccess);
        QFETCH(QString, expectedEgress);

        JourneyRequest req;
        req.setAccessModes(parseModes(access));
        req.setEgressModes(parseModes(egress));
        // Changes the request in place. The results are read back through the getters rather than
        // from a return value.
        req.validate();
        QCOMPARE(describeModes(req.accessModes()), expectedAccess);
        QCOMPARE(describeModes(req.egressModes()), expectedEgress);

        // Idempotent: the Manager may validate a follow-up request that was validated before.
        req.validate();
        QCOMPARE(describeModes(req.accessModes()), expectedAccess);
        QCOMPARE(describeModes(req.egressModes()), expectedEgress);
    }

    void validateWorksOnTheSharedRecord()
    {
        JourneyRequest original;
        original.setAccessModes(parseModes(QStringLiteral("Car:None")));
        original.setEgressModes(parseModes(QStringLiteral("Car:Park")));

        const JourneyRequest copy = original;
        // Callable on a const object, and it does not detach: the lists of the original change
        // too. Car:None goes from access and Car:Park from egress, leaving walking in both.
        copy.validate();
        QCOMPARE(describeModes(original.accessModes()), QStringLiteral("Walk:None"));
        QCOMPARE(describeModes(original.egressModes()), QStringLiteral("Walk:None"));

        // Once detached, the copies are independent again.
        JourneyRequest detached = original;
        // This setter separates the two records. Both then get Car:None, but only one is
        // validated, so a record still shared would show up as Walk:None in the original. The
        // count of 12 checks that the 3 did not leak across either.
        detached.setMaximumResults(3);
        detached.setAccessModes(parseModes(QStringLiteral("Car:None")));
        original.setAccessModes(parseModes(QStringLiteral("Car:None")));
        detached.validate();
        QCOMPARE(describeModes(detached.accessModes()), QStringLiteral("Walk:None"));
        QCOMPARE(describeModes(original.accessModes()), QStringLiteral("Car:None"));
        QCOMPARE(original.maximumResults(), 12);
    }

    // An unset time is taken from the clock at the first read and then kept, even when the read
    // goes through a const copy.
    void dateTimeStoredOnFirstRead()
    {
        JourneyRequest req;
        const JourneyRequest copy = req;
        const auto before = QDateTime::currentDateTime();
        const auto dt = copy.dateTime();
        const auto after = QDateTime::currentDateTime();
        QVERIFY(dt.isValid());
        // The two clock readings bracket the stored one. This also requires that the time keeps
        // its milliseconds, since a value cut to whole seconds would usually lie before the first
        // reading.
        QVERIFY(before <= dt && dt <= after);

        // Stored in the shared record: the original sees the same instant, later reads do not move.
        QTest::qWait(5);
        QCOMPARE(req.dateTime(), dt);
        QCOMPARE(copy.dateTime(), dt);

        const auto fixed = QDateTime(QDate(2024, 1, 1), QTime(12, 0), Qt::UTC);
        // An explicit set detaches, unlike the implicit fill-in above, so the copy keeps the
        // instant it read.
        req.setDateTime(fixed);
        QCOMPARE(req.dateTime(), fixed);
        QCOMPARE(copy.dateTime(), dt);
    }

    // Each of the two setters changes both the time and the mode. The second call shows that a
    // departure time switches an arrival request back.
    void departureAndArrivalTime()
    {
        const auto t = QDateTime(QDate(2024, 3, 1), QTime(8, 0), Qt::UTC);
        JourneyRequest req = baseRequest();
        req.setArrivalTime(t);
        QCOMPARE(req.dateTimeMode(), JourneyRequest::Arrival);
        QCOMPARE(req.dateTime(), t);
        req.setDepartureTime(t.addSecs(60));
        QCOMPARE(req.dateTimeMode(), JourneyRequest::Departure);
        QCOMPARE(req.dateTime(), t.addSecs(60));
    }

    void cacheKey_data()
    {
        QTest::addColumn<JourneyRequest>("request");
        QTest::addColumn<QString>("plain");

        // Starts with whole minutes since the Unix epoch: 19783 days * 1440 + 510 = 28488030. Then
        // come both ends as latitude x longitude in millionths of a degree. Longitude 151.2093
        // appears as 151209312, not 151209300, because of single precision: floats of that size
        // are 16 apart. The names Berlin and Sydney do not enter the text.
        const QString ends = QStringLiteral("2848803052520000x13405000-33868800x151209312");
        const QString tail = QStringLiteral("PublicTransport|RentedVehicle12I-ACCESSWalkNoneEGRESSWalkNoneMODES");
        QTest::newRow("default") << baseRequest() << ends + QLatin1Char('D') + tail;
        {
            auto req = baseRequest();
            req.setArrivalTime(req.dateTime());
            QTest::newRow("arrival") << req << ends + QLatin1Char('A') + tail;
        }
        {
            auto req = baseRequest();
            req.setDepartureTime(req.dateTime());
            QTest::newRow("departure") << req << ends + QLatin1Char('D') + tail;
        }
        {
            auto req = baseRequest();
            // With no flag set the key text has "Invalid" in place of the mode names. The "5-P"
            // after it is the count 5, intermediate stops off and paths on.
            req.setModes({});
            req.setMaximumResults(5);
            req.setIncludeIntermediateStops(false);
            req.setIncludePaths(true);
            QTest::newRow("no modes, flags, count")
                << req << ends + QStringLiteral("DInvalid5-PACCESSWalkNoneEGRESSWalkNoneMODES");
        }
        {
            auto req = baseRequest();
            // The flags are combined in a different order than expected in the text. The names
            // come out in the order of the enum, so the way a caller builds the set cannot change
            // the key.
            req.setModes(JourneySection::Walking | JourneySection::PublicTransport |
                         JourneySection::IndividualTransport);
            QTest::newRow("modes in declaration order") << req
                                                        << ends +
                    QStringLiteral("DPublicTransport|Walking|IndividualTransport12I-ACCESSWalkNoneEGRESSWalkNoneMODES");
        }
        {
            auto req = baseRequest();
            // Access and egress entries keep the caller's order and are written as mode and
            // qualifier without separators. Line modes are sorted and lose the repeated Tramway,
            // giving "BusTramway".
            req.setAccessModes(parseModes(QStringLiteral("Bike:None,Car:Park")));
            req.setEgressModes(parseModes(QStringLiteral("Bike:Rent")));
            req.setLineModes({Line::Tramway, Line::Bus, Line::Tramway});
            QTest::newRow("access, egress and line modes")
                << req
                << ends +
                    QStringLiteral(
                        "DPublicTransport|RentedVehicle12I-ACCESSBikeNoneCarParkEGRESSBikeRentMODESBusTramway");
        }
        {
            auto req = baseRequest();
            req.setDateTime(QDateTime(QDate(2024, 3, 1), QTime(8, 30, 0), Qt::UTC));
            QTest::newRow("same minute") << req << ends + QLatin1Char('D') + tail;
            // 09:30:59 at an offset of 3600 seconds is 08:30:59 UTC. The key must match the base
            // request, so it depends on the instant and not on the local clock reading.
            req.setDateTime(QDateTime(QDate(2024, 3, 1), QTime(9, 30, 59), QTimeZone(3600)));
            QTest::newRow("same instant, other offset") << req << ends + QLatin1Char('D') + tail;
            req.setDateTime(QDateTime(QDate(2024, 3, 1), QTime(8, 31, 0), Qt::UTC));
            QTest::newRow("next minute") << req
                                         << QStringLiteral("2848803152520000x13405000-33868800x151209312D") + tail;
        }
        {
            auto req = baseRequest();
            // Without a coordinate, 40 hex digits stand where the latitude and longitude pair was.
            // The minute before them and the destination after them are unchanged. The non-ASCII
            // name makes the result depend on the text encoding used.
            req.setFrom(namedLocation(QStringLiteral("Bahnhof Süd")));
            QTest::newRow("location without coordinate")
                << req << QStringLiteral("28488030181da6b9456e59fb492ad10f49e2404e372e6497-33868800x151209312D") + tail;
        }
    }

    void cacheKey()
    {
        QFETCH(JourneyRequest, request);
        QFETCH(QString, plain);
        // The length check comes first, so a key of another form fails with a clear message before
        // the digests are compared.
        const auto key = request.cacheKey();
        QCOMPARE(key.size(), 40);
        QCOMPARE(key, sha1Hex(plain));
    }

    void cacheKeyIgnoresBackendsAssetsAndContexts()
    {
        const auto base = baseRequest();
        const auto key = base.cacheKey();

        auto req = base;
        req.setBackendIds({QStringLiteral("de_db"), QStringLiteral("at_oebb")});
        req.setDownloadAssets(true);
        AbstractBackend backend;
        PagingContext context;
        // Every field set here differs from an empty context, so a key that took in any of them
        // would change.
        context.kind = PagingContext::Next;
        context.dateTime = base.dateTime().addSecs(3600);
        context.backendData = QStringLiteral("token");
        req.setPagingContext(&backend, context);
        QCOMPARE(req.cacheKey(), key);

        auto egress = base;
        // Counter-check: a search option that does affect results must change the key, otherwise
        // the equality above would also hold for a constant.
        egress.setEgressModes(parseModes(QStringLiteral("Walk:None,Bike:None")));
        QVERIFY(egress.cacheKey() != key);
    }

    void cacheKeyOfUnsetTimeIsTheCurrentMinute()
    {
        JourneyRequest req(makeLocation(52.52f, 13.405f), makeLocation(48.0f, 11.0f));
        const JourneyRequest copy = req;
        // Computing the key reads the time, which is unset, and so stores it in the record shared
        // with the copy made just before.
        const auto key = req.cacheKey();

        // The key fixed the time for every copy, and is that of the request at the stored time.
        const auto stored = copy.dateTime();
        // Allows a few seconds for a slow run, and qAbs accepts a difference in either direction.
        QVERIFY(qAbs(stored.secsTo(QDateTime::currentDateTime())) < 5);
        auto explicitTime = req;
        explicitTime.setDateTime(stored);
        QCOMPARE(explicitTime.cacheKey(), key);
        QCOMPARE(req.cacheKey(), key);

        // Not a constant standing for "now": another minute gives another key.
        auto otherMinute = req;
        otherMinute.setDateTime(stored.addSecs(120));
        QVERIFY(otherMinute.cacheKey() != key);
    }

    // Line modes behave as a set: the setter sorts them and removes duplicates, and the property
    // goes through the same treatment.
    void lineModes()
    {
        JourneyRequest req;
        req.setLineModes({Line::Tramway, Line::Bus, Line::LocalTrain, Line::Bus});
        QCOMPARE(req.lineModes(), (std::vector<Line::Mode> {Line::Bus, Line::LocalTrain, Line::Tramway}));

        const auto prop =
            JourneyRequest::staticMetaObject.property(JourneyRequest::staticMetaObject.indexOfProperty("lineModes"));
        QVERIFY(prop.isValid());
        // The property hands out a QVariantList, but each element still holds a Line::Mode and
        // converts back to it directly.
        const auto read = prop.readOnGadget(&req).toList();
        QCOMPARE(read.size(), 3);
        QCOMPARE(read.at(0).value<Line::Mode>(), Line::Bus);

        // Written through the property on one copy: sorted, de-duplicated, the other copy unchanged.
        JourneyRequest copy = req;
        // Plain integers and Line::Mode values are mixed on purpose, as the write must accept
        // both. Three entries become two, with Air sorted before Train.
        QVERIFY(prop.writeOnGadget(&copy,
                                   QVariantList {int(Line::Train), QVariant::fromValue(Line::Air), int(Line::Train)}));
        QCOMPARE(copy.lineModes(), (std::vector<Line::Mode> {Line::Air, Line::Train}));
        QCOMPARE(req.lineModes(), (std::vector<Line::Mode> {Line::Bus, Line::LocalTrain, Line::Tramway}));
    }

    // Works through the egressModes property: reading gives a list of IndividualTransport values,
    // and writing takes a list with elements of more than one form.
    void accessModesProperty()
    {
        JourneyRequest req;
        const auto prop =
            JourneyRequest::staticMetaObject.property(JourneyRequest::staticMetaObject.indexOfProperty("egressModes"));
        const auto read = prop.readOnGadget(&req).toList();
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.at(0).value<IndividualTransport>(),
                 IndividualTransport(IndividualTransport::Walk, IndividualTransport::None));

        JourneyRequest copy = req;
        // An element may be an IndividualTransport or a map with integer "mode" and "qualifier"
        // entries. Unlike line modes, the entries keep the order in which they were written.
        QVERIFY(prop.writeOnGadget(
            &copy,
            QVariantList {
                QVariant::fromValue(IndividualTransport(IndividualTransport::Bike, IndividualTransport::Rent)),
                QVariantMap {{QStringLiteral("mode"), int(IndividualTransport::Car)},
                             {QStringLiteral("qualifier"), int(IndividualTransport::Park)}}}));
        QCOMPARE(describeModes(copy.egressModes()), QStringLiteral("Bike:Rent,Car:Park"));
        QCOMPARE(describeModes(req.egressModes()), QStringLiteral("Walk:None"));
    }

    // Each setter here must leave the request it was copied from untouched. The first call already
    // detaches, so the later ones run on a record of their own.
    void setterDetaches()
    {
        const auto original = baseRequest();
        auto copy = original;
        copy.setFrom(namedLocation(QStringLiteral("Elsewhere")));
        copy.setModes(JourneySection::Walking);
        copy.setBackendIds({QStringLiteral("x")});
        copy.setAccessModes(parseModes(QStringLiteral("Bike:None")));
        QCOMPARE(original.from().name(), QStringLiteral("Berlin"));
        QCOMPARE(original.modes(), JourneySection::PublicTransport | JourneySection::RentedVehicle);
        QVERIFY(original.backendIds().isEmpty());
        QCOMPARE(describeModes(original.accessModes()), QStringLiteral("Walk:None"));
    }

    void toJson()
    {
        const auto plain = JourneyRequest::toJson(baseRequest());
        for (const char *key : {"dateTime", "from", "to", "accessModes", "egressModes", "modes", "maximumResults",
                                "includeIntermediateStops", "includePaths", "dateTimeMode", "downloadAssets"}) {
            // Passes the key as the failure message, since the loop would otherwise not show which
            // entry is missing.
            QVERIFY2(plain.contains(QLatin1String(key)), key);
        }
        // Empty line modes and empty backend ids are left out altogether, while an empty access
        // list is still written, as checked further down.
        QVERIFY(!plain.contains(QLatin1String("lineModes")));
        QVERIFY(!plain.contains(QLatin1String("backends")));
        QCOMPARE(plain.value(QLatin1String("modes")).toString(), QStringLiteral("PublicTransport|RentedVehicle"));
        QCOMPARE(plain.value(QLatin1String("dateTimeMode")).toString(), QStringLiteral("Departure"));
        QCOMPARE(plain.value(QLatin1String("maximumResults")).toInt(), 12);
        // The JSON keeps the seconds, whereas the cache key cuts the time to the minute.
        QCOMPARE(plain.value(QLatin1String("dateTime")).toString(), QStringLiteral("2024-03-01T08:30:59Z"));
        QCOMPARE(plain.value(QLatin1String("from")).toObject().value(QLatin1String("name")).toString(),
                 QStringLiteral("Berlin"));
        QCOMPARE(plain.value(QLatin1String("egressModes")).toArray().size(), 1);
        QCOMPARE(plain.value(QLatin1String("egressModes"))
                     .toArray()
                     .at(0)
                     .toObject()
                     .value(QLatin1String("mode"))
                     .toString(),
                 QStringLiteral("Walk"));

        auto req = baseRequest();
        req.setLineModes({Line::Tramway, Line::Bus});
        req.setBackendIds({QStringLiteral("de_db")});
        req.setArrivalTime(req.dateTime());
        req.setAccessModes({});
        AbstractBackend backend;
        req.setPagingContext(&backend, PagingContext());
        const auto full = JourneyRequest::toJson(req);
        // The modes were set as Tramway, Bus and come out sorted, written by name and not by
        // number.
        QCOMPARE(full.value(QLatin1String("lineModes")).toArray(),
                 (QJsonArray {QStringLiteral("Bus"), QStringLiteral("Tramway")}));
        QCOMPARE(full.value(QLatin1String("backends")).toArray(), QJsonArray {QStringLiteral("de_db")});
        QCOMPARE(full.value(QLatin1String("dateTimeMode")).toString(), QStringLiteral("Arrival"));
        // Present even when empty, and nothing of the paging contexts.
        QCOMPARE(full.value(QLatin1String("accessModes")).toArray(), QJsonArray());
        // The two extra entries are lineModes and backends. Comparing sizes proves that the paging
        // context set above added none of its own.
        QCOMPARE(full.size(), plain.size() + 2);

        // An unset time is filled in rather than left out.
        const auto unset = JourneyRequest::toJson(JourneyRequest());
        QVERIFY(!unset.value(QLatin1String("dateTime")).toString().isEmpty());
    }

    void pagingContexts()
    {
        // Elements of one array have ascending addresses, so the index order equals the address
        // order the test relies on. Separate objects would give no such guarantee. Declared before
        // the requests, the array also outlives the pointers they hold.
        auto backends = std::make_unique<AbstractBackend[]>(3);
        // Stored in reverse address order, found and kept sorted by address.
        const JourneyRequest original = baseRequest();
        JourneyRequest req = original;
        for (int i = 2; i >= 0; --i) {
            PagingContext c;
            c.kind = PagingContext::Next;
            // Tags each context with its backend's index, so the loop below can tell that lookup
            // returns the matching context and not just one with the right pointer.
            c.backendData = i;
            req.setPagingContext(&backends[i], c);
        }
        QVERIFY(original.pagingContexts().empty());
        QCOMPARE(req.pagingContexts().size(), 3u);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(req.pagingContexts()[i].backend, &backends[i]);
            const auto c = req.pagingContext(&backends[i]);
            QCOMPARE(c.backend, &backends[i]);
            QCOMPARE(c.backendData.toInt(), i);
        }

        // Replacing keeps one context per backend; the backend given wins over the context's own.
        PagingContext replacement;
        replacement.backend = &backends[0];
        replacement.kind = PagingContext::Previous;
        replacement.dateTime = original.dateTime();
        // The context names backend 0 but is filed under backend 1. Backend 0 must keep its old
        // context, which the check for kind Next below confirms.
        req.setPagingContext(&backends[1], replacement);
        QCOMPARE(req.pagingContexts().size(), 3u);
        const auto c = req.pagingContext(&backends[1]);
        QCOMPARE(c.kind, PagingContext::Previous);
        QCOMPARE(c.dateTime, original.dateTime());
        // The earlier context for this backend carried the value 1. Null here shows that the new
        // context replaces the old one whole and is not merged into it.
        QVERIFY(c.backendData.isNull());
        QCOMPARE(req.pagingContext(&backends[0]).kind, PagingContext::Next);

        // Looking up a backend with no stored context gives a blank one that already names that
        // backend, so a caller gets a usable value and need not test for absence.
        const auto missing = original.pagingContext(&backends[2]);
        QCOMPARE(missing.backend, &backends[2]);
        QCOMPARE(missing.kind, PagingContext::Unset);
        QVERIFY(!missing.dateTime.isValid());
        QVERIFY(missing.backendData.isNull());
    }

    void variantRoundTrip()
    {
        const auto req = baseRequest();
        const QVariant v = req;
        QVERIFY(v.canConvert<JourneyRequest>());
        // Equal cache keys stand in for a comparison of the two requests. They cover the time,
        // ends, modes and count, but not backend ids, asset download or paging contexts.
        QCOMPARE(v.value<JourneyRequest>().cacheKey(), req.cacheKey());
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
VELMORA_TEST_MAIN(JourneyRequestTest)

#include "tst_journeyrequest.moc"
