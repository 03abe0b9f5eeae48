// HOC morphologies as the skeleton's HOC import reads them: statements, section blocks and
// pt3dadd points in any state of damage; a text read whole is written back by the export's
// writer, whose text must read again with every point.
#include "foundation/swcmanager/files/HOCReader.h"
#include "foundation/swcmanager/files/HOCWriter.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace
{
const SkeletonFiles::TypeNames kNames("0:undefined;1:soma;2:axon;3:dendrite;4:apical dendrite");

bool FitsInFloat(double value)
{
    return std::fabs(value) <= double(std::numeric_limits<float>::max());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SWCP::Graph graph;
    HOCReader reader(graph, kNames);
    if (!reader.ReadText(text))
        return 0;
    for (const SWCP::Vertex& v : graph.vertices)
        if (!FitsInFloat(v.x) || !FitsInFloat(v.y) || !FitsInFloat(v.z) ||
            !FitsInFloat(2.0 * double(v.radius)))
            return 0; // the writer writes single precision
    const std::string written = HOCWriter(graph, kNames).Text("fuzz", {}, "now");
    SWCP::Graph reread;
    HOCReader again(reread, kNames);
    if (!again.ReadText(written) || reread.vertices.size() != graph.vertices.size())
        std::abort(); // the export wrote a morphology its own import refuses or shortens
    return 0;
}
