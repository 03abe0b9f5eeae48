// The coordinate reader in the engine, held by simulated hands: what its screen shows, where
// the trigger puts the crosshair, with one project, with an attached bound one and with the
// attached one current.
#include "support/ToolSession.h"

#include "foundation/voxels/crosshair/Crosshair.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "keyframes/KeyFrameManager.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qetexture/FBO.h"
#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/coordinatetool/CoordinateReaderScene.h"
#include "toolchain/tools/toolshared/TabletScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
constexpr int kPrimary = 1;
constexpr int kSecondary = 0;
const glm::vec3 kHand(0.137f, 1.262f, -0.418f);

std::string Values(const glm::vec3& p)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "<c#a0a010ff>%.2f</c><n><c#a0a010ff>%.2f</c><n><c#a0a010ff>%.2f</c>", double(p.x),
                  double(p.y), double(p.z));
    return text;
}

// The screen as the text engine lays out the two texts, drawn into a target of our own.
Raster ExpectedScreen(const std::string& system, const std::string& unit, const glm::vec3& p)
{
    TabletScreen screen;
    screen.Init();
    screen.Begin();
    screen.DrawText("CoordSys: <c#a0a010ff>" + system + " / " + unit + "</c>", {10.0f, 20.0f},
                    "Small");
    screen.DrawText(Values(p), {10.0f, 40.0f}, "Small");
    screen.End();
    return VeTest::ReadTarget(*screen.GetTarget());
}

struct ScreenComparison
{
    int differing = 0;  // pixels off by more than 8 in a channel
    int olive = 0;      // pixels of the olive value colour
    int oliveAbove = 0; // of those, above the value lines (the system line's olive part)
};

ScreenComparison Compare(const Raster& shown, const Raster& expected)
{
    ScreenComparison out;
    for (int y = 0; y < TabletScreen::kHeight; ++y)
    {
        const uint8_t* a = shown.GetScanLinePtr(y, 0, false);
        const uint8_t* b = expected.GetScanLinePtr(y, 0, false);
        for (int x = 0; x < TabletScreen::kWidth; ++x)
        {
            int worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(a[3 * x + c]) - int(b[3 * x + c])));
            out.differing += worst > 8 ? 1 : 0;
            // The olive value colour, at full or partial coverage.
            const int r = a[3 * x], g = a[3 * x + 1], b = a[3 * x + 2];
            const bool olive = r >= 64 && std::abs(r - g) <= 16 && b * 3 <= r;
            out.olive += olive ? 1 : 0;
            out.oliveAbove += olive && y < 28 ? 1 : 0;
        }
    }
    return out;
}

float Distance(const glm::vec3& a, const glm::vec3& b)
{
    return glm::length(a - b);
}

class CoordinateToolSession : public testing::Test
{
protected:
    void Start(const VeTest::ToolSessionOptions& options = VeTest::ToolSessionOptions())
    {
        m_session = std::make_unique<VeTest::ToolSession>(options);
    }
    VeTest::ToolSession& S() { return *m_session; }
    CoordinateReaderScene* Scene(int hand)
    {
        std::shared_ptr<Tool> tool = S().ActiveTool(hand);
        return tool ? dynamic_cast<CoordinateReaderScene*>(tool->GetScene()) : nullptr;
    }
    // Both hands hold the tool; the primary hand is posed turned about z and tilted.
    void HoldTheTool()
    {
        S().SelectTool("CoordinateTool");
        const glm::mat4 turn = glm::rotate(glm::rotate(glm::mat4(1.0f), 0.6f, glm::vec3(0, 0, 1)),
                                           -0.4f, glm::vec3(1, 0, 0));
        S().Pose(kPrimary, kHand, turn);
        S().Frames(1);
    }
    // The screen against the text engine's layout of the expected texts.
    void ExpectScreen(int hand, const std::string& system, const std::string& unit,
                      const glm::vec3& shown, const std::string& name)
    {
        const Raster screen = S().ScreenPixels(hand, name);
        ASSERT_TRUE(screen.Valid());
        const ScreenComparison c = Compare(screen, ExpectedScreen(system, unit, shown));
        EXPECT_EQ(c.differing, 0) << name;
        EXPECT_GT(c.olive, 40) << name;
        EXPECT_GT(c.oliveAbove, 5) << name;
    }

    std::unique_ptr<VeTest::ToolSession> m_session;
};
} // namespace

TEST_F(CoordinateToolSession,
       TheScreenReadsTheTipInTheRoomThenInTheProjectAndTheTriggerMovesTheCrosshair)
{
    Start();
    VE_SKIP_UNLESS_SESSION_READY(S());
    HoldTheTool();
    ASSERT_EQ(S().ActiveTool(kPrimary)->GetName(), "CoordinateTool");
    ASSERT_EQ(S().ActiveTool(kSecondary)->GetName(), "CoordinateTool");
    ASSERT_NE(Scene(kPrimary), nullptr);
    ASSERT_NE(Scene(kSecondary), nullptr);
    ASSERT_NE(Scene(kPrimary)->GetDisplayNode(), nullptr) << "the model has a screen";

    // In the room, in metres.
    const glm::vec3 tip = S().ExpectedTip(kPrimary);
    EXPECT_LT(Distance(Scene(kPrimary)->GetPosition(), tip), 1e-4f);
    ExpectScreen(kPrimary, "World", "m", tip, "world");

    // A touch-pad click: the project's coordinates and unit.
    S().Click(kPrimary, Qe::VR::IController::Touchpad);
    VoxelProject* project = S().Project();
    ASSERT_NE(project, nullptr);
    const glm::vec3 local = project->GetTransformation()->WorldToLocal(tip);
    EXPECT_EQ(Scene(kPrimary)->GetCoordinateSystem(), "Object");
    EXPECT_EQ(Scene(kPrimary)->GetUnit(), "\xCE\xBCm");
    EXPECT_LT(Distance(Scene(kPrimary)->GetPosition(), local), 1e-4f);
    ExpectScreen(kPrimary, "Object", "\xCE\xBCm", local, "object");
    // The other hand's reader keeps its own system.
    EXPECT_EQ(Scene(kSecondary)->GetCoordinateSystem(), "World");
    ExpectScreen(kSecondary, "World", "m", S().ExpectedTip(kSecondary), "secondary");

    // The trigger's release puts the crosshair at the tip (the host shows the crosshair), with
    // pictures from the headset turned towards the tip before and after.
    ASSERT_NE(project->GetCrosshair(), nullptr);
    project->GetCrosshair()->SetVisible(true);
    const glm::vec3 tracked = S().TrackedTip(kPrimary);
    S().LookAt(tracked + glm::vec3(0.0f, 0.12f, 0.22f), tracked);
    const Raster before = S().Picture({96, 72}, "before");
    S().Click(kPrimary, Qe::VR::IController::Trigger);
    EXPECT_LT(Distance(project->GetCrosshair()->GetPosition(), local), 1e-4f);
    S().Frames(1);
    // The renderer is emptied after each frame's drawing: the marker queues its strokes once
    // more for the picture and the count below.
    project->GetCrosshair()->Update();
    const Raster after = S().Picture({96, 72}, "after");
    ASSERT_TRUE(before.Valid() && after.Valid());
    int strokes = 0;
    for (const GeometryRenderer::Vertex& v : S().GetCore().GetGeometryRenderer()->GetVertices())
        strokes += Distance(v.position, tip) <= Crosshair::k_halfLength + 1e-4f &&
                   v.size == Crosshair::k_lineSize;
    EXPECT_GE(strokes, 6) << "the crosshair is drawn at the tip";
    // In the pictures the headset looks at the tip: the crosshair is what changed, around
    // the middle of the picture.
    ASSERT_EQ(before.GetDataSize(), after.GetDataSize());
    const glm::ivec3 size = after.GetSize();
    const size_t channels = after.GetDataSize() / (size_t(size.x) * size_t(size.y));
    glm::vec2 sum(0.0f);
    int changed = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
        {
            int largest = 0;
            for (size_t c = 0; c < 3; ++c)
            {
                const size_t at = (size_t(y) * size_t(size.x) + size_t(x)) * channels + c;
                largest = std::max(largest,
                                   std::abs(int(after.GetData()[at]) - int(before.GetData()[at])));
            }
            if (largest > 30)
            {
                sum += glm::vec2(float(x) + 0.5f, float(y) + 0.5f);
                ++changed;
            }
        }
    ASSERT_GE(changed, 10) << "the crosshair is seen in the picture";
    EXPECT_LT(glm::length(sum / float(changed) - glm::vec2(size) * 0.5f), 3.0f);

    // A second click returns to the room.
    S().Click(kPrimary, Qe::VR::IController::Touchpad);
    EXPECT_EQ(Scene(kPrimary)->GetCoordinateSystem(), "World");
    EXPECT_EQ(Scene(kPrimary)->GetUnit(), "m");
    EXPECT_EQ(S().Boxes().AssertCount(), 0u);
}

TEST_F(CoordinateToolSession, NoTipMarkerWhileKeyFramesAreCaptured)
{
    Start();
    VE_SKIP_UNLESS_SESSION_READY(S());
    HoldTheTool();
    CoordinateReaderScene* scene = Scene(kPrimary);
    ASSERT_NE(scene, nullptr);
    GeometryRenderer* renderer = S().GetCore().GetGeometryRenderer();
    const glm::vec3 tip = S().ExpectedTip(kPrimary);
    auto redAtTip = [&]
    {
        int count = 0;
        for (const GeometryRenderer::Vertex& v : renderer->GetVertices())
            count +=
                v.GetColour() == glm::ivec4(255, 0, 0, 255) && Distance(v.position, tip) < 1e-4f;
        return count;
    };
    const int idle = redAtTip();
    scene->Update(VeTest::ToolSession::kFrameSeconds);
    EXPECT_EQ(redAtTip(), idle + 1);
    KeyFrameManager* keyFrames = S().GetCore().GetKeyFrameManager();
    keyFrames->SetIsCapturing(true);
    const int capturing = redAtTip();
    scene->Update(VeTest::ToolSession::kFrameSeconds);
    EXPECT_EQ(redAtTip(), capturing);
    keyFrames->SetIsCapturing(false);
}

TEST_F(CoordinateToolSession, RegistrationIsLoggedInTheFullListsOrder)
{
    Start();
    VE_SKIP_UNLESS_SESSION_READY(S());
    std::vector<std::string> logged;
    for (const std::string& call : S().Log().Calls())
        if (auto p = call.find("Registered toolchain class: "); p != std::string::npos)
            logged.push_back(call.substr(p + 28));
    // Once per start of the tool chain, every class, in the list's order.
    EXPECT_EQ(logged, ToolchainClassRegistry::GetRegistrationOrder());
    EXPECT_NE(std::find(logged.begin(), logged.end(), "CoordinateReaderScene"), logged.end());
    // The session's project store reads back.
    EXPECT_EQ(S().Stored<std::string>("voxelUnit"), "\xCE\xBCm");
    EXPECT_EQ(S().Stored<std::string>("noSuchKey", "none"), "none");
}

TEST_F(CoordinateToolSession, WithAnAttachedBoundProjectTheTriggerUsesThePlacedProjectsOwnFrame)
{
    struct Case
    {
        bool attachedCurrent;
        const char* unit; // of the current project
    };
    for (const Case& c : {Case{false, "\xCE\xBCm"}, Case{true, "nm"}})
    {
        VeTest::ToolSessionOptions options;
        options.attached = true;
        options.attachedCurrent = c.attachedCurrent;
        m_session.reset();
        Start(options);
        VE_SKIP_UNLESS_SESSION_READY(S());
        ASSERT_NE(S().Attached(), nullptr);
        ASSERT_EQ(S().Current(), c.attachedCurrent ? S().Attached() : S().Project());
        HoldTheTool();
        const glm::vec3 tip = S().ExpectedTip(kPrimary);
        S().Click(kPrimary, Qe::VR::IController::Touchpad);
        // The read-out is in the current project's frame and unit.
        const glm::vec3 current = S().Current()->GetTransformation()->WorldToLocal(tip);
        EXPECT_EQ(Scene(kPrimary)->GetUnit(), c.unit);
        EXPECT_LT(Distance(Scene(kPrimary)->GetPosition(), current), 1e-4f);
        ExpectScreen(kPrimary, "Object", c.unit, current, c.attachedCurrent ? "attached" : "main");

        // The crosshair of the project placed in the room, in that project's own frame.
        S().Click(kPrimary, Qe::VR::IController::Trigger);
        VoxelProject* placed = S().Project();
        const glm::vec3 own = placed->GetTransformation()->WorldToLocal(tip);
        EXPECT_LT(Distance(placed->GetCrosshair()->GetPosition(), own), 1e-4f) << c.attachedCurrent;
        if (c.attachedCurrent)
        {
            EXPECT_GT(Distance(own, current), 1e-2f) << "the two frames differ";
        }
    }
}
