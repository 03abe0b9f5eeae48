#include "foundation/swcmanager/files/SkeletonRecords.h"

#include "foundation/swcmanager/graph/SWCRecordCodec.h"
#include "projectfileio/DBWriteBatch.h"

#include <algorithm>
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

// A number's place among the bytes of its decimal form, as keys compare them: "-" before
// any digit, then the digits left-aligned in 19 places, then the shorter form first ("1"
// before "10" before "2"). A key that goes on after the number with "-" keeps that order,
// since "-" also comes before every digit.
struct DecimalPlace
{
    uint64_t nonNegative; // 0 for "-..."
    uint64_t digits;
    uint64_t length;

    explicit DecimalPlace(int64_t value)
        : nonNegative(value >= 0 ? 1 : 0),
          digits(value >= 0 ? uint64_t(value) : 0 - uint64_t(value)), length(1)
    {
        for (uint64_t rest = digits / 10; rest > 0; rest /= 10)
            ++length;
        for (uint64_t place = length; place < 19; ++place)
            digits *= 10;
    }
    auto operator<=>(const DecimalPlace&) const = default;
};

template <typename T, typename Place> void SortByKey(std::vector<T>& records, const Place& place)
{
    std::vector<std::pair<decltype(place(records[0])), size_t>> order;
    order.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        order.emplace_back(place(records[i]), i);
    // Equal keys stay in the order they came: the later one is written last and wins.
    std::sort(order.begin(), order.end());
    std::vector<T> sorted;
    sorted.reserve(records.size());
    for (const auto& entry : order)
        sorted.push_back(records[entry.second]);
    records = std::move(sorted);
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
    m_vertices.push_back(stored);
}

void SkeletonRecords::AddEdge(const SWCP::Edge& edge)
{
    m_edges.push_back(edge);
}

void SkeletonRecords::AddSectionMapping(int64_t vertexId, int32_t sectionIndex)
{
    m_mappings.emplace_back(vertexId, sectionIndex);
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
    // Prefixes in byte order too: "edge::", "sectionMapping::", "swcVertices::".
    ProjectIO::DBWriteBatch batch;
    SortByKey(m_edges, [](const SWCP::Edge& e)
              { return std::pair(DecimalPlace(e.idParent), DecimalPlace(e.idChild)); });
    for (const SWCP::Edge& edge : m_edges)
    {
        Key(m_edgePrefix, edge.idParent).push_back('-');
        AppendNumber(m_key, edge.idChild);
        batch.Put(m_key, SWCP::EncodeEdgeRecord(edge));
    }
    SortByKey(m_mappings, [](const std::pair<int64_t, int32_t>& m)
              { return std::pair(DecimalPlace(m.first), DecimalPlace(m.second)); });
    for (const auto& [vertexId, sectionIndex] : m_mappings)
    {
        Key(m_mappingPrefix, vertexId).push_back('-');
        AppendNumber(m_key, sectionIndex);
        batch.Put(m_key, SWCP::EncodeSectionMappingRecord({vertexId, sectionIndex}));
    }
    SortByKey(m_vertices, [](const SWCP::Vertex& v) { return DecimalPlace(v.id); });
    for (const SWCP::Vertex& stored : m_vertices)
        batch.Put(Key(m_vertexPrefix, stored.id), SWCP::EncodeVertexRecord(stored));
    if (!db.Write(batch, deletedPrefixes))
        return Ve::Status::Error("the skeleton could not be written to the project's store");
    return Ve::Status::Ok();
}
} // namespace SkeletonFiles
