// sources/foundation/voxels/raster: Raster, the voxel buffer. The voxels
// themselves are reached as NumPy arrays in Python (GetRasterAsNumpyArray,
// GetRasterFromNumpyArray, numpy.asarray(raster)) and in C# as bytes
// (CopyVoxels); raw buffer access is not offered.

%{
#include "foundation/voxels/raster/Raster.h"

#include <cstring>
%}

#if defined(SWIGCSHARP)
// Byte arrays of the host.
%include <arrays_csharp.i>
%apply unsigned char OUTPUT[] { unsigned char* destination }
#endif

%ignore Raster::ConstructFromData;
%ignore Raster::GetScanLinePtr;
%ignore Raster::GetData;
%ignore Raster::SetData;
%include "foundation/voxels/raster/Raster.h"

#if defined(SWIGPYTHON)
%extend Raster
{
%pythoncode %{
    def __array__(self, dtype=None, copy=None):
        """The voxels as a new array of shape (z, y, x, channels)."""
        array = GetRasterAsNumpyArray(self, True)
        return array if dtype is None else array.astype(dtype)
%}
}
#endif

#if defined(SWIGCSHARP)
%extend Raster
{
    // The voxels with tightly packed rows (x fastest, then y, then z; a voxel's
    // channels together), copied into `destination` when `capacity` bytes hold them.
    // Returns the bytes they take; 0 for a raster without voxels.
    uint64_t CopyVoxels(unsigned char* destination, uint64_t capacity) const
    {
        const glm::ivec3 size = $self->GetSize();
        const uint64_t rowBytes = $self->GetScanLineSize();
        const uint64_t rows = uint64_t(size.y) * uint64_t(size.z);
        if (!$self->Valid() || size.x <= 0 || rows == 0)
        {
            return 0;
        }
        if (destination && capacity >= rowBytes * rows)
        {
            for (int z = 0; z < size.z; ++z)
            {
                for (int y = 0; y < size.y; ++y)
                {
                    std::memcpy(destination + (uint64_t(z) * uint64_t(size.y) + uint64_t(y)) * rowBytes,
                                $self->GetScanLinePtr(y, z, true), rowBytes);
                }
            }
        }
        return rowBytes * rows;
    }
}
#endif
