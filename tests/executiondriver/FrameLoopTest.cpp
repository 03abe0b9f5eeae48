// The frame loop end to end: a converted project opened by path, streamed by the frames,
// drawn into the window and rendered off screen.
#include "executiondriver/ExecutionDriver.h"
#include "support/FinishedProject.h"
#include "support/ProjectPaths.h"

#include "capture/CallbackCaptureReciever.h"
#include "capture/CaptureManager.h"
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "datalibraries/VolumeLibrary.h"
#include "foundation/voxels/crosshair/Crosshair.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "hud/HUD.h"
#include "keyframes/KeyFrameManager.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/ProjectViewerMenuState.h"
#include "projectfileio/ProjectIO.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qetexture/Texture.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"
#include "support/gl/GLWindow.h"
#include "support/gl/LeakSuppressions.h"
#include "toolchain/Tool.h"
#include "toolchain/Toolchain.h"
#include "virtualdisplay/vrselector/VRSelector.h"
#include "vrroom/RoomManager.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace
{
constexpr int kSide = 16;

// A one-frame project of one channel: a bright cube in the middle of a dark box.
std::filesystem::path MakeProject(const std::filesystem::path& folder, const std::string& name)
{
    bool added = false;
    const std::filesystem::path path = VeTest::MakeOneBlockProject(
        folder, name, kSide,
        [](int x, int y, int z) {
            return std::min({x, y, z}) >= 4 && std::max({x, y, z}) < 12 ? 255 : 0;
        },
        [](ProjectIO::Project&) {}, &added);
    EXPECT_TRUE(added);
    return path;
}

class FrameLoopTest : public testing::Test
{
protected:
    void SetUp() override
    {
        VE_SKIP_WITHOUT_DISPLAY();
        ASSERT_EQ(m_driver.Initialize(false), 0);
        VeTest::KeepGLDriverLoaded();
        m_app = m_driver.GetApp();
        m_core = &m_app->GetCore();
    }

    // Frames until the opened project exists, is not busy and misses no block.
    VoxelProject* RunUntilStreamed()
    {
        for (int frame = 0; frame < 400; ++frame)
        {
            m_driver.Update();
            VoxelProject* project = BaseProject::ToVoxelProject(m_core->GetProject());
            if (project && !project->IsBusy() &&
                project->GetOctree()->GetCountOfMissingBlock() == 0 && frame > 3)
                return project;
        }
        return nullptr;
    }

    VeTest::SettingsRestore m_settings;
    VeTest::EngineSandbox m_sandbox{VE_DATA_ARCHIVE};
    VeTest::MessageBoxScript m_boxes;
    VeTest::LogCapture m_log;
    VeTest::TempDir m_dir;
    ExecutionDriver m_driver;
    veApplication* m_app = nullptr;
    Core* m_core = nullptr;
};

int LitPixels(const Raster& image)
{
    int lit = 0;
    for (int y = 0; y < image.GetSize().y; ++y)
    {
        const uint8_t* row = image.GetScanLinePtr(y, 0, false);
        for (int x = 0; x < image.GetSize().x; ++x)
            lit += (row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) > 60 ? 1 : 0;
    }
    return lit;
}
} // namespace

TEST_F(FrameLoopTest, AProjectOpenedByPathStreamsDrawsAndRendersOffScreen)
{
    // Without a project the room's panel welcomes the user, every frame.
    m_driver.Update();
    m_driver.Update();
    const std::vector<std::string>& lines = m_core->GetRoom()->GetDisplayedLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "<b>Welcome to Veltrin!</b>");
    // The desktop back end announced its controllers to the tool chain.
    EXPECT_NE(m_core->GetVRSelector()->GetVR(), nullptr);

    const std::filesystem::path path = MakeProject(m_dir.Path(), "cube");
    ASSERT_TRUE(m_app->OpenProjectByPath(path.string()));
    VolumeLibrary* library = m_core->GetVolumeLibrary();
    ASSERT_TRUE(library->HasEntry("cube"));
    EXPECT_EQ(library->GetEntry("cube").path, path.string());
    // The library is saved with the entry.
    EXPECT_TRUE(std::filesystem::exists(library->GetFilePath()));
    // The projects open at the start of a later frame.
    EXPECT_EQ(m_core->GetProject(), nullptr);

    VoxelProject* project = RunUntilStreamed();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->GetProjectName(), "cube");
    // The project viewer under the volume's action menu, as a restored card leaves them.
    EXPECT_TRUE(m_core->GetMenuStateMachine()->IsStateOnStack(IState::ProjectViewer));
    EXPECT_TRUE(m_core->GetMenuStateMachine()->IsGivenState(IState::DenseVoxelAction));
    // With a project the welcome text gives way to the project's lines.
    const std::vector<std::string> now = m_core->GetRoom()->GetDisplayedLines();
    EXPECT_TRUE(std::find(now.begin(), now.end(), "<b>Welcome to Veltrin!</b>") == now.end());

    // Shown, the desktop back end copies each frame into the window.
    // Shown, the frames draw each view the desktop back end asks for and copy it into the
    // window.
    ConfigManager::SetIntVariable("skyboxID", -1);
    ConfigManager::SetBoolVariable("MSAA", false);
    // The room switched off: the volume alone lights the pictures.
    m_core->GetRoom()->SetRoomVisibleState(false);
    m_driver.BringForeground();
    for (int i = 0; i < 3; ++i)
        m_driver.Update();
    EXPECT_TRUE(m_driver.IsRunningForeground());

    const Raster image = m_app->OffScreenRender(glm::ivec2(40, 30), false, 60.0f);
    ASSERT_TRUE(image.Valid());
    EXPECT_EQ(image.GetDataType(), Raster::RGB8);
    EXPECT_EQ(image.GetSize(), glm::ivec3(40, 30, 1));
    const int lit = LitPixels(image);
    EXPECT_GT(lit, 0) << "the volume is in view";
    EXPECT_LT(lit, 40 * 30 / 2) << "and does not fill it";
    const Raster withAlpha = m_app->OffScreenRender(glm::ivec2(8, 6), true, 60.0f);
    EXPECT_EQ(withAlpha.GetDataType(), Raster::RGBA8);
    EXPECT_EQ(m_boxes.AssertCount(), 0u);
}

TEST_F(FrameLoopTest, BadPathsAndSizesAreRefusedWithTheirReasons)
{
    struct Case
    {
        std::string path;
        const char* reason;
    };
    const std::filesystem::path text = m_dir.Path() / "notes.veg";
    std::ofstream(text) << "not a project";
    const Case cases[] = {
        {(m_dir.Path() / "missing.veg").string(), "it does not exist"},
        {m_dir.Path().string(), "it is a folder"},
        {text.string(), "it is not a project file"},
        {"", "no path was given"},
    };
    for (const Case& c : cases)
    {
        m_log.Clear();
        EXPECT_FALSE(m_app->OpenProjectByPath(c.path)) << c.path;
        EXPECT_TRUE(m_log.Contains(c.reason)) << c.path;
    }
    // A bad second volume refuses the pair and leaves the library as it was.
    const std::filesystem::path good = MakeProject(m_dir.Path(), "good");
    EXPECT_FALSE(m_app->OpenProjectByPath(good.string(), text.string()));
    EXPECT_FALSE(m_core->GetVolumeLibrary()->HasEntry("good"));
    EXPECT_TRUE(m_core->GetVolumeLibrary()->GetLibraryEntries().empty());

    for (glm::ivec2 size : {glm::ivec2(0, 10), glm::ivec2(10, -1), glm::ivec2(1 << 20, 4)})
    {
        m_log.Clear();
        const Raster image = m_app->OffScreenRender(size, false, 60.0f);
        EXPECT_FALSE(image.Valid()) << size.x << " x " << size.y;
        EXPECT_TRUE(m_log.Contains("An off-screen image of")) << size.x << " x " << size.y;
    }
    // The engine renders on after the refusals.
    EXPECT_TRUE(m_app->OffScreenRender(glm::ivec2(4, 4), false, 60.0f).Valid());
}

TEST_F(FrameLoopTest, LibraryEntriesAreReusedAndPlaceholdersRewritten)
{
    const std::filesystem::path path = MakeProject(m_dir.Path(), "twice");
    ASSERT_TRUE(m_app->OpenProjectByPath(path.string()));
    ASSERT_TRUE(m_app->OpenProjectByPath(path.string()));
    EXPECT_EQ(m_core->GetVolumeLibrary()->GetLibraryEntries().size(), 1u);
    // A project of the same name in another folder is opened from its own path: the
    // stored entry of the first one gives way to it.
    VeTest::TempDir other;
    const std::filesystem::path elsewhere = MakeProject(other.Path(), "twice");
    ASSERT_TRUE(m_app->OpenProjectByPath(elsewhere.string()));
    EXPECT_EQ(m_core->GetVolumeLibrary()->GetEntry("twice").path, elsewhere.string());
    EXPECT_EQ(m_core->GetVolumeLibrary()->GetLibraryEntries().size(), 1u);

    const std::filesystem::path first = MakeProject(m_dir.Path(), "empty");
    const std::filesystem::path second = MakeProject(other.Path(), "empty");
    const std::filesystem::path attached = MakeProject(other.Path(), "empty2");
    ASSERT_TRUE(m_app->OpenProjectByPath(first.string(), "", true));
    EXPECT_EQ(m_core->GetVolumeLibrary()->GetEntry("empty").path, first.string());
    ASSERT_TRUE(m_app->OpenProjectByPath(second.string(), attached.string(), true));
    EXPECT_EQ(m_core->GetVolumeLibrary()->GetEntry("empty").path, second.string());
    EXPECT_EQ(m_core->GetVolumeLibrary()->GetEntry("empty2").path, attached.string());

    // The last request wins; the second volume is attached beside the main one.
    VoxelProject* project = RunUntilStreamed();
    ASSERT_NE(project, nullptr);
    ASSERT_NE(m_core->GetAttachedProject(), nullptr);
    EXPECT_EQ(m_core->GetAttachedProject()->GetProjectName(), "empty2");

    // A fresh library object reads what was saved.
    VolumeLibrary reread;
    reread.ReloadLibrary();
    EXPECT_EQ(reread.GetEntry("empty2").path, attached.string());
    EXPECT_EQ(reread.GetEntry("twice").path, elsewhere.string());
}

TEST_F(FrameLoopTest, AProjectRemovedWhileOpenKeepsTheEngineRunning)
{
    VeTest::TempDir folder;
    const std::filesystem::path path = MakeProject(folder.Path(), "gone");
    ASSERT_TRUE(m_app->OpenProjectByPath(path.string()));
    ASSERT_NE(RunUntilStreamed(), nullptr);
    std::filesystem::remove_all(folder.Path() / "gone");
    std::filesystem::remove(path);
    for (int i = 0; i < 5; ++i)
        m_driver.Update();
    EXPECT_TRUE(m_app->OffScreenRender(glm::ivec2(16, 16), false, 60.0f).Valid());
    m_app->CloseOpenedProject();
    m_driver.Update();
    EXPECT_EQ(m_core->GetProject(), nullptr);
}

TEST_F(FrameLoopTest, TheCubeMapIsWrittenAsSixTgaFiles)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(m_dir.Path());
    const bool written = m_app->GenerateCubeMap();
    std::filesystem::current_path(previous);
    ASSERT_TRUE(written);
    for (const char* name : {"xp.tga", "xn.tga", "yp.tga", "yn.tga", "zp.tga", "zn.tga"})
    {
        const std::filesystem::path file = m_dir.Path() / name;
        ASSERT_TRUE(std::filesystem::exists(file)) << name;
        EXPECT_EQ(std::filesystem::file_size(file), 18u + 512u * 512u * 3u) << name;
        std::ifstream in(file, std::ios::binary);
        uint8_t header[18] = {};
        in.read(reinterpret_cast<char*>(header), sizeof(header));
        const uint8_t expected[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 24, 0};
        EXPECT_TRUE(std::equal(header, header + 18, expected)) << name;
    }
    // Nothing half-written is left beside them.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();

    // An unwritable folder: reported, and no face claims to be there.
    VeTest::TempDir locked;
    std::filesystem::permissions(locked.Path(), std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_exec);
    std::filesystem::current_path(locked.Path());
    m_log.Clear();
    const bool refused = !m_app->GenerateCubeMap();
    std::filesystem::current_path(previous);
    std::filesystem::permissions(locked.Path(), std::filesystem::perms::owner_all);
    if (::geteuid() != 0)
    {
        EXPECT_TRUE(refused);
        EXPECT_TRUE(m_log.Contains("cannot be written"));
        EXPECT_TRUE(std::filesystem::is_empty(locked.Path()));
    }
}

namespace
{
// Lit pixels of a panorama's columns within a quarter turn of straight ahead (the middle
// column) and of those behind; rows [firstRow, firstRow + rows).
std::pair<int, int> LitAheadAndBehind(const Raster& image, int firstRow, int rows)
{
    const int width = image.GetSize().x;
    int ahead = 0, behind = 0;
    for (int y = firstRow; y < firstRow + rows; ++y)
    {
        const uint8_t* row = image.GetScanLinePtr(y, 0, true);
        for (int x = 0; x < width; ++x)
        {
            if (row[3 * x] + row[3 * x + 1] + row[3 * x + 2] <= 60)
                continue;
            (std::abs(2 * x + 1 - width) < width / 2 ? ahead : behind) += 1;
        }
    }
    return {ahead, behind};
}
} // namespace

TEST_F(FrameLoopTest, PanoramasHaveTheirSizesAndShowTheVolumeAhead)
{
    VeTest::TempDir folder;
    ASSERT_TRUE(m_app->OpenProjectByPath(MakeProject(folder.Path(), "round").string()));
    ASSERT_NE(RunUntilStreamed(), nullptr);
    // A black sky, so that lit pixels are the volume's.
    ConfigManager::SetIntVariable("skyboxID", -1);
    ConfigManager::SetBoolVariable("MSAA", false);
    // The room switched off: the volume alone lights the pictures.
    m_core->GetRoom()->SetRoomVisibleState(false);
    m_driver.BringForeground();
    for (int i = 0; i < 3; ++i)
        m_driver.Update();
    // The opened volume sits in front of the camera: it is what a plain render shows.
    ASSERT_GT(LitPixels(m_app->OffScreenRender(glm::ivec2(32, 32), false, 90.0f)), 0);

    const Raster mono = m_app->OffScreenRenderMonoVR(glm::ivec2(66, 10));
    ASSERT_TRUE(mono.Valid());
    EXPECT_EQ(mono.GetSize(), glm::ivec3(64, 32, 1));
    EXPECT_EQ(mono.GetDataType(), Raster::RGB8);
    const auto [ahead, behind] = LitAheadAndBehind(mono, 0, 32);
    EXPECT_GT(ahead, 0);
    EXPECT_GT(ahead, behind);
    // The capture leaves the camera at its resting pose; the next frame sets it again.
    EXPECT_EQ(m_core->GetCamera()->GetPosition(), glm::vec3(0.0f, 1.0f, 2.0f));

    struct Case
    {
        const char* mode;
        glm::ivec3 size;
    };
    const std::string previousMode = ConfigManager::GetStringVariable("videoCaptureMode");
    for (const Case& c : {Case{"Stereo 360", {64, 64, 1}}, Case{"Stereo 180", {32, 64, 1}}})
    {
        ConfigManager::SetStringVariable("videoCaptureMode", c.mode);
        for (int i = 0; i < 3; ++i)
            m_driver.Update();
        const Raster stereo = m_app->OffScreenRenderStereoVR(glm::ivec2(5, 64));
        ASSERT_TRUE(stereo.Valid()) << c.mode;
        EXPECT_EQ(stereo.GetSize(), c.size) << c.mode;
        // Both eyes see the volume ahead, one image above the other.
        for (int image = 0; image < 2; ++image)
        {
            const auto [eyeAhead, eyeBehind] = LitAheadAndBehind(stereo, image * 32, 32);
            EXPECT_GT(eyeAhead, 0) << c.mode << " image " << image;
            if (c.size.x == 64)
            {
                EXPECT_GT(eyeAhead, eyeBehind) << c.mode << " image " << image;
            }
        }
    }
    ConfigManager::SetStringVariable("videoCaptureMode", previousMode);

    // Too small for a face: refused with the reason, nothing rendered.
    m_log.Clear();
    EXPECT_FALSE(m_app->OffScreenRenderMonoVR(glm::ivec2(3, 100)).Valid());
    EXPECT_FALSE(m_app->OffScreenRenderStereoVR(glm::ivec2(100, 3)).Valid());
    EXPECT_TRUE(m_log.Contains("cannot be rendered"));
}

TEST_F(FrameLoopTest, FramesThatAreNotDrawnKeepOnlyTheirOwnGeometry)
{
    ASSERT_TRUE(m_app->OpenProjectByPath(MakeProject(m_dir.Path(), "marker").string()));
    VoxelProject* project = RunUntilStreamed();
    ASSERT_NE(project, nullptr);
    project->GetCrosshair()->SetVisible(true);
    // The window stays hidden: no frame is drawn, each adds the crosshair's three strokes.
    for (int i = 0; i < 50; ++i)
        m_driver.Update();
    EXPECT_LE(m_core->GetGeometryRenderer()->GetVertices().size(), 6u);
}

namespace
{
double MeanDifference(const Raster& a, const Raster& b)
{
    double sum = 0.0;
    const glm::ivec3 size = a.GetSize();
    for (int y = 0; y < size.y; ++y)
    {
        const uint8_t* p = a.GetScanLinePtr(y, 0, false);
        const uint8_t* q = b.GetScanLinePtr(y, 0, false);
        for (int x = 0; x < 3 * size.x; ++x)
            sum += std::abs(int(p[x]) - int(q[x]));
    }
    return sum / (3.0 * size.x * size.y);
}

// Pixels of b whose colour differs from a's by more than a faint shade, and their box.
struct Changed
{
    int count = 0;
    glm::ivec2 low{1 << 30}, high{-1};
};

Changed ChangedPixels(const Raster& a, const Raster& b)
{
    Changed changed;
    for (int y = 0; y < a.GetSize().y; ++y)
    {
        const uint8_t* p = a.GetScanLinePtr(y, 0, false);
        const uint8_t* q = b.GetScanLinePtr(y, 0, false);
        for (int x = 0; x < a.GetSize().x; ++x)
        {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d += std::abs(int(p[3 * x + c]) - int(q[3 * x + c]));
            if (d <= 48)
                continue;
            ++changed.count;
            changed.low = glm::min(changed.low, glm::ivec2(x, y));
            changed.high = glm::max(changed.high, glm::ivec2(x, y));
        }
    }
    return changed;
}
} // namespace

TEST_F(FrameLoopTest, AHiddenWindowsPictureIsTheShownWindowsPicture)
{
    ConfigManager::SetBoolVariable("useMSAA", false);
    // The room switched off (its lights dim while the project is open): the sky and the
    // volume alone.
    m_core->GetRoom()->SetRoomVisibleState(false);
    ASSERT_TRUE(m_app->OpenProjectByPath(MakeProject(m_dir.Path(), "cube").string()));
    ASSERT_NE(RunUntilStreamed(), nullptr);
    // Never shown: no frame has drawn, yet the picture shows the sky and the volume.
    const Raster hidden = m_app->OffScreenRender(glm::ivec2(64, 48), false, 60.0f);
    ASSERT_TRUE(hidden.Valid());
    const int lit = LitPixels(hidden);
    EXPECT_GT(lit, 64 * 48 / 2) << "the sky";

    m_driver.BringForeground();
    for (int i = 0; i < 3; ++i)
        m_driver.Update();
    ASSERT_NE(RunUntilStreamed(), nullptr);
    const Raster shown = m_app->OffScreenRender(glm::ivec2(64, 48), false, 60.0f);
    // The ray march jitters its start per pixel and frame: single shades may differ.
    EXPECT_LT(MeanDifference(hidden, shown), 3.0);

    // A dark room for one picture leaves the user's setting alone.
    const int skybox = ConfigManager::GetIntVariable("skyboxID");
    const Raster dark = m_app->OffScreenRender(glm::ivec2(64, 48), false, 60.0f, -1);
    EXPECT_LT(LitPixels(dark), 64 * 48 / 4) << "the volume alone";
    EXPECT_GT(LitPixels(dark), 0);
    EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), skybox);
    EXPECT_LT(MeanDifference(m_app->OffScreenRender(glm::ivec2(64, 48), false, 60.0f), shown), 3.0)
        << "the next picture has its sky again";
}

TEST_F(FrameLoopTest, OverlaysThatAreOnAppearInOffScreenPictures)
{
    ConfigManager::SetBoolVariable("useMSAA", false);
    ConfigManager::SetBoolVariable("renderScaleBar", false);
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    // The room switched off: its lights dim while the project is open, which would change
    // every picture against the plain one.
    m_core->GetRoom()->SetRoomVisibleState(false);
    ASSERT_TRUE(m_app->OpenProjectByPath(MakeProject(m_dir.Path(), "overlays").string()));
    VoxelProject* project = RunUntilStreamed();
    ASSERT_NE(project, nullptr);
    const glm::ivec2 size(160, 120);
    // Each overlay switched on for one picture, in a dark room, against the picture without.
    auto picture = [&]
    {
        m_driver.Update();
        return m_app->OffScreenRender(size, false, 60.0f, -1);
    };
    const Raster plain = picture();

    // The box that the opening showed fades out over five seconds of frames, which a busy
    // machine may take to get here: it is shown for good.
    glm::ivec4 colour = project->GetBoundingBoxColour();
    colour.a = 255;
    project->StopFadingBoundingBox();
    project->SetBoundingBoxEnabled(true, colour);
    ConfigManager::SetBoolVariable("showBoundingBox", true);
    const Changed box = ChangedPixels(plain, picture());
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    EXPECT_GT(box.count, 100) << "the project's bounding box";
    // Around the volume in the middle of the view, not over the whole picture.
    EXPECT_GT(box.low.x, 10);
    EXPECT_LT(box.high.x, size.x - 10);

    project->GetROIManager()->SetRoiBB(glm::vec3(-1e6f), glm::vec3(1e6f), true);
    const Changed region = ChangedPixels(plain, picture());
    project->GetROIManager()->SetShowRoi(false);
    EXPECT_GT(region.count, 100) << "the region box";

    ConfigManager::SetBoolVariable("renderScaleBar", true);
    const Changed bar = ChangedPixels(plain, picture());
    ConfigManager::SetBoolVariable("renderScaleBar", false);
    EXPECT_GT(bar.count, 20) << "the scale bar";
    // Rows are bottom first: the bar lies in the lower left corner.
    EXPECT_LT(bar.high.y, size.y / 2);
    EXPECT_LT(bar.high.x, size.x / 2);

    // The HUD's text. Its document is 1920 pixels wide: the text needs a picture of some
    // size to be seen. Centred, its panel lies over the volume, which stops behind it.
    const glm::ivec2 large(480, 360);
    m_driver.Update();
    const Raster without = m_app->OffScreenRender(large, false, 60.0f, -1);
    m_core->GetHUD()->ShowText("Overlay", 60000);
    m_driver.Update();
    const Raster covered = m_app->OffScreenRender(large, false, 60.0f, -1);
    int hidden = 0;
    for (int y = 0; y < large.y; ++y)
    {
        const uint8_t* p = without.GetScanLinePtr(y, 0, false);
        const uint8_t* q = covered.GetScanLinePtr(y, 0, false);
        for (int x = 0; x < 3 * large.x; x += 3)
            hidden += p[x] > 200 && q[x] < 60 ? 1 : 0;
    }
    EXPECT_GT(hidden, 500) << "the volume behind the HUD's panel";
    // Moved above the volume, its glyphs light pixels of the dark room over the middle.
    m_core->GetHUD()->ShowText("Overlay", 60000, 0.0005f, glm::vec2(0.0f, 0.3f));
    m_driver.Update();
    const Raster texted = m_app->OffScreenRender(large, false, 60.0f, -1);
    const Changed text = ChangedPixels(without, texted);
    EXPECT_GT(text.count, 30) << "the HUD text";
    EXPECT_GT(text.low.y, large.y / 2);
    EXPECT_GT(text.low.x, large.x / 4);
    EXPECT_LT(text.high.x, large.x * 3 / 4);

    // Nothing the pictures drew stays behind for the frames.
    EXPECT_TRUE(m_core->GetGeometryRenderer()->GetVertices().empty());
}

// The desktop back end's controllers reach the tool chain through the frame's event poll, and
// the hands get their tools from the archive's tool document.
TEST_F(FrameLoopTest, BothDesktopHandsGetTheirToolsAndTheFaceButtonCyclesThem)
{
    m_driver.Update();
    m_driver.Update();
    std::shared_ptr<Toolchain> tools = m_app->GetToolchain();
    ASSERT_NE(tools, nullptr);
    // The archive's document was read: its tools, and no class it names was missing.
    EXPECT_EQ(tools->GetToolFactory().GetToolList().size(), 28u);
    EXPECT_FALSE(m_log.Contains("which is not built")) << m_log.Text();
    ASSERT_NE(tools->GetPrimaryController(), nullptr);
    ASSERT_NE(tools->GetSecondaryController(), nullptr);
    EXPECT_EQ(tools->GetPrimaryToolName(), "transformTool");
    EXPECT_EQ(tools->GetSecondaryToolName(), "transformTool");
    for (int hand : {0, 1})
        EXPECT_EQ(tools->GetSlotTool(hand, 1)->GetName(), "CutplaneTool");

    tools->OnButtonPress(tools->GetPrimaryController(), tools->GetSecondaryController(),
                         Qe::VR::IController::FaceButton);
    tools->OnButtonUnpress(tools->GetPrimaryController(), tools->GetSecondaryController(),
                           Qe::VR::IController::FaceButton);
    m_driver.Update();
    EXPECT_EQ(tools->GetPrimaryToolName(), "CutplaneTool");
    EXPECT_EQ(tools->GetSecondaryToolName(), "transformTool");
    // The menus choose through the same path.
    m_core->GetMenuStateMachine()->SetTool(false, "None");
    EXPECT_EQ(tools->GetSecondaryToolName(), "None");
    m_driver.Update();
}

// A one-shot receiver installed before a frame gets that frame's off-screen picture, the
// one OffScreenRender gives of the same scene, and is gone after the next update; with no
// receiver nothing more arrives.
TEST_F(FrameLoopTest, ACaptureReceiverGetsTheFramesOffScreenPicture)
{
    const std::filesystem::path path = MakeProject(m_dir.Path(), "captured");
    ASSERT_TRUE(m_app->OpenProjectByPath(path.string()));
    ASSERT_NE(RunUntilStreamed(), nullptr);
    ConfigManager::SetIntVariable("skyboxID", -1);
    ConfigManager::SetBoolVariable("MSAA", false);
    // Only a shown window has a draw, which renders the captures.
    m_driver.BringForeground();
    for (int i = 0; i < 3; ++i)
        m_driver.Update();
    CaptureManager* capture = m_core->GetCaptureManager();
    std::vector<Raster> pictures;
    capture->SetReciever(std::make_shared<CallbackCaptureReciever>(
        glm::ivec2(256, 256), false, [&pictures](Raster picture) { pictures.push_back(picture); }));
    m_driver.Update();
    ASSERT_EQ(pictures.size(), 1u);
    const Raster& picture = pictures[0];
    ASSERT_EQ(picture.GetSize(), glm::ivec3(256, 256, 1));
    EXPECT_GT(LitPixels(picture), 0) << "the volume is in view";
    const Raster reference = m_app->OffScreenRender(glm::ivec2(256, 256), false, 60.0f);
    ASSERT_EQ(reference.GetSize(), picture.GetSize());
    ASSERT_EQ(reference.GetDataType(), picture.GetDataType());
    double squared = 0.0;
    for (int y = 0; y < 256; ++y)
    {
        const uint8_t* a = picture.GetScanLinePtr(y, 0, true);
        const uint8_t* b = reference.GetScanLinePtr(y, 0, true);
        for (int i = 0; i < 256 * 3; ++i)
            squared += double(a[i] - b[i]) * double(a[i] - b[i]);
    }
    const double mse = squared / (256.0 * 256.0 * 3.0);
    EXPECT_TRUE(mse == 0.0 || 10.0 * std::log10(255.0 * 255.0 / mse) >= 40.0) << mse;
    m_driver.Update();
    EXPECT_EQ(capture->GetCaptureReceiver(), nullptr);
    m_driver.Update();
    EXPECT_EQ(pictures.size(), 1u);
}

// The key-frame preview through the frame loop: a frame after the request renders it, a
// later one uploads it, and the request ends.
TEST_F(FrameLoopTest, AKeyFramePreviewArrivesWithinAFewFrames)
{
    const std::filesystem::path path = MakeProject(m_dir.Path(), "previewed");
    ASSERT_TRUE(m_app->OpenProjectByPath(path.string()));
    ASSERT_NE(RunUntilStreamed(), nullptr);
    m_driver.BringForeground();
    m_driver.Update();
    KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
    keyFrames->SetAreKeyFramesActive(true);
    keyFrames->SetIsCapturingPreview(true);
    for (int frame = 0; frame < 3 && !keyFrames->GetPreviewTexture(); ++frame)
        m_driver.Update();
    ASSERT_NE(keyFrames->GetPreviewTexture(), nullptr);
    EXPECT_EQ(keyFrames->GetPreviewTexture()->m_width, 640u);
    EXPECT_FALSE(keyFrames->GetIsCapturingPreview());
    m_driver.Update();
    EXPECT_EQ(m_core->GetCaptureManager()->GetCaptureReceiver(), nullptr);
    keyFrames->SetAreKeyFramesActive(false);
}
