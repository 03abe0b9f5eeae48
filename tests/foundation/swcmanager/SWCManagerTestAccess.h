#pragma once
// What the skeleton manager's tests read and set inside it, and a store of their own.
#include "configsettings/ConfigManager.h"
#include "foundation/swcmanager/SWCManager.h"
#include "foundation/swcmanager/SWCRecordStore.h"
#include "projectfileio/DBAccessor.h"
#include "support/ConfigSandbox.h"
#include "support/ProjectPaths.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

class SWCManagerTestAccess
{
public:
    static const SWCP::Graph& Graph(const SWCManager& m) { return m.m_graph; }
    static SWCP::Graph& MutableGraph(SWCManager& m) { return m.m_graph; }
    static std::mutex& Mutex(SWCManager& m) { return m.m_mutex; }
    static int64_t Counter(const SWCManager& m) { return m.m_componentCounter; }
    static int32_t Position(const SWCManager& m, int64_t id) { return m.m_vertexIndex.Find(id); }
    static std::vector<std::pair<int64_t, int64_t>> Segments(const SWCManager& m)
    {
        return m.m_segments;
    }
    // 0 for an id without a vertex.
    static int64_t ComponentOf(const SWCManager& m, int64_t id)
    {
        const int32_t at = m.m_vertexIndex.Find(id);
        return at < 0 ? 0 : m.m_componentOf[size_t(at)];
    }
    // The ids of the vertex's neighbours, in adjacency order.
    static std::vector<int64_t> Neighbours(const SWCManager& m, int64_t id)
    {
        std::vector<int64_t> ids;
        const int32_t at = m.m_vertexIndex.Find(id);
        if (at >= 0)
            for (const int32_t q : m.m_adjacency[size_t(at)])
                ids.push_back(m.m_graph.vertices[size_t(q)].id);
        return ids;
    }
    // The live members of a component, in list order.
    static std::vector<int64_t> MembersOf(const SWCManager& m, int64_t c)
    {
        std::vector<int64_t> list;
        if (c <= 0 || size_t(c) >= m.m_componentMembers.size())
            return list;
        const SWCManager::MemberList& stored = m.m_componentMembers[size_t(c)];
        for (size_t slot = 0; slot < stored.ids.size(); ++slot)
            if (m.IsLiveMember(c, slot, stored.ids[slot]))
                list.push_back(stored.ids[slot]);
        EXPECT_EQ(int64_t(list.size()), stored.live) << "component " << c;
        return list;
    }
    // Those of every component id from 1 to the counter.
    static std::map<int64_t, std::vector<int64_t>> Members(const SWCManager& m)
    {
        std::map<int64_t, std::vector<int64_t>> members;
        for (int64_t c = 1; c <= m.m_componentCounter; ++c)
            members[c] = MembersOf(m, c);
        return members;
    }
    static int64_t NextId(const SWCManager& m) { return m.NextId(); }

    static SWCManager::pointVec& HelperNodes(SWCManager& m) { return m.m_helperNodes; }
    static std::vector<SWCManager::HelperEdge>& HelperEdges(SWCManager& m)
    {
        return m.m_helperEdges;
    }
    static std::vector<SWCManager::TracePoint>& OnTheFlyTrace(SWCManager& m)
    {
        return m.m_onTheFlyTrace;
    }
    static std::vector<SWCManager::TracePoint>& TempTrace(SWCManager& m) { return m.m_tempTrace; }
    static std::vector<uint64_t>& TempTraceStepSizes(SWCManager& m)
    {
        return m.m_tempTraceStepSizes;
    }
    static std::map<int64_t, SWCManager::ContractedNode>& ContractedNodes(SWCManager& m)
    {
        return m.m_contractedNodes;
    }
    static void SetProofreading(SWCManager& m, bool on) { m.m_proofreadingMode = on; }
    // Reduces the skeleton to its proof-reading nodes as a load does.
    static void Contract(SWCManager& m)
    {
        std::lock_guard<std::mutex> lock(m.m_mutex);
        m.ContractLocked(true);
    }
    static std::vector<int64_t>& BranchStack(SWCManager& m) { return m.m_branchStack; }
    static std::vector<int64_t>& VisitHistory(SWCManager& m) { return m.m_visitHistory; }
    static std::vector<int64_t>& RootIds(SWCManager& m) { return m.m_graph.rootIDs; }
    static float ShollRadius(const SWCManager& m) { return m.m_shollRadius; }
    static int32_t ShollShellCount(const SWCManager& m) { return m.m_shollShellCount; }
    static void SetSholl(SWCManager& m, int64_t origin, float radius, int32_t shells)
    {
        m.m_shollOrigin = origin;
        m.m_shollRadius = radius;
        m.m_shollShellCount = shells;
    }

    // Everything derived from the lists must be what a whole rebuild from them gives: the
    // index, adjacency in edge order, one segment per edge, and each vertex in exactly the
    // member list of its component.
    static void ExpectConsistent(const SWCManager& m, const std::string& where)
    {
        const SWCP::Graph& g = m.m_graph;
        ASSERT_EQ(m.m_vertexIndex.Size(), g.vertices.size()) << where;
        std::vector<std::vector<int32_t>> adjacency(g.vertices.size());
        ASSERT_EQ(m.m_segments.size(), g.edges.size()) << where;
        for (size_t i = 0; i < g.vertices.size(); ++i)
            ASSERT_EQ(m.m_vertexIndex.Find(g.vertices[i].id), int32_t(i)) << where;
        for (size_t k = 0; k < g.edges.size(); ++k)
        {
            const int32_t child = m.m_vertexIndex.Find(g.edges[k].idChild);
            const int32_t parent = m.m_vertexIndex.Find(g.edges[k].idParent);
            ASSERT_GE(child, 0) << where;
            ASSERT_GE(parent, 0) << where;
            EXPECT_EQ(m.m_segments[k], std::make_pair(int64_t(child), int64_t(parent))) << where;
            adjacency[size_t(child)].push_back(parent);
            adjacency[size_t(parent)].push_back(child);
        }
        EXPECT_EQ(m.m_adjacency, adjacency) << where;
        std::map<int64_t, int> seen;
        for (const auto& [c, list] : Members(m))
            for (const int64_t id : list)
            {
                EXPECT_EQ(ComponentOf(m, id), c) << where << ": vertex " << id;
                EXPECT_EQ(++seen[id], 1) << where << ": vertex " << id;
            }
        for (const SWCP::Vertex& v : g.vertices)
            EXPECT_EQ(seen.count(v.id), ComponentOf(m, v.id) != 0 ? 1u : 0u)
                << where << ": vertex " << v.id;
    }
};

namespace SWCTest
{
// A metadata store of its own in a temporary folder, and the configuration defaults with
// demonstration mode and loop control off.
class Store
{
    VeTest::ConfigSandbox m_config;
    VeTest::TempDir m_folder;

public:
    Store()
    {
        ConfigManager::SetBoolVariable("demoMode", false);
        ConfigManager::SetBoolVariable("loopControl", false);
        ConfigManager::SetBoolVariable("componentColoring", false);
        db = ProjectIO::DBAccessor::Open(m_folder.Path() / "meta", true);
        EXPECT_TRUE(db.IsOpen());
    }
    // The raw bytes under experiment::name, empty when absent.
    std::string Raw(const std::string& name) const
    {
        std::string value;
        db.GetRaw("default::" + name, value);
        return value;
    }
    // The names (without the experiment) of every key beginning experiment::prefix.
    std::vector<std::string> Names(const std::string& prefix) const
    {
        std::vector<std::string> names;
        for (ProjectIO::DBIterator it = db.Seek("default::" + prefix); it.Valid(); it.Next())
            names.push_back(it.GetKey().substr(9));
        return names;
    }
    void PutVertex(const std::string& name, const SWCP::Vertex& v)
    {
        db.PutRaw("default::" + name, SWCP::EncodeVertexRecord(v));
    }
    void PutEdge(int64_t parent, int64_t child)
    {
        db.PutRaw("default::" + SWCP::EdgeRecordName(parent, child),
                  SWCP::EncodeEdgeRecord(SWCP::Edge(parent, child)));
    }
    std::filesystem::path Folder() const { return m_folder.Path() / "meta"; }

    // Closed before the folder goes.
    ProjectIO::DBAccessor db;
};

// Runs one of the reference scripts beside these tests with Debian's interpreter (whose
// python3-networkx and python3-scipy are the peers), bounded in time, its output in `log`.
inline bool RunReference(const std::string& script, const std::vector<std::string>& arguments,
                         const std::filesystem::path& log)
{
    std::string command =
        "timeout 300 /usr/bin/python3 '" + (VE_TEST_SOURCE_DIR / script).string() + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " > '" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::vector<int64_t> Ids(const SWCManager& m)
{
    std::vector<int64_t> ids;
    for (const SWCP::Vertex& v : SWCManagerTestAccess::Graph(m).vertices)
        ids.push_back(v.id);
    return ids;
}
} // namespace SWCTest
