#pragma once
#include <memory>

class Core;
namespace Qe::VR
{
class IController;
}

// Stand-in: confetti bursts.
class ConfettiManager
{
public:
    explicit ConfettiManager(Core* /*core*/) {}
    void Update(float /*dt*/) {}
    // Counted only: no burst is drawn.
    void Celebrate() { ++m_celebrations; }
    int GetCelebrationCount() const { return m_celebrations; }
    // The controller confetti streams from every frame (none when empty); only remembered.
    void SetEmitter(const std::shared_ptr<Qe::VR::IController>& controller)
    {
        m_emitter = controller;
    }
    std::shared_ptr<Qe::VR::IController> GetEmitter() const { return m_emitter; }

private:
    int m_celebrations = 0;
    std::shared_ptr<Qe::VR::IController> m_emitter;
};
