// Labels and drawings in an open volume project: placed through the project's managers,
// shared through the world state, built for drawing each frame and found again, with their
// positions and scales, in the reopened project.
#include "OpenedProjectTest.h"

#include "core/Core.h"
#include "foundation/drawingmanager/DrawingManager.h"
#include "foundation/labelmanager/LabelManager.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "projectfileio/ProjectIO.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "support/TempDir.h"
#include "support/gl/VolumeGLScene.h"
#include "taskmanager/TaskManager.h"

#include <gtest/gtest.h>

namespace
{
class VoxelProjectMarks : public VeTest::OpenedProjectTest
{
protected:
    void SetUp() override
    {
        VeTest::OpenedProjectTest::SetUp();
        m_path = VeTest::MakeEmptyProject(m_dir.Path(), "marks", 8, glm::vec3(0.5f, 0.5f, 2.0f));
    }
};
} // namespace

TEST_F(VoxelProjectMarks, LabelsAndStrokesComeBackWithTheReopenedProject)
{
    VoxelProject& project = Open();
    LabelManager& labels = *project.GetLabelManager();
    labels.LoadLabels({"Nucleus"});
    labels.PlaceLabel({1.0f, 2.0f, 3.0f}, 0.25f);
    DrawingManager& drawings = *project.GetDrawingManager();
    DrawingManager::Stroke stroke(3);
    for (size_t i = 0; i < stroke.size(); ++i)
    {
        stroke[i].position = glm::vec3(float(i), 0.0f, 0.0f);
        stroke[i].color = glm::vec3(0.0f, 240.0f, 15.0f);
        stroke[i].width = 0.5f;
        stroke[i].action = 1;
    }
    drawings.AddStroke(stroke);

    StateSync::Labels shared;
    ASSERT_TRUE(StateSync::WorldStateFields::GetLabelListField(m_core->GetWorldState()->m_sections,
                                                               StateSync::LabelsSection, shared));
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].text, "Nucleus");

    // Each frame the stroke is placed where the project stands.
    project.Update(0.016f);
    ASSERT_EQ(drawings.GetBufferIndex(), 1);
    const glm::vec3 world = drawings.GetVertexBuffers()[0][2].a_pos;
    EXPECT_NE(world, glm::vec3(2.0f, 0.0f, 0.0f));
    drawings.ResetFrameBuffers();

    m_core->CloseProjects();
    VoxelProject& reopened = Open();
    const auto placed = reopened.GetLabelManager()->GetPlacedLabels();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].text, "Nucleus");
    EXPECT_FLOAT_EQ(placed[0].position.x, 1.0f);
    EXPECT_FLOAT_EQ(placed[0].position.y, 2.0f);
    EXPECT_FLOAT_EQ(placed[0].position.z, 3.0f);
    EXPECT_EQ(placed[0].scale, 0.25f);
    EXPECT_EQ(reopened.GetLabelManager()->GetAvailableLabels(),
              std::vector<std::string>{"Nucleus"});
    const auto& strokes = reopened.GetDrawingManager()->GetUserDrawings(0);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0][2].position, glm::vec3(2.0f, 0.0f, 0.0f));
}
