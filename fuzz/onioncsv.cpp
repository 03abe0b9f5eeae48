// An onion tracking CSV file as an import reads it: lines split at runs of line breaks,
// six fields split at runs of commas, header lines skipped. The manager knows a project of
// 100 frames and has no store: the reading is what is fuzzed.
#include "foundation/oniontrackingmanager/OnionTrackingManager.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFile file(data, size, "onion.csv");
    ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 0.5f, 2.0f), glm::vec3(512.0f, 512.0f, 64.0f));
    frame.SetOrigin(ProjectIO::CoordinateFrame::BottomLeft);
    OnionTrackingManager onion;
    onion.SetFrameCount(100);
    onion.IngestCSV(file.Path(), frame);
    return 0;
}
