// The podium: what each mode shows and lets the hands press, the buttons' actions on the
// previews, the narration player and the teleprompter, following the presenter's turns,
// the handles, the settings it keeps, and its models drawn instanced on the software GL.
#include "studio/Podium.h"

#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/InteractiveObject.h"
#include "materialmanager/MaterialFactory.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/ModelLoader.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "studio/ImageArc.h"
#include "studio/ImageRender.h"
#include "support/ConfigSandbox.h"
#include "support/gl/EngineScene.h"
#include "support/gl/GLCallCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace
{
// Previews are only handed through the services: tokens stand for them.
char g_captureToken, g_presentationToken;
Preview* const kCapture = reinterpret_cast<Preview*>(&g_captureToken);
Preview* const kPresentation = reinterpret_cast<Preview*>(&g_presentationToken);

const glm::vec4 kMalibu(0.1f, 0.6f, 0.9f, 1.0f), kCerise(0.9f, 0.1f, 0.4f, 1.0f),
    kYellowSea(1.0f, 0.7f, 0.0f, 1.0f);

class PodiumFakes : public PodiumServices
{
public:
    std::unique_ptr<SceneNode> LoadModel(const std::string& path, bool modelFlag) override
    {
        if (!factory)
            return nullptr;
        ModelLoader loader;
        loader.SetMaterialFactory(factory);
        std::unique_ptr<SceneNode> model(loader.Load(path, modelFlag));
        if (model)
            model->UploadMeshes(true);
        return model;
    }
    Qe::TexturePtr GetTexture(const std::string& name) override
    {
        textures.insert(name);
        return nullptr;
    }
    Qe::TexturePtr GetLabel(const std::string& text, const std::string& font,
                            glm::ivec2& size) override
    {
        labels[text] = font;
        size = glm::ivec2(int(text.size()) * 10, 20);
        return label;
    }
    void AddToScene(const std::shared_ptr<InteractiveObject>& object) override
    {
        scene.push_back(object);
    }
    GeometryRenderer* GetGeometryRenderer() override { return &renderer; }
    Qe::Camera* GetCamera() override { return &camera; }
    Qe::VRWorldTransform* GetVRWorldTransform() override { return &vr; }
    bool ShouldUseVirtualDisplay() override { return inVR; }
    bool IsCapturingMovie() override { return capturing; }
    glm::vec4 GetColorVariable(const std::string& name) override
    {
        return name == "Malibu" ? kMalibu : name == "Cerise" ? kCerise : kYellowSea;
    }
    void ShowHudText(const std::string& text, int milliseconds) override
    {
        hud = text;
        hudMilliseconds = milliseconds;
    }
    void SetFlipMenuPodiumState(bool state) override { flipState = state; }
    int GetClientState() override { return client; }
    std::optional<std::string> GetProjectName() override { return project; }
    Preview* GetPreview() override { return preview; }
    void SetPreview(Preview* p) override { preview = p; }
    Preview* CreatePresentationPreview() override { return kPresentation; }
    void DeletePreview(Preview* p) override { deleted.push_back(p); }
    void SetPreviewActive(Preview* p, bool active) override { activePreviews[p] = active; }
    void StepPreview(Preview* p, bool next) override { steps.push_back({p, next}); }
    ImageRender* GetImageRender() override { return &render; }
    ImageArc* GetImageArc() override { return &arc; }
    DroneCamera* GetDroneCamera() override { return nullptr; }
    int GetNarrationState() override { return narration; }
    bool InterfacesShouldHide() override { return hideInterfaces; }
    void SaveRecording() override { calls.push_back("save"); }
    void DiscardRecording() override { calls.push_back("discard"); }
    void HideRecordingPrompt() override { calls.push_back("hidePrompt"); }
    void StopRecording() override { calls.push_back("stopRecording"); }
    void RecordWithCountdown(const std::string& name) override
    {
        calls.push_back("record " + name);
    }
    std::string GetTimeStampFilename() override { return "2026-12-29_02-00-00"; }
    void ResumePlaying() override { calls.push_back("resume"); }
    void PausePlaying() override { calls.push_back("pause"); }
    void StopPlaying() override { calls.push_back("stop"); }
    void Play(const std::string& name) override { calls.push_back("play " + name); }
    std::vector<std::string> GetNarrationNames() override { return narrations; }
    void FastForward() override { ++fastForwards; }
    int GetPresentationState() override { return presentation; }
    void StopPresentation() override { calls.push_back("stopPresentation"); }
    bool IsTeleprompterVisible() override { return teleprompterVisible; }
    void SetTeleprompterVisible(bool visible) override { teleprompterVisible = visible; }
    void ToggleAutoScroll() override { autoScroll = !autoScroll; }
    bool GetAutoScroll() override { return autoScroll; }
    std::vector<std::string> GetScriptNames() override { return scripts; }
    std::string GetCurrentScriptName() override { return currentScript; }
    bool IsScrolledToEnd() override { return scrolledToEnd; }
    void Rewind() override { calls.push_back("rewind"); }
    void SetScript(const std::string& name) override { currentScript = name; }
    bool GetSingleScript() override { return singleScript; }
    void SetSingleScript(bool single) override { singleScript = single; }
    glm::vec3 GetTeleprompterPosition() override { return teleprompter; }
    void SetTeleprompterPosition(const glm::vec3& position) override { teleprompter = position; }

    Qe::IMaterialFactory* factory = nullptr;
    Qe::TexturePtr label;
    std::set<std::string> textures;
    std::map<std::string, std::string> labels;
    std::vector<std::shared_ptr<InteractiveObject>> scene;
    GeometryRenderer renderer;
    Qe::Camera camera;
    Qe::VRWorldTransform vr;
    bool inVR = true, capturing = false, hideInterfaces = false;
    std::string hud;
    int hudMilliseconds = 0;
    bool flipState = false;
    int client = 0, narration = 0, presentation = 0;
    std::optional<std::string> project;
    Preview* preview = kCapture;
    std::vector<Preview*> deleted;
    std::map<Preview*, bool> activePreviews;
    std::vector<std::pair<Preview*, bool>> steps;
    ImageRender render;
    ImageArc arc{&render};
    std::vector<std::string> calls, narrations;
    int fastForwards = 0;
    bool teleprompterVisible = false, autoScroll = false, scrolledToEnd = false,
         singleScript = false;
    std::vector<std::string> scripts;
    std::string currentScript;
    glm::vec3 teleprompter{0.0f};
};

class PodiumTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ConfigManager::SetBoolVariable("toggleFixedLocation", false);
        ConfigManager::SetBoolVariable("demoMode", false);
        services.vr.SetTrackedPoint(glm::vec3(0.0f, 0.0f, 1.6f));
        Look(0.0f);
    }
    // The presenter looks along the horizontal at this bearing (degrees from +y towards +x).
    void Look(float degrees)
    {
        const float a = glm::radians(degrees);
        services.camera.SetPosition(glm::vec3(0.0f, 0.0f, 1.6f));
        services.camera.SetDirection(glm::vec3(std::sin(a), std::cos(a), -0.3f));
    }
    static void Press(Podium& podium, const char* id)
    {
        const auto& sphere = podium.GetButton(id)->GetSphere();
        ASSERT_TRUE(sphere->GetEnabled()) << id << " cannot be grabbed";
        sphere->onGrab();
    }
    static std::set<std::string> Visible(const Podium& podium)
    {
        std::set<std::string> shown;
        for (const std::string& id : podium.GetButtonIds())
        {
            const PodiumButton* b = podium.GetButton(id);
            EXPECT_EQ(b->GetVisible(), b->GetSphere()->GetEnabled()) << id;
            if (b->GetVisible())
                shown.insert(id);
        }
        return shown;
    }

    VeTest::ConfigSandbox config;
    PodiumFakes services;
};

int MeshNodes(const SceneNode& node)
{
    int count = node.m_renderProxies.empty() ? 0 : 1;
    for (const auto& child : node.m_children)
        count += MeshNodes(*child);
    return count;
}

const std::set<std::string> kAlways = {"toggleFixedPosition", "showPreview", "stateSwitch",
                                       "minimize"};

std::set<std::string> With(std::set<std::string> a, const std::set<std::string>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}
} // namespace

TEST_F(PodiumTest, AfterConstructionItIsHiddenInRecorderModeWithTheCapturePreview)
{
    Podium podium(&services);
    EXPECT_FALSE(podium.GetIsEnabled());
    EXPECT_EQ(podium.GetMode(), Podium::Recorder);
    EXPECT_EQ(services.preview, kCapture) << "Core keeps its preview until the first switch";
    EXPECT_EQ(podium.GetCapturePreview(), kCapture);
    EXPECT_EQ(podium.GetPresentationPreview(), kPresentation);
    EXPECT_EQ(podium.GetButtonIds().size(), 20u);
    EXPECT_EQ(services.scene.size(), 23u) << "every button and the three handles";
    EXPECT_EQ(services.textures, (std::set<std::string>{"previous_icon.pvr", "next_icon.pvr"}));
    EXPECT_EQ(services.labels.at("Reset Podium Position"), "ControllerLabel");
    EXPECT_EQ(services.labels.at("Move Studio Camera"), "Medium");
    for (const char* arrow : {"prevSlide", "nextSlide", "prevScript", "nextScript"})
        EXPECT_FALSE(podium.GetButton(arrow)->GetHasLabel()) << arrow;
    EXPECT_EQ(podium.GetButton("resetPosition")->GetDrawsModel(), false);
    for (const auto& object : services.scene)
        EXPECT_FALSE(object->GetEnabled()) << "nothing to grab before it is shown";

    podium.Update(0.02f);
    EXPECT_TRUE(Visible(podium).empty());
    EXPECT_FALSE(podium.GetPodiumHandle()->GetEnabled());
    EXPECT_TRUE(services.renderer.GetVertices().empty()) << "nothing of a hidden podium is drawn";
}

TEST_F(PodiumTest, EachModeShowsAndEnablesExactlyItsButtons)
{
    Podium podium(&services);
    podium.SetIsEnabled(true);
    const std::set<std::string> recorder =
        With(kAlways, {"toggleDroneCamera", "toggleTeleprompter", "prevSlide", "nextSlide",
                       "autoScroll", "prevScript", "nextScript", "fullScript", "record"});
    const std::set<std::string> viewer = With(kAlways, {"togglePlay", "toggleFastForward", "stop"});
    struct Case
    {
        int mode;
        int narration;
        bool teleprompter, fixed;
        std::set<std::string> shown;
    };
    const Case cases[] = {
        {Podium::Recorder, 0, false, false, recorder},
        {Podium::Viewer, 0, false, false, viewer},
        {Podium::Recorder, 4, false, false, With(recorder, {"recordAccept", "recordDecline"})},
        {Podium::Viewer, 0, true, false, With(viewer, {"resetTeleprompterPosition"})},
        {Podium::Recorder, 0, false, true, With(recorder, {"resetPosition"})},
    };
    for (const Case& c : cases)
    {
        podium.SetMode(c.mode);
        services.narration = c.narration;
        services.teleprompterVisible = c.teleprompter;
        ConfigManager::SetBoolVariable("toggleFixedLocation", c.fixed);
        podium.Update(0.02f);
        EXPECT_EQ(Visible(podium), c.shown) << "mode " << c.mode << " narration " << c.narration;
        EXPECT_EQ(podium.GetTeleprompterHandle()->GetEnabled(), c.mode == Podium::Recorder);
        EXPECT_TRUE(podium.GetPodiumHandle()->GetEnabled());
    }
    EXPECT_EQ(podium.GetButton("recordAccept")->GetLabel(), "Save Narration");
    EXPECT_EQ(podium.GetButton("stateSwitch")->GetLabel(), "Current Mode: Recorder");

    // Without the virtual display the flags are set the same, but nothing is placed or
    // drawn and the base and the podium handle are off.
    services.inVR = false;
    ConfigManager::SetBoolVariable("toggleFixedLocation", false);
    services.renderer.Clear(false);
    podium.Update(0.02f);
    EXPECT_EQ(Visible(podium), With(recorder, {"resetPosition"}));
    EXPECT_FALSE(podium.GetPodiumHandle()->GetEnabled());
    EXPECT_TRUE(services.renderer.GetVertices().empty());

    // A playing narration switches a Recorder podium to Viewer.
    services.inVR = true;
    services.narration = 2;
    podium.Update(0.02f);
    EXPECT_EQ(podium.GetMode(), Podium::Viewer);
    EXPECT_EQ(podium.GetButton("togglePlay")->GetLabel(), "Playing");
    EXPECT_EQ(podium.GetButton("togglePlay")->GetColor(), kMalibu);
    // While a movie is captured only the preview's active flag changes.
    services.capturing = true;
    services.narration = 4;
    podium.Update(0.02f);
    EXPECT_FALSE(services.activePreviews[services.preview]);
    EXPECT_FALSE(podium.GetButton("recordAccept")->GetVisible());
}

TEST_F(PodiumTest, StateSwitchTogglesTheModesAndTheirPreviews)
{
    Podium podium(&services);
    podium.SetIsEnabled(true);
    podium.Update(0.02f);
    Press(podium, "stateSwitch");
    EXPECT_EQ(podium.GetMode(), Podium::Viewer);
    EXPECT_EQ(services.preview, kPresentation);
    EXPECT_EQ(services.render.GetEnabledSources(), (std::vector<int>{2, 1}));
    podium.Update(0.02f);
    EXPECT_EQ(podium.GetButton("stateSwitch")->GetLabel(), "Current Mode: Viewer");
    EXPECT_EQ(podium.GetButton("showPreview")->GetLabel(), "Show Scenes");
    // Back only while the narration player is idle.
    services.narration = 3;
    Press(podium, "stateSwitch");
    EXPECT_EQ(podium.GetMode(), Podium::Viewer);
    services.narration = 0;
    Press(podium, "stateSwitch");
    EXPECT_EQ(podium.GetMode(), Podium::Recorder);
    EXPECT_EQ(services.preview, kCapture);
    EXPECT_EQ(services.render.GetEnabledSources(), (std::vector<int>{2, 0}));
}

TEST_F(PodiumTest, ScriptArrowsWrapAndTheFirstRewindsAtItsEnd)
{
    Podium podium(&services);
    podium.SetIsEnabled(true);
    podium.Update(0.02f);
    services.scripts = {"A", "B", "C"};
    struct Case
    {
        const char* current;
        bool atEnd;
        const char* button;
        const char* then;
        bool rewound;
    };
    const Case cases[] = {
        {"C", false, "nextScript", "A", false}, {"A", false, "nextScript", "B", false},
        {"A", false, "prevScript", "C", false}, {"A", true, "prevScript", "A", true},
        {"A", true, "nextScript", "B", false},  {"Z", false, "nextScript", "Z", false}};
    for (const Case& c : cases)
    {
        services.currentScript = c.current;
        services.scrolledToEnd = c.atEnd;
        services.calls.clear();
        Press(podium, c.button);
        EXPECT_EQ(services.currentScript, c.then) << c.current << " " << c.button;
        EXPECT_EQ(services.calls == std::vector<std::string>{"rewind"}, c.rewound) << c.current;
    }
}

TEST_F(PodiumTest, ButtonsDriveTheNarrationPlayerAndTheSettings)
{
    Podium podium(&services);
    podium.SetIsEnabled(true);
    podium.Update(0.02f);
    // Record: the name from the teleprompter, the project or the clock.
    Press(podium, "record");
    services.project = "Brain";
    Press(podium, "record");
    services.teleprompterVisible = true;
    services.scripts = {"Intro"};
    services.currentScript = "Intro";
    Press(podium, "record");
    EXPECT_EQ(services.calls, (std::vector<std::string>{"record 2026-12-29_02-00-00",
                                                        "record Brain", "record Intro"}));
    services.calls.clear();
    services.client = 2; // in a session nothing is recorded
    Press(podium, "record");
    EXPECT_TRUE(services.calls.empty());
    services.narration = 4;
    Press(podium, "record");
    EXPECT_EQ(services.hud, "Select \"Save\" or \"Delete\"");
    EXPECT_EQ(services.hudMilliseconds, 2000);
    services.narration = 1;
    Press(podium, "record");
    EXPECT_EQ(services.calls, std::vector<std::string>{"stopRecording"});

    // Playing in Viewer mode.
    podium.SetMode(Podium::Viewer);
    services.narration = 0;
    podium.Update(0.02f);
    services.calls.clear();
    Press(podium, "togglePlay"); // an empty library: nothing
    services.narrations = {"first", "last"};
    Press(podium, "togglePlay");
    services.narration = 2;
    Press(podium, "togglePlay");
    services.narration = 3;
    Press(podium, "togglePlay");
    services.presentation = 1;
    Press(podium, "stop");
    EXPECT_EQ(services.calls, (std::vector<std::string>{"play last", "pause", "resume", "stop",
                                                        "stopPresentation"}));

    // The fixed-location flag is negated and saved each time.
    int saves = 0;
    ConfigManager::SetVariableChangedCallback([&saves] { ++saves; });
    for (const bool expected : {true, false})
    {
        Press(podium, "toggleFixedPosition");
        EXPECT_EQ(ConfigManager::GetBoolVariable("toggleFixedLocation"), expected);
    }
    EXPECT_EQ(saves, 2) << "saved and told once a press";
    ConfigManager::SetVariableChangedCallback({});

    // Minimize hides the whole podium and tells the flip menu, unless in demo mode.
    services.flipState = true;
    ConfigManager::SetBoolVariable("demoMode", true);
    Press(podium, "minimize");
    EXPECT_TRUE(podium.GetIsEnabled());
    ConfigManager::SetBoolVariable("demoMode", false);
    Press(podium, "minimize");
    EXPECT_FALSE(podium.GetIsEnabled());
    EXPECT_FALSE(services.flipState);
    podium.Update(0.02f);
    EXPECT_TRUE(Visible(podium).empty());
}

TEST_F(PodiumTest, ThePodiumStaysWithinSixtyDegreesAndSwingsAfterWiderTurns)
{
    Podium podium(&services);
    podium.SetIsEnabled(true);
    podium.Update(0.1f);
    ASSERT_NEAR(podium.GetFacing().y, 1.0f, 1e-5f) << "adopted from the first view";
    const auto bearing = [&]
    { return glm::degrees(std::atan2(podium.GetFacing().x, podium.GetFacing().y)); };
    Look(50.0f);
    for (int i = 0; i < 50; ++i)
        podium.Update(0.1f);
    EXPECT_NEAR(bearing(), 0.0f, 1e-4f) << "a turn of 50 degrees leaves it";
    Look(90.0f);
    podium.Update(0.1f);
    EXPECT_GT(bearing(), 0.5f) << "a turn of 90 swings it";
    for (int i = 0; i < 300; ++i)
        podium.Update(0.1f);
    EXPECT_GT(90.0f - bearing(), 50.0f) << "within a frame's step";
    EXPECT_LE(90.0f - bearing(), 60.0f) << "until 60 degrees remain";
    // The podium stands at its offset in front of the head.
    const glm::vec2 offset = podium.GetPodiumOffset();
    const glm::vec3 expected =
        glm::vec3(0.0f, 0.0f, 1.6f + offset.y) + offset.x * podium.GetFacing();
    EXPECT_NEAR(glm::distance(podium.GetPosition(), expected), 0.0f, 1e-5f);
    // Looking straight down keeps the facing and stays finite.
    services.camera.SetDirection(glm::vec3(0.0f, 0.0f, -1.0f));
    podium.Update(0.1f);
    EXPECT_FALSE(glm::any(glm::isnan(podium.GetFacing())));
    EXPECT_FALSE(glm::any(glm::isnan(podium.GetPosition())));
}

TEST_F(PodiumTest, TheHeldHandleSetsDistanceAndHeightAndClampsBehindTheHead)
{
    const glm::vec2 before(0.7f, -0.3f);
    ConfigManager::SetVec2Variable("podiumOffset", before);
    {
        Podium podium(&services);
        podium.SetIsEnabled(true);
        podium.Update(0.02f);
        EXPECT_EQ(podium.GetPodiumOffset(), before);
        const auto& handle = podium.GetPodiumHandle();
        handle->SetGrabbed(true);
        handle->SetTransform(glm::vec3(0.2f, 0.5f, 1.4f), glm::mat4(1.0f));
        podium.Update(0.02f);
        EXPECT_NEAR(podium.GetPodiumOffset().x, 0.5f, 1e-5f);
        EXPECT_NEAR(podium.GetPodiumOffset().y, -0.2f, 1e-5f);
        handle->SetTransform(glm::vec3(0.0f, -0.4f, 1.5f), glm::mat4(1.0f)); // behind
        podium.Update(0.02f);
        EXPECT_EQ(podium.GetPodiumOffset().x, 0.0f);
        handle->SetGrabbed(false);
        podium.Update(0.02f);
        EXPECT_EQ(handle->GetPosition(), podium.GetPosition()) << "released, it returns";
    }
    EXPECT_NEAR(ConfigManager::GetVec2Variable("podiumOffset").y, -0.1f, 1e-5f) << "kept";
    // An offset that is not a number falls back to the shipped one.
    ConfigManager::SetVec2Variable("podiumOffset",
                                   glm::vec2(std::numeric_limits<float>::quiet_NaN(), 0.0f));
    Podium fresh(&services);
    EXPECT_EQ(fresh.GetPodiumOffset(), glm::vec2(0.6f, -0.4f));
}

TEST_F(PodiumTest, HoldingFastForwardSpeedsThePlayerEveryFrame)
{
    Podium podium(&services);
    podium.SetIsEnabled(true);
    podium.SetMode(Podium::Viewer);
    podium.Update(0.02f);
    const auto& sphere = podium.GetButton("toggleFastForward")->GetSphere();
    sphere->SetGrabbed(true);
    for (int i = 0; i < 3; ++i)
        podium.Update(0.02f);
    EXPECT_EQ(services.fastForwards, 3);
    EXPECT_EQ(podium.GetButton("toggleFastForward")->GetColor(), kMalibu);
    sphere->SetGrabbed(false);
    podium.Update(0.02f);
    EXPECT_EQ(services.fastForwards, 3);
    EXPECT_EQ(podium.GetButton("toggleFastForward")->GetColor(), kCerise);
}

TEST_F(PodiumTest, DestroyedInViewerModeItDeletesTheCapturePreview)
{
    {
        Podium podium(&services);
        podium.SetMode(Podium::Viewer);
    }
    EXPECT_EQ(services.deleted, std::vector<Preview*>{kCapture});
    services.preview = kCapture;
    services.deleted.clear();
    {
        Podium podium(&services);
    }
    EXPECT_EQ(services.deleted, std::vector<Preview*>{kPresentation});
}

TEST_F(PodiumTest, ModelsAreDrawnOneInstancedDrawPerButtonPart)
{
    constexpr int kSize = 96;
    VeTest::EngineScene scene{kSize, kSize};
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    VeTest::AddGeneratedResources();
    MaterialFactory factory;
    factory.LoadMaterialList();
    services.factory = &factory;
    Podium podium(&services);
    ASSERT_NE(podium.GetBaseModel(), nullptr);
    ASSERT_NE(podium.GetButtonModel(), nullptr);
    podium.SetIsEnabled(true);
    podium.Update(0.02f);
    EXPECT_EQ(podium.GetButtonModel()->m_localMatrices.size(), 13u)
        << "one per visible model button";
    // Seen from above and behind the presenter.
    Qe::Camera& camera = services.camera;
    camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    camera.SetPosition(glm::vec3(0.0f, -0.6f, 2.4f));
    camera.LookAt(podium.GetPosition());
    camera.SetPerspective(60.0f, 1.0f);
    camera.SetClipPlanes(0.05f, 20.0f);
    camera.UpdateProjectionMatrix();
    auto& gl = OpenGL::Get();
    gl.Enable(GL_DEPTH_TEST);
    RenderQueue queue;
    {
        VeTest::GLCallCounter calls;
        podium.Draw(queue);
        // The base's parts, then one draw for each button part whatever the button count.
        EXPECT_EQ(calls.Count("glDrawElementsInstanced"), MeshNodes(*podium.GetBaseModel()) + 3);
    }
    gl.Disable(GL_DEPTH_TEST);
    const std::vector<VeTest::RGBA8> pixels = scene.Pixels();
    int lit = 0, cerise = 0;
    for (const VeTest::RGBA8& p : pixels)
    {
        lit += std::max({p.r, p.g, p.b}) > 20 ? 1 : 0;
        cerise += p.r > 2 * p.g && p.b > p.g && p.r > 60 ? 1 : 0;
    }
    EXPECT_GT(lit, 150) << "the base and the buttons";
    EXPECT_GT(cerise, 10) << "the red buttons' balls";
    // Hidden, nothing is drawn.
    podium.SetIsEnabled(false);
    podium.Update(0.02f);
    VeTest::GLCallCounter none;
    podium.Draw(queue);
    EXPECT_EQ(none.Count(), 0);
}
