#pragma once
#include "common/VeApi.h"
#include "foundation/swcmanager/SWCQueryResults.h"
#include "foundation/swcmanager/detail/SWCIdIndex.h"
#include "foundation/swcmanager/graph/SWCGraph.h"
#include "foundation/swcmanager/tracing/HelperGraph.h"
#include "foundation/swcmanager/tracing/HelperNodeIndex.h"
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
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CaptureManager;
class GeometryRenderer;
class SWCProjectContext;
namespace Qe
{
class Camera;
}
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
    using HelperEdge = SkeletonTracing::HelperEdge;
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
    // elsewhere. Positions and radii are in the project's space (radii scaled by the
    // skeleton's transform and "radiusMultiplier"): the project's renderer carries both into
    // the world with the project's placement, so the placement's scale is not applied here.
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

    // Assisted tracing (SWCManagerTracing.cpp): a cloud of helper nodes in the skeleton
    // frame, joined into a helper graph within a radius, in which the cheapest path
    // between two nodes is appended to the on-the-fly trace (a preview each search
    // replaces) or to the temporary trace (steps that can be undone, then committed into
    // the skeleton). A node's index is its place in the list.
    //
    // Every operation may run on any thread: the graph is built from a copy of the nodes
    // without holding the mutex and replaces the previous one when complete, and a search
    // runs on the graph that was complete when it began. Replacing or clearing the nodes
    // drops the graph and its edges (they would name other nodes), and a graph whose
    // nodes were replaced while it was built is dropped too.
    void SetHelperNodes(pointVec& nodes);
    // Appends the scene position mapped into the skeleton frame; the index of the first
    // node at that place, which is an older one when one is there already. The graph is
    // not extended.
    int64_t InsertHelperNode(glm::vec3 position);
    int64_t GetHelperNodeCount() const;
    // The first node with exactly these coordinates, else the node count.
    int64_t GetHelperNodeIndex(point_t point) const;
    float GetHelperGraphRadius() const;
    // Taken at the next recalculation. A radius that is negative or not a finite number is
    // refused with a warning (the radius stays); 0 joins no nodes.
    void SetHelperGraphRadius(float radius);
    // Joins every two helper nodes no farther apart than the radius; the number of helper
    // edges (each pair counted from both ends). Nodes that are not three finite
    // coordinates are joined to nothing (with a warning).
    int64_t RecalculateHelperGraph();
    // The nodes the running recalculation has processed.
    uint64_t GetNumberOfNodesCalculated() const { return m_numberOfNodesCalculated; }
    // Searches from the second-to-last to the last index and appends the path to the
    // chosen trace (points the temporary trace holds already are left out); true when a
    // path was found. Without one (the nodes are not joined, the graph lacks a node, or
    // direct linking is on) the trace gets the straight step start, goal and the result
    // is false. Fewer than two indices, an index that names no node or a node that is not
    // three finite coordinates change nothing and give false, with a warning.
    bool ComputeShortestPath(const std::vector<int64_t>& indices, bool onTheFly);
    bool GetIsDirectLinkingEnabled() const { return m_isDirectLinkingEnabled; }
    void SetIsDirectLinkingEnabled(bool enabled) { m_isDirectLinkingEnabled = enabled; }
    bool IsTempTraceEmpty() const;
    // Removes the points of the last search from the temporary trace.
    void UndoTempTrace();
    void ClearTempTrace();
    void ClearOnTheFlyTrace();
    // Empties the nodes, the graph, its edges and both traces.
    void ClearHelperGraph();
    // Turns the temporary trace into vertices of the SWC type, each joined to the one
    // before it as its child, and empties it: its first and last points become existing
    // vertices at the same place where there are such, every other point a new vertex of
    // radius 1.
    void TempTracingToSWC(int type);

    // Proof-reading (SWCManagerProofreading.cpp), on the thread that drives the tool. The
    // skeleton is reduced to decision nodes (each component's root, its branch points
    // and leaves) while proof-reading mode is on, a build option (VE_SKELETON_PROOFREADING)
    // that is off in the standard build; without nodes the operations below change
    // nothing. The project argument gives the file's name and the placement to move.
    //
    // Marks the node visited with the vertices on the way back to its parent node.
    void SetVisited(int64_t nodeId);
    // The vertex has exactly one neighbour.
    bool IsLeaf(int64_t id) const;
    // The node's parent node is visited and the node is not; false for any other id.
    bool IsReady(int64_t nodeId) const;
    // Turns and moves the project so that the next node with an unvisited branch sits a
    // quarter unit in front of `position` along the camera's view, that branch pointing
    // along the camera's up vector. Nothing when no such node is left.
    void TeleportToNextNode(SWCProjectContext* project, Qe::Camera* camera,
                            const glm::vec3& position);
    // Undoes the last visit and rewrites the file; false when there is none, or when it
    // is a root's.
    bool UndoLastVisit(SWCProjectContext* project);
    // The visited nodes into the project's proof-reading file (SkeletonTracing::
    // ProofreadingFileName), replacing it; a name that is no file name writes nothing.
    void WriteJSON(SWCProjectContext* project);
    // Visits the nodes the project's proof-reading file lists; false, changing nothing,
    // when it cannot be read or is no such file.
    bool ReadJSON(SWCProjectContext* project);
    bool GetProofreadingMode() const { return m_proofreadingMode; }

    // Sholl analysis (SWCManagerSholl.cpp): shells of a spacing around an origin vertex
    // and the edges of its component that cross them.
    void SetShollOrigin(int64_t id);
    // A copy of the origin vertex; every field 0 when the id names none.
    SWCP::Vertex GetShollOrigin() const;
    // Sets the spacing and counts the shells that reach the origin's farthest component
    // member (ShellsFor: none for a spacing of 0 or below; spacing and count 0, with a
    // warning, for one that is not a number or needs more than 125 shells).
    void SetShollRadius(float radius);
    // Writes "sholl_<date>_<time>.csv" in the documents folder (the table of
    // ShollTable::Csv over the origin's component and the shells set last) and has the
    // capture manager, when given, save the next frame beside it as ".png". Nothing for an
    // origin in no component.
    void ComputeShollAnalysis(std::string units, CaptureManager* capture);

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

    // Proof-reading (SWCManagerProofreading.cpp). In proof-reading mode, renews the nodes
    // of every component; `fresh` (a load) also forgets the visits, else the nodes that
    // stay nodes keep theirs.
    void ContractLocked(bool fresh);

    // Editing (SWCManagerEditing.cpp).
    // InsertPoint at a scene position or, with `scene` false, at one in the skeleton frame.
    int64_t InsertPointAt(glm::vec3& position, bool scene, float radius, int32_t type);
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
    // Skeleton radii to the radii drawn in the project's space (the project's renderer
    // carries them into the world with the project's scale).
    float RadiusScale() const;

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
    // The build option VE_SKELETON_PROOFREADING, taken at construction.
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
    std::atomic<bool> m_isDirectLinkingEnabled{false};
    std::atomic<uint64_t> m_numberOfNodesCalculated{0};

    // The largest vertex id, and the largest id named by records that loading left out
    // (damaged vertices, edges to missing vertices): new ids stay above both, so that a
    // new point never takes over a record it did not write.
    int64_t m_largestId = std::numeric_limits<int64_t>::min();
    int64_t m_largestUnloadedId = std::numeric_limits<int64_t>::min();
    // Visit marks of the walks, by vertex position.
    std::vector<uint32_t> m_walkStamps;
    uint32_t m_walkStamp = 0;

    // Assisted tracing: the graph of the nodes as they were at its last recalculation,
    // shared with the searches that run on it; the nodes' version, which replacing them
    // advances; the index of their coordinates.
    std::shared_ptr<const SkeletonTracing::HelperGraph> m_helperGraph;
    uint64_t m_helperVersion = 0;
    SkeletonTracing::HelperNodeIndex m_helperNodeIndex;
    // One recalculation at a time.
    std::mutex m_recalculationMutex;
    // The roots the last contraction appended to m_graph.rootIDs.
    size_t m_contractionRoots = 0;
};
