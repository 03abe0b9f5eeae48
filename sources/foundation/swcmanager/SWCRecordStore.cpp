#include "foundation/swcmanager/SWCRecordStore.h"

#include "foundation/swcmanager/detail/SWCRecordWalk.h"
#include "logging/Print.h"

namespace SWCP
{
namespace
{
template <typename Record>
void VisitRecords(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                  bool (*decode)(const char*, size_t, Record&),
                  const std::function<void(const std::string&, const Record&)>& visit,
                  std::vector<std::string>& damaged)
{
    for (ProjectIO::DBIterator it = db.Seek(fullPrefix); it.Valid(); it.Next())
    {
        if (it.IsValueEmpty())
            continue;
        const std::string key = it.GetKey();
        const std::string value = it.GetValue();
        Record record;
        if (decode(value.data(), value.size(), record))
            visit(key, record);
        else
            damaged.push_back(key);
    }
}

template <typename Record>
void ReadRecords(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                 bool (*decode)(const char*, size_t, Record&),
                 std::vector<std::pair<std::string, Record>>& records, const char* what)
{
    records.clear();
    std::vector<std::string> damaged;
    VisitRecords<Record>(
        db, fullPrefix, decode,
        [&](const std::string& key, const Record& record) { records.emplace_back(key, record); },
        damaged);
    if (!damaged.empty())
        VE_LOG_WARNING("Skeleton %s records that are not whole are skipped: %s", what,
                       DescribeKeys(damaged).c_str());
}
} // namespace

std::string VertexRecordName(int64_t id)
{
    return "swcVertices::" + std::to_string(id);
}

std::string EdgeRecordName(int64_t parentId, int64_t childId)
{
    return "edge::" + std::to_string(parentId) + "-" + std::to_string(childId);
}

bool PutVertexRecord(ProjectIO::DBAccessor& db, const std::string& fullKey, const Vertex& vertex)
{
    return db.PutRaw(fullKey, EncodeVertexRecord(vertex));
}

bool PutEdgeRecord(ProjectIO::DBAccessor& db, const std::string& fullKey, const Edge& edge)
{
    return db.PutRaw(fullKey, EncodeEdgeRecord(edge));
}

bool PutSectionMappingRecord(ProjectIO::DBAccessor& db, const std::string& fullKey,
                             const SectionMappingRecord& record)
{
    return db.PutRaw(fullKey, EncodeSectionMappingRecord(record));
}

void VisitVertexRecords(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                        const std::function<void(const std::string&, const Vertex&)>& visit,
                        std::vector<std::string>& damaged)
{
    VisitRecords<Vertex>(db, fullPrefix, &DecodeVertexRecord, visit, damaged);
}

void VisitEdgeRecords(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                      const std::function<void(const std::string&, const Edge&)>& visit,
                      std::vector<std::string>& damaged)
{
    VisitRecords<Edge>(db, fullPrefix, &DecodeEdgeRecord, visit, damaged);
}

std::string DescribeKeys(const std::vector<std::string>& keys)
{
    if (keys.empty())
        return "none";
    return std::to_string(keys.size()) + " (first: " + keys.front() + ")";
}

bool ReadVertexRecords(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                       std::vector<std::pair<std::string, Vertex>>& records)
{
    ReadRecords<Vertex>(db, fullPrefix, &DecodeVertexRecord, records, "vertex");
    return true;
}

bool ReadEdgeRecords(const ProjectIO::DBAccessor& db, const std::string& fullPrefix,
                     std::vector<std::pair<std::string, Edge>>& records)
{
    ReadRecords<Edge>(db, fullPrefix, &DecodeEdgeRecord, records, "edge");
    return true;
}
} // namespace SWCP
