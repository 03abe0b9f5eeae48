#pragma once
#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"

// A raster inside other binary records: int32 type, int32 size x, y and z, then
// the padded byte size of that type and size of voxel bytes, uncompressed and
// without a length. Include this header before writing or reading a record that
// holds rasters (a std::map<double, Raster>, say).
//
//   QeSerialisation::Write(file, thumbnail);
//   Raster back;
//   QeSerialisation::Read(file, back);
namespace QeSerialisation
{
// Throws, before writing anything, for a type outside R8..RGBAHF, a negative
// extent or a buffer smaller than the padded byte size (an imported raster can
// be); of a larger buffer only the padded byte size is written.
VE_API void WriteRaster(Serialiser& s, const Raster& value);
// Replaces value by a new raster of the stored type and size. An unknown type, a
// negative size or more voxel bytes than the stream still holds throw before
// anything is allocated; value is changed only when the whole raster was read.
VE_API void ReadRaster(Serialiser& s, Raster& value);
VE_API void Serialise(Serialiser& s, Raster& value);

VE_API void WriteRaster(Qe::FileHandle file, const Raster& value);
VE_API void ReadRaster(Qe::FileHandle file, Raster& value);
} // namespace QeSerialisation
