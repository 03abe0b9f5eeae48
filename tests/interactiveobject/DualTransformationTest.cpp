#include "interactiveobject/InteractiveCuboidDualTransformation.h"
#include "interactiveobject/InteractivePointDualTransformation.h"
#include "support/MessageBoxScript.h"

#include <functional>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

TEST(DualTransformation, ANewPointHandleHasItsIndexAndNeutralSecondTransform)
{
    InteractivePointDualTransformation handle(7);
    EXPECT_EQ(handle.index, 7);
    EXPECT_EQ(handle.GetRadius(), 0.1f);
    EXPECT_EQ(handle.m_secondRotation, glm::mat4(1.0f));
    EXPECT_EQ(handle.m_secondPosition, glm::vec3(0.0f));
    EXPECT_FALSE(handle.IsScalable());
}

TEST(DualTransformation, APointHandleRunsItsCallbackAfterEveryMove)
{
    InteractivePointDualTransformation handle(1);
    const glm::mat4 move = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
    // Without a callback the move is stored, then the empty function is reported.
    EXPECT_THROW(handle.SetFromMatrix(move), std::bad_function_call);
    EXPECT_EQ(handle.GetPosition(), glm::vec3(1, 2, 3));

    // The owner's callback sees the new world position.
    handle.SetTransformCallback([&handle]
                                { handle.m_secondPosition = handle.GetPosition() * 2.0f; });
    handle.SetFromMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(4, 5, 6)));
    EXPECT_EQ(handle.m_secondPosition, glm::vec3(8, 10, 12));

    VeTest::MessageBoxScript boxes;
    glm::mat4 rotation(1.0f);
    rotation[3][3] = 0.5f;
    handle.SetSecondTransform({1, 2, 3}, rotation);
    EXPECT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(handle.m_secondRotation[3][3], 0.5f);
    EXPECT_EQ(handle.m_secondPosition, glm::vec3(1, 2, 3));
}

TEST(DualTransformation, ACuboidHandleHasItsModelMatrixInTheOwnersSpace)
{
    InteractiveCuboidDualTransformation box;
    box.m_secondPosition = {1, 2, 3};
    box.m_secondScale = 2.0f;
    EXPECT_EQ(glm::vec3(box.GetSecondModelMatrix() * glm::vec4(1, 0, 0, 1)), glm::vec3(3, 2, 3));

    // Without a callback a move only moves the box; with one, the callback follows it.
    const glm::mat4 move = glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0)) *
                           glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
    box.SetFromMatrix(move);
    EXPECT_EQ(box.GetPosition(), glm::vec3(5, 0, 0));
    EXPECT_FLOAT_EQ(box.GetScale(), 0.5f);
    int calls = 0;
    box.SetTransformCallback([&calls] { ++calls; });
    box.SetFromMatrix(move);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(box.IsScalable());
}
