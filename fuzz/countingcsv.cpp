// A counting CSV file as an import reads it (the first line dropped, points in the
// frame's voxels about the centre), and the same bytes as a marker file of a volume. The
// manager has no store: the reading is what is fuzzed.
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFile file(data, size, "counts.csv");
    ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 0.5f, 2.0f), glm::vec3(512.0f, 512.0f, 64.0f));
    frame.SetUnits(ProjectIO::CoordinateFrame::Voxels);
    CountingPointManager counting;
    counting.IngestCSV(file.Path(), frame);
    counting.IngestCSVFromVaa3D(file.Path(), glm::vec3(512.0f, 512.0f, 64.0f));
    return 0;
}
