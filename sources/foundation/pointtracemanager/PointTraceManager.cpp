#include "foundation/pointtracemanager/PointTraceManager.h"

#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "logging/Print.h"
#include "projectfileio/DBHelpers.h"
#include "projectfileio/DBWriteBatch.h"
#include "qeframework/qeutils/LittleEndian.h"
#include "sharedconstants/AnnotationPalette.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr size_t kTraceCount = 7;
constexpr const char* kTracePrefix = "tracking::";
constexpr const char* kOldTracePrefix = "traces::";

bool IsTraceIndex(int index)
{
    return index >= 0 && index < int(kTraceCount);
}

std::string FullKey(const ProjectIO::DBAccessor& db, const std::string& name)
{
    std::string key;
    return db.FormKey(name, key) ? key : std::string();
}

std::vector<PointTraceManager::Trace> EmptyTraces()
{
    std::vector<PointTraceManager::Trace> traces(kTraceCount);
    for (size_t i = 0; i < kTraceCount; ++i)
        traces[i].name = PointTraceManager::GetColorNameByID(int(i));
    return traces;
}

void Scale(PointTraceManager::Trace::PointMap& points, const glm::vec3& factor)
{
    for (auto& [frame, position] : points)
        position *= factor;
}

} // namespace

using LittleEndian::Append;
using LittleEndian::Take;

PointTraceManager::PointTraceManager() : m_traces(EmptyTraces()) {}

int PointTraceManager::GetIDNameByColor(const std::string& name)
{
    return GetAnnotationColorIndex(name);
}

glm::ivec3 PointTraceManager::GetColorByID(int index)
{
    return GetAnnotationPointColor(index);
}

const char* PointTraceManager::GetColorNameByID(int index)
{
    return GetAnnotationColorName(index);
}

std::string PointTraceManager::EncodeRecord(const std::string& name, const Trace::PointMap& points)
{
    std::string out;
    out.reserve(8 + name.size() + points.size() * 16);
    Append(out, int32_t(name.size()));
    out += name;
    LittleEndian::AppendPointMap(out, points);
    return out;
}

bool PointTraceManager::DecodeRecord(const std::string& bytes, Trace& trace)
{
    size_t at = 0;
    int32_t length = 0;
    if (!Take(bytes, at, length) || length < 0 || size_t(length) > bytes.size() - at)
        return false;
    Trace read;
    read.name.assign(bytes, at, size_t(length));
    at += size_t(length);
    if (!LittleEndian::TakePointMap(bytes, at, read.pointMap))
        return false;
    trace = std::move(read);
    return true;
}

void PointTraceManager::InjectDB(ProjectIO::DBAccessor db)
{
    m_db = std::move(db);
    // Traces without a record are empty: an import that removed a trace must not leave
    // it showing, to be written back by the next edit.
    m_traces = EmptyTraces();
    if (!m_db.IsOpen())
        return;
    const glm::vec3 voxelSize = ReadDBVoxelSize(m_db);

    const auto readAll = [this](const std::string& prefix)
    {
        std::vector<std::pair<std::string, Trace>> records;
        for (ProjectIO::DBIterator it = m_db.Seek(FullKey(m_db, prefix)); it.Valid(); it.Next())
        {
            if (it.IsValueEmpty())
                continue;
            Trace trace;
            if (DecodeRecord(it.GetValue(), trace))
                records.emplace_back(it.GetKey(), std::move(trace));
            else
                VE_LOG_ERROR("The trace record %s is damaged and is not loaded",
                             it.GetKey().c_str());
        }
        return records;
    };

    const auto old = readAll(kOldTracePrefix);
    if (!old.empty())
    {
        std::vector<std::pair<std::string, std::string>> converted;
        for (const auto& [key, trace] : old)
        {
            Trace::PointMap points = trace.pointMap;
            Scale(points, 1.0f / voxelSize);
            converted.emplace_back(FullKey(m_db, kTracePrefix + trace.name),
                                   EncodeRecord(trace.name, points));
        }
        // The converted records and the removal of the old ones are one write.
        ProjectIO::DBWriteBatch batch;
        for (const auto& [key, value] : converted)
            batch.Put(key, value);
        if (!m_db.Write(batch, {kOldTracePrefix}))
            VE_LOG_ERROR("The older trace records could not be converted");
    }

    for (auto& [key, trace] : readAll(kTracePrefix))
    {
        const int index = GetIDNameByColor(trace.name);
        if (!IsTraceIndex(index))
        {
            VE_LOG_WARNING("The trace record %s names no trace colour and is not loaded",
                           key.c_str());
            continue;
        }
        Scale(trace.pointMap, voxelSize);
        m_traces[size_t(index)] = std::move(trace);
    }
}

bool PointTraceManager::IsFrameInProject(int64_t frame) const
{
    return frame >= 0 && frame <= std::numeric_limits<Frame>::max() &&
           (m_frameCount < 0 || frame < m_frameCount);
}

void PointTraceManager::InsertPoint(int index, Frame frame, glm::vec3 position)
{
    if (!IsTraceIndex(index))
        return;
    if (!IsFrameInProject(frame))
    {
        VE_LOG_WARNING("Frame %u lies outside the project's %d frames; the %s trace is unchanged",
                       frame, m_frameCount, m_traces[size_t(index)].name.c_str());
        return;
    }
    m_traces[size_t(index)].pointMap.insert_or_assign(frame, position);
    SaveTrace(size_t(index));
}

void PointTraceManager::ErasePoint(int index, Frame frame)
{
    if (!IsTraceIndex(index))
        return;
    m_traces[size_t(index)].pointMap.erase(frame);
    SaveTrace(size_t(index));
}

void PointTraceManager::ClearAllTrace()
{
    for (Trace& trace : m_traces)
        trace.pointMap.clear();
}

void PointTraceManager::SaveTrace(size_t index)
{
    if (!m_db.IsOpen() || ConfigManager::GetBoolVariable("demoMode"))
        return;
    const Trace& trace = m_traces[index];
    Trace::PointMap points = trace.pointMap;
    Scale(points, 1.0f / ReadDBVoxelSize(m_db));
    const std::string key = FullKey(m_db, std::string(kTracePrefix) + GetColorNameByID(int(index)));
    if (!m_db.PutRaw(key, EncodeRecord(trace.name, points)))
        VE_LOG_ERROR("The %s trace could not be stored", trace.name.c_str());
}

bool PointTraceManager::ReplaceStoredTraces(const std::vector<Trace>& traces)
{
    std::vector<std::pair<std::string, std::string>> records;
    records.reserve(traces.size());
    for (const Trace& trace : traces)
        records.emplace_back(FullKey(m_db, kTracePrefix + trace.name),
                             EncodeRecord(trace.name, trace.pointMap));
    if (m_db.ReplacePrefix(kTracePrefix, records))
        return true;
    VE_LOG_ERROR("The imported traces could not be stored");
    return false;
}

PointTraceManager::NearestPoint PointTraceManager::GetNearestPoint(glm::vec3 position) const
{
    NearestPoint nearest;
    float best = 1e12f;
    for (size_t i = 0; i < kTraceCount; ++i)
        for (const auto& [frame, p] : m_traces[i].pointMap)
        {
            const float distance = glm::length(p - position);
            if (distance < best)
            {
                best = distance;
                nearest = {int(frame), int(i), p};
            }
        }
    return nearest;
}

PointTraceManager::Position PointTraceManager::GetPositionAtFrame(int index, Frame frame) const
{
    if (!IsTraceIndex(index))
        return {false, glm::vec3(0.0f)};
    const Trace::PointMap& points = m_traces[size_t(index)].pointMap;
    if (points.empty())
        return {false, glm::vec3(0.0f)};
    const auto after = points.upper_bound(frame);
    if (after == points.begin())
        return {true, after->second};
    const auto before = std::prev(after);
    if (after == points.end() || before->first == frame)
        return {true, before->second};
    const float t = float(frame - before->first) / float(after->first - before->first);
    return {false, (after->second - before->second) * t + before->second};
}

PointTraceManager::Position PointTraceManager::GetPositionLowerBoundAtFrame(int index,
                                                                            Frame frame) const
{
    if (!IsTraceIndex(index))
        return {false, glm::vec3(0.0f)};
    const Trace::PointMap& points = m_traces[size_t(index)].pointMap;
    if (points.empty())
        return {false, glm::vec3(0.0f)};
    const auto atOrAfter = points.lower_bound(frame);
    if (atOrAfter != points.begin())
        return {true, std::prev(atOrAfter)->second};
    if (points.begin()->first > frame)
        return {true, points.begin()->second};
    return {false, glm::vec3(0.0f)};
}

PointTraceManager::Position PointTraceManager::GetPositionUpperBoundAtFrame(int index,
                                                                            Frame frame) const
{
    if (!IsTraceIndex(index))
        return {false, glm::vec3(0.0f)};
    const Trace::PointMap& points = m_traces[size_t(index)].pointMap;
    const auto after = points.upper_bound(frame);
    if (after == points.end())
        return {false, glm::vec3(0.0f)};
    return {true, after->second};
}

void PointTraceManager::Update(GeometryRenderer* renderer, const TraceFrames& frames)
{
    if (!m_showPoints || !renderer)
        return;
    const float R = ConfigManager::GetFloatVariable("radiusMultiplier");
    const float radius = m_defaultPointRadius * R;
    for (size_t i = 0; i < kTraceCount; ++i)
    {
        const Trace& trace = m_traces[i];
        if (trace.pointMap.empty())
            continue;
        const glm::ivec3 c = GetColorByID(int(i));
        for (const auto& [frame, p] : trace.pointMap)
            renderer->AddVertex(p, radius, glm::ivec4(c, 255));
        if (frames.frameCount > 1)
        {
            renderer->EmitLinesWithPoints();
            const auto [recorded, p] = GetPositionAtFrame(int(i), Frame(frames.currentFrame));
            if (recorded)
                renderer->AddVertex(p, 3.0f * radius, glm::ivec4(c, 255));
            else
                renderer->AddVertex(p, radius, glm::ivec4(c, 120));
        }
        renderer->EmitPoints();
    }
}
