// SWC skeletons as the skeleton manager reads them: the text's records, comments and
// line ends (a damaged text keeps the records before the damage), the graph written
// back as SWC, which must read again whole with every vertex whatever the edges said
// (cycles, parents named twice), and the project store's vertex and edge records.
#include "foundation/swcmanager/graph/SWCGenerator.h"
#include "foundation/swcmanager/graph/SWCParser.h"
#include "foundation/swcmanager/graph/SWCRecordCodec.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    SWCP::Parser parser;
    SWCP::Graph graph;
    parser.ReadSWC(text, size, graph);

    SWCP::Generator generator;
    std::string written;
    generator.Write(written, graph);
    SWCP::Parser again;
    SWCP::Graph reread;
    if (!again.ReadSWC(written.data(), written.size(), reread) ||
        reread.vertices.size() != graph.vertices.size())
        std::abort(); // the writer wrote a text its own reader refuses

    SWCP::Vertex vertex;
    for (size_t at = 0; at + SWCP::kVertexRecordSize <= size; at += SWCP::kVertexRecordSize)
        SWCP::DecodeVertexRecord(text + at, SWCP::kVertexRecordSize, vertex);
    SWCP::Edge edge;
    for (size_t at = 0; at + SWCP::kEdgeRecordSize <= size; at += SWCP::kEdgeRecordSize)
        SWCP::DecodeEdgeRecord(text + at, SWCP::kEdgeRecordSize, edge);
    return 0;
}
