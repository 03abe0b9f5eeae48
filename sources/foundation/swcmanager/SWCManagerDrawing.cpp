#include "foundation/swcmanager/SWCManager.h"

#include "configsettings/ConfigManager.h"
#include "foundation/swcmanager/SWCProjectContext.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "sharedconstants/LabelPalette.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace
{
const glm::ivec3 kVisitedColour(90, 90, 90);
const glm::ivec3 kUnvisitedColour(160, 93, 27);
const glm::ivec3 kHelperEdgeColour(250, 50, 50);
const glm::ivec3 kHelperNodeColour(200, 200, 200);
const glm::ivec3 kOnTheFlyColour(219, 181, 86);
const glm::ivec4 kOnTheFlyPointColour(9, 200, 0, 200);
const glm::ivec3 kTempTraceColour(86, 181, 219);

bool Less(const glm::vec3& a, const glm::vec3& b)
{
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
}
} // namespace

void SWCManager::SetHoveredNode(bool hovered, const glm::vec3& position)
{
    std::lock_guard<std::mutex> lock(m_hoverMutex);
    m_isNodeHovered = hovered;
    m_hoveredNodePosition = position;
}

float SWCManager::RadiusScale() const
{
    const glm::mat4& m = m_transform;
    const float a = m[0][0] + m[1][0] + m[2][0];
    const float b = m[0][1] + m[1][1] + m[2][1];
    const float c = m[0][2] + m[1][2] + m[2][2];
    return std::sqrt((a * a + b * b + c * c) * 0.33333334f) *
           ConfigManager::GetFloatVariable("radiusMultiplier");
}

glm::ivec3 SWCManager::VertexColour(int32_t position) const
{
    const SWCP::Vertex& v = m_graph.vertices[size_t(position)];
    if (m_proofreadingMode)
        return v.visited ? kVisitedColour : kUnvisitedColour;
    if (m_componentColoring)
        return GetLabelColorInt(int(m_componentOf[size_t(position)] % 255));
    return GetLabelColorInt(v.type);
}

void SWCManager::UpdateSynchronous(GeometryRenderer* renderer, const SWCProjectContext* project)
{
    if (!renderer)
        return;
    if (!ConfigManager::GetBoolVariable("cutSWC") || !project)
    {
        renderer->ClearCutPlanes();
        return;
    }
    const std::vector<glm::vec4> planes = project->GetSkeletonCutPlanes();
    renderer->SetCutPlanes(planes, int(planes.size()));
}

void SWCManager::Update(GeometryRenderer* renderer, const SWCProjectContext*)
{
    if (!renderer || !m_showSWC)
        return;
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    m_loopControl = ConfigManager::GetBoolVariable("loopControl");
    m_componentColoring = ConfigManager::GetBoolVariable("componentColoring");
    const float h = RadiusScale();
    const std::vector<SWCP::Vertex>& vertices = m_graph.vertices;
    if (vertices.empty() && m_helperNodes.empty())
        return;
    // A negative radius (a damaged record) draws as a point.
    auto size = [h](const SWCP::Vertex& v) { return std::max(v.radius, 0.0f) * h; };

    for (const auto& [first, second] : m_segments)
    {
        const SWCP::Vertex& parent = vertices[size_t(second)];
        const SWCP::Vertex& child = vertices[size_t(first)];
        renderer->AddVertex(ToScene(Position(parent)), size(parent), VertexColour(int32_t(second)));
        renderer->AddVertex(ToScene(Position(child)), size(child), VertexColour(int32_t(first)));
        renderer->EmitSWCCylinders();
    }

    if (m_visualizeHelperGraph)
    {
        const bool all = m_visualizeAllHelperGraphEdges;
        const float g = all ? std::clamp(float(double(h) * 0.15), 0.0002f, 0.00026f) : h * 0.25f;
        bool hovered = false;
        glm::vec3 hover(0.0f);
        {
            std::lock_guard<std::mutex> hoverLock(m_hoverMutex);
            hovered = m_isNodeHovered;
            hover = m_hoveredNodePosition;
        }
        std::vector<glm::vec3> trace;
        for (const TracePoint& point : m_onTheFlyTrace)
            trace.push_back(point.position);
        std::sort(trace.begin(), trace.end(), Less);
        auto onTrace = [&trace](const glm::vec3& p)
        {
            const auto at = std::lower_bound(trace.begin(), trace.end(), p, Less);
            return at != trace.end() && *at == p;
        };
        for (const HelperEdge& edge : m_helperEdges)
        {
            glm::vec3 a, b;
            if (!HelperPosition(edge.first, a) || !HelperPosition(edge.second, b))
                continue;
            const bool shown =
                all || (hovered && (a == hover || b == hover)) || onTrace(a) || onTrace(b);
            if (!shown)
                continue;
            renderer->AddVertex(ToScene(a), g, kHelperEdgeColour);
            renderer->AddVertex(ToScene(b), g, kHelperEdgeColour);
            renderer->EmitSWCCylinders();
        }
        if (m_onTheFlyTrace.size() >= 2)
        {
            for (const TracePoint& point : m_onTheFlyTrace)
                renderer->AddVertex(ToScene(point.position), h * 1.1f, kOnTheFlyColour);
            renderer->EmitSWCCylinders();
            for (const TracePoint& point : m_onTheFlyTrace)
                renderer->AddVertex(ToScene(point.position), std::max(h, 0.002f),
                                    kOnTheFlyPointColour);
            renderer->EmitSWCSpheres();
        }
        if (m_tempTrace.size() >= 2)
        {
            for (const TracePoint& point : m_tempTrace)
                renderer->AddVertex(ToScene(point.position), h * 1.1f, kTempTraceColour);
            renderer->EmitSWCCylinders();
        }
    }

    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const SWCP::Vertex& v = vertices[i];
        const glm::vec3 at = ToScene(Position(v));
        if (m_proofreadingMode)
        {
            const auto node = m_contractedNodes.find(v.id);
            if (node != m_contractedNodes.end())
            {
                if (node->second.isVisited)
                    renderer->AddVertex(at, size(v) * 2.0f, glm::ivec4(kVisitedColour, 255));
                else if (node->second.isReady)
                    renderer->AddVertex(at, size(v) * 2.0f, glm::ivec4(90, 20, 255, 255));
                continue;
            }
        }
        renderer->AddVertex(at, size(v), VertexColour(int32_t(i)));
    }
    for (size_t i = 0; i < m_helperNodes.size(); ++i)
    {
        glm::vec3 p;
        if (HelperPosition(int64_t(i), p))
            renderer->AddVertex(ToScene(p), h, kHelperNodeColour);
    }
    renderer->EmitSWCSpheres();

    const int32_t origin = m_shollShellCount > 0 ? m_vertexIndex.Find(m_shollOrigin) : -1;
    if (origin >= 0)
    {
        const glm::vec3 centre = Position(vertices[size_t(origin)]);
        for (int32_t n = m_shollShellCount; n >= 1; --n)
        {
            renderer->AddVertex(centre, m_shollRadius * float(n),
                                glm::ivec4(GetLabelColorInt(n), 25));
            renderer->EmitPoints();
        }
    }
    lock.unlock();
    renderer->MarkPersistentSWCGeometry();
}
