#include "tessery/detail/UploadProgress.h"

namespace Tessery
{
std::optional<float> UploadProgress::OnCall(int64_t total, int64_t sent)
{
    if (m_calls < kCallsBetweenUpdates)
    {
        ++m_calls;
        return std::nullopt;
    }
    m_calls = 0;
    if (total <= 0 || sent <= 0)
        return std::nullopt;
    return float(double(sent) / double(total));
}
} // namespace Tessery
