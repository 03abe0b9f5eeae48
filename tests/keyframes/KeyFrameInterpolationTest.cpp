#include "keyframes/KeyFrameInterpolation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
TEST(KeyFrameInterpolationTest, EqualScalarsStayPutAndEndsAreHit)
{
    EXPECT_EQ(CatmullRomScalar(2.5f, 2.5f, 2.5f, 2.5f, 0.3f, 0.5f), 2.5f);
    // The first key frame as its own outer point: the outer tangent comes from a point
    // 0.01 away, and the curve still runs from P1 to P2.
    EXPECT_NEAR(CatmullRomScalar(1.0f, 1.0f, 4.0f, 9.0f, 0.0f, 0.5f), 1.0f, 1e-5f);
    EXPECT_NEAR(CatmullRomScalar(1.0f, 1.0f, 4.0f, 9.0f, 1.0f, 0.5f), 4.0f, 1e-5f);
    const float mid = CatmullRomScalar(1.0f, 1.0f, 4.0f, 4.0f, 0.5f, 0.5f);
    EXPECT_TRUE(std::isfinite(mid));
    EXPECT_GT(mid, 1.0f);
    EXPECT_LT(mid, 4.0f);
    const glm::vec3 a(1, 2, 3), b(4, -2, 0);
    const glm::vec3 start = CatmullRomVec3(a, a, b, b, 0.0f, 0.5f);
    const glm::vec3 end = CatmullRomVec3(a, a, b, b, 1.0f, 0.5f);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(start[i], a[i], 1e-5f);
        EXPECT_NEAR(end[i], b[i], 1e-5f);
    }
}

TEST(KeyFrameInterpolationTest, OppositeQuaternionsTakeTheShortWay)
{
    const glm::quat q1 = glm::angleAxis(0.2f, glm::vec3(0, 0, 1));
    const glm::quat q2 = glm::angleAxis(0.6f, glm::vec3(0, 0, 1));
    CameraKeyFrame k1, k2, flipped;
    k1.primary.rotation = q1;
    k2.primary.rotation = q2;
    flipped.primary.rotation = -q2; // the same orientation on the other hemisphere
    for (int t : {0, 250, 500, 750, 999})
    {
        const glm::quat a = InterpolateCameraKeyFrames(0, k1, 1000, k2, t, k1, k2).primary.rotation;
        const glm::quat b =
            InterpolateCameraKeyFrames(0, k1, 1000, flipped, t, k1, flipped).primary.rotation;
        // No flip: the same turn whichever sign the later key frame was stored with, and
        // the angle stays between the two key frames'.
        EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f) << t;
        const float angle = glm::angle(a);
        EXPECT_GE(angle, 0.2f - 1e-4f) << t;
        EXPECT_LE(angle, 0.6f + 1e-4f) << t;
    }
}

TEST(KeyFrameInterpolationTest, ZeroQuaternionsGiveTheIdentity)
{
    const glm::quat zero(0.0f, 0.0f, 0.0f, 0.0f);
    const glm::quat q = CatmullRomQuat(0, zero, 100, zero, 50, zero, zero);
    EXPECT_EQ(q, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

TEST(KeyFrameInterpolationTest, DecomposeAndComposeArePoses)
{
    const CameraKeyFrame identity = DecomposePose(glm::mat4(1.0f));
    EXPECT_EQ(identity.primary.position, glm::vec3(0.0f));
    EXPECT_EQ(identity.primary.rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(identity.primary.scale, 1.0f);
    EXPECT_EQ(identity.secondary.scale, 0.0f);

    const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(1, -2, 3)) *
                        glm::rotate(glm::mat4(1.0f), 0.7f, glm::normalize(glm::vec3(1, 2, 3))) *
                        glm::scale(glm::mat4(1.0f), glm::vec3(2.5f));
    const glm::mat4 back = ComposePose(DecomposePose(m).primary);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(back[c][r], m[c][r], 1e-5f);

    // A head never placed is all zeros: no NaN pose, and it composes back to zeros.
    const CameraKeyFrame none = DecomposePose(glm::mat4(0.0f));
    EXPECT_EQ(none.primary.rotation, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(ComposePose(none.primary)[0], glm::vec4(0.0f));
}

TEST(KeyFrameInterpolationTest, SmoothStepEasesBetweenTwoKeyFrames)
{
    CameraKeyFrame a, b;
    b.primary.position = glm::vec3(10, 0, 0);
    b.primary.scale = 3.0f;
    b.primary.rotation = glm::angleAxis(1.0f, glm::vec3(0, 1, 0));
    const CameraKeyFrame quarter = SmoothStepCameraKeyFrames(1000, a, 2000, b, 1250);
    const float s = 3.0f * 0.0625f - 2.0f * 0.015625f;
    EXPECT_NEAR(quarter.primary.position.x, 10.0f * s, 1e-5f);
    EXPECT_NEAR(quarter.primary.scale, 1.0f + 2.0f * s, 1e-5f);
    EXPECT_NEAR(glm::angle(quarter.primary.rotation), s, 1e-4f);
    EXPECT_EQ(SmoothStepVec3(0, glm::vec3(0), 100, glm::vec3(4), 50), glm::vec3(2));
    EXPECT_EQ(SmoothStepVec3(0, glm::vec3(0), 100, glm::vec3(4), 100), glm::vec3(4));
}
} // namespace
