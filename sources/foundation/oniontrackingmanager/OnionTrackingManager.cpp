#include "foundation/oniontrackingmanager/OnionTrackingManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/oniontrackingmanager/OnionTrackingServices.h"
#include "foundation/oniontrackingmanager/detail/OnionStore.h"
#include "interactiveobject/ObjectScene.h"
#include "logging/Print.h"
#include "projectfileio/DBWriteBatch.h"
#include "qeframework/qecrypto/SHA256.h"
#include "qeframework/qetexture/Texture.h"
#include "qeframework/qeutils/LittleEndian.h"

#include <cstring>
#include <limits>

using namespace OnionDetail;

namespace
{
using LittleEndian::Append;
using LittleEndian::Take;

void AppendRecord(std::string& out, const glm::ivec3& color, const MultiTrackingPoints& points)
{
    Append(out, int32_t(color.r));
    Append(out, int32_t(color.g));
    Append(out, int32_t(color.b));
    LittleEndian::AppendPointMap(out, points);
}

void Scale(MultiTrackingPoints& points, const glm::vec3& factor)
{
    for (auto& [frame, p] : points)
        p *= factor;
}
} // namespace

float GetOnionPointRadius()
{
    return 0.003f;
}

OnionTrackingManager::OnionTrackingManager() : m_objectScene(std::make_shared<ObjectScene>()) {}

OnionTrackingManager::~OnionTrackingManager() = default;

void OnionTrackingManager::InjectServices(std::shared_ptr<OnionTrackingServices> services)
{
    m_services = std::move(services);
}

std::string OnionTrackingManager::EncodeRecord(const OnionPointSeries& series)
{
    std::string out;
    out.reserve(16 + series.m_framePositions.size() * 16);
    AppendRecord(out, series.m_color, series.m_framePositions);
    return out;
}

namespace
{
bool TakeRecord(const std::string& bytes, size_t& at,
                OnionTrackingManager::OnionPointSeries& series)
{
    OnionTrackingManager::OnionPointSeries read;
    if (!Take(bytes, at, read.m_color.r) || !Take(bytes, at, read.m_color.g) ||
        !Take(bytes, at, read.m_color.b) ||
        !LittleEndian::TakePointMap(bytes, at, read.m_framePositions))
        return false;
    series = std::move(read);
    return true;
}
} // namespace

bool OnionTrackingManager::DecodeRecord(const std::string& bytes, OnionPointSeries& series)
{
    size_t at = 0;
    return TakeRecord(bytes, at, series);
}

std::string OnionTrackingManager::EncodePayload(const SeriesMap& series)
{
    std::string out;
    Append(out, int32_t(series.size()));
    for (const auto& [id, entry] : series)
    {
        Append(out, int32_t(id));
        AppendRecord(out, entry.m_color, entry.m_framePositions);
    }
    return out;
}

std::string OnionTrackingManager::HashOf(const std::string& payload)
{
    SHA256 sha;
    sha.init();
    sha.update(reinterpret_cast<const unsigned char*>(payload.data()), uint32_t(payload.size()));
    unsigned char digest[SHA256::DIGEST_SIZE];
    sha.final(digest);
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : digest)
    {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

bool OnionTrackingManager::IsStoreGuarded() const
{
    return ConfigManager::GetBoolVariable("demoMode") ||
           (m_services && m_services->IsActiveState());
}

bool OnionTrackingManager::IsFrameInProject(int64_t frame) const
{
    return frame >= 0 && frame <= std::numeric_limits<int32_t>::max() &&
           (m_frameCount < 0 || frame < m_frameCount);
}

std::shared_ptr<InteractiveObject> OnionTrackingManager::NewHandle() const
{
    // Local and adopted handles alike are grabbable at the tools' tolerance only, so that a
    // shared series is not easier to pick than one made here.
    auto sphere = std::make_shared<InteractiveSphere>();
    sphere->SetRadius(0.0f);
    m_objectScene->AddObject(sphere, kHandleGroup);
    return sphere;
}

void OnionTrackingManager::InjectDB(ProjectIO::DBAccessor db)
{
    m_db = std::move(db);
    // The handles of the series dropped stay in the scene until its clean-up drops them.
    m_series.clear();
    if (m_db.IsOpen())
    {
        const glm::vec3 voxelSize = ReadDBVoxelSize(m_db);
        ConvertOldRecords(m_db, voxelSize);
        for (auto& [id, record] : ReadSeriesRecords(m_db))
        {
            Scale(record.m_framePositions, voxelSize);
            OnionPointSeries series;
            series.m_framePositions = std::move(record.m_framePositions);
            series.m_color = record.m_color;
            series.m_grabHandle = NewHandle();
            series.m_isGrabHandleDirty = true;
            m_series[id] = std::move(series);
        }
    }
    m_currentSeriesID = GetNextID();
}

int OnionTrackingManager::GetNextID() const
{
    int id = 1;
    for (const auto& [taken, series] : m_series)
    {
        if (taken > id)
            break;
        if (taken == id)
            ++id;
    }
    return id;
}

OnionTrackingManager::SeriesMap::iterator
OnionTrackingManager::FindByHandle(const InteractiveObjectPtr& handle)
{
    for (auto it = m_series.begin(); it != m_series.end(); ++it)
        if (handle && it->second.m_grabHandle == handle)
            return it;
    return m_series.end();
}

OnionTrackingManager::SeriesMap::const_iterator
OnionTrackingManager::FindByHandle(const InteractiveObjectPtr& handle) const
{
    return const_cast<OnionTrackingManager*>(this)->FindByHandle(handle);
}

int OnionTrackingManager::GetSeriesID(const InteractiveObjectPtr& handle) const
{
    const auto it = FindByHandle(handle);
    return it == m_series.end() ? -1 : it->first;
}

void OnionTrackingManager::SetCurrentSeriesID(const InteractiveObjectPtr& handle)
{
    const auto it = FindByHandle(handle);
    if (it != m_series.end())
        m_currentSeriesID = it->first;
}

InteractiveObjectPtr OnionTrackingManager::GetCurrentGrabHandle() const
{
    const auto it = m_series.find(m_currentSeriesID);
    return it == m_series.end() ? InteractiveObjectPtr() : it->second.m_grabHandle;
}

void OnionTrackingManager::SetIsDragging(bool dragging, bool first)
{
    (first ? m_isDragging.first : m_isDragging.second) = dragging;
}

void OnionTrackingManager::SaveSeries(int id)
{
    const auto it = m_series.find(id);
    if (it != m_series.end() && m_db.IsOpen() && !IsStoreGuarded())
    {
        OnionPointSeries copy;
        copy.m_framePositions = it->second.m_framePositions;
        copy.m_color = it->second.m_color;
        Scale(copy.m_framePositions, 1.0f / ReadDBVoxelSize(m_db));
        if (!m_db.PutRaw(SeriesKey(m_db, id), EncodeRecord(copy)))
            VE_LOG_ERROR("The onion tracking series %d could not be stored", id);
    }
    UpdateWorldState();
}

void OnionTrackingManager::CreatePointSeries(int frame, glm::vec3 position, glm::ivec3 color)
{
    if (!IsFrameInProject(frame))
    {
        VE_LOG_WARNING("Frame %d lies outside the project's %d frames; no series is started", frame,
                       m_frameCount);
        return;
    }
    OnionPointSeries series;
    series.m_grabHandle = NewHandle();
    series.m_grabHandle->SetTransform(position, glm::mat4(1.0f));
    series.m_framePositions = {{frame, position}};
    series.m_color = color;
    if (DoesMapContainID(m_currentSeriesID))
        m_currentSeriesID = GetNextID();
    m_series[m_currentSeriesID] = std::move(series);
    SaveSeries(m_currentSeriesID);
    UpdateWorldState();
}

void OnionTrackingManager::PlacePoint(glm::vec3 position)
{
    const auto it = m_series.find(m_currentSeriesID);
    if (it == m_series.end())
        return;
    if (!IsFrameInProject(m_currentFrame))
    {
        VE_LOG_WARNING("Frame %d lies outside the project's %d frames; series %d is unchanged",
                       m_currentFrame, m_frameCount, m_currentSeriesID);
        return;
    }
    it->second.m_framePositions.insert_or_assign(m_currentFrame, position);
    it->second.m_grabHandle->SetTransform(position, glm::mat4(1.0f));
    SaveSeries(m_currentSeriesID);
}

bool OnionTrackingManager::RemovePointFromSeries(int frame, const InteractiveObjectPtr& handle)
{
    const auto it = FindByHandle(handle);
    if (it == m_series.end() || it->second.m_framePositions.erase(frame) == 0)
        return false;
    SaveSeries(it->first);
    if (!it->second.m_framePositions.empty())
        UpdateWorldState();
    else
        DeleteSeries(handle);
    return true;
}

void OnionTrackingManager::DeleteSeries(const InteractiveObjectPtr& handle)
{
    const auto it = FindByHandle(handle);
    if (it == m_series.end())
        return;
    if (m_db.IsOpen() && !IsStoreGuarded() && !m_db.DeleteRaw(SeriesKey(m_db, it->first)))
        VE_LOG_ERROR("The onion tracking series %d could not be deleted from the store", it->first);
    handle->SetEnabled(false);
    m_series.erase(it);
    UpdateWorldState();
}

void OnionTrackingManager::ChangeSeriesColor(glm::ivec3 color, const InteractiveObjectPtr& handle)
{
    const auto it = FindByHandle(handle);
    if (it == m_series.end())
        return;
    it->second.m_color = color;
    SaveSeries(it->first);
    UpdateWorldState();
}

void OnionTrackingManager::UpdateWorldState()
{
    m_multiTrackingHash = HashOf(EncodePayload(m_series));
    if (!m_services)
        return;
    m_services->UpdateMultiTrackingHash(m_multiTrackingHash);
    m_services->UpdateMultiTrackingSeries(m_series);
}
