#include "qeframework/qeevents/EventTypeId.h"

#include <atomic>

namespace Qe
{
int NextEventTypeId()
{
    static std::atomic<int> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed);
}
} // namespace Qe
