// CZI files as the CZI reader opens them: the file header, the XML metadata, the
// sub-block directory and the sub-blocks of the planes read (raw, zstd, hi-lo
// packed zstd; JPEG XR goes to the decoding helper program).
#include "foundation/voxels/readers/factories/ReaderFactories.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFile file(data, size, "image.czi");
    DataProvider provider = OpenCZI(file.Path());
    Fuzz::ReadVolumeSample(provider);
    return 0;
}
