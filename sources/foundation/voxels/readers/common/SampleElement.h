#pragma once
#include "foundation/voxels/raster/DataType.h"

#include <cstddef>

namespace ReaderCommon
{
// The element type a volume file stores, before it becomes a voxel type.
enum class SampleElement
{
    Bool,
    U8,
    U16,
    U32,
    I8,
    I16,
    I32,
    F16,
    F32,
    F64,
};

// The voxel element type an element is delivered as: signed integers are shifted by
// half their range into the unsigned type of their width (order is kept), doubles
// narrowed to float, booleans become 8-bit 0 and 1.
ProjectIO::DataType DataTypeOfElement(SampleElement element);
// The bytes of one delivered element.
size_t DeliveredBytes(SampleElement element);
} // namespace ReaderCommon
