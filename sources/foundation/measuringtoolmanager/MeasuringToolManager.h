#pragma once
#include "common/VeApi.h"
#include "interactiveobject/InteractiveCuboidDualTransformation.h"
#include "interactiveobject/InteractivePointDualTransformation.h"
#include "projectfileio/CoordinateFrame.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/DBHelpers.h" // the annotation records

#include <array>
#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class GeometryRenderer;
class LabelTextureFactory;
class MeasuringServices;
namespace Qe
{
class Texture;
}

// What one hand points at among the measurement points. Kind 0 nothing, 1 an anchor of
// a distance measurement, 2 a point of an angle (point 1 the vertex, 2 ref1, 3 ref2).
// The record names its target by position in the lists, and the manager clears both
// records whenever a list changes, so a record never names a point that is gone.
struct MeasurementHover
{
    int32_t kind = 0;
    int32_t point = 0;
    // 0-based number of the distance measurement or of the angle; -1 for none.
    int32_t measurement = -1;
    // 0-based anchor within the distance measurement; -1 for angles and none.
    int32_t anchor = -1;
};

// The distance and angle measurements of one project: chains of anchors whose segment
// lengths add up, and vertices with two end points and the angle between them in degrees.
// Each has a grabbable label handle whose position is stored. Positions are held in
// project space (centred, physical units) and stored divided by the voxel size under
// "<experiment>::distanceMeasurements::<i>::<j>", "angleMeasurements::<n>" and the label
// keys "measurementsLabelPos::<i>" and "angleMeasurementsLabelPos::<n>"; edits are shared
// through the world state. The manager also owns the project's 3-D scale bar.
//
// The project builds the manager, hands it its services and its store (InjectDB, which
// loads and converts older records) and calls Update once per frame. A manager without
// services reads and writes the store only (hosts and the project-level file operations).
// Store writes of edits wait while "demoMode" is on or a session is connected or
// recording; memory and sharing go on. Main thread.
//
//   MeasuringToolManager measuring;
//   measuring.InjectDB(project.GetDBAccessor());
//   measuring.AddDistanceMeasurement({{0, 0, 0}, {3, 4, 0}}, {0, 5});
//   measuring.DumpJSON("measurements.json", frame);
class VE_API MeasuringToolManager
{
public:
    using Anchor = AnnotationRecords::Anchor;
    using AngleAnchor = AnnotationRecords::AngleAnchor;
    using LabelPtr = std::shared_ptr<InteractivePointDualTransformation>;

    MeasuringToolManager();
    ~MeasuringToolManager();
    MeasuringToolManager(const MeasuringToolManager&) = delete;
    MeasuringToolManager& operator=(const MeasuringToolManager&) = delete;

    void InjectServices(std::shared_ptr<MeasuringServices> services);
    // Keeps the store and replaces lists and labels by what it holds.
    void InjectDB(ProjectIO::DBAccessor db);

    std::vector<std::vector<Anchor>> GetDistanceMeasurements() const
    {
        return m_distanceMeasurements;
    }
    std::vector<AngleAnchor> GetAngleMeasurements() const { return m_angleMeasurements; }
    const std::vector<LabelPtr>& GetDistanceLabels() const { return m_distanceLabels; }
    const std::vector<LabelPtr>& GetAngleLabels() const { return m_angleLabels; }

    void SetMeasurementsVisible(bool visible) { m_measurementsVisible = visible; }
    bool GetMeasurementsVisible() const { return m_measurementsVisible; }
    void SetAngleMode(bool angleMode) { m_angleMode = angleMode; }
    bool GetAngleMode() const { return m_angleMode; }
    void SetFollowWorldState(bool follow) { m_followWorldState = follow; }
    bool GetFollowWorldState() const { return m_followWorldState; }
    void SetMenuRefreshPending(std::pair<bool, bool> pending) { m_menuRefreshPending = pending; }
    std::pair<bool, bool> GetMenuRefreshPending() const { return m_menuRefreshPending; }

    // The angle at the vertex between the legs to a and to b, in degrees: 0 for legs of
    // one direction, 180 for opposite ones, 0 when a leg has no length; never NaN.
    static float ComputeAngle(glm::vec3 a, glm::vec3 vertex, glm::vec3 b);

    // ---- Distance measurements ----
    // segmentLengths[k] is the length of the segment ending at point k (0 for the first).
    void AddDistanceMeasurement(std::vector<glm::vec3> points, std::vector<float> segmentLengths);
    void ClearDistanceMeasurements();
    void UndoLastDistanceMeasurement();
    // Rewrites both kinds in the store, numbered in list order, and shares both.
    void SaveDistanceMeasurements();

    // ---- Angle measurements ----
    void AddAngleMeasurement(glm::vec3 ref1, glm::vec3 vertex, glm::vec3 ref2);
    void ClearAngleMeasurements();
    void UndoLastAngleMeasurement();

    // ---- Labels: of the newest measurement, at a point in project space ----
    void AddDistanceMeasurementLabel(glm::vec3 point);
    void AddAngleMeasurementLabel(glm::vec3 point);

    // ---- Picking ----
    // The nearest measurement point within 0.01 world units of the point (the first of
    // equally near ones; distance anchors before angle points), for the hand.
    const MeasurementHover* FindHover(glm::vec3 worldPoint, bool hand);
    void ClearHover(bool hand);
    const MeasurementHover& GetHover(bool hand) const { return m_hover[hand ? 1 : 0]; }
    bool GetHoverActive() const { return m_hoverActive; }
    // Deletes the measurement the hand's record names, with its label; the other labels
    // are renumbered with their stored positions.
    void DeleteHoveredMeasurement(bool hand);
    // Moves the point the hand's record names to a position in project space (a drag): an
    // anchor with the lengths of its whole chain computed again, an angle point with its
    // angle. False when the record names no point (the lists changed since it was taken).
    // The store follows at SaveDistanceMeasurements; the session at the Share calls.
    bool MoveHoveredPoint(bool hand, glm::vec3 position);
    void ShareDistanceMeasurements() { PublishDistances(); }
    void ShareAngleMeasurements() { PublishAngles(); }

    // ---- Per frame ----
    // Follows the world state, reloads when a session or a narration ends, draws the
    // scale bar, the measurements, their labels and the hover markers into the project's
    // renderer and keeps labels and scale bar attached when the project moves.
    void Update(GeometryRenderer* renderer, LabelTextureFactory* factory);
    // A gapless run of dashes from `from` to `to` alternating half and full colour, the
    // first one half.
    static void DrawDashedLine(GeometryRenderer* renderer, glm::vec3 from, glm::vec3 to,
                               float dashLength, float width, glm::ivec4 colour);

    // ---- Scale bar ----
    std::shared_ptr<InteractiveCuboidDualTransformation> GetScaleBar() const { return m_scaleBar; }
    // Puts the bar at the project box's lower corner, 0.1 world units long, snapped.
    void ResetScaleBar();
    // Snaps the bar's length to a round number of a metric unit and renews its label and
    // its transform in project space (the bar's move callback).
    void UpdateScaleBar();
    void DrawScaleBar(GeometryRenderer* renderer);
    // The bar's label text ("50 μm"), empty before the first snap.
    const std::string& GetScaleBarText() const { return m_scaleBarText; }
    glm::ivec2 GetScaleBarLabelSize() const { return m_scaleBarLabelSize; }

    // ---- Files ----
    // The distance measurements, one line per measurement of x,y,z, per anchor, in the
    // frame's origin and units.
    bool DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    // Replaces the distance measurements, in memory and store, by those of a CSV file given
    // in the frame: every line after the header is one, an empty line or one of a single
    // point too (loading drops those later). A line with a field that is not a number is
    // skipped with the reason logged; a file that cannot be opened changes nothing (false).
    bool IngestCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    // Distance and angle measurements as JSON ("measurements", "angles") in the frame.
    bool DumpJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    // Replaces both kinds in the store by those of a JSON file given in the frame (the
    // lists in memory follow at the next InjectDB); every element of "measurements" takes
    // its number, one without anchors too. False, the store unchanged, when the file does
    // not parse.
    bool IngestJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);

    // The project-level file operations: each makes a store-only manager over the
    // project's store, runs one operation and returns its result.
    static bool ExportMeasurementCSV(const ProjectIO::DBAccessor& db,
                                     const std::filesystem::path& path,
                                     const ProjectIO::CoordinateFrame& frame);
    static bool ExportMeasurementJSON(const ProjectIO::DBAccessor& db,
                                      const std::filesystem::path& path,
                                      const ProjectIO::CoordinateFrame& frame);
    static bool ImportMeasurementCSV(const ProjectIO::DBAccessor& db,
                                     const std::filesystem::path& path,
                                     const ProjectIO::CoordinateFrame& frame);
    static bool ImportMeasurementJSON(const ProjectIO::DBAccessor& db,
                                      const std::filesystem::path& path,
                                      const ProjectIO::CoordinateFrame& frame);

private:
    enum class Kind
    {
        Distance,
        Angle
    };

    bool IsStoreGuarded() const;
    glm::vec3 GetVoxelSize() const;
    void PublishDistances();
    void PublishAngles();
    void ClearHovers();
    glm::vec3 DefaultLabelOffset() const;
    glm::mat4 GetProjectTransform() const;
    LabelPtr MakeLabel(Kind kind, int32_t index, const glm::vec3& world, const glm::vec3& second);
    void RemoveLabels(Kind kind);
    void RemoveLabel(Kind kind, size_t position);
    void AddLabelOfNewest(Kind kind, glm::vec3 point);
    // Writes a kind's records numbered 1..N in list order, its count, and the label
    // positions of its labels, in one batch per prefix.
    void StoreDistances();
    void StoreAngles();
    void StoreLabelPositions(Kind kind);
    void DrawAngles(GeometryRenderer* renderer, LabelTextureFactory* factory, int32_t style,
                    const glm::vec3& offset, float dash, bool changed, const glm::mat4& m);
    void DrawDistances(GeometryRenderer* renderer, LabelTextureFactory* factory, int32_t style,
                       const glm::vec3& offset, float dash, bool changed, const glm::mat4& m);
    void DrawHoverMarkers(GeometryRenderer* renderer) const;
    void LoadDistances(const glm::vec3& voxelSize);
    void LoadAngles(const glm::vec3& voxelSize);

    std::shared_ptr<MeasuringServices> m_services;
    std::vector<std::vector<Anchor>> m_distanceMeasurements;
    std::vector<AngleAnchor> m_angleMeasurements;
    std::shared_ptr<InteractiveCuboidDualTransformation> m_scaleBar;
    bool m_measurementsVisible = true;
    ProjectIO::DBAccessor m_db;
    bool m_angleMode = false;
    std::array<MeasurementHover, 2> m_hover{};
    bool m_hoverActive = false;
    bool m_wasConnected = false;
    bool m_wasPlayingNarration = false;
    bool m_followWorldState = true;
    std::pair<bool, bool> m_menuRefreshPending{false, false};
    std::vector<LabelPtr> m_distanceLabels;
    std::vector<LabelPtr> m_angleLabels;
    glm::mat4 m_lastProjectTransform{1.0f};
    glm::ivec2 m_scaleBarLabelSize{0};
    std::shared_ptr<Qe::Texture> m_scaleBarLabelTexture;
    std::string m_scaleBarText;
};
