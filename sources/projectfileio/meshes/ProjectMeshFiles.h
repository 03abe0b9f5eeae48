#pragma once
#include "common/VeApi.h"
#include "projectfileio/Project.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A project's meshes imported from files and exported as OBJ files through its store. A
// job runs on a mesh manager that the project's entry holds from its start until the host
// reads a percentage of 100; one job per project at a time, a new one waiting for the
// running one. The current experiment's store is used. Meshes are named after their
// files; an open project's mesh manager shows them once it loads its meshes again.
//
//   ProjectIO::Project project = ProjectIO::OpenProject("/data/brain/brain.veg");
//   ProjectIO::ImportMeshFiles(project, {"/data/cells.obj"}, false);
//   while (ProjectIO::GetMeshIOPercentage(project) < 100.0f) { /* show progress */ }
//   if (!ProjectIO::GetMeshIOErrors(project).empty()) { /* say what failed */ }
namespace ProjectIO
{
// Starts importing the files, or with `wait` imports them on the calling thread and returns
// whether every file was stored. False when the project is not open.
VE_API bool ImportMeshFiles(Project& project, const std::vector<std::string>& paths, bool wait);
// Starts writing the stored mesh names[i] to paths[i] (extension replaced by ".obj").
VE_API bool ExportMeshesOBJ(Project& project, const std::vector<std::string>& names,
                            const std::vector<std::string>& paths);
// The running job's progress; without a job nothing, 0, "", (0, 0) and no errors. The
// errors of the last job stay readable after it ended.
VE_API void CancelMeshIO(Project& project);
VE_API float GetMeshIOPercentage(Project& project);
VE_API std::string GetMeshIOName(Project& project);
VE_API std::pair<int32_t, int32_t> GetMeshIOItemizedProgress(Project& project);
VE_API std::vector<std::string> GetMeshIOErrors(Project& project);
} // namespace ProjectIO
