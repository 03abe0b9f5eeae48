#include "GuiTestSupport.h"

#include "qeframework/qegui/DoubleSlider.h"
#include "qeframework/qegui/MultiSlider.h"
#include "qeframework/qegui/Slider.h"

#include <memory>

using VeTest::GuiEventLog;
using VeTest::Pointer;
using VeTest::TestViewport;

namespace
{
// A handle 0.2 wide (hw 0.1) whose first rule is its left offset.
GuiElement* NewHandle(const char* name)
{
    auto* handle = new GuiElement();
    handle->SetNameAndAction(name, nullptr);
    handle->AddLayoutRule(LayoutRule::Left, LayoutRule::Abs, 0.0f);
    handle->AddLayoutRule(LayoutRule::Top, LayoutRule::Abs, 0.0f);
    handle->AddLayoutRule(LayoutRule::Height, LayoutRule::Rel, 100.0f);
    handle->AddLayoutRule(LayoutRule::ConstAspect, LayoutRule::Abs, 1.0f);
    return handle;
}

// A slider from x = -1 to 1 (W = 2) and y = 0.1 to -0.1 (h.y = 0.1), range 0 to 100, with
// handles of half width 0.1: a handle centre runs from -0.9 to 0.9.
template <typename S> struct SliderTree : VeTest::InputRoot
{
    explicit SliderTree(int handles = 1)
    {
        slider = new S("slide", "arg");
        slider->SetNameAndAction("slider", nullptr);
        slider->AddLayoutRule(LayoutRule::Left, LayoutRule::Abs, 1.0f);
        slider->AddLayoutRule(LayoutRule::Right, LayoutRule::Abs, 1.0f);
        slider->AddLayoutRule(LayoutRule::Top, LayoutRule::Abs, 0.9f);
        slider->AddLayoutRule(LayoutRule::Height, LayoutRule::Abs, 0.2f);
        slider->SetRange(0.0f, 100.0f);
        for (int i = 0; i < handles; ++i)
            slider->AddChild(NewHandle("handle"));
        Attach(slider);
    }
    S* slider = nullptr;
};
} // namespace

TEST(Slider, DraggingSetsTheValueAndTheFinalEventCarriesIt)
{
    SliderTree<Slider> t;
    t.slider->SetValue(50.0f);
    t.Layout();
    EXPECT_NEAR(t.slider->GetChild(0)->GetCenter().x, 0.0f, 1e-5);
    Pointer p;
    // A press away from the handle does not move it until the pointer moves.
    p.Move(0.45f, 0.0f);
    ASSERT_FALSE(t.log.hovers.empty());
    EXPECT_NEAR(t.log.hovers.back().value, 50.0f + 50.0f * 0.45f / 0.9f, 1e-3);
    p.Press();
    EXPECT_FLOAT_EQ(t.slider->GetValue(), 50.0f);
    EXPECT_TRUE(t.slider->IsDragging());
    p.Move(0.45f, 0.0f);
    ASSERT_EQ(t.log.actions.size(), 1u);
    EXPECT_TRUE(t.log.actions[0].ongoing);
    EXPECT_NEAR(t.log.actions[0].valueA, 75.0f, 1e-3);
    // Beyond the end: the handle centre stops hw from the end; max.
    p.Move(5.0f, 3.0f); // outside, but the drag waives the test
    EXPECT_NEAR(t.slider->GetValue(), 100.0f, 1e-4);
    p.Release();
    ASSERT_EQ(t.log.actions.size(), 4u);
    EXPECT_FALSE(t.log.actions.back().ongoing);
    EXPECT_NEAR(t.log.actions.back().valueA, 100.0f, 1e-4);
    EXPECT_EQ(t.log.actions.back().pointer, 0);
    t.Layout();
    EXPECT_NEAR(t.slider->GetChild(0)->GetCenter().x, 0.9f, 1e-5);
    // Releasing without moving: the final drag (ongoing) then the final event.
    t.log.Clear();
    p.Move(-0.9f, 0.0f);
    p.Press();
    p.Release();
    ASSERT_EQ(t.log.actions.size(), 2u);
    EXPECT_TRUE(t.log.actions[0].ongoing);
    EXPECT_NEAR(t.log.actions[1].valueA, 0.0f, 1e-4);
}

TEST(Slider, ScrollStepsAreAHundredthOrTheIncrementAndClamp)
{
    SliderTree<Slider> t;
    t.slider->SetValue(50.0f);
    Pointer p;
    p.Scroll(1.0f); // not hovered: ignored
    EXPECT_TRUE(t.log.actions.empty());
    p.Move(0.0f, 0.0f);
    p.Scroll(1.0f);
    EXPECT_FLOAT_EQ(t.slider->GetValue(), 51.0f);
    p.Scroll(0.0f); // a delta of 0 lowers
    EXPECT_FLOAT_EQ(t.slider->GetValue(), 50.0f);
    t.slider->SetIncrement(0.5f);
    p.Scroll(-3.0f);
    EXPECT_FLOAT_EQ(t.slider->GetValue(), 49.5f);
    t.slider->SetIncrement(80.0f);
    p.Scroll(1.0f);
    EXPECT_FLOAT_EQ(t.slider->GetValue(), 100.0f);
    ASSERT_FALSE(t.log.actions.empty());
    EXPECT_FLOAT_EQ(t.log.actions.back().valueA, 100.0f);
    EXPECT_FALSE(t.log.actions.back().ongoing);
    EXPECT_EQ(t.log.actions.back().pointer, 0);
    p.Scroll(1.0f, false);
    EXPECT_FLOAT_EQ(t.slider->GetValue(), 100.0f);
    // SetValue does not clamp; the steps do.
    t.slider->SetValue(150.0f);
    EXPECT_FLOAT_EQ(t.slider->GetValue(), 150.0f);
    t.slider->SetIncrement(-1.0f);
    t.slider->StepDown();
    EXPECT_FLOAT_EQ(t.slider->GetValue(), 100.0f);
}

TEST(ScrubbingSlider, FarFromTheSliderTheHandleFollowsLess)
{
    struct Case
    {
        float pointerY; // above the centre
        float factor;
    };
    // b = |y| * 0.5 / h.y - 0.5 with h.y = 0.1; k = 1 - min(b / 16, 0.9).
    const Case cases[] = {{0.05f, 1.0f}, {0.4f, 0.90625f}, {2.98f, 0.1f}, {10.0f, 0.1f}};
    for (const Case& c : cases)
    {
        SliderTree<ScrubbingSlider> t;
        t.slider->SetValue(0.0f);
        t.Layout();
        Pointer p;
        p.Move(-0.9f, 0.0f);
        p.Press();
        p.Move(-0.9f, c.pointerY);
        const float before = t.slider->GetValue();
        p.Move(-0.5f, c.pointerY); // 0.4 to the right
        const float moved = (t.slider->GetValue() - before) / 100.0f * 1.8f;
        EXPECT_NEAR(moved, 0.4f * c.factor, 1e-4) << c.pointerY;
        float aspect = 0.0f;
        for (const auto& rule : t.slider->GetChild(0)->GetLayoutRules())
            if (rule.kind == LayoutRule::ConstAspect)
                aspect = rule.value;
        EXPECT_NEAR(aspect, c.factor, 1e-5);
        p.Release();
        for (const auto& rule : t.slider->GetChild(0)->GetLayoutRules())
        {
            if (rule.kind == LayoutRule::ConstAspect)
            {
                EXPECT_EQ(rule.value, 1.0f);
            }
        }
        EXPECT_TRUE(t.log.hovers.empty());
    }
}

TEST(SeekBar, PressJumpsAndDragsPastTheEnds)
{
    SliderTree<SeekBar> t(0);
    t.slider->SetRange(0.0f, 1.0f);
    Pointer p;
    p.Move(0.0f, 0.0f);
    p.Press();
    ASSERT_EQ(t.log.actions.size(), 1u);
    EXPECT_TRUE(t.log.actions[0].ongoing);
    EXPECT_NEAR(t.log.actions[0].valueA, 0.5f, 1e-5);
    p.Move(1.5f, 0.0f);
    EXPECT_NEAR(t.slider->GetValue(), 1.25f, 1e-5);
    p.Release();
    EXPECT_FALSE(t.log.actions.back().ongoing);
    EXPECT_NEAR(t.log.actions.back().valueA, 1.25f, 1e-5);
}

TEST(DoubleSlider, HandlesAndBarDragAndScrollHalves)
{
    SliderTree<DoubleSlider> t(2);
    t.slider->SetValueA(25.0f);
    t.slider->SetValueB(75.0f);
    t.Layout();
    // Handle A centre at -0.9 + 0.45 = -0.45, B at 0.45.
    EXPECT_NEAR(t.slider->GetChild(0)->GetCenter().x, -0.45f, 1e-5);
    Pointer p;
    p.Move(-0.45f, 0.0f);
    p.Press();
    p.Move(-0.9f, 0.0f);
    EXPECT_NEAR(t.slider->GetValueA(), 0.0f, 1e-4);
    // A may pass B while dragged.
    p.Move(0.9f, 0.0f);
    EXPECT_NEAR(t.slider->GetValueA(), 100.0f, 1e-4);
    p.Release();
    ASSERT_FALSE(t.log.actions.empty());
    EXPECT_FALSE(t.log.actions.back().ongoing);
    EXPECT_NEAR(t.log.actions.back().valueA, 100.0f, 1e-4);
    EXPECT_NEAR(t.log.actions.back().valueB, 75.0f, 1e-4);

    // The bar between the handles moves both and stops at the left end.
    t.slider->SetValueA(25.0f);
    t.slider->SetValueB(75.0f);
    t.Layout();
    p.Move(0.0f, 0.0f);
    p.Press();
    p.Move(-0.3f, 0.0f);
    EXPECT_NEAR(t.slider->GetValueA(), 25.0f - 0.3f / 1.8f * 100.0f, 1e-3);
    EXPECT_NEAR(t.slider->GetValueB() - t.slider->GetValueA(), 50.0f, 1e-3);
    p.Move(-5.0f, 0.0f);
    EXPECT_NEAR(t.slider->GetValueA(), 0.0f, 1e-3);
    EXPECT_NEAR(t.slider->GetValueB(), 50.0f, 1e-3);
    p.Release();

    // Scroll: left half moves A but never past B; the middle moves nothing but reports.
    t.slider->SetValueA(74.5f);
    t.slider->SetValueB(75.0f);
    t.Layout();
    t.log.Clear();
    p.Move(-0.5f, 0.0f);
    p.Scroll(1.0f);
    EXPECT_FLOAT_EQ(t.slider->GetValueA(), 75.0f);
    p.Move(0.0f, 0.0f);
    p.Scroll(1.0f);
    EXPECT_FLOAT_EQ(t.slider->GetValueA(), 75.0f);
    EXPECT_FLOAT_EQ(t.slider->GetValueB(), 75.0f);
    EXPECT_EQ(t.log.actions.size(), 2u);
    EXPECT_EQ(t.log.actions.back().pointer, 0);
    p.Move(0.5f, 0.0f);
    t.slider->SetMaxDecrement(10.0f);
    p.Scroll(-1.0f);
    EXPECT_FLOAT_EQ(t.slider->GetValueB(), 75.0f); // clamped to A
    // The step operations clamp to the range only.
    t.slider->SetValueA(75.0f);
    t.slider->SetValueB(75.0f);
    t.slider->SetMinIncrement(10.0f);
    t.slider->StepUpA();
    EXPECT_FLOAT_EQ(t.slider->GetValueA(), 85.0f);
}

TEST(MultiSlider, APressDragsOnlyTheNearestHandle)
{
    SliderTree<MultiSlider> t(0);
    t.slider->AddValue(NewHandle("h0"), 20.0f);
    t.slider->AddValue(NewHandle("h1"), 20.0f); // a tie: the lower index wins
    t.slider->AddValue(NewHandle("h2"), 80.0f);
    t.Layout();
    Pointer p;
    p.Move(-0.54f, 0.0f);
    p.Press();
    p.Move(-0.2f, 0.0f);
    EXPECT_TRUE(t.slider->IsDragging(0));
    EXPECT_FALSE(t.slider->IsDragging(1));
    EXPECT_NEAR(t.slider->GetValue(0), 0.7f / 1.8f * 100.0f, 1e-3);
    EXPECT_FLOAT_EQ(t.slider->GetValue(1), 20.0f);
    EXPECT_FLOAT_EQ(t.slider->GetValue(2), 80.0f);
    p.Release();
    ASSERT_FALSE(t.log.actions.empty());
    EXPECT_FALSE(t.log.actions.back().ongoing);
    EXPECT_FLOAT_EQ(t.log.actions.back().valueB, 20.0f);
    t.slider->RemoveValue(0);
    EXPECT_EQ(t.slider->GetCount(), 2);
    EXPECT_FLOAT_EQ(t.slider->GetValue(0), 20.0f);
}

TEST(MultiScrubbingSlider, EventsNameTheHandle)
{
    SliderTree<MultiScrubbingSlider> t(0);
    t.slider->AddValue(NewHandle("h0"), 10.0f);
    t.slider->AddValue(NewHandle("h1"), 90.0f);
    t.Layout();
    Pointer p;
    p.Move(0.72f, 0.0f);
    p.Press();
    p.Move(0.5f, 0.0f);
    ASSERT_FALSE(t.log.actions.empty());
    EXPECT_EQ(t.log.actions.back().argument, "1");
    p.Release();
    EXPECT_EQ(t.log.actions.back().argument, "1");
    EXPECT_FALSE(t.log.actions.back().ongoing);
    EXPECT_FLOAT_EQ(t.slider->GetValue(0), 10.0f); // the other handle stays put
}
