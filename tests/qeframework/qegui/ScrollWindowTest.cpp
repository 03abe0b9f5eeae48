#include "GuiTestSupport.h"

#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/ScrollWindow.h"

#include <cmath>
#include <limits>

using VeTest::GuiEventLog;
using VeTest::Pointer;
using VeTest::TestViewport;

namespace
{
constexpr float kFrame = 1.0f / 60.0f;

// A vertical window from (-1, 0.8) to (1, -0.8): half extent 0.8; a point is 0.02 units.
struct ScrollTree
{
    explicit ScrollTree(float contentPoints, bool noDrag = false)
    {
        VeTest::FillParent(root);
        window = noDrag ? new ScrollWindowNoDrag() : new ScrollWindow();
        window->SetNameAndAction("window", nullptr);
        window->AddLayoutRule(LayoutRule::Left, LayoutRule::Abs, 1.0f);
        window->AddLayoutRule(LayoutRule::Right, LayoutRule::Abs, 1.0f);
        window->AddLayoutRule(LayoutRule::Top, LayoutRule::Abs, 0.2f);
        window->AddLayoutRule(LayoutRule::Bottom, LayoutRule::Abs, 0.2f);
        window->SetContentLength(contentPoints);
        // A row button at the top of the content.
        row = new Button("row", "0");
        row->SetNameAndAction("row", nullptr);
        row->AddLayoutRule(LayoutRule::Left, LayoutRule::Abs, 0.0f);
        row->AddLayoutRule(LayoutRule::Width, LayoutRule::Abs, 1.0f);
        row->AddLayoutRule(LayoutRule::Top, LayoutRule::Abs, 0.0f);
        row->AddLayoutRule(LayoutRule::Height, LayoutRule::Abs, 0.4f);
        window->AddChild(row);
        root.AddChild(window);
        Frames(1);
        root.RegisterInput(&manager, 1);
    }
    void Frames(int count, float dt = kFrame)
    {
        for (int i = 0; i < count; ++i)
            root.Layout(TestViewport(), dt, true);
    }
    Qe::EventManager manager;
    GuiEventLog log{manager};
    GuiElement root;
    ScrollWindow* window = nullptr;
    Button* row = nullptr;
};

// The glide of a window at rest, computed here step by step from the rules: spring beyond
// the ends (60, damped 10), pull to the nearest snap point (200, damped 5 or 20 near rest).
struct Glide
{
    float offset, velocity, L, m, S;
    void Step(float dt)
    {
        const bool snapping = S > 0;
        const float mCut = snapping ? m - std::fmod(m, S) : m;
        float v = velocity;
        if (offset < 0)
        {
            v -= 60 * offset * dt;
            v -= 10 * v * dt;
        }
        else if (offset > L - mCut)
        {
            v += 60 * (L - mCut - offset) * dt;
            v -= 10 * v * dt;
        }
        else
        {
            const float F = snapping ? std::fmod(S / 2 + offset, S) - S / 2 : 0;
            v -= 200 * F * dt;
            const float k = snapping && std::abs(F) < 0.3f * S && std::abs(v) < 0.1f ? 20.0f : 5.0f;
            v -= k * v * dt;
        }
        velocity = v;
        offset += v * dt;
    }
};
} // namespace

TEST(ScrollWindow, ShortContentDoesNotScroll)
{
    ScrollTree t(0.0f);
    t.window->SetScrollPosition(1.0f);
    t.Frames(1);
    EXPECT_EQ(t.window->GetScrollPosition(), 0.0f);
}

TEST(ScrollWindow, PulledBeyondEitherEndSpringsBackAsTheRulesSay)
{
    struct Case
    {
        float start;
        float snapPoints;
        float rest;
    };
    // Content 200 pt = 4 units; m = 0.56. Without snapping the end rests at 4 - 0.56; with a
    // snap interval of 20 pt (0.4) m is cut to 0.4.
    const Case cases[] = {{-0.2f, -1.0f, 0.0f}, {4.0f, -1.0f, 3.44f}, {4.0f, 20.0f, 3.6f}};
    for (const Case& c : cases)
    {
        ScrollTree t(200.0f);
        if (c.snapPoints > 0)
            t.window->SetSnapInterval(c.snapPoints);
        t.window->SetScrollPosition(c.start);
        Glide reference{c.start, 0.0f, 4.0f, 0.56f,
                        c.snapPoints > 0 ? c.snapPoints * 0.02f : -1.0f};
        for (int i = 0; i < 180; ++i)
        {
            t.Frames(1);
            reference.Step(kFrame);
            ASSERT_NEAR(t.window->GetScrollPosition(), reference.offset, 1e-4) << i;
        }
        // Back inside, the content coasts (damping 5) and stops just short of the end.
        EXPECT_NEAR(t.window->GetScrollPosition(), c.rest, 0.08f) << c.start;
        EXPECT_GE(t.window->GetScrollPosition(), 0.0f);
        EXPECT_LE(t.window->GetScrollPosition(), 3.6f + 1e-3f);
    }
}

TEST(ScrollWindow, AFlingGlidesAndSettlesOnARow)
{
    ScrollTree t(400.0f); // 8 units of rows 0.4 high
    t.window->SetSnapInterval(20.0f);
    Pointer p;
    p.Move(0.0f, -0.5f);
    p.Press();
    // Drag up 0.1 per frame (one sample per frame), past the threshold of 0.08.
    for (int i = 1; i <= 5; ++i)
    {
        t.Frames(1);
        p.Move(0.0f, -0.5f + 0.1f * float(i));
    }
    EXPECT_NEAR(t.window->GetVelocity(), 0.1f / kFrame, 1e-2);
    EXPECT_FALSE(t.row->IsEnabled()); // the content is off during the drag
    p.Release();
    t.Frames(1);
    EXPECT_TRUE(t.row->IsEnabled());
    EXPECT_GT(t.window->GetVelocity(), 0.0f);
    t.Frames(600);
    const float offset = t.window->GetScrollPosition();
    EXPECT_GT(offset, 0.4f);
    EXPECT_NEAR(std::remainder(offset, 0.4f), 0.0f, 1e-3) << offset;
    EXPECT_LE(offset, 8.0f - 0.4f + 1e-3);
}

TEST(ScrollWindow, WheelStepsHoldThenGlideAndStopAtTheEnds)
{
    ScrollTree t(200.0f);
    Pointer p;
    p.Move(0.0f, 0.0f);
    p.Scroll(-1.0f); // 0.15 towards the end
    EXPECT_NEAR(t.window->GetScrollPosition(), 0.15f, 1e-6);
    EXPECT_TRUE(t.window->IsDragging());
    t.Frames(4); // the hold of 75 ms ends in the fifth frame
    EXPECT_TRUE(t.window->IsDragging());
    t.Frames(1);
    EXPECT_FALSE(t.window->IsDragging());
    // At 0 a step towards the start is taken; already below 0 it is not.
    t.window->SetScrollPosition(0.0f);
    p.Scroll(1.0f);
    EXPECT_NEAR(t.window->GetScrollPosition(), -0.15f, 1e-6);
    p.Scroll(1.0f);
    EXPECT_NEAR(t.window->GetScrollPosition(), -0.15f, 1e-6);
    // A step is at most 0.2.
    t.window->SetScrollPosition(1.0f);
    p.Scroll(-5.0f);
    EXPECT_NEAR(t.window->GetScrollPosition(), 1.2f, 1e-6);
    // Two steps in one frame make the fastest fling (15 units/s): once the hold is over the
    // content glides past the end and springs back towards the resting limit.
    t.Frames(5);
    const float held = t.window->GetScrollPosition();
    EXPECT_GT(held, 1.2f);
    // Not over the window (the hold, which keeps the pointer "over" it, has ended): ignored.
    p.Move(5.0f, 5.0f);
    p.Scroll(-1.0f);
    EXPECT_NEAR(t.window->GetScrollPosition(), held, 1e-6);
    t.Frames(400);
    EXPECT_LE(t.window->GetScrollPosition(), 4.0f - 0.56f + 1e-3);
    EXPECT_GT(t.window->GetScrollPosition(), 3.3f);
}

TEST(ScrollWindow, ATapWithinTheThresholdClicksTheRow)
{
    ScrollTree t(200.0f);
    Pointer p;
    p.Move(-0.5f, 0.7f); // on the row
    p.Press();
    t.Frames(1);
    p.Move(-0.5f, 0.75f); // less than 0.1 of the half extent
    p.Release();
    ASSERT_EQ(t.log.actions.size(), 1u);
    EXPECT_EQ(t.log.actions[0].action, "row");
    EXPECT_NEAR(t.window->GetScrollPosition(), 0.0f, 1e-6);
    // Moving further scrolls and the row stays quiet.
    p.Move(-0.5f, 0.6f);
    p.Press();
    t.Frames(1);
    p.Move(-0.5f, 0.75f);
    t.Frames(1);
    p.Move(-0.5f, 0.8f);
    p.Release();
    EXPECT_EQ(t.log.actions.size(), 1u);
    EXPECT_GT(t.window->GetScrollPosition(), 0.1f);
}

TEST(ScrollWindow, DraggingTheBarMapsTheWholeContent)
{
    for (bool noDrag : {false, true})
    {
        ScrollTree t(200.0f, noDrag);
        Pointer p;
        p.Move(0.95f, 0.7f); // the bar zone along the right edge
        EXPECT_TRUE(t.window->IsHovered(0));
        p.Press();
        p.Move(0.95f, -0.8f);
        EXPECT_NEAR(t.window->GetScrollPosition(), 4.0f, 1e-5);
        p.Move(0.95f, 0.0f);
        EXPECT_NEAR(t.window->GetScrollPosition(), 2.0f, 1e-5);
        p.Move(0.95f, -0.8f);
        p.Release();
        EXPECT_FALSE(t.window->IsBarDragging());
        t.Frames(300);
        EXPECT_NEAR(t.window->GetScrollPosition(), 4.0f - 0.56f, 0.08f);
        EXPECT_LE(t.window->GetScrollPosition(), 4.0f - 0.56f + 1e-3f);
    }
}

TEST(ScrollWindow, ContentIsLaidOutInTheMovedRectangleAndClipped)
{
    ScrollTree t(200.0f);
    t.window->SetScrollPosition(0.5f);
    t.Frames(1);
    const float o = t.window->GetScrollPosition();
    EXPECT_NEAR(t.row->GetRect().y, 0.8f + o, 1e-5);
    EXPECT_EQ(t.row->GetClipRect(), glm::vec4(-1.0f, 0.8f, 1.0f, -0.8f));
    // The horizontal window moves its content left.
    t.window->SetHorizontal();
    t.window->SetScrollPosition(0.5f);
    t.Frames(1);
    EXPECT_NEAR(t.row->GetRect().x, -1.0f - t.window->GetScrollPosition(), 1e-5);
    // Unregistering ends a drag and unlocks input.
    t.window->SetInputLocked(true);
    t.root.UnregisterInput();
    EXPECT_FALSE(t.window->IsDragging());
}
