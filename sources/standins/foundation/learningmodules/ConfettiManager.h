#pragma once

class Core;

// Stand-in: confetti bursts.
class ConfettiManager
{
public:
    explicit ConfettiManager(Core* /*core*/) {}
    void Update(float /*dt*/) {}
    // Counted only: no burst is drawn.
    void Celebrate() { ++m_celebrations; }
    int GetCelebrationCount() const { return m_celebrations; }

private:
    int m_celebrations = 0;
};
