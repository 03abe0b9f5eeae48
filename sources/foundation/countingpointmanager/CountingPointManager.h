#pragma once
#include "common/VeApi.h"
#include "projectfileio/CoordinateFrame.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h" // the annotation records

#include <cstdint>
#include <filesystem>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class CountingServices;
class GeometryRenderer;

// The counting points of one project: colour-indexed markers a user places on cells to
// count them, with the running count per colour; temporary points (an automatic count, or
// points added while proofreading) shown until they are committed or discarded; the
// previous automatic result kept for comparison. Committed points are stored in the
// project's store ("%s::countingPoints::<id>", positions divided by the voxel size),
// shared through the world state and drawn every frame.
//
// The project builds the manager, gives it its services (InjectServices) and its store
// (InjectDB, which loads), and calls Update once per frame. A manager without services
// reads and writes the store only: a host or an import makes one, injects the store and
// runs one file operation. Store writes of edits wait while the setting "demoMode" is on
// or a session is connected or recording; memory and sharing go on.
//
//   CountingPointManager counting;
//   counting.InjectDB(project.GetDBAccessor());
//   counting.InsertPoint({1.0f, 2.0f, 3.0f}, 3);           // a green point
//   counting.DumpCSV("counts.csv", frame);
//
// Threads: the frame thread, except InsertTempPoints, SetDrawTempPoints and
// SetDrawLastTempPoints, which the automatic counter calls from its own thread; the
// temporary and last automatic points and their flags are guarded by one mutex, which is
// never held while another lock is taken. Points the counter adds show the count and mark
// the menus at the next update.
class VE_API CountingPointManager
{
public:
    using ColorPoint = AnnotationRecords::ColorPoint;

    // Colour 9 and identifier -1: what GetNearestPoint answers when no point is near.
    static constexpr int k_noPointColor = 9;

    CountingPointManager();
    ~CountingPointManager();
    CountingPointManager(const CountingPointManager&) = delete;
    CountingPointManager& operator=(const CountingPointManager&) = delete;

    void InjectServices(std::shared_ptr<CountingServices> services);
    // Keeps the store and loads points, counts, identifier counter and the last automatic
    // result from it, converting the records of older projects ("points::").
    void InjectDB(ProjectIO::DBAccessor db);

    // ---- Committed points ----
    void InsertPoint(glm::vec3 position, int color);
    // Removes the point with the identifier (colours outside 0-8 are ignored).
    void ErasePoint(ColorPoint point);
    void EraseAllPoints();
    // The eraser while proofreading: withdraws a temporary point at exactly that position,
    // else counts a deletion and removes the committed point with the identifier.
    void EraseProofPoint(const glm::vec3& position, int uniqueID);
    // The nearest committed point, the first of equally near ones; colour 9 and
    // identifier -1 when there is none.
    ColorPoint GetNearestPoint(glm::vec3 position) const;
    // The nearest temporary (identifier -2) or committed point; (-2, origin) when none.
    std::pair<int, glm::vec3> GetNearestProofPoint(const glm::vec3& position) const;
    int GetTotalCount() const { return m_totalCount; }
    std::map<int, int> GetCountMap() const { return m_countMap; }
    std::vector<ColorPoint> GetCountPointList() const { return m_points; }
    // The counts of colours 0-6 become 0; other entries stay.
    void ResetCountMap();
    void SyncCountingPoints() { Publish(); }

    // ---- Temporary points ----
    void AddTempPoint(const glm::vec3& position);
    // Appends the points, each clamped into the box (first, second).
    void InsertTempPoints(const std::vector<glm::vec3>& points,
                          const std::pair<glm::vec3, glm::vec3>& box);
    void MoveProofPoint(const glm::vec3& from, const glm::vec3& to);
    // With commit the temporary points become committed points in the automatic count's
    // colour; without, they are kept as the last automatic result ("lastTempPoints").
    void ClearTempPoints(bool commit);
    // Without keepNew the last automatic result comes back as the temporary points; the
    // last result is forgotten either way.
    void ChooseTempPointsList(bool keepNew);
    int GetTempPointCount() const;
    std::vector<glm::vec3> GetTempPoints() const;
    std::vector<glm::vec3> GetLastTempPoints() const;
    void SetDrawTempPoints(bool draw);
    bool GetDrawTempPoints() const;
    // On only with a last result and the setting "showLastCountResult".
    void SetDrawLastTempPoints(bool on);
    bool GetDrawLastTempPoints() const;

    // ---- Flags ----
    void SetShowCount(bool show, std::pair<bool, bool> menusDirty = {true, true});
    void SetShowOutsideROI(bool show, std::pair<bool, bool> menusDirty = {true, true});
    void SetShowOutsideCutplanes(bool show, std::pair<bool, bool> menusDirty = {true, true});
    bool GetShowCount() const { return m_showCount; }
    bool GetShowOutsideROI() const { return m_showOutsideROI; }
    bool GetShowOutsideCutplanes() const { return m_showOutsideCutplanes; }
    void SetShowLastProofOutput(bool show) { m_showLastProofOutput = show; }
    bool GetShowLastProofOutput() const { return m_showLastProofOutput; }
    void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_areMenusDirty = dirty; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }
    // Colours outside 0-8 are refused.
    void SetAutoCountColor(int color);
    int GetAutoCountColor() const { return m_autoCountColor; }
    float GetDefaultPointRadius() const { return m_defaultPointRadius; }
    // 0 no proofreading, 1 proofreading.
    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }
    // The identifier the next committed point receives.
    int GetUniqueIDCounter() const { return m_uniqueIDCounter; }

    // Names and point colours of the annotation palette ("Error", (0, 0, 0) outside it).
    glm::ivec3 GetColorByID(int color) const;
    static const char* GetColorNameByID(int color);

    // Draws the points into the project's renderer (and adopts the world state when it
    // was changed from outside).
    void Update(float dt, GeometryRenderer* renderer);

    // ---- Proofreading ----
    // Builds the regions of the current project's proofreader over the enabled points
    // inside the region of interest (or the project's box).
    void SetupProofreading();
    void StartProofreading();
    void ResumeProofreading();
    // Commits the temporary points, ends the session, stores it and shows the whole
    // volume again.
    void StopProofreading();

    // ---- Files and the mask ----
    // The committed points with the stored session's statistics at their head, each in
    // the frame's centred physical coordinates. False when the file cannot be written.
    bool DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool DumpJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    // Replace the points of the store with those of a file (centred voxel coordinates);
    // the live manager shows them after its next InjectDB. Lines that cannot be read are
    // skipped with their reason logged; the store changes in one write, or not at all.
    bool IngestCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool IngestJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    // Marker files of the volume of `size` voxels (corner origin, y down), all red.
    bool IngestCSVFromVaa3D(const std::filesystem::path& path, glm::vec3 size);
    // The committed points strictly inside the region of interest become mask voxels of a
    // new, empty mask volume of the project's mask renderer (GL thread).
    void CreateMaskRasterWithPoints();

private:
    friend class CountingPointManagerTestAccess;

    bool IsStoreGuarded() const;
    glm::vec3 GetVoxelSize() const;
    void Publish();
    void ClearSession();
    void MarkMenus() { m_areMenusDirty = {true, true}; }
    bool IsColorEnabled(int color);
    void WriteUniqueIDCounter();
    // The points and the identifier counter of a file replace those of the store.
    bool StoreImportedPoints(const std::vector<ColorPoint>& points);

    int32_t m_totalCount = 0;
    int32_t m_uniqueIDCounter = 0;
    // The temporary and last automatic points and their flags, which the automatic
    // counter's thread reaches too.
    mutable std::mutex m_mutex;
    std::vector<ColorPoint> m_points;
    std::vector<glm::vec3> m_tempPoints;
    std::vector<glm::vec3> m_lastTempPoints;
    std::map<int, int> m_countMap;
    std::map<int, bool> m_colorEnabled;
    bool m_showCount = true;
    bool m_showOutsideROI = false;
    bool m_showOutsideCutplanes = true;
    bool m_drawTempPoints = false;
    bool m_drawLastTempPoints = false;
    bool m_tempPointsArrived = false;
    bool m_showLastProofOutput = false;
    std::pair<bool, bool> m_areMenusDirty{false, false};
    float m_defaultPointRadius = 0.005f;
    ProjectIO::DBAccessor m_db;
    std::shared_ptr<CountingServices> m_services;
    int32_t m_autoCountColor = 0;
    int32_t m_state = 0;
    float m_resultTimer = 31.0f;
};

// Orders points by colour (for std::sort and hosts).
inline bool ColorPointCompare(const AnnotationRecords::ColorPoint& a,
                              const AnnotationRecords::ColorPoint& b)
{
    return a.color < b.color;
}
