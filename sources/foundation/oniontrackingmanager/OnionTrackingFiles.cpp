#include "foundation/oniontrackingmanager/OnionTrackingManager.h"

#include "foundation/oniontrackingmanager/detail/OnionStore.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/TextFiles.h"
#include "qeframework/qeutils/TextFields.h"
#include "sharedconstants/AnnotationPalette.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

using namespace OnionDetail;
using ProjectIO::CoordinateFrame;

namespace
{
constexpr const char* kKind = "onion tracking";

// The palette name of a colour; a colour outside the palette as "#rrggbb", so that an
// export and an import keep it instead of turning it black.
std::string ColourName(const glm::ivec3& colour)
{
    const int index = GetOnionColorByValue(colour);
    if (index != 8)
        return GetOnionColorName(index);
    const glm::ivec3 c = glm::clamp(colour, glm::ivec3(0), glm::ivec3(255));
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

glm::ivec3 ColourOf(std::string_view name)
{
    unsigned r = 0, g = 0, b = 0;
    char rest = 0;
    const std::string text(name);
    if (text.size() == 7 && std::sscanf(text.c_str(), "#%2x%2x%2x%c", &r, &g, &b, &rest) == 3)
        return glm::ivec3(int(r), int(g), int(b));
    return GetOnionColorValue(GetOnionColorByName(text));
}

// The lines of a text split at '\r' and '\n', a run of them one break.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size())
    {
        const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        if (end > at)
            lines.push_back(text.substr(at, end - at));
        at = text.find_first_not_of("\r\n", end);
        if (at == std::string_view::npos)
            break;
    }
    return lines;
}

// The fields of a line split at ',', a run of commas one separator; a comma at either end
// gives an empty field there.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (true)
    {
        const size_t comma = line.find(',', at);
        fields.push_back(
            line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (comma == std::string_view::npos)
            break;
        at = line.find_first_not_of(',', comma);
        if (at == std::string_view::npos)
        {
            fields.emplace_back();
            break;
        }
    }
    return fields;
}
} // namespace

bool OnionTrackingManager::DumpCSV(const std::filesystem::path& path, const CoordinateFrame& frame)
{
    std::string out = "SERIES,COLOR,FRAME,X,Y,Z\n";
    char line[256];
    for (const auto& [id, series] : m_series)
    {
        const std::string colour = ColourName(series.m_color);
        for (const auto& [f, position] : series.m_framePositions)
        {
            const glm::vec3 p = frame.ToCustomFrame(position, CoordinateFrame::Center,
                                                    CoordinateFrame::PhysicalUnits);
            const int length =
                std::snprintf(line, sizeof line, "%d,%s,%d,%f,%f,%f\n", id, colour.c_str(), f,
                              double(p.x), double(p.y), double(p.z));
            out.append(line, size_t(std::clamp(length, 0, int(sizeof line) - 1)));
        }
    }
    return Qe::WriteWholeTextFile(path, kKind, out);
}

bool OnionTrackingManager::IngestCSV(const std::filesystem::path& path,
                                     const CoordinateFrame& frame)
{
    std::string text;
    if (!Qe::ReadWholeTextFile(path, kKind, text))
        return false;
    const std::string file = path.string();
    SeriesMap imported;
    int number = 0;
    // Every line is read before the store changes.
    for (const std::string_view line : Lines(text))
    {
        ++number;
        if (line.substr(0, 6) == "SERIES" || TextFields::IsBlank(line))
            continue;
        const std::vector<std::string_view> fields = Fields(line);
        if (fields.size() != 6)
        {
            VE_LOG_ERROR("Invalid number of fields in line %d of imported onion tracking CSV.",
                         number);
            return false;
        }
        int64_t id = 0, f = 0;
        glm::vec3 p(0.0f);
        if (!TextFields::ParseInteger(fields[0], id) || !TextFields::ParseInteger(fields[2], f) ||
            !TextFields::ParseFloat(fields[3], p.x) || !TextFields::ParseFloat(fields[4], p.y) ||
            !TextFields::ParseFloat(fields[5], p.z))
        {
            VE_LOG_ERROR("Line %d of the onion tracking file %s holds a series, frame or "
                         "coordinate that is not a number; nothing is imported",
                         number, file.c_str());
            return false;
        }
        if (!IsFrameInProject(f))
        {
            VE_LOG_WARNING("Line %d of the onion tracking file %s has frame %lld, outside the "
                           "project, and is left out",
                           number, file.c_str(), static_cast<long long>(f));
            continue;
        }
        auto [entry, isNew] = imported.try_emplace(int(id));
        if (isNew)
            entry->second.m_color = ColourOf(TextFields::Trim(fields[1]));
        const glm::vec3 voxels =
            frame.FromCustomFrame(p, CoordinateFrame::Center, CoordinateFrame::Voxels);
        if (!entry->second.m_framePositions.insert_or_assign(int32_t(f), voxels).second)
            VE_LOG_WARNING("Line %d of the onion tracking file %s repeats frame %lld of series "
                           "%lld, which it replaces",
                           number, file.c_str(), static_cast<long long>(f),
                           static_cast<long long>(id));
    }
    std::vector<std::pair<std::string, std::string>> records;
    for (const auto& [id, series] : imported)
        if (!series.m_framePositions.empty())
            records.emplace_back(SeriesKey(m_db, id), EncodeRecord(series));
    if (m_db.ReplacePrefix(kSeriesPrefix, records))
        return true;
    VE_LOG_ERROR("The imported onion tracking series could not be stored");
    return false;
}

bool OnionTrackingManager::ExportOnionSeriesCSV(const ProjectIO::DBAccessor& db,
                                                const std::filesystem::path& path,
                                                const CoordinateFrame& frame)
{
    OnionTrackingManager onion;
    onion.InjectDB(db);
    return onion.DumpCSV(path, frame);
}

bool OnionTrackingManager::ImportOnionSeriesCSV(const ProjectIO::DBAccessor& db,
                                                const std::filesystem::path& path,
                                                const CoordinateFrame& frame, int frameCount)
{
    OnionTrackingManager onion;
    onion.SetFrameCount(frameCount);
    onion.InjectDB(db);
    return onion.IngestCSV(path, frame);
}
