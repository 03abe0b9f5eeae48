// The picture panels: corners, boxes and visibility by source, and the panels drawn through
// the geometry renderer into an off-screen target, held to a CPU projection of the corners.
#include "studio/ImageRender.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/InteractiveObject.h"
#include "support/gl/EngineScene.h"
#include "support/gl/TargetDraw.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <memory>
#include <vector>

namespace
{
constexpr int kPanelTarget = 64;

void ExpectNear(const glm::vec3& got, const glm::vec3& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

std::shared_ptr<ImagePanel> MakePanel(int source, glm::vec2 size = glm::vec2(2.0f, 1.0f))
{
    auto panel = std::make_shared<ImagePanel>(source, nullptr, size);
    panel->SetInteractive(true);
    return panel;
}

class PanelServices : public ImageRenderServices
{
public:
    GeometryRenderer* GetGeometryRenderer() override { return renderer; }
    bool ShouldUseVirtualDisplay() override { return display; }
    GeometryRenderer* renderer = nullptr;
    bool display = true;
};
} // namespace

TEST(ImageRender, CornersFollowTheLayoutAndTheScale)
{
    const glm::vec3 p(1.0f, 2.0f, 3.0f);
    ImagePanel panel(0, nullptr, glm::vec2(2.0f, 1.0f));
    panel.SetPosition(p);
    panel.SetLayout(5);
    panel.SetScale(3.0f); // only layout 0 scales
    std::array<glm::vec3, 4> c = ImageRender::Corners(panel);
    ExpectNear(c[0], p + glm::vec3(-0.05f, 0.1f, -0.1f));
    ExpectNear(c[1], p + glm::vec3(0.05f, 0.1f, -0.1f));
    ExpectNear(c[2], p + glm::vec3(-0.05f, 0.1f, -0.05f));
    ExpectNear(c[3], p + glm::vec3(0.05f, 0.1f, -0.05f));
    panel.SetLayout(0);
    c = ImageRender::Corners(panel);
    ExpectNear(c[0], p + glm::vec3(-0.15f, 0.1f, -0.3f));
    ExpectNear(c[1], p + glm::vec3(0.15f, 0.1f, -0.3f));
    ExpectNear(c[2], p + glm::vec3(-0.15f, 0.1f, -0.15f));
    // Layouts 1 to 4 place nothing; a picture without pixels is a point, not a NaN.
    panel.SetLayout(2);
    for (const glm::vec3& corner : ImageRender::Corners(panel))
        EXPECT_EQ(corner, glm::vec3(0.0f));
    ImagePanel empty(0, nullptr, glm::vec2(0.0f));
    empty.SetLayout(5);
    for (const glm::vec3& corner : ImageRender::Corners(empty))
        EXPECT_FALSE(glm::any(glm::isnan(corner)));
    EXPECT_FALSE(std::isnan(empty.GetHeightVector().z));
    // The frame turns the panel: its third axis is the picture's height.
    ImagePanel turned(0, nullptr, glm::vec2(1.0f, 2.0f));
    turned.SetTransform(glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1, 0, 0)));
    ExpectNear(turned.GetHeightVector(), glm::vec3(0.0f, 0.1f, 0.0f));
}

TEST(ImageRender, TakingHoldOfAPanelsBoxPressesIt)
{
    // Whichever comes first, the action or the box, the box runs the action; a new box too.
    for (const bool actionFirst : {true, false})
    {
        ImagePanel panel(1, nullptr, glm::vec2(4.0f, 3.0f));
        int presses = 0;
        if (actionFirst)
            panel.SetPressAction([&presses] { ++presses; });
        panel.SetInteractive(true);
        if (!actionFirst)
            panel.SetPressAction([&presses] { ++presses; });
        std::shared_ptr<InteractiveBox> box = panel.GetInteractiveObject();
        ASSERT_TRUE(box && box->onGrab) << actionFirst;
        box->onGrab();
        panel.SetInteractive(true);
        ASSERT_NE(panel.GetInteractiveObject(), box);
        ASSERT_TRUE(panel.GetInteractiveObject()->onGrab) << actionFirst;
        panel.GetInteractiveObject()->onGrab();
        EXPECT_EQ(presses, 2) << actionFirst;
    }
}

TEST(ImageRender, SourcesShowAndHideTheirPanels)
{
    ImageRender render;
    const auto slide = MakePanel(0), scene = MakePanel(1), studio = MakePanel(2);
    for (const auto& p : {slide, scene, studio})
        render.AddRender(p);
    EXPECT_EQ(render.GetCurrentSource(), 2);
    render.SetSourceEnabled(1, true);
    EXPECT_EQ(render.GetCurrentSource(), 1);
    EXPECT_FALSE(slide->GetVisible());
    EXPECT_TRUE(scene->GetVisible());
    EXPECT_TRUE(scene->GetInteractiveObject()->GetEnabled());
    EXPECT_FALSE(slide->GetInteractiveObject()->GetEnabled()) << "a hidden panel cannot be grabbed";
    ASSERT_EQ(render.GetActiveRenders(false).size(), 1u);
    EXPECT_EQ(render.GetActiveRenders(true).size(), 2u);

    // Source 3 hides every thumbnail, never the studio picture, and changes no list.
    for (bool enabled : {true, false})
    {
        scene->SetVisible(true);
        render.SetSourceEnabled(3, enabled);
        EXPECT_FALSE(scene->GetVisible());
        EXPECT_TRUE(studio->GetVisible());
        EXPECT_EQ(render.GetEnabledSources(), (std::vector<int>{2, 1}));
    }
    render.SetSourceEnabled(1, false);
    EXPECT_EQ(render.GetEnabledSources(), std::vector<int>{2});
    render.SetSourceEnabled(0, false); // not enabled: nothing happens

    // The panel after an index lights; the last index clears them all.
    render.HighlightAfter(0);
    EXPECT_TRUE(scene->GetHighlighted());
    EXPECT_FALSE(slide->GetHighlighted() || studio->GetHighlighted());
    render.HighlightAfter(2);
    EXPECT_FALSE(scene->GetHighlighted());
    render.HighlightAfter(1);
    render.HighlightAfter(7);
    EXPECT_TRUE(studio->GetHighlighted()) << "an index past the end changes nothing";
    render.ClearHighlights();
    EXPECT_FALSE(studio->GetHighlighted());

    render.RemoveRender(scene);
    EXPECT_EQ(render.GetRenderNames().size(), 2u);
    EXPECT_TRUE(render.GetRendersOfSource(1).empty());
}

class ImageRenderDraw : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        ASSERT_EQ(m_target.Init(kPanelTarget, kPanelTarget, true, false, true, true), 0);
        m_camera = VeTest::FrontCamera();
        m_renderer.LoadShaders();
        m_services.renderer = &m_renderer;
        m_white = WhiteTexture();
    }
    static Qe::TexturePtr WhiteTexture()
    {
        const uint8_t texels[4] = {255, 255, 255, 255};
        Qe::TexturePtr texture = Qe::Texture::Create();
        auto& gl = OpenGL::Get();
        texture->Bind(0);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        texture->Unbind();
        texture->m_width = texture->m_height = 1;
        return texture;
    }
    // The panel faces the camera: its first axis along x, its third along y, its second
    // towards the viewer.
    std::shared_ptr<ImagePanel> Facing(int source, const glm::vec3& position)
    {
        auto panel = std::make_shared<ImagePanel>(source, m_white, glm::vec2(2.0f, 1.0f));
        glm::mat4 frame(1.0f);
        frame[1] = glm::vec4(0, 0, 1, 0);
        frame[2] = glm::vec4(0, 1, 0, 0);
        panel->SetTransform(frame);
        panel->SetPosition(position);
        panel->SetInteractive(true);
        return panel;
    }
    std::vector<VeTest::RGBA8> Draw(ImageRender& render)
    {
        VeTest::BindAndClear(m_target, kPanelTarget, kPanelTarget);
        render.Update();
        m_renderer.DrawStandalone(m_camera);
        m_renderer.Clear(false);
        return VeTest::TargetPixels(m_target, kPanelTarget, kPanelTarget);
    }
    // Where the camera puts a point (pixel centres at .5).
    static glm::vec2 ToPixel(const glm::vec3& p)
    {
        return (glm::vec2(p.x, p.y) / -p.z + 1.0f) * (kPanelTarget / 2.0f);
    }
    static const VeTest::RGBA8& At(const std::vector<VeTest::RGBA8>& pixels, glm::vec2 p)
    {
        return pixels[size_t(int(p.y) * kPanelTarget + int(p.x))];
    }

    VeTest::EngineScene m_scene{kPanelTarget, kPanelTarget};
    Qe::FBO m_target;
    Qe::Camera m_camera;
    GeometryRenderer m_renderer{0};
    PanelServices m_services;
    Qe::TexturePtr m_white;
};

TEST_F(ImageRenderDraw, PanelsCoverTheirProjectedCornersAndTheHighlightIsOrange)
{
    ImageRender render(&m_services);
    const auto panel = Facing(2, glm::vec3(0.0f, 0.07f, -0.35f));
    panel->SetLayout(0);
    panel->SetScale(3.0f);
    render.AddRender(panel);
    const std::array<glm::vec3, 4> c = ImageRender::Corners(*panel);
    const glm::vec2 low = glm::min(ToPixel(c[0]), ToPixel(c[3]));
    const glm::vec2 high = glm::max(ToPixel(c[0]), ToPixel(c[3]));
    ASSERT_GT(high.x - low.x, 20.0f);

    std::vector<VeTest::RGBA8> pixels = Draw(render);
    int inside = 0, outside = 0;
    for (int y = 0; y < kPanelTarget; ++y)
        for (int x = 0; x < kPanelTarget; ++x)
        {
            const glm::vec2 p(x + 0.5f, y + 0.5f);
            const VeTest::RGBA8& got = pixels[size_t(y * kPanelTarget + x)];
            if (glm::all(glm::greaterThan(p, low + 1.5f)) &&
                glm::all(glm::lessThan(p, high - 1.5f)))
            {
                ++inside;
                EXPECT_GE(got.r, 250) << x << "," << y;
            }
            else if (glm::any(glm::lessThan(p, low - 1.5f)) ||
                     glm::any(glm::greaterThan(p, high + 1.5f)))
            {
                ++outside;
                EXPECT_EQ(got.r, 0) << x << "," << y;
            }
        }
    EXPECT_GT(inside, 200);
    EXPECT_GT(outside, 1000);
    // A square grab box sized by the picture, at corner A.
    const std::shared_ptr<InteractiveBox> box = panel->GetInteractiveObject();
    EXPECT_NEAR(box->GetSize().x, 0.1f, 1e-6f);
    EXPECT_NEAR(box->GetSize().y, -0.05f + 0.02f, 1e-6f);
    EXPECT_EQ(box->GetPosition(), c[0]);

    // Highlighted: the outline's edges turn orange, the middle stays white.
    panel->SetHighlighted(true);
    pixels = Draw(render);
    const VeTest::RGBA8 edge = At(pixels, (ToPixel(c[0]) + ToPixel(c[1])) / 2.0f);
    EXPECT_GE(edge.r, 200);
    EXPECT_GT(edge.g, 60);
    EXPECT_LT(edge.g, 220);
    EXPECT_LT(edge.b, 80);
    const VeTest::RGBA8 middle = At(pixels, (low + high) / 2.0f);
    EXPECT_GE(middle.b, 250);
}

TEST_F(ImageRenderDraw, NothingIsDrawnWhenHiddenDisabledOrWithoutTheVirtualDisplay)
{
    ImageRender render(&m_services);
    const auto studio = Facing(2, glm::vec3(-0.1f, 0.07f, -0.35f));
    const auto slide = Facing(0, glm::vec3(0.1f, 0.07f, -0.35f));
    render.AddRender(studio);
    render.AddRender(slide);
    auto lit = [](const std::vector<VeTest::RGBA8>& pixels)
    {
        int n = 0;
        for (const VeTest::RGBA8& p : pixels)
            n += p.r > 128 ? 1 : 0;
        return n;
    };
    render.SetSourceEnabled(0, true);
    const int both = lit(Draw(render));
    EXPECT_GT(both, 150);
    // Source 3 leaves only the studio picture.
    render.SetSourceEnabled(3, false);
    const int studioOnly = lit(Draw(render));
    EXPECT_GT(studioOnly, 70);
    EXPECT_LT(studioOnly, both * 3 / 4);
    m_services.display = false;
    EXPECT_EQ(lit(Draw(render)), 0);
    m_services.display = true;
    render.SetEnabled(false);
    EXPECT_EQ(lit(Draw(render)), 0);
}
