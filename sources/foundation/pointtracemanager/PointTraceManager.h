#pragma once
#include "common/VeApi.h"
#include "projectfileio/CoordinateFrame.h"
#include "projectfileio/DBAccessor.h"

#include <cstdint>
#include <filesystem>
#include <glm/vec3.hpp>
#include <map>
#include <string>
#include <utility>
#include <vector>

class GeometryRenderer;

// The time frames of the project whose traces are drawn: the frame shown and how many
// there are (-1 for both when the project has no time axis).
struct TraceFrames
{
    int currentFrame = -1;
    int frameCount = -1;
};

// Seven traces, one per annotation colour 0 "Red" to 6 "Violet": the path of one tracked
// point through the frames of a time series, at most one position per frame, linear
// between recorded frames. Positions are held in project space (centred, physical units)
// and stored divided by the voxel size under "<experiment>::tracking::<colour name>"
// (older "traces::" records are converted on loading). Store writes wait while
// "demoMode" is on; the traces are not shared with a session.
//
// The project builds the manager, hands it its store (InjectDB) and calls Update once per
// frame; hosts and the project-level file operations make one over a store of their own.
// Main thread; no lock.
//
//   PointTraceManager traces;
//   traces.InjectDB(project.GetDBAccessor());
//   traces.InsertPoint(0, 10, {0, 0, 0});
//   traces.InsertPoint(0, 20, {10, 0, 0});
//   traces.GetPositionAtFrame(0, 15); // (false, (5, 0, 0)): interpolated
class VE_API PointTraceManager
{
public:
    struct Trace
    {
        using PointMap = std::map<uint32_t, glm::vec3>;
        std::string name;
        PointMap pointMap;
    };
    using Frame = Trace::PointMap::key_type;
    // Whether the position is a recorded point (false when interpolated or when there is
    // no answer, then (0, 0, 0)), and the position.
    using Position = std::pair<bool, glm::vec3>;

    struct NearestPoint
    {
        int frame = -1;
        int index = 7;
        glm::vec3 position{0.0f};
    };

    PointTraceManager();

    // Keeps the store and replaces the seven traces by its records.
    void InjectDB(ProjectIO::DBAccessor db);
    // How many frames the project has; a frame at or past it is refused by the edits and
    // the imports (-1, the default: not known, every unsigned 32-bit frame is kept).
    void SetFrameCount(int frameCount) { m_frameCount = frameCount; }
    int GetFrameCount() const { return m_frameCount; }

    // Index 0 to 6; others are ignored. Both write the trace's record, also when nothing
    // was erased.
    void InsertPoint(int index, Frame frame, glm::vec3 position);
    void ErasePoint(int index, Frame frame);
    // Empties every trace in memory; the store keeps its records.
    void ClearAllTrace();

    // The recorded point nearest the position (the earlier of equally near ones, by index
    // then frame); frame -1 and index 7 when there is none.
    NearestPoint GetNearestPoint(glm::vec3 position) const;
    // The recorded point at the frame, the one before or after the recorded ones (true),
    // or the linear mix of the two around it (false).
    Position GetPositionAtFrame(int index, Frame frame) const;
    // The last point before the frame; the first point when the frame is before it, none
    // when the frame is the first point's.
    Position GetPositionLowerBoundAtFrame(int index, Frame frame) const;
    // The first point after the frame.
    Position GetPositionUpperBoundAtFrame(int index, Frame frame) const;

    // "Red" 0 ... "Violet" 6, "Eraser" 7, -1 for any other text (exact case).
    static int GetIDNameByColor(const std::string& name);
    static glm::ivec3 GetColorByID(int index);
    static const char* GetColorNameByID(int index);

    bool GetShowPoints() const { return m_showPoints; }
    void SetShowPoints(bool show) { m_showPoints = show; }
    float GetDefaultPointRadius() const { return m_defaultPointRadius; }
    const std::vector<Trace>& GetTraces() const { return m_traces; }

    // Draws every trace with points: separate points in a project of one frame, else a
    // path with a marker at the current frame, large and opaque on a recorded frame,
    // small and translucent between.
    void Update(GeometryRenderer* renderer, const TraceFrames& frames);

    // The traces as "series,frame,x,y,z" lines and as a "traceList" document, positions in
    // the frame's origin and units; false when the file cannot be written.
    bool DumpCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool DumpJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    // Replace every trace record of the store by those of a file given in the frame (the
    // traces in memory follow at the next InjectDB). A file that cannot be read, does not
    // parse or holds a value that is not a number changes nothing and gives false; points
    // of unknown traces or of frames outside the project are left out and a later point
    // of a frame replaces an earlier one, each with its reason logged.
    bool IngestCSV(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);
    bool IngestJSON(const std::filesystem::path& path, const ProjectIO::CoordinateFrame& frame);

    // The project-level file operations: each makes a store-only manager over the store
    // (frameCount as SetFrameCount), runs one operation and returns its result.
    static bool ExportTraceCSV(const ProjectIO::DBAccessor& db, const std::filesystem::path& path,
                               const ProjectIO::CoordinateFrame& frame);
    static bool ExportTraceJSON(const ProjectIO::DBAccessor& db, const std::filesystem::path& path,
                                const ProjectIO::CoordinateFrame& frame);
    static bool ImportTraceCSV(const ProjectIO::DBAccessor& db, const std::filesystem::path& path,
                               const ProjectIO::CoordinateFrame& frame, int frameCount = -1);
    static bool ImportTraceJSON(const ProjectIO::DBAccessor& db, const std::filesystem::path& path,
                                const ProjectIO::CoordinateFrame& frame, int frameCount = -1);

    // The record of a trace: int32 name length, the name, int32 count, then per point a
    // uint32 frame and three float32, all little-endian. Decode gives false (and leaves
    // trace as it was) for bytes that do not hold one whole record.
    static std::string EncodeRecord(const std::string& name, const Trace::PointMap& points);
    static bool DecodeRecord(const std::string& bytes, Trace& trace);

private:
    bool IsFrameInProject(int64_t frame) const;
    void SaveTrace(size_t index);
    // Puts the traces under their names' keys in place of every trace record, in one write.
    bool ReplaceStoredTraces(const std::vector<Trace>& traces);

    bool m_showPoints = true;
    std::vector<Trace> m_traces;
    float m_defaultPointRadius = 0.001f;
    ProjectIO::DBAccessor m_db;
    int m_frameCount = -1;
};
