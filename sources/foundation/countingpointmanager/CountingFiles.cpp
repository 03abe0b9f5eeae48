#include "foundation/countingpointmanager/CountingPointManager.h"

#include "foundation/countingpointmanager/detail/CountingFileFormats.h"
#include "foundation/countingpointmanager/detail/CountingStore.h"
#include "foundation/countingpointmanager/detail/CountingText.h"
#include "jsontext/JsonText.h"
#include "logging/Print.h"
#include "platform/MappedTextFile.h"
#include "projectfileio/DBHelpers.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/TextFiles.h"

#include <array>
#include <cstdio>
#include <json/json.h>
#include <tuple>

using namespace CountingDetail;

namespace
{
ProofSession StoredSession(const ProjectIO::DBAccessor& db)
{
    std::string key;
    return db.FormKey(kSessionKey, key) ? ReadDBProofSession(db, key, ProofSession())
                                        : ProofSession();
}

// A file that gives no point (empty, a header alone, another kind of file) is refused:
// storing its nothing would erase the project's points.
bool GivesPoints(const std::filesystem::path& path, size_t points, int skipped)
{
    if (points > 0)
        return true;
    if (skipped > 0)
        VE_LOG_ERROR("No point of the counting file %s could be read (%d left out); the stored "
                     "points are kept",
                     path.string().c_str(), skipped);
    else
        VE_LOG_ERROR("The counting file %s holds no points; the stored points are kept",
                     path.string().c_str());
    return false;
}

} // namespace

bool CountingPointManager::DumpCSV(const std::filesystem::path& path,
                                   const ProjectIO::CoordinateFrame& frame)
{
    const ProofSession session = StoredSession(m_db);
    std::string text;
    text.reserve(64 + m_points.size() * 40);
    if (session.proofreadTime > 0.0f)
        text += StatisticsBlock(session, "/###\n", "#", "###\n");
    text += "color,x,y,z\n";
    char line[160];
    for (const ColorPoint& point : m_points)
    {
        const glm::vec3 p = frame.ToCustomFrame(point.position, ProjectIO::CoordinateFrame::Center,
                                                ProjectIO::CoordinateFrame::PhysicalUnits);
        const int length = std::snprintf(line, sizeof line, "%s,%f,%f,%f\n",
                                         GetColorNameByID(point.color), p.x, p.y, p.z);
        text.append(line, size_t(std::min(length, int(sizeof line) - 1)));
    }
    return Qe::WriteWholeTextFile(path, "counting", text);
}

bool CountingPointManager::DumpJSON(const std::filesystem::path& path,
                                    const ProjectIO::CoordinateFrame& frame)
{
    const ProofSession session = StoredSession(m_db);
    Json::Value root(Json::objectValue);
    Json::Value& list = root["countingList"];
    for (const auto& [color, count] : m_countMap)
    {
        Json::Value entry(Json::objectValue);
        entry["color"] = GetColorNameByID(color);
        entry["count"] = count;
        list.append(entry);
    }
    Json::Value& points = root["countingPoints"];
    for (const ColorPoint& point : m_points)
    {
        const glm::vec3 p = frame.ToCustomFrame(point.position, ProjectIO::CoordinateFrame::Center,
                                                ProjectIO::CoordinateFrame::PhysicalUnits);
        Json::Value entry(Json::objectValue);
        entry["color"] = GetColorNameByID(point.color);
        entry["x"] = double(p.x);
        entry["y"] = double(p.y);
        entry["z"] = double(p.z);
        points.append(entry);
    }
    std::string text;
    if (session.proofreadTime > 0.0f)
        text = StatisticsBlock(session, "/**\n", "*", "**/\n");
    text += root.toStyledString();
    return Qe::WriteWholeTextFile(path, "counting", text);
}

bool CountingPointManager::StoreImportedPoints(const std::vector<ColorPoint>& points)
{
    // One write: the old points, the counter and the session go, the new points and a
    // counter past them come, or nothing changes.
    // The points go in the reverse order of their keys, which the store takes fastest (in a
    // store without them each lands first, at one comparison per level of its index). They
    // are made on workers (the record reads only what it is given).
    const std::string prefix = PointPrefix(m_db);
    std::string session;
    if (prefix.empty() || !m_db.FormKey(kSessionKey, session))
        return false;
    const std::vector<int32_t> order = DecimalKeyOrder(int32_t(points.size()));
    const std::pair<std::string, std::string> counter =
        UniqueIDRecord(m_db, int32_t(points.size()));
    const auto record = [&](size_t i, std::string& key, std::string& value)
    {
        if (i < points.size())
            PointRecord(prefix, points[size_t(order[points.size() - 1 - i])], key, value);
        else
            std::tie(key, value) = counter;
    };
    if (!m_db.ReplacePrefix(kPointsPrefix, points.size() + 1, record, {session}, true))
    {
        VE_LOG_ERROR("The imported counting points could not be stored");
        return false;
    }
    // A million increments of a map cost more than the import's parsing: the low colour
    // numbers, which nearly every point has, are counted in an array, the rest in the map.
    ResetCountMap();
    std::array<int, 32> counts{};
    for (const ColorPoint& point : points)
    {
        if (uint32_t(point.color) < counts.size())
            ++counts[size_t(point.color)];
        else
            ++m_countMap[point.color];
    }
    for (size_t color = 0; color < counts.size(); ++color)
        if (counts[color] > 0)
            m_countMap[int(color)] += counts[color];
    m_totalCount = int32_t(points.size());
    // The live points are those of the store from the next InjectDB on; until then a new
    // point must not take an imported point's identifier.
    m_uniqueIDCounter = std::max(m_uniqueIDCounter, int32_t(points.size()));
    m_showCount = true;
    MarkMenus();
    return true;
}

bool CountingPointManager::IngestCSV(const std::filesystem::path& path,
                                     const ProjectIO::CoordinateFrame& frame)
{
    // Mapped rather than copied: the workers read a large file's pages straight from the
    // system's cache.
    Platform::MappedTextFile text;
    if (!text.Open(path.string()))
    {
        VE_LOG_ERROR("The counting file %s could not be opened", path.string().c_str());
        return false;
    }
    const ReadPoints read = ReadCountingCSV(std::string_view(text.Data(), text.Size()), frame);
    text.Close();
    return GivesPoints(path, read.points.size(), read.skipped) && StoreImportedPoints(read.points);
}

bool CountingPointManager::IngestCSVFromVaa3D(const std::filesystem::path& path, glm::vec3 size)
{
    std::string text;
    if (!Qe::ReadWholeTextFile(path, "counting", text))
        return false;
    const ReadPoints read = ReadMarkerCSV(text, size);
    return GivesPoints(path, read.points.size(), read.skipped) && StoreImportedPoints(read.points);
}

bool CountingPointManager::IngestJSON(const std::filesystem::path& path,
                                      const ProjectIO::CoordinateFrame& frame)
{
    std::string text;
    if (!Qe::ReadWholeTextFile(path, "counting", text))
        return false;
    Json::Value root;
    std::string errors;
    if (!JsonText::Parse(text, root, errors))
    {
        VE_LOG_ERROR("Error parsing json file\n%s", errors.c_str());
        return false;
    }
    const Json::Value& document = root;
    if (!document.isObject())
    {
        VE_LOG_ERROR("The counting JSON file %s is not an object", path.string().c_str());
        return false;
    }
    const Json::Value& entries = document["countingPoints"];
    if (!entries.isNull() && !entries.isArray())
    {
        VE_LOG_ERROR("The member \"countingPoints\" of %s is not a list", path.string().c_str());
        return false;
    }
    std::vector<ColorPoint> points;
    int skipped = 0;
    const auto skip = [&](Json::ArrayIndex index, const char* reason)
    {
        if (++skipped <= 10)
            VE_LOG_WARNING("Counting point %u of %s was left out: %s", index, path.string().c_str(),
                           reason);
    };
    if (entries.isArray() && !entries.empty())
        Print(LogLevel::Info, "loading: countingPoints");
    for (Json::ArrayIndex i = 0; entries.isArray() && i < entries.size(); ++i)
    {
        const Json::Value& entry = entries[i];
        if (!entry.isObject())
        {
            skip(i, "it is not an object");
            continue;
        }
        const Json::Value& color = entry["color"];
        int index = 0;
        const std::string name = color.isString() ? color.asString()
                                 : color.isIntegral() && color.asLargestInt() >= 0
                                     ? std::to_string(color.asLargestUInt())
                                     : std::string();
        if (!ParseColor(name, index))
        {
            skip(i, "its colour is neither a number nor one of the colour names");
            continue;
        }
        const Json::Value &x = entry["x"], &y = entry["y"], &z = entry["z"];
        if (!x.isNumeric() || !y.isNumeric() || !z.isNumeric())
        {
            skip(i, "a coordinate is not a number");
            continue;
        }
        const glm::vec3 p(x.asFloat(), y.asFloat(), z.asFloat());
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        {
            skip(i, "a coordinate is not finite");
            continue;
        }
        const glm::vec3 stored = frame.FromCustomFrame(p, ProjectIO::CoordinateFrame::Center,
                                                       ProjectIO::CoordinateFrame::Voxels);
        if (!InsideFrameVolume(stored, frame))
        {
            skip(i, "the point lies outside the volume");
            continue;
        }
        points.push_back({stored, index, int32_t(points.size())});
    }
    if (skipped > 10)
        VE_LOG_WARNING("%d counting points of %s were left out in all", skipped,
                       path.string().c_str());
    return GivesPoints(path, points.size(), skipped) && StoreImportedPoints(points);
}
