#pragma once
#include "common/VeApi.h"
#include "foundation/swcmanager/graph/SWCGraph.h"
#include "projectfileio/CoordinateFrame.h"
#include "projectfileio/Project.h"

#include <glm/vec3.hpp>
#include <string>
#include <vector>

// A project's skeleton, exported to files and imported from them through its store. Each
// entry but ImportSWCGraph first makes `experiment` the project's current experiment
// (Project::UseExperiment: false, with its assertion, when the store has none of that
// name). Exports load a skeleton manager of their own from the store and write its files
// (SWCManager::Dump...); imports write the store in one write, or leave it as it was and
// return false with the reason logged, and every skeleton manager loaded from the store,
// an open project's too, loads what they wrote.
//
//   ProjectIO::Project project = ProjectIO::OpenProject("/data/brain/brain.veg");
//   ProjectIO::ImportSkeletonSWC(project, "default", {"cell1.swc", "cell2.swc"});
//   ProjectIO::ExportSkeletonHOC(project, "default", "/tmp/cells.hoc");
//
// Files use the project's skeleton frame (GetSkeletonCoordinateFrame): positions and
// radii in physical units from the volume's centre.
namespace ProjectIO
{
// SWC files of one tree each: "cells.swc" gives cells00000.swc, cells00001.swc, ...
VE_API bool ExportSkeletonSWC(Project& project, const std::string& experiment,
                              const std::string& path);
// CSV files of one tree each: "cells.csv" gives "cells (0).csv", ...
VE_API bool ExportSkeletonCSV(Project& project, const std::string& experiment,
                              const std::string& path);
VE_API bool ExportSkeletonHOC(Project& project, const std::string& experiment,
                              const std::string& path);
// The neighbour table and the position table, "<stem>_adjacency.csv" and
// "<stem>_positions.csv" in the folder of `path`; true when both are written.
VE_API bool ExportAdjacencyListCSV(Project& project, const std::string& experiment,
                                   const std::string& path);
// SWC files replace the skeleton, the ids of each file after the first moved past those
// before it; no path empties it.
VE_API bool ImportSkeletonSWC(Project& project, const std::string& experiment,
                              const std::vector<std::string>& paths);
// An SWC file Vaa3D wrote for an image of `extent` voxels.
VE_API bool ImportSkeletonSWCFromVaa3D(Project& project, const std::string& experiment,
                                       const std::string& path, const glm::vec3& extent);
VE_API bool ImportSkeletonHOC(Project& project, const std::string& experiment,
                              const std::vector<std::string>& paths);
// Adds the graph's vertices and edges to the skeleton of the current experiment.
VE_API bool ImportSWCGraph(Project& project, const SWCP::Graph& graph);

// The frame of the project's skeleton files: the voxel size the skeleton manager reads
// ("voxelSize", (1, 1, 1) when absent), the extent of the project's tree in voxels, origin
// at the centre, physical units.
VE_API CoordinateFrame GetSkeletonCoordinateFrame(const Project& project);
} // namespace ProjectIO
