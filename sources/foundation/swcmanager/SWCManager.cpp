#include "foundation/swcmanager/SWCManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/swcmanager/SWCRecordStore.h"
#include "foundation/swcmanager/detail/SWCManagerWalk.h"
#include "foundation/swcmanager/detail/SWCRecordWalk.h"
#include "foundation/swcmanager/files/SkeletonImport.h"
#include "logging/Print.h"
#include "projectfileio/DBHelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <glm/matrix.hpp>

namespace
{
// The number after the last "::" of a record's key, if it is one.
bool KeyId(const std::string& key, int64_t& id)
{
    const size_t at = key.rfind("::");
    const char* first = key.data() + (at == std::string::npos ? 0 : at + 2);
    const char* last = key.data() + key.size();
    const auto [end, error] = std::from_chars(first, last, id);
    return error == std::errc() && end == last;
}

bool IsFiniteVertex(const SWCP::Vertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) &&
           std::isfinite(v.radius);
}

float MeanVoxelSize(const glm::vec3& voxelSize)
{
    return (voxelSize.x + voxelSize.y + voxelSize.z) * 0.33333334f;
}
} // namespace

SWCManager::SWCManager()
{
    m_loopControl = ConfigManager::GetBoolVariable("loopControl");
    m_componentColoring = ConfigManager::GetBoolVariable("componentColoring");
    m_proofreadingMode = VE_SKELETON_PROOFREADING != 0;
    m_vertexIndex.Clear();
    m_componentMembers.resize(1);
}

SWCManager::~SWCManager()
{
    Unregister(this);
}

glm::vec3 SWCManager::ReadVoxelSize() const
{
    return SkeletonFiles::SkeletonVoxelSize(m_db);
}

bool SWCManager::IsDemoMode() const
{
    return ConfigManager::GetBoolVariable("demoMode");
}

void SWCManager::WriteVertex(const SWCP::Vertex& vertex)
{
    const glm::vec3 voxelSize = ReadVoxelSize();
    SWCP::Vertex stored = vertex;
    stored.x /= double(voxelSize.x);
    stored.y /= double(voxelSize.y);
    stored.z /= double(voxelSize.z);
    stored.radius /= MeanVoxelSize(voxelSize);
    std::string key;
    if (m_db.FormKey(SWCP::VertexRecordName(vertex.id), key))
        SWCP::PutVertexRecord(m_db, key, stored);
}

void SWCManager::WriteEdge(const SWCP::Edge& edge)
{
    std::string key;
    if (m_db.FormKey(SWCP::EdgeRecordName(edge.idParent, edge.idChild), key))
        SWCP::PutEdgeRecord(m_db, key, edge);
}

void SWCManager::DeleteRecord(const std::string& name)
{
    m_db.Delete(name);
}

void SWCManager::InjectDB(ProjectIO::DBAccessor db)
{
    Register(this);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_db = std::move(db);
    }
    Load();
}

void SWCManager::Load()
{
    // Held for the whole load: the drawing must not read the lists while they refill.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_graph.vertices.clear();
    m_graph.edges.clear();
    m_largestUnloadedId = std::numeric_limits<int64_t>::min();
    const glm::vec3 voxelSize = ReadVoxelSize();
    LoadRecords(voxelSize);
    RebuildIndexes();
    RecomputeComponentsLocked();
    ContractLocked(true);
}

void SWCManager::LoadRecords(const glm::vec3& voxelSize)
{
    const float mean = MeanVoxelSize(voxelSize);
    const std::string& experiment = m_db.GetExperiment();
    std::vector<std::string> damaged;
    auto noteUnloaded = [this](int64_t id)
    { m_largestUnloadedId = std::max(m_largestUnloadedId, id); };

    // Older projects kept physical units under "vertex::".
    std::vector<SWCP::Vertex> legacy;
    SWCP::VisitVertexRecords(
        m_db, experiment + "::vertex::",
        [&](const std::string&, const SWCP::Vertex& v) { legacy.push_back(v); }, damaged);
    if (!legacy.empty() || !damaged.empty())
    {
        for (SWCP::Vertex v : legacy)
        {
            v.x /= double(voxelSize.x);
            v.y /= double(voxelSize.y);
            v.z /= double(voxelSize.z);
            v.radius /= mean;
            std::string key;
            if (m_db.FormKey(SWCP::VertexRecordName(v.id), key))
                SWCP::PutVertexRecord(m_db, key, v);
        }
        if (!damaged.empty())
            VE_LOG_WARNING("Legacy skeleton vertex records that are not whole are dropped: %s",
                           SWCP::DescribeKeys(damaged).c_str());
        m_db.DeletePrefix("vertex::");
        Print(LogLevel::Info, "Migrated %zu legacy skeleton vertices.", legacy.size());
        damaged.clear();
    }

    struct Loaded
    {
        SWCP::Vertex vertex;
        bool keyMatches;
    };
    std::vector<Loaded> loaded;
    SWCP::VisitVertexRecords(
        m_db, experiment + "::swcVertices::",
        [&](const std::string& key, const SWCP::Vertex& v)
        {
            int64_t keyId = 0;
            loaded.push_back({v, KeyId(key, keyId) && keyId == v.id});
        },
        damaged);
    for (const std::string& key : damaged)
    {
        int64_t id = 0;
        if (KeyId(key, id))
            noteUnloaded(id);
    }
    if (!damaged.empty())
        VE_LOG_WARNING("Skeleton vertex records that are not whole are skipped: %s",
                       SWCP::DescribeKeys(damaged).c_str());
    damaged.clear();
    const size_t mismatched = size_t(
        std::count_if(loaded.begin(), loaded.end(), [](const Loaded& l) { return !l.keyMatches; }));
    if (mismatched > 0)
        VE_LOG_WARNING("%zu skeleton vertex records hold another id than their key names; "
                       "their own id is used.",
                       mismatched);

    SWCP::VisitEdgeRecords(
        m_db, experiment + "::edge::",
        [&](const std::string&, const SWCP::Edge& e) { m_graph.edges.push_back(e); }, damaged);
    if (!damaged.empty())
        VE_LOG_WARNING("Skeleton edge records that are not whole are skipped: %s",
                       SWCP::DescribeKeys(damaged).c_str());

    // Ascending id; records of one id keep their key order, and the first one is kept.
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const Loaded& a, const Loaded& b) { return a.vertex.id < b.vertex.id; });
    m_graph.vertices.reserve(loaded.size());
    size_t negativeRadii = 0;
    for (const Loaded& l : loaded)
    {
        SWCP::Vertex v = l.vertex;
        if (!m_proofreadingMode)
            v.visited = false;
        v.x *= double(voxelSize.x);
        v.y *= double(voxelSize.y);
        v.z *= double(voxelSize.z);
        v.radius *= mean;
        negativeRadii += v.radius < 0.0f ? 1 : 0;
        m_graph.vertices.push_back(v);
    }
    if (negativeRadii > 0)
        VE_LOG_WARNING("%zu skeleton vertices have a negative radius; they are drawn with "
                       "radius 0.",
                       negativeRadii);
}

void SWCManager::RebuildIndexes()
{
    std::vector<SWCP::Vertex>& vertices = m_graph.vertices;
    std::vector<SWCP::Edge>& edges = m_graph.edges;
    m_vertexIndex.Clear();
    m_vertexIndex.Reserve(vertices.size());
    m_largestId = std::numeric_limits<int64_t>::min();
    size_t duplicates = 0, notFinite = 0, kept = 0;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const SWCP::Vertex& v = vertices[i];
        if (!IsFiniteVertex(v))
        {
            ++notFinite;
            m_largestUnloadedId = std::max(m_largestUnloadedId, v.id);
            continue;
        }
        if (m_vertexIndex.Find(v.id) >= 0)
        {
            ++duplicates;
            continue;
        }
        m_vertexIndex.Set(v.id, int32_t(kept));
        m_largestId = std::max(m_largestId, v.id);
        vertices[kept++] = v;
    }
    vertices.resize(kept);
    if (notFinite > 0)
        VE_LOG_WARNING("%zu skeleton vertices whose position or radius is not a number are "
                       "left out.",
                       notFinite);
    if (duplicates > 0)
        VE_LOG_WARNING("%zu skeleton vertices repeat the id of an earlier one and are left out.",
                       duplicates);

    m_adjacency.assign(vertices.size(), {});
    m_segments.clear();
    m_segments.reserve(edges.size());
    size_t dangling = 0, keptEdges = 0;
    for (const SWCP::Edge& e : edges)
    {
        const int32_t child = m_vertexIndex.Find(e.idChild);
        const int32_t parent = m_vertexIndex.Find(e.idParent);
        if (child < 0 || parent < 0)
        {
            ++dangling;
            for (const int64_t id : {e.idChild, e.idParent})
                m_largestUnloadedId = std::max(m_largestUnloadedId, id);
            continue;
        }
        m_segments.emplace_back(child, parent);
        m_adjacency[size_t(child)].push_back(parent);
        m_adjacency[size_t(parent)].push_back(child);
        edges[keptEdges++] = e;
    }
    edges.resize(keptEdges);
    if (dangling > 0)
        VE_LOG_WARNING("%zu skeleton edges name a vertex that does not exist and are left out.",
                       dangling);

    // Positions moved: components are derived afresh by the caller.
    m_componentOf.assign(vertices.size(), 0);
    m_memberSlot.assign(vertices.size(), -1);
    m_componentMembers.assign(1, MemberList{});
    m_componentCounter = 0;
}

void SWCManager::RecomputeComponents()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    RecomputeComponentsLocked();
}

void SWCManager::RecomputeComponentsLocked()
{
    m_componentOf.assign(m_graph.vertices.size(), 0);
    m_memberSlot.assign(m_graph.vertices.size(), -1);
    m_componentMembers.assign(1, MemberList{});
    m_componentCounter = 0;
    // One visit map for the whole renumbering.
    const uint32_t stamp = NextWalkStamp();
    for (size_t i = 0; i < m_graph.vertices.size(); ++i)
    {
        if (m_walkStamps[i] == stamp)
            continue;
        m_walkStamps[i] = stamp;
        ++m_componentCounter;
        JoinComponent(int32_t(i), m_componentCounter);
        WalkStamped(int32_t(i), int32_t(i), stamp,
                    [this](int32_t position) { JoinComponent(position, m_componentCounter); });
    }
}
