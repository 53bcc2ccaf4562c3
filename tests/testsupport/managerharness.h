#ifndef VELMORA_TEST_MANAGERHARNESS_H
#define VELMORA_TEST_MANAGERHARNESS_H

#include "httpserver.h"
#include "redirectingnetworkaccessmanager.h"

#include <manager.h>

namespace Velmora {

class Reply;

namespace Test {

/** A Manager whose backends reach only a local HttpServer, for end-to-end tests of a backend.
 *
 *  The test binary carries its own network configurations under ":/org.zanthe.velmora/networks" (a
 *  tst_<name>.qrc beside the test), with endpoints on any host: every http and https request is sent to
 *  server. Limit each query to the test's configurations with the request's backend list, since the
 *  library's own configurations are loaded as well.
 *
 *  Members are destroyed in reverse order: the Manager (with its replies and backends) before the
 *  network access manager it uses.
 */
class ManagerHarness
{
public:
    ManagerHarness();

    HttpServer server;
    RedirectingNetworkAccessManager nam;
    Manager manager;
};

/** Runs the event loop until @p reply emitted finished(), at most @p timeoutMs; false on a time-out.
 *  Call it right after the query: finished() is never emitted inside the query call itself.
 */
bool waitForFinished(Reply *reply, int timeoutMs = 5000);

} // namespace Test
} // namespace Velmora

#endif // VELMORA_TEST_MANAGERHARNESS_H
