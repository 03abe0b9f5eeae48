// The podium in the whole engine with a simulated headset: its buttons are grabbed by the
// tool chain's object mover at the places the podium put them, "stateSwitch" switches the
// mode with the previews, and "toggleFastForward" held speeds the narration player up in
// every frame it is held. A played presentation turns the podium to its narrations'
// thumbnails, and a hand that takes one starts the presentation there; in Recorder mode a
// hand takes a slide's thumbnail to show that slide, and the arrows step the slides.
// The studio camera's own off-screen picture shows the presenter's head it looks at.
#include "capture/CaptureManager.h"
#include "capture/DroneCaptureReciever.h"
#include "capture/saveimage/SaveImage.h"
#include "core/Core.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "datalibraries/presentation/PresentationWriters.h"
#include "datalibraries/supplemental/SupplementalLibrary.h"
#include "datalibraries/supplementalfilemanager/SupplementalFileManager.h"
#include "foundation/voxels/raster/RasterSerialisation.h"
#include "interactiveobject/InteractiveObject.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "presentations/previews/Preview.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "studio/DroneCamera.h"
#include "studio/ImageArc.h"
#include "studio/ImageRender.h"
#include "studio/Podium.h"
#include "support/ToolSession.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_inverse.hpp>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using VRButton = Qe::VR::IController::Button;
constexpr uint8_t kThumbnailColour[3] = {220, 30, 30};

using VeTest::PlaceTipOn;

void PressAt(VeTest::ToolSession& session, const glm::vec3& target)
{
    PlaceTipOn(session, 1, target);
    session.Frames(1);
    session.Press(1, VRButton::Trigger);
    session.Release(1, VRButton::Trigger);
}

Qe::FileHandle MemoryOf(const std::string& bytes)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    file.Write(bytes.data(), bytes.size());
    file.Seek(0);
    return file;
}

// A narration of empty records, one a second up to seconds, with a thumbnail when given.
PresentationFile::Narration QuietNarration(const std::string& name, int seconds,
                                           const Raster& thumbnail = Raster())
{
    PresentationFile::Narration narration;
    narration.narrationName = name;
    narration.narrationFormatVersion = 5;
    narration.narrationDurationSeconds = seconds;
    std::string stream;
    for (int second = 0; second <= seconds; ++second)
    {
        const double time = second;
        const int32_t size = 0;
        char record[12];
        std::memcpy(record, &time, 8);
        std::memcpy(record + 8, &size, 4);
        stream.append(record, sizeof record);
    }
    narration.narrationRecording = MemoryOf(stream);
    if (thumbnail.Valid())
    {
        narration.narrationThumbnail = MemoryOf("");
        QeSerialisation::WriteRaster(narration.narrationThumbnail, thumbnail);
        narration.narrationThumbnail.Seek(0);
    }
    return narration;
}

// A presentation of the narrations, one after another, written as "<title>.vep" into the
// presentations' folder, which the library then reads again (its index removed); false when
// the file was not written.
bool AddPresentation(Core& core, const std::string& title,
                     std::vector<PresentationFile::Narration> narrations)
{
    PresentationFile file;
    file.header.formatVersion = 5;
    file.header.title = title;
    file.presentationOrder.assign(narrations.size(), PresentationFile::NarrationItem);
    file.narrations = std::move(narrations);
    const std::filesystem::path folder =
        Qe::FileSystem::GetAbsolutePath("presentation", Qe::Location::ProgramData);
    std::filesystem::create_directories(folder);
    if (!PresentationWriters::WritePresentationFileTo(file, folder / (title + ".vep")).IsOk())
        return false;
    std::error_code ignored;
    std::filesystem::remove(folder.parent_path() / "presentationLibrary.json", ignored);
    core.GetPresentationLibrary()->ReloadLibrary();
    return true;
}

// Where the hands take hold of a panel: the middle of its grab box.
glm::vec3 BoxMiddle(const InteractiveBox& box)
{
    return glm::vec3(box.GetModelMatrix() * glm::vec4(0.5f * box.GetSize(), 1.0f));
}
} // namespace

TEST(PodiumSession, HandsPressTheButtonsWhereThePodiumPutsThem)
{
    VeTest::ToolSession session;
    VE_SKIP_UNLESS_SESSION_READY(session);
    Core& core = session.GetCore();
    Podium* podium = core.GetPodium();
    Preview* capture = core.GetPreview();
    ASSERT_EQ(podium->GetCapturePreview(), capture);
    podium->SetIsEnabled(true);
    session.Frames(2);
    PodiumButton* stateSwitch = podium->GetButton("stateSwitch");
    ASSERT_TRUE(stateSwitch->GetVisible()) << "the virtual display is in use";

    PlaceTipOn(session, 1, stateSwitch->GetPosition());
    session.Frames(1);
    ASSERT_LT(glm::distance(session.ExpectedTip(1), stateSwitch->GetPosition()), 0.02f);
    session.Press(1, VRButton::Trigger);
    session.Release(1, VRButton::Trigger);
    EXPECT_EQ(podium->GetMode(), Podium::Viewer);
    EXPECT_EQ(core.GetPreview(), podium->GetPresentationPreview());

    // Viewer mode puts the fast-forward button out; holding it speeds the player up.
    session.Frames(2);
    PodiumButton* fastForward = podium->GetButton("toggleFastForward");
    ASSERT_TRUE(fastForward->GetVisible());
    PlaceTipOn(session, 1, fastForward->GetPosition());
    session.Frames(1);
    session.Press(1, VRButton::Trigger);
    NarrationPlayer* player = core.GetNarrationPlayer();
    for (int frame = 0; frame < 3; ++frame)
    {
        player->SetNextTimeMultiplier(1.0f);
        session.Frames(1);
        EXPECT_TRUE(fastForward->GetSphere()->GetGrabbed());
        EXPECT_EQ(player->GetNextTimeMultiplier(), 3.0f) << "frame " << frame;
    }
    session.Release(1, VRButton::Trigger);
    player->SetNextTimeMultiplier(1.0f);
    session.Frames(1);
    EXPECT_EQ(player->GetNextTimeMultiplier(), 1.0f) << "released, it only recolours";

    // Back to Recorder (the player is idle) with the capture preview.
    PlaceTipOn(session, 1, stateSwitch->GetPosition());
    session.Frames(1);
    session.Press(1, VRButton::Trigger);
    session.Release(1, VRButton::Trigger);
    EXPECT_EQ(podium->GetMode(), Podium::Recorder);
    EXPECT_EQ(core.GetPreview(), capture);
}

TEST(PodiumSession, AHandTakingANarrationThumbnailStartsThePresentationThere)
{
    VeTest::ToolSession session;
    VE_SKIP_UNLESS_SESSION_READY(session);
    Core& core = session.GetCore();
    Podium* podium = core.GetPodium();
    ImageRender* render = core.GetImageRender();

    Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(160, 90, 1));
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 160; ++x)
            std::memcpy(picture.GetScanLinePtr(y, 0, true) + x * 3, kThumbnailColour, 3);
    ASSERT_TRUE(AddPresentation(
        core, "Shown", {QuietNarration("plain", 30), QuietNarration("pictured", 30, picture)}));

    podium->SetIsEnabled(true);
    session.Frames(1);
    PresentationManager* presentations = core.GetPresentationManager();
    ASSERT_TRUE(presentations->PlayPresentation("Shown", 0));
    EXPECT_EQ(podium->GetMode(), Podium::Viewer);
    EXPECT_EQ(core.GetPreview(), podium->GetPresentationPreview());
    session.Frames(2);
    EXPECT_FALSE(core.GetPreview()->GetNeedsRefresh()) << "shown in the headset, it refreshed";
    const std::vector<ImageRender::Render> panels = render->GetRendersOfSource(1);
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0].panel->GetPixelSize(), glm::vec2(106.0f, 106.0f));
    EXPECT_EQ(panels[1].panel->GetPixelSize(), glm::vec2(160.0f, 90.0f));
    EXPECT_TRUE(render->GetRendersOfSource(0).empty() ||
                !render->GetRendersOfSource(0)[0].panel->GetVisible());

    // "Show Scenes" puts the thumbnails on the arc, where the image render places their boxes.
    PodiumButton* showPreview = podium->GetButton("showPreview");
    ASSERT_TRUE(showPreview->GetVisible());
    EXPECT_EQ(showPreview->GetLabel(), "Show Scenes");
    PressAt(session, showPreview->GetPosition());
    EXPECT_TRUE(podium->GetShowSlides());
    session.Frames(2);
    ASSERT_TRUE(panels[1].panel->GetVisible());
    const std::shared_ptr<InteractiveBox>& box = panels[1].panel->GetInteractiveObject();
    ASSERT_NE(box, nullptr);
    ASSERT_GT(box->GetSize().x, 0.0f) << "the image render sized the box it drew";
    ASSERT_EQ(core.GetNarrationPlayer()->GetPlayingNarrationName(), "plain");

    // Looked at from the head, the second thumbnail shows the narration's picture and the
    // first the default one.
    auto middle = [](const ImagePanel& panel)
    {
        const std::array<glm::vec3, 4> corners = ImageRender::Corners(panel);
        return 0.5f * (corners[0] + corners[3]);
    };
    const glm::vec3 eye(session.Runtime().devices[VeTest::ToolSession::kHeadset].pose[3]);
    session.LookAt(
        eye, session.ToTracking(0.5f * (middle(*panels[0].panel) + middle(*panels[1].panel))));
    const glm::ivec2 size(320, 240);
    // A frame's panels are drawn and emptied with it: the image render queues them once more
    // between frames, so that the picture draws what a frame would.
    render->Update();
    const Raster view = session.Picture(size, "podium-narration-thumbnails");
    ASSERT_TRUE(view.Valid());
    const int channels = int(view.GetBytesPerVoxel());
    auto shown = [&](const ImagePanel& panel)
    {
        const glm::vec3 at = session.PicturePixel(middle(panel), size);
        EXPECT_GT(at.z, 0.0f) << "in front of the camera";
        const int x = std::clamp(int(at.x), 0, size.x - 1);
        const int y = std::clamp(int(at.y), 0, size.y - 1);
        const uint8_t* pixel = view.GetScanLinePtr(y, 0, false) + x * channels;
        return glm::ivec3(pixel[0], pixel[1], pixel[2]);
    };
    const glm::ivec3 pictured = shown(*panels[1].panel);
    EXPECT_GT(pictured.r, 120) << pictured.r << " " << pictured.g << " " << pictured.b;
    EXPECT_LT(pictured.g, 80);
    EXPECT_LT(pictured.b, 80);
    EXPECT_NE(shown(*panels[0].panel), pictured) << "the default thumbnail is another picture";

    PressAt(session, BoxMiddle(*box));
    EXPECT_EQ(presentations->GetState(), PresentationManager::Playing);
    EXPECT_EQ(presentations->GetNarrationIndex(), 1);
    EXPECT_EQ(core.GetNarrationPlayer()->GetPlayingNarrationName(), "pictured");
    // The restart marks the thumbnails for a refresh: the next frame makes new panels.
    session.Frames(1);
    const std::vector<ImageRender::Render> again = render->GetRendersOfSource(1);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_NE(again[1].panel, panels[1].panel);
    EXPECT_EQ(podium->GetMode(), Podium::Viewer);
    presentations->StopPlaying(false);
    session.Frames(1);
}

TEST(PodiumSession, AHandTakingASlideThumbnailShowsThatSlideAndTheArrowsStep)
{
    VeTest::ToolSession session;
    VE_SKIP_UNLESS_SESSION_READY(session);
    Core& core = session.GetCore();
    Podium* podium = core.GetPodium();
    ImageRender* render = core.GetImageRender();
    SupplementalLibrary* slides = core.GetSupplementalLibrary();
    SupplementalFileManager* files = core.GetSupplementalFileManager();
    const std::filesystem::path folder =
        Qe::FileSystem::GetAbsolutePath("slide-sources", Qe::Location::ProgramData);
    std::filesystem::create_directories(folder);
    for (const char* name : {"first.png", "second.png"})
    {
        const std::vector<uint8_t> png =
            Raster2PNG(Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(40, 30, 1)));
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        ASSERT_TRUE(slides->AddFile(folder / name, "Lecture/")) << name;
    }
    slides->SetActiveFilesList("Lecture");
    ASSERT_EQ(slides->GetActiveFilesList().size(), 2u);
    // A new slide show marks the slide preview, as the slide show's manager does.
    ASSERT_EQ(core.GetPreview(), podium->GetCapturePreview());
    core.GetPreview()->SetNeedsRefresh(true);

    podium->SetIsEnabled(true);
    session.Frames(2);
    const std::vector<ImageRender::Render> panels = render->GetRendersOfSource(0);
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_FALSE(panels[1].panel->GetInteractiveObject()->GetEnabled())
        << "the slides wait for the podium to show them";
    PodiumButton* showPreview = podium->GetButton("showPreview");
    ASSERT_EQ(showPreview->GetLabel(), "Show Slides");
    PressAt(session, showPreview->GetPosition());
    session.Frames(2);
    const std::shared_ptr<InteractiveBox>& box = panels[1].panel->GetInteractiveObject();
    ASSERT_TRUE(box->GetEnabled());
    ASSERT_GT(box->GetSize().x, 0.0f);

    PressAt(session, BoxMiddle(*box));
    EXPECT_EQ(files->GetSlideIndex(), 1);
    EXPECT_TRUE(panels[1].panel->GetHighlighted());
    EXPECT_FALSE(panels[0].panel->GetHighlighted());

    // Past the last slide the index shows none; back again it shows the second.
    PressAt(session, podium->GetButton("nextSlide")->GetPosition());
    EXPECT_EQ(files->GetSlideIndex(), 2);
    PressAt(session, podium->GetButton("prevSlide")->GetPosition());
    EXPECT_EQ(files->GetSlideIndex(), 1);
}

// The studio camera's own picture, rendered off screen by the engine from the drone, shows
// the presenter's head (a blue-edged box with a face) where the drone's camera projects it:
// in the middle, since it looks at the head. Turned to the project, with the head out of
// view, the same spot holds none of the head's blue.
TEST(PodiumSession, TheStudioCamerasPictureShowsThePresentersHead)
{
    VeTest::ToolSession session;
    VE_SKIP_UNLESS_SESSION_READY(session);
    Core& core = session.GetCore();
    DroneCamera* drone = core.GetDroneCamera();
    CaptureManager* capture = core.GetCaptureManager();
    const glm::vec3 head = core.GetVRWorldTransform()->GetTrackedWorldPosition();
    // 1.2 m from the head, well outside the too-close distance and off the vertical through
    // it.
    drone->SetDronePosition(head + glm::vec3(1.0f, 0.6f, 0.1f));
    drone->SetDroneEnabled(true);
    session.Frames(3);
    ASSERT_TRUE(drone->GetIsDroneEnabled());
    ASSERT_LT(glm::distance(drone->GetFocusPoint(), head), 1e-4f) << "it looks at the head";

    // Where the drone's camera (its frame, the capture's field of view) projects the head;
    // z is the head's depth in front of it.
    auto projected = [&](const Raster& picture)
    {
        const glm::mat4 frame = drone->GetTransform();
        const glm::ivec3 size = picture.GetSize();
        const glm::mat4 view =
            glm::lookAt(glm::vec3(frame[3]), glm::vec3(frame[3] + frame[2]), glm::vec3(frame[1]));
        const glm::mat4 projection =
            glm::perspective(glm::radians(drone->GetCaptureReceiver()->GetFOV()),
                             float(size.x) / float(size.y), 0.05f, 100.0f);
        const glm::vec4 clip = projection * view * glm::vec4(head, 1.0f);
        return glm::vec3((glm::vec2(clip) / clip.w + 1.0f) * 0.5f * glm::vec2(size), clip.w);
    };
    auto inside = [](const Raster& picture, const glm::vec3& at)
    {
        return at.z > 0.0f && at.x >= 0.0f && at.y >= 0.0f && at.x < float(picture.GetSize().x) &&
               at.y < float(picture.GetSize().y);
    };
    // The pixels of the head's blue edges within 40 pixels of the spot.
    auto headBlue = [](const Raster& picture, const glm::vec3& spot)
    {
        const glm::ivec2 at(spot);
        const glm::ivec3 size = picture.GetSize();
        const int channels = int(picture.GetBytesPerVoxel());
        int count = 0;
        for (int y = std::max(0, at.y - 40); y <= std::min(size.y - 1, at.y + 40); ++y)
            for (int x = std::max(0, at.x - 40); x <= std::min(size.x - 1, at.x + 40); ++x)
            {
                const uint8_t* pixel = picture.GetScanLinePtr(y, 0, false) + x * channels;
                const int r = pixel[0], g = pixel[1], b = pixel[2];
                count += (b > 60 && b > r + 40 && b > g + 20) ? 1 : 0;
            }
        return count;
    };

    const Raster facing = capture->GetLastRaster();
    ASSERT_TRUE(facing.Valid()) << "the drone's capture rendered a picture";
    session.KeepPicture(facing, "drone-facing-head");
    const glm::vec3 at = projected(facing);
    ASSERT_TRUE(inside(facing, at)) << at.x << " " << at.y << " " << at.z;
    const int shown = headBlue(facing, at);

    // Focused on the project, the head leaves the picture.
    drone->SetFocusMode(1);
    session.Frames(3);
    const Raster away = capture->GetLastRaster();
    ASSERT_TRUE(away.Valid());
    session.KeepPicture(away, "drone-facing-project");
    ASSERT_FALSE(inside(away, projected(away))) << "the head is out of view";
    const int hidden = headBlue(away, at);

    EXPECT_GT(shown, 200) << shown << " the head's edges around its projected pixel";
    EXPECT_LT(hidden * 4, shown) << hidden << " of the head's blue with the head out of view";

    drone->SetFocusMode(0);
    drone->SetDroneEnabled(false);
    session.Frames(1);
}

// A presentation's narration starts behind a fade: the view darkens within the first second,
// stays black while the clock stands still and for the first second of the narration, and
// comes back within the next.
TEST(PodiumSession, APresentationsNarrationFadesThroughBlack)
{
    VeTest::ToolSession session;
    VE_SKIP_UNLESS_SESSION_READY(session);
    Core& core = session.GetCore();
    ASSERT_TRUE(AddPresentation(core, "Faded", {QuietNarration("quiet", 30)}));

    const glm::ivec2 size(160, 120);
    // The mean of the colour channels over the picture.
    auto brightness = [&](const std::string& name)
    {
        const Raster view = session.Picture(size, name);
        EXPECT_TRUE(view.Valid());
        const size_t channels = size_t(view.GetBytesPerVoxel());
        double sum = 0.0;
        for (size_t i = 0; i < size_t(size.x) * size_t(size.y); ++i)
            for (size_t c = 0; c < 3; ++c)
                sum += view.GetData()[i * channels + c];
        return sum / (3.0 * double(size.x) * double(size.y));
    };
    session.SetFrameSeconds(0.1);
    session.Frames(2);
    ASSERT_TRUE(core.GetPresentationManager()->PlayPresentation("Faded", 0));
    // Frames of 0.1 s from the start, and the level of black each picture should show.
    const struct
    {
        int frames;
        double level;
    } steps[] = {{5, 0.5}, {10, 1.0}, {15, 1.0}, {25, 1.0}, {35, 0.5}, {45, 0.0}};
    std::vector<double> shown;
    int run = 0;
    for (const auto& step : steps)
    {
        session.Frames(step.frames - run);
        run = step.frames;
        shown.push_back(brightness("fade-" + std::to_string(step.frames)));
    }
    // The scene as the narration shows it, the fade over.
    session.Frames(5);
    const double after = brightness("fade-after");
    ASSERT_GT(after, 10.0) << "the view shows something to fade";
    for (size_t k = 0; k < shown.size(); ++k)
    {
        const int frames = steps[k].frames;
        // Half way the view is darker, though not by half: the blend is linear, the
        // picture's values are not.
        if (steps[k].level == 0.5)
        {
            EXPECT_LT(shown[k], 0.9 * after) << "after " << frames << " frames";
            EXPECT_GT(shown[k], 0.1 * after) << "after " << frames << " frames";
        }
        else if (steps[k].level == 1.0)
            EXPECT_LT(shown[k], 0.05 * after + 1.0) << "after " << frames << " frames";
        // Back: the scene itself may still settle (panels, the podium), the black is gone.
        else
            EXPECT_GT(shown[k], 0.8 * after) << "after " << frames << " frames";
    }
    core.GetPresentationManager()->StopPlaying(false);
    session.Frames(1);
    session.SetFrameSeconds(VeTest::ToolSession::kFrameSeconds);
}
