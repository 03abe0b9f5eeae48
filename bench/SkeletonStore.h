#pragma once
// Header-only: a skeleton graph written as the project store the skeleton manager loads.
#include "foundation/swcmanager/SWCRecordStore.h"
#include "foundation/swcmanager/graph/SWCParser.h"
#include "projectfileio/DBAccessor.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The graph as a fresh store at `folder` holds it (whatever was there is removed first).
inline ProjectIO::DBAccessor StoreOf(const SWCP::Graph& graph, const std::filesystem::path& folder)
{
    std::filesystem::remove_all(folder);
    ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(folder, true);
    std::vector<std::pair<std::string, std::string>> records;
    records.reserve(graph.vertices.size() + graph.edges.size());
    for (const SWCP::Vertex& v : graph.vertices)
        records.emplace_back("default::" + SWCP::VertexRecordName(v.id),
                             SWCP::EncodeVertexRecord(v));
    for (const SWCP::Edge& e : graph.edges)
        records.emplace_back("default::" + SWCP::EdgeRecordName(e.idParent, e.idChild),
                             SWCP::EncodeEdgeRecord(e));
    db.PutAll(records);
    return db;
}
