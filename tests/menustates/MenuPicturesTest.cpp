// The machine's right toolbar and the tool grid as drawn on llvmpipe, against stored
// pictures (VE_UPDATE_MENU_PICTURES=1 writes them anew after a change of look; look at them
// before committing).
#include "MenuPictures.h"

#include "menustates/ToolSelectionMenuState.h"
#include "qeframework/qegui/GuiWidget.h"
#include "support/FileContents.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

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

// The shipped tool list: every button shows its own tool's icon, the tools the hands hold
// are lit in the accent colour and a hidden tool is darker than the others.
TEST_F(MenuPicturesTest, TheToolGridShowsEachToolsIconHeldToolsLitHiddenOnesDark)
{
    m_toolchain = std::make_shared<Toolchain>(&m_host);
    m_toolchain->InitFromText(VeTest::ReadText(VE_PROJECT_DIR / "data/Toolchain.xml"),
                              "Toolchain.xml");
    m_menus->SetToolchain(m_toolchain);
    m_menus->PushState<DefaultMenuState>();
    m_primary = std::make_shared<Qe::VR::PlainController>("right");
    m_secondary = std::make_shared<Qe::VR::PlainController>("left");
    m_toolchain->OnControllersChanged({m_secondary, m_primary}, m_secondary, m_primary);
    m_toolchain->GetToolFactory().FindPrimaryTool("LabelTool")->AddComponent<DisabledComponent>();
    m_menus->SetTool(true, "CutplaneTool");
    m_menus->SetTool(false, "CountingTool");
    SendAction("tools", "", 2);
    auto* grid = dynamic_cast<ToolSelectionMenuState*>(m_menus->GetFrontState());
    ASSERT_NE(grid, nullptr);
    int width = 0;
    int height = 0;
    const std::vector<VeTest::RGBA8> pixels = DrawView(VirtualDisplay::kMainView, width, height);
    ASSERT_EQ(width, 1503);
    ASSERT_EQ(height, 1024);
    const float aspect = float(width) / float(height);
    // The tools hidden by their own components (without a session, for one) besides the one
    // hidden here; by tool name.
    std::set<std::string> hiddenTools;
    const std::vector<std::string> hiddenNames = m_toolchain->GetDisabledTools();
    for (const auto& [name, order] : m_toolchain->GetToolFactory().GetToolList())
    {
        std::string icon, displayName, description;
        m_toolchain->GetToolFactory().FindPrimaryTool(name)->GetInfo(icon, displayName,
                                                                     description);
        if (std::find(hiddenNames.begin(), hiddenNames.end(), displayName) != hiddenNames.end())
            hiddenTools.insert(name);
    }
    ASSERT_TRUE(hiddenTools.count("LabelTool"));

    // The icon's rectangle of each button, as the layout placed it, read from the picture.
    struct Shown
    {
        std::string tool;
        std::vector<VeTest::RGBA8> icon;
        glm::vec3 brightest{0.0f};
    };
    std::vector<Shown> shown;
    grid->GetToolList()->ForEachChild(
        [&](GuiElement* button)
        {
            GuiElement* icon = button->FindChild("icon");
            ASSERT_NE(icon, nullptr);
            const glm::ivec4 r = PixelRect(icon->GetRect(), aspect, width, height);
            Shown s{dynamic_cast<GuiWidget*>(button)->GetArgument(), {}, glm::vec3(0.0f)};
            for (int y = r.w; y < r.y; ++y)
                for (int x = r.x; x < r.z; ++x)
                {
                    const VeTest::RGBA8& p = pixels[size_t(y * width + x)];
                    s.icon.push_back(p);
                    if (p.r + p.g + p.b > s.brightest.r + s.brightest.g + s.brightest.b)
                        s.brightest = glm::vec3(p.r, p.g, p.b);
                }
            shown.push_back(std::move(s));
        });
    ASSERT_EQ(shown.size(), 28u);
    // The shipped icons are all different but "None"'s: two buttons that look alike show
    // the same icon, as every button did when the template's icon covered the tool's.
    for (size_t a = 0; a < shown.size(); ++a)
        for (size_t b = a + 1; b < shown.size(); ++b)
            EXPECT_LT(Matching(shown[a].icon, shown[b].icon, 8), 0.97)
                << shown[a].tool << " looks like " << shown[b].tool;
    // The colours as the proxies hold them (linear: the panel's target is no sRGB).
    const glm::vec3 accent = glm::vec3(ThemeColour("AccentBrightSolid")) * 255.0f;
    auto drawnAs = [](float grey)
    {
        RenderProxy probe;
        probe.SetColor(glm::vec4(grey, grey, grey, 1.0f));
        return probe.GetColor().g * 255.0f;
    };
    for (const Shown& s : shown)
    {
        // The icons are white marks: their brightest pixel is the colour they are drawn in.
        if (s.tool == "CutplaneTool" || s.tool == "CountingTool")
            EXPECT_LT(glm::length(s.brightest - accent), 24.0f) << s.tool;
        else if (hiddenTools.count(s.tool))
            EXPECT_NEAR(s.brightest.g, drawnAs(0.3f), 12.0f) << s.tool;
        else
            EXPECT_NEAR(s.brightest.g, drawnAs(0.7f), 12.0f) << s.tool;
    }
    CompareWithStored("tool_grid.png", pixels, width, height);
}
