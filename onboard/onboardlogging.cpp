/*
 * Defines the library's logging category, which by default starts at info level.
 */
#include "onboardlogging.h"

Q_LOGGING_CATEGORY(Velmora::onboardLogCategory, "org.zanthe.velmora.onboard", QtInfoMsg)
