#include "toolchain/tools/toolshared/TouchpadDial.h"

#include "qeframework/qevr/PlainController.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

namespace
{
constexpr float kTwoPi = 6.2831853f;

// A pad whose thumb position the test sets; it notes the haptic pulses.
class Pad : public Qe::VR::PlainController
{
public:
    Pad() : PlainController("pad") { axes.assign(1, Axis(0.0f, 0.0f)); }
    const std::vector<Axis>& GetAxes() override { return axes; }
    void TriggerHaptic(float duration, int32_t axis) override
    {
        pulses.emplace_back(duration, axis);
    }
    void Thumb(float angle, float radius = 0.9f)
    {
        axes[0] = Axis(radius * std::cos(angle), radius * std::sin(angle));
    }
    std::vector<Axis> axes;
    std::vector<std::pair<float, int32_t>> pulses;
};

struct DialFixture : testing::Test
{
    std::shared_ptr<Pad> pad = std::make_shared<Pad>();
    Qe::VR::IControllerPtr controller = pad;
};

using TouchpadDialTest = DialFixture;

float Fraction(const TouchpadDial& dial)
{
    const float s = dial.GetAngle() / (kTwoPi / float(dial.GetStepCount()));
    return s - std::floor(s);
}
} // namespace

TEST_F(TouchpadDialTest, ACounterClockwiseCircleRaisesTheStepAndWrapsAfterTheLast)
{
    TouchpadDial dial;
    dial.SetStepCount(24);
    dial.SetWrap(true);
    int calls = 0;
    dial.SetStepCallback([&] { ++calls; });
    pad->Thumb(0.0f);
    dial.BeginTouch({0.9f, 0.0f});
    // A little over one full turn of the dial: 0.4 of the thumb's turn reaches the dial, so
    // the thumb circles 2.5 times and a bit, in small steps.
    std::vector<int32_t> seen;
    float thumb = 0.0f;
    for (int i = 0; i < 500; ++i)
    {
        thumb += 0.04f;
        pad->Thumb(thumb);
        dial.Update(controller, 1.0f / 90.0f);
        if (seen.empty() || seen.back() != dial.GetStepIndex())
            seen.push_back(dial.GetStepIndex());
    }
    ASSERT_GE(seen.size(), 26u);
    for (size_t i = 1; i < 25; ++i)
        EXPECT_EQ(seen[i], seen[i - 1] + 1 == 24 ? 0 : seen[i - 1] + 1) << i;
    // 23 is followed by 0.
    bool wrapped = false;
    for (size_t i = 1; i < seen.size(); ++i)
        wrapped = wrapped || (seen[i - 1] == 23 && seen[i] == 0);
    EXPECT_TRUE(wrapped);
    EXPECT_EQ(size_t(calls), seen.size() - 1);
    EXPECT_EQ(pad->pulses.size(), seen.size() - 1);
    for (const auto& pulse : pad->pulses)
        EXPECT_EQ(pulse, std::make_pair(0.5f, 0));

    // Clockwise lowers it again.
    const int32_t before = dial.GetStepIndex();
    for (int i = 0; i < 20; ++i)
    {
        thumb -= 0.04f;
        pad->Thumb(thumb);
        dial.Update(controller, 1.0f / 90.0f);
    }
    // 20 x 0.4 x 0.04 rad is 1.2 steps.
    const int32_t down = (before - dial.GetStepIndex() + 24) % 24;
    EXPECT_TRUE(down == 1 || down == 2) << before << " -> " << dial.GetStepIndex();
}

TEST_F(TouchpadDialTest, AThumbNearTheCentreBrakesTheSpinByATenthPerUpdate)
{
    struct Case
    {
        float radius;
        float factor; // of the velocity per update beside the coasting decay
    };
    const Case cases[] = {{0.3f, 0.9f}, {0.2f, 0.9f}, {0.011f, 0.9f}, {0.005f, 1.0f}};
    for (const Case& c : cases)
    {
        TouchpadDial dial;
        dial.SetStepCount(25);
        dial.SetInertia(true);
        dial.SetVelocity(10.0f);
        pad->Thumb(1.0f, c.radius);
        dial.BeginTouch({c.radius, 0.0f});
        const float angle = dial.GetAngle();
        dial.Update(controller, 1.0f / 90.0f);
        EXPECT_NEAR(dial.GetVelocity(), 10.0f * c.factor * 0.99f, 1e-4f) << c.radius;
        EXPECT_FALSE(dial.GetMoved()) << c.radius;
        // Not turned by the thumb: only the coasting moves it.
        EXPECT_NEAR(dial.GetAngle(), angle + dial.GetVelocity() / 90.0f, 1e-4f) << c.radius;
    }
}

TEST_F(TouchpadDialTest, WithoutWrapTheDialRestsInTheMiddleOfTheLastStep)
{
    TouchpadDial dial;
    dial.SetStepCount(20);
    dial.SetAngle(kTwoPi * 1.3f);
    for (int i = 0; i < 200; ++i)
        dial.Update(controller, 1.0f / 90.0f);
    EXPECT_EQ(dial.GetStepIndex(), 19);
    EXPECT_NEAR(Fraction(dial), 0.5f, 1e-3f);
    // Turned on past the end it stays there; back below the start it rests in step 0.
    pad->Thumb(0.0f);
    dial.BeginTouch({0.9f, 0.0f});
    float thumb = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        pad->Thumb(thumb += 0.1f);
        dial.Update(controller, 1.0f / 90.0f);
        EXPECT_EQ(dial.GetStepIndex(), 19);
    }
    for (int i = 0; i < 600; ++i)
    {
        pad->Thumb(thumb -= 0.1f);
        dial.Update(controller, 1.0f / 90.0f);
    }
    EXPECT_EQ(dial.GetStepIndex(), 0);
}

TEST_F(TouchpadDialTest, ReleasedInsideAStepItSettlesOnTheMiddleWithoutAnotherTick)
{
    struct Case
    {
        float rate;
        float start; // steps
        bool wrap;
    };
    const Case cases[] = {{90.0f, 3.1f, true},  {90.0f, 3.9f, true},  {60.0f, 3.02f, false},
                          {60.0f, 3.97f, true}, {90.0f, 24.8f, true}, {60.0f, 0.2f, true}};
    for (const Case& c : cases)
    {
        TouchpadDial dial;
        dial.SetStepCount(25);
        dial.SetWrap(c.wrap);
        const float h = kTwoPi / 25.0f;
        dial.SetAngle(c.start * h);
        dial.SetStepIndex(int32_t(std::floor(c.start)));
        pad->pulses.clear();
        for (int i = 0; i < 120; ++i)
        {
            dial.Update(controller, 1.0f / c.rate);
            EXPECT_EQ(dial.GetStepIndex(), int32_t(std::floor(c.start))) << c.start << " " << i;
        }
        EXPECT_NEAR(Fraction(dial), 0.5f, 1e-3f) << c.rate << " " << c.start;
        EXPECT_TRUE(pad->pulses.empty()) << c.rate << " " << c.start;
    }
}

TEST_F(TouchpadDialTest, AJumpOverSeveralStepsGivesOneTickAndOneCallback)
{
    TouchpadDial dial;
    dial.SetStepCount(25);
    dial.SetWrap(true);
    int calls = 0;
    dial.SetStepCallback([&] { ++calls; });
    dial.SetAngle(3.5f * kTwoPi / 25.0f);
    dial.Update(controller, 1.0f / 90.0f);
    EXPECT_EQ(dial.GetStepIndex(), 3);
    ASSERT_EQ(pad->pulses.size(), 1u);
    EXPECT_EQ(pad->pulses[0], std::make_pair(0.5f, 0));
    EXPECT_EQ(calls, 1);
    // Without a controller the step changes silently.
    dial.SetAngle(10.5f * kTwoPi / 25.0f);
    dial.Update(nullptr, 1.0f / 90.0f);
    EXPECT_EQ(dial.GetStepIndex(), 3);
    EXPECT_EQ(calls, 1);
}

TEST_F(TouchpadDialTest, AxesThatAreNoNumbersAreIgnored)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (auto axis : {Qe::VR::IController::Axis(nan, 0.5f), Qe::VR::IController::Axis(inf, 0.0f),
                      Qe::VR::IController::Axis(0.5f, -inf)})
    {
        TouchpadDial dial;
        dial.SetStepCount(25);
        dial.SetAngle(2.5f * kTwoPi / 25.0f);
        dial.SetStepIndex(2);
        dial.BeginTouch({0.0f, 0.9f});
        pad->axes[0] = axis;
        dial.Update(controller, 1.0f / 90.0f);
        EXPECT_TRUE(std::isfinite(dial.GetAngle()));
        EXPECT_TRUE(std::isfinite(dial.GetVelocity()));
        EXPECT_EQ(dial.GetStepIndex(), 2);
        EXPECT_EQ(dial.GetPreviousDirection(), glm::vec2(0.0f, 1.0f));
    }
}

TEST_F(DialFixture, TheTwoPageDialTurnsOverOnTheSixteenthUpdateAndTicksPerPage)
{
    TwoRingTouchpadDial dial;
    dial.SetStepCount(4, 0);
    dial.SetStepCount(50, 1);
    dial.SetWrap(true);
    dial.RequestPage(1);
    for (int update = 1; update <= 16; ++update)
    {
        dial.Update(controller, 1.0f / 90.0f);
        EXPECT_EQ(dial.GetActivePage(), update < 16 ? 0 : 1) << update;
    }
    // The thumb now turns page 1 only; page 0 keeps its angle.
    const float page0 = dial.GetAngle(0);
    pad->Thumb(0.0f);
    dial.BeginTouch({0.9f, 0.0f});
    pad->Thumb(0.3f);
    dial.Update(controller, 1.0f / 90.0f);
    EXPECT_NEAR(dial.GetAngle(0), page0, 1e-5f);
    EXPECT_GT(dial.GetAngle(1), 0.1f);
    dial.EndTouch();

    // A change on both pages in one update: a tick each.
    pad->pulses.clear();
    int calls = 0;
    dial.SetStepCallback([&] { ++calls; });
    dial.SetAngle(2.5f * kTwoPi / 4.0f, 0);
    dial.SetAngle(30.5f * kTwoPi / 50.0f, 1);
    dial.Update(controller, 1.0f / 90.0f);
    EXPECT_EQ(dial.GetStepIndex(0), 2);
    EXPECT_EQ(dial.GetStepIndex(1), 30);
    EXPECT_EQ(pad->pulses.size(), 2u);
    EXPECT_EQ(calls, 2);
    // Both settle once the thumb has left.
    dial.SetAngle(2.1f * kTwoPi / 4.0f, 0);
    for (int i = 0; i < 100; ++i)
        dial.Update(controller, 1.0f / 90.0f);
    EXPECT_NEAR(dial.GetAngle(0), 2.5f * kTwoPi / 4.0f, 0.011f * kTwoPi / 4.0f);
    EXPECT_EQ(dial.GetStepIndex(0), 2);

    // A one-page dial asked for page 1 keeps page 0.
    TouchpadDial single;
    single.RequestPage(1);
    for (int i = 0; i < 40; ++i)
        single.Update(controller, 1.0f / 90.0f);
    EXPECT_EQ(single.GetActivePage(), 0);
}
