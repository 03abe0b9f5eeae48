#pragma once
#include "common/VeApi.h"
#include "qeframework/qevr/IController.h"

#include <array>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>

// A detented rotary knob turned by circling the thumb on a controller's touch pad (or
// stick): each update reads the pad's first axis, advances the angle, smooths the speed,
// coasts when inertia is on, settles into the middle of the step once the thumb has left,
// and reports a change of step with a 0.5 ms tick on axis 0 and the step callback. Pages
// are independent knobs on one pad: the thumb and the inertia act on the active page, the
// steps, settling and ticks run for every page, and a page turn (0.1 rad of flip per update)
// hands the thumb to the requested page when the flip crosses its middle. A counter-clockwise
// circle (pad x right, y up) raises the step. The owner sets the step counts and flags,
// calls BeginTouch/EndTouch and Update once per frame. Main thread; no allocation.
template <int Pages> class VE_API BasicTouchpadDial
{
    static_assert(Pages == 1 || Pages == 2, "one or two pages");

public:
    static constexpr int kPages = Pages;
    static constexpr float kTickMilliseconds = 0.5f;

    BasicTouchpadDial()
    {
        m_angle.fill(0.0f);
        m_velocity.fill(0.0f);
        m_stepCount.fill(1);
        m_stepIndex.fill(0);
        m_inertia.fill(false);
    }

    void Update(const Qe::VR::IControllerPtr& controller, float seconds);
    // The thumb lands at the pad position (its direction becomes the previous one).
    void BeginTouch(const glm::vec2& position);
    void EndTouch() { m_touching = false; }
    // Odd asks for page 1. A one-page dial animates the flip but keeps page 0.
    void RequestPage(int32_t page) { m_requestedPage = page; }

    // Page 0 unless given.
    float GetAngle(int page = 0) const { return m_angle[size_t(page)]; }
    void SetAngle(float angle, int page = 0) { m_angle[size_t(page)] = angle; }
    float GetVelocity(int page = 0) const { return m_velocity[size_t(page)]; }
    void SetVelocity(float velocity, int page = 0) { m_velocity[size_t(page)] = velocity; }
    int32_t GetStepCount(int page = 0) const { return m_stepCount[size_t(page)]; }
    // At least one step.
    void SetStepCount(int32_t count, int page = 0)
    {
        m_stepCount[size_t(page)] = count < 1 ? 1 : count;
    }
    int32_t GetStepIndex(int page = 0) const { return m_stepIndex[size_t(page)]; }
    void SetStepIndex(int32_t index, int page = 0) { m_stepIndex[size_t(page)] = index; }
    bool GetInertia(int page = 0) const { return m_inertia[size_t(page)]; }
    void SetInertia(bool inertia, int page = 0) { m_inertia[size_t(page)] = inertia; }
    bool GetWrap() const { return m_wrap; }
    void SetWrap(bool wrap) { m_wrap = wrap; }
    bool GetMoved() const { return m_moved; }
    float GetDelta() const { return m_delta; }
    bool IsTouching() const { return m_touching; }
    glm::vec2 GetPreviousDirection() const { return m_previous; }
    int32_t GetActivePage() const { return m_activePage; }
    int32_t GetRequestedPage() const { return m_requestedPage; }
    float GetFlipAngle() const { return m_flipAngle; }
    // Called on each change of step of any page; may be empty.
    void SetStepCallback(std::function<void()> callback) { m_onStep = std::move(callback); }

private:
    void Settle(size_t page, float seconds, bool tick, Qe::VR::IController* controller);

    std::array<float, Pages> m_angle;
    std::array<float, Pages> m_velocity;
    std::array<int32_t, Pages> m_stepCount;
    std::array<int32_t, Pages> m_stepIndex;
    std::array<bool, Pages> m_inertia;
    bool m_wrap = false;
    bool m_moved = false;
    float m_delta = 0.0f;
    bool m_touching = false;
    glm::vec2 m_previous{1.0f, 0.0f};
    int32_t m_activePage = 0;
    int32_t m_requestedPage = 0;
    float m_flipAngle = 0.0f;
    std::function<void()> m_onStep;
};

// The one-page dial of most tool scenes and the two-page dial of the decorator and mesh
// corrector scenes.
using TouchpadDial = BasicTouchpadDial<1>;
using TwoRingTouchpadDial = BasicTouchpadDial<2>;

extern template class BasicTouchpadDial<1>;
extern template class BasicTouchpadDial<2>;
