#ifndef VELMORA_EFACOMPACTPARSER_H
#define VELMORA_EFACOMPACTPARSER_H

#include "efaparser.h"
#include "journeysection.h"
#include "velmora_export.h"

#include <QStringList>

namespace Velmora {

class ScopedXmlStreamReader;

/** Parser of the compact EFA XML dialect, whose elements have short names ("p", "dp", "tp", "st", ...). */
class VELMORA_EXPORT EfaCompactParser : public EfaParser
{
public:
    EfaCompactParser();
    ~EfaCompactParser() override;

    std::vector<Location> parseStopFinderResponse(const QByteArray &data) override;
    std::vector<Stopover> parseDmResponse(const QByteArray &data) override;
    std::vector<Journey> parseTripResponse(const QByteArray &data) override;

    /** One "p" of a stop-finder answer. */
    Location parseCompactSf(ScopedXmlStreamReader &&reader) const;
    /** One "dp" of a departure-monitor answer. */
    Stopover parseCompactDp(ScopedXmlStreamReader &&reader) const;
    /** One "tp" of a trip answer. */
    Journey parseCompactTp(ScopedXmlStreamReader &&reader) const;
    /** One "l" of a trip. */
    JourneySection parseTripSection(ScopedXmlStreamReader &&reader) const;
    /** One "p" of a trip section: its departure or its arrival end. */
    void parseTripSectionHalf(ScopedXmlStreamReader &&reader, JourneySection &section) const;
    /** The texts of an "ns" element. */
    QStringList parseNotes(ScopedXmlStreamReader &&reader) const;

protected:
    /** Answers are "efa" documents. */
    bool isRootElement(QStringView name) const override;

private:
    /** The "id" text stored as stop identifier; false when it is empty or a placeholder. */
    bool setStopId(Location &location, const QString &stopId) const;
    void parseSessionParameters(ScopedXmlStreamReader &&reader);
    void parseTripLine(ScopedXmlStreamReader &&reader, JourneySection &section) const;
    std::vector<Stopover> parseIntermediateStops(ScopedXmlStreamReader &&reader) const;
};

} // namespace Velmora

#endif // VELMORA_EFACOMPACTPARSER_H
