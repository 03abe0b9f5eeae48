#include "projects/BaseProject.h"

#include "configsettings/ConfigManager.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"
#include "support/ConfigSandbox.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
// The smallest concrete project: a placement and nothing to draw.
struct PlainProject : BaseProject
{
    PlainProject(ProjectServices* core, bool attached) : BaseProject(core, attached)
    {
        m_transformation = new UserCoordinateFrameTransformation();
        m_transformation->SetBoundingBox(glm::vec3(-10.0f), glm::vec3(10.0f));
    }
    ~PlainProject() override
    {
        m_geometryMutex->lock();
        m_geometryLocked = true;
        delete m_transformation;
    }
    Type GetType() const override { return Type_Unknown; }
    void OnNonUIRender(int, bool, Qe::Camera*) override {}
};

bool Near(const glm::mat4& a, const glm::mat4& b)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::abs(a[c][r] - b[c][r]) > 1e-4f)
                return false;
    return true;
}
} // namespace

TEST(BaseProject, WithoutACoreThereAreNoManagersOrRenderers)
{
    VeTest::ConfigSandbox config;
    PlainProject project(nullptr, false);
    EXPECT_EQ(project.GetROIManager(), nullptr);
    EXPECT_EQ(project.GetSWCManager(), nullptr);
    EXPECT_EQ(project.GetMeshManager(), nullptr);
    EXPECT_EQ(project.GetDrawingManager(), nullptr);
    EXPECT_EQ(project.GetGrFront(), nullptr);
    EXPECT_EQ(BaseProject::ToVoxelProject(&project), nullptr);
    EXPECT_EQ(BaseProject::ToVoxelProject(nullptr), nullptr);
    project.Update(0.1f); // nothing to update, nothing fails
    // The inverse of the fixed 60-degree projection.
    EXPECT_NEAR(glm::inverse(project.GetProjection())[1][1], 1.7320508f, 1e-5f);
}

TEST(BaseProject, ADefaultScaleAppliesItsFirstComponent)
{
    VeTest::ConfigSandbox config;
    for (const auto& [scale, expected] :
         {std::pair<glm::vec3, float>{glm::vec3(2.0f), 2.0f}, {glm::vec3(2, 3, 4), 2.0f}})
    {
        PlainProject project(nullptr, false);
        project.SetProjectDefaultScale(scale);
        project.ResetPositionInRoom();
        EXPECT_FLOAT_EQ(project.GetTransformation()->GetScale(), expected);
        EXPECT_TRUE(project.GetIsTransformationDirty());
    }
    // Without a default the attached project sits 1.42 room units right of the main one.
    PlainProject main(nullptr, false), attached(nullptr, true);
    main.ResetPositionInRoom();
    attached.ResetPositionInRoom();
    const glm::vec3 offset =
        attached.GetTransformation()->GetPosition() - main.GetTransformation()->GetPosition();
    EXPECT_NEAR(offset.x, 1.42f, 1e-5f);
    EXPECT_NEAR(offset.y, 0.0f, 1e-5f);
}

TEST(BaseProject, TheBoxFadesOverFiveSecondsAndIgnoresHidingWhileFading)
{
    VeTest::ConfigSandbox config;
    ConfigManager::SetBoolVariable("showBoundingBox", true);
    PlainProject project(nullptr, false);
    const glm::ivec4 colour(1, 2, 3, 4);
    project.SetBoundingBoxEnabled(true, colour);
    EXPECT_TRUE(project.IsBoundingBoxShown());
    project.FadeBoundingBox();
    project.SetBoundingBoxEnabled(false, glm::ivec4(9));
    EXPECT_TRUE(project.IsBoundingBoxFading());
    EXPECT_EQ(project.GetBoundingBoxColour(), colour);

    // Frame times count in whole milliseconds: 0.0019 s adds 1 ms.
    project.Update(0.0019f);
    EXPECT_EQ(project.GetBoundingBoxColour().a, int(255.0f - 1 * 0.051f));
    project.Update(2.5f);
    EXPECT_TRUE(project.IsBoundingBoxShown());
    project.Update(2.5f); // 5001 ms: the alpha falls below 0
    EXPECT_FALSE(project.IsBoundingBoxShown());
    EXPECT_FALSE(project.IsBoundingBoxFading());
    EXPECT_EQ(project.GetBoundingBoxColour().a, 0);

    project.FadeBoundingBox();
    project.SetBoundingBoxEnabled(true, colour); // showing stops the fade
    EXPECT_FALSE(project.IsBoundingBoxFading());
    EXPECT_TRUE(project.IsBoundingBoxShown());
}

TEST(BaseProject, RotationSwitchesTurnAboutTheProjectsOriginInXYZOrder)
{
    VeTest::ConfigSandbox config;
    PlainProject project(nullptr, false);
    project.ResetPositionInRoom();
    project.SetIsTransformationDirty(false);
    const glm::mat4 before = project.GetTransformation()->GetUnscaledTransform();
    project.SetRotateX(true);
    project.SetRotateY(true);
    project.SetRotateZ(true);
    project.Update(1.0f);
    EXPECT_TRUE(project.GetIsTransformationDirty());
    glm::mat4 rest = before;
    const glm::vec3 t(rest[3]);
    rest[3] = glm::vec4(0, 0, 0, 1);
    glm::mat4 expected = rest;
    for (const glm::vec3& axis : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)})
        expected = glm::rotate(glm::mat4(1.0f), -0.5f, axis) * expected;
    expected = glm::translate(glm::mat4(1.0f), t) * expected;
    EXPECT_TRUE(Near(project.GetTransformation()->GetUnscaledTransform(), expected));
}
