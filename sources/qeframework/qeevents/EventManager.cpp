#include "qeframework/qeevents/EventManager.h"

namespace Qe
{
EventManager::~EventManager()
{
    // Each dispatcher detaches the receivers it still holds.
    for (auto& entry : m_dispatchers)
        entry.second.reset();
    m_dispatchers.clear();
}
} // namespace Qe
