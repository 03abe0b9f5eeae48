// The transfer-function editor drawn into view 0 on llvmpipe: the main panel over a known
// histogram and function against its stored picture, and the colour picker's read-back of
// its own square against the saturation-value formula.
#include "../MenuPictures.h"
#include "../ProjectMenuFixture.h"
#include "foundation/voxels/renderschemes/TransferFunction.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/transferfunction/TransferFunctionMenuState.h"
#include "qeframework/qegui/Histogram.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

namespace
{
class TransferFunctionPictures : public MenuPictures<VeTest::ProjectMenuFixture>
{
protected:
    TransferFunctionMenuState& Push()
    {
        VoxelProject& project = OpenMain(1);
        project.GetRenderSchemes()->GetTransferFunction()->SetPoints(
            {{0.0f, {0.0f, 0.0f, 1.0f}}, {0.5f, {0.0f, 1.0f, 0.0f}}, {1.0f, {1.0f, 0.0f, 0.0f}}},
            {{0.1f, 0.0f}, {0.6f, 0.5f}, {1.0f, 0.9f}});
        m_menus->PushState<DefaultMenuState>();
        auto* state = m_menus->PushState<TransferFunctionMenuState>();
        std::vector<glm::vec4> bins(256);
        for (size_t i = 0; i < bins.size(); ++i)
            bins[i] = glm::vec4(std::exp(-float(i) / 40.0f), 0.0f, 0.0f, 0.0f);
        dynamic_cast<Histogram*>(state->GetRoot()->FindChild("TransferFunctionHistogram"))
            ->SetValues(bins);
        state->UpdateTransferFunctionView(false);
        return *state;
    }
    void Send(const std::string& action, float a = 0.0f, float b = 0.0f)
    {
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        event.valueA = a;
        event.valueB = b;
        event.ongoing = false;
        m_core->GetEventManager()->Dispatch(event, 1);
    }

    VeTest::TempDir m_data;
    VeTest::ScopedEnv m_env{"XDG_DATA_HOME", m_data.Path().c_str()};
};
} // namespace

TEST_F(TransferFunctionPictures, TheMainPanelShowsTheHistogramUnderTheFunction)
{
    Push();
    int width = 0;
    int height = 0;
    const std::vector<VeTest::RGBA8> pixels = DrawView(0, width, height);
    ASSERT_EQ(width, 1503);
    ASSERT_EQ(height, 1024);
    CompareWithStored("transfer_function_menu.png", pixels, width, height);
}

TEST_F(TransferFunctionPictures, ThePickerReadsTheColourOfItsOwnSquare)
{
    TransferFunctionMenuState& state = Push();
    Send("openColorMenu");
    int width = 0;
    int height = 0;
    (void)DrawView(0, width, height);
    GuiElement* picker = state.GetRoot()->FindChild("ColorPicker");
    const glm::vec2 c = picker->GetCenter();
    const glm::vec2 e = picker->GetHalfSize();
    Send("slide_hue", 200.0f);
    (void)DrawView(0, width, height);
    for (const glm::vec2& at :
         {glm::vec2(0.25f, 0.75f), glm::vec2(0.8f, 0.3f), glm::vec2(0.5f, 0.5f)})
    {
        const glm::vec2 point = c - e + 2.0f * e * at;
        Send("dragColor", point.x, point.y);
        const glm::vec3 hue = TransferFunctionMenuState::HueColor(200.0f);
        const glm::vec3 expected = glm::mix(glm::vec3(1.0f), hue, at.x) * at.y;
        const glm::vec3 picked = state.GetPickedColor();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(picked[i], expected[i], 2.0f / 255.0f) << at.x << ", " << at.y;
    }
    // Drawn out (into the test's folder) for a look while the test is worked on.
    const std::vector<VeTest::RGBA8> pixels = DrawView(0, width, height);
    EXPECT_TRUE(MenuTest::WritePicture(m_data / "transfer_function_colour_panel.png", pixels, width,
                                       height));
}
