// The key-frame tool with an attached project, bound and current: a trigger release records
// one key frame whose camera is the controller, on the track of the main project's store
// (the attached project's holds none), which the main project reads back when both are
// closed and opened again.
#include "support/ToolSession.h"

#include "keyframes/ITrack.h"
#include "keyframes/KeyFrameManager.h"
#include "toolchain/tools/keyframetool/KeyFrameToolLogic.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace keyframetwoprojects
{
constexpr int kPrimary = 1;
constexpr int kTrack = KeyFrameToolLogic::kWorldStateTrack;

class KeyFrameToolTwoProjects : public VeTest::ProjectsSessionTest
{
};

TEST_P(KeyFrameToolTwoProjects, AKeyFrameGoesOnTheMainProjectsTrackAndComesBackWithIt)
{
    VeTest::ToolSession& session = S();
    VE_SKIP_UNLESS_SESSION_READY(session);
    ASSERT_EQ(session.Current(), ParamCurrent());
    session.SelectTool("KeyFrame Tool");
    auto* logic = session.Find<KeyFrameToolLogic>(kPrimary);
    ASSERT_NE(logic, nullptr);
    KeyFrameManager& keys = *session.GetCore().GetKeyFrameManager();
    keys.DeleteAllKeyFrames();
    keys.SetTime(1200, false);
    session.Pose(kPrimary, glm::vec3(0.15f, 1.25f, -0.35f));
    session.Press(kPrimary, Qe::VR::IController::Trigger);
    session.Release(kPrimary, Qe::VR::IController::Trigger);
    ASSERT_EQ(keys.GetKeyFrameTrack(kTrack)->GetKeyFrames(),
              (std::map<int32_t, int32_t>{{1200, 0}}));
    const Qe::VR::IControllerPtr controller = session.Controller(kPrimary);
    ASSERT_NE(controller, nullptr);
    const glm::mat4 pose = logic->ControllerWorldPose(*controller);
    const glm::mat4 head = keys.GetLastAddedCameraTransform();
    for (int c = 0; c < 4; ++c)
        EXPECT_LT(glm::distance(glm::vec4(head[c]), glm::vec4(pose[c])), 1e-5f) << c;
    std::string bytes;
    EXPECT_FALSE(session.Attached()->GetProjectFile().GetDBAccessor().GetRaw(
        "default::worldStateTrack", bytes))
        << "the attached project holds no track";

    session.CloseProjects();
    ASSERT_EQ(session.Project(), nullptr);
    session.Frames(2);
    EXPECT_TRUE(keys.GetKeyFrameTrack(kTrack)->GetKeyFrames().empty())
        << "the track went with the project";
    ASSERT_TRUE(session.OpenProjectFiles());
    ASSERT_EQ(session.Current(), ParamCurrent());
    EXPECT_EQ(keys.GetKeyFrameTrack(kTrack)->GetKeyFrames(),
              (std::map<int32_t, int32_t>{{1200, 0}}));
    keys.DeleteAllKeyFrames();
    session.Frames(1);
}

INSTANTIATE_TEST_SUITE_P(Projects, KeyFrameToolTwoProjects, VeTest::AttachedSessionProjects(),
                         VeTest::SessionProjectsName);
} // namespace keyframetwoprojects
