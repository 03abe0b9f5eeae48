#include "foundation/swcmanager/SWCManager.h"

#include "foundation/swcmanager/SWCProjectContext.h"
#include "foundation/swcmanager/detail/SkeletonTextFiles.h"
#include "foundation/swcmanager/tracing/ProofreadingFile.h"
#include "foundation/swcmanager/tracing/RotationBetweenVectors.h"
#include "logging/Print.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qescene/Camera.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <set>

namespace
{
bool IsFiniteVector(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

void SWCManager::ContractLocked(bool fresh)
{
    if (!m_proofreadingMode)
        return;
    // A deletion renews the nodes of a skeleton being proof-read: the visits of the nodes
    // that stay nodes are kept, nodes of vertices that are gone or stopped being decision
    // points are forgotten.
    std::set<int64_t> keptVisits;
    if (!fresh)
        for (const auto& [id, node] : m_contractedNodes)
            if (node.isVisited && node.parentNode != -1)
                keptVisits.insert(id);
    const std::vector<int64_t> history = fresh ? std::vector<int64_t>() : m_visitHistory;
    std::set<int64_t> visitedRoots;
    for (const auto& [id, node] : m_contractedNodes)
        if (node.parentNode == -1 && node.isVisited)
            visitedRoots.insert(id);
    m_contractedNodes.clear();
    m_branchStack.clear();
    m_visitHistory.clear();
    if (fresh)
        m_visitedCount = 0;
    std::vector<int64_t>& roots = m_graph.rootIDs;
    roots.resize(roots.size() - std::min(roots.size(), m_contractionRoots));
    m_contractionRoots = 0;

    struct Frame
    {
        int32_t position;
        int64_t cameFrom;
        int64_t currentNode;
        size_t next;
    };
    std::vector<Frame> stack;
    for (int64_t component = 1; component < int64_t(m_componentMembers.size()); ++component)
    {
        const MemberList& members = m_componentMembers[size_t(component)];
        int32_t root = -1;
        for (size_t slot = 0; slot < members.ids.size() && root < 0; ++slot)
        {
            const int64_t id = members.ids[slot];
            if (!IsLiveMember(component, slot, id))
                continue;
            const int32_t at = m_vertexIndex.Find(id);
            if (m_adjacency[size_t(at)].size() == 1)
                root = at;
        }
        if (root < 0)
            continue;
        const int64_t rootId = m_graph.vertices[size_t(root)].id;
        roots.push_back(rootId);
        ++m_contractionRoots;
        m_branchStack.push_back(rootId);
        if (fresh || visitedRoots.count(rootId) == 0)
            ++m_visitedCount;
        m_contractedNodes[rootId] = {rootId, -1, true, false};

        // The walk of every vertex reached from the root, depth first in adjacency order;
        // the branch points and leaves it meets become nodes under the last node above.
        const uint32_t stamp = NextWalkStamp();
        m_walkStamps[size_t(root)] = stamp;
        stack.assign(1, {root, rootId, rootId, 0});
        while (!stack.empty())
        {
            Frame& frame = stack.back();
            const std::vector<int32_t>& around = m_adjacency[size_t(frame.position)];
            if (frame.next >= around.size())
            {
                stack.pop_back();
                continue;
            }
            const int32_t n = around[frame.next++];
            const int64_t nId = m_graph.vertices[size_t(n)].id;
            if (nId == frame.cameFrom || m_walkStamps[size_t(n)] == stamp)
                continue;
            m_walkStamps[size_t(n)] = stamp;
            const int64_t fromId = m_graph.vertices[size_t(frame.position)].id;
            int64_t current = frame.currentNode;
            const size_t degree = m_adjacency[size_t(n)].size();
            if (degree == 1 || degree >= 3)
            {
                m_contractedNodes[nId] = {fromId, current, false,
                                          m_contractedNodes[current].isVisited};
                current = nId;
            }
            stack.push_back({n, fromId, current, 0});
        }
        for (auto& [id, node] : m_contractedNodes)
            if (node.parentNode == rootId)
                node.isReady = true;
    }

    if (fresh)
        return;
    for (const int64_t id : keptVisits)
    {
        const auto node = m_contractedNodes.find(id);
        if (node != m_contractedNodes.end())
            node->second.isVisited = true;
    }
    for (auto& [id, node] : m_contractedNodes)
    {
        const auto parent = m_contractedNodes.find(node.parentNode);
        node.isReady =
            !node.isVisited && parent != m_contractedNodes.end() && parent->second.isVisited;
    }
    for (const int64_t id : history)
    {
        const auto node = m_contractedNodes.find(id);
        if (node == m_contractedNodes.end() || !node->second.isVisited ||
            node->second.parentNode == -1)
            continue;
        m_visitHistory.push_back(id);
        if (m_adjacency[size_t(m_vertexIndex.Find(id))].size() > 2)
            m_branchStack.push_back(id);
    }
}

void SWCManager::SetVisited(int64_t nodeId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_contractedNodes.find(nodeId);
    const int32_t start = m_vertexIndex.Find(nodeId);
    if (found == m_contractedNodes.end() || start < 0)
    {
        VE_LOG_WARNING("Skeleton vertex %lld is no proof-reading node; nothing is visited.",
                       (long long)nodeId);
        return;
    }
    ContractedNode& node = found->second;
    if (!node.isVisited)
        ++m_visitedCount;
    node.isVisited = true;
    node.isReady = false;

    // Back along the branch to the parent node, marking every vertex on the way.
    int64_t parent = node.parentNode;
    int32_t at = start;
    auto idOf = [this](int32_t position) { return m_graph.vertices[size_t(position)].id; };
    while (idOf(at) != parent && parent != -1)
    {
        m_graph.vertices[size_t(at)].visited = true;
        int32_t next = -1;
        if (at == start)
            next = m_vertexIndex.Find(node.parentVertex);
        else
        {
            const std::vector<int32_t>& around = m_adjacency[size_t(at)];
            for (const int32_t q : around)
            {
                if (idOf(q) == parent || !m_graph.vertices[size_t(q)].visited)
                {
                    next = q;
                    break;
                }
                // A leaf whose one neighbour is visited: the walk ran off the branch.
                if (around.size() == 1)
                    parent = -1;
            }
        }
        if (next < 0)
            break;
        at = next;
    }
    m_graph.vertices[size_t(at)].visited = true;

    for (auto& [id, child] : m_contractedNodes)
        if (child.parentNode == nodeId && !child.isVisited)
            child.isReady = true;
    if (m_adjacency[size_t(start)].size() > 2)
        m_branchStack.push_back(nodeId);
    m_visitHistory.push_back(nodeId);
}

bool SWCManager::IsLeaf(int64_t id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int32_t at = m_vertexIndex.Find(id);
    return at >= 0 && m_adjacency[size_t(at)].size() == 1;
}

bool SWCManager::IsReady(int64_t nodeId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto node = m_contractedNodes.find(nodeId);
    return node != m_contractedNodes.end() && node->second.isReady;
}

void SWCManager::TeleportToNextNode(SWCProjectContext* project, Qe::Camera* camera,
                                    const glm::vec3& position)
{
    ITransformation* placement = project ? project->GetTransformation() : nullptr;
    if (!placement || !camera || !IsFiniteVector(position))
    {
        VE_LOG_WARNING("A teleport to the next proof-reading node needs a placed project, a "
                       "camera and a finite position; nothing moves.");
        return;
    }
    glm::vec3 node(0.0f), branch(0.0f);
    glm::mat4 skeletonToProject(1.0f);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        skeletonToProject = m_transform;
        // The top of the stack that still has an unvisited neighbour; the others are done.
        int32_t next = -1;
        while (!m_branchStack.empty() && next < 0)
        {
            const int32_t at = m_vertexIndex.Find(m_branchStack.back());
            if (at >= 0)
                for (const int32_t q : m_adjacency[size_t(at)])
                    if (!m_graph.vertices[size_t(q)].visited)
                    {
                        next = at;
                        branch = Position(m_graph.vertices[size_t(q)]);
                        break;
                    }
            if (next < 0)
                m_branchStack.pop_back();
        }
        if (next < 0)
            return;
        node = Position(m_graph.vertices[size_t(next)]);
    }
    auto world = [&](const glm::vec3& p) {
        return glm::vec3(placement->GetCorrectedTransform() * skeletonToProject *
                         glm::vec4(p, 1.0f));
    };
    const glm::vec3 step = world(branch) - world(node);
    const float length = glm::length(step);
    if (length > 0.0f && std::isfinite(length))
    {
        const glm::quat turn = RotationBetweenVectors(step / length, camera->GetUp());
        placement->SetRotation(glm::mat4(glm::mat3_cast(turn)) * placement->GetRotation());
    }
    const glm::vec3 moved =
        position - world(node) + placement->GetPosition() + 0.25f * camera->GetForward();
    if (!IsFiniteVector(moved))
    {
        VE_LOG_WARNING("The project's placement gives the next proof-reading node no finite "
                       "place; the project is not moved.");
        return;
    }
    placement->SetPosition(moved);
}

bool SWCManager::UndoLastVisit(SWCProjectContext* project)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_visitHistory.empty())
            return false;
        const int64_t a = m_visitHistory.back();
        const std::vector<int64_t>& roots = m_graph.rootIDs;
        if (std::find(roots.begin(), roots.end(), a) != roots.end())
            return false;
        m_visitHistory.pop_back();
        const int32_t start = m_vertexIndex.Find(a);
        const auto found = m_contractedNodes.find(a);
        if (start < 0 || found == m_contractedNodes.end())
        {
            VE_LOG_WARNING("The last visited proof-reading node %lld no longer exists; its "
                           "visit cannot be undone.",
                           (long long)a);
            return false;
        }
        m_branchStack.push_back(a);
        ContractedNode& node = found->second;
        node.isReady = true;
        node.isVisited = false;

        // Back to the parent node, clearing the marks SetVisited left; the parent node's
        // own vertex keeps its mark.
        const int64_t parent = node.parentNode;
        int32_t at = start;
        while (m_graph.vertices[size_t(at)].id != parent)
        {
            m_graph.vertices[size_t(at)].visited = false;
            int32_t next = -1;
            if (at == start)
                next = m_vertexIndex.Find(node.parentVertex);
            else
                for (const int32_t q : m_adjacency[size_t(at)])
                    if (m_graph.vertices[size_t(q)].visited ||
                        m_graph.vertices[size_t(q)].id == parent)
                    {
                        next = q;
                        break;
                    }
            if (next < 0)
                break;
            at = next;
        }
        for (auto& [id, child] : m_contractedNodes)
            if (child.isReady && child.parentNode == a)
                child.isReady = false;
    }
    WriteJSON(project);
    return true;
}

void SWCManager::WriteJSON(SWCProjectContext* project)
{
    if (!project)
        return;
    const Ve::Result<std::filesystem::path> name =
        SkeletonTracing::ProofreadingFileName(project->GetProjectName(), m_db.GetFolder());
    if (!name)
    {
        VE_LOG_WARNING("No proof-reading file is written: %s.", name.Reason().c_str());
        return;
    }
    std::vector<int64_t> visited;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [id, node] : m_contractedNodes)
            if (node.isVisited)
                visited.push_back(id);
    }
    const Ve::Status written = SkeletonTextFiles::Write(
        *name, Qe::Location::LocalAppData, SkeletonTracing::FormatProofreadingFile(visited));
    if (!written)
        VE_LOG_ERROR("The proof-reading file could not be written: %s", written.Reason().c_str());
}

bool SWCManager::ReadJSON(SWCProjectContext* project)
{
    if (!project)
        return false;
    const Ve::Result<std::filesystem::path> name =
        SkeletonTracing::ProofreadingFileName(project->GetProjectName(), m_db.GetFolder());
    if (!name)
    {
        VE_LOG_WARNING("No proof-reading file is read: %s.", name.Reason().c_str());
        return false;
    }
    const Ve::Result<std::string> text = SkeletonTextFiles::Read(*name, Qe::Location::LocalAppData);
    if (!text)
    {
        Print(LogLevel::Info, "No proof-reading file: %s", text.Reason().c_str());
        return false;
    }
    const Ve::Result<std::vector<int64_t>> ids = SkeletonTracing::ParseProofreadingFile(*text);
    if (!ids)
    {
        VE_LOG_WARNING("The proof-reading file %s is not read: %s", name->string().c_str(),
                       ids.Reason().c_str());
        return false;
    }
    if (!ids->empty())
        Print(LogLevel::Info, "loading: visitedNodes");
    for (const int64_t id : *ids)
        SetVisited(id);
    return true;
}
