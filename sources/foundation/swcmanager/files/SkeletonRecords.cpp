#include "foundation/swcmanager/files/SkeletonRecords.h"

#include "foundation/swcmanager/graph/SWCRecordCodec.h"

#include <charconv>

namespace SkeletonFiles
{
namespace
{
// The longest key the store's named operations form.
constexpr size_t kLongestKey = 1023;
// Room for the prefix's numbers: two ids, a "-" and their signs.
constexpr size_t kLongestNumbers = 42;

void AppendNumber(std::string& text, int64_t value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}
} // namespace

SkeletonRecords::SkeletonRecords(const ProjectIO::DBAccessor& db)
    : m_experiment(db.GetExperiment()), m_vertexPrefix(m_experiment + "::swcVertices::"),
      m_edgePrefix(m_experiment + "::edge::"), m_mappingPrefix(m_experiment + "::sectionMapping::")
{
}

std::string& SkeletonRecords::Key(const std::string& prefix, int64_t first)
{
    m_key.assign(prefix);
    AppendNumber(m_key, first);
    return m_key;
}

void SkeletonRecords::AddVertex(const SWCP::Vertex& stored)
{
    m_batch.Put(Key(m_vertexPrefix, stored.id), SWCP::EncodeVertexRecord(stored));
}

void SkeletonRecords::AddEdge(const SWCP::Edge& edge)
{
    Key(m_edgePrefix, edge.idParent).push_back('-');
    AppendNumber(m_key, edge.idChild);
    m_batch.Put(m_key, SWCP::EncodeEdgeRecord(edge));
}

void SkeletonRecords::AddSectionMapping(int64_t vertexId, int32_t sectionIndex)
{
    Key(m_mappingPrefix, vertexId).push_back('-');
    AppendNumber(m_key, sectionIndex);
    m_batch.Put(m_key, SWCP::EncodeSectionMappingRecord({vertexId, sectionIndex}));
}

Ve::Status SkeletonRecords::Replace(ProjectIO::DBAccessor& db)
{
    return Write(db, {"swcVertices::", "edge::", "sectionMapping::", "vertex::"});
}

Ve::Status SkeletonRecords::Add(ProjectIO::DBAccessor& db)
{
    return Write(db, {});
}

Ve::Status SkeletonRecords::Write(ProjectIO::DBAccessor& db,
                                  const std::vector<std::string>& deletedPrefixes)
{
    if (m_mappingPrefix.size() + kLongestNumbers > kLongestKey)
        return Ve::Status::Error("the experiment's name is too long for skeleton records");
    if (!db.IsOpen())
        return Ve::Status::Error("the project has no metadata store");
    if (!db.Write(m_batch, deletedPrefixes))
        return Ve::Status::Error("the skeleton could not be written to the project's store");
    return Ve::Status::Ok();
}
} // namespace SkeletonFiles
