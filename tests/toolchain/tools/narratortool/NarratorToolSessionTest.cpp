// The narrator tool in the engine, held by simulated hands over a real project and the
// sandbox's narration library: the radial buttons follow the player's states, a recording
// becomes a scene of the library that the lists show, playback is paused, resumed and sped
// up, the filter keeps the open project's scenes, a rename keeps the scene's folder and
// refuses names the library has, and a delete removes the file and tells the other hand;
// the recording and playback with one project, an attached bound one and the attached one
// current; the meter and the dot while recording, and the time label while paused, in a
// picture.
#include "support/ToolSessionMenus.h"

#include "support/NetNamespace.h"

#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Label.h"
#include "statesync/WorldStateBlock.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/narratortool/NarratorToolLogic.h"
#include "toolchain/tools/narratortool/NarratorToolMenuHandler.h"
#include "toolchain/tools/toolshared/LevelMeter.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
constexpr int kSecondary = 0;

class NarratorToolSession : public VeTest::ToolMenuSessionTest<NarratorToolMenuHandler>
{
protected:
    void SetUp() override
    {
        NarratorToolMenuHandler::ResetSharedFlags();
        ToolMenuSessionTest::SetUp();
    }
    void TearDown() override
    {
        ToolMenuSessionTest::TearDown();
        NarratorToolMenuHandler::ResetSharedFlags();
    }
    NarrationPlayer& Player() { return *S().GetCore().GetNarrationPlayer(); }
    NarrationLibrary& Library() { return *S().GetCore().GetNarrationLibrary(); }
    NarratorToolLogic* Logic() { return S().Find<NarratorToolLogic>(kPrimary); }
    void Act(int hand, const std::string& name, const std::string& argument = "")
    {
        Qe::BasicEvents::GUIAction action;
        action.action = name;
        action.argument = argument;
        Menu(hand)->OnEvent(action);
    }
    std::string Label(GuiElement* root, const char* name)
    {
        auto* label = dynamic_cast<::Label*>(root->FindChild(name));
        return label ? label->GetText() : "<none>";
    }
    // Records a scene of about a second through the radial Record and saves it.
    std::string RecordScene()
    {
        // The countdown's three seconds pass in few frames.
        S().SetFrameSeconds(0.5);
        Logic()->Record();
        for (int i = 0; i < 10 && Player().GetState() != NarratorToolLogic::Recording; ++i)
            S().Frames(1);
        if (Player().GetState() != NarratorToolLogic::Recording)
            return {};
        S().Frames(2);
        Logic()->Stop();
        if (Player().GetState() != NarratorToolLogic::AwaitingSave)
            return {};
        S().Frames(1);
        Player().SaveRecording();
        S().SetFrameSeconds(1.0 / 90.0);
        S().Frames(2);
        const std::vector<std::string> names = Player().GetRecordingNames();
        return names.empty() ? std::string() : names.back();
    }
    std::vector<std::string> Rows(int hand, const char* action)
    {
        std::vector<std::string> labels;
        for (const NarratorToolMenuHandler::Row& row : Menu(hand)->GetRows())
            if (row.action == action)
                labels.push_back(row.label);
        return labels;
    }
};

// One project, an attached bound one, the attached one current.
class NarratorToolProjects : public VeTest::WithSessionProjects<NarratorToolSession>
{
};
} // namespace

TEST_P(NarratorToolProjects, TheRadialAndThePanelFollowTheRecordingAndThePlayback)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("NarratorTool");
    ASSERT_NE(Logic(), nullptr);
    GuiElement* primary = Load(kPrimary);
    GuiElement* secondary = Load(kSecondary);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    S().Frames(1);
    auto* radial = S().Find<RadialMenuComponent>(kPrimary);
    ASSERT_NE(radial, nullptr);
    // Idle with nothing highlighted: no Play, Record and the slides.
    EXPECT_EQ(radial->GetButtonLabel(RadialUp), "");
    EXPECT_EQ(radial->GetButtonLabel(RadialDown), "Record");
    EXPECT_EQ(radial->GetButtonLabel(RadialLeft), "Previous Slide");
    EXPECT_EQ(radial->GetButtonLabel(RadialRight), "Next Slide");
    EXPECT_EQ(Label(primary, "state_description"), "<b><c#FFFFFF88>IDLE</c></b>");
    EXPECT_EQ(Label(primary, "capture_label"), "Record");

    const std::string scene = RecordScene();
    ASSERT_FALSE(scene.empty()) << S().Log().Text();
    // The scene is named after the bound project and is a file of the library.
    EXPECT_EQ(scene.rfind(S().Project()->GetProjectName(), 0), 0u) << scene;
    const std::filesystem::path path = Library().GetPathFromFilename(scene + ".ven");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::exists(LibraryIndexFile::Absolute(path))) << path;
    EXPECT_GT(Logic()->GetRecordBlinkTime(), 0.0f);
    // The end of the recording made both lists show it.
    S().Frames(1);
    for (int hand : {kPrimary, kSecondary})
    {
        const std::vector<std::string> scenes = Rows(hand, "selected_recording");
        EXPECT_NE(std::find(scenes.begin(), scenes.end(), scene), scenes.end()) << hand;
    }

    // With nothing highlighted there is no Play; choosing the scene makes it appear the next
    // frame.
    Player().SetNameHighlightedInToolMenus("");
    S().Frames(1);
    EXPECT_EQ(radial->GetButtonLabel(RadialUp), "");
    Act(kPrimary, "selected_recording", scene);
    EXPECT_EQ(radial->GetButtonLabel(RadialUp), "");
    S().Frames(1);
    EXPECT_EQ(radial->GetButtonLabel(RadialUp), "Play");
    Logic()->Play();
    ASSERT_EQ(Player().GetState(), NarratorToolLogic::Playing) << S().Log().Text();
    S().Frames(1);
    EXPECT_EQ(Label(primary, "state_description"), "<b><c#FFFFFF88>PLAYING</c></b>");
    EXPECT_EQ(radial->GetButtonLabel(RadialUp), "Pause");
    EXPECT_EQ(radial->GetButtonLabel(RadialDown), "Stop");
    EXPECT_EQ(radial->GetButtonLabel(RadialRight), "Fast Forward");
    EXPECT_EQ(radial->GetButtonLabel(RadialLeft), "");
    Logic()->FastForward();
    EXPECT_FLOAT_EQ(Player().GetNextTimeMultiplier(), 3.0f);
    Logic()->Pause();
    ASSERT_EQ(Player().GetState(), NarratorToolLogic::Paused);
    S().Frames(1);
    EXPECT_EQ(Label(primary, "state_description"), "<b><c#FFFFFF88>PAUSED</c></b>");
    EXPECT_EQ(radial->GetButtonLabel(RadialUp), "Play");
    EXPECT_EQ(radial->GetButtonLabel(RadialRight), "Next Slide");
    Logic()->Play();
    EXPECT_EQ(Player().GetState(), NarratorToolLogic::Playing);
    Logic()->Stop();
    EXPECT_EQ(Player().GetState(), NarratorToolLogic::Idle);
}

INSTANTIATE_TEST_SUITE_P(Projects, NarratorToolProjects, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);

TEST_F(NarratorToolSession, RenameKeepsTheFolderDeleteTellsTheOtherHandAndParticipantsDoNotRecord)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("NarratorTool");
    ASSERT_NE(Logic(), nullptr);
    Load(kPrimary);
    Load(kSecondary);
    S().Frames(1);
    const std::string first = RecordScene();
    ASSERT_FALSE(first.empty()) << S().Log().Text();
    const std::string second = RecordScene();
    ASSERT_FALSE(second.empty());
    ASSERT_NE(first, second);
    // The filter keeps the open project's scenes and highlights the first of them.
    auto* box = dynamic_cast<Button*>(m_roots[0]->FindChild("filter_opened_projects_checkbox"));
    ASSERT_NE(box, nullptr);
    box->SetChecked(true);
    Act(kPrimary, "filter_opened_projects");
    EXPECT_TRUE(NarratorToolMenuHandler::IsFilteringOpenedProjects());
    S().Frames(1);
    EXPECT_EQ(Rows(kPrimary, "selected_recording").size(), 2u);
    EXPECT_FALSE(Player().GetNameHighlightedInToolMenus().empty());

    // A taken name is refused and both files stay.
    EXPECT_FALSE(Menu(kPrimary)->RenameScene(first, second));
    EXPECT_FALSE(Library().GetPathFromFilename(first + ".ven").empty());
    // Names that are no file names rename nothing.
    for (const std::string& bad : std::vector<std::string>{"", "...",
                                                           "a\x01"
                                                           "b",
                                                           "\xFF"})
        EXPECT_FALSE(Menu(kPrimary)->RenameScene(first, bad)) << bad;
    // Dictated dots and slashes go; the scene keeps its folder.
    const std::filesystem::path before = Library().GetPathFromFilename(first + ".ven");
    ASSERT_TRUE(Menu(kPrimary)->RenameScene(first, "heart/tour."));
    const std::filesystem::path after = Library().GetPathFromFilename("hearttour.ven");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.parent_path(), before.parent_path());
    EXPECT_TRUE(Library().GetPathFromFilename(first + ".ven").empty());
    EXPECT_EQ(Player().GetAreMenusDirty(), std::make_pair(true, true));
    S().Frames(1);

    // Deleting the highlighted scene removes its file and marks both hands.
    Act(kPrimary, "selected_recording", "hearttour");
    Player().SetAreMenusDirty({false, false});
    Menu(kPrimary)->DeleteHighlightedScene();
    EXPECT_TRUE(Library().GetPathFromFilename("hearttour.ven").empty());
    EXPECT_TRUE(Player().GetNameHighlightedInToolMenus().empty());
    EXPECT_EQ(Player().GetAreMenusDirty(), std::make_pair(true, true));
    // Nothing highlighted: a second delete removes nothing.
    Menu(kPrimary)->DeleteHighlightedScene();
    EXPECT_FALSE(Library().GetPathFromFilename(second + ".ven").empty());
    // Bad folder arguments are not entered.
    for (const char* bad : {"../narration", "/etc", "narration/../..", "other"})
    {
        Act(kPrimary, "narration_subfolder", bad);
        EXPECT_EQ(Menu(kPrimary)->GetCurrentFolder(), "narration") << bad;
    }
    Act(kPrimary, "previous_dir");
    EXPECT_EQ(Menu(kPrimary)->GetCurrentFolder(), "narration");

    // A connected participant does not record from the radial, and the panel's record
    // button is disabled.
    NetTest::Namespace space;
    ASSERT_TRUE(space.Ready()) << space.Failure();
    ASSERT_TRUE(VeTest::ConnectToLoopbackRoom(S()));
    Logic()->Record();
    S().Frames(1);
    EXPECT_EQ(Player().GetState(), NarratorToolLogic::Idle);
    auto* capture = dynamic_cast<GuiWidget*>(m_roots[0]->FindChild("recording_capture_button"));
    ASSERT_NE(capture, nullptr);
    EXPECT_FALSE(capture->IsEnabled());
}

namespace
{
// Pixels of two pictures of one size that differ by more than a step in a channel, within
// `radius` pixels of `centre` (x, y of a Raster, rows bottom first).
int Changed(const Raster& a, const Raster& b, const glm::vec2& centre, int radius)
{
    const glm::ivec3 size = a.GetSize();
    int changed = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
        {
            if (std::abs(x - int(centre.x)) > radius || std::abs(y - int(centre.y)) > radius)
                continue;
            const uint8_t* p = a.GetData() + (size_t(y) * size_t(size.x) + size_t(x)) * 3;
            const uint8_t* q = b.GetData() + (size_t(y) * size_t(size.x) + size_t(x)) * 3;
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(p[c]) - int(q[c])) > 30)
                {
                    ++changed;
                    break;
                }
        }
    return changed;
}
} // namespace

TEST_F(NarratorToolSession, TheMeterAndDotWhileRecordingAndTheTimeLabelWhilePausedAreSeen)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("NarratorTool");
    ASSERT_NE(Logic(), nullptr);
    Load(kPrimary);
    S().Frames(1);
    GeometryRenderer& renderer = *S().GetCore().GetGeometryRenderer();
    VirtualDisplay& display = *S().GetCore().GetVirtualDisplay();
    const bool radialShown = display.IsViewVisible(11);
    const glm::ivec2 size(192, 144);
    const glm::vec3 tracked = S().TrackedTip(kPrimary);
    S().LookAt(tracked + glm::vec3(0.0f, 0.03f, 0.25f), tracked);
    // The renderer is emptied after each frame's drawing: the logic queues its overlays once
    // more for the count and the picture.
    Logic()->Update(VeTest::ToolSession::kFrameSeconds);
    const Raster idle = S().Picture(size, "narrator-idle");

    // Recording: the red-to-green meter's five bars and the blinking dot beside the tip.
    S().SetFrameSeconds(0.5);
    Logic()->Record();
    for (int i = 0; i < 10 && Player().GetState() != NarratorToolLogic::Recording; ++i)
        S().Frames(1);
    S().SetFrameSeconds(1.0 / 90.0);
    ASSERT_EQ(Player().GetState(), NarratorToolLogic::Recording) << S().Log().Text();
    S().LookAt(tracked + glm::vec3(0.0f, 0.03f, 0.25f), tracked);
    // A frame time that brings the blink to a bright dot (|sin| = 1).
    const double blink = Logic()->GetRecordBlinkTime();
    const double bright = std::ceil((blink - M_PI / 2.0) / M_PI) * M_PI + M_PI / 2.0;
    Logic()->Update(float(bright - blink));
    const glm::vec3 tip = S().ExpectedTip(kPrimary);
    int bases = 0;
    int ends = 0;
    int dots = 0;
    glm::vec3 dot(0.0f);
    for (const GeometryRenderer::Vertex& v : renderer.GetVertices())
    {
        if (glm::distance(v.position, tip) > 0.2f)
            continue;
        if (v.size == LevelMeter::kVertexSize)
        {
            bases += v.GetColour() == glm::ivec4(200, 0, 0, 255);
            ends += v.GetColour() == glm::ivec4(0, 200, 0, 255);
        }
        if (v.size == 0.01f && v.GetColour().g == 0 && v.GetColour().b == 0 &&
            v.GetColour().r > 200)
        {
            ++dots;
            dot = v.position;
        }
    }
    EXPECT_EQ(bases, LevelMeter::kBars);
    EXPECT_EQ(ends, LevelMeter::kBars);
    ASSERT_EQ(dots, 1);
    const Raster recording = S().Picture(size, "narrator-recording");
    ASSERT_TRUE(idle.Valid() && recording.Valid());
    ASSERT_EQ(idle.GetSize(), recording.GetSize());
    const glm::vec3 dotPixel = S().PicturePixel(dot, size);
    ASSERT_GT(dotPixel.z, 0.0f);
    EXPECT_GE(Changed(idle, recording, glm::vec2(dotPixel), 6), 4)
        << "the dot is seen where it lies";
    Logic()->Stop();
    ASSERT_EQ(Player().GetState(), NarratorToolLogic::AwaitingSave);
    S().Frames(1);
    Player().SaveRecording();
    S().Frames(2);
    const std::vector<std::string> names = Player().GetRecordingNames();
    ASSERT_FALSE(names.empty());

    // Paused in its playback, with the hand's radial view shown: the label of elapsed and
    // total time is a billboard above the tip, and hiding the view takes it away.
    Act(kPrimary, "selected_recording", names.back());
    S().Frames(1);
    Logic()->Play();
    ASSERT_EQ(Player().GetState(), NarratorToolLogic::Playing) << S().Log().Text();
    Logic()->Pause();
    ASSERT_EQ(Player().GetState(), NarratorToolLogic::Paused);
    S().LookAt(tracked + glm::vec3(0.0f, 0.03f, 0.25f), tracked);
    const auto labels = [&]
    {
        std::vector<glm::vec3> found;
        for (const GeometryRenderer::Vertex& v : renderer.GetVertices())
            if (v.size == 0.00025f && glm::distance(v.position, tip) < 0.2f)
                found.push_back(v.position);
        return found;
    };
    display.SetViewVisible(11, false);
    Logic()->Update(VeTest::ToolSession::kFrameSeconds);
    EXPECT_TRUE(labels().empty());
    const Raster hidden = S().Picture(size, "narrator-paused-radial-hidden");
    S().LookAt(tracked + glm::vec3(0.0f, 0.03f, 0.25f), tracked);
    display.SetViewVisible(11, true);
    Logic()->Update(VeTest::ToolSession::kFrameSeconds);
    const std::vector<glm::vec3> shown = labels();
    ASSERT_EQ(shown.size(), 1u);
    const Raster label = S().Picture(size, "narrator-paused-time-label");
    display.SetViewVisible(11, radialShown);
    ASSERT_TRUE(hidden.Valid() && label.Valid());
    const glm::vec3 labelPixel = S().PicturePixel(shown[0], size);
    ASSERT_GT(labelPixel.z, 0.0f);
    EXPECT_GE(Changed(hidden, label, glm::vec2(labelPixel), 12), 20)
        << "the time label is seen above the tip";
    Logic()->Stop();
    EXPECT_EQ(Player().GetState(), NarratorToolLogic::Idle);
}

// In a room of a real server the engine's client is connected (state 2): the radial's Record
// starts nothing and the panel's record button is disabled while idle; the level meter follows
// the session's mute (gone while muted, back after), and the room's shared narration state is
// left as it was.
TEST_F(NarratorToolSession, InARoomTheRadialDoesNotRecordAndTheMeterFollowsTheMute)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    VeTest::ToolSessionRoom room(S());
    ASSERT_TRUE(room.Joined()) << room.Failure();
    ASSERT_EQ(S().Client().GetState(), MultiplayerClient::Connected);
    S().SelectTool("NarratorTool");
    ASSERT_NE(Logic(), nullptr);
    GuiElement* primary = Load(kPrimary);
    ASSERT_NE(primary, nullptr);
    S().Frames(1);
    const uint16_t narration =
        room.Shared().Get<uint16_t>(StateSync::WorldStateBlock::NarrationMenuState);

    S().SetFrameSeconds(0.5);
    Logic()->Record();
    room.FramesUntil([&] { return Player().GetState() != NarratorToolLogic::Idle; },
                     std::chrono::milliseconds(500));
    S().SetFrameSeconds(1.0 / 90.0);
    EXPECT_EQ(Player().GetState(), NarratorToolLogic::Idle);
    EXPECT_TRUE(Player().GetRecordingNames().empty());
    auto* capture = dynamic_cast<GuiWidget*>(primary->FindChild("recording_capture_button"));
    ASSERT_NE(capture, nullptr);
    EXPECT_FALSE(capture->IsEnabled());

    GeometryRenderer& renderer = *S().GetCore().GetGeometryRenderer();
    const glm::vec3 tip = S().ExpectedTip(kPrimary);
    const auto bars = [&]
    {
        int count = 0;
        for (const GeometryRenderer::Vertex& v : renderer.GetVertices())
            count += v.size == LevelMeter::kVertexSize && glm::distance(v.position, tip) < 0.2f &&
                     v.GetColour() == glm::ivec4(200, 0, 0, 255);
        return count;
    };
    const bool muted = S().Client().GetIsMuted();
    for (const bool mute : {true, false})
    {
        S().Client().SetIsMuted(mute);
        // The frame's geometry is emptied after drawing: the logic queues its overlays again,
        // and only the bars it adds count.
        const int before = bars();
        Logic()->Update(VeTest::ToolSession::kFrameSeconds);
        EXPECT_EQ(bars() - before, mute ? 0 : LevelMeter::kBars) << "muted " << mute;
    }
    S().Client().SetIsMuted(muted);
    room.FramesUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(room.Shared().Get<uint16_t>(StateSync::WorldStateBlock::NarrationMenuState),
              narration);
}
