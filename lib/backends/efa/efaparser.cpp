/*
 * Holds what the EFA dialect parsers have in common: the error state, the session and the
 * identifier type of one response, plus static helpers for path polygons, key-value lists and
 * transport numbers. A parse operation calls checkRootElement() before reading and
 * checkReaderError() on its own reader afterwards; both write to the same m_error and
 * m_errorMessage. A wrong root element sets an error but leaves hasReaderError() false.
 */
#include "efaparser.h"
#include "efaparserutil_p.h"
#include "logging.h"
#include "pathsection.h"
#include "scopedxmlstreamreader.h"

#include <QDebug>
#include <QStringTokenizer>
#include <QXmlStreamReader>

using namespace Velmora;

EfaParser::EfaParser() = default;
EfaParser::~EfaParser() = default;

void EfaParser::setLocationIdentifierType(const QString &identifierType)
{
    m_locationIdentifierType = identifierType;
}

Reply::Error EfaParser::error() const
{
    return m_error;
}

QString EfaParser::errorMessage() const
{
    return m_errorMessage;
}

bool EfaParser::hasReaderError() const
{
    return m_readerError;
}

EfaRequestContext EfaParser::requestContext() const
{
    return m_requestContext;
}

void EfaParser::checkReaderError(const QXmlStreamReader &reader)
{
    if (!reader.hasError()) {
        return;
    }
    m_readerError = true;
    m_error = Reply::UnknownError;
    m_errorMessage = reader.errorString();
}

bool EfaParser::checkRootElement(const QByteArray &data)
{
    // A separate reader scans the data up to the first start element, so the parse operation can
    // begin its own reader at the start of the document.
    QXmlStreamReader reader(data);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (isRootElement(reader.name())) {
            return true;
        }
        m_error = Reply::UnknownError;
        m_errorMessage = QStringLiteral("Invalid response: not an EFA answer");
        return false;
    }
    return true;
}

IndividualTransport EfaParser::motTypeToIndividualTransportMode(int motType)
{
    // 101 and 102 are both bikes but differ in the qualifier, Park against None; 103 and 104 give
    // the same car result.
    switch (motType) {
    case 100:
        return IndividualTransport(IndividualTransport::Walk, IndividualTransport::None);
    case 101:
        return IndividualTransport(IndividualTransport::Bike, IndividualTransport::Park);
    case 102:
        return IndividualTransport(IndividualTransport::Bike, IndividualTransport::None);
    case 103:
    case 104:
        return IndividualTransport(IndividualTransport::Car, IndividualTransport::None);
    default:
        break;
    }
    // A number without a case above is logged and then treated like 100, a walk.
    qCDebug(libraryLogCategory).nospace() << "Unknown means of individual transport: " << motType;
    return IndividualTransport(IndividualTransport::Walk, IndividualTransport::None);
}

QPolygonF EfaParser::parsePathCoordinatesElement(ScopedXmlStreamReader &reader)
{
    const QString text = EfaParserUtil::elementText(reader);
    QPolygonF polygon;
    // n spaces separate at most n + 1 points: "8.1,49.2 8.3,49.4" has one space and reserves room
    // for two.
    polygon.reserve(text.count(QLatin1Char(' ')) + 1);
    for (const auto part : qTokenize(text, QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const auto comma = part.indexOf(QLatin1Char(','));
        if (comma < 0 || part.indexOf(QLatin1Char(','), comma + 1) >= 0) {
            continue; // not exactly two fields
        }
        bool xOk = false;
        bool yOk = false;
        const double x = part.left(comma).toDouble(&xOk);
        const double y = part.mid(comma + 1).toDouble(&yOk);
        // A field that is no number would put a point at 0,0 into the path.
        if (!xOk || !yOk) {
            continue;
        }
        polygon.push_back(QPointF(x, y));
    }
    for (const auto &point : std::as_const(polygon)) {
        // Written so that NaN counts as out of range.
        if (!(point.x() >= -180.0 && point.x() <= 180.0 && point.y() >= -90.0 && point.y() <= 90.0)) {
            // One bad point rejects the whole polygon, not just itself: "8.1,49.2 200,49.3" yields
            // no points because 200 exceeds the longitude limit.
            qCWarning(libraryLogCategory) << "discarding path with invalid coordinates!";
            return {};
        }
    }
    return polygon;
}

Path EfaParser::polygonToPath(const QPolygonF &polygon)
{
    PathSection section;
    section.setPath(polygon);
    Path path;
    path.setSections({section});
    return path;
}

bool EfaParser::isDummyStopId(QStringView stopId)
{
    return stopId == QLatin1String("99999997") || stopId == QLatin1String("99999998");
}

QHash<QString, QString> EfaParser::parseKeyValueList(ScopedXmlStreamReader &&reader, QLatin1String elementName,
                                                     QLatin1String keyName, QLatin1String valueName)
{
    QHash<QString, QString> result;
    while (reader.readNextSibling()) {
        if (!reader.isElement(elementName)) {
            continue;
        }
        // Declared inside the loop so that a pair lacking its value child is stored with an empty
        // value, not with the value of the pair before it.
        QString key;
        QString value;
        auto elemReader = reader.subReader();
        while (elemReader.readNextSibling()) {
            if (elemReader.isElement(keyName)) {
                key = EfaParserUtil::elementText(elemReader);
            } else if (elemReader.isElement(valueName)) {
                value = EfaParserUtil::elementText(elemReader);
            }
        }
        result.insert(key, value);
    }
    return result;
}
