#pragma once
#include "common/Result.h"
#include "foundation/swcmanager/graph/SWCGraph.h"
#include "projectfileio/CoordinateFrame.h"
#include "projectfileio/DBAccessor.h"

#include <filesystem>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

// Skeleton files into a project's store, under its current experiment. Each import reads
// and checks all of its input before it writes anything, then writes the skeleton in one
// write of the store: on any failure the store keeps the skeleton it had, and the reason
// comes back. The SWC, Vaa3D and HOC imports replace the stored skeleton; the graph import
// adds to it. Nothing here touches a skeleton manager: managers loaded from the store show
// the import once they load again (SWCManager::ReloadSkeletons).
//
// Positions in the files are in the frame's own modes; stored ones are centred voxel
// coordinates, reached through the frame (FromCustomFrame to Center and Voxels) in single
// precision, radii with the frame's mean voxel size.
namespace SkeletonFiles
{
// SWC files (SWCRows.h), each with its "# OFFSET" moved by it. The first file's ids are
// kept; each later file's are moved to follow the largest id before it. No file at all
// empties the stored skeleton.
Ve::Status ImportSWCFiles(ProjectIO::DBAccessor& db,
                          const std::vector<std::filesystem::path>& paths,
                          const ProjectIO::CoordinateFrame& frame);
// An SWC file that Vaa3D wrote in image space: (x, y, z) in physical units from the
// corner of a volume of `extent` voxels, y pointing down. With the store's voxel size v:
// stored x = x / v.x - extent.x / 2, y = extent.y / 2 - y / v.y, z = z / v.z -
// extent.z / 2, radius = radius / mean(v), in single precision.
Ve::Status ImportVaa3DFile(ProjectIO::DBAccessor& db, const std::filesystem::path& path,
                           const glm::vec3& extent);
// HOC files (HOCReader.h), with the section of every point ("sectionMapping::").
Ve::Status ImportHOCFiles(ProjectIO::DBAccessor& db,
                          const std::vector<std::filesystem::path>& paths,
                          const ProjectIO::CoordinateFrame& frame);
// The graph's vertices and edges over what is stored, ids as they are; a position or
// radius that is not a finite number refuses the whole graph.
Ve::Status ImportGraph(ProjectIO::DBAccessor& db, const SWCP::Graph& graph,
                       const ProjectIO::CoordinateFrame& frame);

// The project's voxel size as the skeleton takes it: the raw key "voxelSize", (1, 1, 1)
// when absent, 1 on an axis whose size is 0 or not a number (with a warning).
glm::vec3 SkeletonVoxelSize(const ProjectIO::DBAccessor& db);

// Deletes the project's proof-reading file, "<project>_proofread.json" in the local
// application-data folder, which names vertices the import replaced. A name that is not
// a plain file name (a separator, "." or "..") deletes nothing.
void DeleteProofreadingFile(const std::string& projectName);
} // namespace SkeletonFiles
