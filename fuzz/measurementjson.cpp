// A measurement JSON file as an import reads it: comments allowed, every entry of
// "measurements" and "angles" checked for its shape. The manager has no store: the
// reading is what is fuzzed.
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFile file(data, size, "measurements.json");
    const ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 0.5f, 2.0f),
                                           glm::vec3(512.0f, 512.0f, 64.0f));
    MeasuringToolManager measuring;
    measuring.IngestJSON(file.Path(), frame);
    return 0;
}
