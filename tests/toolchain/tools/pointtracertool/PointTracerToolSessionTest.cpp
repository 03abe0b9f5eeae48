// The point tracer tool in the engine, held by simulated hands over a converted series of ten
// frames: trigger releases record the colour's trace point of the current frame at the tip
// (a second release moves it), the eraser removes the recorded point within 1 cm only, a light
// pull of the trigger draws the dashed guides, and the scrub wheel steps the frames by the
// playback rate, wrapping around; with one project, with an attached bound one and with the
// attached one current (the tool records in the room project).
#include "support/GuiActions.h"
#include "support/ToolSession.h"

#include "foundation/pointtracemanager/PointTraceManager.h"
#include "projects/transformation/ITransformation.h"
#include "toolchain/tools/pointtracertool/PointTracerLogic.h"
#include "toolchain/tools/pointtracertool/PointTracerToolMenuHandler.h"
#include "toolchain/tools/pointtracertool/PointTracerToolScene.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
constexpr int kPrimary = 1;
constexpr int kTrigger = Qe::VR::IController::Trigger;
constexpr int kTouchpad = Qe::VR::IController::Touchpad;
constexpr int kBlue = 5;
const glm::vec3 kHand(0.137f, 1.262f, -0.418f);

using VeTest::Action;

class PointTracerToolSession : public testing::TestWithParam<VeTest::SessionProjects>
{
protected:
    void SetUp() override
    {
        VeTest::ToolSessionOptions options = VeTest::WithProjects(GetParam());
        options.frames = 10;
        m_session = std::make_unique<VeTest::ToolSession>(options);
        if (!m_session->Ready())
            return;
        m_session->SelectTool("PointTracerTool");
    }
    VeTest::ToolSession& S() { return *m_session; }
    PointTracerLogic& Logic() { return *S().Find<PointTracerLogic>(kPrimary); }
    PointTracerToolScene& Scene() { return *S().Find<PointTracerToolScene>(kPrimary); }
    PointTracerToolMenuHandler& Menu() { return *S().Find<PointTracerToolMenuHandler>(kPrimary); }
    // The traces are the room project's, whichever project is current.
    VoxelProject& Room() { return *S().Project(); }
    PointTraceManager& Traces() { return *Room().GetPointTraceManager(); }
    glm::vec3 TipInRoom()
    {
        return Room().GetTransformation()->WorldToLocal(S().ExpectedTip(kPrimary));
    }
    bool ShowFrame(int frame)
    {
        Room().LoadFrame(frame, true);
        for (int i = 0; i < 400; ++i)
        {
            if (Room().GetCurrentFrameId() == frame && !Room().IsBusy())
                return true;
            S().Frames(1);
        }
        return false;
    }
    void ReleaseTrigger()
    {
        S().Press(kPrimary, kTrigger);
        S().Release(kPrimary, kTrigger);
    }

    std::unique_ptr<VeTest::ToolSession> m_session;
};
} // namespace

TEST_P(PointTracerToolSession, ReleasesRecordMoveAndEraseTracePoints)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_EQ(Room().GetFrameCount(), 10);
    EXPECT_FALSE(Logic().IsDisabled());
    Menu().OnEvent(Action("select_tracer_color", std::to_string(kBlue)));
    ASSERT_EQ(Scene().GetColor(), kBlue);
    ASSERT_TRUE(ShowFrame(4));

    S().Pose(kPrimary, kHand);
    const glm::vec3 first = TipInRoom();
    ReleaseTrigger();
    PointTraceManager::Position at = Traces().GetPositionAtFrame(kBlue, 4);
    ASSERT_TRUE(at.first);
    EXPECT_LT(glm::distance(at.second, first), 1e-3f);
    EXPECT_EQ(Traces().GetTraces()[kBlue].name, "Blue");
    EXPECT_EQ(Traces().GetTraces()[kBlue].pointMap.size(), 1u);
    // A second release at the same frame moves the point.
    S().Pose(kPrimary, kHand + glm::vec3(0.05f, 0.0f, 0.0f));
    const glm::vec3 second = TipInRoom();
    ReleaseTrigger();
    at = Traces().GetPositionAtFrame(kBlue, 4);
    EXPECT_LT(glm::distance(at.second, second), 1e-3f);
    EXPECT_EQ(Traces().GetTraces()[kBlue].pointMap.size(), 1u);

    // Bad colours are ignored with a warning.
    for (const char* bad : {"7", "-1", "blue", ""})
    {
        S().Log().Clear();
        Menu().OnEvent(Action("select_tracer_color", bad));
        EXPECT_EQ(Scene().GetColor(), kBlue) << bad;
        EXPECT_TRUE(S().Log().Contains("is ignored")) << bad;
    }

    // The eraser removes the recorded point within 1 cm of room space only.
    Logic().ToggleEraser();
    ASSERT_EQ(Scene().GetColor(), PointTracerToolScene::kEraser);
    S().Pose(kPrimary, kHand + glm::vec3(0.05f, 0.0f, 0.02f));
    ReleaseTrigger();
    EXPECT_TRUE(Traces().GetPositionAtFrame(kBlue, 4).first) << "2 cm away";
    S().Pose(kPrimary, kHand + glm::vec3(0.05f, 0.0f, 0.005f));
    ReleaseTrigger();
    EXPECT_TRUE(Traces().GetTraces()[kBlue].pointMap.empty()) << "0.5 cm away";
    // Leaving the eraser returns to the colour before it.
    Logic().ToggleEraser();
    EXPECT_EQ(Scene().GetColor(), kBlue);
}

TEST_P(PointTracerToolSession, ALightTriggerDrawsGuidesAndTheWheelStepsByThePlaybackRate)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    // Points of frames 2 and 6 around frame 4.
    Traces().InsertPoint(0, 2, glm::vec3(1.0f));
    Traces().InsertPoint(0, 6, glm::vec3(-1.0f));
    ASSERT_TRUE(ShowFrame(4));
    S().Axis(kPrimary, glm::vec2(0.5f, 0.0f), 1);
    S().Frames(2);
    EXPECT_TRUE(Logic().DrewGuides());
    S().Axis(kPrimary, glm::vec2(0.0f, 0.0f), 1);
    S().Frames(2);
    EXPECT_FALSE(Logic().DrewGuides());

    // At 3 Hz on ten frames a turn a little over 45 degrees counter-clockwise goes back from
    // frame 1 by three frames, wrapping to frame 8.
    int hz = 0;
    while (hz < Room().GetFrameHzIndexEnd() &&
           (Room().SetFrameHzIndex(hz, false), Room().GetFrameHzValue() != 3.0f))
        ++hz;
    ASSERT_FLOAT_EQ(Room().GetFrameHzValue(), 3.0f);
    ASSERT_TRUE(ShowFrame(1));
    S().Frames(4);
    ASSERT_EQ(Scene().GetTargetFrame(), 1);
    const auto at = [](float degrees)
    {
        const float r = glm::radians(degrees);
        return glm::vec2(0.8f * std::cos(r), 0.8f * std::sin(r));
    };
    S().Axis(kPrimary, at(0.0f));
    S().Touch(kPrimary, kTouchpad);
    for (float angle = 4.6f; angle <= 46.01f; angle += 4.6f)
    {
        S().Axis(kPrimary, at(angle));
        S().Frames(1);
    }
    S().Untouch(kPrimary, kTouchpad);
    EXPECT_EQ(Scene().GetTargetFrame(), 8);
    ASSERT_TRUE(
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                if (Room().GetCurrentFrameId() == 8)
                    return true;
                S().Frames(1);
            }
            return false;
        }());
}

// The picture is taken once, with one project.
class PointTracerToolPicture : public PointTracerToolSession
{
};

TEST_P(PointTracerToolPicture, TheGuideIsDashedInTwoCentimetreSteps)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    // The frame-2 point 20 cm to the tip's left (room x), frame 4 shown: one guide from the
    // point to the tip, dashes of 2 cm from the point on.
    S().Pose(kPrimary, kHand);
    const glm::vec3 tip = S().ExpectedTip(kPrimary);
    const glm::vec3 from = tip - glm::vec3(0.2f, 0.0f, 0.0f);
    Traces().InsertPoint(0, 2, Room().GetTransformation()->WorldToLocal(from));
    ASSERT_TRUE(ShowFrame(4));
    // The camera 12 cm in front of the guide's first 8 cm, away from the hand.
    const glm::vec3 middle = from + glm::vec3(0.04f, 0.0f, 0.0f);
    const glm::vec3 toward =
        glm::normalize(glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f)));
    S().LookAt(S().ToTracking(middle + 0.12f * toward), S().ToTracking(middle));
    const glm::ivec2 size(320, 240);
    const auto take = [&](float pull, const char* name)
    {
        S().Axis(kPrimary, glm::vec2(pull, 0.0f), 1);
        S().Frames(1);
        // A frame's tool geometry is drawn and emptied with it: the update runs once more
        // between frames, so that the picture draws what a frame would.
        Logic().Update(0.0f);
        return S().Picture(size, name);
    };
    const Raster plain = take(0.0f, "tracer-no-guide");
    const Raster guided = take(0.5f, "tracer-guide");
    EXPECT_TRUE(Logic().DrewGuides());
    S().Axis(kPrimary, glm::vec2(0.0f, 0.0f), 1);
    ASSERT_TRUE(plain.Valid() && guided.Valid());
    // How much the guide changes the picture around a point of it (the strongest of the
    // pixels within 1 of where the point shows).
    const auto change = [&](const glm::vec3& world)
    {
        const glm::vec3 at = S().PicturePixel(world, size);
        int best = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const int x = std::clamp(int(at.x) + dx, 0, size.x - 1);
                const int y = std::clamp(int(at.y) + dy, 0, size.y - 1);
                const uint8_t* a = plain.GetScanLinePtr(y, 0, false) + 3 * size_t(x);
                const uint8_t* b = guided.GetScanLinePtr(y, 0, false) + 3 * size_t(x);
                best = std::max(
                    {best, std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
            }
        return best;
    };
    // The middles of the first two dashes show the guide, the middles of the gaps do not.
    for (float cm : {1.0f, 5.0f})
        EXPECT_GT(change(from + glm::vec3(0.01f * cm, 0.0f, 0.0f)), 12) << cm << " cm, a dash";
    for (float cm : {3.0f, 7.0f})
        EXPECT_LE(change(from + glm::vec3(0.01f * cm, 0.0f, 0.0f)), 3) << cm << " cm, a gap";
}

INSTANTIATE_TEST_SUITE_P(OneProject, PointTracerToolPicture, testing::Values(VeTest::kOneProject),
                         VeTest::SessionProjectsName);
INSTANTIATE_TEST_SUITE_P(Projects, PointTracerToolSession, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);
