#ifndef VELMORA_EFAPARSERUTIL_P_H
#define VELMORA_EFAPARSERUTIL_P_H

#include <QString>
#include <QStringView>

namespace Velmora {

class Location;
class ScopedXmlStreamReader;

/** Reading helpers shared by the EFA dialect parsers. */
namespace EfaParserUtil {

/** The text of the current element; markup inside is skipped rather than treated as an error that would
 *  end the whole answer.
 */
QString elementText(ScopedXmlStreamReader &reader);
/** The decimal integer of @p text; 0 when it is none. */
int toInt(QStringView text);
/** Sets the coordinate of @p location when both texts are numbers; otherwise leaves it unchanged, since
 *  a text that is no number would read as 0 and put the location at 0,0.
 */
void setCoordinate(Location &location, QStringView latitude, QStringView longitude);

} // namespace EfaParserUtil
} // namespace Velmora

#endif // VELMORA_EFAPARSERUTIL_P_H
