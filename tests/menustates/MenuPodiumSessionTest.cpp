// The viewer podium as a headset viewer of a narration reaches it: simulated controllers
// through the real engine, the right hand's ray and trigger on the podium's controls.
#include "datalibraries/narration/NarrationLibrary.h"
#include "menustates/MenuStateMachine.h"
#include "narration/NarrationPlayer.h"
#include "narration/NarrationTestRig.h"
#include "qeframework/qegui/GuiElement.h"
#include "support/ToolSession.h"
#include "support/ToolSessionPointing.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kPodiumRightHand = 1;
} // namespace

TEST(PodiumSession, DuringPlaybackTheRightRayPausesAndHoversTheSeekBar)
{
    VeTest::ToolSession session;
    VE_SKIP_UNLESS_SESSION_READY(session);
    session.SelectTool("transformTool");
    Core& core = session.GetCore();
    MenuStateMachine* menus = core.GetMenuStateMachine();
    VirtualDisplay* display = core.GetVirtualDisplay();
    NarrationPlayer* player = core.GetNarrationPlayer();
    ASSERT_FALSE(core.GetNarrationLibrary()
                     ->CreateNarrationFile(NarrationRig::SecondsNarration(90), "Ninety")
                     .empty());
    ASSERT_TRUE(player->Play("Ninety"));
    session.Frames(3);
    ASSERT_EQ(player->GetState(), NarrationPlayer::Playing);
    GuiElement* podium = menus->GetViewerPodiumRoot();
    ASSERT_NE(podium, nullptr);

    GuiElement* playPause = podium->FindChild("PlayPauseButton");
    ASSERT_NE(playPause, nullptr);
    session.AimAt(kPodiumRightHand, VeTest::ElementPoint(session, VirtualDisplay::kViewerPodium,
                                                         *podium, *playPause));
    ASSERT_EQ(display->GetIntersection(session.Controller(kPodiumRightHand)).view,
              VirtualDisplay::kViewerPodium);
    session.Click(kPodiumRightHand, Qe::VR::IController::Trigger);
    session.Frames(1);
    EXPECT_EQ(player->GetState(), NarrationPlayer::Paused);

    GuiElement* seek = podium->FindChild("seek_bar");
    ASSERT_NE(seek, nullptr);
    EXPECT_FALSE(menus->IsSeekHovered());
    session.AimAt(kPodiumRightHand,
                  VeTest::ElementPoint(session, VirtualDisplay::kViewerPodium, *podium, *seek));
    session.Frames(2);
    EXPECT_TRUE(menus->IsSeekHovered()) << "the hovered moment's preview is shown";
    player->StopPlaying();
    session.Frames(1);
}
