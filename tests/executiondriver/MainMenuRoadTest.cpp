// The main menu as a headset user meets it in the whole engine: the simulated right
// controller's menu button opens it, its pointer ray and trigger pick a project from the
// list, which opens it under the volume menu; the navigation bar's exit and the prompt's
// "Exit" close it again.
#include "support/ToolSession.h"

#include "datalibraries/VolumeLibrary.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/mainmenu/MainMenuState.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace MainMenuRoadTest
{
constexpr int kRight = 1;
constexpr int kTrigger = Qe::VR::IController::Trigger;
constexpr int kMenu = Qe::VR::IController::Menu;

// The element's centre in the normalised coordinates of its view ([-1, 1] on both axes).
glm::vec2 NormalisedCentre(VirtualDisplay& display, int view, GuiElement* element)
{
    const float aspect = display.GetSurface(view).aspect;
    return {element->GetCenter().x / aspect, element->GetCenter().y};
}

// A fifth of the element's smaller half-extent, in the same coordinates: well inside it.
float InsideTolerance(VirtualDisplay& display, int view, GuiElement* element)
{
    const float aspect = display.GetSurface(view).aspect;
    return 0.2f * std::min(element->GetHalfSize().x / aspect, element->GetHalfSize().y);
}

// Turns the right controller, held before the head, until its pointer ray meets the view at
// the normalised position: a coarse sweep of turns finds the view, then a few steps of a
// measured linear model of the hit against the two angles find the point.
bool AimAt(VeTest::ToolSession& session, int view, const glm::vec2& target, float tolerance)
{
    VirtualDisplay& display = *session.GetCore().GetVirtualDisplay();
    const glm::vec3 position(0.05f, 1.45f, -0.2f); // tracking space, y up
    auto hitAt = [&](const glm::vec2& angles, glm::vec2& at)
    {
        const glm::mat4 turn =
            glm::rotate(glm::mat4(1.0f), glm::radians(angles.x), glm::vec3(0, 1, 0)) *
            glm::rotate(glm::mat4(1.0f), glm::radians(angles.y), glm::vec3(1, 0, 0));
        session.Pose(kRight, position, turn);
        const MenuViewIntersection hit = display.GetIntersection(session.Controller(kRight));
        at = hit.normalizedPosition;
        return hit.view == view && hit.distance > 0.0f;
    };
    glm::vec2 angles(0.0f);
    float best = 1e9f;
    for (float yaw = -80.0f; yaw <= 80.0f; yaw += 8.0f)
        for (float pitch = -80.0f; pitch <= 80.0f; pitch += 8.0f)
        {
            glm::vec2 at;
            if (hitAt({yaw, pitch}, at) && glm::length(at - target) < best)
            {
                best = glm::length(at - target);
                angles = {yaw, pitch};
            }
        }
    if (best > 1e8f)
    {
        std::printf("aim: the sweep met no view %d\n", view);
        return false;
    }
    for (int step = 0; step < 16; ++step)
    {
        glm::vec2 here, alongYaw, alongPitch;
        const float d = 0.5f;
        if (!hitAt(angles, here))
            return false;
        if (glm::length(here - target) < tolerance)
            return true;
        if (!hitAt(angles + glm::vec2(d, 0.0f), alongYaw) ||
            !hitAt(angles + glm::vec2(0.0f, d), alongPitch))
            return false;
        const glm::mat2 jacobian((alongYaw - here) / d, (alongPitch - here) / d);
        // Damped, so that a curved panel's bend does not throw the step off.
        angles += 0.8f * (glm::inverse(jacobian) * (target - here));
    }
    glm::vec2 reached;
    return hitAt(angles, reached) && glm::length(reached - target) < tolerance;
}

void Pull(VeTest::ToolSession& session)
{
    session.Press(kRight, kTrigger);
    session.Frames(2);
    session.Release(kRight, kTrigger);
    session.Frames(3);
}

TEST(MainMenuRoad, TheMenuButtonTheRayAndTheTriggerOpenAProjectFromTheListAndExitIt)
{
    VeTest::ToolSession session;
    if (!session.Ready())
        GTEST_SKIP() << session.SkipReason();
    Core& core = session.GetCore();
    VolumeLibrary& library = *core.GetVolumeLibrary();
    const std::string path = session.Project()->GetProjectFile().GetPathToVegFile().string();
    for (const char* name : {"Apple", "Avocado", "Banana"})
    {
        VolumeLibrary::LibraryEntry entry;
        entry.name = name;
        entry.path = path;
        library.PutEntry(entry);
    }
    ConfigManager::SetBoolVariable("showPresentationsInMainMenu", false);
    ConfigManager::SetBoolVariable("useProjectGridView", false);
    MenuStateMachine& menus = *core.GetMenuStateMachine();
    VirtualDisplay& display = *core.GetVirtualDisplay();
    // The default state in front (the reset closes the session's project), the menu closed.
    menus.Reset();
    menus.PushState<DefaultMenuState>();
    menus.SetIsMenuOpen(false, false);
    session.Frames(2);

    session.Press(kRight, kMenu);
    session.Frames(1);
    session.Release(kRight, kMenu);
    session.Frames(3);
    auto* state = dynamic_cast<MainMenuState*>(menus.GetFrontState());
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(menus.IsMenuOpen());
    ASSERT_TRUE(display.IsViewVisible(VirtualDisplay::kMainView));
    GuiElement* banana = state->GetRoot()->FindChild("Banana");
    ASSERT_NE(banana, nullptr);
    // In front of a level view, whatever an earlier session left of the camera and panel.
    core.GetCamera()->SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
    display.SetIsLocationLocked(false);
    display.ResetPosition(true, true);
    session.Frames(2);

    ASSERT_TRUE(AimAt(session, VirtualDisplay::kMainView,
                      NormalisedCentre(display, VirtualDisplay::kMainView, banana),
                      InsideTolerance(display, VirtualDisplay::kMainView, banana)));
    Pull(session);
    VoxelProject* opened = session.Current();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetProjectName(), "Banana");
    EXPECT_EQ(menus.GetFrontState()->GetMenuID(), IState::DenseVoxelAction);
    EXPECT_TRUE(menus.IsStateOnStack(IState::ProjectViewer));

    // The navigation bar's exit asks first.
    ASSERT_TRUE(menus.IsMenuOpen());
    ASSERT_TRUE(display.IsViewVisible(VirtualDisplay::kNavigationBar));
    GuiElement* exitProject = menus.GetNavigationBarRoot()->FindChild("ExitProjectButton");
    ASSERT_NE(exitProject, nullptr);
    ASSERT_TRUE(AimAt(session, VirtualDisplay::kNavigationBar,
                      NormalisedCentre(display, VirtualDisplay::kNavigationBar, exitProject),
                      InsideTolerance(display, VirtualDisplay::kNavigationBar, exitProject)));
    Pull(session);
    ASSERT_EQ(session.Current(), opened) << "asked, not yet closed";
    ASSERT_TRUE(display.IsViewVisible(VirtualDisplay::kPrompt));
    GuiElement* prompt = menus.GetPromptRoot();
    ASSERT_NE(prompt, nullptr);
    auto* exitLabel = dynamic_cast<Label*>(prompt->FindChild("option2Label"));
    ASSERT_NE(exitLabel, nullptr);
    EXPECT_EQ(exitLabel->GetText(), "Exit");

    // Its "Exit" closes the project without saving, back to the default state.
    GuiElement* exit = prompt->FindChild("Option2Button");
    ASSERT_NE(exit, nullptr);
    ASSERT_TRUE(AimAt(session, VirtualDisplay::kPrompt,
                      NormalisedCentre(display, VirtualDisplay::kPrompt, exit),
                      InsideTolerance(display, VirtualDisplay::kPrompt, exit)));
    Pull(session);
    EXPECT_EQ(session.Current(), nullptr);
    EXPECT_FALSE(menus.IsStateOnStack(IState::ProjectViewer));
    EXPECT_FALSE(display.IsViewVisible(VirtualDisplay::kPrompt));
}
} // namespace MainMenuRoadTest
