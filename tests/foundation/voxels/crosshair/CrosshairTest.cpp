// The crosshair a host places in a volume project, drawn where the bound project is placed.
#include "foundation/voxels/crosshair/Crosshair.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/OpenedProjectTest.h"
#include "projects/voxelproject/VoxelProject.h"
#include "support/ProjectPaths.h"

#include <gtest/gtest.h>

namespace
{
using CrosshairTest = VeTest::OpenedProjectTest;
} // namespace

TEST_F(CrosshairTest, MarksItsPositionWhereTheBoundProjectIsPlaced)
{
    GeometryRenderer* renderer = m_core->GetGeometryRenderer();
    ASSERT_NE(renderer, nullptr);
    // The crosshair's lines among what the frame emitted.
    auto crosshairLines = [renderer]
    {
        std::vector<std::vector<GeometryRenderer::Vertex>> lines;
        const std::vector<GeometryRenderer::Vertex>& vertices = renderer->GetVertices();
        const std::vector<int32_t>& pairs = renderer->GetLineIndices();
        for (size_t i = 0; i + 1 < pairs.size(); i += 2)
            if (vertices[size_t(pairs[i])].GetColour() == glm::ivec4(100, 10, 10, 255))
                lines.push_back({vertices[size_t(pairs[i])], vertices[size_t(pairs[i + 1])]});
        return lines;
    };
    const glm::vec3 position(2.0f, -3.0f, 1.0f);

    // Without a bound project there is nowhere to draw it.
    Crosshair loose(m_core.get());
    loose.SetVisible(true);
    loose.Update();
    EXPECT_TRUE(crosshairLines().empty());

    // A converted one-frame project of 16^3 dark voxels.
    m_path = VeTest::MakeEmptyProject(m_dir.Path(), "cube", 16, glm::vec3(1.0f));
    VoxelProject* project = &Open();
    std::shared_ptr<Crosshair> crosshair = project->GetCrosshair();
    ASSERT_NE(crosshair, nullptr);
    crosshair->SetPosition(position);
    project->GetTransformation()->SetPosition(glm::vec3(0.5f, 1.0f, 1.5f));
    project->Update(0.0f);
    EXPECT_TRUE(crosshairLines().empty()) << "hidden";

    crosshair->SetVisible(true);
    renderer->EndFrame();
    project->Update(0.0f);
    const auto lines = crosshairLines();
    ASSERT_EQ(lines.size(), 3u);
    const glm::vec3 centre = project->GetTransformation()->LocalToWorld(position);
    for (int axis = 0; axis < 3; ++axis)
    {
        SCOPED_TRACE(axis);
        ASSERT_EQ(lines[size_t(axis)].size(), 2u);
        glm::vec3 offset(0.0f);
        offset[axis] = 0.025f;
        EXPECT_LT(glm::distance(lines[size_t(axis)][0].position, centre + offset), 1e-5f);
        EXPECT_LT(glm::distance(lines[size_t(axis)][1].position, centre - offset), 1e-5f);
        EXPECT_EQ(lines[size_t(axis)][0].size, 0.003f);
    }
}
