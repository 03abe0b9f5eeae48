#include "qeframework/qevr/RenderStatistics.h"

namespace Qe
{
RenderStatistics& RenderStatistics::Get()
{
    static RenderStatistics statistics;
    return statistics;
}

void RenderStatistics::UpdateFPS(float dtSeconds)
{
    ++m_frames;
    m_seconds += dtSeconds;
    if (m_seconds > 1.0f)
    {
        m_fps.store(float(m_frames) / m_seconds, std::memory_order_relaxed);
        m_frames = 0;
        m_seconds = 0.0f;
    }
    // The profiler thread reads these while the window thread counts the next frame.
    m_lastDrawCalls.store(m_drawCalls, std::memory_order_relaxed);
    m_lastTriangles.store(m_triangles, std::memory_order_relaxed);
    m_drawCalls = 0;
    m_triangles = 0;
}
} // namespace Qe
