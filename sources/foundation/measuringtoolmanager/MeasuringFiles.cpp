#include "foundation/measuringtoolmanager/MeasuringToolManager.h"

#include "foundation/measuringtoolmanager/detail/MeasuringStore.h"
#include "jsontext/JsonText.h"
#include "logging/Print.h"
#include "projectfileio/DBHelpers.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/TextFiles.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <json/json.h>
#include <memory>
#include <optional>
#include <simdjson.h>
#include <string_view>

using namespace MeasuringDetail;
using ProjectIO::CoordinateFrame;

namespace
{
void AppendFixed(std::string& out, float value)
{
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%f,", double(value));
    out.append(text, size_t(std::max(length, 0)));
}

// A whole field as a finite float; false for text that is not a number.
bool ParseField(const char* begin, const char* end, float& value)
{
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    if (begin == end)
        return false;
    const std::string field(begin, end);
    char* stop = nullptr;
    errno = 0;
    const double parsed = std::strtod(field.c_str(), &stop);
    if (stop != field.c_str() + field.size() || !std::isfinite(parsed) ||
        std::fabs(parsed) > 3.4e38)
        return false;
    value = float(parsed);
    return true;
}

Json::Value Point(const glm::vec3& p)
{
    Json::Value point(Json::objectValue);
    point["x"] = double(p.x);
    point["y"] = double(p.y);
    point["z"] = double(p.z);
    return point;
}

// The point of a member; false when the member is there but not an object of numbers.
bool ReadPoint(const Json::Value& parent, const char* name, glm::vec3& p)
{
    p = glm::vec3(0.0f);
    if (!parent.isObject() || !parent.isMember(name))
        return true;
    const Json::Value& value = parent[name];
    if (!value.isObject())
        return false;
    const char* axes[] = {"x", "y", "z"};
    for (int c = 0; c < 3; ++c)
    {
        if (!value.isMember(axes[c]))
            continue;
        const Json::Value& v = value[axes[c]];
        if (!v.isNumeric() || !std::isfinite(v.asDouble()) || std::fabs(v.asDouble()) > 3.4e38)
            return false;
        p[c] = v.asFloat();
    }
    return true;
}

// The export's header "x1,y1,z1,...,xn,yn,zn", a header of fewer columns that begins as it
// does (as a spreadsheet writes it: x1, y1 and z1 first, in any case), or a title of one
// field. Columns of other names are the header of a table of another kind.
bool IsMeasurementHeader(std::string_view line)
{
    if (line.find(',') == std::string_view::npos)
        return true;
    const char* expected[] = {"x1", "y1", "z1"};
    size_t at = 0;
    for (const char* column : expected)
    {
        const size_t comma = std::min(line.find(',', at), line.size());
        std::string_view field = line.substr(at, comma - at);
        while (!field.empty() && std::isspace((unsigned char)field.front()))
            field.remove_prefix(1);
        while (!field.empty() && std::isspace((unsigned char)field.back()))
            field.remove_suffix(1);
        if (field.size() != 2 || std::tolower((unsigned char)field[0]) != column[0] ||
            field[1] != column[1])
            return false;
        if (comma == line.size())
            return column == expected[2];
        at = comma + 1;
    }
    return true;
}

std::string Key(const ProjectIO::DBAccessor& db, const std::string& name)
{
    return FullKey(db, name);
}
} // namespace

bool MeasuringToolManager::DumpCSV(const std::filesystem::path& path, const CoordinateFrame& frame)
{
    std::string out = "x1,y1,z1,...,xn,yn,zn\n";
    for (const std::vector<Anchor>& anchors : m_distanceMeasurements)
    {
        // An empty line is no measurement on import: a measurement without anchors gets none,
        // so that an import of this file exports the same text again.
        if (anchors.empty())
            continue;
        for (const Anchor& anchor : anchors)
        {
            const glm::vec3 p = frame.ToCustomFrame(anchor.position, CoordinateFrame::Center,
                                                    CoordinateFrame::PhysicalUnits);
            AppendFixed(out, p.x);
            AppendFixed(out, p.y);
            AppendFixed(out, p.z);
        }
        out += '\n';
    }
    return Qe::WriteWholeTextFile(path, "measurement", out);
}

bool MeasuringToolManager::IngestCSV(const std::filesystem::path& path,
                                     const CoordinateFrame& frame)
{
    const Qe::FileHandle file =
        Qe::FileSystem::OpenFile(path, Qe::IFile::FILE_READ, Qe::Location::WorkingDir);
    if (!file.Valid())
    {
        VE_LOG_WARNING("Path provided to MeasuringToolManager::IngestCSV could not be used to "
                       "open file.");
        return false;
    }
    const std::string text = file.ReadAllText();

    // The first line is the header unless it reads as numbers: files written without a
    // header begin with their first measurement. A header of other columns than the
    // measurement's is a file of another kind, refused before anything is replaced. Every
    // other line that holds anything is one measurement, one of a single point included,
    // so the store keeps the numbering of the file's measurements; an empty line (the line
    // feed that ends every exported file, a blank line between rows) is none. A line with
    // a field that is not a number is left out with its reason.
    std::vector<std::vector<Anchor>> measurements;
    size_t start = 0;
    int line = 0;
    while (start != std::string::npos && start < text.size())
    {
        ++line;
        const size_t from = line == 1 ? 0 : start + 1;
        size_t end = text.find('\n', from);
        start = end;
        if (end == std::string::npos)
            end = text.size();
        const char* begin = text.data() + from;
        const char* stop = text.data() + end;
        while (begin < stop && std::isspace((unsigned char)*begin))
            ++begin;
        while (stop > begin && std::isspace((unsigned char)stop[-1]))
            --stop;
        if (begin == stop)
            continue;
        std::vector<float> values;
        bool readable = true;
        const char* field = begin;
        while (begin < stop && field <= stop)
        {
            const char* comma = std::find(field, stop, ',');
            float value = 0.0f;
            // The empty field after a line's final comma ends it.
            if (comma == stop && field == stop)
                break;
            if (!ParseField(field, comma, value))
            {
                readable = false;
                break;
            }
            values.push_back(value);
            field = comma + 1;
        }
        if (!readable && line == 1)
        {
            if (IsMeasurementHeader(std::string_view(begin, size_t(stop - begin))))
                continue;
            VE_LOG_ERROR("The file %s is no measurement file (its first line is \"%s\"); the "
                         "stored measurements are kept",
                         path.string().c_str(), std::string(begin, stop).c_str());
            return false;
        }
        if (!readable)
        {
            VE_LOG_WARNING("Line %d of the measurement file %s holds a field that is not a number "
                           "and is skipped",
                           line, path.string().c_str());
            continue;
        }
        if (values.size() % 3 != 0)
            VE_LOG_WARNING("Line %d of the measurement file %s ends in an incomplete point, "
                           "which is left out",
                           line, path.string().c_str());
        std::vector<Anchor> anchors;
        for (size_t k = 0; k + 2 < values.size(); k += 3)
            anchors.push_back(
                {frame.FromCustomFrame({values[k], values[k + 1], values[k + 2]},
                                       CoordinateFrame::Center, CoordinateFrame::PhysicalUnits),
                 0.0f, 0.0f});
        float total = 0.0f;
        for (size_t k = 1; k < anchors.size(); ++k)
        {
            anchors[k].segmentLength = glm::distance(anchors[k - 1].position, anchors[k].position);
            total += anchors[k].segmentLength;
            anchors[k].cumulativeLength = total;
        }
        measurements.push_back(std::move(anchors));
    }
    const bool anyPoint = std::any_of(measurements.begin(), measurements.end(),
                                      [](const std::vector<Anchor>& m) { return !m.empty(); });
    if (!anyPoint)
    {
        // Storing nothing would erase the project's measurements.
        VE_LOG_ERROR("The measurement file %s holds no measurement that can be read; the "
                     "stored measurements are kept",
                     path.string().c_str());
        return false;
    }

    ClearHovers();
    RemoveLabels(Kind::Distance);
    m_distanceMeasurements = std::move(measurements);
    StoreDistances();
    m_db.DeletePrefix(kDistanceLabelPrefix);
    return true;
}

bool MeasuringToolManager::DumpJSON(const std::filesystem::path& path, const CoordinateFrame& frame)
{
    const auto convert = [&frame](const glm::vec3& p)
    { return frame.ToCustomFrame(p, CoordinateFrame::Center, CoordinateFrame::PhysicalUnits); };
    Json::Value root(Json::objectValue);
    Json::Value& measurements = root["measurements"] = Json::Value(Json::arrayValue);
    for (const std::vector<Anchor>& anchors : m_distanceMeasurements)
    {
        Json::Value measurement(Json::objectValue);
        Json::Value& list = measurement["anchors"] = Json::Value(Json::arrayValue);
        float length = 0.0f;
        glm::vec3 previous(0.0f);
        for (size_t k = 0; k < anchors.size(); ++k)
        {
            const glm::vec3 p = convert(anchors[k].position);
            if (k > 0)
                length += glm::distance(previous, p);
            previous = p;
            list.append(Point(p));
        }
        measurement["length"] = double(length);
        measurements.append(std::move(measurement));
    }
    Json::Value& angles = root["angles"] = Json::Value(Json::arrayValue);
    for (const AngleAnchor& angle : m_angleMeasurements)
    {
        const glm::vec3 vertex = convert(angle.position);
        const glm::vec3 ref1 = convert(angle.ref1);
        const glm::vec3 ref2 = convert(angle.ref2);
        Json::Value record(Json::objectValue);
        record["angle"] = double(ComputeAngle(ref1, vertex, ref2));
        record["position"] = Point(vertex);
        record["ref1"] = Point(ref1);
        record["ref2"] = Point(ref2);
        angles.append(std::move(record));
    }
    // The library's styled form: three spaces a level, `"key" : [` on one line.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    const std::string text = writer.write(root);
#pragma GCC diagnostic pop
    return Qe::WriteWholeTextFile(path, "measurement", text);
}

namespace
{
// The points of a measurement file as the file gives them, before any conversion: one entry
// per element of "measurements" (empty when it cannot be read) and per element of "angles"
// (position, ref1, ref2; empty when it cannot be read).
struct JsonMeasurements
{
    std::vector<std::optional<std::vector<glm::vec3>>> chains;
    std::vector<std::optional<std::array<glm::vec3, 3>>> angles;
};

// The general reader: comments, trailing text and every other form the JSON library takes.
bool ReadWithJsonLibrary(std::string_view text, JsonMeasurements& out, std::string& errors)
{
    Json::Value root;
    if (!JsonText::Parse(text, root, errors) || !root.isObject())
        return false;
    const Json::Value& measurements = root["measurements"];
    for (Json::ArrayIndex e = 0; measurements.isArray() && e < measurements.size(); ++e)
    {
        const Json::Value& element = measurements[e];
        const Json::Value none;
        const Json::Value& list = element.isObject() ? element["anchors"] : none;
        std::vector<glm::vec3> points;
        bool readable = element.isObject() && (list.isNull() || list.isArray());
        for (Json::ArrayIndex j = 0; readable && list.isArray() && j < list.size(); ++j)
        {
            glm::vec3 p(0.0f);
            Json::Value holder(Json::objectValue);
            holder["p"] = list[j];
            readable = ReadPoint(holder, "p", p);
            points.push_back(p);
        }
        out.chains.push_back(readable ? std::optional(std::move(points)) : std::nullopt);
    }
    const Json::Value& angleList = root["angles"];
    for (Json::ArrayIndex e = 0; angleList.isArray() && e < angleList.size(); ++e)
    {
        std::array<glm::vec3, 3> points;
        const Json::Value& record = angleList[e];
        const bool readable = record.isObject() && ReadPoint(record, "position", points[0]) &&
                              ReadPoint(record, "ref1", points[1]) &&
                              ReadPoint(record, "ref2", points[2]);
        out.angles.push_back(readable ? std::optional(points) : std::nullopt);
    }
    return true;
}

// The last member of that name, as the JSON library keeps it; nullopt when there is none.
std::optional<simdjson::dom::element> LastMember(simdjson::dom::object object,
                                                 std::string_view name)
{
    std::optional<simdjson::dom::element> found;
    for (const simdjson::dom::key_value_pair field : object)
        if (field.key == name)
            found = field.value;
    return found;
}

// An object of numbers x, y, z (each optional, 0 when absent), under the same rules as
// `ReadPoint`.
bool FastPoint(simdjson::dom::element value, glm::vec3& p)
{
    p = glm::vec3(0.0f);
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS)
        return false;
    std::optional<simdjson::dom::element> axes[3];
    for (const simdjson::dom::key_value_pair field : object)
        if (field.key.size() == 1 && field.key[0] >= 'x' && field.key[0] <= 'z')
            axes[field.key[0] - 'x'] = field.value;
    for (int c = 0; c < 3; ++c)
    {
        if (!axes[c])
            continue;
        double v = 0.0;
        if (axes[c]->get_double().get(v) != simdjson::SUCCESS || !std::isfinite(v) ||
            std::fabs(v) > 3.4e38)
            return false;
        p[c] = float(v);
    }
    return true;
}

bool FastMemberPoint(simdjson::dom::object parent, std::string_view name, glm::vec3& p)
{
    p = glm::vec3(0.0f);
    const std::optional<simdjson::dom::element> value = LastMember(parent, name);
    return !value || FastPoint(*value, p);
}

// Files this engine and most tools write are plain JSON: read those with a parser that
// builds no tree of its own values. False, with nothing read, for any text it does not take
// (comments, trailing text, invalid UTF-8, deep nesting, integers beyond 64 bits): the
// general reader then decides, so that both accept and refuse the same files.
bool ReadPlainJson(const simdjson::padded_string& text, JsonMeasurements& out)
{
    // A measurement file nests four levels; anything deeper goes to the general reader.
    simdjson::dom::parser parser;
    if (parser.allocate(text.size(), 16) != simdjson::SUCCESS)
        return false;
    simdjson::dom::element document;
    simdjson::dom::object root;
    if (parser.parse(text).get(document) != simdjson::SUCCESS ||
        document.get_object().get(root) != simdjson::SUCCESS)
        return false;
    simdjson::dom::array array;
    if (const auto measurements = LastMember(root, "measurements");
        measurements && measurements->get_array().get(array) == simdjson::SUCCESS)
    {
        out.chains.reserve(array.size());
        for (const simdjson::dom::element element : array)
        {
            simdjson::dom::object object;
            if (element.get_object().get(object) != simdjson::SUCCESS)
            {
                out.chains.emplace_back();
                continue;
            }
            const std::optional<simdjson::dom::element> list = LastMember(object, "anchors");
            std::vector<glm::vec3> points;
            bool readable = !list || list->is_null();
            simdjson::dom::array anchors;
            if (list && list->get_array().get(anchors) == simdjson::SUCCESS)
            {
                readable = true;
                points.reserve(anchors.size());
                for (const simdjson::dom::element anchor : anchors)
                {
                    glm::vec3 p;
                    if (!(readable = FastPoint(anchor, p)))
                        break;
                    points.push_back(p);
                }
            }
            out.chains.push_back(readable ? std::optional(std::move(points)) : std::nullopt);
        }
    }
    if (const auto angles = LastMember(root, "angles");
        angles && angles->get_array().get(array) == simdjson::SUCCESS)
    {
        for (const simdjson::dom::element element : array)
        {
            std::array<glm::vec3, 3> points;
            simdjson::dom::object record;
            const bool readable = element.get_object().get(record) == simdjson::SUCCESS &&
                                  FastMemberPoint(record, "position", points[0]) &&
                                  FastMemberPoint(record, "ref1", points[1]) &&
                                  FastMemberPoint(record, "ref2", points[2]);
            out.angles.push_back(readable ? std::optional(points) : std::nullopt);
        }
    }
    return true;
}
} // namespace

bool MeasuringToolManager::IngestJSON(const std::filesystem::path& path,
                                      const CoordinateFrame& frame)
{
    // Read straight into the padded buffer the plain reader needs: a copy of a large file
    // costs as much as parsing it.
    simdjson::padded_string text;
    if (simdjson::padded_string::load(path.string()).get(text) != simdjson::SUCCESS)
    {
        std::string whole;
        if (!Qe::ReadWholeTextFile(path, "measurement", whole))
            return false;
        text = simdjson::padded_string(whole);
    }
    JsonMeasurements file;
    if (!ReadPlainJson(text, file))
    {
        file = JsonMeasurements();
        std::string errors;
        if (!ReadWithJsonLibrary(text, file, errors))
        {
            VE_LOG_ERROR("Error parsing json file\n%s", errors.c_str());
            return false;
        }
    }
    const auto toStore = [&frame](const glm::vec3& p)
    { return frame.FromCustomFrame(p, CoordinateFrame::Center, CoordinateFrame::Voxels); };

    // Every record is read before the store changes. Each element of "measurements" takes
    // its number, one without anchors or of a single anchor too; one that cannot be read
    // keeps its number without anchors, with its reason.
    std::vector<std::pair<std::string, std::string>> distances;
    int n = 0;
    for (const std::optional<std::vector<glm::vec3>>& chain : file.chains)
    {
        ++n;
        if (!chain)
        {
            VE_LOG_WARNING("Measurement %d of the file %s holds a value that is not a point; "
                           "its anchors are skipped",
                           n, path.string().c_str());
            continue;
        }
        const std::string measurementName = kDistancePrefix + std::to_string(n) + "::";
        std::string name;
        Anchor previous{};
        float total = 0.0f;
        for (size_t k = 0; k < chain->size(); ++k)
        {
            Anchor anchor{toStore((*chain)[k]), 0.0f, 0.0f};
            anchor.segmentLength =
                k == 0 ? 0.0f : glm::distance(previous.position, anchor.position);
            total += anchor.segmentLength;
            anchor.cumulativeLength = total;
            name.assign(measurementName).append(std::to_string(k + 1));
            std::string key;
            m_db.FormKey(name, key);
            distances.emplace_back(std::move(key), ProjectIO::DBAccessor::Encode(anchor));
            previous = anchor;
        }
    }
    std::vector<std::pair<std::string, std::string>> angles;
    int k = 0;
    for (size_t e = 0; e < file.angles.size(); ++e)
    {
        if (!file.angles[e])
        {
            VE_LOG_WARNING("Angle %u of the file %s holds a value that is not a point and is "
                           "skipped",
                           unsigned(e + 1), path.string().c_str());
            continue;
        }
        AngleAnchor angle;
        angle.position = toStore((*file.angles[e])[0]);
        angle.ref1 = toStore((*file.angles[e])[1]);
        angle.ref2 = toStore((*file.angles[e])[2]);
        angle.angle = ComputeAngle(angle.ref1, angle.position, angle.ref2);
        angles.emplace_back(Key(m_db, std::string(kAnglePrefix) + std::to_string(++k)),
                            ProjectIO::DBAccessor::Encode(angle));
    }

    if (n == 0 && k == 0)
    {
        // An empty document, {} or a file of another kind: storing nothing would erase the
        // project's measurements.
        VE_LOG_ERROR("The measurement file %s holds no measurement or angle that can be read; "
                     "the stored measurements are kept",
                     path.string().c_str());
        return false;
    }
    // In the reverse order of their keys the store takes the records fastest (its index
    // is searched along the path of the record before; in a store without them each lands
    // first, at one comparison per level): "10::1" and "2::1" are not made in that order.
    std::sort(distances.begin(), distances.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    m_db.ReplacePrefix(kDistancePrefix, distances);
    m_db.DeletePrefix(kDistanceLabelPrefix);
    WriteDBInt(m_db, kDistanceCount, n);
    m_db.ReplacePrefix(kAnglePrefix, angles);
    m_db.DeletePrefix(kAngleLabelPrefix);
    WriteDBInt(m_db, kAngleCount, k);
    return true;
}

namespace
{
template <typename Operation> bool RunOnStore(const ProjectIO::DBAccessor& db, Operation operation)
{
    MeasuringToolManager manager;
    manager.InjectDB(db);
    return operation(manager);
}
} // namespace

bool MeasuringToolManager::ExportMeasurementCSV(const ProjectIO::DBAccessor& db,
                                                const std::filesystem::path& path,
                                                const CoordinateFrame& frame)
{
    return RunOnStore(db, [&](MeasuringToolManager& m) { return m.DumpCSV(path, frame); });
}

bool MeasuringToolManager::ExportMeasurementJSON(const ProjectIO::DBAccessor& db,
                                                 const std::filesystem::path& path,
                                                 const CoordinateFrame& frame)
{
    return RunOnStore(db, [&](MeasuringToolManager& m) { return m.DumpJSON(path, frame); });
}

bool MeasuringToolManager::ImportMeasurementCSV(const ProjectIO::DBAccessor& db,
                                                const std::filesystem::path& path,
                                                const CoordinateFrame& frame)
{
    return RunOnStore(db, [&](MeasuringToolManager& m) { return m.IngestCSV(path, frame); });
}

bool MeasuringToolManager::ImportMeasurementJSON(const ProjectIO::DBAccessor& db,
                                                 const std::filesystem::path& path,
                                                 const CoordinateFrame& frame)
{
    return RunOnStore(db, [&](MeasuringToolManager& m) { return m.IngestJSON(path, frame); });
}
