#include "foundation/swcmanager/files/HOCReader.h"

#include "foundation/swcmanager/files/SkeletonText.h"
#include "foundation/swcmanager/files/detail/SkeletonNumbers.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace
{
bool IsIdentifierCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// Reads `word` at `at`, moving past it; white space before it is skipped when `skipSpace`.
bool Expect(std::string_view line, size_t& at, std::string_view word, bool skipSpace = true)
{
    size_t p = at;
    if (skipSpace)
        while (p < line.size() && IsSpace(line[p]))
            ++p;
    if (line.substr(p, word.size()) != word)
        return false;
    at = p + word.size();
    return true;
}

// Decimal digits at `at` as an int32, moving past them.
bool ExpectIndex(std::string_view line, size_t& at, int32_t& value)
{
    size_t end = at;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
        ++end;
    if (end == at || !SkeletonFiles::Numbers::ReadInteger(line.substr(at, end - at), value))
        return false;
    at = end;
    return true;
}

// The variable in front of ".append": "soma" of "soma.append()".
bool AppendedVariable(std::string_view line, std::string& variable)
{
    const size_t dot = line.find(".append");
    if (dot == std::string_view::npos)
        return false;
    size_t start = dot;
    while (start > 0 && IsIdentifierCharacter(line[start - 1]))
        --start;
    if (start == dot || std::isdigit(static_cast<unsigned char>(line[start])))
        return false;
    variable.assign(line.substr(start, dot - start));
    return true;
}

// "connect sections[i](a), sections[j](b)": j.
bool ConnectedParent(std::string_view line, int32_t& parent)
{
    const size_t connect = line.find("connect");
    if (connect == std::string_view::npos)
        return false;
    size_t at = connect + 7;
    int32_t child = 0, childEnd = 0, parentEnd = 0;
    return at < line.size() && IsSpace(line[at]) && Expect(line, at, "sections[") &&
           ExpectIndex(line, at, child) && Expect(line, at, "](", false) &&
           ExpectIndex(line, at, childEnd) && Expect(line, at, ")", false) &&
           Expect(line, at, ",") && Expect(line, at, "sections[") &&
           ExpectIndex(line, at, parent) && Expect(line, at, "](", false) &&
           ExpectIndex(line, at, parentEnd) && Expect(line, at, ")", false);
}

// Every "pt3dadd(x, y, z, diameter)" of the line, appended as points of `type`.
Ve::Status ReadPoints(std::string_view line, size_t number, int32_t type,
                      std::vector<SWCP::Vertex>& points)
{
    for (size_t at = line.find("pt3dadd("); at != std::string_view::npos;
         at = line.find("pt3dadd(", at))
    {
        at += 8;
        const size_t close = line.find(')', at);
        double values[4] = {};
        size_t count = 0;
        bool numbers = close != std::string_view::npos;
        for (size_t field = at; numbers && field <= close; ++count)
        {
            size_t end = std::min(line.find(',', field), close);
            if (count >= 4 ||
                !SkeletonFiles::Numbers::ReadFinite(
                    SkeletonFiles::Trim(line.substr(field, end - field)), values[count]))
                numbers = false;
            field = end + 1;
        }
        if (!numbers || count != 4)
            return Ve::Status::Error("line " + std::to_string(number) +
                                     ": a point needs four numbers: pt3dadd(x, y, z, diameter)");
        SWCP::Vertex v(0, type, values[0], values[1], values[2], float(values[3] * 0.5));
        points.push_back(v);
        at = close;
    }
    return Ve::Status::Ok();
}

// Whether `word` stands in the line as a word of its own.
bool HasWord(std::string_view line, std::string_view word)
{
    for (size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1))
    {
        const size_t end = at + word.size();
        if ((at == 0 || !IsIdentifierCharacter(line[at - 1])) &&
            (end >= line.size() || !IsIdentifierCharacter(line[end])))
            return true;
    }
    return false;
}

// The line without its comments ("//" to the end, "/* ... */" also over several lines,
// `inComment` carrying an open one to the next line).
std::string CodeOf(std::string_view line, bool& inComment)
{
    std::string code;
    for (size_t at = 0; at < line.size();)
    {
        if (inComment)
        {
            const size_t close = line.find("*/", at);
            if (close == std::string_view::npos)
                break;
            inComment = false;
            at = close + 2;
            continue;
        }
        const size_t open = line.find("/*", at);
        const size_t rest = line.find("//", at);
        if (rest != std::string_view::npos && (open == std::string_view::npos || rest < open))
        {
            code.append(line.substr(at, rest - at));
            break;
        }
        if (open == std::string_view::npos)
        {
            code.append(line.substr(at));
            break;
        }
        code.append(line.substr(at, open - at));
        code += ' ';
        inComment = true;
        at = open + 2;
    }
    return code;
}

// A statement of NEURON's language that builds morphology in a form this reader does not
// read (sections of other names, points added outside a section block, other connects):
// refused with its line, so that such a file is never read as a part of itself.
Ve::Status UnreadForm(std::string_view code, size_t number)
{
    const std::string_view trimmed = SkeletonFiles::Trim(code);
    const auto refuse = [number](const std::string& form)
    {
        return Ve::Status::Error(
            "line " + std::to_string(number) + ": " + form +
            " is a form this reader does not read (it reads create sections[n], "
            "<type>.append(), connect sections[i](0), sections[j](1) and sections[i] { "
            "pt3dadd(x, y, z, diameter) ... })");
    };
    const std::string_view shown = trimmed.substr(0, 60);
    if (HasWord(trimmed, "create"))
    {
        size_t at = trimmed.find("create") + 6;
        int32_t count = 0;
        if (!Expect(trimmed, at, "sections[") || !ExpectIndex(trimmed, at, count) ||
            !Expect(trimmed, at, "]", false))
            return refuse("\"" + std::string(shown) + "\" (sections of other names)");
    }
    int32_t parent = 0;
    if (HasWord(trimmed, "connect") && !ConnectedParent(trimmed, parent))
        return refuse("\"" + std::string(shown) + "\" (a connect of another form)");
    if (trimmed.find("pt3dadd") != std::string_view::npos)
        return refuse("\"" + std::string(shown) + "\" (points outside a sections[i] block)");
    return Ve::Status::Ok();
}

bool SamePlace(const SWCP::Vertex& a, const SWCP::Vertex& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// The last point of the nearest section up the parents that has points.
const SWCP::Vertex* JointOf(const std::shared_ptr<HOCSection>& section)
{
    for (std::shared_ptr<HOCSection> up = section->parent.lock(); up; up = up->parent.lock())
        if (!up->points.empty())
            return &up->points.back();
    return nullptr;
}
} // namespace

HOCReader::HOCReader(SWCP::Graph& graph)
    : HOCReader(graph, SkeletonFiles::TypeNames::FromSettings())
{
}

HOCReader::HOCReader(SWCP::Graph& graph, SkeletonFiles::TypeNames names)
    : m_graph(graph), m_names(std::move(names))
{
}

int32_t HOCReader::TypeNumber(const std::string& variable)
{
    int32_t type = 0;
    if (m_names.FindHOCName(variable, type))
        return type;
    if (const auto added = m_addedTypes.find(variable); added != m_addedTypes.end())
        return added->second;
    bool any = false;
    int32_t largest = 0;
    for (const auto& [number, name] : m_names.Names())
        largest = any ? std::max(largest, number) : number, any = true;
    for (const auto& [name, number] : m_addedTypes)
        largest = any ? std::max(largest, number) : number, any = true;
    const int32_t next = any && largest < std::numeric_limits<int32_t>::max() ? largest + 1 : 0;
    m_addedTypes[variable] = next;
    return next;
}

Ve::Status HOCReader::ReadFile(std::string_view text,
                               std::vector<std::shared_ptr<HOCSection>>& into, int64_t& nextId)
{
    std::map<int32_t, std::shared_ptr<HOCSection>> byIndex;
    std::shared_ptr<HOCSection> pendingParent;
    int32_t pendingType = 0;
    const size_t before = into.size();
    SkeletonFiles::LineReader lines(text);
    std::string_view line;
    std::string variable;
    bool inComment = false;
    while (lines.Next(line))
    {
        const bool commentBefore = inComment;
        const std::string code = CodeOf(line, inComment);
        if (AppendedVariable(line, variable))
            pendingType = TypeNumber(variable);
        int32_t parent = 0;
        if (ConnectedParent(line, parent))
            if (const auto found = byIndex.find(parent); found != byIndex.end())
                pendingParent = found->second;
        const std::string_view trimmed = SkeletonFiles::Trim(line);
        // "sections[i] connect ..." is a statement, no section block.
        if (trimmed.substr(0, 9) != "sections[" || HasWord(trimmed, "connect") || commentBefore)
        {
            if (Ve::Status form = UnreadForm(code, lines.Number()); !form)
                return form;
            continue;
        }

        auto section = std::make_shared<HOCSection>();
        section->type = pendingType;
        section->parent = pendingParent;
        size_t at = 9;
        int32_t index = 0;
        if (ExpectIndex(trimmed, at, index) && Expect(trimmed, at, "]", false) &&
            (at == trimmed.size() || IsSpace(trimmed[at]) || trimmed[at] == '{'))
        {
            section->index = index;
            byIndex[index] = section;
        }
        const size_t start = lines.Number();
        // Points may follow the opening brace on the same line, and the block may close
        // on any line, the first included.
        std::string_view rest = trimmed.substr(std::min(trimmed.find('{'), trimmed.size()));
        bool closed = false;
        while (true)
        {
            const size_t brace = rest.find('}');
            if (Ve::Status read = ReadPoints(rest.substr(0, brace), lines.Number(), section->type,
                                             section->points);
                !read)
                return read;
            if (brace != std::string_view::npos)
            {
                closed = true;
                break;
            }
            if (!lines.Next(line))
                break;
            rest = line;
        }
        if (!closed)
            return Ve::Status::Error("line " + std::to_string(start) +
                                     ": the section that begins here is not closed");
        // The writer repeats the joint as a child's first point.
        if (const SWCP::Vertex* joint = JointOf(section);
            joint && !section->points.empty() && SamePlace(section->points.front(), *joint))
            section->points.erase(section->points.begin());
        for (SWCP::Vertex& point : section->points)
            point.id = nextId++;
        into.push_back(section);
        pendingParent.reset();
        pendingType = 0;
    }
    if (into.size() == before)
        return Ve::Status::Error("it holds no sections");
    // The writer writes no section for a skeleton without points, so sections without
    // points are no skeleton its import could give back either.
    if (std::all_of(into.begin() + std::ptrdiff_t(before), into.end(),
                    [](const std::shared_ptr<HOCSection>& s) { return s->points.empty(); }))
        return Ve::Status::Error("its sections hold no points");
    return Ve::Status::Ok();
}

Ve::Status HOCReader::Read(const std::vector<std::filesystem::path>& paths)
{
    std::vector<std::shared_ptr<HOCSection>> sections;
    int64_t nextId = 0;
    for (const std::filesystem::path& path : paths)
    {
        SkeletonFiles::ImportText text;
        Ve::Status read = text.Open(path);
        if (read)
            read = ReadFile(text.Text(), sections, nextId);
        if (!read)
            return Ve::Status::Error(
                SkeletonFiles::FileReason("The HOC file", path, read.Reason()));
    }
    FillGraph(std::move(sections));
    return Ve::Status::Ok();
}

Ve::Status HOCReader::ReadText(std::string_view text)
{
    std::vector<std::shared_ptr<HOCSection>> sections;
    int64_t nextId = 0;
    if (Ve::Status read = ReadFile(text, sections, nextId); !read)
        return read;
    FillGraph(std::move(sections));
    return Ve::Status::Ok();
}

void HOCReader::FillGraph(std::vector<std::shared_ptr<HOCSection>> sections)
{
    std::reverse(sections.begin(), sections.end());
    m_sections = std::move(sections);
    m_sectionOf.clear();
    m_graph.vertices.clear();
    m_graph.edges.clear();
    for (const std::shared_ptr<HOCSection>& section : m_sections)
    {
        const SWCP::Vertex* previous = JointOf(section);
        for (const SWCP::Vertex& point : section->points)
        {
            m_graph.vertices.push_back(point);
            if (previous)
                m_graph.edges.emplace_back(previous->id, point.id);
            previous = &point;
            m_sectionOf[point.id] = section->index;
        }
    }
}

std::map<int64_t, int32_t> HOCReader::GetSectionMapping() const
{
    return m_sectionOf;
}
