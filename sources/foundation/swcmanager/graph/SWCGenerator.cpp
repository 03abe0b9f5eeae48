#include "foundation/swcmanager/graph/SWCGenerator.h"

#include "logging/Print.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <unordered_map>
#include <vector>

namespace SWCP
{
namespace
{
constexpr int64_t kNoParent = -1;

// Appends `value` as printf's "%.<digits>g" writes it in the C locale.
void AppendReal(std::string& text, double value, int digits)
{
    char buffer[64];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    text.append(buffer, result.ptr);
}

template <typename Integer> void AppendInteger(std::string& text, Integer value)
{
    char buffer[24];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, result.ptr);
}

// Each vertex's parent after the edges are settled: the first edge naming a child gives
// its parent; a later edge naming it again hangs its parent below the child by reversing
// the chain above that parent (the last such edge per parent, in ascending parent order).
// Returns false when a reversal ran into its own child.
bool SettleParents(const Graph& graph, std::unordered_map<int64_t, int64_t>& parentOf)
{
    std::map<int64_t, int64_t> pending;
    parentOf.reserve(graph.edges.size());
    for (const Edge& edge : graph.edges)
    {
        if (parentOf.count(edge.idChild))
            pending[edge.idParent] = edge.idChild;
        else
            parentOf.emplace(edge.idChild, edge.idParent);
    }
    bool clean = true;
    for (const auto& [parent, child] : pending)
    {
        int64_t current = parent;
        int64_t previous = child;
        while (true)
        {
            const auto found = parentOf.find(current);
            if (found == parentOf.end())
            {
                parentOf.emplace(current, previous);
                break;
            }
            if (current == child)
            {
                clean = false;
                break;
            }
            const int64_t next = found->second;
            found->second = previous;
            previous = current;
            current = next;
        }
    }
    return clean;
}

// Cuts every cycle that a walk up from a vertex runs into, at the first member of the
// cycle that walk reaches, which becomes a root. Returns the number of cycles cut.
size_t CutCycles(const Graph& graph, std::unordered_map<int64_t, int64_t>& parentOf)
{
    enum : uint8_t
    {
        OnPath = 1,
        Done = 2
    };
    std::unordered_map<int64_t, uint8_t> state;
    state.reserve(parentOf.size());
    std::vector<int64_t> path;
    size_t cut = 0;
    for (const Vertex& vertex : graph.vertices)
    {
        int64_t current = vertex.id;
        path.clear();
        while (true)
        {
            uint8_t& mark = state[current];
            if (mark == Done)
                break;
            if (mark == OnPath)
            {
                parentOf.erase(current);
                ++cut;
                break;
            }
            mark = OnPath;
            path.push_back(current);
            const auto up = parentOf.find(current);
            if (up == parentOf.end())
                break;
            current = up->second;
        }
        for (const int64_t id : path)
            state[id] = Done;
    }
    return cut;
}
} // namespace

bool Generator::Write(std::string& text, const Graph& graph)
{
    text.clear();
    for (const std::string& line : graph.meta)
    {
        // A comment holding a line break would end the comment early: each of its lines
        // becomes a comment of its own.
        size_t start = 0;
        while (true)
        {
            const size_t stop = line.find_first_of("\r\n", start);
            text += '#';
            text.append(line, start, stop == std::string::npos ? std::string::npos : stop - start);
            text += '\n';
            if (stop == std::string::npos)
                break;
            start =
                stop +
                ((line[stop] == '\r' && stop + 1 < line.size() && line[stop + 1] == '\n') ? 2 : 1);
        }
    }

    std::unordered_map<int64_t, int64_t> parentOf;
    bool clean = SettleParents(graph, parentOf);
    if (!clean)
        m_errors += "Loop detected!\n";
    if (const size_t cycles = CutCycles(graph, parentOf))
    {
        clean = false;
        for (size_t i = 0; i < cycles; ++i)
            m_errors += "Loop detected!\n";
    }
    if (!clean)
        VE_LOG_WARNING("The skeleton written as SWC has loops; they were cut to write a tree.");

    text.reserve(text.size() + graph.vertices.size() * 64);
    for (const Vertex& vertex : graph.vertices)
    {
        const auto parent = parentOf.find(vertex.id);
        text += ' ';
        AppendInteger(text, vertex.id);
        text += ' ';
        AppendInteger(text, vertex.type);
        text += ' ';
        AppendReal(text, vertex.x, 15);
        text += ' ';
        AppendReal(text, vertex.y, 15);
        text += ' ';
        AppendReal(text, vertex.z, 15);
        text += ' ';
        AppendReal(text, double(vertex.radius), 7);
        text += ' ';
        AppendInteger(text, parent == parentOf.end() ? kNoParent : parent->second);
        text += '\n';
    }
    return clean;
}

bool Generator::Write(std::ostream& stream, const Graph& graph)
{
    std::string text;
    const bool clean = Write(text, graph);
    stream.write(text.data(), std::streamsize(text.size()));
    return clean;
}

bool Generator::WriteToFile(const char* path, const Graph& graph)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path ? path : "", "wb"),
                                                         &std::fclose);
    if (!file)
    {
        m_errors += std::string("Error: Can not open file: ") + (path ? path : "") + "\n";
        VE_LOG_WARNING("SWC file %s cannot be created.", path ? path : "");
        return false;
    }
    std::string text;
    const bool clean = Write(text, graph);
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed)
    {
        m_errors += std::string("Error: Can not write file: ") + (path ? path : "") + "\n";
        VE_LOG_WARNING("SWC file %s could not be written whole.", path ? path : "");
        return false;
    }
    return clean;
}
} // namespace SWCP
