/*
 * Wires a Manager to a local server through a redirecting network manager, and waits for replies
 * with a signal spy.
 */
#include "managerharness.h"

#include <reply.h>

#include <QSignalSpy>

namespace Velmora {
namespace Test {

ManagerHarness::ManagerHarness()
    : nam(&server)
{
    nam.setRedirectEverything(true);
    manager.setNetworkAccessManager(&nam);
}

bool waitForFinished(Reply *reply, int timeoutMs)
{
    QSignalSpy spy(reply, &Reply::finished);
    return spy.wait(timeoutMs);
}

} // namespace Test
} // namespace Velmora
