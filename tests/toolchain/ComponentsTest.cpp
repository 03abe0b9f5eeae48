// The shared components driven through the tool chain: world grabbing, the object mover,
// the menu action with its ray, the teleport arc.
#include "ToolchainFakes.h"
#include "support/ConfigSandbox.h"
#include "toolchain/TeleportArc.h"
#include "toolchain/Tool.h"
#include "toolchain/components/DefaultToolMenuAction.h"
#include "toolchain/components/DefaultToolObjectMover.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/components/LinePointerComponent.h"
#include "toolchain/components/MovementComponent.h"
#include "toolchain/components/SwipeControl.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <string>

namespace
{
class ComponentsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MovementComponent::ResetSharedState();
        m_rig.Connect();
    }
    void Press(const std::shared_ptr<VeTest::ScriptedController>& c, int button)
    {
        c->Press(button, true);
        Tools().OnButtonPress(c, c == m_rig.right ? m_rig.left : m_rig.right, button);
    }
    void Release(const std::shared_ptr<VeTest::ScriptedController>& c, int button)
    {
        c->Press(button, false);
        Tools().OnButtonUnpress(c, c == m_rig.right ? m_rig.left : m_rig.right, button);
    }
    Toolchain& Tools() { return *m_rig.toolchain; }

    VeTest::ConfigSandbox m_config;
    VeTest::ToolchainRig m_rig{WithoutRadialMenus(VeTest::ShippedToolDocument())};

private:
    // The transform tool's radial menu closes the hand's radial view every frame (once a GL
    // context made its document, as an earlier case in this program may have): these cases
    // set that view's visibility themselves.
    static std::string WithoutRadialMenus(std::string document)
    {
        const std::string line = "<component class=\"RadialMenuComponent\"";
        for (size_t at = document.find(line); at != std::string::npos; at = document.find(line))
            document.erase(at, document.find("/>", at) + 2 - at);
        return document;
    }
};

// A controller pose pointing its tip (0.07 along -z) at a point.
void PlaceTipAt(VeTest::ScriptedController& c, const glm::vec3& tip)
{
    c.SetOrientation(glm::mat4(1.0f));
    c.SetPosition(tip + glm::vec3(0.0f, 0.0f, 0.07f));
}

bool Near(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-4f)
{
    return glm::length(a - b) < tolerance;
}
} // namespace

TEST_F(ComponentsTest, GrabToMoveShiftsTheWorldByTheHandsMotion)
{
    // Off: the press is not taken and nothing moves.
    m_rig.right->SetPosition(glm::vec3(1.0f, 0.0f, 0.0f));
    Tools().Update(0.016f);
    Press(m_rig.right, Qe::VR::IController::Trigger);
    EXPECT_FALSE(MovementComponent::IsGrabbing());
    Release(m_rig.right, Qe::VR::IController::Trigger);

    struct Case
    {
        float angle;
        glm::vec3 expected;
    };
    for (const Case& c : {Case{0.0f, {-0.5f, 0.0f, 0.0f}}, Case{1.5707964f, {0.0f, -0.5f, 0.0f}}})
    {
        MovementComponent::ResetSharedState();
        m_rig.host.grabToMove = true;
        m_rig.host.world.SetTranslation(glm::vec3(0.0f));
        m_rig.host.world.SetRotation(c.angle);
        m_rig.right->SetPosition(glm::vec3(1.0f, 0.0f, 0.0f));
        Tools().Update(0.016f);
        Press(m_rig.right, Qe::VR::IController::Trigger);
        EXPECT_TRUE(MovementComponent::IsGrabbing());
        m_rig.right->SetPosition(glm::vec3(1.5f, 0.0f, 0.0f));
        Tools().Update(0.016f);
        EXPECT_TRUE(Near(m_rig.host.world.GetTranslation(), c.expected)) << c.angle;
        // The hand's view of the display holds the world still; the grab stays.
        m_rig.host.visibleViews = 1u << 11;
        m_rig.right->SetPosition(glm::vec3(2.0f, 0.0f, 0.0f));
        Tools().Update(0.016f);
        EXPECT_TRUE(Near(m_rig.host.world.GetTranslation(), c.expected));
        m_rig.host.visibleViews = 0;
        Release(m_rig.right, Qe::VR::IController::Trigger);
        EXPECT_FALSE(MovementComponent::IsGrabbing());
    }

    // Mirror mode: nothing moves even while grabbing.
    MovementComponent::ResetSharedState();
    m_rig.host.world.SetRotation(0.0f);
    m_rig.host.world.SetTranslation(glm::vec3(0.0f));
    m_rig.right->SetPosition(glm::vec3(1.0f, 0.0f, 0.0f));
    Tools().Update(0.016f);
    Press(m_rig.right, Qe::VR::IController::Trigger);
    m_rig.host.mirror = true;
    m_rig.right->SetPosition(glm::vec3(3.0f, 0.0f, 0.0f));
    Tools().Update(0.016f);
    EXPECT_EQ(m_rig.host.world.GetTranslation(), glm::vec3(0.0f));
}

TEST_F(ComponentsTest, TheMoverGrabsABoxMovesItAndScalesItWithTwoHands)
{
    auto box = std::make_shared<InteractiveBox>();
    box->SetSize(glm::vec3(0.2f));
    box->SetPosition(glm::vec3(-0.1f, -0.1f, 0.9f));
    m_rig.host.objects.AddObject(box, "Default");
    int grabs = 0, releases = 0, hovers = 0;
    box->onGrab = [&] { ++grabs; };
    box->onRelease = [&] { ++releases; };
    box->onHoverBegin = [&](bool) { ++hovers; };

    // Hover: the scene of the hand lights up and the controller buzzes once.
    PlaceTipAt(*m_rig.right, glm::vec3(0.0f, 0.0f, 1.0f));
    Tools().Update(0.016f);
    Tools().Update(0.016f);
    EXPECT_EQ(hovers, 1);
    EXPECT_TRUE(box->GetHoveredPrimary());
    EXPECT_TRUE(Tools().GetActiveTool(true)->GetScene()->IsHighlighted());
    EXPECT_EQ(m_rig.right->pulses.size(), 1u);

    // One hand: the box keeps its pose relative to the controller.
    Press(m_rig.right, Qe::VR::IController::Trigger);
    EXPECT_EQ(grabs, 1);
    EXPECT_TRUE(box->GetGrabbed());
    PlaceTipAt(*m_rig.right, glm::vec3(0.5f, 0.0f, 1.0f));
    Tools().Update(0.016f);
    EXPECT_TRUE(Near(box->GetPosition(), glm::vec3(0.4f, -0.1f, 0.9f)));
    // A quarter turn of the controller about its pointing axis turns the box with it.
    const glm::vec3 position = m_rig.right->GetPosition();
    m_rig.right->SetOrientation(glm::rotate(glm::mat4(1.0f), 1.5707964f, glm::vec3(0, 0, 1)));
    Tools().Update(0.016f);
    const glm::vec3 turned =
        glm::vec3(box->GetModelMatrix() * glm::vec4(0.2f, 0.0f, 0.0f, 1.0f)) - box->GetPosition();
    EXPECT_TRUE(Near(turned, glm::vec3(0.0f, 0.2f, 0.0f))) << turned.x << " " << turned.y;
    m_rig.right->SetOrientation(glm::mat4(1.0f));
    m_rig.right->SetPosition(position);
    Tools().Update(0.016f);

    // The second hand takes hold: hands twice as far apart double the box about their middle.
    const glm::vec3 centre = box->GetPosition() + glm::vec3(0.1f);
    PlaceTipAt(*m_rig.right, centre + glm::vec3(0.05f, 0.0f, 0.0f));
    PlaceTipAt(*m_rig.left, centre - glm::vec3(0.05f, 0.0f, 0.0f));
    Release(m_rig.right, Qe::VR::IController::Trigger);
    Tools().Update(0.016f);
    Press(m_rig.right, Qe::VR::IController::Trigger);
    Press(m_rig.left, Qe::VR::IController::Trigger);
    EXPECT_TRUE(GetObjectMover(*Tools().GetActiveTool(false))->GetGrabState().isGrabbing);
    const glm::mat4 before = box->GetModelMatrix();
    Tools().Update(0.016f);
    EXPECT_TRUE(Near(glm::vec3(box->GetModelMatrix()[3]), glm::vec3(before[3])));
    EXPECT_NEAR(box->GetScale(), 1.0f, 1e-4f);
    PlaceTipAt(*m_rig.right, centre + glm::vec3(0.1f, 0.0f, 0.0f));
    PlaceTipAt(*m_rig.left, centre - glm::vec3(0.1f, 0.0f, 0.0f));
    Tools().Update(0.016f);
    EXPECT_NEAR(box->GetScale(), 2.0f, 1e-3f);
    const glm::vec3 middle = glm::vec3(box->GetModelMatrix() * glm::vec4(0.1f, 0.1f, 0.1f, 1.0f));
    EXPECT_TRUE(Near(middle, centre, 1e-3f)) << middle.x << " " << middle.y << " " << middle.z;
    // Moved together without changing their distance: the box follows, unscaled.
    PlaceTipAt(*m_rig.right, centre + glm::vec3(0.1f, 0.3f, 0.0f));
    PlaceTipAt(*m_rig.left, centre + glm::vec3(-0.1f, 0.3f, 0.0f));
    Tools().Update(0.016f);
    EXPECT_NEAR(box->GetScale(), 2.0f, 1e-3f);
    EXPECT_TRUE(Near(glm::vec3(box->GetModelMatrix() * glm::vec4(0.1f, 0.1f, 0.1f, 1.0f)),
                     centre + glm::vec3(0.0f, 0.3f, 0.0f), 1e-3f));
    // The primary hand lets go: the other carries on without a jump.
    const glm::mat4 held = box->GetModelMatrix();
    Release(m_rig.right, Qe::VR::IController::Trigger);
    Tools().Update(0.016f);
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE(Near(glm::vec3(box->GetModelMatrix()[c]), glm::vec3(held[c]), 1e-3f));
    Release(m_rig.left, Qe::VR::IController::Trigger);
    EXPECT_FALSE(box->GetGrabbed());
    EXPECT_GE(releases, 1);
}

TEST_F(ComponentsTest, WhileAnotherComponentHoldsTheMoverGrabsNothingAndLeavesTheHighlight)
{
    auto sphere = std::make_shared<InteractiveSphere>();
    sphere->SetPosition(glm::vec3(0.0f, 0.0f, 1.0f));
    m_rig.host.objects.AddObject(sphere, "Default");
    DefaultToolObjectMover* mover = GetObjectMover(*Tools().GetActiveTool(true));
    DefaultToolScene* scene = Tools().GetActiveTool(true)->GetScene();
    ASSERT_NE(mover, nullptr);
    ASSERT_NE(scene, nullptr);
    // Holding, away from every object: the holder's highlight stays over frames.
    mover->SetHolding(true);
    scene->SetGrabHighlight(true);
    PlaceTipAt(*m_rig.right, glm::vec3(2.0f, 0.0f, 1.0f));
    Tools().Update(0.016f);
    Tools().Update(0.016f);
    EXPECT_TRUE(scene->GetGrabHighlight());
    // Over the sphere, the trigger starts no grab of the mover's own.
    PlaceTipAt(*m_rig.right, glm::vec3(0.0f, 0.0f, 1.0f));
    Tools().Update(0.016f);
    Press(m_rig.right, Qe::VR::IController::Trigger);
    EXPECT_FALSE(mover->GetGrabState().isGrabbing);
    EXPECT_FALSE(sphere->GetGrabbed());
    Release(m_rig.right, Qe::VR::IController::Trigger);
    // Let go, the mover grabs again and clears the flag away from objects.
    mover->SetHolding(false);
    Press(m_rig.right, Qe::VR::IController::Trigger);
    EXPECT_TRUE(mover->GetGrabState().isGrabbing);
    Release(m_rig.right, Qe::VR::IController::Trigger);
    PlaceTipAt(*m_rig.right, glm::vec3(2.0f, 0.0f, 1.0f));
    Tools().Update(0.016f);
    EXPECT_FALSE(scene->GetGrabHighlight());
}

TEST_F(ComponentsTest, AHeldObjectThatGoesAwayFreesTheHand)
{
    auto sphere = std::make_shared<InteractiveSphere>();
    sphere->SetPosition(glm::vec3(0.0f, 0.0f, 1.0f));
    m_rig.host.objects.AddObject(sphere, "Default");
    PlaceTipAt(*m_rig.right, glm::vec3(0.0f, 0.0f, 1.0f));
    Tools().Update(0.016f);
    Press(m_rig.right, Qe::VR::IController::Trigger);
    DefaultToolObjectMover* mover = GetObjectMover(*Tools().GetActiveTool(true));
    EXPECT_TRUE(mover->GetGrabState().isGrabbing);
    // Its owner rebuilds it: the old one is gone, the new one stands at the same place.
    m_rig.host.objects.ClearGroup("Default");
    sphere.reset();
    auto rebuilt = std::make_shared<InteractiveSphere>();
    rebuilt->SetPosition(glm::vec3(0.0f, 0.0f, 1.0f));
    m_rig.host.objects.AddObject(rebuilt, "Default");
    Tools().Update(0.016f);
    EXPECT_FALSE(mover->GetGrabState().isGrabbing);
    EXPECT_EQ(mover->GetGrabState().object.lock(), rebuilt);
    Release(m_rig.right, Qe::VR::IController::Trigger);
    Press(m_rig.right, Qe::VR::IController::Trigger);
    EXPECT_TRUE(rebuilt->GetGrabbed());

    // A press on nothing with the hand that does not wear the wrist menu switches it off.
    Release(m_rig.right, Qe::VR::IController::Trigger);
    PlaceTipAt(*m_rig.right, glm::vec3(5.0f));
    Tools().Update(0.016f);
    Press(m_rig.right, Qe::VR::IController::Trigger);
    EXPECT_FALSE(m_rig.host.wristMenuActive);
    Release(m_rig.right, Qe::VR::IController::Trigger);
    EXPECT_TRUE(m_rig.host.wristMenuActive);
}

TEST_F(ComponentsTest, TheMenuActionClicksThePanelUnderTheRayAndDrawsIt)
{
    PanelHit tablet{0.5f, {1, 1}, 3, 7};
    PanelHit display{0.8f, {2, 2}, 4, 1};
    struct Case
    {
        bool tabletOpen;
        PanelHit tablet, display;
        uint32_t views;
        const char* press; // what the trigger press reaches
        const char* hover; // what the frame hovers
    };
    const Case cases[] = {
        {true, tablet, display, 0, "CursorDown tablet", "CursorMove tablet"},
        {true, PanelHit{0.8f}, display, 0, "CursorDown display", ""},
        {false, tablet, PanelHit{}, 0, "", ""},
        {false, tablet, PanelHit{}, 1u << 8, "CursorDown display", ""},
        {false, PanelHit{}, display, 0, "CursorDown display", "CursorMove display"},
    };
    for (const Case& c : cases)
    {
        VeTest::FakeToolchainHost& host = m_rig.host;
        host.tabletOpen = c.tabletOpen;
        host.tabletHit = c.tablet;
        host.displayHit = c.display;
        host.visibleViews = c.views;
        host.calls.clear();
        m_rig.right->pulses.clear();
        Press(m_rig.right, Qe::VR::IController::Trigger);
        Release(m_rig.right, Qe::VR::IController::Trigger);
        const bool reached = std::string(c.press) != "";
        EXPECT_EQ(host.CountCalls(c.press), reached ? 1u : 0u) << c.press;
        // One pulse per release that reached a panel (the mover's hover may add its own).
        EXPECT_EQ(m_rig.right->pulses.size(), reached ? 1u : 0u) << c.press;
        host.calls.clear();
        host.renderer.Clear(false);
        Tools().Update(0.016f);
        // The fake panels answer both hands alike: each hovers and draws its ray.
        if (std::string(c.hover) != "")
            EXPECT_EQ(host.CountCalls(c.hover), 2u) << c.hover;
        else
            EXPECT_EQ(host.CountCalls("CursorMove display") + host.CountCalls("CursorMove tablet"),
                      0u);
        const auto& vertices = host.renderer.GetVertices();
        if (std::string(c.hover) != "")
        {
            // The accent ray, as long as the hit is far.
            ASSERT_EQ(vertices.size(), 4u);
            EXPECT_EQ(vertices[0].GetColour(), glm::ivec4(38, 132, 255, 255));
            EXPECT_NEAR(glm::distance(vertices[0].position, vertices[1].position),
                        (c.hover == std::string("CursorMove tablet") ? 0.5f : 0.8f) - 0.05f, 1e-4f);
        }
        else if (c.views)
        {
            ASSERT_EQ(vertices.size(), 4u);
            EXPECT_EQ(vertices[1].GetColour(), glm::ivec4(220, 30, 30, 255));
            EXPECT_NEAR(glm::distance(vertices[0].position, vertices[1].position), 999.95f, 1e-2f);
        }
        else
        {
            EXPECT_TRUE(vertices.empty());
        }
    }
    // The menu button: the press is taken, the release toggles the menu.
    m_rig.host.calls.clear();
    Press(m_rig.right, Qe::VR::IController::Menu);
    EXPECT_EQ(m_rig.host.CountCalls("OnMenuButton"), 0u);
    Release(m_rig.right, Qe::VR::IController::Menu);
    EXPECT_EQ(m_rig.host.CountCalls("OnMenuButton"), 1u);
    // While key frames are captured no ray is drawn.
    m_rig.host.capturing = true;
    m_rig.host.renderer.Clear(false);
    Tools().Update(0.016f);
    EXPECT_TRUE(m_rig.host.renderer.GetVertices().empty());
}

namespace
{
class TestSwipe : public SwipeControl
{
public:
    explicit TestSwipe(Tool* tool) : SwipeControl(tool) {}
    bool UsesThumbstick() const override { return true; }
    void CancelMovement() override { ++cancels; }
    int cancels = 0;
};
} // namespace

TEST_F(ComponentsTest, TheStickScrollsThePanelAndAFlickFiresOnce)
{
    std::shared_ptr<Tool> tool = Tools().GetActiveTool(true);
    TestSwipe* swipe = tool->AddComponent<TestSwipe>();
    m_rig.host.displayHit = PanelHit{0.8f, {}, 4, 1};
    m_rig.right->buttons[Qe::VR::IController::Touchpad] = Qe::VR::IController::kTouched;
    m_rig.right->axes[0] = {0.0f, 0.8f};
    Tools().Update(0.016f);
    Tools().Update(0.016f);
    ASSERT_EQ(m_rig.host.scrolls.size(), 2u);
    EXPECT_FLOAT_EQ(m_rig.host.scrolls[0], 0.8f * 0.2f);
    m_rig.host.scrolls.clear();
    m_rig.right->axes[0] = {0.0f, 0.0f};
    Tools().Update(0.016f);
    m_rig.right->axes[0] = {0.9f, 0.0f};
    Tools().Update(0.016f);
    Tools().Update(0.016f);
    EXPECT_EQ(m_rig.host.scrolls, std::vector<float>{0.9f});
    EXPECT_EQ(swipe->cancels, 3);
    // Pressed, not only touched: nothing.
    m_rig.right->buttons[Qe::VR::IController::Touchpad] = Qe::VR::IController::kPressed;
    m_rig.right->axes[0] = {0.0f, 0.9f};
    Tools().Update(0.016f);
    EXPECT_EQ(m_rig.host.scrolls.size(), 1u);
}

TEST_F(ComponentsTest, HintLabelsAppearOnlyWhileTheTutorialRuns)
{
    m_rig.host.highlightedButtons = {"TriggerButton", "GripButton"};
    Tools().Update(0.016f);
    EXPECT_EQ(m_rig.host.CountCalls("Label Trigger button"), 0u);
    m_rig.host.tutorialRunning = true;
    Tools().Update(0.016f);
    EXPECT_EQ(m_rig.host.CountCalls("Label Trigger button"), 2u);
    EXPECT_EQ(m_rig.host.CountCalls("Label Grip button"), 2u);
    EXPECT_EQ(m_rig.host.CountCalls("Label Menu button"), 0u);
}

TEST(LinePointerComponent, RaysRunFromJustAheadToTheirLengthOrAThousand)
{
    VeTest::FakeToolchainHost host;
    Tool tool(&host, "t");
    LinePointerComponent pointer(&tool);
    auto c = std::make_shared<VeTest::ScriptedController>("c");
    for (float length : {0.0f, -1.0f, 2.0f})
    {
        host.renderer.Clear(false);
        pointer.DrawRay(c, length, 0.001f, glm::ivec3(1, 2, 3), false);
        const auto& v = host.renderer.GetVertices();
        ASSERT_EQ(v.size(), 2u);
        const glm::vec3 tip = c->GetTipPosition();
        const glm::vec3 d = -glm::vec3(c->GetPointerMatrix()[2]);
        EXPECT_TRUE(Near(v[0].position, tip + 0.05f * d));
        EXPECT_TRUE(Near(v[1].position, tip + (length > 0 ? length : 1000.0f) * d, 1e-2f));
        EXPECT_EQ(v[0].GetColour(), glm::ivec4(1, 2, 3, 255));
        EXPECT_EQ(host.renderer.GetLineIndices().size() > 0, true);
    }
}

namespace
{
// Where the arc's straight line from start along the direction meets z = 0.
glm::vec3 FloorCrossing(const glm::vec3& start, const glm::vec3& direction)
{
    const glm::vec3 d = glm::normalize(direction);
    return start + d * (-start.z / d.z);
}
} // namespace

TEST(TeleportArc, LandsWhereTheLineMeetsTheFloor)
{
    GeometryRenderer renderer;
    struct Case
    {
        glm::vec3 start, direction;
        bool lands;
    };
    const Case cases[] = {
        {{0.2f, 0.3f, 1.0f}, {0.0f, 0.0f, -1.0f}, true},
        {{0.0f, 0.0f, 1.4f}, {0.6f, 0.2f, -0.5f}, true},
        {{1.0f, -2.0f, 0.8f}, {-0.3f, 0.9f, -0.2f}, true},
        {{0.0f, 0.0f, 1.0f}, {0.0f, 0.5f, 0.5f}, false},
        {{0.0f, 0.0f, -0.1f}, {0.0f, 0.0f, -1.0f}, false},
    };
    for (const Case& c : cases)
    {
        TeleportArc::SetPhase(0.0f);
        renderer.Clear(false);
        TeleportArc arc;
        arc.Set(c.start, c.direction);
        arc.Draw(renderer, 0.016f);
        if (c.lands)
        {
            EXPECT_TRUE(Near(arc.m_landing, FloorCrossing(c.start, c.direction), 1e-4f))
                << arc.m_landing.x << " " << arc.m_landing.y << " " << arc.m_landing.z;
            for (const auto& v : renderer.GetVertices())
                EXPECT_GE(v.position.z, -1e-5f);
        }
        else
        {
            EXPECT_EQ(arc.m_landing, glm::vec3(-1000.0f));
        }
    }
    // Level: no crossing, the last landing stays, all fifty dashes are drawn.
    TeleportArc level;
    level.m_landing = glm::vec3(7.0f);
    level.Set(glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(1.0f, 0.0f, 0.0f));
    renderer.Clear(false);
    TeleportArc::SetPhase(0.0f);
    level.Draw(renderer, 0.0f);
    EXPECT_EQ(level.m_landing, glm::vec3(7.0f));
    EXPECT_EQ(renderer.GetVertices().size(), 100u);
    // The shared phase wraps after 0.06 and advances once per arc drawn.
    TeleportArc::SetPhase(0.05f);
    level.Draw(renderer, 0.2f);
    EXPECT_EQ(TeleportArc::GetPhase(), 0.0f);
    level.Draw(renderer, 0.1f);
    level.Draw(renderer, 0.1f);
    EXPECT_NEAR(TeleportArc::GetPhase(), 0.02f, 1e-6f);
}
