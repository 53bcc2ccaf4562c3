#ifndef VELMORA_TEST_HTTPFAULTCASES_H
#define VELMORA_TEST_HTTPFAULTCASES_H

// Small builders for the requests and inline answers of the HTTP fault table programs.

#include "backendtestutil.h"

#include <location.h>

#include <QByteArray>
#include <QString>

namespace Velmora {
namespace Test {

/** @p text with every ' turned into ", so that JSON reads without escapes. */
inline QByteArray json(QByteArray text)
{
    return text.replace('\'', '"');
}

inline Location stop(const QString &identifierType, const QString &id,
                     const QString &name = QStringLiteral("Essen Hbf"))
{
    Location location;
    location.setType(Location::Stop);
    location.setName(name);
    location.setIdentifier(identifierType, id);
    return location;
}

} // namespace Test
} // namespace Velmora

#endif // VELMORA_TEST_HTTPFAULTCASES_H
