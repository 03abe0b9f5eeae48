#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"

// Python's object handle, declared as the interpreter declares it.
struct _object;
typedef struct _object PyObject;

// Rasters to NumPy arrays and back, for the embedded interpreter and the extension
// module. Both take the interpreter's lock themselves, so they may be called from
// any thread once the interpreter runs, and both copy the voxels: an array never
// shares memory with a raster.
//
// Element types, both ways (channels 1 to 4 are the array's last axis):
//   R8 .. RGBA8        uint8         R16 .. RGBA16      uint16
//   R32 .. RGBA32      uint32        RF .. RGBAF        float32
//   RHF .. RGBAHF      float16
// Arrays are indexed [z][y][x] (and [channel]); the raster's padded rows become
// tightly packed rows and back.
namespace Dorvask
{
// A new array (a new reference) of shape (z, y, x, channels), or (z, y, x) without
// the channel axis. Null, with a Python exception set, when NumPy cannot be loaded
// or the raster's buffer does not hold its size; null without the interpreter.
VE_API PyObject* GetRasterAsNumpyArray(const Raster& raster, bool channelAxis = true);

// A raster of the array's size (x the last but one axis of four, the last of
// three) and type. Arrays of other element types are refused, except that a
// single-channel array of one-byte elements (bool, int8) becomes R8; so are arrays
// of other than 3 or 4 axes and more than 4 channels. A refused array gives the
// default raster, with the reason logged and set as the Python exception.
VE_API Raster GetRasterFromNumpyArray(PyObject* array);
} // namespace Dorvask
