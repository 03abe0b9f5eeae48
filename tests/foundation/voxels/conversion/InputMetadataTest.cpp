#include "foundation/voxels/conversion/InputMetadata.h"
#include "foundation/voxels/conversion/ConversionDriver.h"
#include "foundation/voxels/reader/EmptyReader.h"
#include "projectfileio/ProjectIO.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace
{
// A volume of zeros whose reader reports what a calibrated DICOM series would.
class CalibratedReader : public EmptyReader
{
public:
    CalibratedReader() : EmptyReader(glm::ivec3(6, 5, 4), 1, ProjectIO::UINT16) {}
    glm::vec3 GetVoxelDimensions() override { return glm::vec3(0.25f, 0.5f, 2.5f); }
    std::string GetVoxelUnit() const override { return "mm"; }
    glm::vec4 GetDCMBiasAndScale() override { return glm::vec4(-1024.0f, 1.0f, 12.0f, -2048.0f); }
    glm::mat4 GetNIfTIAffine() override
    {
        glm::mat4 m(1.0f);
        m[0][3] = -40.0f;
        m[2][3] = 12.5f;
        return m;
    }
};

std::filesystem::path Convert(const std::filesystem::path& folder, DataProvider input,
                              bool storeMetadata)
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, "volume", false);
    EXPECT_EQ(project.GetStatus(), ProjectIO::PS_CREATED);
    ConversionDriver driver;
    driver.SetInput(input);
    driver.SetOutput(project);
    driver.Start();
    EXPECT_FALSE(driver.HasFailed());
    if (storeMetadata)
    {
        EXPECT_TRUE(StoreInputMetadata(input, project));
    }
    const std::filesystem::path path = project.GetPathToVegFile();
    project.Close();
    return path;
}
} // namespace

TEST(InputMetadata, AConvertedProjectKeepsWhatItsReaderReported)
{
    VeTest::TempDir dir;
    DataProvider input(std::make_shared<CalibratedReader>());
    {
        // The conversion alone stores none of it.
        VeTest::TempDir plain;
        ProjectIO::Project project = ProjectIO::OpenProject(Convert(plain.Path(), input, false));
        EXPECT_EQ(project.GetVoxelSize(), glm::vec3(1.0f));
        EXPECT_EQ(project.GetVoxelUnit(), "");
        EXPECT_EQ(project.GetDCMBiasAndScale(), glm::vec4(0.0f));
    }
    ProjectIO::Project project = ProjectIO::OpenProject(Convert(dir.Path(), input, true));
    ASSERT_NE(project.GetStatus(), ProjectIO::PS_CLOSED);
    EXPECT_EQ(project.GetVoxelSize(), glm::vec3(0.25f, 0.5f, 2.5f));
    EXPECT_EQ(project.GetVoxelUnit(), "mm");
    EXPECT_EQ(project.GetDCMBiasAndScale(), glm::vec4(-1024.0f, 1.0f, 12.0f, -2048.0f));
    EXPECT_EQ(project.GetNIfTIAffine(), input.GetNIfTIAffine());
    // The physical extent follows the voxel size.
    EXPECT_EQ(project.GetProjectDimensions(),
              glm::vec3(project.GetProjectDimensionsInUnitVoxels()) * glm::vec3(0.25f, 0.5f, 2.5f));
}

TEST(InputMetadata, NothingIsStoredWithoutAReaderOrAnOpenProject)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "volume", false);
    EXPECT_FALSE(StoreInputMetadata(*std::make_unique<DataProvider>(), project));
    EXPECT_TRUE(log.Contains("the input has no reader")) << log.Text();
    DataProvider input(std::make_shared<CalibratedReader>());
    ProjectIO::Project closed;
    EXPECT_FALSE(StoreInputMetadata(input, closed));
    EXPECT_TRUE(log.Contains("the project is not open")) << log.Text();
    project.Close();
}
