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

// The bytes of one channel's sample of a voxel; 0 for a value that is no type.
inline uint64_t BytesPerSample(DataType type)
{
    switch (type)
    {
    case UINT8:
        return 1;
    case UINT16:
    case HALF_FLOAT:
        return 2;
    case UINT32:
    case FLOAT:
        return 4;
    }
    return 0;
}

// The channel count, added and compared as a plain number.
enum Channels : int32_t
{
    SingleChannel = 1,
    TwoChannels = 2,
    ThreeChannels = 3,
    FourChannels = 4,
};
} // namespace ProjectIO
