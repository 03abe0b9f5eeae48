// The tablet as a headset user meets it: the simulated right controller's pointer ray,
// through the tool chain and the application's adapter, presses the tablet's tab buttons and
// draws on its board, with a project open in the whole engine.
#include "support/ToolSession.h"

#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "virtualdisplay/Tablet.h"

#include <gtest/gtest.h>

namespace
{
constexpr int kRight = 1;
constexpr int kTrigger = Qe::VR::IController::Trigger;

// Places the tablet so that the right controller's pointer ray meets its screen 0.3 m
// ahead at the normalised position (u, v).
void PlaceUnderRay(VeTest::ToolSession& session, const glm::vec2& uv)
{
    Core& core = session.GetCore();
    const Qe::VR::IControllerPtr controller = session.Controller(kRight);
    ASSERT_NE(controller, nullptr);
    const Qe::VRWorldTransform& world = *core.GetVRWorldTransform();
    const glm::vec3 origin = world.TransformPoint(controller->GetTipPosition());
    const glm::vec3 direction =
        glm::normalize(-glm::vec3((world.GetRotationMatrix() * controller->GetPointerMatrix())[2]));
    // The screen's normal (the box's y) along the ray, its x level.
    const glm::vec3 up = std::abs(direction.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    const glm::vec3 x = glm::normalize(glm::cross(direction, up));
    const glm::vec3 z = glm::cross(x, direction);
    const float width = 0.46f - 0.045f, height = 0.3f;
    const float a = 0.0225f + (uv.x + 1.0f) / 2.0f * width;
    const float b = 0.01f + (uv.y + 1.0f) / 2.0f * height;
    const glm::vec3 hit = origin + 0.3f * direction;
    glm::mat4 placement(glm::vec4(x, 0.0f), glm::vec4(direction, 0.0f), glm::vec4(z, 0.0f),
                        glm::vec4(hit - a * x - b * z, 1.0f));
    core.GetTablet()->SetTransform(placement);
}

// Points at (u, v) and pulls the trigger there.
void ClickAt(VeTest::ToolSession& session, const glm::vec2& uv)
{
    PlaceUnderRay(session, uv);
    session.Frames(2);
    session.Press(kRight, kTrigger);
    session.Release(kRight, kTrigger);
}

size_t InkedPixels(const Raster& board)
{
    size_t inked = 0;
    const uint8_t* p = board.GetData();
    const glm::ivec3 size = board.GetSize();
    for (size_t i = 0; p && i < size_t(size.x) * size_t(size.y); ++i)
        if (p[4 * i] != Tablet::kClearValue || p[4 * i + 1] != Tablet::kClearValue)
            ++inked;
    return inked;
}
} // namespace

TEST(TabletRoad, TheRightRaySwitchesTabsAndDrawsOnTheBoard)
{
    VeTest::ToolSession session;
    if (!session.Ready())
        GTEST_SKIP() << session.SkipReason();
    ASSERT_NE(session.Current(), nullptr);
    Tablet* tablet = session.GetCore().GetTablet();
    tablet->SetOpen(true);
    ASSERT_EQ(tablet->GetCurrentTab(), 0);

    // The ray's hit as the adapter reports it: the right hand is hand 0.
    PlaceUnderRay(session, glm::vec2(0.0f));
    session.Frames(1);
    const MenuViewIntersection hit = tablet->GetIntersection(session.Controller(kRight));
    EXPECT_NEAR(hit.distance, 0.3f, 1e-3f);
    EXPECT_NEAR(hit.normalizedPosition.x, 0.0f, 1e-3f);
    EXPECT_NEAR(hit.normalizedPosition.y, 0.0f, 1e-3f);
    EXPECT_EQ(hit.id, 0);

    // The tab buttons lie along the top: whiteboard on the right.
    ClickAt(session, glm::vec2(0.66f, 0.88f));
    ASSERT_EQ(tablet->GetCurrentTab(), 2);

    // A press on the board, a sweep of the ray across it, a release: a stroke.
    PlaceUnderRay(session, glm::vec2(-0.4f, -0.3f));
    session.Frames(2);
    session.Press(kRight, kTrigger);
    for (int i = 1; i <= 4; ++i)
    {
        PlaceUnderRay(session, glm::vec2(-0.4f + 0.15f * float(i), -0.3f + 0.05f * float(i)));
        session.Frames(1);
    }
    session.Release(kRight, kTrigger);
    session.Frames(1);
    // Each frame on the board tab while open reads it back for the room TV.
    const size_t inked = InkedPixels(tablet->GetWhiteboardImage());
    EXPECT_GT(inked, 200u);

    // Back to the histogram by the left tab button; the board keeps its stroke.
    ClickAt(session, glm::vec2(-0.66f, 0.88f));
    EXPECT_EQ(tablet->GetCurrentTab(), 0);
    EXPECT_EQ(InkedPixels(tablet->GetWhiteboardImage()), inked);
    tablet->SetOpen(false);
}
