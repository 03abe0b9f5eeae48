// The crosshair a host places in a volume project, drawn where the bound project is placed.
#include "foundation/voxels/crosshair/Crosshair.h"

#include "core/Core.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projectfileio/ProjectIO.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"
#include "support/gl/VolumeGLScene.h"
#include "taskmanager/TaskManager.h"

#include <gtest/gtest.h>

namespace
{
class CrosshairTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
        m_core = std::make_unique<Core>(glm::ivec2(96, 96), true);
    }
    void TearDown() override
    {
        m_core.reset();
        TaskManager::GetInstance().WaitForAll();
    }

    // A converted one-frame project of 16^3 dark voxels, opened as the project viewer does.
    std::unique_ptr<VoxelProject> OpenCube()
    {
        ProjectIO::Project converted = ProjectIO::CreateProject(m_dir.Path(), "cube", false);
        converted.Init(ProjectIO::UINT8, ProjectIO::Channels(1), glm::ivec3(16), 1, 0);
        converted.SetVoxelSize(1.0f, 1.0f, 1.0f);
        EXPECT_TRUE(converted.AddBlock(Raster::ConstructEmpty(Raster::R8, glm::ivec3(16)), 0, 0,
                                       MemoryReservation(), false));
        converted.Wait();
        converted.FinilizeConversion();
        const std::filesystem::path path = converted.GetPathToVegFile();
        converted.Close();
        auto project = std::make_unique<VoxelProject>(m_core.get());
        project->Init();
        project->OpenProjectFile(path.string().c_str(), false, true);
        return project;
    }

    VeTest::VolumeGLScene m_scene{32, 32};
    VeTest::TempDir m_dir;
    std::unique_ptr<Core> m_core;
};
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

    VoxelProject* project = OpenCube().release();
    m_core->SetProject(project);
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
