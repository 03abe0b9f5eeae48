// TIFF files as the TIFF reader opens them: the page scan (strips, tiles, planar
// layouts, ImageJ hyperstack descriptions) and the decode of planes, rows and boxes
// through every codec libtiff brings; two files as a stack of planes.
#include "foundation/voxels/readers/factories/ReaderFactories.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFiles files(data, size, 2, "page", ".tif");
    DataProvider provider =
        files.Paths().size() == 1 ? OpenTIFF(files.Paths()[0]) : OpenTIFFs(files.Paths(), false);
    Fuzz::ReadVolumeSample(provider, true);
    return 0;
}
