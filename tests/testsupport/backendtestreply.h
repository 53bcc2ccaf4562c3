#ifndef VELMORA_TEST_BACKENDTESTREPLY_H
#define VELMORA_TEST_BACKENDTESTREPLY_H

#include <reply.h>

#include <QSignalSpy>

namespace Velmora {
namespace Test {

/** A typed reply (LocationReply, StopoverReply, JourneyReply, ...) for calling one backend's query
 *  operation directly, as the Manager drives it: the pending count is set once the query was started.
 */
template<typename Base>
class BackendTestReply : public Base
{
public:
    template<typename Request>
    explicit BackendTestReply(const Request &request)
        : Base(request, nullptr)
    { }
    using Reply::setPendingQueryCount;

    /** Sets the count of one started query and waits for finished(), at most @p timeoutMs. */
    bool waitForFinished(int timeoutMs = 5000)
    {
        QSignalSpy spy(this, &Reply::finished);
        setPendingQueryCount(1);
        return spy.wait(timeoutMs);
    }
};

} // namespace Test
} // namespace Velmora

#endif // VELMORA_TEST_BACKENDTESTREPLY_H
