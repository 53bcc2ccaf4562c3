#ifndef VELMORA_ONBOARDLOGGING_H
#define VELMORA_ONBOARDLOGGING_H

#include "velmoraonboard_export.h"

#include <QLoggingCategory>

namespace Velmora {
/** The logging category of the on-board library, "org.zanthe.velmora.onboard"; debug output is off unless
 *  enabled by rules. */
VELMORAONBOARD_EXPORT const QLoggingCategory &onboardLogCategory();
} // namespace Velmora

#endif // VELMORA_ONBOARDLOGGING_H
