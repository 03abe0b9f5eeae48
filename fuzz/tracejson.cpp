// A trace JSON file as an import reads it: "traceList" with an array of point objects per
// trace, every value checked for its kind. The manager knows a project of 100 frames and
// has no store: the reading is what is fuzzed.
#include "foundation/pointtracemanager/PointTraceManager.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFile file(data, size, "traces.json");
    const ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 0.5f, 2.0f),
                                           glm::vec3(512.0f, 512.0f, 64.0f));
    PointTraceManager traces;
    traces.SetFrameCount(100);
    traces.IngestJSON(file.Path(), frame);
    return 0;
}
