/*
 * Treats a sorted vector as a small map keyed by backend address. Lookup, storing and dropping
 * share one binary search, so a list that is out of order makes them miss entries or insert
 * duplicates. Lookup hands out a copy; changes reach the list only through store().
 */
#include "pagingcontext.h"

#include <algorithm>
#include <functional>

using namespace Velmora;

namespace {

/** The first context whose backend is not ordered before @p backend. */
std::vector<PagingContext>::const_iterator lowerBound(const std::vector<PagingContext> &contexts,
                                                      const AbstractBackend *backend)
{
    // std::less gives pointers a total order, which the raw operator does not promise.
    return std::lower_bound(contexts.begin(), contexts.end(), backend,
                            [](const PagingContext &context, const AbstractBackend *b) {
                                return std::less<const AbstractBackend *>()(context.backend, b);
                            });
}

} // namespace

bool PagingContext::operator==(const PagingContext &other) const
{
    return backend == other.backend && kind == other.kind && dateTime == other.dateTime &&
        backendData == other.backendData;
}

PagingContext PagingContext::lookup(const std::vector<PagingContext> &contexts, const AbstractBackend *backend)
{
    const auto it = lowerBound(contexts, backend);
    // The search may stop at a different backend: with entries at addresses 10 and 30, looking for
    // 20 yields 30.
    if (it != contexts.end() && (*it).backend == backend) {
        return *it;
    }
    PagingContext context;
    context.backend = backend;
    return context;
}

void PagingContext::store(std::vector<PagingContext> &contexts, const PagingContext &context)
{
    const auto it = lowerBound(contexts, context.backend);
    if (it != contexts.end() && (*it).backend == context.backend) {
        // The search returns a const iterator, so its index is used to reach the modifiable
        // element. The backend stays untouched, which keeps the order intact.
        auto &existing = contexts[std::distance(contexts.cbegin(), it)];
        existing.kind = context.kind;
        existing.dateTime = context.dateTime;
        existing.backendData = context.backendData;
        return;
    }
    // Also covers the end position, where the context is appended.
    contexts.insert(it, context);
}

void PagingContext::dropRepeated(std::vector<PagingContext> &contexts, const std::vector<PagingContext> &other)
{
    if (other.empty()) {
        return;
    }
    contexts.erase(std::remove_if(contexts.begin(), contexts.end(),
                                  [&other](const PagingContext &context) {
                                      const auto it = lowerBound(other, context.backend);
                                      // A context with the same backend but, say, a later dateTime
                                      // differs and is kept.
                                      return it != other.end() && *it == context;
                                  }),
                   contexts.end());
}
