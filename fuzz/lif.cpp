// LIF files as the LIF reader opens them: the container's blocks, the XML
// description of its images (dimensions, channels, memory blocks) and the planes of
// the first image that holds data.
#include "foundation/voxels/readers/lif/LIFReader.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFile file(data, size, "image.lif");
    LIFReader reader;
    reader.OpenFile(file.Path());
    Fuzz::ReadVolumeSample(reader);
    return 0;
}
