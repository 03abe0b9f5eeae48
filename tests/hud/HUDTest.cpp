#include "hud/HUD.h"
#include "audio/AudioDeviceSelector.h"
#include "audio/AudioScene.h"
#include "core/Core.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "hud/HudScaleBar.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "support/ProjectPaths.h"
#include "support/gl/EngineScene.h"
#include "support/gl/ShippedText.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/components/VoiceControlComponent.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

// Moves the HUD's clock and reads its state.
class HUDTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VeTest::AddGeneratedResources();
        m_scene = std::make_unique<VeTest::EngineScene>(64, 64);
        if (!m_scene->Valid())
            GTEST_SKIP() << m_scene->Error();
        VeTest::LoadShippedText();
        GUILoader::Instance().SetGuiFolder("Menus/");
        m_core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        m_hud = m_core->GetHUD();
        m_hud->m_clock = [this] { return m_now; };
        m_hud->m_textStart = m_hud->m_notificationStart = 0;
        m_renderer = m_core->GetGeometryRenderer();
    }
    void TearDown() override
    {
        VoiceControlComponent::ResetSharedState();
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
    glm::vec3 At(int32_t vertex) const
    {
        return m_renderer->GetVertices()[size_t(vertex)].position;
    }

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
    // The picture and the warning icon, three corners each, over everything.
    const auto& quads = m_renderer->GetAlphaBillboards();
    ASSERT_EQ(quads.size(), 6u);
    for (const GeometryRenderer::AlphaBillboard& corner : quads)
    {
        ASSERT_NE(corner.texture, nullptr);
        EXPECT_EQ(corner.ignoreDepth, 1);
    }
    const GeometryRenderer::AlphaBillboard& picture = quads[0];
    EXPECT_EQ(m_renderer->GetVertices()[size_t(picture.vertex)].GetColour(),
              glm::ivec4(60, 0, 0, 100));
    EXPECT_EQ(glm::ivec2(picture.rectangle.z, picture.rectangle.w),
              glm::ivec2(picture.rectangle.x, picture.rectangle.y) / 2);
    // The warning icon: a square as high as the picture, left of it.
    EXPECT_NE(quads[3].texture, picture.texture);
    EXPECT_EQ(At(quads[3].vertex), At(quads[2].vertex));
    const float side = glm::distance(At(quads[4].vertex), At(quads[5].vertex));
    EXPECT_NEAR(glm::distance(At(quads[3].vertex), At(quads[4].vertex)), side, 1e-6);
    EXPECT_NEAR(side, glm::distance(At(quads[1].vertex), At(quads[2].vertex)), 1e-6);

    m_renderer->EndFrame();
    m_hud->ShowProgressBar();
    m_hud->Draw();
    ASSERT_EQ(quads.size(), 9u);
    EXPECT_EQ(quads[6].texture, m_hud->GetFramebuffer().GetColorTexture());

    m_renderer->EndFrame();
    m_now += 5000; // the notification's time is over: the panels alone
    m_hud->Draw();
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[0].texture, m_hud->GetFramebuffer().GetColorTexture());

    m_renderer->EndFrame();
    m_hud->HideProgressBar();
    m_hud->Draw();
    EXPECT_TRUE(quads.empty());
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
    // A voice command being recorded, as a tool's talk button starts one.
    struct TorchHost : NullToolchainHost
    {
        bool GetTorchMode() const override { return true; }
    } host;
    Tool tool(&host, "voice");
    tool.AddComponent<VoiceControlComponent>()->StartRecording();
    ASSERT_TRUE(VoiceControlComponent::IsRecording());
    m_hud->Update(0.016f);
    const float points = 10.0f * 72.0f / 50.0f; // the document's text scale: 50 dots per inch
    for (const char* bar : {"bar1", "bar2", "bar3", "bar4", "bar5"})
    {
        EXPECT_FLOAT_EQ(Rule(bar, LayoutRule::Height), points) << bar;
        EXPECT_FLOAT_EQ(Rule(bar, LayoutRule::Top), -points / 2.0f) << bar;
    }
    m_hud->RenderGui();
    EXPECT_TRUE(Element("VoiceControl")->IsVisible());
    // The microphone the scene's selector names (without one, the first that OpenAL lists).
    const std::string device =
        m_core->GetAudioScene()->GetDeviceSelector()->GetCurrentInputDeviceName();
    EXPECT_EQ(Text("MicDevice").substr(0, device.size()), device);
    // A text shown meanwhile is timed but waits for the voice panel to close.
    m_hud->ShowText("Later", 1000);
    m_hud->RenderGui();
    EXPECT_FALSE(Element("HudTextPanel")->IsVisible());
    VoiceControlComponent::ResetSharedState();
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
    EXPECT_TRUE(m_renderer->GetVertices().empty());
}

TEST_F(HUDTest, TheScaleBarDrawsItsLineAndLabelAlongTheTransform)
{
    HudScaleBar bar(m_renderer);
    bar.Draw(glm::mat4(1.0f)); // no label yet: nothing
    EXPECT_TRUE(m_renderer->GetVertices().empty());

    bar.SetLength(0.0015f / 0.015f, false); // 2 mm shown for 1.5 mm
    bar.Draw(glm::mat4(1.0f));
    const auto& vertices = m_renderer->GetVertices();
    EXPECT_EQ(m_renderer->GetLineIndices(), (std::vector<int32_t>{0, 1}));
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_EQ(vertices[0].position, glm::vec3(0.0f));
    EXPECT_NEAR(vertices[1].position.x, 0.015f * 2.0f / 1.5f, 1e-6);
    EXPECT_EQ(vertices[0].GetColour(), glm::ivec4(220, 220, 220, 255));
    ASSERT_EQ(m_renderer->GetBillboards().size(), 1u);
    const GeometryRenderer::Billboard text = m_renderer->GetBillboards()[0];
    EXPECT_EQ(text.vertex, 2);
    EXPECT_NEAR(vertices[2].position.x, 0.0075f, 1e-6);
    EXPECT_NEAR(vertices[2].position.y, 0.003f, 1e-6);
    EXPECT_EQ(glm::ivec2(text.rectangle.x, text.rectangle.y), bar.GetLabelSize());
    ASSERT_NE(text.texture, nullptr);

    // The same length again renders nothing new; the black form for bright green screens.
    bar.SetLength(0.0015f / 0.015f, false);
    m_renderer->EndFrame();
    bar.SetAlternateColour(true);
    bar.Draw(glm::mat4(1.0f));
    ASSERT_EQ(m_renderer->GetBillboards().size(), 1u);
    EXPECT_EQ(m_renderer->GetBillboards()[0].texture, text.texture);
    EXPECT_EQ(vertices[0].GetColour(), glm::ivec4(0, 0, 0, 255));
}
