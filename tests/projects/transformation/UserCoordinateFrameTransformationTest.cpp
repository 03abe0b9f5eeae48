#include "projects/transformation/UserCoordinateFrameTransformation.h"
#include "support/MessageBoxScript.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

void ExpectNear(const glm::mat4& a, const glm::mat4& b, float tolerance = 1e-5f)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], tolerance) << "element " << c << "," << r;
}

glm::mat4 SomeRotation()
{
    return glm::rotate(glm::mat4(1.0f), 0.7f, glm::normalize(glm::vec3(1, 2, 3)));
}
} // namespace

TEST(UserCoordinateFrame, ResetPlacesTheBoxCentreAndLargestSide)
{
    struct Case
    {
        glm::vec3 min, max;
        float scale;
    } cases[] = {
        {{-1, -1, -1}, {1, 1, 1}, 0.5f},   // the default box
        {{0, 0, 0}, {0, 0, 0}, 0.01f},     // flat along every axis
        {{0, 0, 0}, {10, 40, 20}, 0.025f}, // the largest side is y
        {{2, 2, 2}, {6, 6, 4}, 0.25f},     // x and y tie: y is taken, same length
    };
    for (const Case& c : cases)
    {
        UserCoordinateFrameTransformation t;
        t.SetBoundingBox(c.min, c.max);
        t.ResetPlacement();
        EXPECT_FLOAT_EQ(t.GetScale(), c.scale);
        EXPECT_FLOAT_EQ(t.GetNormalisedScale(), c.scale);
        ExpectNear(t.LocalToWorld((c.min + c.max) * 0.5f),
                   UserCoordinateFrameTransformation::k_roomCentre);
    }
}

// The room's up is z and the seat looks along +y: a flat volume is stood up and seen as
// its picture reads (rows downwards, looking along its z), whatever its position; a deep
// enough one keeps the identity.
TEST(UserCoordinateFrame, AFlatVolumeIsStoodUpFacingTheViewer)
{
    struct Case
    {
        glm::vec3 min, max;
        bool stoodUp;
    } cases[] = {
        {{0, 0, 0}, {512, 256, 1}, true},        // one picture
        {{-320, -240, -2}, {320, 240, 2}, true}, // a cine series: its frames are time
        {{0, 0, 0}, {512, 512, 64}, true},       // an eighth of its side
        {{0, 0, 0}, {512, 512, 65}, false},
        {{0, 0, 0}, {512, 1, 512}, false}, // thin along y faces the viewer already
        {{0, 0, 0}, {0, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.max.z);
        UserCoordinateFrameTransformation t;
        t.SetBoundingBox(c.min, c.max);
        t.ResetPlacement();
        const glm::vec3 centre = (c.min + c.max) * 0.5f;
        ExpectNear(t.LocalToWorld(centre), UserCoordinateFrameTransformation::k_roomCentre);
        const glm::vec3 row = t.LocalToWorld(centre + glm::vec3(0, 1, 0)) - t.LocalToWorld(centre);
        const glm::vec3 depth =
            t.LocalToWorld(centre + glm::vec3(0, 0, 1)) - t.LocalToWorld(centre);
        const glm::vec3 column =
            t.LocalToWorld(centre + glm::vec3(1, 0, 0)) - t.LocalToWorld(centre);
        if (c.stoodUp)
        {
            EXPECT_LT(row.z, 0.0f);   // rows run down
            EXPECT_GT(depth.y, 0.0f); // away from the seat
            EXPECT_GT(column.x, 0.0f);
            EXPECT_NEAR(depth.z, 0.0f, 1e-6f);
        }
        else
        {
            ExpectNear(t.GetRotation(), glm::mat4(1.0f));
        }
    }
}

TEST(UserCoordinateFrame, PositionAndRotationGoThroughTheAnchor)
{
    UserCoordinateFrameTransformation t;
    t.SetOffset({1, 2, 3});
    t.SetPosition({4, 5, 6});
    ExpectNear(t.GetPosition(), {4, 5, 6});
    const glm::mat4 parent = SomeRotation();
    t.SetParentMatrix(parent);
    const glm::mat4 r = glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(0, 1, 0));
    t.SetRotation(r);
    // The rotation is kept relative to the parent and handed back through it.
    ExpectNear(t.GetRotation(), parent * r * glm::inverse(parent));
    t.SetScale(2.0f);
    t.Rotate(r);
    ExpectNear(t.GetPlacementTransform(), glm::translate(glm::mat4(1.0f), glm::vec3(3, 3, 3)) * r *
                                              glm::inverse(parent) * r *
                                              glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
}

TEST(UserCoordinateFrame, SetTransformUndoesTheUnscaledTransformOnlyWithoutAParent)
{
    UserCoordinateFrameTransformation t;
    t.SetPosition({0.5f, -1.0f, 2.0f});
    t.SetRotation(SomeRotation());
    t.SetScale(3.0f);
    const glm::mat4 before = t.GetUnscaledTransform();
    t.SetTransform(before);
    ExpectNear(t.GetUnscaledTransform(), before, 1e-4f);
    ExpectNear(t.GetPosition(), {0.5f, -1.0f, 2.0f});
    EXPECT_NEAR(t.GetScale(), 3.0f, 1e-5f);

    t.SetParentMatrix(glm::rotate(glm::mat4(1.0f), 1.0f, glm::vec3(0, 0, 1)));
    const glm::mat4 withParent = t.GetUnscaledTransform();
    t.SetTransform(withParent);
    const glm::mat4 after = t.GetUnscaledTransform();
    EXPECT_GT(glm::length(glm::vec3(after[0]) - glm::vec3(withParent[0])), 0.1f);
}

TEST(UserCoordinateFrame, NonUniformScaleIsAveraged)
{
    UserCoordinateFrameTransformation t;
    t.SetLocalTransform(glm::scale(glm::mat4(1.0f), glm::vec3(1, 2, 3)));
    EXPECT_NEAR(t.GetScale(), 2.0f, 1e-5f);
}

TEST(UserCoordinateFrame, CorrectionScaleAndInverses)
{
    UserCoordinateFrameTransformation t;
    t.SetBoundingBox({0, 0, 0}, {100, 50, 20});
    t.ResetPlacement();
    t.SetCorrectionScale({1, 1, 4});
    const glm::vec3 local(10, 20, 5);
    ExpectNear(t.WorldToLocal(t.LocalToWorld(local)), local, 1e-3f);
    ExpectNear(t.LocalToWorld({0, 0, 5}) - t.LocalToWorld({0, 0, 0}), {0, 0, 5 * 4 * 0.01f});
    // One room unit is 100 local units along x at scale 0.01.
    EXPECT_NEAR(t.RoomLengthToLocal(1.0f), 100.0f, 1e-2f);
    ExpectNear(t.GetInverseUnscaledTransform() * t.GetUnscaledTransform(), glm::mat4(1.0f), 1e-4f);
}

TEST(UserCoordinateFrame, PinningResetsOnlyOnChange)
{
    UserCoordinateFrameTransformation t;
    t.SetPosition({9, 9, 9});
    EXPECT_FALSE(t.SetPinned(false));
    ExpectNear(t.GetPosition(), {9, 9, 9});
    EXPECT_TRUE(t.SetPinned(true));
    ExpectNear(t.GetOffset(), UserCoordinateFrameTransformation::k_pinnedOffset);
    ExpectNear(t.GetPosition(), UserCoordinateFrameTransformation::k_pinnedOffset);
    // Pinned, the anchor translation enters the model matrix.
    ExpectNear(t.LocalToWorld({0, 0, 0}), UserCoordinateFrameTransformation::k_pinnedOffset);
    ExpectNear(t.ToAnchorFrame(UserCoordinateFrameTransformation::k_pinnedOffset), {0, 0, 0});
    glm::vec3 origin = UserCoordinateFrameTransformation::k_pinnedOffset, direction(0, 0, 1);
    t.ToAnchorFrameRay(origin, direction);
    ExpectNear(origin, {0, 0, 0});
    ExpectNear(direction, {0, 0, 1});
    EXPECT_TRUE(t.SetPinned(false));
    ExpectNear(t.GetOffset(), {0, 0, 0});
}

TEST(UserCoordinateFrame, BoundingBoxIsDrawnOnlyWhenSensible)
{
    VeTest::MessageBoxScript boxes;
    UserCoordinateFrameTransformation t;
    t.SetScale(0.5f);
    EXPECT_NEAR(t.BoundingBoxDashLength(), 0.2f, 1e-5f); // 0.1 room units at scale 0.5
    t.SetBoundingBox({0, 0, 0}, {200, 1, 1});
    t.SetScale(1.0f);
    EXPECT_LT(t.BoundingBoxDashLength(), 0.0f);
    t.SetBoundingBox({1, 1, 1}, {1, 1, 1});
    EXPECT_LT(t.BoundingBoxDashLength(), 0.0f);
    EXPECT_EQ(boxes.AssertCount(), 0u);
    t.SetBoundingBox({0, 0, 0}, {1, 1, 1});
    t.SetCorrectionScale({std::nanf(""), 1, 1});
    EXPECT_LT(t.BoundingBoxDashLength(), 0.0f);
    EXPECT_EQ(boxes.AssertCount(), 1u);
    t.DrawBoundingBox(nullptr, {255, 255, 255, 255});
}

TEST(UserCoordinateFrame, CopiesAreIndependent)
{
    UserCoordinateFrameTransformation a;
    a.SetPosition({1, 2, 3});
    UserCoordinateFrameTransformation b = a;
    b.SetPosition({4, 5, 6});
    ExpectNear(a.GetPosition(), {1, 2, 3});
    ExpectNear(b.TransformPoint({0, 0, 0}), {4, 5, 6});
}
