#pragma once
#include "common/VeApi.h"
#include "foundation/swcmanager/graph/SWCGraph.h"

#include <iosfwd>
#include <string>

namespace SWCP
{
// Writes a graph as SWC text: its comment lines, then one row per vertex in the order of
// `vertices`, " id type x y z radius parent", in the C locale whatever the process locale.
// Each vertex's parent comes from the edges; a vertex that several edges name as child
// keeps the first and has the others' parents hung below it by reversing the chain above
// them. Whatever the edges say, the written parents form a forest: a cycle among them is
// cut at the vertex where the walk up from a row closes it, that vertex is written as a
// root, and "Loop detected!" goes to the error text. The text is always written whole;
// the result is false when a loop was found, so that the caller knows the rows do not
// hold every edge.
//
// The error text only grows, as the parser's does. One thread at a time.
class VE_API Generator
{
public:
    Generator() = default;
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    bool Write(std::ostream& stream, const Graph& graph);
    // Replaces `text` with the whole text.
    bool Write(std::string& text, const Graph& graph);
    // False, and no file written, when the file cannot be created.
    bool WriteToFile(const char* path, const Graph& graph);

    std::string GetErrorMessage() const { return m_errors; }

private:
    std::string m_errors;
};
} // namespace SWCP
