#include "foundation/pointtracemanager/PointTraceManager.h"

#include "jsontext/JsonText.h"
#include "logging/Print.h"
#include "projectfileio/DBAccessor.h"
#include "qeframework/qefilesystem/TextFiles.h"
#include "qeframework/qeutils/TextFields.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <json/json.h>
#include <memory>

using ProjectIO::CoordinateFrame;
using namespace TextFields;

namespace
{
glm::vec3 ToFile(const CoordinateFrame& frame, const glm::vec3& p)
{
    return frame.ToCustomFrame(p, CoordinateFrame::Center, CoordinateFrame::PhysicalUnits);
}

// A frame field: a decimal int, taken as the unsigned frame number (-1 is 4294967295), or
// an unsigned frame number above the ints.
bool ParseFrame(std::string_view field, int64_t& frame)
{
    int64_t signedFrame = 0;
    if (ParseInteger(field, signedFrame))
    {
        frame = int64_t(uint32_t(int32_t(signedFrame)));
        return true;
    }
    field = Trim(field);
    if (!field.empty() && field.front() == '+')
        field.remove_prefix(1);
    uint32_t parsed = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), parsed);
    if (field.empty() || error != std::errc() || end != field.data() + field.size())
        return false;
    frame = int64_t(parsed);
    return true;
}

glm::vec3 ToStore(const CoordinateFrame& frame, const glm::vec3& p)
{
    return frame.FromCustomFrame(p, CoordinateFrame::Center, CoordinateFrame::Voxels);
}

// A coordinate of a point object: a missing member reads as 0, as the library converts
// null; false for a value that is not a number a float can hold.
bool ReadCoordinate(const Json::Value& point, const char* name, float& value)
{
    const Json::Value& v = point[name];
    if (v.isNull())
    {
        value = 0.0f;
        return true;
    }
    if (!v.isNumeric() || !std::isfinite(v.asDouble()) || std::fabs(v.asDouble()) > 3.4e38)
        return false;
    value = v.asFloat();
    return true;
}
} // namespace

bool PointTraceManager::DumpCSV(const std::filesystem::path& path, const CoordinateFrame& frame)
{
    std::string out = "series,frame,x,y,z\n";
    char line[512];
    for (const Trace& trace : m_traces)
        for (const auto& [f, position] : trace.pointMap)
        {
            const glm::vec3 p = ToFile(frame, position);
            const int length = std::snprintf(line, sizeof line, ",%u,%f,%f,%f\n", f, double(p.x),
                                             double(p.y), double(p.z));
            out += trace.name;
            out.append(line, size_t(std::max(0, std::min(length, int(sizeof line) - 1))));
        }
    return Qe::WriteWholeTextFile(path, "trace", out);
}

bool PointTraceManager::DumpJSON(const std::filesystem::path& path, const CoordinateFrame& frame)
{
    Json::Value root(Json::objectValue);
    Json::Value& list = root["traceList"] = Json::Value(Json::objectValue);
    for (const Trace& trace : m_traces)
    {
        Json::Value& points = list[trace.name] = Json::Value(Json::arrayValue);
        for (const auto& [f, position] : trace.pointMap)
        {
            const glm::vec3 p = ToFile(frame, position);
            Json::Value point(Json::objectValue);
            point["frame"] = Json::UInt(f);
            point["x"] = double(p.x);
            point["y"] = double(p.y);
            point["z"] = double(p.z);
            points.append(std::move(point));
        }
    }
    // The library's styled form: three spaces a level, short arrays on one line.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    const std::string text = writer.write(root);
#pragma GCC diagnostic pop
    return Qe::WriteWholeTextFile(path, "trace", text);
}

bool PointTraceManager::IngestCSV(const std::filesystem::path& path, const CoordinateFrame& frame)
{
    std::string text;
    if (!Qe::ReadWholeTextFile(path, "trace", text))
        return false;
    const std::string file = path.string();
    std::vector<Trace> traces = std::vector<Trace>(7);
    for (size_t i = 0; i < traces.size(); ++i)
        traces[i].name = GetColorNameByID(int(i));

    // Every line is read before the store changes; the first is the header, whatever it
    // holds.
    LineReader lines(text);
    std::string_view line;
    lines.Next(line);
    while (lines.Next(line))
    {
        const int number = lines.Number();
        if (IsBlank(line))
            continue;
        std::string_view fields[5];
        SplitFields(line, fields, 5);
        int64_t f = 0;
        glm::vec3 p(0.0f);
        if (!ParseFrame(fields[1], f) || !ParseFloat(fields[2], p.x) ||
            !ParseFloat(fields[3], p.y) || !ParseFloat(fields[4], p.z))
        {
            VE_LOG_ERROR("Line %d of the trace file %s holds a frame or coordinate that is not a "
                         "number; nothing is imported",
                         number, file.c_str());
            return false;
        }
        const std::string name(Trim(fields[0]));
        const int index = GetIDNameByColor(name);
        if (index < 0 || index >= int(traces.size()))
        {
            VE_LOG_WARNING("Line %d of the trace file %s names no trace (\"%s\") and is left out",
                           number, file.c_str(), name.c_str());
            continue;
        }
        if (!IsFrameInProject(f))
        {
            VE_LOG_WARNING("Line %d of the trace file %s has frame %lld, outside the project, "
                           "and is left out",
                           number, file.c_str(), static_cast<long long>(f));
            continue;
        }
        if (!traces[size_t(index)].pointMap.insert_or_assign(Frame(f), ToStore(frame, p)).second)
            VE_LOG_WARNING("Line %d of the trace file %s repeats frame %lld of the %s trace, "
                           "which it replaces",
                           number, file.c_str(), static_cast<long long>(f), name.c_str());
    }
    return ReplaceStoredTraces(traces);
}

bool PointTraceManager::IngestJSON(const std::filesystem::path& path, const CoordinateFrame& frame)
{
    std::string text;
    if (!Qe::ReadWholeTextFile(path, "trace", text))
        return false;
    const std::string file = path.string();
    Json::Value root;
    std::string errors;
    if (!JsonText::Parse(text, root, errors))
    {
        VE_LOG_ERROR("Error parsing json file\n%s", errors.c_str());
        return false;
    }
    const auto wrongKind = [&file](const std::string& what)
    {
        VE_LOG_ERROR("The trace file %s holds %s of the wrong kind; nothing is imported",
                     file.c_str(), what.c_str());
        return false;
    };
    if (!root.isObject())
        return wrongKind("a document");
    const Json::Value& list = root["traceList"];
    if (!list.isNull() && !list.isObject())
        return wrongKind("a \"traceList\"");

    std::vector<Trace> traces;
    for (const std::string& name : list.isObject() ? list.getMemberNames() : Json::Value::Members())
    {
        const Json::Value& points = list[name];
        if (!points.isArray())
            return wrongKind("the trace \"" + name + "\"");
        Trace trace;
        trace.name = name;
        for (Json::ArrayIndex e = 0; e < points.size(); ++e)
        {
            const Json::Value& point = points[e];
            glm::vec3 p(0.0f);
            const Json::Value& f = point.isObject() ? point["frame"] : point;
            if (!point.isObject() || !(f.isNull() || f.isIntegral()) ||
                !ReadCoordinate(point, "x", p.x) || !ReadCoordinate(point, "y", p.y) ||
                !ReadCoordinate(point, "z", p.z))
                return wrongKind("point " + std::to_string(e) + " of the trace \"" + name + "\"");
            const int64_t number = f.isNull()                       ? 0
                                   : (f.isUInt64() && !f.isInt64()) ? INT64_MAX
                                                                    : f.asInt64();
            if (!IsFrameInProject(number))
            {
                VE_LOG_WARNING("Point %u of the trace \"%s\" in %s has a frame outside the "
                               "project and is left out",
                               e, name.c_str(), file.c_str());
                continue;
            }
            if (!trace.pointMap.insert_or_assign(Frame(number), ToStore(frame, p)).second)
                VE_LOG_WARNING("Point %u of the trace \"%s\" in %s repeats frame %lld, which it "
                               "replaces",
                               e, name.c_str(), file.c_str(), static_cast<long long>(number));
        }
        std::string key;
        if (!m_db.FormKey("tracking::" + name, key))
        {
            VE_LOG_WARNING("The trace \"%s\" in %s cannot be stored under its name and is left "
                           "out",
                           name.c_str(), file.c_str());
            continue;
        }
        traces.push_back(std::move(trace));
    }
    return ReplaceStoredTraces(traces);
}

namespace
{
template <typename Operation>
bool OnStoreOnlyManager(const ProjectIO::DBAccessor& db, int frameCount, Operation operation)
{
    PointTraceManager traces;
    traces.SetFrameCount(frameCount);
    traces.InjectDB(db);
    return operation(traces);
}
} // namespace

bool PointTraceManager::ExportTraceCSV(const ProjectIO::DBAccessor& db,
                                       const std::filesystem::path& path,
                                       const CoordinateFrame& frame)
{
    return OnStoreOnlyManager(db, -1, [&](PointTraceManager& m) { return m.DumpCSV(path, frame); });
}

bool PointTraceManager::ExportTraceJSON(const ProjectIO::DBAccessor& db,
                                        const std::filesystem::path& path,
                                        const CoordinateFrame& frame)
{
    return OnStoreOnlyManager(db, -1,
                              [&](PointTraceManager& m) { return m.DumpJSON(path, frame); });
}

bool PointTraceManager::ImportTraceCSV(const ProjectIO::DBAccessor& db,
                                       const std::filesystem::path& path,
                                       const CoordinateFrame& frame, int frameCount)
{
    return OnStoreOnlyManager(db, frameCount,
                              [&](PointTraceManager& m) { return m.IngestCSV(path, frame); });
}

bool PointTraceManager::ImportTraceJSON(const ProjectIO::DBAccessor& db,
                                        const std::filesystem::path& path,
                                        const CoordinateFrame& frame, int frameCount)
{
    return OnStoreOnlyManager(db, frameCount,
                              [&](PointTraceManager& m) { return m.IngestJSON(path, frame); });
}
