#ifndef VELMORA_PLATFORMUTIL_H
#define VELMORA_PLATFORMUTIL_H

#include "velmora_export.h"

#include <QString>
#include <QStringView>

namespace Velmora {

/** The rules on platform names that stopovers and journey sections apply. */
namespace PlatformUtil {

/** @p name without a leading "---", "bahnsteig", "bstg.", "gleis", "pl." or "platform" (ignoring case;
 *  only the first that matches), the rest trimmed. A name without such a prefix is returned as it is.
 */
VELMORA_EXPORT QString normalizePlatform(const QString &name);

/** Both names are set and differ, compared exactly. */
VELMORA_EXPORT bool isPlatformChange(QStringView scheduledPlatform, QStringView expectedPlatform);

} // namespace PlatformUtil
} // namespace Velmora

#endif // VELMORA_PLATFORMUTIL_H
