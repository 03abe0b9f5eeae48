#include "foundation/oniontrackingmanager/detail/OnionStore.h"

#include "foundation/oniontrackingmanager/OnionTrackingManager.h"
#include "logging/Print.h"
#include "projectfileio/DBWriteBatch.h"
#include "qeframework/qeutils/TextFields.h"

#include <cmath>
#include <vector>

namespace OnionDetail
{
namespace
{
std::string FullKey(const ProjectIO::DBAccessor& db, const std::string& name)
{
    std::string key;
    return db.FormKey(name, key) ? key : std::string();
}

// Every readable record under a prefix with the key it came from, in key order.
std::vector<std::pair<std::string, OnionTrackingManager::OnionPointSeries>>
ReadRecords(const ProjectIO::DBAccessor& db, const char* prefix)
{
    std::vector<std::pair<std::string, OnionTrackingManager::OnionPointSeries>> records;
    for (ProjectIO::DBIterator it = db.Seek(FullKey(db, prefix)); it.Valid(); it.Next())
    {
        if (it.IsValueEmpty())
            continue;
        OnionTrackingManager::OnionPointSeries series;
        if (OnionTrackingManager::DecodeRecord(it.GetValue(), series))
            records.emplace_back(it.GetKey(), std::move(series));
        else
            VE_LOG_ERROR("The onion tracking record %s is damaged and is not loaded",
                         it.GetKey().c_str());
    }
    return records;
}
} // namespace

std::string SeriesKey(const ProjectIO::DBAccessor& db, int id)
{
    return FullKey(db, kSeriesPrefix + std::to_string(id));
}

bool ParseSeriesID(const std::string& key, int& id)
{
    const size_t colon = key.find_last_of(':');
    const std::string piece = colon == std::string::npos ? key : key.substr(colon + 1);
    int64_t value = 0;
    if (!TextFields::ParseInteger(piece, value))
        return false;
    id = int(value);
    return true;
}

void ConvertOldRecords(ProjectIO::DBAccessor& db, const glm::vec3& voxelSize)
{
    const auto old = ReadRecords(db, kOldSeriesPrefix);
    if (old.empty())
        return;
    ProjectIO::DBWriteBatch batch;
    for (auto [key, series] : old)
    {
        int id = 0;
        if (!ParseSeriesID(key, id))
        {
            VE_LOG_ERROR("The older onion tracking record %s names no series and is dropped",
                         key.c_str());
            continue;
        }
        for (auto& [frame, p] : series.m_framePositions)
            p *= 1.0f / voxelSize;
        batch.Put(SeriesKey(db, id), OnionTrackingManager::EncodeRecord(series));
    }
    if (!db.Write(batch, {kOldSeriesPrefix}))
        VE_LOG_ERROR("The older onion tracking records could not be converted");
}

OnionTrackingManager::SeriesMap ReadSeriesRecords(const ProjectIO::DBAccessor& db)
{
    OnionTrackingManager::SeriesMap series;
    for (auto& [key, record] : ReadRecords(db, kSeriesPrefix))
    {
        int id = 0;
        if (!ParseSeriesID(key, id))
            VE_LOG_ERROR("The onion tracking record %s names no series and is not loaded",
                         key.c_str());
        else if (record.m_framePositions.empty())
            VE_LOG_WARNING("The onion tracking record %s has no position and is not loaded",
                           key.c_str());
        else
            series[id] = std::move(record);
    }
    return series;
}
} // namespace OnionDetail
