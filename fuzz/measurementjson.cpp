// A measurement JSON file as an import reads it: comments allowed, every entry of
// "measurements" and "angles" checked for its shape. The manager has no store: the
// reading is what is fuzzed. Plain JSON and JSON with comments take different readers:
// the same document behind a comment must be taken or refused alike.
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "support/FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFile file(data, size, "measurements.json");
    const ProjectIO::CoordinateFrame frame(glm::vec3(0.5f, 0.5f, 2.0f),
                                           glm::vec3(512.0f, 512.0f, 64.0f));
    MeasuringToolManager measuring;
    const bool plain = measuring.IngestJSON(file.Path(), frame);
    std::string commented = "/**/\n";
    commented.append(reinterpret_cast<const char*>(data), size);
    const Fuzz::TempFile second(commented, "commented.json");
    if (measuring.IngestJSON(second.Path(), frame) != plain)
        __builtin_trap();
    return 0;
}
