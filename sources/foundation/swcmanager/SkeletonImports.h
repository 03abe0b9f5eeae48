#pragma once
#include "foundation/swcmanager/graph/SWCGraph.h"
#include "projectfileio/CoordinateFrame.h"
#include "projectfileio/DBAccessor.h"

#include <filesystem>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

// The skeleton imports into a project's store as SWCManager's Ingest operations run them,
// without a manager of their own: the file is read and written to the store
// (foundation/swcmanager/files/SkeletonImport.h), the reason of a failure logged, and
// every manager loaded from that store loads again (SWCManager::ReloadSkeletons). The
// SWC and Vaa3D imports delete the project's proof-reading file once they are written.
namespace SkeletonImports
{
bool IngestSWCs(ProjectIO::DBAccessor& db, const std::vector<std::filesystem::path>& paths,
                const std::string& projectName, const ProjectIO::CoordinateFrame& frame);
bool IngestSWCFromVaa3D(ProjectIO::DBAccessor& db, const std::filesystem::path& path,
                        const glm::vec3& extent, const std::string& projectName);
bool IngestSWCGraph(ProjectIO::DBAccessor& db, const SWCP::Graph& graph,
                    const ProjectIO::CoordinateFrame& frame);
bool IngestHOCs(ProjectIO::DBAccessor& db, const std::vector<std::filesystem::path>& paths,
                const ProjectIO::CoordinateFrame& frame);
} // namespace SkeletonImports
