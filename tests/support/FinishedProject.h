#pragma once
// Header-only: the end of a conversion that a test makes block by block.
#include "projectfileio/Project.h"

#include <filesystem>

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
} // namespace VeTest
