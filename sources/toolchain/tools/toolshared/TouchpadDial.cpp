#include "toolchain/tools/toolshared/TouchpadDial.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kTwoPi = 6.2831853f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
// The thumb turns the dial beyond this distance from the pad's centre and brakes it inside.
constexpr float kTurnRadius = 0.3f;
constexpr float kDeadRadius = 0.01f;
constexpr float kTurnGain = 0.4f;
constexpr float kBrake = 0.9f;
constexpr float kCoastDecay = 0.99f;
constexpr float kSettleSpeed = 2.0f;
constexpr float kFlipStep = 0.1f;
} // namespace

template <int Pages> void BasicTouchpadDial<Pages>::BeginTouch(const glm::vec2& position)
{
    m_touching = true;
    const float r = std::sqrt(position.x * position.x + position.y * position.y);
    if (std::isfinite(r) && r > kDeadRadius)
        m_previous = position / r;
}

template <int Pages>
void BasicTouchpadDial<Pages>::Update(const Qe::VR::IControllerPtr& controller, float seconds)
{
    const size_t active = size_t(m_activePage);
    m_delta = 0.0f;
    m_moved = false;
    if (m_touching && controller)
    {
        const std::vector<Qe::VR::IController::Axis>& axes = controller->GetAxes();
        if (!axes.empty() && std::isfinite(axes[0].first) && std::isfinite(axes[0].second))
        {
            const glm::vec2 t(axes[0].first, axes[0].second);
            const float r = std::sqrt(t.x * t.x + t.y * t.y);
            if (r > kTurnRadius)
            {
                const glm::vec2 u = t / r;
                const float sine = std::clamp(m_previous.x * u.y - m_previous.y * u.x, -1.0f, 1.0f);
                m_delta += kTurnGain * std::asin(sine);
                m_previous = u;
                m_moved = true;
            }
            else if (r > kDeadRadius)
            {
                m_previous = t / r;
                m_velocity[active] *= kBrake;
            }
        }
    }
    m_angle[active] += m_delta;
    if (m_moved)
    {
        if (seconds > 0.0f)
            m_velocity[active] = 0.3f * m_delta / seconds + 0.7f * m_velocity[active];
    }
    else if (m_inertia[active])
    {
        m_velocity[active] *= kCoastDecay;
        m_angle[active] += seconds * m_velocity[active];
    }
    for (size_t page = 0; page < size_t(Pages); ++page)
        Settle(page, seconds, controller != nullptr, controller.get());

    const float before = m_flipAngle;
    if (m_requestedPage % 2 != 0)
        m_flipAngle = std::min(m_flipAngle + kFlipStep, kPi);
    else
        m_flipAngle = std::max(m_flipAngle - kFlipStep, 0.0f);
    if ((before < kHalfPi) != (m_flipAngle < kHalfPi))
        m_activePage = std::min<int32_t>(m_requestedPage % 2 != 0 ? 1 : 0, Pages - 1);
}

template <int Pages>
void BasicTouchpadDial<Pages>::Settle(size_t page, float seconds, bool tick,
                                      Qe::VR::IController* controller)
{
    const int32_t n = m_stepCount[page];
    const float h = kTwoPi / float(n);
    float& angle = m_angle[page];
    if (!std::isfinite(angle))
        angle = (float(m_stepIndex[page]) + 0.5f) * h;
    float s = angle / h;
    if (m_wrap)
    {
        s = (float(n) + s) - float(n) * std::floor((float(n) + s) / float(n));
        if (s >= float(n) || s < 0.0f)
            s = 0.0f;
    }
    else
    {
        // The middle of the last step is as far as it goes.
        s = std::clamp(s, 0.0f, float(n) - 0.5f);
    }
    angle = s * h;
    const float k = std::floor(s);
    const float f = s - k;
    if (!m_touching)
    {
        // Settling moves towards the middle and stops on it rather than crossing it.
        const float middle = (k + 0.5f) * h;
        if (f < 0.49f)
            angle = std::min(angle + kSettleSpeed * seconds, middle);
        else if (f > 0.51f)
            angle = std::max(angle - kSettleSpeed * seconds, middle);
    }
    const int32_t step = int32_t(k);
    if (tick && step != m_stepIndex[page])
    {
        m_stepIndex[page] = step;
        controller->TriggerHaptic(kTickMilliseconds, 0);
        if (m_onStep)
            m_onStep();
    }
}

template class BasicTouchpadDial<1>;
template class BasicTouchpadDial<2>;
