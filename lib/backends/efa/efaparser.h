#ifndef VELMORA_EFAPARSER_H
#define VELMORA_EFAPARSER_H

#include "efarequestcontext.h"
#include "individualtransport.h"
#include "journey.h"
#include "location.h"
#include "path.h"
#include "reply.h"
#include "stopover.h"
#include "velmora_export.h"

#include <QByteArray>
#include <QHash>
#include <QLatin1String>
#include <QPolygonF>
#include <QString>
#include <QStringView>

#include <vector>

class QXmlStreamReader;

namespace Velmora {

class ScopedXmlStreamReader;

/** Base of the parsers of EFA answers, one per XML dialect.
 *
 *  A parser reads one response: the backend creates it, sets the identifier type, calls one parse
 *  operation and then reads the error and the service's session (requestContext()).
 */
class VELMORA_EXPORT EfaParser
{
public:
    virtual ~EfaParser();

    /** The locations of a stop-finder answer. */
    virtual std::vector<Location> parseStopFinderResponse(const QByteArray &data) = 0;
    /** The departures of a departure-monitor answer; also reads the session. */
    virtual std::vector<Stopover> parseDmResponse(const QByteArray &data) = 0;
    /** The journeys of a trip answer; also reads the session. */
    virtual std::vector<Journey> parseTripResponse(const QByteArray &data) = 0;

    /** The identifier type under which stop identifiers of the answer are stored. */
    void setLocationIdentifierType(const QString &identifierType);

    /** Reply::NoError, or Reply::UnknownError when the answer was not well-formed XML. */
    Reply::Error error() const;
    QString errorMessage() const;
    /** True when reading stopped at malformed or truncated XML; what was read before is no answer to
     *  rely on, neither as results nor as "nothing found".
     */
    bool hasReaderError() const;
    /** The session of the last answer, for paging. */
    EfaRequestContext requestContext() const;

    /** The individual transport of an EFA means-of-transport number of 100 or more. */
    static IndividualTransport motTypeToIndividualTransportMode(int motType);
    /** The polygon of a coordinate-string element ("x,y x,y ..."), on which @p reader is positioned;
     *  empty when any point lies outside the valid coordinate ranges.
     */
    static QPolygonF parsePathCoordinatesElement(ScopedXmlStreamReader &reader);
    /** A path of exactly one section with @p polygon. */
    static Path polygonToPath(const QPolygonF &polygon);
    /** True for the placeholder identifiers EFA uses for places without a real stop. */
    static bool isDummyStopId(QStringView stopId);
    /** The pairs of the @p elementName children of the container scoped by @p reader, each with a
     *  @p keyName and a @p valueName child; a later pair replaces an earlier one with the same key.
     */
    static QHash<QString, QString> parseKeyValueList(ScopedXmlStreamReader &&reader, QLatin1String elementName,
                                                     QLatin1String keyName, QLatin1String valueName);

protected:
    EfaParser();
    /** Records an error that stopped @p reader; called once a parse operation has finished reading. */
    void checkReaderError(const QXmlStreamReader &reader);
    /** False, with the error set, when the root element of @p data belongs to no answer of this dialect
     *  (a captive portal's page, say), which must pass neither for results nor for "nothing found".
     *  True as well when there is no root element: reading then fails with the reader's own error.
     */
    bool checkRootElement(const QByteArray &data);
    /** Whether an answer of this dialect may have a root element called @p name. */
    virtual bool isRootElement(QStringView name) const = 0;

    QString m_locationIdentifierType;
    QString m_errorMessage;
    Reply::Error m_error = Reply::NoError;
    EfaRequestContext m_requestContext;
    bool m_readerError = false;

private:
    Q_DISABLE_COPY_MOVE(EfaParser)
};

} // namespace Velmora

#endif // VELMORA_EFAPARSER_H
