#include "FakeIPCServices.h"
#include "projectfileio/ProjectIO.h"
#include "support/ProjectPaths.h"
#include "support/PythonFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace IPCTest;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

namespace
{
class CreateProjectCommandTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_series = std::make_unique<VeTest::PythonFixtures>(
            (VE_TEST_SOURCE_DIR / "make_series.py").string());
    }
    static void TearDownTestSuite() { s_series.reset(); }

    void SetUp() override { ASSERT_TRUE(s_series->Written()) << "tifffile could not write"; }

    std::string Series(const std::string& name) const
    {
        return s_series->File(name + "/img_000." + (name == "png" ? "png" : "tif"));
    }

    Lines Create(const std::string& reference, const std::string& name, const std::string& flag,
                 const std::string& voxelSize)
    {
        return RunCommand(m_services, IPCCommandType::CreateProject,
                          Arguments(reference + "\t" + m_out.Path().string() + "\t" + name + "\t" +
                                    flag + "\t" + voxelSize),
                          std::chrono::seconds(60));
    }

    // The lines without the progress ones, which come in any number.
    static Lines WithoutProgress(const Lines& lines)
    {
        Lines kept;
        for (const std::string& line : lines)
            if (line.rfind("Creating project: ", 0) != 0)
                kept.push_back(line);
        return kept;
    }

    static std::unique_ptr<VeTest::PythonFixtures> s_series;
    VeTest::TempDir m_out;
    FakeIPCServices m_services;
};
std::unique_ptr<VeTest::PythonFixtures> CreateProjectCommandTest::s_series;
} // namespace

TEST_F(CreateProjectCommandTest, ASeriesBecomesALibraryProjectWithItsVoxelSize)
{
    const Lines lines = Create(Series("tiff16"), "brain", "8", "0.5,0.5,2,9");
    EXPECT_EQ(WithoutProgress(lines),
              (Lines{"Found 16 file(s) from which to create the project.",
                     "Marked for downsampling to 8-bit.", "Finished creating project.",
                     "Added project \"brain\" to library.", "Voxel size set to (0.5, 0.5, 2)."}));
    for (const std::string& line : lines)
    {
        if (line.rfind("Creating project: ", 0) == 0)
        {
            EXPECT_TRUE(line.size() > 18 && line.find("% complete...") != std::string::npos)
                << line;
        }
    }

    const std::string path = (m_out.Path() / "brain" / "brain.veg").string();
    ASSERT_EQ(m_services.library.count("brain"), 1u);
    EXPECT_EQ(m_services.library["brain"].first, path);
    EXPECT_EQ(m_services.library["brain"].second, "16-Bit"); // the series' type, before 8 bits
    EXPECT_EQ(m_services.Calls(), Lines{"projects"});

    ProjectIO::Project project = ProjectIO::OpenProject(path);
    EXPECT_EQ(project.GetDataType(), ProjectIO::DataType(0)); // 8-bit
    EXPECT_EQ(project.GetVoxelSize(), glm::vec3(0.5f, 0.5f, 2.0f));
    project.Close();
}

TEST_F(CreateProjectCommandTest, VoxelSizesAndFlagsAreTakenOnlyWhenWhole)
{
    const glm::vec3 unset = [&]
    {
        Create(Series("tiff8"), "plain", "", "");
        ProjectIO::Project p = ProjectIO::OpenProject(m_out.Path() / "plain" / "plain.veg");
        return p.GetVoxelSize();
    }();
    const struct
    {
        const char* flag;
        const char* voxelSize;
        const char* lastLine;
    } cases[] = {{"8bit", "0.5,0.5",
                  "Voxel size was not applied; not enough comma-separated "
                  "dimensions were found."},
                 {"08", "0.5,x,2",
                  "Voxel size was not applied; the dimensions must be positive "
                  "numbers."},
                 {"", "0.5,-1,2",
                  "Voxel size was not applied; the dimensions must be positive "
                  "numbers."}};
    for (const auto& c : cases)
    {
        m_services.library.clear();
        const Lines lines = Create(Series("tiff16"), "brain", c.flag, c.voxelSize);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.lastLine) << c.voxelSize;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Marked for downsampling to 8-bit."), 0);
        ProjectIO::Project project = ProjectIO::OpenProject(m_out.Path() / "brain" / "brain.veg");
        EXPECT_EQ(project.GetDataType(), ProjectIO::DataType(1)) << c.flag; // still 16-bit
        EXPECT_EQ(project.GetVoxelSize(), unset) << c.voxelSize;
        project.Close();
        EXPECT_EQ(m_services.library["brain"].second, "16-Bit");
    }
}

TEST_F(CreateProjectCommandTest, ChecksComeBeforeAnythingIsDeletedOrWritten)
{
    // A folder of the name that is not a project of that name survives every request.
    const fs::path unrelated = m_out.Path() / "brain";
    fs::create_directories(unrelated);
    std::ofstream(unrelated / "notes.txt") << "keep";

    const struct
    {
        std::string reference;
        std::string name;
        std::string reply;
    } cases[] = {
        {Series("tiff8"), "..", "The project name \"..\" must be one plain folder name."},
        {Series("tiff8"), ".", "The project name \".\" must be one plain folder name."},
        {Series("tiff8"), "a/b", "The project name \"a/b\" must be one plain folder name."},
        {Series("tiff8"), "", "The project name \"\" must be one plain folder name."},
        {Series("png"), "brain",
         "The format of the specified files is not yet supported for project creation."},
        {"/no/such/img_000.tif", "brain",
         "The file at \"/no/such/img_000.tif\" could not be found."},
        {Series("tiff8"), "brain",
         "The folder \"" + unrelated.string() +
             "\" exists and is not a project of that name; it was left as it is."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Create(c.reference, c.name, "8", ""), Lines{c.reply}) << c.name;
    EXPECT_TRUE(fs::exists(unrelated / "notes.txt"));
    EXPECT_TRUE(m_services.library.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(m_out.Path()), fs::directory_iterator()), 1);

    EXPECT_EQ(
        RunCommand(m_services, IPCCommandType::CreateProject, Arguments(Series("tiff8"))),
        Lines{"Project creation needs a reference file, an output folder and a project name."});
}

TEST_F(CreateProjectCommandTest, AProjectOfTheSameNameIsReplaced)
{
    Create(Series("tiff16"), "cells", "", "");
    std::ofstream(m_out.Path() / "cells" / "stale.txt") << "old";
    const Lines lines = Create(Series("tiff8"), "cells", "", "");
    EXPECT_EQ(lines.back(), "Added project \"cells\" to library.");
    EXPECT_FALSE(fs::exists(m_out.Path() / "cells" / "stale.txt"));
    ProjectIO::Project project = ProjectIO::OpenProject(m_out.Path() / "cells" / "cells.veg");
    EXPECT_EQ(project.GetDataType(), ProjectIO::DataType(0));
    project.Close();
}

TEST_F(CreateProjectCommandTest, AMissingOutputFolderIsMadeForTheProject)
{
    const fs::path output = m_out.Path() / "new" / "deeper";
    const Lines lines =
        RunCommand(m_services, IPCCommandType::CreateProject,
                   Arguments(Series("tiff8") + "\t" + output.string() + "\tcells\t\t"),
                   std::chrono::seconds(60));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Added project \"cells\" to library.");
    const fs::path path = output / "cells" / "cells.veg";
    ASSERT_EQ(m_services.library.count("cells"), 1u);
    EXPECT_EQ(m_services.library["cells"].first, path.string());
    ProjectIO::Project project = ProjectIO::OpenProject(path);
    EXPECT_EQ(project.GetDataType(), ProjectIO::DataType(0));
    project.Close();

    // An output "folder" that is a file cannot hold the project.
    std::ofstream(m_out.Path() / "plain.txt") << "a file";
    EXPECT_EQ(
        WithoutProgress(RunCommand(m_services, IPCCommandType::CreateProject,
                                   Arguments(Series("tiff8") + "\t" +
                                             (m_out.Path() / "plain.txt").string() + "\tcells\t\t"),
                                   std::chrono::seconds(60))),
        (Lines{"Found 16 file(s) from which to create the project.",
               "The project \"cells\" could not be created."}));
}
