#pragma once
#include "common/VeApi.h"
#include "interactiveobject/InteractiveObject.h"
#include "projectfileio/CoordinateFrame.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h" // the annotation records

#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <string>
#include <utility>

class GeometryRenderer;
class LabelTextureFactory;
class ObjectScene;
class OnionTrackingServices;
namespace Qe
{
class Texture;
}

using MultiTrackingPoints = std::map<int32_t, glm::vec3>;

// The base radius of a series point, before the radius multiplier.
VE_API float GetOnionPointRadius();

// Objects followed through the frames of a time series: numbered point series, each with at
// most one position per frame and a grabbable sphere handle that identifies it. Each frame a
// series shows where its object is now (full colour on a recorded frame, dark elsewhere), a
// faint link back to its previous recorded place and, on request, its whole earlier path.
// Positions are held in project space (centred, physical units) and stored divided by the
// voxel size under "<experiment>::multiTracking::<id>" (older "onion_series::" records are
// converted on loading). Every edit is shared through the world state with the SHA-256 of
// its payload; store writes wait while "demoMode" is on or a session is connected or
// recording.
//
// The project builds the manager, hands it its services and its store (InjectDB) and calls
// Update once per frame; hosts and the project-level file operations make one over a store
// of their own. Main thread; the object scene has its own lock.
//
//   OnionTrackingManager onion;
//   onion.InjectDB(project.GetDBAccessor());
//   onion.CreatePointSeries(0, {1, 2, 3}, GetOnionColorValue(0));
//   onion.DumpCSV("series.csv", frame);
class VE_API OnionTrackingManager
{
public:
    // One series: its positions by frame (MultiTrackingPoints), its grab handle, its colour
    // and whether the handle waits to move to the current frame. The record of the store
    // and the world state (AnnotationRecords::OnionPointSeries), which carry the colour and
    // the positions.
    using OnionPointSeries = AnnotationRecords::OnionPointSeries;
    using SeriesMap = std::map<int, OnionPointSeries>;

    OnionTrackingManager();
    ~OnionTrackingManager();
    OnionTrackingManager(const OnionTrackingManager&) = delete;
    OnionTrackingManager& operator=(const OnionTrackingManager&) = delete;

    void InjectServices(std::shared_ptr<OnionTrackingServices> services);
    // Keeps the store and replaces the series by its records.
    void InjectDB(ProjectIO::DBAccessor db);
    // How many frames the project has; a frame at or past it is refused by the edits and the
    // import (-1, the default: not known, only negative frames are refused).
    void SetFrameCount(int frameCount) { m_frameCount = frameCount; }
    int GetFrameCount() const { return m_frameCount; }

    // ---- Editing ----
    // Starts a series at the current ID, or at the next free one when that is taken.
    void CreatePointSeries(int frame, glm::vec3 position, glm::ivec3 color);
    // The current series' position at the frame of the last Update.
    void PlacePoint(glm::vec3 position);
    // False when no series has the handle or it has no position at the frame; a series
    // left without positions is deleted.
    bool RemovePointFromSeries(int frame, const InteractiveObjectPtr& handle);
    void DeleteSeries(const InteractiveObjectPtr& handle);
    void ChangeSeriesColor(glm::ivec3 color, const InteractiveObjectPtr& handle);

    // ---- Queries and flags ----
    bool DoesMapContainID(int id) const { return m_series.count(id) != 0; }
    // The smallest ID from 1 up that no series has.
    int GetNextID() const;
    // -1 when no series has the handle.
    int GetSeriesID(const InteractiveObjectPtr& handle) const;
    int GetCurrentSeriesID() const { return m_currentSeriesID; }
    void SetCurrentSeriesID(int id) { m_currentSeriesID = id; }
    void SetCurrentSeriesID(const InteractiveObjectPtr& handle);
    InteractiveObjectPtr GetCurrentGrabHandle() const;
    void SetHighlightedPoint(const InteractiveObjectPtr& handle) { m_highlightedPoint = handle; }
    // Sets the first flag when `first`, else the second.
    void SetIsDragging(bool dragging, bool first);
    std::pair<bool, bool> GetIsDragging() const { return m_isDragging; }
    std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }
    void SetAreMenusDirty(std::pair<bool, bool> dirty) { m_areMenusDirty = dirty; }
    bool GetShowPoints() const { return m_showPoints; }
    void SetShowPoints(bool show) { m_showPoints = show; }
    std::shared_ptr<ObjectScene> GetObjectScene() const { return m_objectScene; }
    const SeriesMap& GetSeries() const { return m_series; }
    int GetCurrentFrame() const { return m_currentFrame; }
    // The hash of the series last published or adopted (64 lower-case hexadecimal digits).
    const std::string& GetMultiTrackingHash() const { return m_multiTrackingHash; }

    // ---- Frame and sharing ----
    // Adopts shared series changed from outside, moves the handles when the frame changes
    // and draws every series into the project's renderer.
    void Update(GeometryRenderer* renderer, LabelTextureFactory* labels);
    // Publishes every series with the hash of their payload.
    void UpdateWorldState();

    // ---- Files ----
    // "SERIES,COLOR,FRAME,X,Y,Z" lines in the frame's origin and units; false when the file
    // cannot be written. A colour outside the palette is written as "#rrggbb".
    bool DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    // Replaces every series record of the store by those of a file given in the frame (the
    // series in memory follow at the next InjectDB). A file that cannot be read, or holds a
    // line of another field count or a value that is not a number, changes nothing and gives
    // false; positions of frames outside the project are left out and a later position of
    // a frame replaces an earlier one, each with its reason logged.
    bool IngestCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);

    // The project-level file operations: each makes a store-only manager over the store
    // (frameCount as SetFrameCount), runs one operation and returns its result.
    static bool ExportOnionSeriesCSV(const ProjectIO::DBAccessor& db,
                                     const std::filesystem::path& path,
                                     const ProjectIO::CoordinateFrame& frame);
    static bool ImportOnionSeriesCSV(const ProjectIO::DBAccessor& db,
                                     const std::filesystem::path& path,
                                     const ProjectIO::CoordinateFrame& frame, int frameCount = -1);

    // The record of a series: colour as three int32, int32 count, then per position an
    // int32 frame and three float32, all little-endian. Decode gives false (and leaves the
    // series as it was) for bytes that do not hold one whole record.
    static std::string EncodeRecord(const OnionPointSeries& series);
    static bool DecodeRecord(const std::string& bytes, OnionPointSeries& series);
    // The shared payload of a series map: int32 count, then per series its int32 ID and its
    // record with positions as held in memory; and its hash.
    static std::string EncodePayload(const SeriesMap& series);
    static std::string HashOf(const std::string& payload);

private:
    bool IsStoreGuarded() const;
    bool IsFrameInProject(int64_t frame) const;
    SeriesMap::iterator FindByHandle(const InteractiveObjectPtr& handle);
    SeriesMap::const_iterator FindByHandle(const InteractiveObjectPtr& handle) const;
    std::shared_ptr<InteractiveObject> NewHandle() const;
    void SaveSeries(int id);
    void AdoptSharedSeries(int frame);
    void DrawSeries(GeometryRenderer* renderer, LabelTextureFactory* labels, int frame, float R,
                    const glm::vec3& up);
    void DrawTrails(GeometryRenderer* renderer, int frame) const;

    ProjectIO::DBAccessor m_db;
    std::shared_ptr<ObjectScene> m_objectScene;
    SeriesMap m_series;
    int m_currentSeriesID = 1;
    std::map<int, std::shared_ptr<Qe::Texture>> m_labelTextures;
    InteractiveObjectPtr m_highlightedPoint;
    bool m_showPoints = true;
    int m_currentFrame = -1;
    std::pair<bool, bool> m_areMenusDirty{false, false};
    std::pair<bool, bool> m_isDragging{false, false};
    std::string m_multiTrackingHash;
    std::shared_ptr<OnionTrackingServices> m_services;
    int m_frameCount = -1;
};
