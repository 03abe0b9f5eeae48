// The podium in the whole engine with a simulated headset: its buttons are grabbed by the
// tool chain's object mover at the places the podium put them, "stateSwitch" switches the
// mode with the previews, and "toggleFastForward" held speeds the narration player up in
// every frame it is held.
#include "core/Core.h"
#include "narration/NarrationPlayer.h"
#include "studio/Podium.h"
#include "support/ToolSession.h"

#include <glm/gtc/matrix_inverse.hpp>
#include <gtest/gtest.h>

namespace
{
using VRButton = Qe::VR::IController::Button;

// Poses the hand so that its tip lies on the world point (the map from the runtime's
// position of the hand to its tip is affine: three steps along the axes give it).
void PlaceTipOn(VeTest::ToolSession& session, int hand, const glm::vec3& target)
{
    const uint32_t device = hand ? VeTest::ToolSession::kRight : VeTest::ToolSession::kLeft;
    const glm::vec3 start = glm::vec3(session.Runtime().devices[device].pose[3]);
    session.Pose(hand, start);
    const glm::vec3 origin = session.ExpectedTip(hand);
    glm::mat3 map(0.0f);
    for (int axis = 0; axis < 3; ++axis)
    {
        glm::vec3 step(0.0f);
        step[axis] = 0.1f;
        session.Pose(hand, start + step);
        map[axis] = (session.ExpectedTip(hand) - origin) / 0.1f;
    }
    session.Pose(hand, start + glm::inverse(map) * (target - origin));
}
} // namespace

TEST(PodiumSession, HandsPressTheButtonsWhereThePodiumPutsThem)
{
    VeTest::ToolSession session;
    if (!session.Ready())
        GTEST_SKIP() << session.SkipReason();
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
