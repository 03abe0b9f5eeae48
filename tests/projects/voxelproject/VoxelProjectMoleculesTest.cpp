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
