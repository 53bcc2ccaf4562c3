#ifndef VELMORA_OPENTRIPPLANNERTESTUTIL_H
#define VELMORA_OPENTRIPPLANNERTESTUTIL_H

#include <abstractbackend.h>
#include <reply.h>

#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>
#include <QVariant>

namespace Velmora {
namespace Test {

/** A typed reply as the Manager drives it: the pending count is set once the query was started. */
template<typename R>
class DrivenReply : public R
{
public:
    using R::R;
    using Reply::setPendingQueryCount;
};

/** Writes one option the way the configuration loader does. */
template<typename Backend>
bool setOption(Backend &backend, const char *name, const QVariant &value)
{
    const auto &mo = Backend::staticMetaObject;
    const int index = mo.indexOfProperty(name);
    return index >= 0 && mo.property(index).writeOnGadget(&backend, value);
}

/** Starts one query, as the Manager does, and waits for the reply to finish. */
template<typename Reply, typename Query>
bool runQuery(DrivenReply<Reply> &reply, Query &&query)
{
    if (!query()) {
        return false;
    }
    QSignalSpy finished(&reply, &Velmora::Reply::finished);
    reply.setPendingQueryCount(1);
    return finished.wait(5000);
}

} // namespace Test
} // namespace Velmora

#endif // VELMORA_OPENTRIPPLANNERTESTUTIL_H
