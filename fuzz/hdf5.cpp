// HDF5 files as the HDF5 reader opens them: the Imaris layout (levels, time points,
// channels, their size and extent attributes as text or numbers) or the first
// volume-like dataset of any other file, and reads of boxes at every level.
#include "foundation/voxels/readers/factories/ReaderFactories.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Fuzz::TempFile file(data, size, "volume.ims");
    DataProvider provider = OpenHDF5(file.Path());
    Fuzz::ReadVolumeSample(provider);
    return 0;
}
