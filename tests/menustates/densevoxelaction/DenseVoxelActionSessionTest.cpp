// The volume action menu as a headset user reaches it: simulated controllers through the
// real engine (the VR selector's OpenVR back end, the tool chain's pointer and trigger, the
// menu stack), the right hand's ray holding a slider's handle while the hand moves.
#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "menustates/IState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/densevoxelaction/DenseVoxelActionMenuState.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qegui/GuiElement.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "support/GuiActions.h"
#include "support/ToolSession.h"
#include "support/ToolSessionPointing.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sstream>
#include <vector>

namespace
{
constexpr int kRightHand = 1;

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
    const glm::vec3 start =
        VeTest::ElementPoint(session, VirtualDisplay::kMainView, *root, *handle);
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

namespace
{
// Each pixel's red, green and blue, 0 to 255.
std::vector<glm::vec3> Pixels(const Raster& picture)
{
    const glm::ivec3 size = picture.GetSize();
    const uint64_t bytes = picture.GetBytesPerVoxel();
    std::vector<glm::vec3> pixels;
    for (int y = 0; y < size.y; ++y)
    {
        const uint8_t* row = picture.GetScanLinePtr(y, 0, true);
        for (int x = 0; x < size.x; ++x)
            pixels.emplace_back(row[x * bytes], row[x * bytes + 1], row[x * bytes + 2]);
    }
    return pixels;
}

// The mean colour over the pixels the mask marks (all of them without a mask).
glm::vec3 MeanColour(const std::vector<glm::vec3>& pixels, const std::vector<bool>& mask = {})
{
    glm::dvec3 sum(0.0);
    size_t count = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (mask.empty() || mask[i])
        {
            sum += glm::dvec3(pixels[i]);
            ++count;
        }
    return glm::vec3(sum / double(std::max<size_t>(count, 1)));
}

float Luminance(const glm::vec3& c)
{
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}
} // namespace

TEST(DenseVoxelActionSession, LowerBrightnessDarkensThePictureAndAPaletteShiftsItsHue)
{
    VeTest::ToolSession session;
    VE_SKIP_UNLESS_SESSION_READY(session);
    Core& core = session.GetCore();
    MenuStateMachine* menus = core.GetMenuStateMachine();
    session.Click(kRightHand, Qe::VR::IController::Menu);
    session.Frames(3);
    ASSERT_EQ(menus->GetFrontState()->GetMenuID(), IState::DenseVoxelAction);
    auto send =
        [&](const std::string& action, const std::string& argument, bool checked, float value)
    {
        core.GetEventManager()->Dispatch(VeTest::Action(action, argument, checked, value), 1);
        session.Frames(2);
    };
    const glm::ivec2 size(96, 96);
    const Raster before = session.Picture(size, "volume_before");
    ASSERT_TRUE(before.Valid());
    const std::vector<glm::vec3> litPixels = Pixels(before);
    const glm::vec3 lit = MeanColour(litPixels);
    ASSERT_GT(Luminance(lit), 1.0f) << "the volume shows in the picture";

    RenderSchemes::Render& render = *session.Project()->GetRenderSchemes()->GetCurrentRender();
    const float brightness = render.FindFloatSlider("Brightness")->value;
    send("slider_action", "Brightness", false, brightness - 1.5f);
    const std::vector<glm::vec3> dimPixels = Pixels(session.Picture(size, "volume_darker"));
    const glm::vec3 dim = MeanColour(dimPixels);
    EXPECT_LE(Luminance(dim), 0.9f * Luminance(lit)) << Luminance(dim) << " vs " << Luminance(lit);

    // A palette: the volume takes the palette's colours.
    send("slider_action", "Brightness", false, brightness);
    send("checkbox_action", "COLORMAP", true, 0.0f);
    ASSERT_TRUE(
        session.Project()->GetRenderSchemes()->GetCurrentRender()->IsOptionEnabled("COLORMAP"));
    // The hue of the volume's own pixels: those that the lower brightness darkened.
    std::vector<bool> volume(litPixels.size());
    for (size_t i = 0; i < volume.size(); ++i)
        volume[i] = Luminance(litPixels[i]) - Luminance(dimPixels[i]) > 4.0f;
    ASSERT_GT(std::count(volume.begin(), volume.end(), true), 20);
    const glm::vec3 grey = MeanColour(litPixels, volume);
    const glm::vec3 greyShare = grey / std::max(1e-3f, grey.r + grey.g + grey.b);
    // The catalogue holds grey ramps too: some palette moves the volume's hue.
    float shift = 0.0f;
    std::string shifting;
    for (const auto& [id, texture] : RenderSchemes::GetPalettes())
    {
        send("palette", id, true, 0.0f);
        ASSERT_EQ(session.Project()->GetRenderSchemes()->GetCurrentPaletteID(), id);
        const glm::vec3 c = MeanColour(Pixels(session.Picture(size, "volume_palette")), volume);
        const float d = glm::length(c / std::max(1e-3f, c.r + c.g + c.b) - greyShare);
        if (d > shift)
        {
            shift = d;
            shifting = id;
        }
    }
    EXPECT_GT(shift, 0.05f) << "palette " << shifting;
}
