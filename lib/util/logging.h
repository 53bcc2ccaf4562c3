#ifndef VELMORA_LOGGING_H
#define VELMORA_LOGGING_H

#include "velmora_export.h"

#include <QLoggingCategory>

namespace Velmora {
/** The logging category of the core library, "org.zanthe.velmora"; debug output is off unless enabled by rules. */
VELMORA_EXPORT const QLoggingCategory &libraryLogCategory();
}

#endif // VELMORA_LOGGING_H
