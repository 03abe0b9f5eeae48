#include "foundation/swcmanager/graph/SWCParser.h"

#include "foundation/swcmanager/graph/detail/SWCNumbers.h"
#include "logging/Print.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace SWCP
{
namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// Rounds to float; beyond the float range the result is infinite, as the conversion of
// the hardware gives, without relying on an out-of-range conversion.
float NarrowToFloat(double value)
{
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest || value < -largest)
    {
        const float rounded = static_cast<float>(value > 0 ? largest : -largest);
        const double excess = value > 0 ? value - largest : -largest - value;
        // Within half a unit of the last place the value still rounds to the largest float.
        if (excess < 0.5 * std::ldexp(1.0, 104))
            return rounded;
        return value > 0 ? std::numeric_limits<float>::infinity()
                         : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

// The symbol reading stopped at, readable in a one-line message.
std::string Printable(char c)
{
    if (c == '\n')
        return "\\n";
    if (c == '\r')
        return "\\r";
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20)
    {
        char text[8];
        std::snprintf(text, sizeof text, "\\x%02X", u);
        return text;
    }
    return std::string(1, c);
}
} // namespace

bool Parser::ReadSWC(const char* text, Graph& graph)
{
    return ReadSWC(text, text ? std::strlen(text) : 0, graph);
}

bool Parser::ReadSWC(const char* data, size_t size, Graph& graph)
{
    if (!data)
        size = 0;
    size_t lines = 0;
    for (const char* at = data;
         size > 0 &&
         (at = static_cast<const char*>(std::memchr(at, '\n', size_t(data + size - at))));
         ++at)
        ++lines;
    graph.rootIDs.clear();
    graph.vertices.clear();
    graph.edges.clear();
    graph.meta.clear();
    graph.vertices.reserve(lines + 1);
    graph.edges.reserve(lines + 1);

    m_position = data;
    m_end = data + size;
    m_line = 1;
    while (true)
    {
        while (m_position < m_end && IsBlank(*m_position))
            ++m_position;
        if (m_position == m_end)
            return true;
        if (!ReadRecord(graph))
            break;
    }
    if (m_position < m_end)
    {
        m_errors += "Error at line: " + std::to_string(m_line) +
                    ", unexpected symbol:" + Printable(*m_position) + "\n";
    }
    VE_LOG_WARNING("SWC text unreadable from line %d on; %zu records were read before it.", m_line,
                   graph.vertices.size());
    return false;
}

bool Parser::ReadSWC(std::istream& stream, Graph& graph)
{
    std::string text;
    char piece[4096];
    while (stream.read(piece, sizeof piece) || stream.gcount() > 0)
        text.append(piece, size_t(stream.gcount()));
    return ReadSWC(text.data(), text.size(), graph);
}

bool Parser::ReadSWCFromFile(const char* path, Graph& graph)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path ? path : "", "rb"),
                                                         &std::fclose);
    // Only a regular file has a size to read at once (a folder opens too, but reads fail).
    struct stat info = {};
    long long size = -1;
    if (file && fstat(fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode))
        size = info.st_size;
    std::unique_ptr<char[]> buffer;
    if (size >= 0)
    {
        buffer.reset(new (std::nothrow) char[size_t(size) + 1]);
        if (!buffer || std::fread(buffer.get(), 1, size_t(size), file.get()) != size_t(size))
            size = -1;
    }
    if (size < 0)
    {
        m_errors += std::string("Error: Can not open file: ") + (path ? path : "") + "\n";
        VE_LOG_WARNING("SWC file %s cannot be read.", path ? path : "");
        return false;
    }
    buffer[size_t(size)] = '\0';
    return ReadSWC(buffer.get(), size_t(size), graph);
}

void Parser::Fail(const char* reason)
{
    m_errors += "Error at line: " + std::to_string(m_line) + ", " + reason + "\n";
}

bool Parser::ReadRecord(Graph& graph)
{
    const char c = *m_position;
    if (IsLineBreak(c))
    {
        m_position += (c == '\r' && m_position + 1 < m_end && m_position[1] == '\n') ? 2 : 1;
        ++m_line;
        return true;
    }
    if (c == '#')
    {
        const char* start = ++m_position;
        while (m_position < m_end && !IsLineBreak(*m_position))
            ++m_position;
        graph.meta.emplace_back(start, m_position);
        if (m_position < m_end)
        {
            const bool pair =
                *m_position == '\r' && m_position + 1 < m_end && m_position[1] == '\n';
            m_position += pair ? 2 : 1;
            ++m_line;
        }
        return true;
    }

    auto skipBlanks = [this]
    {
        while (m_position < m_end && IsBlank(*m_position))
            ++m_position;
    };
    Vertex vertex;
    int64_t type = 0;
    if (!Numbers::ReadInteger(m_position, m_end, vertex.id))
        return false;
    skipBlanks();
    if (!Numbers::ReadInteger(m_position, m_end, type))
    {
        Fail("wrong coordinates. You need to specify type as an integer value.");
        return false;
    }
    // The type keeps its low 32 bits, as a 32-bit conversion of the text would.
    vertex.type = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(type)));
    skipBlanks();
    for (double* coordinate : {&vertex.x, &vertex.y, &vertex.z})
    {
        if (!Numbers::ReadReal(m_position, m_end, *coordinate))
        {
            Fail("wrong coordinates. You need to specify coordinates as three double values.");
            return false;
        }
        skipBlanks();
    }
    double radius = 0.0;
    if (!Numbers::ReadReal(m_position, m_end, radius))
    {
        Fail("wrong radius. You need to specify a radius as a float value.");
        return false;
    }
    vertex.radius = NarrowToFloat(radius);
    skipBlanks();
    int64_t parent = 0;
    if (!Numbers::ReadInteger(m_position, m_end, parent))
    {
        Fail("wrong parent. You need to specify an id of a perent, or -1 if there is no parent.");
        return false;
    }
    skipBlanks();

    graph.vertices.push_back(vertex);
    if (parent == -1)
        graph.rootIDs.push_back(vertex.id);
    else
        graph.edges.emplace_back(parent, vertex.id);
    return true;
}
} // namespace SWCP
