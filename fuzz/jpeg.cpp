// JPEG files as the JPEG reader opens a stack: the header checks of the first file and
// the decode of each plane through libjpeg; a second file of another shape or type is
// read into the first one's.
#include "foundation/voxels/readers/factories/ReaderFactories.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFiles files(data, size, 2, "plane", ".jpg");
    DataProvider provider = OpenJPEGs(files.Paths());
    Fuzz::ReadVolumeSample(provider);
    return 0;
}
