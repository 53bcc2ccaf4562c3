/*
 * Builds the XML request bodies for location, stop event and trip queries in one of two dialects,
 * chosen once by the flag given to the constructor. Each public write method passes
 * writeDocument() two request element names and a lambda. writeDocument() opens the envelope,
 * calls the lambda inside the request element, closes everything and returns the bytes. The object
 * itself holds just the requestor reference and the dialect flag, so the write methods are const
 * and keep nothing between calls. Since the output is a forward-only stream, the order of the
 * calls is the order of the elements in the document.
 */
#include "openjourneyplannerrequestwriter_p.h"

#include "individualtransport.h"
#include "journeyrequest.h"
#include "location.h"
#include "locationrequest.h"
#include "stationcodecheck.h"
#include "stopoverrequest.h"

#include <QDateTime>
#include <QXmlStreamWriter>

#include <cmath>

using namespace Velmora;

namespace {
// Elements are written by namespace URI, and the writer picks the prefix that writeStartDocument()
// has bound to that URI. A URI that was not declared there would get a generated prefix and its
// own declaration on the element.
const QString siriNamespace = QStringLiteral("http://www.siri.org.uk/siri");
const QString ojpNamespace = QStringLiteral("http://www.vdv.de/ojp");
const QString triasNamespace = QStringLiteral("http://www.vdv.de/trias");

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

/** At most 6 significant digits, never in exponent form: the schemas type coordinates as xs:decimal. */
QString coordinateText(float value)
{
    // Six significant digits also hide the noise of widening a float: 52.52f becomes 52.5200004...
    // as a double but is written as "52.52".
    const double v = value;
    QString text = QString::number(v, 'g', 6);
    // The 'g' format switches to an exponent for values below 0.0001. Zero comes out as plain "0"
    // and returns here, so the logarithm below never sees it.
    if (!text.contains(QLatin1Char('e'))) {
        return text;
    }
    // Only tiny values get here (coordinates have at most three integer digits): round to 6 significant
    // digits and write them out as a fixed-point number without trailing zeros.
    const double rounded = text.toDouble();
    // The decimal exponent of the first significant digit. For 0.00001234 the text is "1.234e-05",
    // the logarithm about -4.9 and the exponent -5.
    const int exponent = int(std::floor(std::log10(std::abs(rounded))));
    // Six significant digits need 5 - exponent decimals. With exponent -5 that is 10, giving
    // "0.0000123400", which the loop below shortens to "0.00001234".
    text = QString::number(rounded, 'f', std::max(0, 5 - exponent));
    while (text.endsWith(QLatin1Char('0'))) {
        text.chop(1);
    }
    if (text.endsWith(QLatin1Char('.'))) {
        text.chop(1);
    }
    return text;
}

/** The word OJP uses for an individual mode, or nothing for modes it has no access option for. */
QString individualModeText(IndividualTransport::Mode mode)
{
    // There is no default branch, so compilers that check enum switches can point out a newly
    // added mode. Car leaves the switch and yields the empty string, which writeTripRequest()
    // takes as "skip this mode".
    switch (mode) {
    case IndividualTransport::Walk:
        return QStringLiteral("walk");
    case IndividualTransport::Bike:
        return QStringLiteral("cycle");
    case IndividualTransport::Car:
        break;
    }
    return {};
}
} // namespace

// The reference is stored as given, even when empty; the default is put in only when the envelope
// is written.
OpenJourneyPlannerRequestWriter::OpenJourneyPlannerRequestWriter(const QString &requestorRef, bool useTrias)
    : m_requestorRef(requestorRef)
    , m_useTrias(useTrias)
{ }

QString OpenJourneyPlannerRequestWriter::defaultRequestorRef()
{
    return QStringLiteral("Velmora");
}

// Mirrors the two branches of writeLocationRef(), so both must change together. The write methods
// do not check this themselves: a location failing it would be written with a name but no
// reference, so callers have to ask first.
bool OpenJourneyPlannerRequestWriter::canReferenceLocation(const Location &location)
{
    return location.hasIdentifier(StationCodeCheck::uicIdentifierType()) || location.hasCoordinate();
}

QString OpenJourneyPlannerRequestWriter::dialectNamespace() const
{
    return m_useTrias ? triasNamespace : ojpNamespace;
}

// Leaves three elements open in either dialect: Trias, ServiceRequest and RequestPayload, or OJP,
// OJPRequest and ServiceRequest. writeEndDocument() has to close exactly these, so a change to the
// nesting here needs its counterpart there.
void OpenJourneyPlannerRequestWriter::writeStartDocument(QXmlStreamWriter &writer) const
{
    writer.setAutoFormatting(false);
    writer.writeStartDocument();
    // Namespaces declared before the first start element are attached to that element, which makes
    // the prefixes valid for the whole document. SIRI is declared for both dialects because the
    // timestamp and the requestor reference belong to it in both.
    writer.writeNamespace(siriNamespace, QStringLiteral("siri"));
    if (m_useTrias) {
        writer.writeNamespace(triasNamespace, QStringLiteral("trias"));
        writer.writeStartElement(triasNamespace, QStringLiteral("Trias"));
        writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.2"));
        writer.writeStartElement(triasNamespace, QStringLiteral("ServiceRequest"));
    } else {
        writer.writeNamespace(ojpNamespace, QStringLiteral("ojp"));
        // The OJP envelope lives in the SIRI namespace; the ojp prefix first appears on the
        // request element inside it.
        writer.writeStartElement(siriNamespace, QStringLiteral("OJP"));
        writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
        writer.writeStartElement(siriNamespace, QStringLiteral("OJPRequest"));
        writer.writeStartElement(siriNamespace, QStringLiteral("ServiceRequest"));
    }
    // SIRI's order: the timestamp first, then the mandatory requestor reference.
    writeRequestTimestamp(writer);
    writer.writeTextElement(siriNamespace, QStringLiteral("RequestorRef"),
                            m_requestorRef.isEmpty() ? defaultRequestorRef() : m_requestorRef);
    if (m_useTrias) {
        writer.writeStartElement(triasNamespace, QStringLiteral("RequestPayload"));
    }
}

void OpenJourneyPlannerRequestWriter::writeRequestTimestamp(QXmlStreamWriter &writer) const
{
    writeDateTime(writer, QStringLiteral("RequestTimestamp"), QDateTime::currentDateTimeUtc());
}

void OpenJourneyPlannerRequestWriter::writeDateTime(QXmlStreamWriter &writer, const QString &name,
                                                    const QDateTime &dateTime) const
{
    // The namespace follows from the element name: RequestTimestamp is a SIRI element, any other
    // name is taken to belong to the dialect.
    const auto ns = name == QLatin1String("RequestTimestamp") ? siriNamespace : dialectNamespace();
    // Converting to UTC makes the text end in "Z", so the server needs no knowledge of the local
    // time zone: 14:30 at +02:00 is written as 12:30:00Z. An invalid date gives an empty element.
    writer.writeTextElement(ns, name, dateTime.toUTC().toString(Qt::ISODate));
}

void OpenJourneyPlannerRequestWriter::writeEndDocument(QXmlStreamWriter &writer) const
{
    if (m_useTrias) {
        writer.writeEndElement(); // RequestPayload
    }
    writer.writeEndElement(); // ServiceRequest
    if (!m_useTrias) {
        writer.writeEndElement(); // OJPRequest
    }
    writer.writeEndElement(); // root
    writer.writeEndDocument();
}

void OpenJourneyPlannerRequestWriter::writeCoordinate(QXmlStreamWriter &writer, float latitude, float longitude) const
{
    // TRIAS 1.2 has its own coordinate elements, OJP uses SIRI's.
    const auto &ns = m_useTrias ? triasNamespace : siriNamespace;
    // Longitude goes first in the document although latitude is the first parameter.
    writer.writeTextElement(ns, QStringLiteral("Longitude"), coordinateText(longitude));
    writer.writeTextElement(ns, QStringLiteral("Latitude"), coordinateText(latitude));
}

void OpenJourneyPlannerRequestWriter::writeLocationRef(QXmlStreamWriter &writer, const Location &location) const
{
    const auto ns = dialectNamespace();
    writer.writeStartElement(ns, m_useTrias ? QStringLiteral("LocationRef") : QStringLiteral("PlaceRef"));
    // A station code wins over a coordinate, and only one of the two is written. The fallback to
    // the coordinate covers locations without such a code.
    const auto uic = location.identifier(StationCodeCheck::uicIdentifierType());
    if (!uic.isEmpty()) {
        writer.writeTextElement(ns, m_useTrias ? QStringLiteral("StopPointRef") : QStringLiteral("StopPlaceRef"), uic);
    } else if (location.hasCoordinate()) {
        writer.writeStartElement(ns, QStringLiteral("GeoPosition"));
        writeCoordinate(writer, location.latitude(), location.longitude());
        writer.writeEndElement();
    }
    // Both schemas want a name after every kind of reference.
    writer.writeStartElement(ns, QStringLiteral("LocationName"));
    // An unnamed location, such as a bare coordinate, gets a single space so that the Text element
    // is not empty.
    writer.writeTextElement(ns, QStringLiteral("Text"),
                            location.name().isEmpty() ? QStringLiteral(" ") : location.name());
    writer.writeEndElement();
    writer.writeEndElement();
}

// The template can stay in this source file because it is private and its callers are all here.
// The lambda runs before this method returns, so it may capture the request by reference. It must
// close each element it opens; otherwise the end calls after it would close the wrong ones.
template<typename Content>
QByteArray OpenJourneyPlannerRequestWriter::writeDocument(const QString &ojpRequest, const QString &triasRequest,
                                                          Content writeContent) const
{
    QByteArray output;
    QXmlStreamWriter writer(&output);
    writeStartDocument(writer);
    writer.writeStartElement(dialectNamespace(), m_useTrias ? triasRequest : ojpRequest);
    // TRIAS request elements have no timestamp of their own.
    if (!m_useTrias) {
        writeRequestTimestamp(writer);
    }
    writeContent(writer, dialectNamespace());
    writer.writeEndElement();
    writeEndDocument(writer);
    return output;
}

QByteArray OpenJourneyPlannerRequestWriter::writeLocationInformationRequest(const LocationRequest &request) const
{
    return writeDocument(
        QStringLiteral("OJPLocationInformationRequest"), QStringLiteral("LocationInformationRequest"),
        [this, &request](QXmlStreamWriter &writer, const QString &ns) {
            writer.writeStartElement(ns, QStringLiteral("InitialInput"));
            // A coordinate takes precedence: the search is then a circle of maximumDistance()
            // around it, and the location's name is not sent. Without a coordinate the name is the
            // search text.
            if (request.hasCoordinate()) {
                writer.writeStartElement(ns, QStringLiteral("GeoRestriction"));
                writer.writeStartElement(ns, QStringLiteral("Circle"));
                writer.writeStartElement(ns, QStringLiteral("Center"));
                writeCoordinate(writer, request.latitude(), request.longitude());
                writer.writeEndElement();
                writer.writeTextElement(ns, QStringLiteral("Radius"), QString::number(request.maximumDistance()));
                writer.writeEndElement();
                writer.writeEndElement();
            } else {
                writer.writeTextElement(ns, QStringLiteral("LocationName"), request.location().name());
            }
            writer.writeEndElement(); // InitialInput

            writer.writeStartElement(ns, QStringLiteral("Restrictions"));
            // Limits the results to stops, so addresses and points of interest are not asked for.
            writer.writeTextElement(ns, QStringLiteral("Type"), QStringLiteral("stop"));
            writer.writeTextElement(ns, QStringLiteral("NumberOfResults"), QString::number(request.maximumResults()));
            writer.writeEndElement();
        });
}

QByteArray OpenJourneyPlannerRequestWriter::writeStopEventRequest(const StopoverRequest &request) const
{
    return writeDocument(
        QStringLiteral("OJPStopEventRequest"), QStringLiteral("StopEventRequest"),
        [this, &request](QXmlStreamWriter &writer, const QString &ns) {
            writer.writeStartElement(ns, QStringLiteral("Location"));
            writeLocationRef(writer, request.stop());
            writeDateTime(writer, QStringLiteral("DepArrTime"), request.dateTime());
            writer.writeEndElement();

            // As in the schemas: the result count before the event type and the content switches.
            writer.writeStartElement(ns, QStringLiteral("Params"));
            writer.writeTextElement(ns, QStringLiteral("NumberOfResults"), QString::number(request.maximumResults()));
            // Any mode other than QueryArrival is sent as a departure query.
            writer.writeTextElement(ns, QStringLiteral("StopEventType"),
                                    request.mode() == StopoverRequest::QueryArrival ? QStringLiteral("arrival")
                                                                                    : QStringLiteral("departure"));
            // Only the call at the requested stop is wanted, so the calls before and after it are
            // switched off, while realtime data is switched on.
            writer.writeTextElement(ns, QStringLiteral("IncludePreviousCalls"), boolText(false));
            writer.writeTextElement(ns, QStringLiteral("IncludeOnwardCalls"), boolText(false));
            writer.writeTextElement(ns, QStringLiteral("IncludeOperatingDays"), boolText(false));
            writer.writeTextElement(ns, QStringLiteral("IncludeRealtimeData"), boolText(true));
            writer.writeEndElement();
        });
}

QByteArray OpenJourneyPlannerRequestWriter::writeTripRequest(const JourneyRequest &request) const
{
    return writeDocument(
        QStringLiteral("OJPTripRequest"), QStringLiteral("TripRequest"),
        [this, &request](QXmlStreamWriter &writer, const QString &ns) {
            writer.writeStartElement(ns, QStringLiteral("Origin"));
            writeLocationRef(writer, request.from());
            // The time is written either here or in the destination, never in both: its position
            // is what tells the server whether it means departure or arrival.
            if (request.dateTimeMode() == JourneyRequest::Departure) {
                writeDateTime(writer, QStringLiteral("DepArrTime"), request.dateTime());
            }
            if (!m_useTrias) {
                // OJP has access options only inside the origin, each with a mandatory mode: the first mappable one.
                for (const auto &access : request.accessModes()) {
                    // With the access modes car and bike, car maps to nothing and is passed over,
                    // then bike writes "cycle" and ends the loop. If no mode can be mapped, the
                    // options element is left out entirely.
                    const auto mode = individualModeText(access.mode());
                    if (!mode.isEmpty()) {
                        writer.writeStartElement(ns, QStringLiteral("IndividualTransportOptions"));
                        writer.writeTextElement(ns, QStringLiteral("Mode"), mode);
                        writer.writeEndElement();
                        break;
                    }
                }
            }
            writer.writeEndElement();

            writer.writeStartElement(ns, QStringLiteral("Destination"));
            writeLocationRef(writer, request.to());
            if (request.dateTimeMode() == JourneyRequest::Arrival) {
                writeDateTime(writer, QStringLiteral("DepArrTime"), request.dateTime());
            }
            writer.writeEndElement();

            // The schemas put the result count (a policy) before the content switches.
            writer.writeStartElement(ns, QStringLiteral("Params"));
            writer.writeTextElement(ns, QStringLiteral("NumberOfResults"), QString::number(request.maximumResults()));
            // includePaths() drives all three path switches together: track sections, leg
            // projection and turn descriptions.
            writer.writeTextElement(ns, QStringLiteral("IncludeTrackSections"), boolText(request.includePaths()));
            writer.writeTextElement(ns, QStringLiteral("IncludeLegProjection"), boolText(request.includePaths()));
            writer.writeTextElement(ns, QStringLiteral("IncludeTurnDescription"), boolText(request.includePaths()));
            writer.writeTextElement(ns, QStringLiteral("IncludeAccessibility"), boolText(true));
            writer.writeTextElement(ns, QStringLiteral("IncludeIntermediateStops"),
                                    boolText(request.includeIntermediateStops()));
            // The one switch whose name differs between the dialects; fares are not requested in
            // either.
            writer.writeTextElement(ns, m_useTrias ? QStringLiteral("IncludeFares") : QStringLiteral("IncludeFare"),
                                    boolText(false));
            writer.writeEndElement();
        });
}
