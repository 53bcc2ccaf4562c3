#ifndef VELMORA_OPENTRIPPLANNERPARSER_H
#define VELMORA_OPENTRIPPLANNERPARSER_H

#include "feature.h"
#include "journey.h"
#include "journeysection.h"
#include "location.h"
#include "opentripplannerrequestcontext.h"
#include "rentalvehiclenetwork.h"
#include "route.h"
#include "stopover.h"
#include "velmora_export.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace Velmora {

/** A route with the features of its line (at most the bicycle transport). */
struct RouteWithFeatures
{
    Route route;
    std::vector<Feature> features;
};

/** Reads OpenTripPlanner answers: GraphQL "data" objects of every dialect (the query documents alias
 *  them into one shape) and the answers of the REST interface.
 *
 *  One parser reads one answer: the alerts of a line wait in the parser until the departure or journey
 *  section being built takes them.
 */
class VELMORA_EXPORT OpenTripPlannerParser
{
public:
    /** Stop identifiers are stored under @p identifierType; identifiers "<ifoptPrefix>:<IFOPT>" also
     *  give the IFOPT identifier (off when @p ifoptPrefix is empty).
     */
    explicit OpenTripPlannerParser(const QString &identifierType, const QString &ifoptPrefix = {});
    ~OpenTripPlannerParser();

    /** Sharing networks by the identifier the service uses. An invalid network drops its stations. */
    void setKnownRentalVehicleNetworks(const QHash<QString, RentalVehicleNetwork> &networks);

    /** Nearby stops and sharing stations, ordered by identifier, one per identifier. */
    std::vector<Location> parseLocationsByCoordinate(const QJsonObject &data) const;
    /** Stops found by name, in answer order. */
    std::vector<Location> parseLocationsByName(const QJsonObject &data) const;
    /** REST stop list; every element gives one location, unusable ones included as empty locations. */
    std::vector<Location> parseLocationsArray(const QJsonArray &array) const;
    /** REST geocoder answer. */
    std::vector<Location> parseGeocodeResult(const QJsonArray &array) const;
    std::vector<Stopover> parseDepartures(const QJsonObject &data) const;
    /** REST stop times; the stop points are left to the caller. */
    std::vector<Stopover> parseDeparturesArray(const QJsonArray &array) const;
    /** Journeys of a GraphQL "data" object or a REST plan answer; sets the paging contexts. */
    std::vector<Journey> parseJourneys(const QJsonObject &data);

    /** Where the next page of the last parsed journeys starts. */
    OpenTripPlannerRequestContext nextJourneyContext() const;
    /** Where the previous page of the last parsed journeys starts. */
    OpenTripPlannerRequestContext previousJourneyContext() const;

    /** A place with its stop or sharing station; empty when it belongs to a dropped sharing network. */
    Location parseLocation(const QJsonObject &place) const;
    /** Fills @p location from one stop, station or place object; false for a dropped sharing network. */
    bool parseLocationFragment(const QJsonObject &object, Location &location) const;
    /** A RentalVehicleStation, or a RentalVehicle for a single free-floating vehicle. */
    QVariant parseRentalVehicleData(const QJsonObject &station) const;
    /** Collects the description of each alert for the departure or section being built. */
    void parseAlerts(const QJsonArray &alerts) const;
    RouteWithFeatures parseLine(const QJsonObject &line) const;
    RouteWithFeatures parseRoute(const QJsonObject &trip) const;
    /** A route from the REST field names of a leg. */
    RouteWithFeatures parseInlineRoute(const QJsonObject &leg) const;
    /** A route from "trip", else "line", else the leg's own REST fields. */
    RouteWithFeatures detectAndParseRoute(const QJsonObject &object) const;
    Stopover parseDeparture(const QJsonObject &stoptime) const;
    void parseDeparturesForStop(const QJsonObject &place, std::vector<Stopover> &departures) const;
    Journey parseJourney(const QJsonObject &itinerary) const;
    JourneySection parseJourneySection(const QJsonObject &leg) const;

private:
    Q_DISABLE_COPY_MOVE(OpenTripPlannerParser)
    /** Moves the collected alerts into @p target's notes. */
    template<typename T>
    void takeAlerts(T &target) const;

    QString m_identifierType;
    QString m_ifoptPrefix;
    QHash<QString, RentalVehicleNetwork> m_knownNetworks;
    mutable QStringList m_alerts;
    mutable QStringList m_uiLanguages;
    OpenTripPlannerRequestContext m_nextJourneyContext;
    OpenTripPlannerRequestContext m_previousJourneyContext;
};

} // namespace Velmora

#endif // VELMORA_OPENTRIPPLANNERPARSER_H
