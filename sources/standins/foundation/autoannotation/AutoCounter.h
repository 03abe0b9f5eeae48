#pragma once

class TaskManager;
class VoxelProject;

// Stand-in: the automatic counting of cells by tiled convolution. It records how it
// was started and never progresses.
class AutoCounter
{
public:
    AutoCounter(VoxelProject* /*project*/, TaskManager* /*tasks*/, float threshold, bool flag)
        : m_threshold(threshold), m_flag(flag)
    {
    }
    void Start() { m_started = true; }
    // 0 .. 1.
    float GetProgress() const { return 0.0f; }
    float GetThreshold() const { return m_threshold; }
    bool GetFlag() const { return m_flag; }
    bool IsStarted() const { return m_started; }

private:
    float m_threshold;
    bool m_flag;
    bool m_started = false;
};
