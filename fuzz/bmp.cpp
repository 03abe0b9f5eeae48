// BMP files as the BMP reader opens a stack: our own header checks before the
// decoder sees a file, then each plane's decode; a second file of another shape is
// read into the first one's.
#include "foundation/voxels/readers/factories/ReaderFactories.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFiles files(data, size, 2, "plane", ".bmp");
    DataProvider provider = OpenBMPs(files.Paths());
    Fuzz::ReadVolumeSample(provider);
    return 0;
}
