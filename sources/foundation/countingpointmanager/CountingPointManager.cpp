#include "foundation/countingpointmanager/CountingPointManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/countingpointmanager/CountProofreader.h"
#include "foundation/countingpointmanager/CountingServices.h"
#include "foundation/countingpointmanager/detail/CountingStore.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "logging/Print.h"
#include "projectfileio/DBHelpers.h"
#include "sharedconstants/AnnotationPalette.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"

#include <algorithm>
#include <cmath>

using namespace CountingDetail;

namespace
{
bool OutsideBox(const glm::vec3& p, const glm::vec3& min, const glm::vec3& max)
{
    return p.x < min.x || p.y < min.y || p.z < min.z || p.x > max.x || p.y > max.y || p.z > max.z;
}

bool KeptByPlanes(const glm::vec3& p, const std::vector<glm::vec4>& planes)
{
    for (const glm::vec4& plane : planes)
        if ((p.x * plane.x + p.y * plane.y) + (p.z * plane.z + plane.w) < 0.0f)
            return false;
    return true;
}
} // namespace

CountingPointManager::CountingPointManager()
{
    ResetCountMap();
    for (int color = 0; color < 7; ++color)
        m_colorEnabled[color] = true;
}

CountingPointManager::~CountingPointManager() = default;

void CountingPointManager::InjectServices(std::shared_ptr<CountingServices> services)
{
    m_services = std::move(services);
}

bool CountingPointManager::IsStoreGuarded() const
{
    return ConfigManager::GetBoolVariable("demoMode") ||
           (m_services && m_services->IsActiveState());
}

glm::vec3 CountingPointManager::GetVoxelSize() const
{
    return ReadVoxelSize(m_db);
}

void CountingPointManager::Publish()
{
    if (!m_services)
        return;
    m_services->UpdateCountingPoints(m_points);
    m_services->UpdateCountingPointColorMap(m_countMap);
}

void CountingPointManager::ClearSession()
{
    if (CountProofreader* proofreader = m_services ? m_services->GetCurrentProofreader() : nullptr)
        proofreader->ClearSession();
}

bool CountingPointManager::IsColorEnabled(int color)
{
    // An absent colour is entered as hidden.
    return m_colorEnabled[color];
}

void CountingPointManager::WriteUniqueIDCounter()
{
    WriteDBInt(m_db, kUniqueIDKey, m_uniqueIDCounter);
}

// ---- Loading ----

void CountingPointManager::InjectDB(ProjectIO::DBAccessor db)
{
    m_db = std::move(db);
    ResetCountMap();
    m_points.clear();
    const glm::vec3 voxelSize = GetVoxelSize();

    MigrateOldPoints(m_db, voxelSize);
    m_points = ReadStoredPoints(m_db, voxelSize);
    for (const ColorPoint& point : m_points)
        ++m_countMap[point.color];
    m_totalCount = int32_t(m_points.size());

    // The next identifier is ahead of the stored counter and of every stored point, so
    // that no new point can take an existing point's record.
    int32_t next = 0;
    for (const ColorPoint& point : m_points)
        next = std::max(next, point.uniqueID + 1);
    std::string key;
    if (m_db.FormKey(kUniqueIDKey, key) && m_db.Exists(key))
        next = std::max(next, ReadDBInt(m_db, kUniqueIDKey, 0));
    m_uniqueIDCounter = next;

    std::vector<glm::vec3> last;
    if (m_db.FormKey(kLastTempPointsKey, key))
        last = ReadDBVec3List(m_db, key, {});
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lastTempPoints.swap(last);
    }
    m_showCount = true;
    MarkMenus();
}

// ---- Committed points ----

void CountingPointManager::InsertPoint(glm::vec3 position, int color)
{
    if (!IsCountingColor(color) || !std::isfinite(position.x) || !std::isfinite(position.y) ||
        !std::isfinite(position.z))
    {
        VE_LOG_WARNING("A counting point of colour %d at (%f, %f, %f) is refused: colours are 0 "
                       "to 8 and positions finite",
                       color, position.x, position.y, position.z);
        return;
    }
    const int32_t id = m_uniqueIDCounter++;
    m_points.push_back({position, color, id});
    ++m_countMap[color];
    ++m_totalCount;
    if (!IsStoreGuarded())
    {
        WritePoint(m_db, {position / GetVoxelSize(), color, id});
        WriteUniqueIDCounter();
    }
    Publish();
    ClearSession();
    m_showCount = true;
    MarkMenus();
}

void CountingPointManager::ErasePoint(ColorPoint point)
{
    if (uint32_t(point.color) > 8u)
        return;
    const auto found =
        std::find_if(m_points.begin(), m_points.end(),
                     [&](const ColorPoint& p) { return p.uniqueID == point.uniqueID; });
    if (found != m_points.end())
    {
        // The stored colour, not the caller's: a stale colour would leave the counts
        // off from the points.
        --m_countMap[found->color];
        --m_totalCount;
        m_points.erase(found);
        if (!IsStoreGuarded())
            DeletePoint(m_db, point.uniqueID);
    }
    Publish();
    ClearSession();
    MarkMenus();
}

void CountingPointManager::EraseAllPoints()
{
    if (!IsStoreGuarded())
        m_db.DeletePrefix(kPointsPrefix);
    ResetCountMap();
    m_points.clear();
    m_totalCount = 0;
    m_uniqueIDCounter = 0;
    Publish();
    ClearSession();
    MarkMenus();
}

void CountingPointManager::EraseProofPoint(const glm::vec3& position, int uniqueID)
{
    CountProofreader* proofreader = m_services ? m_services->GetBoundProofreader() : nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto temporary = std::find(m_tempPoints.begin(), m_tempPoints.end(), position);
        if (temporary != m_tempPoints.end())
        {
            m_tempPoints.erase(temporary);
            if (proofreader)
                proofreader->RecordAddition(false);
            return;
        }
    }
    if (proofreader)
        proofreader->RecordDeletion(true);
    const auto found = std::find_if(m_points.begin(), m_points.end(),
                                    [&](const ColorPoint& p) { return p.uniqueID == uniqueID; });
    if (found == m_points.end())
        return;
    --m_countMap[found->color];
    --m_totalCount;
    m_points.erase(found);
    if (!IsStoreGuarded())
        DeletePoint(m_db, uniqueID);
}

CountingPointManager::ColorPoint CountingPointManager::GetNearestPoint(glm::vec3 position) const
{
    ColorPoint nearest{glm::vec3(0.0f), k_noPointColor, -1};
    float best = 1e12f;
    for (const ColorPoint& point : m_points)
    {
        const float distance = glm::length(point.position - position);
        if (distance < best)
        {
            best = distance;
            nearest = point;
        }
    }
    return nearest;
}

std::pair<int, glm::vec3>
CountingPointManager::GetNearestProofPoint(const glm::vec3& position) const
{
    std::pair<int, glm::vec3> nearest{-2, glm::vec3(0.0f)};
    float best = 1e12f;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const glm::vec3& point : m_tempPoints)
        {
            const float distance = glm::length(point - position);
            if (distance < best)
            {
                best = distance;
                nearest = {-2, point};
            }
        }
    }
    for (const ColorPoint& point : m_points)
    {
        const float distance = glm::length(point.position - position);
        if (distance < best)
        {
            best = distance;
            nearest = {point.uniqueID, point.position};
        }
    }
    return nearest;
}

void CountingPointManager::ResetCountMap()
{
    for (int color = 0; color < 7; ++color)
        m_countMap[color] = 0;
}

// ---- Temporary points ----

void CountingPointManager::AddTempPoint(const glm::vec3& position)
{
    if (CountProofreader* proofreader = m_services ? m_services->GetBoundProofreader() : nullptr)
        proofreader->RecordAddition(true);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tempPoints.push_back(position);
    }
    m_showCount = true;
    MarkMenus();
}

void CountingPointManager::InsertTempPoints(const std::vector<glm::vec3>& points,
                                            const std::pair<glm::vec3, glm::vec3>& box)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tempPoints.reserve(m_tempPoints.size() + points.size());
        for (const glm::vec3& point : points)
            m_tempPoints.push_back(glm::min(glm::max(point, box.first), box.second));
        // The count is shown and the menus marked by the frame thread's next update.
        m_tempPointsArrived = true;
    }
}

void CountingPointManager::MoveProofPoint(const glm::vec3& from, const glm::vec3& to)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = std::find(m_tempPoints.begin(), m_tempPoints.end(), from);
    if (found != m_tempPoints.end())
        m_tempPoints.erase(found);
    m_tempPoints.push_back(to);
}

void CountingPointManager::ClearTempPoints(bool commit)
{
    std::vector<glm::vec3> points;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        points.swap(m_tempPoints);
    }
    if (commit)
    {
        const glm::vec3 reciprocal = 1.0f / GetVoxelSize();
        const bool guarded = IsStoreGuarded();
        const std::string prefix = guarded ? std::string() : PointPrefix(m_db);
        std::vector<std::pair<std::string, std::string>> records;
        for (const glm::vec3& point : points)
        {
            const int32_t id = m_uniqueIDCounter++;
            m_points.push_back({point, m_autoCountColor, id});
            ++m_countMap[m_autoCountColor];
            ++m_totalCount;
            if (!prefix.empty())
                records.push_back(PointRecord(prefix, {point * reciprocal, m_autoCountColor, id}));
        }
        if (!prefix.empty() && !points.empty())
        {
            records.push_back(UniqueIDRecord(m_db, m_uniqueIDCounter));
            m_db.PutAll(records);
        }
        if (m_points.size() < 3000)
            Publish();
    }
    else
    {
        std::string key;
        if (m_db.FormKey(kLastTempPointsKey, key))
            WriteDBVec3List(m_db, key, points);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!commit)
        m_lastTempPoints = points;
    m_drawTempPoints = false;
}

void CountingPointManager::ChooseTempPointsList(bool keepNew)
{
    m_db.Delete(kLastTempPointsKey);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!keepNew)
        m_tempPoints = m_lastTempPoints;
    m_drawLastTempPoints = false;
    m_lastTempPoints.clear();
}

int CountingPointManager::GetTempPointCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_tempPoints.size());
}

std::vector<glm::vec3> CountingPointManager::GetTempPoints() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tempPoints;
}

void CountingPointManager::SetDrawTempPoints(bool draw)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_drawTempPoints = draw;
}

bool CountingPointManager::GetDrawTempPoints() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_drawTempPoints;
}

void CountingPointManager::SetDrawLastTempPoints(bool on)
{
    const bool shown = on && ConfigManager::GetBoolVariable("showLastCountResult");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_drawLastTempPoints = shown && !m_lastTempPoints.empty();
}

bool CountingPointManager::GetDrawLastTempPoints() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_drawLastTempPoints;
}

std::vector<glm::vec3> CountingPointManager::GetLastTempPoints() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastTempPoints;
}

// ---- Flags and palette ----

void CountingPointManager::SetAutoCountColor(int color)
{
    if (!IsCountingColor(color))
    {
        VE_LOG_WARNING("The automatic count's colour %d is refused: colours are 0 to 8", color);
        return;
    }
    m_autoCountColor = color;
}

void CountingPointManager::SetShowCount(bool show, std::pair<bool, bool> menusDirty)
{
    m_showCount = show;
    m_areMenusDirty = menusDirty;
}

void CountingPointManager::SetShowOutsideROI(bool show, std::pair<bool, bool> menusDirty)
{
    m_showOutsideROI = show;
    m_areMenusDirty = menusDirty;
}

void CountingPointManager::SetShowOutsideCutplanes(bool show, std::pair<bool, bool> menusDirty)
{
    m_showOutsideCutplanes = show;
    m_areMenusDirty = menusDirty;
}

glm::ivec3 CountingPointManager::GetColorByID(int color) const
{
    return GetAnnotationPointColor(color);
}

const char* CountingPointManager::GetColorNameByID(int color)
{
    return GetAnnotationColorName(color);
}

// ---- Per frame ----

void CountingPointManager::Update(float dt, GeometryRenderer* renderer)
{
    bool arrived = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::swap(arrived, m_tempPointsArrived);
    }
    if (arrived)
    {
        m_showCount = true;
        MarkMenus();
    }
    if (m_resultTimer < 30.0f)
        m_resultTimer += dt;
    if (m_state != 1 && (m_resultTimer < 30.0f || m_showLastProofOutput))
        if (CountProofreader* proofreader =
                m_services ? m_services->GetBoundProofreader() : nullptr)
            proofreader->PrintResults();
    if (!m_showCount || !m_services)
        return;

    // The points of the session or the narration replace ours; what does not decode is
    // left alone.
    const StateSync::WorldState* world = m_services->GetWorldState();
    if (world && world->m_changed)
    {
        std::vector<ColorPoint> shared;
        if (StateSync::WorldStateFields::GetCountingPointsField(
                world->m_sections, StateSync::CountingPointsSection, shared))
        {
            m_points = std::move(shared);
            m_totalCount = int32_t(m_points.size());
        }
        std::map<int32_t, int32_t> counts;
        if (StateSync::WorldStateFields::GetCountingPointColorMapField(
                world->m_sections, StateSync::CountingPointColorMapSection, counts))
            for (const auto& [color, count] : counts)
                m_countMap[color] = count;
        const int32_t shared_id =
            world->Get<int32_t>(StateSync::WorldStateBlock::CountingPointUniqueID);
        if (shared_id > m_uniqueIDCounter)
            m_uniqueIDCounter = shared_id;
        else if (shared_id < m_uniqueIDCounter)
            m_services->UpdateCountingPointUniqueID(m_uniqueIDCounter);
    }
    if (!renderer)
        return;

    const std::vector<glm::vec4> planes = m_services->GetCutPlaneList();
    const float size = ConfigManager::GetFloatVariable("radiusMultiplier") * m_defaultPointRadius;
    const bool proofreading = m_state == 1;
    const bool showAllProofPoints = ConfigManager::GetBoolVariable("showAllProofPoints");
    const glm::vec3 roiMin = m_services->GetMin(), roiMax = m_services->GetMax();
    const bool hideOutsideRoi = m_services->GetShowRoi() && !m_showOutsideROI;
    std::pair<glm::vec3, glm::vec3> region{glm::vec3(0.0f), glm::vec3(0.0f)};
    if (proofreading)
        if (CountProofreader* proofreader = m_services->GetBoundProofreader())
            region = proofreader->GetRegionBox();

    if (!m_points.empty())
    {
        for (const ColorPoint& point : m_points)
        {
            const bool outsideRegion =
                proofreading && OutsideBox(point.position, region.first, region.second);
            if (hideOutsideRoi && OutsideBox(point.position, roiMin, roiMax))
                continue;
            if (!m_showOutsideCutplanes && !KeptByPlanes(point.position, planes))
                continue;
            if (!IsColorEnabled(point.color))
                continue;
            if (!proofreading || !outsideRegion || showAllProofPoints)
                renderer->AddVertex(
                    point.position, size,
                    glm::ivec4(GetColorByID(point.color), outsideRegion ? 25 : 255));
        }
        renderer->EmitPoints();
    }

    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_drawTempPoints && !m_tempPoints.empty())
        {
            for (const glm::vec3& point : m_tempPoints)
            {
                if (!m_showOutsideCutplanes && !KeptByPlanes(point, planes))
                    continue;
                const bool outsideRegion =
                    proofreading && OutsideBox(point, region.first, region.second);
                if (hideOutsideRoi && OutsideBox(point, roiMin, roiMax))
                    continue;
                if (outsideRegion && !showAllProofPoints)
                    continue;
                const glm::ivec4 colour = proofreading ? glm::ivec4(GetColorByID(m_autoCountColor),
                                                                    outsideRegion ? 25 : 255)
                                                       : glm::ivec4(255, 0, 255, 255);
                renderer->AddVertex(point, size, colour);
            }
            renderer->EmitPoints();
        }
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_drawLastTempPoints)
    {
        for (const glm::vec3& point : m_lastTempPoints)
            renderer->AddVertex(point, size, glm::ivec4(0, 255, 255, 255));
        renderer->EmitPoints();
    }
}

// ---- Proofreading ----

void CountingPointManager::SetupProofreading()
{
    CountProofreader* proofreader = m_services ? m_services->GetCurrentProofreader() : nullptr;
    if (!proofreader)
        return;
    proofreader->Reset();
    glm::vec3 min, max;
    if (m_services->GetIsRoiDrawn())
    {
        min = m_services->GetMin();
        max = m_services->GetMax();
    }
    else
    {
        glm::vec3 a, b;
        m_services->GetBoundingBox(a, b);
        min = glm::min(a, b);
        max = glm::max(a, b);
    }
    proofreader->SetBox(min, max);
    std::vector<glm::vec3> points;
    for (const ColorPoint& point : m_points)
        if (IsColorEnabled(point.color) && !OutsideBox(point.position, min, max))
            points.push_back(point.position);
    proofreader->BuildRegions(points);
}

void CountingPointManager::StartProofreading()
{
    m_state = 1;
    if (CountProofreader* proofreader = m_services ? m_services->GetBoundProofreader() : nullptr)
        proofreader->Start();
    SetDrawTempPoints(true);
}

void CountingPointManager::ResumeProofreading()
{
    m_state = 1;
    if (CountProofreader* proofreader = m_services ? m_services->GetBoundProofreader() : nullptr)
        proofreader->ResumeSession();
    SetDrawTempPoints(true);
}

void CountingPointManager::StopProofreading()
{
    ClearTempPoints(true);
    m_state = 0;
    CountProofreader* proofreader = m_services ? m_services->GetCurrentProofreader() : nullptr;
    if (proofreader)
    {
        proofreader->FinishSession();
        if (!IsStoreGuarded())
        {
            std::string key;
            if (m_db.FormKey(kSessionKey, key))
                WriteDBProofSession(m_db, key, proofreader->GetSession());
        }
    }
    MarkMenus();
    if (m_services)
    {
        if (m_services->GetIsRoiDrawn())
            m_services->SetShowRoi(true);
        else
        {
            glm::vec3 a, b;
            m_services->GetBoundingBox(a, b);
            m_services->SetRoi(glm::min(a, b), glm::max(a, b));
            m_services->EnableRoiOption(false);
            m_services->SetRoiTransform(glm::vec3(0.0f), glm::vec3(1.0f), true);
        }
    }
    m_resultTimer = 0.0f;
}
