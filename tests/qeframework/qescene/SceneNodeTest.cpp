#include "qeframework/qescene/SceneNode.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
glm::mat4 Translation(float x, float y, float z)
{
    return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z));
}

TEST(SceneNode, WorldMatricesComposeDownTheTreeAndFollowMarkedMoves)
{
    SceneNode root("root", false);
    auto* arm = new SceneNode("arm", &root);
    auto* hand = new SceneNode("hand", &root);
    root.AddChild(arm);
    arm->AddChild(hand);
    root.m_localMatrices[0] = Translation(1, 0, 0);
    arm->m_localMatrices[0] = Translation(0, 2, 0);
    hand->m_localMatrices[0] = Translation(0, 0, 3);
    EXPECT_EQ(hand->GetWorldMatrix(), Translation(1, 2, 3));
    EXPECT_FALSE(hand->m_transformDirty);
    // A root stays dirty: its world matrix is always its local one.
    EXPECT_TRUE(root.m_transformDirty);

    arm->m_localMatrices[0] = Translation(0, 5, 0);
    EXPECT_EQ(hand->GetWorldMatrix(), Translation(1, 2, 3)); // cached until marked
    arm->MarkTransformDirty();
    EXPECT_EQ(hand->GetWorldMatrix(), Translation(1, 5, 3));
}

TEST(SceneNode, FindsByNamePreOrderStartingWithItself)
{
    SceneNode root("root", false);
    auto* a = new SceneNode("a", &root);
    auto* b = new SceneNode("twin", &root);
    auto* c = new SceneNode("twin", &root);
    root.AddChild(a);
    a->AddChild(b);
    root.AddChild(c);
    EXPECT_EQ(root.FindByName("root"), &root);
    EXPECT_EQ(root.FindByName("twin"), b);
    EXPECT_EQ(root.FindByName("none"), nullptr);
    EXPECT_EQ(root.GetChild(1), c);
    EXPECT_EQ(root.GetChild(2), nullptr);
    EXPECT_EQ(root.GetChild(-1), nullptr);
}

TEST(SceneNode, AddChildMovesASubtreeAndItsRoot)
{
    SceneNode first("first", false);
    SceneNode second("second", true);
    auto* branch = new SceneNode("branch", &first);
    auto* leaf = new SceneNode("leaf", &first);
    first.AddChild(branch);
    branch->AddChild(leaf);
    second.AddChild(branch);
    EXPECT_EQ(first.GetChildCount(), 0);
    EXPECT_EQ(second.GetChildCount(), 1);
    EXPECT_EQ(branch->m_parent, &second);
    EXPECT_EQ(branch->m_root, &second);
    EXPECT_EQ(leaf->m_root, &second);
}

TEST(SceneNode, TheModelFlagGoesDownOnlyWhenSet)
{
    SceneNode root("root", false);
    auto* child = new SceneNode("child", &root);
    root.AddChild(child);
    EXPECT_FALSE(child->m_modelFlag);
    root.SetModelFlag(true);
    EXPECT_TRUE(child->m_modelFlag);
    root.SetModelFlag(false);
    EXPECT_FALSE(root.m_modelFlag);
    EXPECT_TRUE(child->m_modelFlag);
    EXPECT_EQ(root.m_boundsMin, glm::vec3(1e12f));
    EXPECT_EQ(root.m_boundsMax, glm::vec3(-1e24f));
}
} // namespace
