#include "GuiGLSupport.h"

#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/Timeline.h"

using VeTest::GuiGLFixture;
using VeTest::Pointer;
using VeTest::TestViewport;

namespace
{
std::vector<std::string> TickLabels(GuiElement& timeline)
{
    std::vector<std::string> labels;
    for (size_t i = 0; i < timeline.GetChildCount(); ++i)
        if (timeline.GetChild(i)->GetName().find("tickMark") != std::string::npos)
            labels.push_back(dynamic_cast<Label*>(timeline.GetChild(i)->GetChild(0))->GetText());
    return labels;
}
} // namespace

using TimelineTicks = GuiGLFixture;

TEST_F(TimelineTicks, SpacingFollowsDurationAndZoom)
{
    struct Case
    {
        int32_t ms;
        float baseWidth;
        float zoom;
        std::vector<std::string> labels;
    };
    // k = trunc(baseWidth / seconds * zoom); n = ceil(30 * 0.95^k) (1 at least).
    std::vector<std::string> everySecond;
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    for (int s = 1; s < 60; ++s)
        everySecond.push_back(" " + std::to_string(s) + " ");
#pragma GCC diagnostic pop
    const Case cases[] = {
        {60000, 0.0f, 1.0f, {" 30 "}},
        {45000, 0.0f, 1.0f, {}},
        {60000, 60.0f, 68.0f, everySecond}, // k = 67 (60000 * 0.001f is a little over 60)
        {0, 1.0f, 1.0f, {}},
        {10000, 0.0f, 1.0f, {" 10 "}},
    };
    for (const Case& c : cases)
    {
        Timeline timeline;
        timeline.SetName("line");
        timeline.SetDuration(c.ms);
        timeline.SetBaseWidth(c.baseWidth);
        timeline.SetZoom(c.zoom);
        auto labels = TickLabels(timeline);
        if (c.ms == 10000)
        {
            // T = 10, n = 30: q = 1, step 10, first 10: none below 10.
            EXPECT_TRUE(labels.empty());
            continue;
        }
        EXPECT_EQ(labels, c.labels) << c.ms << " " << c.zoom;
    }
    // The 60 s tick sits at 50 % of the width, 3 pt wide, named after the timeline.
    Timeline timeline;
    timeline.SetName("line");
    timeline.SetDuration(60000);
    GuiElement* tick = timeline.FindChild("line_tickMark_30");
    ASSERT_NE(tick, nullptr);
    const auto& rules = tick->GetLayoutRules();
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[3].kind, LayoutRule::Left);
    EXPECT_NEAR(rules[3].value, 50.0f, 1e-4);
    auto* label = dynamic_cast<Label*>(timeline.FindChild("line_tickMark_30_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetAlignment(), 2);
    EXPECT_EQ(label->GetFontStyle(), TextEngine::Instance().GetFontStyle("Minimum"));
}

TEST_F(TimelineTicks, AZoomThatKeepsTheStepDoesNotRebuild)
{
    Timeline timeline;
    timeline.SetName("t");
    timeline.AddLayoutRule(LayoutRule::Width, LayoutRule::Abs, 2.0f);
    timeline.SetDuration(60000);
    timeline.SetBaseWidth(2.0f);
    EXPECT_TRUE(timeline.GetTicksRebuilt());
    timeline.SetTicksRebuilt(false);
    timeline.SetZoom(1.5f); // k = 0 still
    EXPECT_FALSE(timeline.GetTicksRebuilt());
    EXPECT_EQ(timeline.GetLayoutRules()[0].value, 3.0f);
    timeline.SetZoom(2100.0f); // k = 70: a tick every second
    EXPECT_TRUE(timeline.GetTicksRebuilt());
    EXPECT_EQ(timeline.GetTickStep(), 1);
    // Other children stay.
    auto* marker = new GuiElement();
    marker->SetName("keyframe");
    timeline.AddChild(marker);
    timeline.SetZoom(1.0f);
    EXPECT_EQ(timeline.FindChild("keyframe"), marker);
}

TEST_F(TimelineTicks, PressesAndDragsOnTheVisibleStripSeek)
{
    GuiElement root;
    VeTest::FillParent(root);
    auto* window = new ScrollWindow();
    window->SetHorizontal();
    window->SetContentLength(400.0f); // 8 units
    window->AddLayoutRule(LayoutRule::Left, LayoutRule::Abs, 1.0f);
    window->AddLayoutRule(LayoutRule::Right, LayoutRule::Abs, 1.0f);
    window->AddLayoutRule(LayoutRule::Top, LayoutRule::Abs, 0.5f);
    window->AddLayoutRule(LayoutRule::Bottom, LayoutRule::Abs, 0.5f);
    auto* timeline = new Timeline();
    timeline->SetNameAndAction("timeline", nullptr);
    timeline->AddLayoutRule(LayoutRule::Left, LayoutRule::Abs, 0.0f);
    timeline->AddLayoutRule(LayoutRule::Width, LayoutRule::Abs, 8.0f);
    timeline->AddLayoutRule(LayoutRule::Top, LayoutRule::Abs, 0.0f);
    timeline->AddLayoutRule(LayoutRule::Bottom, LayoutRule::Abs, 0.0f);
    timeline->SetDuration(80000); // 10 s per unit
    std::vector<int32_t> seeks;
    timeline->SetSeekCallback([&](int32_t ms) { seeks.push_back(ms); });
    window->AddChild(timeline);
    root.AddChild(window);
    Qe::EventManager manager;
    root.Layout(TestViewport(), 0.0f, true);
    root.Layout(TestViewport(), 0.0f, true);
    root.RegisterInput(&manager, 1);
    Pointer p;
    p.Move(-0.5f, 0.0f); // 0.5 units from the strip's start
    p.Press();
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0], 5000);
    p.Move(0.5f, 0.1f);
    ASSERT_EQ(seeks.size(), 2u);
    EXPECT_EQ(seeks[1], 15000);
    // Outside the visible interval: time -1 and no seek, even while dragging.
    p.Move(1.5f, 0.1f);
    EXPECT_EQ(timeline->GetCursorTime(0), -1);
    EXPECT_EQ(seeks.size(), 2u);
    p.Release();
    EXPECT_FALSE(timeline->IsDragging());
    // Time 0 (the strip's left edge) does not start a drag.
    p.Move(-1.0f + 1e-7f, 0.0f);
    p.Press();
    EXPECT_FALSE(timeline->IsDragging());
    EXPECT_EQ(seeks.size(), 2u);
}
