#pragma once
#include <atomic>
#include <cstdint>

namespace Qe
{
// Draw calls, triangles and frame rate for the profiler window. The renderers count
// into the current frame and the application closes each frame with UpdateFPS, all on
// the thread that owns the window; the profiler reads the frame rate and the counts of
// the last frame from its own thread.
class RenderStatistics
{
public:
    // The process-wide record.
    static RenderStatistics& Get();

    RenderStatistics() = default;
    RenderStatistics(const RenderStatistics&) = delete;
    RenderStatistics& operator=(const RenderStatistics&) = delete;

    void AddDrawCall() { ++m_drawCalls; }
    void AddTriangles(int32_t count) { m_triangles += count; }

    // Closes a frame of dt seconds: the frame rate is renewed once more than a second
    // has gathered, and this frame's counts become the last frame's.
    void UpdateFPS(float dtSeconds);

    float GetFPS() const { return m_fps.load(std::memory_order_relaxed); }
    int32_t GetLastDrawCalls() const { return m_lastDrawCalls.load(std::memory_order_relaxed); }
    int32_t GetLastTriangles() const { return m_lastTriangles.load(std::memory_order_relaxed); }
    // The counts gathered so far in the current frame (window thread only).
    int32_t GetDrawCalls() const { return m_drawCalls; }
    int32_t GetTriangles() const { return m_triangles; }

private:
    int32_t m_frames = 0;
    float m_seconds = 0.0f;
    std::atomic<float> m_fps{0.0f};
    int32_t m_drawCalls = 0;
    int32_t m_triangles = 0;
    std::atomic<int32_t> m_lastDrawCalls{0};
    std::atomic<int32_t> m_lastTriangles{0};
};
} // namespace Qe
