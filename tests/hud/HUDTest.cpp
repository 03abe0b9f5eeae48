#include "hud/HUD.h"
#include "core/Core.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "hud/HudScaleBar.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetextengine/FontStyleFile.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "support/ProjectPaths.h"
#include "support/gl/EngineScene.h"
#include "toolchain/VoiceControlComponent.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

// Moves the HUD's clock and reads its state.
class HUDTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const bool generated = []
        {
            Qe::FileSystem::AddResourcesSearchPath(std::filesystem::path(VE_GENERATED_DATA_DIR));
            return true;
        }();
        (void)generated;
        m_scene = std::make_unique<VeTest::EngineScene>(64, 64);
        if (!m_scene->Valid())
            GTEST_SKIP() << m_scene->Error();
        TextEngine& text = TextEngine::Instance();
        text.Free();
        LoadFontStyleFile(text);
        text.SetShader(ShaderCache::Instance().GetProgram("textShader.fs", "textShader.vs"));
        GUILoader::Instance().SetGuiFolder("Menus/");
        m_core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        m_hud = m_core->GetHUD();
        m_hud->m_clock = [this] { return m_now; };
        m_hud->m_textStart = m_hud->m_notificationStart = 0;
        m_renderer = m_core->GetGeometryRenderer();
        m_renderer->m_keepEmitted = true;
    }
    void TearDown() override
    {
        VoiceControlComponent::SetListening(false);
        m_core.reset();
        TextEngine::Instance().Free();
        m_scene.reset();
    }

    GuiElement* Element(const char* name) { return m_hud->GetDocument()->FindChild(name); }
    float Rule(const char* name, int32_t kind)
    {
        for (const LayoutRule& rule : Element(name)->GetLayoutRules())
            if (rule.kind == kind)
                return rule.value;
        return -1.0f;
    }
    std::string Text(const char* name) { return dynamic_cast<Label*>(Element(name))->GetText(); }

    std::unique_ptr<VeTest::EngineScene> m_scene;
    std::unique_ptr<Core> m_core;
    HUD* m_hud = nullptr;
    GeometryRenderer* m_renderer = nullptr;
    int64_t m_now = 1000;
};

TEST_F(HUDTest, InitHidesEveryPanel)
{
    ASSERT_NE(m_hud->GetDocument(), nullptr);
    for (const char* name : {"MicOffIcon", "GrabToMove", "ProgressBar", "ProgressBarOverlay",
                             "RecordingPanel", "VoiceControl", "HudTextPanel"})
        EXPECT_FALSE(Element(name)->IsVisible()) << name;
    int w = 0, h = 0;
    m_hud->GetFramebuffer().GetSize(w, h);
    EXPECT_EQ(glm::ivec2(w, h), glm::ivec2(1920, 1080));
}

TEST_F(HUDTest, TextIsShownForItsTimeAndASecondTextRestartsIt)
{
    m_hud->ShowText("Demo mode activated.", 3000);
    EXPECT_EQ(Text("HudText"), "Demo mode activated.");
    m_now += 2999;
    EXPECT_TRUE(m_hud->IsShowingText());
    m_hud->RenderGui();
    EXPECT_TRUE(Element("HudTextPanel")->IsVisible());
    m_hud->ShowText("Second", 3000);
    m_now += 2999;
    EXPECT_TRUE(m_hud->IsShowingText());
    EXPECT_EQ(Text("HudText"), "Second");
    m_now += 1;
    EXPECT_FALSE(m_hud->IsShowingText());
    m_hud->RenderGui();
    EXPECT_FALSE(Element("HudTextPanel")->IsVisible());
    EXPECT_FALSE(CheckGLErrors(true));
}

TEST_F(HUDTest, TheTextPanelIsCentredAndMovedByTheRelativePosition)
{
    const glm::ivec2 measured = TextEngine::Instance().MeasureText(
        "Hello", TextEngine::Instance().GetFontStyle("Heading1"));
    m_hud->ShowText("Hello", 1000, 0.0005f, glm::vec2(0.25f, 0.1f));
    const float w = float(measured.x + 100) / 1920.0f * 100.0f;
    const float h = float(measured.y + 100) / 1080.0f * 100.0f;
    EXPECT_NEAR(Rule("HudTextPanel", LayoutRule::Width), w, 1e-3);
    EXPECT_NEAR(Rule("HudTextPanel", LayoutRule::Height), h, 1e-3);
    EXPECT_NEAR(Rule("HudTextPanel", LayoutRule::Left), (100.0f - w) / 2.0f + 25.0f, 1e-3);
    EXPECT_NEAR(Rule("HudTextPanel", LayoutRule::Top), (100.0f - h) / 2.0f - 10.0f, 1e-3);
}

TEST_F(HUDTest, ANotificationAloneDrawsThePictureAndWithTheProgressBarBoth)
{
    m_hud->ShowNotification("Check Firewall (TCP)", 5000);
    m_hud->Draw();
    ASSERT_EQ(m_renderer->m_emitted.size(), 2u);
    const GeometryRenderer::Emitted& picture = m_renderer->m_emitted[0];
    EXPECT_EQ(picture.kind, "alphaBillboards");
    ASSERT_NE(picture.texture, nullptr);
    ASSERT_EQ(picture.vertices.size(), 3u);
    EXPECT_EQ(picture.vertices[0].rgba, glm::ivec4(60, 0, 0, 100));
    EXPECT_EQ(picture.anchor, picture.size / 2);
    // The warning icon: a square as high as the picture, left of it.
    const GeometryRenderer::Emitted& icon = m_renderer->m_emitted[1];
    ASSERT_NE(icon.texture, nullptr);
    ASSERT_EQ(icon.vertices.size(), 3u);
    EXPECT_EQ(icon.vertices[0].position, picture.vertices[2].position);
    const float side = glm::distance(icon.vertices[1].position, icon.vertices[2].position);
    EXPECT_NEAR(glm::distance(icon.vertices[0].position, icon.vertices[1].position), side, 1e-6);
    EXPECT_NEAR(side, glm::distance(picture.vertices[1].position, picture.vertices[2].position),
                1e-6);

    m_renderer->EndFrame();
    m_hud->ShowProgressBar();
    m_hud->Draw();
    ASSERT_EQ(m_renderer->m_emitted.size(), 3u);
    EXPECT_EQ(m_renderer->m_emitted[2].texture, m_hud->GetFramebuffer().GetColorTexture());

    m_renderer->EndFrame();
    m_now += 5000; // the notification's time is over: the panels alone
    m_hud->Draw();
    ASSERT_EQ(m_renderer->m_emitted.size(), 1u);
    EXPECT_EQ(m_renderer->m_emitted[0].texture, m_hud->GetFramebuffer().GetColorTexture());

    m_renderer->EndFrame();
    m_hud->HideProgressBar();
    m_hud->Draw();
    EXPECT_TRUE(m_renderer->m_emitted.empty());
}

TEST_F(HUDTest, TheProgressBarFollowsTheFractionWhileShown)
{
    const float before = Rule("ProgressValue", LayoutRule::Width);
    m_hud->SetProgress(0.5f);
    EXPECT_EQ(Rule("ProgressValue", LayoutRule::Width), before);
    m_hud->ShowProgressBar();
    EXPECT_TRUE(Element("ProgressBar")->IsVisible());
    m_hud->SetProgress(0.25f);
    EXPECT_FLOAT_EQ(Rule("ProgressValue", LayoutRule::Width), 25.0f);
    m_hud->RenderGui();
    EXPECT_FLOAT_EQ(Rule("ProgressBar", LayoutRule::Top), 50.0f);
    EXPECT_FLOAT_EQ(Rule("ProgressBarOverlay", LayoutRule::Top), 49.0f);
    m_hud->HideProgressBar();
    EXPECT_FALSE(Element("ProgressBarOverlay")->IsVisible());
    EXPECT_FLOAT_EQ(Rule("ProgressValue", LayoutRule::Width), 0.0f);
}

TEST_F(HUDTest, TheVoiceMeterAtSilenceKeepsEveryBarTenPixelsHigh)
{
    VoiceControlComponent::SetListening(true);
    m_hud->Update(0.016f);
    const float points = 10.0f * 72.0f / 50.0f; // the document's text scale: 50 dots per inch
    for (const char* bar : {"bar1", "bar2", "bar3", "bar4", "bar5"})
    {
        EXPECT_FLOAT_EQ(Rule(bar, LayoutRule::Height), points) << bar;
        EXPECT_FLOAT_EQ(Rule(bar, LayoutRule::Top), -points / 2.0f) << bar;
    }
    m_hud->RenderGui();
    EXPECT_TRUE(Element("VoiceControl")->IsVisible());
    EXPECT_EQ(Text("MicDevice"), "");
    // A text shown meanwhile is timed but waits for the voice panel to close.
    m_hud->ShowText("Later", 1000);
    m_hud->RenderGui();
    EXPECT_FALSE(Element("HudTextPanel")->IsVisible());
    VoiceControlComponent::SetListening(false);
    m_hud->RenderGui();
    EXPECT_TRUE(Element("HudTextPanel")->IsVisible());
    EXPECT_FALSE(Element("VoiceControl")->IsVisible());
}

TEST_F(HUDTest, TheScaleBarNeedsABoundProjectWithAFile)
{
    HudScaleBar* bar = m_hud->GetScaleBar();
    bar->SetLength(0.1f, false);
    EXPECT_TRUE(bar->HasLabel());
    EXPECT_EQ(bar->GetLabelText(), "2 mm");
    m_hud->UpdateScaleBar(); // no project
    EXPECT_FALSE(bar->HasLabel());
    m_hud->DrawScaleBar(m_core->GetCamera());
    EXPECT_TRUE(m_renderer->m_emitted.empty());
}

TEST_F(HUDTest, TheScaleBarDrawsItsLineAndLabelAlongTheTransform)
{
    HudScaleBar bar(m_renderer);
    bar.Draw(glm::mat4(1.0f)); // no label yet: nothing
    EXPECT_TRUE(m_renderer->m_emitted.empty());

    bar.SetLength(0.0015f / 0.015f, false); // 2 mm shown for 1.5 mm
    const Qe::TexturePtr label = [&]
    {
        bar.Draw(glm::mat4(1.0f));
        return m_renderer->m_emitted.at(1).texture;
    }();
    ASSERT_EQ(m_renderer->m_emitted.size(), 2u);
    const auto& line = m_renderer->m_emitted[0];
    EXPECT_EQ(line.kind, "lines");
    ASSERT_EQ(line.vertices.size(), 2u);
    EXPECT_EQ(line.vertices[0].position, glm::vec3(0.0f));
    EXPECT_NEAR(line.vertices[1].position.x, 0.015f * 2.0f / 1.5f, 1e-6);
    EXPECT_EQ(line.vertices[0].rgba, glm::ivec4(220, 220, 220, 255));
    const auto& text = m_renderer->m_emitted[1];
    EXPECT_EQ(text.kind, "billboards");
    ASSERT_EQ(text.vertices.size(), 1u);
    EXPECT_NEAR(text.vertices[0].position.x, 0.0075f, 1e-6);
    EXPECT_NEAR(text.vertices[0].position.y, 0.003f, 1e-6);
    EXPECT_EQ(text.size, bar.GetLabelSize());
    ASSERT_NE(label, nullptr);

    // The same length again renders nothing new; the black form for bright green screens.
    bar.SetLength(0.0015f / 0.015f, false);
    m_renderer->EndFrame();
    bar.SetAlternateColour(true);
    bar.Draw(glm::mat4(1.0f));
    EXPECT_EQ(m_renderer->m_emitted.at(1).texture, label);
    EXPECT_EQ(m_renderer->m_emitted[0].vertices[0].rgba, glm::ivec4(0, 0, 0, 255));
}
