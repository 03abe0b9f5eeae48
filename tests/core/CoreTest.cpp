#include "core/Core.h"
#include "support/ProjectPaths.h"

#include "capture/saveimage/SaveImage.h"
#include "datalibraries/supplemental/SupplementalLibrary.h"
#include "datalibraries/supplementalfilemanager/SupplementalFileManager.h"
#include "generated/support/CSharpCallback.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySession.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "interactiveobject/ObjectScene.h"
#include "presentations/previews/Preview.h"
#include "projects/BaseProject.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "studio/Podium.h"
#include "support/LogCapture.h"
#include "support/ScopedResources.h"
#include "support/TempDir.h"
#include "support/gl/EngineScene.h"
#include "vrroom/RoomManager.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// The libraries Core makes write their catalogues below the user's data folder: this
// program's go into a home of its own, and the environment comes back afterwards.
class LibraryHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        for (const char* name : {"HOME", "XDG_DATA_HOME"})
        {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        m_home = std::make_unique<VeTest::TempDir>();
        setenv("HOME", m_home->Path().c_str(), 1);
        setenv("XDG_DATA_HOME", (m_home->Path() / "data").c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved)
        {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        m_home.reset();
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    std::unique_ptr<VeTest::TempDir> m_home;
};
[[maybe_unused]] ::testing::Environment* const kLibraryHome =
    ::testing::AddGlobalTestEnvironment(new LibraryHome);

// Every component getter, by name.
std::vector<std::pair<std::string, std::function<const void*(const Core&)>>> Getters()
{
    using G = std::function<const void*(const Core&)>;
    return {
        {"EventManager", G([](const Core& c) { return c.GetEventManager(); })},
        {"InputManager", G([](const Core& c) { return c.GetInputManager(); })},
        {"GeometryRenderer", G([](const Core& c) { return c.GetGeometryRenderer(); })},
        {"UserGeometrySync", G([](const Core& c) { return c.GetUserGeometrySync(); })},
        {"UserGeometrySession", G([](const Core& c) { return c.GetUserGeometrySession(); })},
        {"VirtualDisplay", G([](const Core& c) { return c.GetVirtualDisplay(); })},
        {"ObjectScene", G([](const Core& c) { return c.GetObjectScene(); })},
        {"MenuStateMachine", G([](const Core& c) { return c.GetMenuStateMachine(); })},
        {"MaterialFactory", G([](const Core& c) { return c.GetMaterialFactory(); })},
        {"VRWorldTransform", G([](const Core& c) { return c.GetVRWorldTransform(); })},
        {"Room", G([](const Core& c) { return c.GetRoom(); })},
        {"TesseryRelay", G([](const Core& c) { return c.GetTesseryRelay(); })},
        {"UserAuthenticator", G([](const Core& c) { return c.GetUserAuthenticator(); })},
        {"LabelTextureFactory", G([](const Core& c) { return c.GetLabelTextureFactory(); })},
        {"VoiceCommandManager", G([](const Core& c) { return c.GetVoiceCommandManager(); })},
        {"SupplementalFileManager",
         G([](const Core& c) { return c.GetSupplementalFileManager(); })},
        {"CardManager", G([](const Core& c) { return c.GetCardManager(); })},
        {"Camera", G([](const Core& c) { return c.GetCamera(); })},
        {"KeyFrameManager", G([](const Core& c) { return c.GetKeyFrameManager(); })},
        {"VRSelector", G([](const Core& c) { return c.GetVRSelector(); })},
        {"MonitorLaser", G([](const Core& c) { return c.GetMonitorLaser(); })},
        {"ScreenSaver", G([](const Core& c) { return c.GetScreenSaver(); })},
        {"CaptureManager", G([](const Core& c) { return c.GetCaptureManager(); })},
        {"DroneCamera", G([](const Core& c) { return c.GetDroneCamera(); })},
        {"Teleprompter", G([](const Core& c) { return c.GetTeleprompter(); })},
        {"LocalServer", G([](const Core& c) { return c.GetLocalServer(); })},
        {"MultiplayerClient", G([](const Core& c) { return c.GetMultiplayerClient(); })},
        {"AudioScene", G([](const Core& c) { return c.GetAudioScene(); })},
        {"NarrationPlayer", G([](const Core& c) { return c.GetNarrationPlayer(); })},
        {"WorldState", G([](const Core& c) { return c.GetWorldState(); })},
        {"Tablet", G([](const Core& c) { return c.GetTablet(); })},
        {"ServerSecretaryRelay", G([](const Core& c) { return c.GetServerSecretaryRelay(); })},
        {"Wristwatch", G([](const Core& c) { return c.GetWristwatch(); })},
        {"FlipMenu", G([](const Core& c) { return c.GetFlipMenu(); })},
        {"PresentationManager", G([](const Core& c) { return c.GetPresentationManager(); })},
        {"ConfettiManager", G([](const Core& c) { return c.GetConfettiManager(); })},
        {"AudioRecorder", G([](const Core& c) { return c.GetAudioRecorder(); })},
        {"WaveWriter", G([](const Core& c) { return c.GetWaveWriter(); })},
        {"HUD", G([](const Core& c) { return c.GetHUD(); })},
        {"DDEHandler", G([](const Core& c) { return c.GetDDEHandler(); })},
        {"Podium", G([](const Core& c) { return c.GetPodium(); })},
        {"ViewDataSupplier", G([](const Core& c) { return c.GetViewDataSupplier(); })},
        {"ImageRender", G([](const Core& c) { return c.GetImageRender(); })},
        {"ImageArc", G([](const Core& c) { return c.GetImageArc(); })},
        {"Preview", G([](const Core& c) { return c.GetPreview(); })},
        {"PresentationsDataSupplier",
         G([](const Core& c) { return c.GetPresentationsDataSupplier(); })},
        {"NNGListener", G([](const Core& c) { return c.GetNNGListener(); })},
        {"AvatarManager", G([](const Core& c) { return c.GetAvatarManager(); })},
        {"InstancedMeshRenderer", G([](const Core& c) { return c.GetInstancedMeshRenderer(); })},
        {"ConfirmationPrompt", G([](const Core& c) { return c.GetConfirmationPrompt(); })},
        {"VoicePrompt", G([](const Core& c) { return c.GetVoicePrompt(); })},
        {"MaskOctreeExtractor", G([](const Core& c) { return c.GetMaskOctreeExtractor(); })},
        {"S3Handler", G([](const Core& c) { return c.GetS3Handler(); })},
        {"EC2Handler", G([](const Core& c) { return c.GetEC2Handler(); })},
        {"SSMHandler", G([](const Core& c) { return c.GetSSMHandler(); })},
        {"LearningModuleState", G([](const Core& c) { return c.GetLearningModuleState(); })},
        {"LearningModuleRecorderState",
         G([](const Core& c) { return c.GetLearningModuleRecorderState(); })},
        {"CloudXRConcierge", G([](const Core& c) { return c.GetCloudXRConcierge(); })},
        {"WhisperRunner", G([](const Core& c) { return c.GetWhisperRunner(); })},
        {"MP4Decoder", G([](const Core& c) { return c.GetMP4Decoder(); })},
        {"ClassroomFileSync", G([](const Core& c) { return c.GetClassroomFileSync(); })},
        // The nine data libraries.
        {"VolumeLibrary", G([](const Core& c) { return c.GetVolumeLibrary(); })},
        {"SupplementalLibrary", G([](const Core& c) { return c.GetSupplementalLibrary(); })},
        {"NarrationLibrary", G([](const Core& c) { return c.GetNarrationLibrary(); })},
        {"PresentationLibrary", G([](const Core& c) { return c.GetPresentationLibrary(); })},
        {"PythonScriptLibrary", G([](const Core& c) { return c.GetPythonScriptLibrary(); })},
        {"TeleprompterScriptLibrary",
         G([](const Core& c) { return c.GetTeleprompterScriptLibrary(); })},
        {"ShaderSettingLibrary", G([](const Core& c) { return c.GetShaderSettingLibrary(); })},
        {"QuestionLibrary", G([](const Core& c) { return c.GetQuestionLibrary(); })},
        {"ExerciseLibrary", G([](const Core& c) { return c.GetExerciseLibrary(); })},
    };
}

bool IsLibrary(const std::string& name)
{
    return name.size() > 7 && name.compare(name.size() - 7, 7, "Library") == 0;
}
} // namespace

TEST(Core, WithoutAWindowOnlyTheNineLibrariesExist)
{
    Core core(glm::ivec2(96, 96), false);
    int libraries = 0;
    for (const auto& [name, get] : Getters())
    {
        if (IsLibrary(name))
        {
            ++libraries;
            EXPECT_NE(get(core), nullptr) << name;
        }
        else
        {
            EXPECT_EQ(get(core), nullptr) << name;
        }
    }
    EXPECT_EQ(libraries, 9);
    EXPECT_EQ(core.GetProject(), nullptr);
    EXPECT_EQ(core.GetCurrentProject(), nullptr);
}

TEST(Core, TheLibraryOnlyFormAddsACardManager)
{
    Core core;
    for (const auto& [name, get] : Getters())
        EXPECT_EQ(get(core) != nullptr, IsLibrary(name) || name == "CardManager") << name;
    EXPECT_FALSE(core.GetTorchMode());
}

TEST(Core, WithAWindowEveryComponentExists)
{
    VeTest::EngineScene scene;
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
    {
        Core core(glm::ivec2(96, 96), true, true);
        for (const auto& [name, get] : Getters())
            EXPECT_NE(get(core), nullptr) << name;
        EXPECT_TRUE(core.GetTorchMode());
        // Core registered the input manager for its three event types.
        EXPECT_EQ(
            core.GetEventManager()->GetDispatcher<Qe::BasicEvents::OnKeyEvent>().listeners.size(),
            1u);
        EXPECT_EQ(core.GetEventManager()
                      ->GetDispatcher<Qe::BasicEvents::OnMouseButtonEvent>()
                      .listeners.size(),
                  1u);
        EXPECT_EQ(core.GetEventManager()
                      ->GetDispatcher<Qe::BasicEvents::OnScrollEvent>()
                      .listeners.size(),
                  1u);
        // The two virtual displays' handles, the tablet's grab box, the flip menu's four
        // buttons, the key frames' rotation handle and the podium's twenty buttons and
        // three handles are in the object scene.
        EXPECT_EQ(core.GetObjectScene()->GetGroup("Default").size(), 8u + 23u);
    }
    EXPECT_FALSE(CheckGLErrors(true));
}

namespace
{
// Core's session as a connected client sees it: slot 0 is the local user's, slots 1 and 2
// are taken. The texts still come from Core's world state.
struct ConnectedSession : UserGeometrySession
{
    explicit ConnectedSession(UserGeometrySession& core) : core(core) {}
    int GetClientState() const override { return 2; }
    bool IsActiveState() const override { return true; }
    int GetUserId() const override { return 0; }
    uint32_t GetClientSlots() const override { return 0b111u; }
    void UpdateUserGeometry(const std::string& text) override { core.UpdateUserGeometry(text); }
    int GetNarrationState() const override { return core.GetNarrationState(); }
    std::string GetUserGeometry(int slot) const override { return core.GetUserGeometry(slot); }
    UserGeometrySession& core;
};
} // namespace

// The supplemental file manager reaches the room, the library and the podium's preview
// through Core.
TEST(Core, TheSupplementalFileManagerShowsOnTheRoomAndRefreshesThePodiumsPreview)
{
    VeTest::EngineScene scene;
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    Core core(glm::ivec2(96, 96), true);
    VeTest::TempDir folder;
    const std::vector<uint8_t> png =
        Raster2PNG(Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(30, 40, 1)));
    std::ofstream(folder.Path() / "slide.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    SupplementalLibrary* library = core.GetSupplementalLibrary();
    ASSERT_TRUE(library->AddFile(folder.Path() / "slide.png", ""));
    library->SetActiveFilesList("");
    SupplementalFileManager* manager = core.GetSupplementalFileManager();
    manager->SetSlideIndex(0);
    EXPECT_EQ(manager->GetDisplayImageName(), "slide.png");
    EXPECT_EQ(core.GetRoom()->GetDisplayedRaster().GetSize(), glm::ivec3(60, 40, 1));
    ASSERT_EQ(core.GetPodium()->GetCapturePreview(), core.GetPreview());
    EXPECT_FALSE(core.GetPreview()->GetNeedsRefresh());
    manager->Update();
    EXPECT_TRUE(core.GetPreview()->GetNeedsRefresh());
    EXPECT_EQ(manager->GetSlideIndex(), 1);
    library->RemoveFile("supplemental/slide.png");
}

TEST(Core, PeersUserGeometryInTheWorldStateIsRedrawnOnlyInASession)
{
    VeTest::EngineScene scene;
    ASSERT_TRUE(scene.Valid()) << scene.Error();
    Core core(glm::ivec2(96, 96), true);
    StateSync::StringList texts(32);
    texts[0] = "9.000,9.000,9.000,0.100,255,255,255,255;p:";
    texts[1] = "1.000,2.000,3.000,0.500,255,0,0,255;4.000,5.000,6.000,0.500,255,0,0,255;l:";
    texts[2] = "-1.500,0.250,2.000,0.100,0,255,0,128;p:";
    texts[5] = "5.000,5.000,5.000,0.100,0,0,255,255;p:"; // no participant in slot 5
    ASSERT_TRUE(StateSync::WorldStateFields::SetStringListField(
        core.GetWorldState()->m_sections, StateSync::UserGeometrySection, texts));
    UserGeometrySession* session = core.GetUserGeometrySession();
    EXPECT_EQ(session->GetUserGeometry(1), texts[1]);
    EXPECT_EQ(session->GetUserGeometry(31), "");
    EXPECT_EQ(session->GetUserGeometry(32), "");
    EXPECT_EQ(session->GetUserGeometry(-1), "");

    // The session client is never connected: Core's own sync redraws nobody.
    GeometryRenderer* renderer = core.GetGeometryRenderer();
    core.GetUserGeometrySync()->ApplyPeerGeometry();
    EXPECT_TRUE(renderer->GetVertices().empty());

    // Connected, the other participants' texts are redrawn, the local user's is not.
    ConnectedSession connected(*session);
    UserGeometrySync sync(renderer, &connected);
    sync.ApplyPeerGeometry();
    std::vector<glm::vec3> drawn;
    for (const GeometryRenderer::Vertex& vertex : renderer->GetVertices())
        drawn.push_back(vertex.position);
    const std::vector<glm::vec3> expected{
        {1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, {-1.5f, 0.25f, 2.0f}};
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(renderer->GetLineIndices().size(), 2u);
    EXPECT_EQ(renderer->GetPointIndices().size(), 1u);
    renderer->Clear(false);
}

namespace
{
VoxelProject* NewProject(bool attached, bool current, bool bound)
{
    auto* project = new VoxelProject(nullptr, attached);
    project->SetIsCurrent(current);
    project->SetIsBound(bound);
    return project;
}
} // namespace

TEST(Core, CurrentPreviousAndBoundProjectsFollowTheSelectionRules)
{
    Core core(glm::ivec2(96, 96), false);
    EXPECT_EQ(core.GetCurrentProject(), nullptr);
    EXPECT_EQ(core.GetPreviousProject(), nullptr);
    EXPECT_FALSE(core.HasBoundProject());

    // Only an attached project that is not current: no current, the attached is previous.
    VoxelProject* lone = NewProject(true, false, false);
    core.SetAttachedProject(lone);
    EXPECT_EQ(core.GetCurrentProject(), nullptr);
    EXPECT_EQ(core.GetPreviousProject(), lone);

    VoxelProject* main = NewProject(false, true, false);
    core.SetProject(main); // deletes the attached project too
    EXPECT_FALSE(core.HasAttachedProject());
    EXPECT_EQ(core.GetCurrentProject(), main);
    EXPECT_EQ(core.GetPreviousProject(), main);

    VoxelProject* attached = NewProject(true, true, false);
    core.SetAttachedProject(attached);
    EXPECT_EQ(core.GetCurrentProject(), attached);
    EXPECT_EQ(core.GetPreviousProject(), main);
    EXPECT_FALSE(core.HasBoundProject()); // the current project is itself attached

    attached->SetIsCurrent(false);
    EXPECT_EQ(core.GetCurrentProject(), main);
    EXPECT_EQ(core.GetPreviousProject(), attached);
    EXPECT_FALSE(core.HasBoundProject()); // not bound
    attached->SetIsBound(true);
    EXPECT_TRUE(core.HasBoundProject());

    attached->SetIsCurrent(true);
    attached->SetIsBound(false);
    core.ResetProjectSelection();
    EXPECT_EQ(core.GetCurrentProject(), main);
    EXPECT_TRUE(attached->GetIsBound());
    EXPECT_TRUE(core.HasBoundProject());

    core.SetAttachedProject(nullptr);
    EXPECT_FALSE(core.HasAttachedProject());
    core.CloseProjects();
    EXPECT_EQ(core.GetProject(), nullptr);
}

namespace
{
struct WatchedPreview : Preview
{
    explicit WatchedPreview(bool& deleted) : deleted(deleted) {}
    ~WatchedPreview() override { deleted = true; }
    void Refresh() override {}
    bool& deleted;
};

struct CountingCallback : CSharpCallback
{
    void PerformVoidCallback() override { ++calls; }
    int calls = 0;
};
} // namespace

TEST(Core, SetPreviewKeepsTheReplacedOneAndTheDestructorDeletesTheCurrentOne)
{
    bool firstDeleted = false, secondDeleted = false;
    WatchedPreview* first = new WatchedPreview(firstDeleted);
    {
        Core core(glm::ivec2(96, 96), false);
        core.SetPreview(first);
        core.SetPreview(new WatchedPreview(secondDeleted));
        EXPECT_FALSE(firstDeleted);
    }
    EXPECT_TRUE(secondDeleted);
    EXPECT_FALSE(firstDeleted);
    delete first;
}

TEST(Core, TheCloseCallbackIsCalledWhenOneIsRegistered)
{
    Core core;
    core.CloseVeltrinFromLayoutManager(); // nothing registered: nothing happens
    CountingCallback callback;
    core.SetCloseVeltrinFromLayoutManagerCallback(&callback);
    core.CloseVeltrinFromLayoutManager();
    EXPECT_EQ(callback.calls, 1);
    core.SetBuildNumber(1234);
    core.SetVRamSizeGLint(0x87FC);
    EXPECT_EQ(core.GetBuildNumber(), 1234);
    EXPECT_EQ(core.GetVRamSizeGLint(), 0x87FC);
}

TEST(Core, AFontCatalogueThatIsMissingOrHasNoTypefacesIsReported)
{
    VeTest::TempDir folder;
    // Fonts that other tests of this program registered would be found instead.
    VeTest::ScopedResources resources({folder.Path()});
    Core core;
    {
        VeTest::LogCapture log;
        core.LoadFontStyles();
        EXPECT_TRUE(log.Contains("Reading Font File: fonts/fonts.xml"));
        EXPECT_TRUE(log.Contains("Missing file: fonts/fonts.xml"));
    }
    std::filesystem::create_directories(folder / "fonts");
    std::ofstream(folder / "fonts/fonts.xml")
        << "<styles><style name=\"Small\"><height value=\"12\"/></style></styles>";
    {
        VeTest::LogCapture log;
        core.LoadFontStyles();
        EXPECT_TRUE(log.Contains("No root node in document!"));
        EXPECT_TRUE(log.Contains("File:"));
    }
}
