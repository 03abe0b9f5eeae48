#include "qeframework/qevr/VRWorldTransform.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <limits>

using Qe::VRWorldTransform;

namespace
{
constexpr float kPi = 3.14159265358979f;

float Radians(float degrees)
{
    return degrees * kPi / 180.0f;
}

// Rotation about +Z written out, independent of glm's rotate.
glm::vec3 RotateZ(float angle, const glm::vec3& p)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

glm::mat4 RotationAboutZ(float angle)
{
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(RotateZ(angle, {1, 0, 0}), 0.0f);
    m[1] = glm::vec4(RotateZ(angle, {0, 1, 0}), 0.0f);
    return m;
}

void ExpectVecNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance,
                   const std::string& what = "")
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

void ExpectMatrixNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance,
                      const std::string& what = "")
{
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            EXPECT_NEAR(actual[c][r], expected[c][r], tolerance)
                << what << " [" << c << "][" << r << "]";
        }
    }
}

// Angles equal up to whole turns.
void ExpectAngleNear(float actual, float expected, float tolerance)
{
    EXPECT_NEAR(std::remainder(actual - expected, 2.0f * kPi), 0.0f, tolerance)
        << actual << " vs " << expected;
}
} // namespace

TEST(VRWorldTransform, StartsAsTheIdentity)
{
    VRWorldTransform world;
    const glm::mat4 identity(1.0f);
    EXPECT_EQ(world.GetRotationMatrix(), identity);
    EXPECT_EQ(world.GetInverseRotationMatrix(), identity);
    EXPECT_EQ(world.GetBaseMatrix(), identity);
    EXPECT_EQ(world.GetMatrix(), identity);
    EXPECT_EQ(world.GetRotation(), 0.0f);
    EXPECT_EQ(world.GetTranslation(), glm::vec3(0.0f));
    EXPECT_EQ(world.GetAnchorPoint(), glm::vec3(0.0f));
    EXPECT_FALSE(world.IsAnimatingTranslation());
    EXPECT_FALSE(world.IsAnimatingRotation());

    const glm::vec3 p(1.5f, -2.0f, 3.25f);
    EXPECT_EQ(world.TransformPoint(p), p);
    EXPECT_EQ(world.InverseTransformPoint(p), p);
    const glm::mat4 pose = glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(1, 0, 0));
    EXPECT_EQ(world.ApplyInverseRotation(pose), pose);
    EXPECT_EQ(world.TransformPose(pose, p), glm::translate(glm::mat4(1.0f), p) * pose);
}

TEST(VRWorldTransform, PointsArePlacedByRotationAboutZThenTranslation)
{
    struct Case
    {
        float degrees;
        glm::vec3 translation, point;
    };
    const Case cases[] = {
        {90.0f, {0, 0, 0}, {1, 0, 0}},         {90.0f, {10, 20, 30}, {1, 2, 3}},
        {-45.0f, {0.5f, 0, -1}, {2, 2, 1.7f}}, {180.0f, {-3, 4, 0}, {1, 1, 1}},
        {270.0f, {0, 0, 5}, {0, -2, 0}},       {1000.0f, {1e3f, -1e3f, 2}, {-7, 3, 0.25f}},
    };
    for (const auto& c : cases)
    {
        VRWorldTransform world;
        const float angle = Radians(c.degrees);
        world.SetRotation(angle);
        world.SetTranslation(c.translation);
        const float tolerance = 2e-6f * (1.0f + glm::length(c.translation));
        const std::string what = std::to_string(c.degrees);

        const glm::vec3 expected = RotateZ(angle, c.point) + c.translation;
        ExpectVecNear(world.TransformPoint(c.point), expected, tolerance * 4, what);
        ExpectVecNear(world.InverseTransformPoint(world.TransformPoint(c.point)), c.point,
                      tolerance * 8, what + " round trip");
        ExpectVecNear(world.InverseTransformPoint(c.point),
                      RotateZ(-angle, c.point - c.translation), tolerance * 4, what + " inverse");
        ExpectMatrixNear(world.GetRotationMatrix(), RotationAboutZ(angle), 1e-6f, what);
        ExpectMatrixNear(world.GetRotationMatrix() * world.GetInverseRotationMatrix(),
                         glm::mat4(1.0f), 1e-6f, what);
        EXPECT_EQ(world.GetRotation(), angle);
    }
}

TEST(VRWorldTransform, OnlyTheMatrixUsesTheBaseMatrix)
{
    VRWorldTransform world;
    world.SetRotation(Radians(30.0f));
    world.SetTranslation({1.0f, 2.0f, 3.0f});
    const glm::mat4 base = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 1.8f)) *
                           glm::rotate(glm::mat4(1.0f), 0.2f, glm::vec3(1, 0, 0));
    const glm::vec3 p(0.4f, -0.6f, 1.1f);
    const glm::vec3 before = world.TransformPoint(p);
    world.SetBaseMatrix(base);
    EXPECT_EQ(world.GetBaseMatrix(), base);
    ExpectMatrixNear(world.GetMatrix(), RotationAboutZ(Radians(30.0f)) * base, 1e-6f);
    EXPECT_EQ(world.TransformPoint(p), before);
}

TEST(VRWorldTransform, AnchorAndTrackedPointsAreGivenInTheWorld)
{
    VRWorldTransform world;
    world.SetRotation(Radians(90.0f));
    world.SetTranslation({5.0f, 0.0f, 0.0f});
    world.SetAnchorPoint({1.0f, 0.0f, 0.0f});
    world.SetTrackedPoint({0.0f, 2.0f, 1.7f});
    EXPECT_EQ(world.GetAnchorPoint(), glm::vec3(1.0f, 0.0f, 0.0f));
    ExpectVecNear(world.GetAnchorWorldPosition(), {5.0f, 1.0f, 0.0f}, 1e-6f);
    ExpectVecNear(world.GetTrackedWorldPosition(), {3.0f, 0.0f, 1.7f}, 1e-6f);
}

TEST(VRWorldTransform, PosesArePlacedAndOrientationsTurnedBack)
{
    VRWorldTransform world;
    const float angle = Radians(-60.0f);
    world.SetRotation(angle);
    world.SetTranslation({-2.0f, 1.0f, 0.5f});
    const glm::mat4 orientation = glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0, 1, 0));
    const glm::vec3 p(0.3f, 0.2f, 1.4f);

    glm::mat4 expected = RotationAboutZ(angle) * orientation;
    expected[3] = glm::vec4(RotateZ(angle, p) + glm::vec3(-2.0f, 1.0f, 0.5f), 1.0f);
    ExpectMatrixNear(world.TransformPose(orientation, p), expected, 1e-6f);
    // The placed pose carries a room-space offset like the point transform does.
    const glm::vec3 offset(0.0f, 0.0f, -0.1f);
    const glm::vec4 tip = world.TransformPose(glm::mat4(1.0f), p) * glm::vec4(offset, 1.0f);
    ExpectVecNear(glm::vec3(tip), world.TransformPoint(p + offset), 1e-6f);

    ExpectMatrixNear(world.ApplyInverseRotation(orientation), RotationAboutZ(-angle) * orientation,
                     1e-6f);
}

TEST(VRWorldTransform, TranslationMoveTakesAHundredMilliseconds)
{
    VRWorldTransform world;
    world.SetTranslation({1.0f, 1.0f, 1.0f});
    world.AnimateTo({11.0f, -9.0f, 1.0f});
    EXPECT_TRUE(world.IsAnimatingTranslation());
    EXPECT_EQ(world.GetTranslation(), glm::vec3(1.0f, 1.0f, 1.0f));

    world.UpdateAnimation(0.025f); // 25 ms
    ExpectVecNear(world.GetTranslation(), {3.5f, -1.5f, 1.0f}, 1e-5f);
    world.UpdateAnimation(0.0259f); // 25.9 ms count as 25
    ExpectVecNear(world.GetTranslation(), {6.0f, -4.0f, 1.0f}, 1e-5f);
    world.UpdateAnimation(0.0009f); // below a millisecond: no progress
    ExpectVecNear(world.GetTranslation(), {6.0f, -4.0f, 1.0f}, 1e-5f);
    EXPECT_TRUE(world.IsAnimatingTranslation());
    world.UpdateAnimation(0.05f); // exactly at 100 ms: still active, at the target
    ExpectVecNear(world.GetTranslation(), {11.0f, -9.0f, 1.0f}, 1e-5f);
    EXPECT_TRUE(world.IsAnimatingTranslation());
    world.UpdateAnimation(0.016f);
    EXPECT_FALSE(world.IsAnimatingTranslation());
    EXPECT_EQ(world.GetTranslation(), glm::vec3(11.0f, -9.0f, 1.0f));

    world.AnimateTo({0.0f, 0.0f, 0.0f});
    world.UpdateAnimation(0.2f); // one long frame finishes the move at once
    EXPECT_FALSE(world.IsAnimatingTranslation());
    EXPECT_EQ(world.GetTranslation(), glm::vec3(0.0f));
}

TEST(VRWorldTransform, RotationMoveTakesTheShorterWayRound)
{
    struct Case
    {
        float from, to;
    };
    const Case cases[] = {{170.0f, -170.0f}, {-170.0f, 170.0f}, {10.0f, -10.0f},
                          {0.0f, 90.0f},     {350.0f, 10.0f},   {-45.0f, 225.0f}};
    for (const auto& c : cases)
    {
        VRWorldTransform world;
        world.SetRotation(Radians(c.from));
        world.AnimateRotationTo(Radians(c.to));
        EXPECT_TRUE(world.IsAnimatingRotation());
        world.UpdateAnimation(0.05f);

        // Halfway, the direction is the normalised mean of the two directions.
        const glm::vec2 mean =
            0.5f * (glm::vec2(std::cos(Radians(c.from)), std::sin(Radians(c.from))) +
                    glm::vec2(std::cos(Radians(c.to)), std::sin(Radians(c.to))));
        ExpectAngleNear(world.GetRotation(), std::atan2(mean.y, mean.x), 1e-5f);
        ExpectVecNear(world.TransformPoint({1, 0, 0}), RotateZ(world.GetRotation(), {1, 0, 0}),
                      1e-6f, "matrix follows");

        world.UpdateAnimation(0.2f);
        EXPECT_FALSE(world.IsAnimatingRotation());
        ExpectAngleNear(world.GetRotation(), Radians(c.to), 1e-5f);
    }

    // The 170 to -170 degree turn passes through 180, not through 0.
    VRWorldTransform world;
    world.SetRotation(Radians(170.0f));
    world.AnimateRotationTo(Radians(-170.0f));
    for (int step = 0; step < 9; ++step)
    {
        world.UpdateAnimation(0.01f);
        EXPECT_GT(std::abs(world.GetRotation()), Radians(169.9f)) << "step " << step;
    }
}

TEST(VRWorldTransform, BothMovesShareOneClockAndStopWhereTheyAre)
{
    VRWorldTransform world;
    world.AnimateTo({10.0f, 0.0f, 0.0f});
    world.UpdateAnimation(0.06f);
    // A rotation started now restarts the shared clock, so the translation jumps back.
    world.AnimateRotationTo(Radians(90.0f));
    world.UpdateAnimation(0.02f);
    ExpectVecNear(world.GetTranslation(), {2.0f, 0.0f, 0.0f}, 1e-5f);
    EXPECT_TRUE(world.IsAnimatingTranslation());
    EXPECT_TRUE(world.IsAnimatingRotation());

    world.StopAnimation();
    EXPECT_FALSE(world.IsAnimatingTranslation());
    EXPECT_FALSE(world.IsAnimatingRotation());
    const glm::vec3 translation = world.GetTranslation();
    const float angle = world.GetRotation();
    world.UpdateAnimation(0.5f);
    EXPECT_EQ(world.GetTranslation(), translation);
    EXPECT_EQ(world.GetRotation(), angle);
}

TEST(VRWorldTransform, IdleClockNeverOverflowsAndNewMovesStartFromZero)
{
    VRWorldTransform world;
    // Weeks of frames without a move, and absurd frame times.
    for (int i = 0; i < 1000; ++i)
    {
        world.UpdateAnimation(3600.0f * 24.0f);
    }
    world.UpdateAnimation(std::numeric_limits<float>::infinity());
    world.UpdateAnimation(std::numeric_limits<float>::quiet_NaN());

    world.AnimateTo({4.0f, 0.0f, 0.0f});
    world.UpdateAnimation(0.05f);
    ExpectVecNear(world.GetTranslation(), {2.0f, 0.0f, 0.0f}, 1e-5f);
}
