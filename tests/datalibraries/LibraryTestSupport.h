#pragma once
// What the data libraries' tests share: a home folder of their own (the program-data root
// lies in it), small files and converted projects.
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/ProjectIO.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace LibraryTests
{
namespace fs = std::filesystem;

inline void WriteBytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A one-block 8-bit project folder/name/name.veg whose store holds the experiments given
// besides "default"; closed, as a user finds it.
inline fs::path MakeProject(const fs::path& folder, const std::string& name,
                            const std::vector<std::string>& experiments = {})
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, name, false);
    const glm::ivec3 size(8);
    project.Init(ProjectIO::UINT8, ProjectIO::Channels(1), size, 1, 0);
    Raster block = Raster::ConstructEmpty(
        ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::UINT8, ProjectIO::Channels(1)), size);
    EXPECT_TRUE(project.AddBlock(block, 0, 0, MemoryReservation(), false));
    project.Wait();
    project.FinilizeConversion();
    ProjectIO::DBAccessor store = project.GetDBAccessor();
    for (const std::string& experiment : experiments)
        EXPECT_TRUE(store.SetValue<std::string>("::dirs::" + experiment, experiment));
    const fs::path path = project.GetPathToVegFile();
    project.Close();
    return path;
}

// Each test runs in a fresh home folder; the log is recorded.
class LibraryTest : public ::testing::Test
{
protected:
    fs::path Root() const
    {
        return Qe::FileSystem::GetAbsolutePath("VeltrinProjectsLibrary.json",
                                               Qe::Location::ProgramData)
            .parent_path();
    }

    VeTest::EngineSandbox m_sandbox{fs::path()};
    VeTest::LogCapture m_log;
};
} // namespace LibraryTests
