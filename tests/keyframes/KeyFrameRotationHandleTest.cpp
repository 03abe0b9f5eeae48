#include "KeyFrameTestSupport.h"
#include "interactiveobject/InteractiveObject.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"
#include "statesync/WorldStateBlock.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
using B = StateSync::WorldStateBlock;

class KeyFrameRotationHandleTest : public ::testing::Test
{
protected:
    KeyFrameRotationHandleTest()
    {
        m_placement.SetScale(0.5f);
        m_placement.SetPosition(glm::vec3(1.0f, 2.0f, 0.0f));
        m_placement.SetRotation(glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0, 0, 1)));
        m_project.transformation = &m_placement;
        m_services.project = &m_project;
        Manager().SetAreKeyFramesActive(true);
    }
    KeyFrameManager& Manager() { return *m_services.manager; }
    InteractiveSphere& Handle() { return *Manager().GetRotationHandle(); }

    UserCoordinateFrameTransformation m_placement;
    KeyFrameTest::FakeProject m_project;
    KeyFrameTest::FakeServices m_services;
};
} // namespace

// Shown, the handle can be grabbed and is drawn: point, arrow and its cone.
TEST_F(KeyFrameRotationHandleTest, TheHandleIsInTheSceneAndDrawnOnlyWhenShown)
{
    ASSERT_EQ(m_services.scene.GetGroup("Default").size(), 1u);
    EXPECT_FALSE(Handle().GetEnabled());
    Manager().Update(0.0f);
    EXPECT_TRUE(m_services.renderer.GetVertices().empty());
    Manager().SetShowRotationHandle(true);
    EXPECT_TRUE(Handle().GetEnabled());
    Manager().Update(0.0f);
    // The point, the arrow's two ends and the cone's two; no label without a label factory.
    EXPECT_EQ(m_services.renderer.GetVertices().size(), 5u);
    m_services.renderer.Clear(false);
    Manager().SetIsCapturingPreview(true);
    Manager().Update(0.0f);
    EXPECT_TRUE(m_services.renderer.GetVertices().empty()) << "hidden while capturing";
    Manager().SetIsCapturingPreview(false);
    m_services.renderer.Clear(false);
}

// Untouched, the handle sits at the shared turn's point along its axis; released after a
// grab, its place and arrow become the shared turn and the key frame is recorded again.
TEST_F(KeyFrameRotationHandleTest, TheHandleFollowsTheTurnAndAReleaseRecordsIt)
{
    const glm::vec3 point(4.0f, -2.0f, 6.0f);
    const glm::vec3 axis = glm::normalize(glm::vec3(1.0f, 0.0f, 1.0f));
    m_services.world.Set(B::RotationPoint, point);
    m_services.world.Set(B::RotationDirection, axis);
    Manager().Update(0.0f);
    KeyFrameTest::ExpectNear(Handle().GetPosition(), m_placement.LocalToWorld(point), 1e-5f);
    KeyFrameTest::ExpectNear(Manager().GetRotationDirection(), axis, 1e-5f);

    // Straight up and straight down stay finite.
    for (const glm::vec3& vertical : {glm::vec3(0, 0, 1), glm::vec3(0, 0, -1)})
    {
        m_services.world.Set(B::RotationDirection,
                             glm::vec3(m_placement.GetInverseTransform() * glm::vec4(vertical, 0)));
        Manager().Update(0.0f);
        KeyFrameTest::ExpectNear(glm::vec3(Handle().GetModelMatrix()[2]), vertical, 1e-5f);
    }

    // Held: nothing is recorded, and the handle is not moved back.
    Handle().SetGrabbed(true);
    const glm::vec3 moved = m_placement.LocalToWorld(glm::vec3(-3.0f, 1.0f, 2.0f));
    const glm::mat4 tilted = glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(1, 0, 0));
    Handle().SetFromMatrix(glm::translate(glm::mat4(1.0f), moved) * tilted);
    Manager().SetTime(1000, false);
    Manager().Update(0.0f);
    EXPECT_TRUE(Manager().GetKeyFrameTrack(1)->GetKeyFrames().empty());
    KeyFrameTest::ExpectNear(Handle().GetPosition(), moved, 1e-5f);

    Handle().SetGrabbed(false);
    Manager().Update(0.0f);
    KeyFrameTest::ExpectNear(m_services.world.Get<glm::vec3>(B::RotationPoint),
                             glm::vec3(-3.0f, 1.0f, 2.0f), 1e-4f);
    const glm::vec3 arrow = glm::normalize(
        glm::vec3(m_placement.GetInverseTransform() * glm::vec4(glm::vec3(tilted[2]), 0)));
    KeyFrameTest::ExpectNear(m_services.world.Get<glm::vec3>(B::RotationDirection), arrow, 1e-5f);
    const auto keyFrames = Manager().GetKeyFrameTrack(1)->GetKeyFrames();
    ASSERT_EQ(keyFrames.size(), 1u);
    EXPECT_EQ(keyFrames.begin()->first, 1000);
    // The next update follows the turn that was recorded.
    Manager().Update(0.0f);
    KeyFrameTest::ExpectNear(Handle().GetPosition(), moved, 1e-4f);
}
