// Where an open project draws its molecules: through the same transforms as its meshes,
// so that a molecule lies on a mesh made of its own atoms' coordinates.
#include "OpenedProjectTest.h"

#include "foundation/meshset/MeshSet.h"
#include "foundation/pdbmanager/PDBDrawFrame.h"

#include <glm/gtc/matrix_transform.hpp>

namespace
{
class VoxelProjectMoleculesTest : public VeTest::OpenedProjectTest
{
};
} // namespace

TEST_F(VoxelProjectMoleculesTest, AtomsAndMeshVerticesOfTheSameCoordinatesMeetInTheSetsFrame)
{
    // A box of 40 voxels: the meshes' corner-origin base moves them by half of it.
    m_path = VeTest::MakeEmptyProject(m_dir.Path(), "atoms", 40, glm::vec3(1.0f));
    VoxelProject& project = Open();
    const std::shared_ptr<MeshSet> meshes = project.GetMeshSetPtr();
    ASSERT_TRUE(meshes);
    ASSERT_NE(meshes->GetBaseTransform(), glm::mat4(1.0f));
    meshes->SetTransform(
        glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)), 0.3f, glm::vec3(0, 0, 1)));
    const PDBDrawFrame frame = project.GetPDBDrawFrame();
    // C-alpha coordinates of a real structure, as atoms and as mesh vertices.
    for (const glm::vec3& alpha :
         {glm::vec3(19.594f, 32.367f, 28.012f), glm::vec3(0.0f), glm::vec3(-3.5f, 41.0f, 7.25f)})
    {
        const glm::vec3 atom(frame.meshSetTransform * glm::vec4(alpha, 1.0f));
        const glm::vec3 vertex(meshes->GetSetTransformProduct() * glm::vec4(alpha, 1.0f));
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(atom[a], vertex[a], 1e-4f) << a;
    }
}

// Structures are written in Ångström: a project in nanometres draws them at a tenth of
// their coordinates, a project counted in voxels takes them as they stand.
TEST_F(VoxelProjectMoleculesTest, AtomsAreConvertedFromAngstromToTheProjectsUnit)
{
    m_path = VeTest::MakeEmptyProject(m_dir.Path(), "nanometres", 40, glm::vec3(1.0f));
    {
        ProjectIO::Project stored = ProjectIO::OpenProject(m_path);
        ASSERT_TRUE(stored.GetDBAccessor().SetValue<std::string>("voxelUnit", "nm"));
        stored.Close();
    }
    VoxelProject& project = Open();
    const PDBDrawFrame frame = project.GetPDBDrawFrame();
    EXPECT_FLOAT_EQ(frame.unitsPerAngstrom, 0.1f);
    const glm::vec3 alpha(19.594f, 32.367f, 28.012f);
    const glm::vec3 atom(frame.AtomTransform() * glm::vec4(alpha, 1.0f));
    const glm::vec3 vertex(frame.meshSetTransform * glm::vec4(alpha * 0.1f, 1.0f));
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(atom[a], vertex[a], 1e-4f) << a;

    m_path = VeTest::MakeEmptyProject(m_dir.Path(), "voxels", 40, glm::vec3(1.0f));
    EXPECT_FLOAT_EQ(Open().GetPDBDrawFrame().unitsPerAngstrom, 1.0f);
}
