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

// A list whose entries differ in size: its count, then each entry as entryBytes measures it.
template <typename List, typename Measure>
uint64_t SizedItems(const List& value, Measure entryBytes)
{
    uint64_t size = kCount;
    for (const auto& entry : value)
        size += entryBytes(entry);
    return size;
}
} // namespace

uint64_t EncodedSize(const String& value)
{
    return kCount + value.size();
}

// The lists of fixed-size items, with the bytes of one item.
#define STATESYNC_FIXED_ITEMS(List, ItemBytes)                                                     \
    uint64_t EncodedSize(const List& value)                                                        \
    {                                                                                              \
        return FixedItems(value, ItemBytes);                                                       \
    }
STATESYNC_FIXED_ITEMS(CountingPoints, 20)
STATESYNC_FIXED_ITEMS(CountingPointColorMap, 8)
STATESYNC_FIXED_ITEMS(ArrowDecorations, 88)
STATESYNC_FIXED_ITEMS(BoxDecorations, 72)
STATESYNC_FIXED_ITEMS(WhiteboardStrokes, 36)
STATESYNC_FIXED_ITEMS(AngleMeasurements, 40)
STATESYNC_FIXED_ITEMS(MaskStrokes, 84)
STATESYNC_FIXED_ITEMS(TransferFunctionColors, 16)
STATESYNC_FIXED_ITEMS(TransferFunctionOpacity, 8)
STATESYNC_FIXED_ITEMS(DrawingPoints, 50)
STATESYNC_FIXED_ITEMS(MaskTexels, 6)
#undef STATESYNC_FIXED_ITEMS

uint64_t EncodedSize(const StringList& value)
{
    return SizedItems(value, [](const std::string& entry) { return EncodedSize(entry); });
}

uint64_t EncodedSize(const LengthMeasurements& value)
{
    return SizedItems(value, [](const auto& measurement) { return FixedItems(measurement, 20); });
}

uint64_t EncodedSize(const SurfaceTagOpacities& value)
{
    return SizedItems(value, [](const auto& entry) { return EncodedSize(entry.first) + 4; });
}

uint64_t EncodedSize(const MeshTransforms& value)
{
    return SizedItems(value, [](const auto& entry) { return EncodedSize(entry.first) + 64; });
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
    return SizedItems(value, [](const auto& entry)
                      { return 4 + 12 + FixedItems(entry.second.m_framePositions, 16); });
}

uint64_t EncodedSize(const Labels& value)
{
    return SizedItems(value, [](const auto& label) { return 12 + EncodedSize(label.text) + 4; });
}
} // namespace StateSync
