#pragma once
// Header-only: the smallest finished project, for the tests that only need one to open.
#include "support/FinishedProject.h"

#include <filesystem>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace VeTest
{
// A project of one empty block of `side` voxels a side (one frame, one 8-bit channel), of
// the voxel size given or else of the new project's own, finished: the path a user opens.
inline std::filesystem::path MakeEmptyProject(const std::filesystem::path& folder,
                                              const std::string& name, int side,
                                              const std::optional<glm::vec3>& voxelSize = {})
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, name, false);
    project.Init(ProjectIO::UINT8, ProjectIO::Channels(1), glm::ivec3(side), 1, 0);
    if (voxelSize)
        project.SetVoxelSize(voxelSize->x, voxelSize->y, voxelSize->z);
    EXPECT_TRUE(project.AddBlock(Raster::ConstructEmpty(Raster::R8, glm::ivec3(side)), 0, 0,
                                 MemoryReservation(), false));
    return FinishProject(project);
}
} // namespace VeTest
