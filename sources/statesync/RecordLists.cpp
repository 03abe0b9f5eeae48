#include "statesync/RecordLists.h"

#include <algorithm>

namespace StateSync
{
namespace
{
constexpr uint64_t kCount = 4;

template <typename List> uint64_t FixedItems(const List& value, uint64_t itemBytes)
{
    return kCount + uint64_t(value.size()) * itemBytes;
}
} // namespace

uint64_t EncodedSize(const String& value)
{
    return kCount + value.size();
}

uint64_t EncodedSize(const StringList& value)
{
    uint64_t size = kCount;
    for (const std::string& entry : value)
        size += EncodedSize(entry);
    return size;
}

uint64_t EncodedSize(const CountingPoints& value)
{
    return FixedItems(value, 20);
}
uint64_t EncodedSize(const CountingPointColorMap& value)
{
    return FixedItems(value, 8);
}
uint64_t EncodedSize(const ArrowDecorations& value)
{
    return FixedItems(value, 88);
}
uint64_t EncodedSize(const BoxDecorations& value)
{
    return FixedItems(value, 72);
}
uint64_t EncodedSize(const WhiteboardStrokes& value)
{
    return FixedItems(value, 36);
}
uint64_t EncodedSize(const AngleMeasurements& value)
{
    return FixedItems(value, 40);
}

uint64_t EncodedSize(const LengthMeasurements& value)
{
    uint64_t size = kCount;
    for (const auto& measurement : value)
        size += FixedItems(measurement, 20);
    return size;
}

uint64_t EncodedSize(const SurfaceTagOpacities& value)
{
    uint64_t size = kCount;
    for (const auto& [name, opacity] : value)
        size += EncodedSize(name) + 4;
    return size;
}

uint64_t EncodedSize(const MaskStrokes& value)
{
    return FixedItems(value, 84);
}
uint64_t EncodedSize(const TransferFunctionColors& value)
{
    return FixedItems(value, 16);
}
uint64_t EncodedSize(const TransferFunctionOpacity& value)
{
    return FixedItems(value, 8);
}

uint64_t EncodedSize(const MeshTransforms& value)
{
    uint64_t size = kCount;
    for (const auto& [name, transform] : value)
        size += EncodedSize(name) + 64;
    return size;
}

uint64_t EncodedSize(const Raster& value)
{
    // Rows padded to 4 bytes, as the raster writer stores them.
    const glm::ivec3 extent = value.GetSize();
    const uint64_t bpv = Raster::GetBytesPerVoxel(value.GetDataType());
    const uint64_t stride = (bpv * uint64_t(std::max(extent.x, 0)) + 3) & ~uint64_t(3);
    return 16 + stride * uint64_t(std::max(extent.y, 0)) * uint64_t(std::max(extent.z, 0));
}

uint64_t EncodedSize(const MultiTrackingSeries& value)
{
    uint64_t size = kCount;
    for (const auto& [id, series] : value)
        size += 4 + 12 + FixedItems(series.m_framePositions, 16);
    return size;
}

uint64_t EncodedSize(const DrawingPoints& value)
{
    return FixedItems(value, 50);
}

uint64_t EncodedSize(const Labels& value)
{
    uint64_t size = kCount;
    for (const auto& label : value)
        size += 12 + EncodedSize(label.text) + 4;
    return size;
}

uint64_t EncodedSize(const MaskTexels& value)
{
    return FixedItems(value, 6);
}
} // namespace StateSync
