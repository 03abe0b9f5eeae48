#include "foundation/swcmanager/SWCManager.h"

#include "logging/Print.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>

namespace
{
bool IsTracingNode(const SWCManager::point_t& node)
{
    return node.size() == 3 && std::isfinite(node[0]) && std::isfinite(node[1]) &&
           std::isfinite(node[2]);
}
} // namespace

void SWCManager::SetHelperNodes(pointVec& nodes)
{
    pointVec copy = nodes;
    SkeletonTracing::HelperNodeIndex index;
    for (size_t i = 0; i < copy.size(); ++i)
        index.Add(copy[i], int64_t(i));
    std::vector<HelperEdge> oldEdges;
    std::shared_ptr<const SkeletonTracing::HelperGraph> oldGraph;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_helperNodes.swap(copy);
        std::swap(m_helperNodeIndex, index);
        // The edges and the graph name the old nodes by index.
        m_helperEdges.swap(oldEdges);
        m_helperGraph.swap(oldGraph);
        ++m_helperVersion;
    }
}

int64_t SWCManager::InsertHelperNode(glm::vec3 position)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const glm::vec3 local = ToSkeleton(position);
    const point_t node{double(local.x), double(local.y), double(local.z)};
    m_helperNodes.push_back(node);
    m_helperNodeIndex.Add(node, int64_t(m_helperNodes.size()) - 1);
    const int64_t first = m_helperNodeIndex.Find(node);
    return first < 0 ? int64_t(m_helperNodes.size()) : first;
}

int64_t SWCManager::GetHelperNodeCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int64_t(m_helperNodes.size());
}

int64_t SWCManager::GetHelperNodeIndex(point_t point) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int64_t first = m_helperNodeIndex.Find(point);
    return first < 0 ? int64_t(m_helperNodes.size()) : first;
}

float SWCManager::GetHelperGraphRadius() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_helperGraphRadius;
}

void SWCManager::SetHelperGraphRadius(float radius)
{
    if (!std::isfinite(radius) || radius < 0.0f)
    {
        VE_LOG_WARNING("The helper-graph radius must be a finite number of 0 or more; %g is "
                       "refused and the radius stays.",
                       double(radius));
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_helperGraphRadius = radius;
}

int64_t SWCManager::RecalculateHelperGraph()
{
    std::lock_guard<std::mutex> recalculation(m_recalculationMutex);
    // The nodes are read under the lock as one flat copy, three coordinates each (a node
    // of another size as not-numbers, which the graph joins to nothing).
    std::vector<double> coordinates;
    size_t count = 0;
    float radius = 0.0f;
    uint64_t version = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        count = m_helperNodes.size();
        if (count <= size_t(std::numeric_limits<int32_t>::max()))
        {
            coordinates.resize(3 * count, std::numeric_limits<double>::quiet_NaN());
            for (size_t i = 0; i < count; ++i)
                if (m_helperNodes[i].size() == 3)
                    std::copy_n(m_helperNodes[i].begin(), 3,
                                coordinates.begin() + std::ptrdiff_t(3 * i));
        }
        radius = m_helperGraphRadius;
        version = m_helperVersion;
    }
    m_numberOfNodesCalculated = 0;
    std::printf("Total points in kdPoints : %zu\n", count);
    std::fflush(stdout);
    if (count > size_t(std::numeric_limits<int32_t>::max()))
        VE_LOG_WARNING("%zu helper nodes are more than a helper graph holds; none are joined.",
                       count);
    SkeletonTracing::HelperGraph::Built built = SkeletonTracing::HelperGraph::Build(
        std::move(coordinates), double(radius), &m_numberOfNodesCalculated);
    if (built.unusable > 0)
        VE_LOG_WARNING("%zu helper nodes are not three finite coordinates; they are joined to "
                       "nothing.",
                       built.unusable);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (version != m_helperVersion)
    {
        Print(LogLevel::Info, "The helper nodes were replaced while their graph was built; the "
                              "graph is dropped.");
        return int64_t(m_helperEdges.size());
    }
    m_helperGraph = std::move(built.graph);
    m_helperEdges.swap(built.edges);
    return int64_t(m_helperEdges.size());
}

bool SWCManager::ComputeShortestPath(const std::vector<int64_t>& indices, bool onTheFly)
{
    if (indices.size() < 2)
    {
        VE_LOG_WARNING("A shortest path needs a start and a goal node; %zu indices are given.",
                       indices.size());
        return false;
    }
    const int64_t start = indices[indices.size() - 2];
    const int64_t goal = indices.back();
    std::shared_ptr<const SkeletonTracing::HelperGraph> graph;
    uint64_t version = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const int64_t index : {start, goal})
            if (index < 0 || uint64_t(index) >= m_helperNodes.size() ||
                !IsTracingNode(m_helperNodes[size_t(index)]))
            {
                VE_LOG_WARNING("Helper node %lld %s; no path is traced.", (long long)index,
                               index < 0 || uint64_t(index) >= m_helperNodes.size()
                                   ? "does not exist"
                                   : "is not three finite coordinates");
                return false;
            }
        graph = m_helperGraph;
        version = m_helperVersion;
    }
    std::vector<int64_t> path;
    if (!m_isDirectLinkingEnabled && graph)
        path = graph->ShortestPath(start, goal);

    std::lock_guard<std::mutex> lock(m_mutex);
    if (version != m_helperVersion)
    {
        VE_LOG_WARNING("The helper nodes were replaced during the search from %lld to %lld; "
                       "its path is not traced.",
                       (long long)start, (long long)goal);
        return false;
    }
    std::vector<TracePoint>& trace = onTheFly ? m_onTheFlyTrace : m_tempTrace;
    if (onTheFly)
        trace.clear();
    const size_t before = trace.size();
    auto pointOf = [this](int64_t index)
    {
        TracePoint point{index, glm::vec3(0.0f)};
        HelperPosition(index, point.position);
        return point;
    };
    if (path.empty())
    {
        trace.push_back(pointOf(start));
        trace.push_back(pointOf(goal));
    }
    else
    {
        std::unordered_set<int64_t> present;
        for (const TracePoint& point : trace)
            present.insert(point.helperIndex);
        for (const int64_t v : path)
            if (present.insert(v).second)
                trace.push_back(pointOf(v));
        std::reverse(trace.begin() + std::ptrdiff_t(before), trace.end());
    }
    if (!onTheFly)
        m_tempTraceStepSizes.push_back(uint64_t(trace.size() - before));
    return !path.empty();
}

bool SWCManager::IsTempTraceEmpty() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tempTrace.empty();
}

void SWCManager::UndoTempTrace()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_tempTraceStepSizes.empty())
        return;
    uint64_t n = m_tempTraceStepSizes.back();
    m_tempTraceStepSizes.pop_back();
    if (m_tempTrace.size() < n)
    {
        m_tempTraceStepSizes.clear();
        n = m_tempTrace.size();
    }
    m_tempTrace.resize(m_tempTrace.size() - size_t(n));
}

void SWCManager::ClearTempTrace()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tempTrace.clear();
    m_tempTraceStepSizes.clear();
}

void SWCManager::ClearOnTheFlyTrace()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onTheFlyTrace.clear();
}

void SWCManager::ClearHelperGraph()
{
    pointVec oldNodes;
    std::vector<HelperEdge> oldEdges;
    std::shared_ptr<const SkeletonTracing::HelperGraph> oldGraph;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_helperEdges.swap(oldEdges);
        m_helperGraph.swap(oldGraph);
        m_helperNodes.swap(oldNodes);
        m_helperNodeIndex.Clear();
        ++m_helperVersion;
    }
    ClearTempTrace();
    ClearOnTheFlyTrace();
}

void SWCManager::TempTracingToSWC(int type)
{
    // The vertex at the point's place, or -1; under the mutex.
    auto vertexAt = [this](const glm::vec3& position)
    {
        for (const SWCP::Vertex& v : m_graph.vertices)
            if (Position(v) == position)
                return v.id;
        return int64_t(-1);
    };
    // Trace points are helper nodes, in the skeleton frame already.
    auto newVertex = [this, type](glm::vec3 position)
    { return InsertPointAt(position, false, 1.0f, type); };

    int64_t b = -1;
    for (size_t i = 0;; ++i)
    {
        TracePoint from, to;
        bool last = false;
        int64_t existingFrom = -1, existingTo = -1;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (i + 1 >= m_tempTrace.size())
                break;
            from = m_tempTrace[i];
            to = m_tempTrace[i + 1];
            last = i + 2 == m_tempTrace.size();
            if (i == 0)
                existingFrom = vertexAt(from.position);
            if (i == 0 || last)
                existingTo = vertexAt(to.position);
        }
        // Only the trace's two ends join what is there already.
        const int64_t c =
            i == 0 ? (existingFrom >= 0 ? existingFrom : newVertex(from.position)) : b;
        b = existingTo >= 0 ? existingTo : newVertex(to.position);
        InsertEdge(b, c);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tempTrace.clear();
    m_tempTraceStepSizes.clear();
}
