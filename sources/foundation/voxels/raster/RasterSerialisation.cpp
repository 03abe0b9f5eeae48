#include "foundation/voxels/raster/RasterSerialisation.h"

namespace QeSerialisation
{
namespace
{
// The places of the voxel-byte transfers in the error texts, after those of the
// embedded file.
constexpr int kWriteRasterLine = 279;
constexpr int kReadRasterLine = 287;

// A known type and a size without negative extents, whose padded byte size
// (into bytes) a buffer could hold.
bool IsSound(int32_t type, const glm::ivec3& size, uint64_t& bytes)
{
    if (type < Raster::R8 || type > Raster::RGBAHF || size.x < 0 || size.y < 0 || size.z < 0)
    {
        return false;
    }
    const uint64_t bpv = Raster::GetBytesPerVoxel(Raster::DataType(type));
    const uint64_t stride = (bpv * uint64_t(size.x) + 3) & ~uint64_t(3);
    return !__builtin_mul_overflow(stride, uint64_t(size.y), &bytes) &&
           !__builtin_mul_overflow(bytes, uint64_t(size.z), &bytes);
}

uint64_t Remaining(const Qe::FileHandle& file)
{
    const size_t size = file.GetSize();
    const size_t position = file.Tell();
    return position < size ? size - position : 0;
}
} // namespace

void WriteRaster(Serialiser& s, const Raster& value)
{
    const glm::ivec3 size = value.GetSize();
    uint64_t bytes = 0;
    // What the reading side would refuse is not written in the first place.
    if (!IsSound(value.GetDataType(), size, bytes) || value.GetDataSize() < bytes)
    {
        ThrowIOError("WriteRaster", kWriteRasterLine);
    }
    s.WriteInt(value.GetDataType());
    s.WriteInt(size.x);
    s.WriteInt(size.y);
    s.WriteInt(size.z);
    if (bytes > 0 &&
        !s.m_file.Write(reinterpret_cast<const char*>(value.GetData()), static_cast<size_t>(bytes)))
    {
        ThrowIOError("WriteRaster", kWriteRasterLine);
    }
}

void ReadRaster(Serialiser& s, Raster& value)
{
    int32_t type = 0;
    glm::ivec3 size(0);
    s.ReadInt(type);
    s.ReadInt(size.x);
    s.ReadInt(size.y);
    s.ReadInt(size.z);
    uint64_t bytes = 0;
    if (!IsSound(type, size, bytes) || bytes > Remaining(s.m_file))
    {
        ThrowIOError("ReadRaster", kReadRasterLine);
    }
    Raster raster = Raster::ConstructEmpty(Raster::DataType(type), size);
    if (bytes > 0 &&
        !s.m_file.Read(reinterpret_cast<char*>(raster.GetData()), static_cast<size_t>(bytes)))
    {
        ThrowIOError("ReadRaster", kReadRasterLine);
    }
    value = std::move(raster);
}

void Serialise(Serialiser& s, Raster& value)
{
    if (s.m_reading)
    {
        ReadRaster(s, value);
    }
    else
    {
        WriteRaster(s, value);
    }
}

void WriteRaster(Qe::FileHandle file, const Raster& value)
{
    Serialiser s(std::move(file), true);
    WriteRaster(s, value);
}

void ReadRaster(Qe::FileHandle file, Raster& value)
{
    Serialiser s(std::move(file), false);
    ReadRaster(s, value);
}
} // namespace QeSerialisation
