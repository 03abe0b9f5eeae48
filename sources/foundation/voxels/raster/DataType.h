#pragma once
#include <cstdint>

namespace ProjectIO
{
// The element type of a project's voxels; values are stored in project files.
enum DataType : int32_t
{
    UINT8 = 0,
    UINT16 = 1,
    UINT32 = 2,
    HALF_FLOAT = 3,
    FLOAT = 4,
};

// The channel count, added and compared as a plain number.
enum Channels : int32_t
{
    SingleChannel = 1,
    TwoChannels = 2,
    ThreeChannels = 3,
    FourChannels = 4,
};
} // namespace ProjectIO
