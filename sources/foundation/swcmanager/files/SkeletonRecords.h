#pragma once
#include "common/Result.h"
#include "foundation/swcmanager/graph/SWCGraph.h"
#include "projectfileio/DBAccessor.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace SkeletonFiles
{
// The records of an imported skeleton, gathered for one write to a project store under
// its current experiment (forms in SWCRecordStore.h): Replace takes out the skeleton the
// store held ("swcVertices::", "edge::", "sectionMapping::" and the legacy "vertex::",
// which a later load would otherwise bring back) in the same write; Add keeps it and
// writes over records of the same ids.
class SkeletonRecords
{
public:
    explicit SkeletonRecords(const ProjectIO::DBAccessor& db);

    // `stored` in the store's units: centred voxel coordinates.
    void AddVertex(const SWCP::Vertex& stored);
    void AddEdge(const SWCP::Edge& edge);
    void AddSectionMapping(int64_t vertexId, int32_t sectionIndex);
    size_t Count() const { return m_vertices.size() + m_edges.size() + m_mappings.size(); }

    Ve::Status Replace(ProjectIO::DBAccessor& db);
    Ve::Status Add(ProjectIO::DBAccessor& db);

private:
    std::string& Key(const std::string& prefix, int64_t first);
    Ve::Status Write(ProjectIO::DBAccessor& db, const std::vector<std::string>& deletedPrefixes);

    // Gathered as they come and put in the byte order of their keys, the order the
    // store's table takes fastest; a later record of the same key stays after an earlier.
    std::vector<SWCP::Vertex> m_vertices;
    std::vector<SWCP::Edge> m_edges;
    std::vector<std::pair<int64_t, int32_t>> m_mappings;
    std::string m_experiment;
    std::string m_vertexPrefix;
    std::string m_edgePrefix;
    std::string m_mappingPrefix;
    std::string m_key;
};
} // namespace SkeletonFiles
