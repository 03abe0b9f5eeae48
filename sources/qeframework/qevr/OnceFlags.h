#pragma once
#include <set>
#include <string>

namespace Qe::VR
{
// Remembers which faults a back end has reported, so that a runtime fault that repeats
// every frame is logged once for the back end's life:
//
//   if (m_reported.First("nan pose"))
//       VE_LOG_WARNING("...");
class OnceFlags
{
public:
    // True the first time `what` is asked for.
    bool First(const std::string& what) { return m_seen.insert(what).second; }

private:
    std::set<std::string> m_seen;
};
} // namespace Qe::VR
