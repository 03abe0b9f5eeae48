// The machine's right toolbar and the tool grid as drawn on llvmpipe, against stored
// pictures (VE_UPDATE_MENU_PICTURES=1 writes them anew after a change of look; look at them
// before committing).
#include "MenuPictures.h"

#include "menustates/ToolSelectionMenuState.h"

class MenuPicturesTest : public MenuPictures<MenuFixture>
{
protected:
    // The GUI rectangle (left, top, right, bottom) of a view in pixels, y up.
    static glm::ivec4 PixelRect(const glm::vec4& rect, float aspect, int width, int height)
    {
        auto x = [&](float v) { return int((v / aspect + 1.0f) * 0.5f * float(width)); };
        auto y = [&](float v) { return int((v + 1.0f) * 0.5f * float(height)); };
        return {x(rect.x), y(rect.y), x(rect.z), y(rect.w)};
    }
};

TEST_F(MenuPicturesTest, TheRightToolbarLightsTheActiveSlot)
{
    Start("");
    m_display->SetViewVisible(VirtualDisplay::kRightToolMenu, false);
    m_toolchain->SetPrimarySlot(1);
    m_menus->SetTool(true, "CutplaneTool");
    int width = 0;
    int height = 0;
    const std::vector<VeTest::RGBA8> pixels =
        DrawView(VirtualDisplay::kRightToolbar, width, height);
    ASSERT_EQ(width, 601);
    ASSERT_EQ(height, 204);
    // The marker of slot 2 is lit inside its laid-out rectangle, the others are not drawn.
    const float aspect = float(width) / float(height);
    // The marker's colour as the target stores it (linear: the toolbar's target is no sRGB).
    RenderProxy probe;
    probe.SetColor(GUILoader::Instance().GetColorVariable("Accent"));
    const glm::vec4 accent = probe.GetColor();
    auto lit = [&](const char* marker)
    {
        const glm::ivec4 r = PixelRect(Bar(true, marker)->GetRect(), aspect, width, height);
        int accentPixels = 0;
        int all = 0;
        for (int y = r.w + 2; y < r.y - 2; ++y)
            for (int x = r.x + 2; x < r.z - 2; ++x)
            {
                const VeTest::RGBA8& p = pixels[size_t(y * width + x)];
                ++all;
                accentPixels += std::abs(int(p.r) - int(accent.r * 255.0f)) <= 24 &&
                                std::abs(int(p.g) - int(accent.g * 255.0f)) <= 24 &&
                                std::abs(int(p.b) - int(accent.b * 255.0f)) <= 24;
            }
        return all > 0 && accentPixels == all;
    };
    EXPECT_TRUE(lit("Indicator2"));
    EXPECT_FALSE(lit("Indicator1"));
    EXPECT_FALSE(lit("Indicator3"));
    CompareWithStored("toolbar_right.png", pixels, width, height);
}

TEST_F(MenuPicturesTest, TheToolGridShowsEveryToolButTheSelector)
{
    std::string tools = ToolElement("ToolSelector", "Tool Selector", -1);
    for (int i = 3; i < 12; ++i)
        tools += ToolElement("Tool" + std::to_string(i), "Tool " + std::to_string(i), i);
    Start(tools);
    m_menus->SetTool(false, "Tool4");
    Qe::BasicEvents::GUIAction open;
    open.action = "tools";
    m_core->GetEventManager()->Dispatch(open, 2);
    ASSERT_NE(dynamic_cast<ToolSelectionMenuState*>(m_menus->GetFrontState()), nullptr);
    int width = 0;
    int height = 0;
    const std::vector<VeTest::RGBA8> pixels = DrawView(VirtualDisplay::kMainView, width, height);
    ASSERT_EQ(width, 1503);
    ASSERT_EQ(height, 1024);
    CompareWithStored("tool_grid.png", pixels, width, height);
}
