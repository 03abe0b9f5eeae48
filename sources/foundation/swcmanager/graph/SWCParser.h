#pragma once
#include "common/VeApi.h"
#include "foundation/swcmanager/graph/SWCGraph.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace SWCP
{
// Reads SWC text into a graph: one record per line, "id type x y z radius parent",
// blank-separated, "#" lines as comments, parent -1 for a root. Numbers read as in the C
// locale whatever the process locale; integers are decimal (a zero-padded "010" is 10).
// A record ends at its line break: a line missing a field fails there instead of taking
// the next line's numbers.
//
// Reading stops at the first record that fails; the graph keeps what came before it and
// the call returns false. The reasons accumulate in an error text that only grows, so a
// host reads every failure since the parser was made:
//
//   SWCP::Parser parser;
//   SWCP::Graph graph;
//   if (!parser.ReadSWCFromFile("cell.swc", graph))
//       Report(parser.GetErrorMessage());
//
// One thread at a time.
class VE_API Parser
{
public:
    Parser() = default;
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // A NUL-terminated text.
    bool ReadSWC(const char* text, Graph& graph);
    // `size` bytes, which need no terminator; a NUL byte among them is an unexpected symbol.
    bool ReadSWC(const char* data, size_t size, Graph& graph);
    // The whole stream.
    bool ReadSWC(std::istream& stream, Graph& graph);
    // The whole file, read at once; the graph is left untouched when it cannot be read.
    bool ReadSWCFromFile(const char* path, Graph& graph);

    std::string GetErrorMessage() const { return m_errors; }

private:
    bool ReadRecord(Graph& graph);
    void Fail(const char* reason);

    const char* m_position = nullptr;
    const char* m_end = nullptr;
    int32_t m_line = 1;
    std::string m_errors;
};
} // namespace SWCP
