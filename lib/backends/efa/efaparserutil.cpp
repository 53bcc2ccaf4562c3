/*
 * Text and number helpers that answer missing or malformed input with a default or no change
 * instead of an error.
 */
#include "efaparserutil_p.h"
#include "location.h"
#include "scopedxmlstreamreader.h"

using namespace Velmora;

QString EfaParserUtil::elementText(ScopedXmlStreamReader &reader)
{
    return reader.readElementText(QXmlStreamReader::SkipChildElements);
}

int EfaParserUtil::toInt(QStringView text)
{
    // Input such as "12a" fails as a whole and gives 0, just like an empty text.
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

void EfaParserUtil::setCoordinate(Location &location, QStringView latitude, QStringView longitude)
{
    bool latOk = false;
    bool lonOk = false;
    const double lat = latitude.toDouble(&latOk);
    const double lon = longitude.toDouble(&lonOk);
    if (latOk && lonOk) {
        location.setCoordinate(float(lat), float(lon));
    }
}
