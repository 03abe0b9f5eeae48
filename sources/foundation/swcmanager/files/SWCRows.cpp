#include "foundation/swcmanager/files/SWCRows.h"

#include "foundation/swcmanager/files/SkeletonText.h"
#include "foundation/swcmanager/files/detail/SkeletonNumbers.h"

#include <algorithm>
#include <array>

namespace SkeletonFiles
{
namespace
{
constexpr size_t kFields = 7;

bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// Up to `max` fields of a trimmed line; the count of all of them in `count`.
template <size_t max>
size_t SplitFields(std::string_view line, std::array<std::string_view, max>& fields)
{
    size_t count = 0;
    size_t at = 0;
    while (at < line.size())
    {
        while (at < line.size() && IsSeparator(line[at]))
            ++at;
        if (at >= line.size())
            break;
        const size_t start = at;
        while (at < line.size() && !IsSeparator(line[at]))
            ++at;
        if (count < max)
            fields[count] = line.substr(start, at - start);
        ++count;
    }
    return count;
}

std::string LineReasonText(size_t line, const std::string& reason)
{
    return "line " + std::to_string(line) + ": " + reason;
}

std::string Quoted(std::string_view field)
{
    constexpr size_t kShown = 40;
    return "\"" + std::string(field.substr(0, kShown)) + (field.size() > kShown ? "...\"" : "\"");
}

Ve::Status ReadOffset(std::string_view line, size_t number, glm::vec3& offset)
{
    std::array<std::string_view, 5> fields;
    // "#", "OFFSET" and three numbers; "#OFFSET" is not the header line.
    if (SplitFields(line, fields) != 5)
        return Ve::Status::Error(
            LineReasonText(number, "an OFFSET line needs three numbers: \"# OFFSET x y z\""));
    for (int axis = 0; axis < 3; ++axis)
    {
        double value = 0.0;
        if (!Numbers::ReadFinite(fields[size_t(axis) + 2], value))
            return Ve::Status::Error(LineReasonText(
                number, "the OFFSET value " + Quoted(fields[size_t(axis) + 2]) + " is no number"));
        offset[axis] = float(value);
    }
    return Ve::Status::Ok();
}
} // namespace

Ve::Result<SWCRows> ReadSWCRows(std::string_view text)
{
    SWCRows rows;
    struct Parented
    {
        int64_t id;
        int64_t parent;
    };
    std::vector<Parented> parents;
    std::vector<size_t> lines;
    LineReader reader(text);
    std::string_view line;
    rows.vertices.reserve(size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    while (reader.Next(line))
    {
        line = Trim(line);
        if (line.empty())
            continue;
        if (line[0] == '#')
        {
            if (rows.vertices.empty() && line.substr(0, 8) == "# OFFSET")
                if (Ve::Status read = ReadOffset(line, reader.Number(), rows.offset); !read)
                    return read;
            continue;
        }
        std::array<std::string_view, kFields> fields;
        const size_t count = SplitFields(line, fields);
        if (count != kFields)
            return Ve::Status::Error(
                LineReasonText(reader.Number(),
                               "a row needs 7 fields (id type x y z radius parent), this one has " +
                                   std::to_string(count)));
        SWCP::Vertex v;
        int64_t parent = 0;
        double position[3] = {};
        double radius = 0.0;
        const char* wrong = nullptr;
        if (!Numbers::ReadInteger(fields[0], v.id))
            wrong = "id";
        else if (!Numbers::ReadInteger(fields[1], v.type))
            wrong = "type";
        else if (!Numbers::ReadFinite(fields[2], position[0]) ||
                 !Numbers::ReadFinite(fields[3], position[1]) ||
                 !Numbers::ReadFinite(fields[4], position[2]))
            wrong = "coordinate";
        else if (!Numbers::ReadFinite(fields[5], radius))
            wrong = "radius";
        else if (!Numbers::ReadInteger(fields[6], parent))
            wrong = "parent";
        if (wrong)
            return Ve::Status::Error(
                LineReasonText(reader.Number(),
                               std::string("the ") + wrong + " is not a number: " + Quoted(line)));
        v.x = position[0];
        v.y = position[1];
        v.z = position[2];
        v.radius = float(radius);
        rows.vertices.push_back(v);
        lines.push_back(reader.Number());
        if (parent != -1)
            parents.push_back({v.id, parent});
    }
    if (rows.vertices.empty())
        return Ve::Status::Error("it holds no skeleton rows");

    // Ids in order, to find repeated ones and parents that name no row.
    std::vector<std::pair<int64_t, size_t>> ids;
    ids.reserve(rows.vertices.size());
    for (size_t i = 0; i < rows.vertices.size(); ++i)
        ids.emplace_back(rows.vertices[i].id, lines[i]);
    std::sort(ids.begin(), ids.end());
    for (size_t i = 1; i < ids.size(); ++i)
        if (ids[i].first == ids[i - 1].first)
            return Ve::Status::Error(LineReasonText(
                ids[i].second, "the id " + std::to_string(ids[i].first) + " is that of line " +
                                   std::to_string(ids[i - 1].second) + " too"));
    rows.smallestId = ids.front().first;
    rows.largestId = ids.back().first;
    rows.edges.reserve(parents.size());
    for (const Parented& p : parents)
    {
        const auto found =
            std::lower_bound(ids.begin(), ids.end(), std::make_pair(p.parent, size_t(0)));
        if (found == ids.end() || found->first != p.parent)
            ++rows.missingParents;
        else
            rows.edges.emplace_back(p.parent, p.id);
    }
    return rows;
}
} // namespace SkeletonFiles
