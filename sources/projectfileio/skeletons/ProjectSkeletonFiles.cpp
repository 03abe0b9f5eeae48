#include "projectfileio/skeletons/ProjectSkeletonFiles.h"

#include "foundation/swcmanager/SWCManager.h"
#include "foundation/swcmanager/SkeletonImports.h"
#include "foundation/swcmanager/files/SkeletonImport.h"

#include <filesystem>

namespace ProjectIO
{
namespace
{
std::vector<std::filesystem::path> Paths(const std::vector<std::string>& paths)
{
    return std::vector<std::filesystem::path>(paths.begin(), paths.end());
}

// Runs `dump` on a manager loaded from the experiment's skeleton.
template <typename Dump> bool Export(Project& project, const std::string& experiment, Dump&& dump)
{
    if (!project.UseExperiment(experiment))
        return false;
    SWCManager skeleton;
    skeleton.InjectDB(project.GetDBAccessor());
    return dump(skeleton, GetSkeletonCoordinateFrame(project));
}
} // namespace

CoordinateFrame GetSkeletonCoordinateFrame(const Project& project)
{
    return CoordinateFrame(SkeletonFiles::SkeletonVoxelSize(project.GetDBAccessor()),
                           glm::vec3(project.GetProjectDimensionsInUnitVoxels()));
}

bool ExportSkeletonSWC(Project& project, const std::string& experiment, const std::string& path)
{
    return Export(project, experiment,
                  [&](SWCManager& skeleton, const CoordinateFrame& frame)
                  { return skeleton.DumpSWC(path, frame, project.GetProjectName()); });
}

bool ExportSkeletonCSV(Project& project, const std::string& experiment, const std::string& path)
{
    return Export(project, experiment,
                  [&](SWCManager& skeleton, const CoordinateFrame& frame)
                  { return skeleton.DumpCSV(path, frame); });
}

bool ExportSkeletonHOC(Project& project, const std::string& experiment, const std::string& path)
{
    return Export(project, experiment,
                  [&](SWCManager& skeleton, const CoordinateFrame& frame)
                  { return skeleton.DumpHOC(path, frame, project.GetProjectName()); });
}

bool ExportAdjacencyListCSV(Project& project, const std::string& experiment,
                            const std::string& path)
{
    const std::filesystem::path file(path);
    const std::filesystem::path folder = file.parent_path();
    const std::string stem = file.stem().string();
    return Export(project, experiment,
                  [&](SWCManager& skeleton, const CoordinateFrame& frame)
                  {
                      const bool adjacency =
                          skeleton.DumpAdjListCSV(folder / (stem + "_adjacency.csv"));
                      const bool positions =
                          skeleton.DumpPositionsCSV(folder / (stem + "_positions.csv"), frame);
                      return adjacency && positions;
                  });
}

bool ImportSkeletonSWC(Project& project, const std::string& experiment,
                       const std::vector<std::string>& paths)
{
    if (!project.UseExperiment(experiment))
        return false;
    DBAccessor db = project.GetDBAccessor();
    return SkeletonImports::IngestSWCs(db, Paths(paths), project.GetProjectName(),
                                       GetSkeletonCoordinateFrame(project));
}

bool ImportSkeletonSWCFromVaa3D(Project& project, const std::string& experiment,
                                const std::string& path, const glm::vec3& extent)
{
    if (!project.UseExperiment(experiment))
        return false;
    DBAccessor db = project.GetDBAccessor();
    return SkeletonImports::IngestSWCFromVaa3D(db, path, extent, project.GetProjectName());
}

bool ImportSkeletonHOC(Project& project, const std::string& experiment,
                       const std::vector<std::string>& paths)
{
    if (!project.UseExperiment(experiment))
        return false;
    DBAccessor db = project.GetDBAccessor();
    return SkeletonImports::IngestHOCs(db, Paths(paths), GetSkeletonCoordinateFrame(project));
}

bool ImportSWCGraph(Project& project, const SWCP::Graph& graph)
{
    DBAccessor db = project.GetDBAccessor();
    return SkeletonImports::IngestSWCGraph(db, graph, GetSkeletonCoordinateFrame(project));
}
} // namespace ProjectIO
