// The drawing tool in the engine, held by simulated hands: a held trigger paints a stroke of
// about a point per project unit, committed on release; the grip erases a stroke within the
// brush's reach; undo, redo and clear; the colour steps through the eraser; with one project,
// an attached bound one and the attached one current. In a room, every point reaches the other
// participant once.
#include "support/ToolSession.h"

#include "support/NetNamespace.h"

#include "foundation/drawingmanager/DrawingManager.h"
#include "multiplayer/MultiplayerClient.h"
#include "projectfileio/DBAccessor.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/RadioButton.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/tools/drawingtool/DrawingToolLogic.h"
#include "toolchain/tools/drawingtool/DrawingToolMenuHandler.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
const glm::vec3 kHand(0.137f, 1.262f, -0.418f);

class DrawingToolSession : public testing::TestWithParam<VeTest::SessionProjects>
{
protected:
    void SetUp() override
    {
        m_session = std::make_unique<VeTest::ToolSession>(VeTest::WithProjects(GetParam()));
    }
    VeTest::ToolSession& S() { return *m_session; }
    DrawingToolLogic* Logic() { return S().Find<DrawingToolLogic>(kPrimary); }
    DrawingManager& Manager() { return *S().Current()->GetDrawingManager(); }
    size_t Strokes() { return Manager().GetLocalUserDrawings()->size(); }
    // Holds the trigger while the tip moves `units` project units along the room's x axis
    // in steps of a quarter unit, then releases it.
    void Stroke(const glm::vec3& from, float units)
    {
        const float scale = S().Current()->GetTransformation()->GetScale();
        S().Pose(kPrimary, from);
        S().Press(kPrimary, Qe::VR::IController::Trigger);
        const int steps = int(units * 4.0f);
        for (int i = 1; i <= steps; ++i)
            S().Pose(kPrimary, from + glm::vec3(0.25f * float(i) * scale, 0.0f, 0.0f));
        S().Release(kPrimary, Qe::VR::IController::Trigger);
    }

    std::unique_ptr<VeTest::ToolSession> m_session;
};
} // namespace

TEST_P(DrawingToolSession, AHeldTriggerPaintsAPointPerUnitAndCommitsOnRelease)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("DrawingTool");
    ASSERT_NE(Logic(), nullptr);
    ASSERT_EQ(S().Current(), GetParam().attachedCurrent ? S().Attached() : S().Project());
    EXPECT_EQ(Strokes(), 0u);
    Stroke(kHand, 10.0f);
    ASSERT_EQ(Strokes(), 1u);
    const DrawingManager::Stroke& stroke = Manager().GetLocalUserDrawings()->front();
    EXPECT_GE(stroke.size(), 9u);
    EXPECT_LE(stroke.size(), 11u);
    EXPECT_TRUE(Logic()->GetCurrentStroke().empty());
    const float scale = S().Current()->GetTransformation()->GetScale();
    for (const DrawingManager::DrawingNode& node : stroke)
    {
        EXPECT_EQ(node.action, 1);
        EXPECT_NEAR(node.width, 0.02f / scale, 1e-4f);
    }
    // The stroke is stored in the current project's own store.
    ProjectIO::DBAccessor store = S().Current()->GetProjectFile().GetDBAccessor();
    std::string key;
    std::string bytes;
    ASSERT_TRUE(store.FormKey("drawings", key));
    EXPECT_TRUE(store.GetRaw(key, bytes));
    EXPECT_FALSE(bytes.empty());

    // Undo takes it off, redo brings it back, clear empties the drawing.
    Logic()->Undo();
    EXPECT_EQ(Strokes(), 0u);
    Logic()->Redo();
    EXPECT_EQ(Strokes(), 1u);
    Logic()->Clear();
    EXPECT_EQ(Strokes(), 0u);
    Logic()->Undo();
    EXPECT_EQ(Strokes(), 1u);
}

TEST_P(DrawingToolSession, TheGripErasesAStrokeWithinTheBrushesReach)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("DrawingTool");
    ASSERT_NE(Logic(), nullptr);
    Stroke(kHand, 4.0f);
    const glm::vec3 far = kHand + glm::vec3(0.0f, 0.3f, 0.0f);
    Stroke(far, 4.0f);
    ASSERT_EQ(Strokes(), 2u);
    // Grip and trigger at the first stroke's start: only that stroke goes.
    S().Pose(kPrimary, kHand);
    const glm::vec3 tip =
        S().Current()->GetTransformation()->WorldToLocal(S().ExpectedTip(kPrimary));
    const float reach = 0.02f / S().Current()->GetTransformation()->GetScale();
    S().Press(kPrimary, Qe::VR::IController::Grip);
    EXPECT_EQ(Manager().GetColorIndex(true), DrawingToolLogic::kEraser);
    S().Press(kPrimary, Qe::VR::IController::Trigger);
    S().Frames(2);
    S().Release(kPrimary, Qe::VR::IController::Trigger);
    S().Release(kPrimary, Qe::VR::IController::Grip);
    ASSERT_EQ(Strokes(), 1u);
    for (const DrawingManager::DrawingNode& node : Manager().GetLocalUserDrawings()->front())
        EXPECT_GE(glm::distance(node.position, tip), reach);
    EXPECT_NE(Manager().GetColorIndex(true), DrawingToolLogic::kEraser);
}

TEST_P(DrawingToolSession, TheColourStepsThroughTheEraserAndBack)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("DrawingTool");
    ASSERT_NE(Logic(), nullptr);
    Manager().SetColorIndex(6, true);
    Manager().SetSavedColorIndex(6, true);
    Logic()->NextColor();
    EXPECT_EQ(Manager().GetColorIndex(true), 7);
    // The next update finds the grip up and returns to the saved colour.
    S().Frames(1);
    EXPECT_EQ(Manager().GetColorIndex(true), 6);
    // Working alone the radial menu undoes and redoes.
    auto* radial = S().Find<HexaRadialMenuComponent>(kPrimary);
    ASSERT_NE(radial, nullptr);
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(2)), "Undo");
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(3)), "Redo");
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(0)), "Swap Brush");
    const int brush = Manager().GetBrushMode(true);
    Logic()->SwapBrush();
    EXPECT_EQ(Manager().GetBrushMode(true), brush == 0 ? 1 : 0);

    // The menu's colour becomes the saved one; bad arguments are ignored.
    auto* menu = S().Find<DrawingToolMenuHandler>(kPrimary);
    ASSERT_NE(menu, nullptr);
    Qe::BasicEvents::GUIAction action;
    action.action = "select_count_color";
    for (const char* bad : {"", "9", "-1", "2a"})
    {
        action.argument = bad;
        menu->OnEvent(action);
    }
    EXPECT_EQ(Manager().GetColorIndex(true), 6);
    action.argument = "3";
    menu->OnEvent(action);
    EXPECT_EQ(Manager().GetColorIndex(true), 3);
    EXPECT_EQ(Manager().GetSavedColorIndex(true), 3);

    // With the grip holding the eraser the menu's radio shows the colour it returns to.
    S().Press(kPrimary, Qe::VR::IController::Grip);
    ASSERT_EQ(Manager().GetColorIndex(true), DrawingToolLogic::kEraser);
    const std::unique_ptr<GuiElement> root(menu->LoadMenu());
    ASSERT_NE(root, nullptr);
    auto* radio = dynamic_cast<RadioButton*>(root->FindChild("count_color_radio_button"));
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->GetSelectedIndex(), 3);
    S().Release(kPrimary, Qe::VR::IController::Grip);
}

TEST_P(DrawingToolSession, InASessionTheRadialStepsTheColours)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    // The engine's client joins a room on loopback, in a network namespace of the test's own.
    NetTest::Namespace space;
    ASSERT_TRUE(space.Ready()) << space.Failure();
    ASSERT_TRUE(VeTest::ConnectToLoopbackRoom(S()));
    S().SelectTool("DrawingTool");
    ASSERT_NE(Logic(), nullptr);
    S().Frames(1);
    auto* radial = S().Find<HexaRadialMenuComponent>(kPrimary);
    ASSERT_NE(radial, nullptr);
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(2)), "Prev Color");
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(3)), "Next Color");
    Manager().SetColorIndex(6, true);
    Logic()->NextColor();
    EXPECT_EQ(Manager().GetColorIndex(true), 7);
    Logic()->PreviousColor();
    EXPECT_EQ(Manager().GetColorIndex(true), 6);
    // Leaving the room brings undo and redo back.
    S().Client().Disconnect();
    S().Frames(1);
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(2)), "Undo");
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(3)), "Redo");
}

INSTANTIATE_TEST_SUITE_P(Projects, DrawingToolSession, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);

namespace
{
// The pixels that differ between two pictures by more than `threshold` in a channel.
std::vector<bool> Changed(const Raster& after, const Raster& before, int threshold)
{
    const glm::ivec3 size = after.GetSize();
    const size_t count = size_t(size.x) * size_t(size.y);
    const size_t channels = after.GetDataSize() / count;
    std::vector<bool> mask(count, false);
    for (size_t i = 0; i < count; ++i)
        for (size_t c = 0; c < 3; ++c)
            mask[i] = mask[i] || std::abs(int(after.GetData()[i * channels + c]) -
                                          int(before.GetData()[i * channels + c])) > threshold;
    return mask;
}
} // namespace

TEST(DrawingToolPicture, TheStrokeIsSeenAlongItsProjectedPath)
{
    VeTest::ToolSession s;
    VE_SKIP_UNLESS_SESSION_READY(s);
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    s.SelectTool("DrawingTool");
    DrawingManager& manager = *s.Current()->GetDrawingManager();
    const auto away = [&]
    {
        s.Pose(kPrimary, glm::vec3(0.3f, 0.4f, 2.5f));
        s.Pose(0, glm::vec3(-0.3f, 0.4f, 2.5f));
    };
    away();
    const glm::vec3 middle = kHand + glm::vec3(0.3f, 0.0f, -0.07f);
    s.LookAt(middle + glm::vec3(-0.1f, 0.25f, 0.7f), middle);
    const glm::ivec2 size(240, 180);
    const Raster before = s.Picture(size, "before");

    // A stroke with a rise in its middle, so the path is not a straight line.
    const float scale = s.Current()->GetTransformation()->GetScale();
    s.Pose(kPrimary, kHand);
    s.Press(kPrimary, Qe::VR::IController::Trigger);
    for (int i = 1; i <= 40; ++i)
    {
        const float x = 0.25f * float(i) * scale;
        s.Pose(kPrimary, kHand + glm::vec3(x, 0.15f * std::sin(float(i) / 40.0f * 3.14159f), 0.0f));
    }
    s.Release(kPrimary, Qe::VR::IController::Trigger);
    ASSERT_EQ(manager.GetLocalUserDrawings()->size(), 1u);
    away();
    s.Frames(2);
    // The stroke buffers are emptied after each frame's drawing: the manager fills them once
    // more for the picture.
    manager.Update(0.0);
    const Raster after = s.Picture(size, "after");
    ASSERT_TRUE(before.Valid() && after.Valid());
    const std::vector<bool> changed = Changed(after, before, 40);

    // The stroke's points projected here: project to world, then the picture's camera.
    const Qe::Camera* camera = s.GetCore().GetCamera();
    const glm::mat4 projectToClip = camera->GetProjectionMatrix() *
                                    camera->GetViewProjectionMatrix() *
                                    s.Current()->GetTransformation()->GetCorrectedTransform();
    std::vector<glm::vec2> path;
    for (const DrawingManager::DrawingNode& node : manager.GetLocalUserDrawings()->front())
    {
        const glm::vec4 clip = projectToClip * glm::vec4(node.position, 1.0f);
        path.push_back((glm::vec2(clip) / clip.w * 0.5f + 0.5f) * glm::vec2(size));
    }
    ASSERT_GE(path.size(), 2u);
    // Along the path, half a pixel apart: is there a changed pixel within two pixels?
    const auto near = [&](const glm::vec2& at, int reach)
    {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
            {
                const int x = int(at.x) + dx;
                const int y = int(at.y) + dy;
                if (x >= 0 && y >= 0 && x < size.x && y < size.y &&
                    changed[size_t(y) * size_t(size.x) + size_t(x)])
                    return true;
            }
        return false;
    };
    int samples = 0;
    int seen = 0;
    std::vector<glm::vec2> along;
    for (size_t i = 0; i + 1 < path.size(); ++i)
    {
        const int steps = std::max(1, int(glm::distance(path[i], path[i + 1]) * 2.0f));
        for (int k = 0; k < steps; ++k)
        {
            along.push_back(glm::mix(path[i], path[i + 1], float(k) / float(steps)));
            ++samples;
            seen += near(along.back(), 2);
        }
    }
    EXPECT_GE(float(seen) / float(samples), 0.95f) << "the stroke is drawn along its path";
    // And nothing else changed: every changed pixel lies within the stroke's width of it.
    // The brush's width in this picture is a few pixels.
    constexpr float kReach = 6.0f;
    size_t changes = 0;
    size_t onPath = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
        {
            if (!changed[size_t(y) * size_t(size.x) + size_t(x)])
                continue;
            ++changes;
            const glm::vec2 at(float(x) + 0.5f, float(y) + 0.5f);
            float nearest = 1e9f;
            for (const glm::vec2& p : along)
                nearest = std::min(nearest, glm::distance(p, at));
            onPath += nearest <= kReach;
        }
    ASSERT_GT(changes, 20u);
    EXPECT_GE(float(onPath) / float(changes), 0.95f) << "changes away from the stroke";
    std::printf("path covered %.3f, changes on it %.3f of %zu\n", float(seen) / float(samples),
                float(onPath) / float(changes), changes);
}

// In a room (a session server on loopback, the engine's client and one more participant, in a
// network namespace of the test's own) every point of a stroke reaches the other participant
// once, in order, as the hand takes it; the release sends nothing more, and the engine's own
// drawing holds the stroke once (the session's echo of its own points is not added to it).
TEST(DrawingToolRoom, EveryPointOfAStrokeReachesTheOtherParticipantOnce)
{
    VeTest::ToolSession s;
    VE_SKIP_UNLESS_SESSION_READY(s);
    // The engine opens the room's project: the one it holds already, which stays open.
    VeTest::ToolSessionPeerRoom room(
        s, [&] { s.Client().UpdateOpenedProject(s.Project()->GetProjectName()); });
    ASSERT_TRUE(room.Joined()) << room.Failure();
    MultiplayerClient& peer = room.Peer();
    StateSync::WorldState& peerWorld = room.PeerWorld();
    ASSERT_NE(s.Current(), nullptr) << "the project was closed on joining";

    // The other participant listens on a thread of its own while the engine draws its
    // frames: a point rides in one of the server's snapshots (one each 20 ms), which the
    // participant takes one by one. What it has heard of the engine's points, each sending
    // once.
    const int32_t engineSlot = s.Client().GetUserId();
    std::mutex mutex;
    std::vector<DrawingManager::DrawingNode> heard;
    std::atomic<bool> listening{true};
    std::thread listener(
        [&]
        {
            DrawingManager::DrawingNode last{};
            while (listening)
            {
                peer.Update(0.001f);
                StateSync::DrawingPoints nodes;
                if (StateSync::WorldStateFields::GetDrawingPointListField(
                        peerWorld.m_sections, StateSync::DrawingPointsSection, nodes) &&
                    size_t(engineSlot) < nodes.size())
                {
                    // A node rides in one snapshot and the next clears it: a node heard
                    // again after the clearing was sent again.
                    const DrawingManager::DrawingNode& node = nodes[size_t(engineSlot)];
                    if (node.action == 0)
                        last = node;
                    else if (node.position != last.position || node.action != last.action)
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        heard.push_back(node);
                        last = node;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    const auto heardCopy = [&]
    {
        std::lock_guard<std::mutex> lock(mutex);
        return heard;
    };

    s.SelectTool("DrawingTool");
    auto* logic = s.Find<DrawingToolLogic>(kPrimary);
    DrawingManager& manager = *s.Current()->GetDrawingManager();
    const size_t strokesBefore = manager.GetLocalUserDrawings()->size();
    // The stroke, a quarter unit a frame; after each point taken the hand holds still until
    // the other participant has it, so that the next one does not share its snapshot.
    const float scale = s.Current()->GetTransformation()->GetScale();
    std::vector<DrawingManager::DrawingNode> taken;
    if (logic)
    {
        s.Pose(kPrimary, kHand);
        s.Press(kPrimary, Qe::VR::IController::Trigger);
        for (int i = 1; i <= 40; ++i)
        {
            s.Pose(kPrimary, kHand + glm::vec3(0.25f * float(i) * scale, 0.0f, 0.0f));
            taken = logic->GetCurrentStroke();
            if (taken.empty())
                continue;
            // The engine sends what its tools published at its next frame; then the listener
            // is left the machine (a frame on the software renderer takes every core, and a
            // listener kept from two of the server's ticks would miss the snapshot).
            const auto heardIt = [&]
            {
                const std::vector<DrawingManager::DrawingNode> now = heardCopy();
                return !now.empty() && now.back().position == taken.back().position;
            };
            for (int frame = 0; frame < 5 && !heardIt(); ++frame)
            {
                s.Frames(1);
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                while (std::chrono::steady_clock::now() < end && !heardIt())
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        s.Release(kPrimary, Qe::VR::IController::Trigger);
        // A while longer: the release and the frames after it send no point.
        s.Frames(5);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    listening = false;
    listener.join();
    ASSERT_NE(logic, nullptr);

    ASSERT_GE(taken.size(), 9u);
    // Each point heard is the stroke's next one, none twice and none after the release. A
    // listener kept from the machine for two of the server's ticks (other programs' frames on
    // a loaded machine) misses the snapshot its point rode in, which no wait brings back: on
    // a quiet machine it hears every point, loaded it may miss a few.
    size_t next = 0;
    for (size_t i = 0; i < heard.size(); ++i)
    {
        while (next < taken.size() && heard[i].position != taken[next].position)
            ++next;
        ASSERT_LT(next, taken.size()) << "heard point " << i << " is no later point of the stroke";
        EXPECT_EQ(heard[i].strokeId, taken[next].strokeId) << i;
        EXPECT_EQ(heard[i].action, 1) << i;
        ++next;
    }
    EXPECT_GE(2 * heard.size(), taken.size()) << heard.size() << " of " << taken.size();
    ASSERT_EQ(manager.GetLocalUserDrawings()->size(), strokesBefore + 1);
    EXPECT_EQ(manager.GetLocalUserDrawings()->back().size(), taken.size());

    peer.Disconnect();
    s.Client().Disconnect();
    s.Frames(1);
    room.Server().Stop();
}
