// The volume action menu as a headset user reaches it: simulated controllers through the
// real engine (the VR selector's OpenVR back end, the tool chain's pointer and trigger, the
// menu stack), the right hand's ray holding a slider's handle while the hand moves.
#include "menustates/IState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/densevoxelaction/DenseVoxelActionMenuState.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/GuiElement.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "support/ToolSession.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <sstream>

namespace
{
constexpr int kRightHand = 1;

// The world point of an element's centre on a view of the display.
glm::vec3 ElementPoint(const VirtualDisplay& display, int32_t view, GuiElement* root,
                       GuiElement* element)
{
    const glm::vec4 extent = root->GetParentRect();
    const glm::vec4 rect = element->GetRect();
    const glm::vec2 normalized(0.5f * (rect.x + rect.z) / extent.z,
                               0.5f * (rect.y + rect.w) / extent.y);
    const glm::mat4 model = display.GetViewModelMatrix(view);
    return glm::vec3(model * glm::vec4(normalized * display.GetViewHalfExtents(view), 0.0f, 1.0f));
}

// The stored brightness the session's shared render document holds; NaN without one.
float SharedBrightness(Core& core)
{
    std::string text;
    StateSync::WorldStateFields::GetStringField(core.GetWorldState()->m_sections,
                                                StateSync::ShaderUniformsSection, text);
    Json::Value root;
    Json::CharReaderBuilder reader;
    std::string errors;
    std::istringstream in(text);
    if (text.empty() || !Json::parseFromStream(reader, in, &root, &errors) || !root.isObject() ||
        !root.isMember("u_intensity"))
        return std::nanf("");
    return float(std::atof(root["u_intensity"].asString().c_str()));
}
} // namespace

TEST(DenseVoxelActionSession, TheRightRayDragsTheBrightnessDownLiveAndSharesItOnRelease)
{
    VeTest::ToolSession session;
    VE_SKIP_UNLESS_SESSION_READY(session);
    session.SelectTool("transformTool");
    Core& core = session.GetCore();
    MenuStateMachine* menus = core.GetMenuStateMachine();
    VirtualDisplay* display = core.GetVirtualDisplay();
    VoxelProject* project = session.Project();
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->GetChannelCount(), 1);

    // The menu button over the open project opens the volume action menu.
    session.Click(kRightHand, Qe::VR::IController::Menu);
    session.Frames(3);
    ASSERT_TRUE(menus->IsMenuOpen());
    IState* front = menus->GetFrontState();
    ASSERT_NE(front, nullptr);
    ASSERT_EQ(front->GetMenuID(), IState::DenseVoxelAction);
    GuiElement* root = front->GetRoot();
    GuiElement* slider = root->FindChild("Brightness");
    ASSERT_NE(slider, nullptr);
    ASSERT_GT(slider->GetChildCount(), 0u);
    GuiElement* handle = slider->GetChild(0);

    RenderSchemes::Render::FloatSlider& brightness =
        *project->GetRenderSchemes()->GetCurrentRender()->FindFloatSlider("Brightness");
    const float before = brightness.value;
    const float sharedBefore = SharedBrightness(core);

    // Hold the trigger on the handle and move the ray 0.1 m to the left along the panel.
    const glm::vec3 start = ElementPoint(*display, VirtualDisplay::kMainView, root, handle);
    session.AimAt(kRightHand, start);
    ASSERT_EQ(display->GetIntersection(session.Controller(kRightHand)).view,
              VirtualDisplay::kMainView);
    session.Touch(kRightHand, Qe::VR::IController::Trigger);
    session.Press(kRightHand, Qe::VR::IController::Trigger);
    session.Frames(2);
    const glm::vec3 left =
        glm::normalize(glm::vec3(display->GetViewModelMatrix(VirtualDisplay::kMainView) *
                                 glm::vec4(-1.0f, 0.0f, 0.0f, 0.0f)));
    for (int step = 1; step <= 5; ++step)
        session.AimAt(kRightHand, start + left * (0.02f * float(step)));
    session.Frames(2);
    const float during = brightness.value;
    EXPECT_LT(during, before) << "the render darkens while the trigger is held";
    EXPECT_TRUE(DenseVoxelActionMenuState::AreViewsHidden());
    if (std::isnan(sharedBefore))
        EXPECT_TRUE(std::isnan(SharedBrightness(core))) << "nothing shared while dragging";
    else
        EXPECT_EQ(SharedBrightness(core), sharedBefore) << "nothing shared while dragging";

    session.Release(kRightHand, Qe::VR::IController::Trigger);
    session.Untouch(kRightHand, Qe::VR::IController::Trigger);
    session.Frames(2);
    EXPECT_FALSE(DenseVoxelActionMenuState::AreViewsHidden());
    EXPECT_NEAR(SharedBrightness(core), brightness.value, 1e-4f) << "shared at release";
    EXPECT_LT(brightness.value, before);
}
