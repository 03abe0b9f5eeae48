#pragma once
#include "common/VeApi.h"
#include "foundation/swcmanager/graph/SWCGraph.h"
#include "foundation/swcmanager/graph/SWCRecordCodec.h"
#include "projectfileio/DBAccessor.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A skeleton's records in a project's metadata store, one value per key (byte forms in
// SWCRecordCodec.h), under names the experiment prefix is put in front of:
//   "swcVertices::<id>"            a vertex, in voxel units;
//   "edge::<parent id>-<child id>" an edge;
//   "sectionMapping::<id>-<index>" the HOC section a vertex was written to;
//   "vertex::..."                  legacy vertices in physical units, migrated on loading.
// The functions take complete keys and prefixes (experiment::name).
namespace SWCP
{
VE_API std::string VertexRecordName(int64_t id);
VE_API std::string EdgeRecordName(int64_t parentId, int64_t childId);

VE_API bool PutVertexRecord(ProjectIO::DBAccessor& db, const std::string& fullKey,
                            const Vertex& vertex);
VE_API bool PutEdgeRecord(ProjectIO::DBAccessor& db, const std::string& fullKey, const Edge& edge);
VE_API bool PutSectionMappingRecord(ProjectIO::DBAccessor& db, const std::string& fullKey,
                                    const SectionMappingRecord& record);

// Every record under the prefix, in key order, with its key; `records` is emptied first.
// Empty values are skipped; a value that is not exactly one record is skipped with a
// warning (how many, and the first key), so that one damaged record never stops a load.
VE_API bool ReadVertexRecords(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                              std::vector<std::pair<std::string, Vertex>>& records);
VE_API bool ReadEdgeRecords(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                            std::vector<std::pair<std::string, Edge>>& records);
} // namespace SWCP
