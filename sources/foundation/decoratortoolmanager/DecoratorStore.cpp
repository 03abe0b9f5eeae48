// Loading the decorations from the store, with the conversion of the older records.
#include "foundation/decoratortoolmanager/DecoratorToolManager.h"

#include "logging/Print.h"
#include "projectfileio/DBWriteBatch.h"

#include <cstdint>
#include <string>

namespace
{
// The records under experiment::name in key order. A value that is not one record of
// its size is left out with its key and size logged, so that one damaged record costs
// only itself.
template <typename Record>
std::vector<Record> ReadRecords(const ProjectIO::DBAccessor& db, const std::string& name,
                                size_t bytes, const char* kind)
{
    std::vector<Record> records;
    std::string prefix;
    if (!db.FormKey(name, prefix))
        return records;
    for (ProjectIO::DBIterator it = db.Seek(prefix); it.Valid(); it.Next())
    {
        const std::string value = it.GetValue();
        Record record{};
        if (value.size() != bytes || !ProjectIO::DBAccessor::Decode(value, record))
        {
            VE_LOG_ERROR("The %s stored under %s is damaged (%zu bytes, a record has %zu); it "
                         "is left out.",
                         kind, it.GetKey().c_str(), value.size(), bytes);
            continue;
        }
        records.push_back(record);
    }
    return records;
}

bool HasRecords(const ProjectIO::DBAccessor& db, const std::string& name)
{
    std::string prefix;
    return db.FormKey(name, prefix) && db.Seek(prefix).Valid();
}

// Rewrites the records of an older prefix in their stored form under the current one
// and deletes the older prefix, in one write.
template <typename Record>
void ConvertRecords(ProjectIO::DBAccessor& db, const char* older, const char* current, size_t bytes,
                    const char* kind, const glm::vec3& voxelSize)
{
    if (!HasRecords(db, older))
        return;
    ProjectIO::DBWriteBatch batch;
    for (const Record& record : ReadRecords<Record>(db, older, bytes, kind))
    {
        std::string key;
        if (db.FormKey(current + std::to_string(record.id), key))
            batch.Put(key, ProjectIO::DBAccessor::Encode(
                               DecoratorToolManager::ToStored(record, voxelSize)));
    }
    if (!db.Write(batch, {older}))
        VE_LOG_ERROR("The older %ss of the store could not be converted.", kind);
}

// The next id is kept past every loaded record, so that a lost or stale counter never
// makes a new mark overwrite a stored one.
template <typename Record> int32_t NextIdPast(const std::vector<Record>& records, int32_t stored)
{
    int32_t next = stored;
    for (const Record& record : records)
        if (record.id >= next && record.id < INT32_MAX)
            next = record.id + 1;
    return next;
}
} // namespace

void DecoratorToolManager::ConvertOlderRecords(const glm::vec3& voxelSize)
{
    ConvertRecords<Arrow>(m_db, "arrows::", "arrowDecorations::", k_arrowRecordBytes, "older arrow",
                          voxelSize);
    ConvertRecords<Box>(m_db, "boxes::", "boxDecorations::", k_boxRecordBytes, "older box",
                        voxelSize);
}

void DecoratorToolManager::InjectDB(ProjectIO::DBAccessor db)
{
    m_arrows.clear();
    m_boxes.clear();
    m_db = std::move(db);
    m_arrow_count = ReadDBInt(m_db, "m_arrow_count", 0);
    m_box_count = ReadDBInt(m_db, "m_box_count", 0);
    m_next_arrow_id = ReadDBInt(m_db, "m_next_arrow_id", 0);
    m_next_box_id = ReadDBInt(m_db, "m_next_box_id", 0);
    const glm::vec3 voxelSize = GetVoxelSize();

    ConvertOlderRecords(voxelSize);

    m_arrows = ReadRecords<Arrow>(m_db, "arrowDecorations::", k_arrowRecordBytes, "arrow");
    for (Arrow& arrow : m_arrows)
    {
        arrow.isSelected = false;
        arrow.a = glm::vec4(glm::vec3(arrow.a) * voxelSize, 1.0f);
        arrow.b = glm::vec4(glm::vec3(arrow.b) * voxelSize, 1.0f);
        arrow.length = glm::distance(glm::vec3(arrow.a), glm::vec3(arrow.b));
    }
    m_boxes = ReadRecords<Box>(m_db, "boxDecorations::", k_boxRecordBytes, "box");
    for (Box& box : m_boxes)
    {
        box.isSelected = false;
        box.min = glm::vec4(glm::vec3(box.min) * voxelSize, 1.0f);
        box.max = glm::vec4(glm::vec3(box.max) * voxelSize, 1.0f);
    }
    m_next_arrow_id = NextIdPast(m_arrows, m_next_arrow_id);
    m_next_box_id = NextIdPast(m_boxes, m_next_box_id);
}
