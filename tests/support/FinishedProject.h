#pragma once
// Header-only: the end of a conversion that a test makes block by block.
#include "foundation/voxels/raster/Raster.h"
#include "projectfileio/Project.h"
#include "projectfileio/ProjectIO.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace VeTest
{
// Waits for the blocks added, finishes the conversion, runs `beforeClose` (for values
// that need a finished project) and closes: the path a user opens.
template <typename BeforeClose>
std::filesystem::path FinishProject(ProjectIO::Project& project, BeforeClose&& beforeClose)
{
    project.Wait();
    project.FinilizeConversion();
    beforeClose(project);
    const std::filesystem::path path = project.GetPathToVegFile();
    project.Close();
    return path;
}

inline std::filesystem::path FinishProject(ProjectIO::Project& project)
{
    return FinishProject(project, [](ProjectIO::Project&) {});
}

// A project of one block of `side` voxels a side (one frame, one 8-bit channel, voxels of
// 1 x 1 x 1) whose voxel (x, y, z) holds value(x, y, z), finished as above; false in `added`
// when the block was refused.
template <typename Value, typename BeforeClose>
std::filesystem::path MakeOneBlockProject(const std::filesystem::path& folder,
                                          const std::string& name, int side, Value&& value,
                                          BeforeClose&& beforeClose, bool* added = nullptr)
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, name, false);
    project.Init(ProjectIO::UINT8, ProjectIO::Channels(1), glm::ivec3(side), 1, 0);
    project.SetVoxelSize(1.0f, 1.0f, 1.0f);
    Raster block = Raster::ConstructEmpty(Raster::R8, glm::ivec3(side));
    for (int z = 0; z < side; ++z)
        for (int y = 0; y < side; ++y)
        {
            uint8_t* row = block.GetScanLinePtr(y, z, true);
            for (int x = 0; x < side; ++x)
                row[x] = uint8_t(value(x, y, z));
        }
    const bool ok = project.AddBlock(block, 0, 0, MemoryReservation(), false);
    if (added)
        *added = ok;
    return FinishProject(project, beforeClose);
}
} // namespace VeTest
