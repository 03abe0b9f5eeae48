#include "GuiGLSupport.h"

#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "support/TempDir.h"

#include <fstream>

using VeTest::GuiGLFixture;
using VeTest::RGBA8;

namespace
{
bool Near(RGBA8 p, int r, int g, int b)
{
    return std::abs(p.r - r) <= 3 && std::abs(p.g - g) <= 3 && std::abs(p.b - b) <= 3;
}

class GuiDrawing : public GuiGLFixture
{
protected:
    std::unique_ptr<GuiElement> Load(const std::string& xml)
    {
        std::filesystem::create_directories(m_dir.Path() / "DrawMenus");
        std::ofstream(m_dir.Path() / "DrawMenus" / "doc.xml") << xml;
        Qe::FileSystem::AddResourcesSearchPath(m_dir.Path());
        GUILoader::Instance().SetGuiFolder("DrawMenus/");
        std::unique_ptr<GuiElement> root(GUILoader::Instance().LoadDOC("doc.xml"));
        GUILoader::Instance().SetGuiFolder("Menus/");
        return root;
    }
    VeTest::TempDir m_dir;
};
} // namespace

TEST_F(GuiDrawing, NestedPanelsDrawWhereTheirRulesPutThem)
{
    auto root = Load(R"(<gui><body name="root">
  <element name="left" class="Static"><proxy shader="GuiColor" color="255,0,0,255"/>
    <position left.rel="0" width.rel="50" top.rel="0" bottom.rel="0"/>
    <element name="inner" class="Static"><proxy shader="GuiColor" color="0,0,255,255"/>
      <position cleft.rel="50" width.rel="50" ctop.rel="50" height.rel="50"/></element>
  </element>
  <element name="right" class="Static"><proxy shader="GuiColor" color="0,255,0,255"/>
    <position right.pt="0" width.pt="50" top.pt="0" height.pt="50"/></element>
  <element name="hidden" class="Static"><proxy shader="GuiColor" color="255,255,255,255"/>
    <position right.pt="0" width.pt="50" bottom.pt="0" height.pt="50"/>
    <element name="child" class="Static"><proxy shader="GuiColor" color="255,255,0,255"/>
      <position left.abs="0" right.abs="0" top.abs="0" bottom.abs="0"/></element>
  </element>
</body></gui>)");
    ASSERT_NE(root, nullptr);
    root->FindChild("hidden")->SetVisible(false);
    LayoutAndDraw(*root);
    // left: x -2..0; inner: x -1.5..-0.5, y 0.5..-0.5; right: 50 pt = 1 unit wide, 1 high.
    EXPECT_TRUE(Near(PixelAt(-1.9f, 0.9f), 255, 0, 0)) << PixelAt(-1.9f, 0.9f);
    EXPECT_TRUE(Near(PixelAt(-1.0f, 0.0f), 0, 0, 255)) << PixelAt(-1.0f, 0.0f);
    EXPECT_TRUE(Near(PixelAt(-1.6f, 0.0f), 255, 0, 0));
    EXPECT_TRUE(Near(PixelAt(1.5f, 0.5f), 0, 255, 0)) << PixelAt(1.5f, 0.5f);
    EXPECT_TRUE(Near(PixelAt(0.5f, 0.5f), 0, 0, 0));
    // An invisible element hides its subtree.
    EXPECT_TRUE(Near(PixelAt(1.5f, -0.5f), 0, 0, 0)) << PixelAt(1.5f, -0.5f);
}

TEST_F(GuiDrawing, ElementsOutsideTheirClipAreSkippedWithTheirChildren)
{
    auto root = Load(R"(<gui><body name="root">
  <element name="window" class="ScrollWindow" internalLengthPt="400"><proxy shader="GuiColor" color="0,0,0,0"/>
    <position left.rel="25" right.rel="25" top.rel="25" bottom.rel="25"/>
    <element name="row" class="Static"><proxy shader="GuiColor" color="255,0,0,255"/>
      <position left.abs="0" right.abs="0" top.abs="0" height.abs="0.2"/></element>
    <element name="far" class="Static"><proxy shader="GuiColor" color="0,255,0,255"/>
      <position left.abs="0" width.abs="0.2" top.abs="3" height.abs="0.2"/>
      <element name="overlapping" class="Static"><proxy shader="GuiColor" color="0,0,255,255"/>
        <position left.abs="0" right.abs="0" top.abs="-3" height.abs="0.3"/></element>
    </element>
    <element name="text" class="Label" font="Large" align0="LEFT" align1="BOTTOM" text="WWWWWWWWWWWWWWWW">
      <position left.abs="0.1" top.abs="0.45" width.abs="0" height.abs="0"/></element>
  </element>
</body></gui>)");
    ASSERT_NE(root, nullptr);
    LayoutAndDraw(*root);
    LayoutAndDraw(*root);
    // The window spans x -1..1, y 0.5..-0.5; its first row is red.
    EXPECT_TRUE(Near(PixelAt(0.0f, 0.42f), 255, 0, 0)) << PixelAt(0.0f, 0.42f);
    // "far" lies below the window: neither it nor its child (which would overlap) is drawn.
    int blue = 0;
    for (const RGBA8& p : m_scene->Pixels())
        blue += p.b > 128 && p.r < 64;
    EXPECT_EQ(blue, 0);
    // The long label is cut at the window's right edge: nothing lit beyond x = 1.
    int outside = 0;
    int inside = 0;
    const auto pixels = m_scene->Pixels();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const RGBA8 p = pixels[size_t(y * 200 + x)];
            const bool white = p.r > 128 && p.g > 128 && p.b > 128;
            if (!white)
                continue;
            if (x >= 150 || x < 50 || y >= 75 || y < 25)
                ++outside;
            else
                ++inside;
        }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

TEST_F(GuiDrawing, LabelsAnchorAtTheirCorner)
{
    GuiElement root;
    VeTest::FillParent(root);
    auto* label = new Label();
    label->SetText("<c#FF0000FF>Tick</c>", TextEngine::Instance().GetFontStyle("Regular"), false);
    // A point at (60 pt, 40 pt) from the top-left; bottom and right alignment (the loader's
    // default) put the text above and left of it.
    label->AddLayoutRule(LayoutRule::Left, LayoutRule::Pt, 60);
    label->AddLayoutRule(LayoutRule::Top, LayoutRule::Pt, 40);
    label->AddLayoutRule(LayoutRule::Width, LayoutRule::Abs, 0);
    label->AddLayoutRule(LayoutRule::Height, LayoutRule::Abs, 0);
    label->SetAlignment(0);
    root.AddChild(label);
    root.Layout(VeTest::TestViewport(), 0.0f, true);
    EXPECT_NEAR(label->GetTextPosition().x, 60.0f, 1e-3);
    EXPECT_NEAR(label->GetTextPosition().y, 40.0f, 1e-3);
    LayoutAndDraw(root);
    int minX = 200, maxY = -1;
    const auto pixels = m_scene->Pixels();
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (pixels[size_t(y * 200 + x)].r > 128)
            {
                minX = std::min(minX, x);
                maxY = std::max(maxY, 99 - y);
            }
    EXPECT_NEAR(minX, 60, 2);
    EXPECT_NEAR(maxY, 39, 2); // the baseline
    // Hidden: nothing.
    m_scene->Clear(0, 0, 0, 1);
    label->SetVisible(false);
    LayoutAndDraw(root);
    for (const RGBA8& p : m_scene->Pixels())
        ASSERT_LT(p.r, 64);
}
