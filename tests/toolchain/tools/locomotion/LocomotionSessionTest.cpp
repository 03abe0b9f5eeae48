// Moving the user in the engine with simulated hands: snap turns by thumbstick and by a touch
// pad swipe that pivot about the head, the teleport aim that lands the head above where the
// pointing line meets the floor, snaps to chairs and refuses the outside of the walking area,
// its dashed path and cross seen in a picture where the camera projects them, and free flight at
// the head-to-hand distance per second; with one project, an attached bound one and the attached
// one current. Frame times are set through the window library's clock, so that holds and swipes
// last what the test says.
#include "support/ToolSession.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "projects/BaseProject.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qescene/SceneNode.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "toolchain/tools/locomotion/SwipeControlComponent.h"
#include "toolchain/tools/locomotion/SwipeMovers.h"
#include "toolchain/tools/locomotion/TeleportComponent.h"
#include "vrroom/RoomManager.h"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
constexpr int kGrip = Qe::VR::IController::Grip;
constexpr int kTouchpad = Qe::VR::IController::Touchpad;
const glm::vec3 kHand(0.2f, 1.1f, -0.3f);

// The controller turned about the tracking space's x axis: -60 degrees points down and
// forward, +90 straight up.
glm::mat4 Tilt(float degrees)
{
    return glm::rotate(glm::mat4(1.0f), glm::radians(degrees), glm::vec3(1.0f, 0.0f, 0.0f));
}

class LocomotionSession : public testing::TestWithParam<VeTest::SessionProjects>
{
protected:
    void SetUp() override
    {
        m_session = std::make_unique<VeTest::ToolSession>(VeTest::WithProjects(GetParam()));
        if (!m_session->Ready())
            return;
        // These cases set each frame's length themselves.
        m_session->SetFrameSeconds(0.0);
        m_session->SelectTool("transformTool");
        m_clock = glfwGetTime();
    }
    // The session puts back the settings a test changed.
    void TearDown() override { m_session.reset(); }
    VeTest::ToolSession& S() { return *m_session; }
    Qe::VRWorldTransform& World() { return *S().GetCore().GetVRWorldTransform(); }
    SwipeControlComponent* Swipe() { return S().Find<SwipeControlComponent>(kPrimary); }
    TeleportComponent* Teleport() { return S().Find<TeleportComponent>(kPrimary); }

    // The next frame (or the frame the call runs) lasts `seconds`.
    void Advance(double seconds)
    {
        m_clock += seconds;
        glfwSetTime(m_clock);
    }
    void Tick(double seconds, int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
        {
            Advance(seconds);
            S().Frames(1);
        }
    }
    void UseThumbsticks()
    {
        S().Runtime().devices[VeTest::ToolSession::kHeadset].manufacturer = "Oculus";
        Tick(0.01);
    }
    // Frames until the world transform has finished its animations.
    void Settle()
    {
        for (int i = 0;
             i < 600 && (World().IsAnimatingRotation() || World().IsAnimatingTranslation()); ++i)
            Tick(0.02);
        ASSERT_FALSE(World().IsAnimatingRotation() || World().IsAnimatingTranslation());
    }
    // Where the controller's pointing line meets the floor z = 0, computed here.
    glm::vec3 FloorPoint()
    {
        const Qe::VR::IControllerPtr c = S().Controller(kPrimary);
        const glm::vec3 start = World().TransformPoint(c->GetPosition());
        const glm::vec3 direction = -glm::vec3(
            (World().GetRotationMatrix() * glm::mat4(glm::mat3(c->GetOrientation())))[2]);
        return start - start.z / direction.z * direction;
    }

    // Moves the user over the floor so that the aim lands on the point: the room's chairs
    // stand where the seating puts them.
    void LandAt(const glm::vec3& point)
    {
        const glm::vec3 floor = FloorPoint();
        World().SetTranslation(World().GetTranslation() +
                               glm::vec3(point.x - floor.x, point.y - floor.y, 0.0f));
    }
    // Two chairs face to face at (0, -1) and (0, 1); the first of them.
    glm::mat4 FaceToFaceChair()
    {
        RoomManager& room = *S().GetCore().GetRoom();
        room.SetTableSeating(3);
        Tick(0.01);
        return room.GetChairTransforms().front();
    }

    std::unique_ptr<VeTest::ToolSession> m_session;
    double m_clock = 0.0;
};
} // namespace

TEST_P(LocomotionSession, ASideStickTurnsOnceAboutTheHead)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    UseThumbsticks();
    ASSERT_NE(Swipe(), nullptr);
    ASSERT_TRUE(Swipe()->UsesThumbstick());
    const float angle = World().GetRotation();
    const glm::vec3 head = World().GetTrackedWorldPosition();
    S().Axis(kPrimary, glm::vec2(0.9f, 0.0f));
    Tick(0.01, 3);
    EXPECT_FLOAT_EQ(World().GetRotation(), angle) << "the turn waits for the stick to come back";
    S().Axis(kPrimary, glm::vec2(0.5f, 0.0f));
    Tick(0.01);
    Settle();
    EXPECT_NEAR(World().GetRotation(), angle - glm::quarter_pi<float>(), 1e-4f);
    EXPECT_NEAR(glm::distance(World().GetTrackedWorldPosition(), head), 0.0f, 1e-4f);
    S().Axis(kPrimary, glm::vec2(0.0f));
    Tick(0.01, 3);
    EXPECT_NEAR(World().GetRotation(), angle - glm::quarter_pi<float>(), 1e-4f) << "one turn";
}

TEST_P(LocomotionSession, AfterACancelTheStickWaitsForTheCentre)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    UseThumbsticks();
    S().Pose(kPrimary, kHand, Tilt(-60.0f));
    const float angle = World().GetRotation();
    S().Axis(kPrimary, glm::vec2(0.0f, 0.9f));
    Swipe()->CancelMovement();
    Advance(0.01);
    S().Press(kPrimary, kGrip);
    Tick(0.05, 3);
    EXPECT_FALSE(Teleport()->IsAiming()) << "a stick held through a cancel starts no aim";
    S().Axis(kPrimary, glm::vec2(0.9f, 0.0f));
    Tick(0.01, 2);
    S().Axis(kPrimary, glm::vec2(0.5f, 0.0f));
    Tick(0.01, 2);
    Settle();
    EXPECT_FLOAT_EQ(World().GetRotation(), angle) << "nor a turn";
    // Once inside the centre, the stick works again.
    S().Axis(kPrimary, glm::vec2(0.0f));
    Tick(0.01);
    S().Axis(kPrimary, glm::vec2(0.0f, 0.9f));
    Tick(0.05);
    EXPECT_TRUE(Teleport()->IsAiming());
    Teleport()->Cancel();
    S().Axis(kPrimary, glm::vec2(0.0f));
    Advance(0.01);
    S().Release(kPrimary, kGrip);
}

TEST_P(LocomotionSession, GripAndStickForwardTeleportAfterALongEnoughHold)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    UseThumbsticks();
    ASSERT_NE(Teleport(), nullptr);
    S().Pose(kPrimary, kHand, Tilt(-60.0f));
    Advance(0.01);
    S().Press(kPrimary, kGrip);

    // 50 ms: released before the minimum hold, nothing moves.
    const glm::vec3 translation = World().GetTranslation();
    S().Axis(kPrimary, glm::vec2(0.0f, 0.9f));
    Tick(0.025, 2);
    EXPECT_TRUE(Teleport()->IsAiming());
    S().Axis(kPrimary, glm::vec2(0.0f));
    Tick(0.01);
    EXPECT_FALSE(Teleport()->IsAiming());
    Tick(0.05, 4);
    EXPECT_NEAR(glm::distance(World().GetTranslation(), translation), 0.0f, 1e-6f);

    // 150 ms: the head ends above where the pointing line meets the floor, at its height.
    S().Axis(kPrimary, glm::vec2(0.0f, 0.9f));
    Tick(0.05, 3);
    const glm::vec3 landing = FloorPoint();
    EXPECT_NEAR(glm::distance(Teleport()->GetTarget(), landing), 0.0f, 1e-4f);
    EXPECT_TRUE(Teleport()->IsTargetValid());
    const glm::vec3 head = World().GetTrackedWorldPosition();
    S().Axis(kPrimary, glm::vec2(0.0f));
    Tick(0.01);
    EXPECT_TRUE(Teleport()->IsPending());
    Tick(0.06, 2);
    Settle();
    const glm::vec3 moved = World().GetTrackedWorldPosition();
    EXPECT_NEAR(moved.x, landing.x, 1e-4f);
    EXPECT_NEAR(moved.y, landing.y, 1e-4f);
    EXPECT_NEAR(moved.z, head.z, 1e-4f);
    S().Release(kPrimary, kGrip);
}

TEST_P(LocomotionSession, AQuickPadSwipeTurnsRightAndASlowTapDoesNot)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    Tick(0.01);
    ASSERT_NE(Swipe(), nullptr);
    ASSERT_FALSE(Swipe()->UsesThumbstick());
    struct Case
    {
        const char* name;
        glm::vec2 from;
        glm::vec2 to;
        double seconds;
        bool turns;
    };
    const Case cases[] = {
        {"a 0.2 s swipe to the right", {-0.5f, 0.0f}, {0.5f, 0.1f}, 0.2, true},
        {"a 0.5 s tap", {-0.5f, 0.0f}, {0.5f, 0.1f}, 0.5, false},
        {"a short swipe", {-0.15f, 0.0f}, {0.15f, 0.0f}, 0.2, false},
        {"a diagonal swipe", {-0.4f, -0.4f}, {0.4f, 0.4f}, 0.2, false},
    };
    for (const Case& c : cases)
    {
        const float angle = World().GetRotation();
        S().Axis(kPrimary, c.from);
        Advance(0.01);
        S().Touch(kPrimary, kTouchpad);
        S().Axis(kPrimary, c.to);
        Tick((c.seconds - 0.02) / 2.0, 2);
        Advance(0.01);
        S().Untouch(kPrimary, kTouchpad);
        Settle();
        EXPECT_NEAR(World().GetRotation(), c.turns ? angle - glm::quarter_pi<float>() : angle,
                    1e-4f)
            << c.name;
    }
}

TEST_P(LocomotionSession, TheAimSnapsToChairsAndColoursWhatItCannotReach)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    RoomManager& room = *S().GetCore().GetRoom();
    S().Pose(kPrimary, kHand, Tilt(-60.0f));
    Advance(0.01);
    S().Press(kPrimary, kGrip);
    Advance(0.01);
    S().Press(kPrimary, kTouchpad);
    ASSERT_TRUE(Teleport()->IsAiming());
    Tick(0.01);
    const glm::ivec3 green(40, 200, 90);
    const glm::ivec3 accent(38, 132, 255);
    struct Case
    {
        const char* name;
        float chairOffset;
        bool onChair;
    };
    const glm::vec3 chair(FaceToFaceChair()[3]);
    for (const Case& c :
         {Case{"0.39 from a chair", 0.39f, true}, Case{"0.41 from it", 0.41f, false}})
    {
        LandAt(chair - glm::vec3(c.chairOffset, 0.0f, 0.0f));
        Tick(0.01, 2);
        EXPECT_EQ(Teleport()->IsOnChair(), c.onChair) << c.name;
        EXPECT_TRUE(Teleport()->IsTargetValid()) << c.name;
        EXPECT_EQ(Teleport()->GetArc().m_color, c.onChair ? green : accent) << c.name;
    }
    // Outside the walking area (3 m square around the middle) the aim is refused and dark
    // red.
    room.SetTableSeating(1);
    room.SetChairCount(0);
    LandAt(glm::vec3(1.6f, 0.0f, 0.0f));
    Tick(0.01, 2);
    EXPECT_FALSE(Teleport()->IsTargetValid());
    EXPECT_EQ(Teleport()->GetArc().m_color, glm::ivec3(100, 10, 10));
    // Pointing straight up darkens to (0, 50, 0) whatever the validity.
    S().Pose(kPrimary, kHand, Tilt(90.0f));
    Tick(0.01, 2);
    EXPECT_EQ(Teleport()->GetArc().m_color, glm::ivec3(0, 50, 0));
    // Inside the area again, far from every chair: a valid landing on the floor.
    S().Pose(kPrimary, kHand, Tilt(-60.0f));
    room.SetTableSeating(3);
    LandAt(glm::vec3(1.0f, 0.0f, 0.0f));
    Tick(0.01, 2);
    EXPECT_FALSE(Teleport()->IsOnChair());
    EXPECT_TRUE(Teleport()->IsTargetValid());
    Advance(0.01);
    S().Release(kPrimary, kTouchpad);
    Advance(0.01);
    S().Release(kPrimary, kGrip);
}

// Distance of a point from the segment a-b, in the picture's plane.
float SegmentDistance(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b)
{
    const glm::vec2 ab = b - a;
    const float t =
        glm::clamp(glm::dot(p - a, ab) / std::max(glm::dot(ab, ab), 1e-12f), 0.0f, 1.0f);
    return glm::distance(p, a + t * ab);
}

TEST_P(LocomotionSession, ThePictureShowsTheArcAndTheCrossWhereTheyProject)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ConfigManager::SetBoolVariable("showBoundingBox", false);
    S().Pose(kPrimary, kHand, Tilt(-60.0f));
    Advance(0.01);
    S().Press(kPrimary, kGrip);
    Advance(0.01);
    S().Press(kPrimary, kTouchpad);
    ASSERT_TRUE(Teleport()->IsAiming());
    Tick(0.01);
    // A chair under the landing point: path and cross turn green, apart from the walking
    // area's blue outline and grid.
    LandAt(glm::vec3(FaceToFaceChair()[3]));
    // The chair model drawn collapsed to its origin, so that the cross on the floor below it
    // is seen.
    SceneNode* chairModel = S().GetCore().GetRoom()->GetChair();
    ASSERT_TRUE(chairModel);
    for (const auto& part : chairModel->m_children)
        for (const auto& piece : part->m_children)
            for (glm::mat4& local : piece->m_localMatrices)
                local = glm::scale(glm::mat4(1.0f), glm::vec3(0.0f));
    Tick(0.01);
    ASSERT_TRUE(Teleport()->IsOnChair());
    const TeleportArc arc = Teleport()->GetArc();
    const glm::vec3 start = arc.m_start;
    const glm::vec3 target = Teleport()->GetTarget();
    // The headset looks from the side at the middle of the path.
    const glm::vec3 middle = (start + target) * 0.5f;
    S().LookAt(S().ToTracking(middle) + glm::vec3(1.2f, 0.5f, 0.9f), S().ToTracking(middle));
    const glm::ivec2 size(160, 120);
    const Raster before = S().Picture(size, "before");
    // The path and the cross are drawn by the frame's aim: queued again for the picture, the
    // dashes starting at the hand.
    TeleportArc::SetPhase(0.0f);
    Teleport()->Update(0.0f);
    const Raster after = S().Picture(size, "after");
    ASSERT_TRUE(before.Valid() && after.Valid());
    ASSERT_EQ(before.GetDataSize(), after.GetDataSize());

    const auto pixel = [&](const glm::vec3& world)
    {
        const glm::vec3 p = S().PicturePixel(world, size);
        EXPECT_GT(p.z, 0.0f);
        return glm::vec2(p);
    };
    // Dashes as long as the gaps between them, 0.18 each along the path from the hand, as far
    // as a dash ends above the floor.
    const float dash = TeleportArc::kSpeed * TeleportArc::kDash;
    const glm::vec3 along = glm::normalize(target - start);
    const float length = glm::distance(start, target);
    std::vector<std::array<glm::vec2, 2>> dashes;
    std::vector<glm::vec2> gaps;
    for (float from = 0.0f; from + dash <= length; from += 2.0f * dash)
    {
        dashes.push_back({pixel(start + from * along), pixel(start + (from + dash) * along)});
        if (from + 2.0f * dash <= length)
            gaps.push_back(pixel(start + (from + 1.5f * dash) * along));
    }
    ASSERT_GE(dashes.size(), 3u);
    const glm::vec3 lift(0.0f, 0.0f, 0.05f);
    const std::array<glm::vec2, 2> bars[2] = {
        {pixel(target + glm::vec3(0.2f, 0.2f, 0.0f) + lift),
         pixel(target + glm::vec3(-0.2f, -0.2f, 0.0f) + lift)},
        {pixel(target + glm::vec3(0.2f, -0.2f, 0.0f) + lift),
         pixel(target + glm::vec3(-0.2f, 0.2f, 0.0f) + lift)}};
    // The bars' half width in pixels at the landing point, and a pixel's slack.
    const float bar = 0.05f / S().PicturePixel(target, size).z * float(size.y) / 1.0472f + 1.5f;

    const size_t channels = after.GetDataSize() / (size_t(size.x) * size_t(size.y));
    std::vector<glm::vec2> green;
    int stray = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
        {
            const size_t at = (size_t(y) * size_t(size.x) + size_t(x)) * channels;
            const uint8_t* now = after.GetData() + at;
            const uint8_t* was = before.GetData() + at;
            int change = 0;
            for (int c = 0; c < 3; ++c)
                change = std::max(change, std::abs(int(now[c]) - int(was[c])));
            if (change <= 30 || int(now[1]) < int(now[0]) + 40 || int(now[1]) < int(now[2]) + 40)
                continue;
            const glm::vec2 p(float(x) + 0.5f, float(y) + 0.5f);
            green.push_back(p);
            float nearest = std::min(SegmentDistance(p, bars[0][0], bars[0][1]) / bar,
                                     SegmentDistance(p, bars[1][0], bars[1][1]) / bar);
            for (const std::array<glm::vec2, 2>& d : dashes)
                nearest = std::min(nearest, SegmentDistance(p, d[0], d[1]) / 2.5f);
            stray += nearest > 1.0f;
        }
    ASSERT_GE(green.size(), 20u) << "path and cross are seen";
    EXPECT_EQ(stray, 0) << "green only on the projected dashes and cross";
    const auto seenNear = [&](const glm::vec2& q, float radius)
    {
        return std::any_of(green.begin(), green.end(),
                           [&](const glm::vec2& p) { return glm::distance(p, q) <= radius; });
    };
    for (size_t i = 0; i < dashes.size(); ++i)
        for (float t : {0.2f, 0.5f, 0.8f})
            EXPECT_TRUE(seenNear(glm::mix(dashes[i][0], dashes[i][1], t), 2.0f))
                << "dash " << i << " at " << t;
    // Between the dashes (away from the cross) the picture stays as it was.
    for (size_t i = 0; i < gaps.size(); ++i)
    {
        if (glm::distance(gaps[i], pixel(target)) > 3.0f * bar)
        {
            EXPECT_FALSE(seenNear(gaps[i], 1.0f)) << "gap " << i;
        }
    }
    for (int b = 0; b < 2; ++b)
        for (float t = 0.05f; t < 1.0f; t += 0.15f)
            EXPECT_TRUE(seenNear(glm::mix(bars[b][0], bars[b][1], t), bar))
                << "bar " << b << " at " << t;
    Advance(0.01);
    S().Release(kPrimary, kTouchpad);
    Advance(0.01);
    S().Release(kPrimary, kGrip);
}

TEST_P(LocomotionSession, FlightReachesTheHeadToHandDistancePerSecondOverTwoSeconds)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ConfigManager::SetBoolVariable("primaryFreeFly", true);
    UseThumbsticks();
    // The hand 0.6 from the head (both at eye height), pointing straight up.
    S().Pose(kPrimary, glm::vec3(0.6f, 1.6f, 0.0f), Tilt(90.0f));
    Advance(0.01);
    S().Press(kPrimary, kGrip);
    S().Axis(kPrimary, glm::vec2(0.0f, 0.9f));
    Tick(0.09);
    auto* mover = dynamic_cast<ThumbstickMover*>(Swipe()->GetActiveMover());
    ASSERT_NE(mover, nullptr);
    ASSERT_TRUE(mover->IsFlying());
    Tick(0.1, 9);
    const glm::vec3 before = World().GetTranslation();
    const float rampBefore = mover->GetFlightRamp();
    Tick(0.01);
    const float ramp = mover->GetFlightRamp();
    EXPECT_NEAR(ramp, 1.0f, 1e-3f);
    // Per second of the frame as the engine measured it, which the ramp counts: the clock as
    // set plus the real time until the engine reads it, so a test preempted there would
    // otherwise miss the tolerance. Halfway up the ramp, half the distance per second.
    const float seconds = ramp - rampBefore;
    ASSERT_GT(seconds, 0.0f);
    EXPECT_NEAR(glm::distance(World().GetTranslation(), before) / seconds, 0.3f * ramp, 0.005f);
    S().Axis(kPrimary, glm::vec2(0.0f));
    Tick(0.01);
    EXPECT_FALSE(mover->IsFlying());
    Advance(0.01);
    S().Release(kPrimary, kGrip);
}

TEST_P(LocomotionSession, InMirrorModeTheAimLandsOnChairsOnlyAndPlacesTheProjects)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    RoomManager& room = *S().GetCore().GetRoom();
    S().GetCore().GetWorldState()->Set<bool>(StateSync::WorldStateBlock::IsMirrorModeEnabled, true);
    S().Pose(kPrimary, kHand, Tilt(-60.0f));
    Advance(0.01);
    S().Press(kPrimary, kGrip);
    Advance(0.01);
    S().Press(kPrimary, kTouchpad);
    ASSERT_TRUE(Teleport()->IsAiming()) << "the aim starts in mirror mode";
    Tick(0.01);
    EXPECT_FALSE(Teleport()->IsTargetValid()) << "the floor is refused";
    EXPECT_EQ(Teleport()->GetArc().m_color, glm::ivec3(100, 10, 10));

    const glm::mat4 chair = FaceToFaceChair();
    std::vector<BaseProject*> placed{S().GetCore().GetProject()};
    if (S().Attached())
        placed.push_back(S().GetCore().GetAttachedProject());
    std::vector<glm::vec3> before;
    for (BaseProject* project : placed)
    {
        ASSERT_TRUE(project);
        before.push_back(project->GetTransformation()->GetPosition());
    }
    LandAt(glm::vec3(chair[3]) - glm::vec3(0.2f, 0.0f, 0.0f));
    Tick(0.05, 3);
    ASSERT_TRUE(Teleport()->IsOnChair());
    EXPECT_TRUE(Teleport()->IsTargetValid());
    Advance(0.01);
    S().Release(kPrimary, kTouchpad);
    Tick(0.06, 2);
    Settle();
    // The landing chose one of the room's chairs and placed the projects before it.
    const std::vector<glm::mat4> chairs = room.GetChairTransforms();
    EXPECT_TRUE(room.HasSelectedChair());
    EXPECT_NE(std::find(chairs.begin(), chairs.end(), room.GetSelectedChairTransform()),
              chairs.end());
    for (size_t i = 0; i < placed.size(); ++i)
        EXPECT_GT(glm::distance(placed[i]->GetTransformation()->GetPosition(), before[i]), 0.1f)
            << i;
    // (Where the head ends is the mirror layout's: it seats every participant itself.)
    // No turns in mirror mode.
    UseThumbsticks();
    const float angle = World().GetRotation();
    S().Axis(kPrimary, glm::vec2(0.9f, 0.0f));
    Tick(0.01, 2);
    S().Axis(kPrimary, glm::vec2(0.0f));
    Tick(0.01, 2);
    Settle();
    EXPECT_FLOAT_EQ(World().GetRotation(), angle);
    Advance(0.01);
    S().Release(kPrimary, kGrip);
    S().GetCore().GetWorldState()->Set<bool>(StateSync::WorldStateBlock::IsMirrorModeEnabled,
                                             false);
}

// Sticks and poses that are not numbers move nothing.
TEST_P(LocomotionSession, NonFiniteSticksMoveNothing)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    UseThumbsticks();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float angle = World().GetRotation();
    const glm::vec3 translation = World().GetTranslation();
    for (const glm::vec2& stick : {glm::vec2(nan, 0.0f), glm::vec2(0.0f, nan), glm::vec2(nan)})
    {
        S().Axis(kPrimary, stick);
        Tick(0.01, 3);
        S().Axis(kPrimary, glm::vec2(0.0f));
        Tick(0.01, 2);
    }
    Settle();
    EXPECT_FLOAT_EQ(World().GetRotation(), angle);
    EXPECT_EQ(World().GetTranslation(), translation);
}

TEST_P(LocomotionSession, TheFlightLineFadesFromItsStartToItsEnd)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    GeometryRenderer& renderer = *S().GetCore().GetGeometryRenderer();
    const size_t before = renderer.GetVertices().size();
    const glm::vec3 start(0.0f, 0.0f, 1.0f);
    const glm::vec3 end(0.0f, SwipeMover::kFlightLine, 1.0f);
    SwipeMover::SetDashPhase(0.0f);
    SwipeMover::DrawMarchingDashes(renderer, start, end, 0.005f, glm::ivec4(0, 255, 0, 255), 0.0f,
                                   true);
    const std::vector<GeometryRenderer::Vertex>& all = renderer.GetVertices();
    const std::vector<GeometryRenderer::Vertex> drawn(all.begin() + std::ptrdiff_t(before),
                                                      all.end());
    // Dashes of 0.03 every 0.06 from the start; the last one ends at the end.
    ASSERT_EQ(drawn.size(), 18u);
    EXPECT_EQ(drawn.front().position, start);
    EXPECT_EQ(drawn.front().GetColour(), glm::ivec4(0, 255, 0, 255));
    EXPECT_NEAR(glm::distance(drawn.back().position, end), 0.0f, 1e-6f);
    EXPECT_EQ(drawn.back().GetColour().a, 0);
    for (const GeometryRenderer::Vertex& v : drawn)
        EXPECT_EQ(v.GetColour().a,
                  int(255.0f * glm::distance(v.position, end) / SwipeMover::kFlightLine));
}

INSTANTIATE_TEST_SUITE_P(Projects, LocomotionSession, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);
