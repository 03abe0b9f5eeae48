#pragma once
#include "common/VeApi.h"
#include "foundation/swcmanager/SWCQueryResults.h"
#include "foundation/swcmanager/detail/SWCIdIndex.h"
#include "foundation/swcmanager/graph/SWCGraph.h"
#include "projectfileio/CoordinateFrame.h"
#include "projectfileio/DBAccessor.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class GeometryRenderer;
class SWCProjectContext;
namespace SkeletonFiles
{
struct ExportRow;
}

// The neuron skeleton of one project: traced points (vertices) joined by edges, kept in
// the project's metadata store one record per vertex and edge, with the tables derived
// from it (id index, adjacency, edge segments, connected components) and the state of
// the tools that work on it.
//
// In memory a vertex's coordinates are physical lengths in the skeleton frame (the
// stored voxel coordinate times the project's "voxelSize" on each axis, the radius times
// the mean voxel size); the transform carries the skeleton frame into the scene, and the
// operations that take or return positions speak scene positions. Every edit writes its
// records through to the store at once, unless the setting "demoMode" is on:
//
//   SWCManager skeleton;
//   skeleton.InjectDB(project.GetDBAccessor());       // loads every record
//   glm::vec3 at(1.0f, 2.0f, 3.0f);
//   const int64_t a = skeleton.InsertPoint(at, 0.5f, 3);
//   at = glm::vec3(2.0f, 2.0f, 3.0f);
//   skeleton.InsertEdge(skeleton.InsertPoint(at, 0.5f, 3), a);   // child, parent
//
// The host edits on its own thread; the per-frame drawing (Update, on a worker of the
// project) only tries the manager's mutex and skips the frame while an edit holds it.
// Queries take no lock and belong to the editing thread. Damaged store records, edges
// whose vertices are missing, duplicate ids and coordinates that are not numbers are
// left out of the skeleton with a logged reason; the rest loads.
class VE_API SWCManager
{
public:
    // A decision node of the proof-reading tools.
    struct ContractedNode
    {
        // The vertex from which the contraction walk reached the node (its own id for a root).
        int64_t parentVertex = 0;
        // The nearest contracted ancestor; -1 for a root.
        int64_t parentNode = -1;
        bool isVisited = false;
        // The parent node was visited, so this one may be visited next.
        bool isReady = false;
    };
    // A helper node of assisted tracing: its coordinates x, y, z.
    using point_t = std::vector<double>;
    using pointVec = std::vector<point_t>;
    // A helper-graph edge as drawn: the neighbour found and the node searched from.
    struct HelperEdge
    {
        int32_t first = 0;
        int32_t second = 0;
    };
    struct TracePoint
    {
        int64_t helperIndex = 0;
        glm::vec3 position{0.0f};
    };

    // Reads the settings "loopControl" and "componentColoring".
    SWCManager();
    // Writes nothing.
    ~SWCManager();
    SWCManager(const SWCManager&) = delete;
    SWCManager& operator=(const SWCManager&) = delete;

    // Keeps the store and loads the whole skeleton from it, replacing what was loaded
    // before: legacy "vertex::" records are migrated to "swcVertices::" first; vertices
    // are ordered by id, and every table and component is derived afresh.
    void InjectDB(ProjectIO::DBAccessor db);

    // Editing. Positions are scene positions, replaced by their skeleton-frame conversion.
    //
    // A new vertex with the next id (the largest plus 1, 0 for an empty skeleton), no
    // edges and no component yet; -1, and nothing added, for a position or radius that
    // is not a finite number or a negative radius.
    int64_t InsertPoint(glm::vec3& position, float radius, int32_t type);
    // Joins child and parent, merging their components (the larger one, or the parent's
    // on a tie, survives). False, and nothing changed, when either id names no vertex,
    // when the same edge exists already, or when "loopControl" is on and both are in one
    // component already.
    bool InsertEdge(int64_t childId, int64_t parentId);
    // Removes the vertex and its edges; its neighbours that no longer reach each other
    // end in components of their own (the last neighbour keeps the old one).
    void DeletePoint(int64_t id);
    // False for an id that names no vertex or a position that is not finite.
    bool UpdatePosition(int64_t id, glm::vec3& position);
    bool UpdateType(int64_t id, int32_t type);

    // Queries. The nearest vertex (or, with inSkeleton false, helper node) to a scene
    // position, which is replaced by its skeleton-frame conversion; the first of equally
    // near ones. Id -1 when there is nothing to search.
    NearestPointResult GetNearestPoint(glm::vec3& position, bool inSkeleton = true);
    // The nearest proof-reading node.
    NearestPointResult GetNearestNode(glm::vec3& position);
    // A vertex's radius and scene position (or a helper node's, as stored).
    VertexLookupResult GetVertex(int64_t id, bool inSkeleton = true) const;
    glm::mat4 GetTransform() const { return m_transform; }
    void SetTransform(const glm::mat4& transform);
    // The depth-first walk that numbers a tree's rows for the exports: every vertex
    // reached from start in adjacency order (not through excludedId, nor through vertices
    // the map marks) is marked, appended to `list` and given, in `parentNumbers`, the
    // 1-based place in `list` of the vertex it was reached from (`parentNumber` for
    // start's own neighbours). The caller puts start first, marked, with parent -1.
    void CollectSubtree(SWCP::Vertex start, std::map<int64_t, bool>& visited, int64_t excludedId,
                        std::vector<SWCP::Vertex>& list, int32_t parentNumber,
                        std::map<int64_t, int64_t>& parentNumbers);

    // Components. Marks every vertex reachable from start without stepping onto
    // excludedId (start itself only when it is reached again).
    void Dfs(SWCP::Vertex start, std::map<int64_t, bool>& visited, int64_t excludedId);
    // Moves every vertex reachable from start (not through excludedId) into `component`.
    void DfsComponentPainter(SWCP::Vertex start, std::map<int64_t, bool>& visited,
                             int64_t component, int64_t excludedId);
    // The label-palette colour of the vertex's component modulo 255 (component 0 for an
    // id without one).
    glm::ivec3 GetColorByComponent(int64_t id) const;
    // Renumbers every component from 1 in vertex order; takes the mutex itself.
    void RecomputeComponents();

    int32_t GetVisitedCount() const { return m_visitedCount; }
    int32_t GetContractedNodeCount() const { return int32_t(m_contractedNodes.size()); }

    // Drawing. Adds the frame's skeleton to the renderer: a tapered tube per edge, a
    // sphere per vertex, the tracing overlay and the Sholl shells, then marks it
    // persistent. Draws nothing while SetShowSWC(false) or while the mutex is held
    // elsewhere. Radii scale with the project's placement: the project passed here (a
    // host calling on the frame's thread), else the one the last UpdateSynchronous saw,
    // since the project's own geometry task runs on a worker and must not read it.
    void Update(GeometryRenderer* renderer, const SWCProjectContext* project = nullptr);
    // Per frame on the frame's thread: the renderer's cut planes are the project's while
    // "cutSWC" is on, else none.
    void UpdateSynchronous(GeometryRenderer* renderer, const SWCProjectContext* project);
    // `position` in the skeleton frame.
    void SetHoveredNode(bool hovered, const glm::vec3& position);
    bool GetLoopControl() const { return m_loopControl; }
    bool GetShowSWC() const { return m_showSWC; }
    void SetShowSWC(bool show) { m_showSWC = show; }
    bool GetVisualizeHelperGraph() const { return m_visualizeHelperGraph; }
    void SetVisualizeHelperGraph(bool show) { m_visualizeHelperGraph = show; }
    bool GetVisualizeAllHelperGraphEdges() const { return m_visualizeAllHelperGraphEdges; }
    void SetVisualizeAllHelperGraphEdges(bool all) { m_visualizeAllHelperGraphEdges = all; }

    // Files. The imports replace the skeleton of the manager's store (IngestSWCGraph adds
    // to it) in one write once the whole input has been read, or change nothing and return
    // false with the reason logged. Every manager loaded from that store then loads it
    // again (ReloadSkeletons), this one and an open project's alike. The SWC, Vaa3D and
    // HOC imports also delete the project's proof-reading file. File formats and frames:
    // foundation/swcmanager/files/SkeletonImport.h.
    bool IngestSWCs(const std::vector<std::filesystem::path>& paths, const std::string& projectName,
                    const ProjectIO::CoordinateFrame& frame);
    bool IngestSWCFromVaa3D(const std::filesystem::path& path, const glm::vec3& extent,
                            const std::string& projectName);
    bool IngestSWCGraph(const SWCP::Graph& graph, const ProjectIO::CoordinateFrame& frame);
    bool IngestHOCs(const std::vector<std::filesystem::path>& paths, const std::string& projectName,
                    const ProjectIO::CoordinateFrame& frame);
    // The exports write positions through the frame (ToCustomFrame from Center and
    // PhysicalUnits) in single precision. DumpSWC and DumpCSV write one file per
    // connected component, each a depth-first walk from the component's first member
    // numbered from 1 (SkeletonExportRows.h names the files); DumpPositionsCSV every
    // vertex, DumpAdjListCSV every vertex's neighbours, both numbering vertices by id + 1;
    // DumpHOC sections as HOCWriter cuts them. False, with the reason logged, when a file
    // cannot be written (files written before it stay).
    bool DumpSWC(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame,
                 const std::string& projectName);
    bool DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool DumpPositionsCSV(const std::filesystem::path& path,
                          const ProjectIO::CoordinateFrame& frame);
    bool DumpAdjListCSV(const std::filesystem::path& path);
    bool DumpHOC(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame,
                 const std::string& projectName);
    // Replaces the skeleton in memory (not in the store) by the neurons of a DizodEziru
    // JSON file (DizodEziruReader.h); false, keeping the skeleton, when the file cannot be
    // read.
    bool ImportDragAndDroppedDizodEziruJSON(const std::string& path);
    // Adds the voltage files of a folder (VoltageSeries.h) to the manager's voltages;
    // false, keeping them as they were, when the folder cannot be read whole.
    bool ImportVoltageData(const std::filesystem::path& folder);
    bool HasVoltageData() const { return m_hasVoltageData; }

    // Loads the skeleton again in every manager whose store is `db`'s (the same folder),
    // after its records were written from outside the managers.
    static void ReloadSkeletons(const ProjectIO::DBAccessor& db);

private:
    friend class SWCManagerTestAccess;
    struct VoltageData
    {
        std::vector<std::map<int32_t, float>> lines;
        float minimum = std::numeric_limits<float>::max();
        float maximum = -std::numeric_limits<float>::max();
    };
    // A component's members in the order they joined. A member that left stays behind as
    // a stale entry (its vertex's slot points elsewhere) until stale entries outnumber the
    // live ones, so that leaving costs nothing and the order of the rest is kept.
    struct MemberList
    {
        std::vector<int64_t> ids;
        int64_t live = 0;
    };

    // The managers that ReloadSkeletons reaches: those that were given a store and are
    // alive (SWCManagerRegistry.cpp).
    static void Register(SWCManager* manager);
    static void Unregister(SWCManager* manager);

    // Loading (SWCManager.cpp).
    void Load();
    void LoadRecords(const glm::vec3& voxelSize);
    void RebuildIndexes();
    void RecomputeComponentsLocked();
    glm::vec3 ReadVoxelSize() const;
    bool IsDemoMode() const;
    void WriteVertex(const SWCP::Vertex& vertex);
    void WriteEdge(const SWCP::Edge& edge);
    void DeleteRecord(const std::string& name);

    // Components (SWCManagerComponents.cpp).
    void JoinComponent(int32_t position, int64_t component);
    void LeaveComponent(int32_t position);
    MemberList& Members(int64_t component);
    bool IsLiveMember(int64_t component, size_t slot, int64_t id) const;
    void CompactMembers(int64_t component);
    // The depth-first walk of Dfs and the painter, without recursion and in the order a
    // recursive walk takes: from start along adjacency order, never onto the excluded
    // position (-1 for none); mark(position) says whether a vertex is reached for the
    // first time, visit gets it.
    template <typename Mark, typename Visit>
    void Walk(int32_t start, int32_t excluded, Mark&& mark, Visit&& visit);
    // Walk with the marks of `stamp` (NextWalkStamp) in m_walkStamps.
    template <typename Visit>
    void WalkStamped(int32_t start, int32_t excluded, uint32_t stamp, Visit&& visit);
    uint32_t NextWalkStamp();

    // Editing (SWCManagerEditing.cpp).
    // Removes every edge at the vertex (the last edge takes a removed one's place) with
    // its segment and record; the ids of the vertices whose edges moved go to `reordered`.
    void RemoveEdgesOf(int64_t id, std::vector<int64_t>& reordered, bool demo);
    void ReorderAdjacency(const std::vector<int64_t>& ids, int32_t from, int32_t to);
    int64_t NextId() const;

    // Exports (SWCManagerExport.cpp): the rows of every component's tree, each in its own
    // list, and each vertex's row number when `numbering` is given.
    std::vector<std::vector<SkeletonFiles::ExportRow>>
    ExportTrees(const ProjectIO::CoordinateFrame& frame, std::map<int64_t, int64_t>* numbering);

    // Queries (SWCManagerQueries.cpp).
    glm::vec3 ToSkeleton(const glm::vec3& scene) const;
    glm::vec3 ToScene(const glm::vec3& skeleton) const;
    static glm::vec3 Position(const SWCP::Vertex& vertex);
    // A helper node's first three coordinates, narrowed; false for a shorter node.
    bool HelperPosition(int64_t index, glm::vec3& position) const;

    // Drawing (SWCManagerDrawing.cpp).
    glm::ivec3 VertexColour(int32_t position) const;
    float RadiusScale(float placementScale) const;

    glm::mat4 m_transform{1.0f};
    glm::mat4 m_inverseTransform{1.0f};
    SWCP::Graph m_graph;
    // By vertex position: the positions of the vertices joined to it, once per edge, in
    // the order of the edge list (positions, not ids, so that walks index instead of
    // looking up; a deletion renames the one vertex it moves).
    std::vector<std::vector<int32_t>> m_adjacency;
    SWCP::IdIndex m_vertexIndex;
    // One per edge of m_graph.edges, in its order: the positions of its two vertices.
    std::vector<std::pair<int64_t, int64_t>> m_segments;
    mutable std::mutex m_mutex;
    std::atomic<bool> m_visualizeHelperGraph{false};
    std::atomic<bool> m_visualizeAllHelperGraphEdges{true};
    float m_helperGraphRadius = 15.0f;
    std::atomic<bool> m_showSWC{true};
    std::atomic<bool> m_loopControl{false};
    std::atomic<bool> m_componentColoring{false};
    bool m_proofreadingMode = false;
    int32_t m_visitedCount = 0;
    int64_t m_componentCounter = 0;
    // By vertex position: its component (0 for none) and its entry in that component's
    // member list.
    std::vector<int64_t> m_componentOf;
    std::vector<int32_t> m_memberSlot;
    // By component id (entry 0 unused).
    std::vector<MemberList> m_componentMembers;
    ProjectIO::DBAccessor m_db;
    std::map<int64_t, ContractedNode> m_contractedNodes;
    std::vector<int64_t> m_branchStack;
    std::vector<int64_t> m_visitHistory;
    bool m_hasVoltageData = false;
    VoltageData m_voltageData;
    pointVec m_helperNodes;
    std::vector<HelperEdge> m_helperEdges;
    std::vector<TracePoint> m_onTheFlyTrace;
    std::vector<TracePoint> m_tempTrace;
    std::mutex m_hoverMutex;
    glm::vec3 m_hoveredNodePosition{0.0f};
    bool m_isNodeHovered = false;
    std::vector<uint64_t> m_tempTraceStepSizes;
    int64_t m_shollOrigin = std::numeric_limits<int64_t>::min();
    float m_shollRadius = 0.0f;
    int32_t m_shollShellCount = 0;
    bool m_isDirectLinkingEnabled = false;
    std::atomic<uint64_t> m_numberOfNodesCalculated{0};

    // The largest vertex id, and the largest id named by records that loading left out
    // (damaged vertices, edges to missing vertices): new ids stay above both, so that a
    // new point never takes over a record it did not write.
    int64_t m_largestId = std::numeric_limits<int64_t>::min();
    int64_t m_largestUnloadedId = std::numeric_limits<int64_t>::min();
    // The placement scale the last UpdateSynchronous read, for the geometry task.
    std::atomic<float> m_placementScale{1.0f};
    // Visit marks of the walks, by vertex position.
    std::vector<uint32_t> m_walkStamps;
    uint32_t m_walkStamp = 0;
};
