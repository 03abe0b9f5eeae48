// A trace CSV file as an import reads it: a header, then name,frame,x,y,z lines. The manager
// knows a project of 100 frames and has no store: the reading is what is fuzzed.
#include "foundation/pointtracemanager/PointTraceManager.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFile file(data, size, "traces.csv");
    ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 0.5f, 2.0f), glm::vec3(512.0f, 512.0f, 64.0f));
    frame.SetOrigin(ProjectIO::CoordinateFrame::BottomLeft);
    PointTraceManager traces;
    traces.SetFrameCount(100);
    traces.IngestCSV(file.Path(), frame);
    return 0;
}
