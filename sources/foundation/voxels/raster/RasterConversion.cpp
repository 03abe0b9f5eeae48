// Element-wise conversions and channel shuffles.
#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/raster/detail/RasterDetail.h"
#include "qeframework/qeassert/VeAssert.h"

#include <algorithm>
#include <limits>
#include <type_traits>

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

// An element in the range of another integer type: whole numbers keep their top bits
// (narrowed) or move up (widened, scaled); floats in 0..1 are scaled to the type's
// maximum, not clamped: the low bits of trunc(v * max) are kept.
template <class Dst, class Src> Dst ScaledElement(Src v)
{
    if constexpr (std::is_same_v<Src, float>)
    {
        return LowBitsOfTrunc<Dst>(v * float(std::numeric_limits<Dst>::max()));
    }
    else if constexpr (sizeof(Src) >= sizeof(Dst))
    {
        return Dst(v >> (8 * (sizeof(Src) - sizeof(Dst))));
    }
    else
    {
        return Dst(Dst(v) << (8 * (sizeof(Dst) - sizeof(Src))));
    }
}

// One unit of a whole-number type as a float in 0..1.
template <class Src> constexpr float kUnit = 0.0f;
template <> constexpr float kUnit<uint8_t> = 0.003921569f;
template <> constexpr float kUnit<uint16_t> = 1.5259022e-05f;
template <> constexpr float kUnit<uint32_t> = 2.3283064e-10f;

// The frame every element-wise conversion shares: a source type without elements of
// one of the four types is refused with an assertion and no result; otherwise the
// result is `make()`, left as made when the source lacks its padded rows (reported as
// `operation`), and filled by `fill(zero, result)` called with a zero of the source's
// element type.
template <class Make, class Fill>
Raster ConvertElements(const Raster& src, bool rowsHeld, const char* operation, Make make,
                       Fill fill)
{
    const ProjectIO::DataType type = InfoOf(src.GetDataType()).dataType;
    if (!HasElementType(type))
    {
        VEASSERT(false, "Data type not supported");
        return Raster();
    }
    Raster result = make();
    if (!rowsHeld)
    {
        ReportShortBuffer(operation);
        return result;
    }
    VisitElementType(type, [&](auto zero) { fill(zero, result); });
    return result;
}

// A conversion to elements of type Dst in ConvertElements' frame: the whole buffer
// copied when the source has elements of that type already, else `element(v)` for each.
template <class Dst, class Make, class Element>
Raster ConvertElementsTo(const Raster& src, bool rowsHeld, const char* operation, Make make,
                         Element element)
{
    const int channels = InfoOf(src.GetDataType()).channels;
    return ConvertElements(src, rowsHeld, operation, make,
                           [&](auto zero, Raster& result)
                           {
                               using Src = decltype(zero);
                               if constexpr (std::is_same_v<Src, Dst>)
                               {
                                   CopyWhole(src, result);
                               }
                               else
                               {
                                   MapElements<Src, Dst>(src, result, channels, element);
                               }
                           });
}

// The raster type of `info`'s channels with elements of `type`.
Raster::DataType WithElements(const TypeInfo& info, ProjectIO::DataType type)
{
    return ProjectIO::DataTypeAndChannelToRasterType(type, ProjectIO::Channels(info.channels));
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
    return ConvertElementsTo<uint8_t>(
        *this, HoldsPaddedRows(), "ConvertTo8Bit",
        [&] { return ConvertedLikeThis(WithElements(info, ProjectIO::UINT8)); },
        [](auto v) { return ScaledElement<uint8_t>(v); });
}

Raster Raster::ConvertTo16Bit() const
{
    const TypeInfo info = InfoOf(m_dataType);
    return ConvertElementsTo<uint16_t>(
        *this, HoldsPaddedRows(), "ConvertTo16Bit",
        [&] { return ConstructEmpty(WithElements(info, ProjectIO::UINT16), m_size); },
        [](auto v)
        {
            if constexpr (std::is_same_v<decltype(v), uint8_t>)
            {
                return uint16_t(v); // widened, not scaled
            }
            else
            {
                return ScaledElement<uint16_t>(v);
            }
        });
}

Raster Raster::ConvertToFloat() const
{
    const TypeInfo info = InfoOf(m_dataType);
    return ConvertElementsTo<float>(
        *this, HoldsPaddedRows(), "ConvertToFloat",
        [&] { return ConvertedLikeThis(WithElements(info, ProjectIO::FLOAT)); },
        [](auto v) { return float(v) * kUnit<decltype(v)>; });
}

Raster Raster::ConvertToR16Bit(int channel) const
{
    VEASSERT(m_dataType != Raster::R16 && m_dataType != Raster::RHF,
             "This conversion is redundant.");
    const TypeInfo info = InfoOf(m_dataType);
    if (!HasElementType(info.dataType))
    {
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
    VisitElementType(info.dataType,
                     [&](auto zero)
                     {
                         using Src = decltype(zero);
                         const uint64_t voxelBytes = GetBytesPerVoxel();
                         const uint64_t first = uint64_t(channel) * sizeof(Src);
                         for (int z = 0; z < m_size.z; ++z)
                         {
                             for (int y = 0; y < m_size.y; ++y)
                             {
                                 const uint8_t* s = GetScanLinePtr(y, z, true) + first;
                                 uint8_t* d = result.GetScanLinePtr(y, z, true);
                                 for (int x = 0; x < m_size.x; ++x, s += voxelBytes)
                                 {
                                     Store<uint16_t>(d + 2 * uint64_t(x),
                                                     ScaledElement<uint16_t>(Load<Src>(s)));
                                 }
                             }
                         }
                     });
    return result;
}

Raster Raster::Inverse() const
{
    const int channels = InfoOf(m_dataType).channels;
    return ConvertElements(
        *this, HoldsPaddedRows(), "Inverse", [&] { return ConstructEmpty(*this); },
        [&](auto zero, Raster& result)
        {
            using T = decltype(zero);
            MapElements<T, T>(*this, result, channels,
                              [](T v)
                              {
                                  if constexpr (std::is_same_v<T, float>)
                                  {
                                      return 1.0f - v;
                                  }
                                  else
                                  {
                                      return T(~v);
                                  }
                              });
        });
}

Raster Raster::LinearTransform(float scale, float offset) const
{
    const int channels = InfoOf(m_dataType).channels;
    return ConvertElements(
        *this, HoldsPaddedRows(), "LinearTransform", [&] { return ConstructEmpty(*this); },
        [&](auto zero, Raster& result)
        {
            using T = decltype(zero);
            MapElements<T, T>(
                *this, result, channels,
                [=](T v)
                {
                    if constexpr (std::is_same_v<T, float>)
                    {
                        return scale * v + offset;
                    }
                    else if constexpr (std::is_same_v<T, uint32_t>)
                    {
                        // Not clamped: the low 32 bits of the 64-bit value.
                        return LowBitsOfTrunc<uint32_t>(float(v) * scale + offset);
                    }
                    else
                    {
                        return T(std::clamp<int64_t>(TruncToInt64(float(v) * scale + offset), 0,
                                                     int64_t(std::numeric_limits<T>::max())));
                    }
                });
        });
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
