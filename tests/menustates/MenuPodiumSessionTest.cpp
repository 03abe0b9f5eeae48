// The viewer podium as a headset viewer of a narration reaches it: simulated controllers
// through the real engine, the right hand's ray and trigger on the podium's controls.
#include "datalibraries/narration/NarrationLibrary.h"
#include "menustates/MenuStateMachine.h"
#include "narration/NarrationPlayer.h"
#include "narration/NarrationTestRig.h"
#include "qeframework/qegui/GuiElement.h"
#include "support/ToolSession.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kPodiumRightHand = 1;

// The world point of an element's centre on the podium's view.
glm::vec3 PodiumElementPoint(const VirtualDisplay& display, GuiElement* root, GuiElement* element)
{
    const glm::vec4 extent = root->GetParentRect();
    const glm::vec4 rect = element->GetRect();
    const glm::vec2 normalized(0.5f * (rect.x + rect.z) / extent.z,
                               0.5f * (rect.y + rect.w) / extent.y);
    const int32_t view = VirtualDisplay::kViewerPodium;
    const glm::mat4 model = display.GetViewModelMatrix(view);
    return glm::vec3(model * glm::vec4(normalized * display.GetViewHalfExtents(view), 0.0f, 1.0f));
}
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
    session.AimAt(kPodiumRightHand, PodiumElementPoint(*display, podium, playPause));
    ASSERT_EQ(display->GetIntersection(session.Controller(kPodiumRightHand)).view,
              VirtualDisplay::kViewerPodium);
    session.Click(kPodiumRightHand, Qe::VR::IController::Trigger);
    session.Frames(1);
    EXPECT_EQ(player->GetState(), NarrationPlayer::Paused);

    GuiElement* seek = podium->FindChild("seek_bar");
    ASSERT_NE(seek, nullptr);
    EXPECT_FALSE(menus->IsSeekHovered());
    session.AimAt(kPodiumRightHand, PodiumElementPoint(*display, podium, seek));
    session.Frames(2);
    EXPECT_TRUE(menus->IsSeekHovered()) << "the hovered moment's preview is shown";
    player->StopPlaying();
    session.Frames(1);
}
