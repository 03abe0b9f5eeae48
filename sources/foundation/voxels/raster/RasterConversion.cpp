// Element-wise conversions and channel shuffles.
#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/raster/RasterDetail.h"
#include "qeframework/qeassert/VeAssert.h"

#include <algorithm>

using namespace RasterDetail;

namespace
{
// result element i = f(source element i) over every row, both with padded rows;
// a row holds size.x * channels elements.
template <class Src, class Dst, class F>
void MapElements(const Raster& src, Raster& dst, int channels, F f)
{
    const glm::ivec3 size = src.GetSize();
    const uint64_t perRow = uint64_t(size.x) * uint64_t(channels);
    for (int z = 0; z < size.z; ++z)
    {
        for (int y = 0; y < size.y; ++y)
        {
            const uint8_t* s = src.GetScanLinePtr(y, z, true);
            uint8_t* d = dst.GetScanLinePtr(y, z, true);
            for (uint64_t i = 0; i < perRow; ++i)
            {
                Store<Dst>(d + i * sizeof(Dst), f(Load<Src>(s + i * sizeof(Src))));
            }
        }
    }
}

void CopyWhole(const Raster& src, Raster& dst)
{
    if (src.GetData() && dst.GetData())
    {
        std::memcpy(dst.GetData(), src.GetData(), std::min(src.GetDataSize(), dst.GetDataSize()));
    }
}

template <class T> T LowBitsOfTrunc(float v)
{
    return T(uint64_t(TruncToInt64(v)));
}
} // namespace

Raster Raster::ConvertedLikeThis(DataType target) const
{
    Raster r = *this; // shares the file-mapped flag and the reservation handle
    r.m_dataType = target;
    r.m_data = nullptr;
    return ConstructEmpty(r);
}

Raster Raster::ConvertTo8Bit() const
{
    const TypeInfo info = InfoOf(m_dataType);
    const DataType target = ProjectIO::DataTypeAndChannelToRasterType(
        ProjectIO::UINT8, ProjectIO::Channels(info.channels));
    switch (info.dataType)
    {
    case ProjectIO::UINT8:
    case ProjectIO::UINT16:
    case ProjectIO::UINT32:
    case ProjectIO::FLOAT:
        break;
    default:
        VEASSERT(false, "Data type not supported");
        return Raster();
    }
    Raster result = ConvertedLikeThis(target);
    if (!HoldsPaddedRows())
    {
        ReportShortBuffer("ConvertTo8Bit");
        return result;
    }
    switch (info.dataType)
    {
    case ProjectIO::UINT8:
        CopyWhole(*this, result);
        break;
    case ProjectIO::UINT16:
        MapElements<uint16_t, uint8_t>(*this, result, info.channels,
                                       [](uint16_t v) { return uint8_t(v >> 8); });
        break;
    case ProjectIO::UINT32:
        MapElements<uint32_t, uint8_t>(*this, result, info.channels,
                                       [](uint32_t v) { return uint8_t(v >> 24); });
        break;
    default: // FLOAT: not clamped, the low byte of trunc(v * 255) is kept
        MapElements<float, uint8_t>(*this, result, info.channels,
                                    [](float v) { return LowBitsOfTrunc<uint8_t>(v * 255.0f); });
        break;
    }
    return result;
}

Raster Raster::ConvertTo16Bit() const
{
    const TypeInfo info = InfoOf(m_dataType);
    const DataType target = ProjectIO::DataTypeAndChannelToRasterType(
        ProjectIO::UINT16, ProjectIO::Channels(info.channels));
    switch (info.dataType)
    {
    case ProjectIO::UINT8:
    case ProjectIO::UINT16:
    case ProjectIO::UINT32:
    case ProjectIO::FLOAT:
        break;
    default:
        VEASSERT(false, "Data type not supported");
        return Raster();
    }
    Raster result = ConstructEmpty(target, m_size);
    if (!HoldsPaddedRows())
    {
        ReportShortBuffer("ConvertTo16Bit");
        return result;
    }
    switch (info.dataType)
    {
    case ProjectIO::UINT8: // widened, not scaled
        MapElements<uint8_t, uint16_t>(*this, result, info.channels,
                                       [](uint8_t v) { return uint16_t(v); });
        break;
    case ProjectIO::UINT16:
        CopyWhole(*this, result);
        break;
    case ProjectIO::UINT32:
        MapElements<uint32_t, uint16_t>(*this, result, info.channels,
                                        [](uint32_t v) { return uint16_t(v >> 16); });
        break;
    default: // FLOAT
        MapElements<float, uint16_t>(*this, result, info.channels,
                                     [](float v)
                                     { return LowBitsOfTrunc<uint16_t>(v * 65535.0f); });
        break;
    }
    return result;
}

Raster Raster::ConvertToFloat() const
{
    const TypeInfo info = InfoOf(m_dataType);
    const DataType target = ProjectIO::DataTypeAndChannelToRasterType(
        ProjectIO::FLOAT, ProjectIO::Channels(info.channels));
    switch (info.dataType)
    {
    case ProjectIO::UINT8:
    case ProjectIO::UINT16:
    case ProjectIO::UINT32:
    case ProjectIO::FLOAT:
        break;
    default:
        VEASSERT(false, "Data type not supported");
        return Raster();
    }
    Raster result = ConvertedLikeThis(target);
    if (!HoldsPaddedRows())
    {
        ReportShortBuffer("ConvertToFloat");
        return result;
    }
    switch (info.dataType)
    {
    case ProjectIO::UINT8:
        MapElements<uint8_t, float>(*this, result, info.channels,
                                    [](uint8_t v) { return float(v) * 0.003921569f; });
        break;
    case ProjectIO::UINT16:
        MapElements<uint16_t, float>(*this, result, info.channels,
                                     [](uint16_t v) { return float(v) * 1.5259022e-05f; });
        break;
    case ProjectIO::UINT32:
        MapElements<uint32_t, float>(*this, result, info.channels,
                                     [](uint32_t v) { return float(v) * 2.3283064e-10f; });
        break;
    default: // FLOAT
        CopyWhole(*this, result);
        break;
    }
    return result;
}

Raster Raster::ConvertToR16Bit(int channel) const
{
    VEASSERT(m_dataType != Raster::R16 && m_dataType != Raster::RHF,
             "This conversion is redundant.");
    const TypeInfo info = InfoOf(m_dataType);
    switch (info.dataType)
    {
    case ProjectIO::UINT8:
    case ProjectIO::UINT16:
    case ProjectIO::UINT32:
    case ProjectIO::FLOAT:
        break;
    default:
        VEASSERT(false, "Wrong data type for conversion.");
        return Raster();
    }
    const int channels = info.channels;
    VEASSERT(channel >= 0 && channel < channels, "Wrong channel for conversion.");
    if (channel < 0 || channel >= channels)
    {
        return Raster();
    }
    Raster result = ConstructEmpty(R16, m_size);
    if (!HoldsPaddedRows())
    {
        ReportShortBuffer("ConvertToR16Bit");
        return result;
    }
    const uint64_t elementBytes = GetBytesPerVoxel() / uint64_t(channels);
    const uint64_t voxelBytes = GetBytesPerVoxel();
    const uint64_t first = uint64_t(channel) * elementBytes;
    for (int z = 0; z < m_size.z; ++z)
    {
        for (int y = 0; y < m_size.y; ++y)
        {
            const uint8_t* s = GetScanLinePtr(y, z, true) + first;
            uint8_t* d = result.GetScanLinePtr(y, z, true);
            for (int x = 0; x < m_size.x; ++x, s += voxelBytes)
            {
                uint16_t v;
                switch (info.dataType)
                {
                case ProjectIO::UINT8:
                    v = uint16_t(Load<uint8_t>(s) << 8);
                    break;
                case ProjectIO::UINT16:
                    v = Load<uint16_t>(s);
                    break;
                case ProjectIO::UINT32:
                    v = uint16_t(Load<uint32_t>(s) >> 16);
                    break;
                default:
                    v = LowBitsOfTrunc<uint16_t>(Load<float>(s) * 65535.0f);
                    break;
                }
                Store<uint16_t>(d + 2 * uint64_t(x), v);
            }
        }
    }
    return result;
}

Raster Raster::Inverse() const
{
    const TypeInfo info = InfoOf(m_dataType);
    switch (info.dataType)
    {
    case ProjectIO::UINT8:
    case ProjectIO::UINT16:
    case ProjectIO::UINT32:
    case ProjectIO::FLOAT:
        break;
    default:
        VEASSERT(false, "Data type not supported");
        return Raster();
    }
    Raster result = ConstructEmpty(*this);
    if (!HoldsPaddedRows())
    {
        ReportShortBuffer("Inverse");
        return result;
    }
    switch (info.dataType)
    {
    case ProjectIO::UINT8:
        MapElements<uint8_t, uint8_t>(*this, result, info.channels,
                                      [](uint8_t v) { return uint8_t(~v); });
        break;
    case ProjectIO::UINT16:
        MapElements<uint16_t, uint16_t>(*this, result, info.channels,
                                        [](uint16_t v) { return uint16_t(~v); });
        break;
    case ProjectIO::UINT32:
        MapElements<uint32_t, uint32_t>(*this, result, info.channels,
                                        [](uint32_t v) { return ~v; });
        break;
    default:
        MapElements<float, float>(*this, result, info.channels, [](float v) { return 1.0f - v; });
        break;
    }
    return result;
}

Raster Raster::LinearTransform(float scale, float offset) const
{
    const TypeInfo info = InfoOf(m_dataType);
    switch (info.dataType)
    {
    case ProjectIO::UINT8:
    case ProjectIO::UINT16:
    case ProjectIO::UINT32:
    case ProjectIO::FLOAT:
        break;
    default:
        VEASSERT(false, "Data type not supported");
        return Raster();
    }
    Raster result = ConstructEmpty(*this);
    if (!HoldsPaddedRows())
    {
        ReportShortBuffer("LinearTransform");
        return result;
    }
    switch (info.dataType)
    {
    case ProjectIO::UINT8:
        MapElements<uint8_t, uint8_t>(*this, result, info.channels,
                                      [=](uint8_t v) {
                                          return uint8_t(std::clamp<int64_t>(
                                              TruncToInt64(float(v) * scale + offset), 0, 255));
                                      });
        break;
    case ProjectIO::UINT16:
        MapElements<uint16_t, uint16_t>(*this, result, info.channels,
                                        [=](uint16_t v) {
                                            return uint16_t(std::clamp<int64_t>(
                                                TruncToInt64(float(v) * scale + offset), 0, 65535));
                                        });
        break;
    case ProjectIO::UINT32: // not clamped: the low 32 bits of the 64-bit value
        MapElements<uint32_t, uint32_t>(
            *this, result, info.channels,
            [=](uint32_t v) { return LowBitsOfTrunc<uint32_t>(float(v) * scale + offset); });
        break;
    default:
        MapElements<float, float>(*this, result, info.channels,
                                  [=](float v) { return scale * v + offset; });
        break;
    }
    return result;
}

Raster Raster::ExtractChannel(int channel) const
{
    const TypeInfo info = InfoOf(m_dataType);
    const int channels = info.channels;
    VEASSERT(channel < (int)channels, "Wrong channel to extract");
    VEASSERT(channel >= 0, "Wrong channel to extract");
    if (channel < 0 || channel >= channels)
    {
        return Raster();
    }
    Raster result = ConstructEmpty(
        ProjectIO::DataTypeAndChannelToRasterType(info.dataType, ProjectIO::SingleChannel), m_size);
    if (!HoldsPaddedRows())
    {
        ReportShortBuffer("ExtractChannel");
        return result;
    }
    const uint64_t voxelBytes = GetBytesPerVoxel();
    const uint64_t bytes = result.GetBytesPerVoxel();
    const uint64_t first = uint64_t(channel) * bytes;
    for (int z = 0; z < m_size.z; ++z)
    {
        for (int y = 0; y < m_size.y; ++y)
        {
            const uint8_t* s = GetScanLinePtr(y, z, true) + first;
            uint8_t* d = result.GetScanLinePtr(y, z, true);
            for (int x = 0; x < m_size.x; ++x)
            {
                std::memcpy(d + bytes * uint64_t(x), s + voxelBytes * uint64_t(x), bytes);
            }
        }
    }
    return result;
}

Raster Raster::Interleave(const Raster* const* inputs, int count, DataType type)
{
    if (GetBytesPerVoxel(type) == 0)
    {
        return Raster();
    }
    for (int i = 0; i < count; ++i)
    {
        if (!inputs[i]->HoldsPaddedRows())
        {
            ReportShortBuffer("Combine");
            return Raster();
        }
    }
    const glm::ivec3 size = inputs[0]->m_size;
    Raster result = ConstructEmpty(type, size);
    const uint64_t outBytes = result.GetBytesPerVoxel();
    for (int z = 0; z < size.z; ++z)
    {
        for (int y = 0; y < size.y; ++y)
        {
            uint8_t* d = result.GetScanLinePtr(y, z, true);
            uint64_t at = 0;
            for (int i = 0; i < count; ++i)
            {
                const uint64_t inBytes = inputs[i]->GetBytesPerVoxel();
                const uint8_t* s = inputs[i]->GetScanLinePtr(y, z, true);
                for (int x = 0; x < size.x; ++x)
                {
                    std::memcpy(d + outBytes * uint64_t(x) + at, s + inBytes * uint64_t(x),
                                inBytes);
                }
                at += inBytes;
            }
        }
    }
    return result;
}

Raster Raster::Combine(const Raster& a, const Raster& b)
{
    const TypeInfo ai = InfoOf(a.m_dataType), bi = InfoOf(b.m_dataType);
    const ProjectIO::DataType ad = ai.dataType, bd = bi.dataType;
    VEASSERT(ad == bd, "Different datatypes!");
    VEASSERT(a.GetSize() == b.GetSize(), "Different size!");
    const int channels = ai.channels + bi.channels;
    VEASSERT(channels < 5, "Too many channels. 4 is maximum!");
    if (ad != bd || a.GetSize() != b.GetSize() || channels >= 5)
    {
        return Raster();
    }
    const Raster* inputs[] = {&a, &b};
    return Interleave(inputs, 2,
                      ProjectIO::DataTypeAndChannelToRasterType(ad, ProjectIO::Channels(channels)));
}

Raster Raster::Combine(const Raster& a, const Raster& b, const Raster& c)
{
    const TypeInfo ai = InfoOf(a.m_dataType), bi = InfoOf(b.m_dataType), ci = InfoOf(c.m_dataType);
    const ProjectIO::DataType ad = ai.dataType, bd = bi.dataType, cd = ci.dataType;
    VEASSERT(ad == bd, "Different datatypes!");
    VEASSERT(ad == cd, "Different datatypes!");
    VEASSERT(a.GetSize() == b.GetSize(), "Different size!");
    VEASSERT(a.GetSize() == c.GetSize(), "Different size!");
    const int channels = ai.channels + bi.channels + ci.channels;
    VEASSERT(channels < 5, "Too many channels. 4 is maximum!");
    if (ad != bd || ad != cd || a.GetSize() != b.GetSize() || a.GetSize() != c.GetSize() ||
        channels >= 5)
    {
        return Raster();
    }
    const Raster* inputs[] = {&a, &b, &c};
    return Interleave(inputs, 3,
                      ProjectIO::DataTypeAndChannelToRasterType(ad, ProjectIO::Channels(channels)));
}

Raster Raster::Combine(const Raster& a, const Raster& b, const Raster& c, const Raster& d)
{
    const TypeInfo ai = InfoOf(a.m_dataType), bi = InfoOf(b.m_dataType), ci = InfoOf(c.m_dataType),
                   di = InfoOf(d.m_dataType);
    const ProjectIO::DataType ad = ai.dataType, bd = bi.dataType, cd = ci.dataType,
                              dd = di.dataType;
    VEASSERT(ad == bd, "Different datatypes!");
    VEASSERT(ad == cd, "Different datatypes!");
    VEASSERT(ad == dd, "Different datatypes!");
    VEASSERT(a.GetSize() == b.GetSize(), "Different size!");
    VEASSERT(a.GetSize() == c.GetSize(), "Different size!");
    VEASSERT(a.GetSize() == d.GetSize(), "Different size!");
    const int channels = ai.channels + bi.channels + ci.channels + di.channels;
    VEASSERT(channels < 5, "Too many channels. 4 is maximum!");
    if (ad != bd || ad != cd || ad != dd || a.GetSize() != b.GetSize() ||
        a.GetSize() != c.GetSize() || a.GetSize() != d.GetSize() || channels >= 5)
    {
        return Raster();
    }
    const Raster* inputs[] = {&a, &b, &c, &d};
    return Interleave(inputs, 4,
                      ProjectIO::DataTypeAndChannelToRasterType(ad, ProjectIO::Channels(channels)));
}
