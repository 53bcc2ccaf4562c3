#include "logging.h"

// A function-local static: created on first use, safe when several threads ask at once.
Q_LOGGING_CATEGORY(Velmora::libraryLogCategory, "org.zanthe.velmora", QtInfoMsg)
