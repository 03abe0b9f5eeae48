#include "interactiveobject/InteractiveObject.h"
#include "interactiveobject/ObjectScene.h"
#include "support/MessageBoxScript.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

TEST(InteractiveObject, BoxAndSphereContainmentFollowTheirDistanceTests)
{
    InteractiveBox box;
    box.SetSize(glm::vec3(1.0f));
    InteractiveSphere sphere;
    InteractiveSphere disabled;
    disabled.SetEnabled(false);
    // Each row: the shape, the point, the tolerance, whether it grabs.
    struct Case
    {
        const InteractiveObject* object;
        glm::vec3 point;
        float tolerance;
        bool contained;
    };
    const Case cases[] = {
        {&box, {0.5f, 0.5f, 0.5f}, 0.0f, true},       {&box, {1.04f, 0.5f, 0.5f}, 0.0f, true},
        {&box, {-0.5f, 0.5f, 0.5f}, 0.0f, false},     {&box, {1.2f, 0.5f, 0.5f}, 0.0f, false},
        {&box, {1.2f, 0.5f, 0.5f}, 0.2f, true},       {&sphere, {0.05f, 0.0f, 0.0f}, 0.0f, true},
        {&sphere, {0.1f, 0.0f, 0.0f}, 0.0f, false},   {&sphere, {0.105f, 0.0f, 0.0f}, 0.01f, true},
        {&disabled, {0.0f, 0.0f, 0.0f}, 1.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.object->Contains(c.point, c.tolerance), c.contained)
            << c.point.x << "," << c.point.y << "," << c.point.z << " tolerance " << c.tolerance;
}

TEST(InteractiveObject, MatricesOfBoxesAndSpheres)
{
    InteractiveBox box;
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)) *
                  glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0.0f, 0.0f, 1.0f)) *
                  glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    box.SetFromMatrix(m);
    EXPECT_FLOAT_EQ(box.GetScale(), 2.0f);
    EXPECT_EQ(box.GetPosition(), glm::vec3(1.0f, 2.0f, 3.0f));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(glm::length(glm::vec3(box.m_rotation[c])), 1.0f, 1e-6f);
    const glm::mat4 back = box.GetModelMatrix();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(back[c][r], m[c][r], 1e-5f);
    EXPECT_TRUE(box.IsScalable());

    InteractiveSphere sphere;
    sphere.SetFromMatrix(m);
    EXPECT_EQ(sphere.GetPosition(), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(glm::vec3(sphere.m_rotation[0]), glm::vec3(m[0]));
    EXPECT_EQ(sphere.m_rotation[3], glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(sphere.IsScalable());
    EXPECT_TRUE(sphere.IsMovable());
    EXPECT_FALSE(InteractiveFixedSphere().IsMovable());
}

TEST(InteractiveObject, ARotationWithoutUnitCornerIsStoredAndReported)
{
    VeTest::MessageBoxScript boxes;
    InteractiveSphere sphere;
    glm::mat4 rotation(1.0f);
    rotation[3][3] = 0.5f;
    sphere.SetTransform(glm::vec3(1.0f), rotation);
    EXPECT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(sphere.m_rotation[3][3], 0.5f);
    EXPECT_EQ(sphere.GetPosition(), glm::vec3(1.0f));
}

namespace
{
std::shared_ptr<InteractiveSphere> SphereAt(float x, int priority)
{
    auto sphere = std::make_shared<InteractiveSphere>();
    sphere->SetRadius(1.0f);
    sphere->SetPosition(glm::vec3(x, 0.0f, 0.0f));
    sphere->SetGrabPriority(priority);
    return sphere;
}
} // namespace

TEST(ObjectScene, TheHighestPriorityWinsThenTheNearestWhateverTheOrder)
{
    // Each row: A's distance and priority, then B's (added after A), and the winner.
    struct Case
    {
        float aDistance;
        int aPriority;
        float bDistance;
        int bPriority;
        char winner;
    };
    const Case cases[] = {
        {0.3f, 0, 0.2f, 0, 'B'},   {0.3f, 2, 0.2f, 0, 'A'}, {0.2f, 0, 0.3f, 2, 'B'},
        {0.2f, 0, 0.3f, 0, 'A'},   {0.2f, 0, 0.2f, 0, 'A'}, {0.1f, 1, 0.3f, 1, 'A'},
        {0.3f, -1, 0.5f, -1, 'A'},
    };
    for (const Case& c : cases)
    {
        ObjectScene scene;
        auto a = SphereAt(c.aDistance, c.aPriority);
        auto b = SphereAt(c.bDistance, c.bPriority);
        scene.AddObject(a, "Default");
        scene.AddObject(b, "Default");
        const InteractiveObjectPtr chosen = scene.GetClosestObject(glm::vec3(0.0f), 0.0f);
        EXPECT_EQ(chosen, c.winner == 'A' ? InteractiveObjectPtr(a) : InteractiveObjectPtr(b));
    }
    ObjectScene empty;
    EXPECT_EQ(empty.GetClosestObject(glm::vec3(0.0f), 1.0f), nullptr);
}

TEST(ObjectScene, GroupsRemoveByMovingTheLastEntryAndDropUnownedObjects)
{
    ObjectScene scene;
    auto a = SphereAt(0, 0), b = SphereAt(1, 0), c = SphereAt(2, 0);
    scene.AddObjects({a, b, c}, "Default");
    EXPECT_TRUE(scene.RemoveObject(a, "Default"));
    EXPECT_EQ(scene.GetGroup("Default"), (std::vector<InteractiveObjectPtr>{c, b}));
    EXPECT_FALSE(scene.RemoveObject(a, "Default"));
    EXPECT_FALSE(scene.RemoveObject(a, "missing"));

    scene.ClearGroup("never used");
    scene.AddObject(a, "never used");
    EXPECT_EQ(scene.GetGroup("never used").size(), 1u);
    scene.ClearGroup("never used");
    EXPECT_TRUE(scene.GetGroup("never used").empty());

    scene.AddObject(SphereAt(5, 0), "scaleBar"); // nobody else holds it
    b.reset();
    scene.RemoveUnreferenced();
    EXPECT_EQ(scene.GetGroup("Default"), (std::vector<InteractiveObjectPtr>{c}));
    EXPECT_TRUE(scene.GetGroup("scaleBar").empty());
}
