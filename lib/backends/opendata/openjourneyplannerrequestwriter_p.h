#ifndef VELMORA_OPENJOURNEYPLANNERREQUESTWRITER_P_H
#define VELMORA_OPENJOURNEYPLANNERREQUESTWRITER_P_H

#include <QByteArray>
#include <QString>

class QDateTime;
class QXmlStreamWriter;

namespace Velmora {

class JourneyRequest;
class Location;
class LocationRequest;
class StopoverRequest;

/** Writes the request bodies of OpenJourneyPlanner 1.0 or TRIAS 1.2 services.
 *
 *  The documents follow the published schemas of both standards, which servers check strictly: element order,
 *  mandatory elements and namespaces are those of the schemas.
 */
class OpenJourneyPlannerRequestWriter
{
public:
    /** @p requestorRef identifies the requesting system; as the element is mandatory, an empty value writes
     *  defaultRequestorRef(). @p useTrias false: OJP 1.0, true: TRIAS 1.2.
     */
    OpenJourneyPlannerRequestWriter(const QString &requestorRef, bool useTrias);

    QByteArray writeLocationInformationRequest(const LocationRequest &request) const;
    QByteArray writeStopEventRequest(const StopoverRequest &request) const;
    QByteArray writeTripRequest(const JourneyRequest &request) const;

    /** Whether writeLocationRef() can reference @p location at all: by a "uic" identifier or a coordinate. */
    static bool canReferenceLocation(const Location &location);

    /** The requestor reference sent when none is configured. */
    static QString defaultRequestorRef();

private:
    /** The whole document: envelope, the request element of the dialect and what @p writeContent writes into it. */
    template<typename Content>
    QByteArray writeDocument(const QString &ojpRequest, const QString &triasRequest, Content writeContent) const;
    void writeStartDocument(QXmlStreamWriter &writer) const;
    void writeRequestTimestamp(QXmlStreamWriter &writer) const;
    void writeLocationRef(QXmlStreamWriter &writer, const Location &location) const;
    void writeEndDocument(QXmlStreamWriter &writer) const;

    void writeCoordinate(QXmlStreamWriter &writer, float latitude, float longitude) const;
    void writeDateTime(QXmlStreamWriter &writer, const QString &name, const QDateTime &dateTime) const;
    QString dialectNamespace() const;

    QString m_requestorRef;
    bool m_useTrias = false;
};

} // namespace Velmora

#endif // VELMORA_OPENJOURNEYPLANNERREQUESTWRITER_P_H
