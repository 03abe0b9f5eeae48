// SWC files as the skeleton imports read them (any separators, "# OFFSET" lines, comments
// among the rows): a text read whole holds ids once each and edges between its own rows
// only; the Vaa3D form of the same rows goes through the store's records.
#include "foundation/swcmanager/files/SWCRows.h"
#include "foundation/swcmanager/graph/SWCRecordCodec.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Ve::Result<SkeletonFiles::SWCRows> rows = SkeletonFiles::ReadSWCRows(text);
    if (!rows)
        return 0;
    std::unordered_set<int64_t> ids;
    for (const SWCP::Vertex& v : rows->vertices)
        if (!ids.insert(v.id).second || v.id < rows->smallestId || v.id > rows->largestId)
            std::abort(); // a repeated id or bounds that do not hold it
    for (const SWCP::Edge& e : rows->edges)
        if (!ids.count(e.idParent) || !ids.count(e.idChild))
            std::abort(); // an edge to a row the file lacks
    if (rows->edges.size() + rows->missingParents > rows->vertices.size())
        std::abort();
    SWCP::Vertex decoded;
    for (const SWCP::Vertex& v : rows->vertices)
    {
        const std::string record = SWCP::EncodeVertexRecord(v);
        if (!SWCP::DecodeVertexRecord(record.data(), record.size(), decoded) || decoded.id != v.id)
            std::abort();
    }
    return 0;
}
