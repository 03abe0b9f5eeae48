#pragma once
// Helpers shared by the files that implement Raster; not part of its interface.
#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"

#include <cstdint>
#include <cstring>
#include <glm/vec3.hpp>

namespace RasterDetail
{
struct TypeInfo
{
    ProjectIO::DataType dataType;
    int channels; // -1 for a value that is no type
};

inline TypeInfo InfoOf(Raster::DataType type)
{
    ProjectIO::DataType d;
    ProjectIO::Channels c;
    ProjectIO::RasterTypeToDataTypeAndChannel(type, d, c);
    return {d, int(c)};
}

template <class T> inline T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <class T> inline void Store(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

// The element types of the element-wise operations: calls f with a zero of the C++
// type that `type` stores (uint8_t, uint16_t, uint32_t or float) and returns true;
// false, without calling f, for any other type.
template <class F> bool VisitElementType(ProjectIO::DataType type, F&& f)
{
    switch (type)
    {
    case ProjectIO::UINT8:
        f(uint8_t(0));
        return true;
    case ProjectIO::UINT16:
        f(uint16_t(0));
        return true;
    case ProjectIO::UINT32:
        f(uint32_t(0));
        return true;
    case ProjectIO::FLOAT:
        f(0.0f);
        return true;
    default:
        return false;
    }
}

inline bool HasElementType(ProjectIO::DataType type)
{
    return VisitElementType(type, [](auto) {});
}

// Float to integer toward zero, defined for every input: NaN gives 0 and values
// beyond the 64-bit range saturate, so that "low bits of trunc(v)" means something.
inline int64_t TruncToInt64(float v)
{
    if (!(v == v))
    {
        return 0;
    }
    if (v >= 9.2233720368547758e18f)
    {
        return INT64_MAX;
    }
    if (v <= -9.2233720368547758e18f)
    {
        return INT64_MIN;
    }
    return int64_t(v);
}

// True, after an error in the log, when a box has a negative corner or extent or
// ends beyond the int range; the bounds checks proper only test upper bounds.
bool BoxIsMalformed(const glm::ivec3& pos, const glm::ivec3& size, const char* message);

// Logged when a raster's buffer is smaller than its rows need (a buffer adopted
// with the wrong size); the operation then leaves that buffer alone.
void ReportShortBuffer(const char* operation);

// rows rows of rowBytes bytes, stride apart, fit in byteSize.
inline bool RowsFit(uint64_t byteSize, uint64_t stride, uint64_t rowBytes, uint64_t rows)
{
    return rows == 0 || rowBytes == 0 || (rows - 1) * stride + rowBytes <= byteSize;
}
} // namespace RasterDetail
