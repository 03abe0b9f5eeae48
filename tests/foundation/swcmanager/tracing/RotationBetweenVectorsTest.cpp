// The turn that takes one direction onto another, as the proof-reading teleport uses it.
#include "foundation/swcmanager/tracing/RotationBetweenVectors.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

TEST(RotationBetweenVectors, ShortestArcsAndOppositeDirections)
{
    const glm::quat q = RotationBetweenVectors(glm::vec3(1, 0, 0), glm::vec3(0, 1, 0));
    EXPECT_NEAR(q.x, 0.0f, 1e-7f);
    EXPECT_NEAR(q.y, 0.0f, 1e-7f);
    EXPECT_NEAR(q.z, 0.7071068f, 1e-7f);
    EXPECT_NEAR(q.w, 0.7071068f, 1e-7f);
    const glm::quat same = RotationBetweenVectors(glm::vec3(0, 2, 0), glm::vec3(0, 5, 0));
    EXPECT_EQ(same, glm::quat(1, 0, 0, 0));

    // Opposite directions turn half a circle about some perpendicular axis: a finite
    // rotation that takes the one onto the other.
    for (const glm::vec3& from : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0.3f, -2, 5)})
    {
        const glm::quat turn = RotationBetweenVectors(from, -from);
        const glm::vec3 turned = turn * glm::normalize(from);
        EXPECT_NEAR(glm::length(turned + glm::normalize(from)), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::length(turn), 1.0f, 1e-6f);
    }
    for (const glm::vec3& bad : {glm::vec3(0), glm::vec3(NAN, 0, 0), glm::vec3(INFINITY, 0, 0)})
        EXPECT_EQ(RotationBetweenVectors(bad, glm::vec3(0, 1, 0)), glm::quat(1, 0, 0, 0));
}
