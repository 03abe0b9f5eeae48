#pragma once
#include "common/VeApi.h"
#include "foundation/memorymanagement/MemoryReservation.h"

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <string>

// The one currency of voxel data: a typed, dense 3-D voxel buffer held by a
// small value handle. Copies share the buffer (and its memory reservation), so
// writing through one copy shows in all; operations that return a raster return
// a new buffer unless they say otherwise.
//
// A voxel is its channels interleaved, channel 0 first, little-endian. x runs
// fastest; row z * size.y + y starts at row * (padded stride), the padded stride
// being bytes-per-voxel * x rounded up to a multiple of 4. A raster is Valid when
// its byte size is that stride * y * z and not 0.
//
// Failed checks are reported through VEASSERT; the operation then does nothing
// (in-place edits) or returns the default raster (Crop keeps what lies inside),
// and never touches memory outside either buffer.
class VE_API Raster
{
public:
    // Stored in files and passed through the exported API: the values are fixed.
    enum DataType : int32_t
    {
        R8 = 0,
        R16 = 1,
        R32 = 2,
        RG8 = 3,
        RG16 = 4,
        RG32 = 5,
        RGB8 = 6,
        RGB16 = 7,
        RGB32 = 8,
        RGBA8 = 9,
        RGBA16 = 10,
        RGBA32 = 11,
        RF = 12,
        RGF = 13,
        RGBF = 14,
        RGBAF = 15,
        RHF = 16,
        RGHF = 17,
        RGBHF = 18,
        RGBAHF = 19,
    };

    // No buffer, size 0, type R8: what failed operations return.
    Raster() = default;

    // Zero-filled, of the padded byte size; no reservation, not file-mapped.
    static Raster ConstructEmpty(DataType type, const glm::ivec3& size);
    // Type, size, file-mapped flag and reservation handle of `other` (shared with
    // it), over a fresh zero-filled buffer.
    static Raster ConstructEmpty(const Raster& other);
    // Over the caller's buffer, without copying; it must hold the padded byte size.
    static Raster ConstructFromData(DataType type, const glm::ivec3& size,
                                    std::shared_ptr<uint8_t[]> data);
    // Over a read-write mapping of a new file at `path`, deleted when the last
    // raster sharing the buffer goes. A path that another file-mapped raster of
    // this process still uses is refused, so two rasters never share the mapping.
    // The default raster when the file cannot be created or mapped.
    static Raster ConstructEmptyFileMapped(DataType type, const glm::ivec3& size,
                                           const std::string& path);

    glm::ivec3 GetSize() const { return m_size; }
    DataType GetDataType() const { return m_dataType; }
    // The type field only; the buffer stays as it is.
    void SetDataType(DataType type) { m_dataType = type; }
    uint64_t GetDataSize() const { return m_dataSize; }
    // Length of the binary serialisation: four int32 fields and the voxel bytes.
    uint64_t size() const { return m_dataSize + 16; }
    bool IsFileMapped() const { return m_fileMapped; }

    // 0 for a value that is no type.
    static uint64_t GetBytesPerVoxel(DataType type);
    uint64_t GetBytesPerVoxel() const { return GetBytesPerVoxel(m_dataType); }
    uint64_t GetScanLineSize() const;        // tight row stride
    uint64_t GetScanLineSizeAligned() const; // padded row stride
    // Row z * size.y + y, with the padded stride when `aligned`, else the tight one.
    uint8_t* GetScanLinePtr(int y, int z, bool aligned);
    const uint8_t* GetScanLinePtr(int y, int z, bool aligned) const;
    uint8_t* GetData() { return m_data.get(); }
    const uint8_t* GetData() const { return m_data.get(); }
    // Adopts a buffer of `byteSize` bytes; type and size stay as they are.
    void SetData(std::shared_ptr<uint8_t[]> data, uint64_t byteSize);
    bool Valid() const;

    // Offset of octree child i (0..7): (i & 1, (i >> 1) & 1, (i >> 2) & 1);
    // (-1000, -1000, -1000) for any other i. Kept for the hosts, which reach it through
    // the bindings; the engine asks OctreeLayout::GetChildOffset.
    static glm::ivec3 GetMask(int i);

    // Holds `r.SplitOff(GetDataSize())` for as long as the buffer lives.
    void AssignMemoryReservation(MemoryReservation r);

    // In-place edits.
    void Clear(const glm::ivec3& pos, const glm::ivec3& size);
    void Place(const Raster& r, const glm::ivec3& pos);
    // `r` resampled (nearest voxel) to `size`, written at `pos`.
    void PlaceResized(const Raster& r, const glm::ivec3& pos, const glm::ivec3& size);
    // `r` enlarged by whole factors, written at `pos` and cut at this raster's edge.
    void PlaceUpSampled(const Raster& r, const glm::ivec3& factor, const glm::ivec3& pos);

    // New rasters from this one.
    Raster Crop(const glm::ivec3& pos, const glm::ivec3& size) const;
    // Nearest-voxel resampling; `aligned` false packs the rows tightly.
    Raster Resize(const glm::ivec3& size, bool aligned = true) const;
    Raster MirrorY() const;
    // Halves every axis (an odd last column, row or slice is dropped). Axes where
    // a result coordinate is not below (result size - border) use the even source
    // voxel only. Each channel is the rounded mean of the eight samples, or with
    // `useMode` the most frequent 16-bit label (8-bit for one-byte voxels).
    Raster DownSample2X(const glm::ivec3& border = glm::ivec3(0, 0, 0), bool useMode = false) const;
    // As above on the chosen axes only; the others keep their size (their two
    // samples are the same voxel, so a mean is that of the distinct samples).
    Raster DownSample2X(const glm::ivec3& border, bool useMode, const glm::bvec3& halve) const;
    // Planes [zBegin, zEnd) of DownSample2X(border, useMode), written into `target` with
    // the halving's origin at `at`: several threads can each halve a slab of one raster
    // into its place in a coarser block. False, with nothing written, when the types differ
    // or the halving does not fit there.
    bool DownSample2XInto(Raster& target, const glm::ivec3& at, const glm::ivec3& border,
                          bool useMode, int zBegin, int zEnd) const;
    Raster ConvertTo8Bit() const;
    Raster ConvertTo16Bit() const;
    Raster ConvertToFloat() const;
    // One channel as R16.
    Raster ConvertToR16Bit(int channel) const;
    Raster Inverse() const;
    Raster LinearTransform(float scale, float offset) const;
    Raster ExtractChannel(int channel) const;
    // The inputs' voxels side by side, channels of a first; same element type and
    // size, at most four channels in all.
    static Raster Combine(const Raster& a, const Raster& b);
    static Raster Combine(const Raster& a, const Raster& b, const Raster& c);
    static Raster Combine(const Raster& a, const Raster& b, const Raster& c, const Raster& d);

    // The raster's own file: type, size, byte count and one compressed block of
    // the buffer as held. Export writes "<path>.tmp" and renames it to `path` only
    // when every byte went out, so `path` never holds a partial file.
    void Export(const std::string& path) const;
    // Replaces type, size and buffer (the reservation and the file-mapped flag
    // stay). A file that does not open leaves the raster as it was; so does a
    // damaged one, after an error in the log.
    void Import(const std::string& path);

private:
    static uint64_t PaddedByteSize(DataType type, const glm::ivec3& size);
    // The buffer really holds the padded rows that the type and size call for.
    bool HoldsPaddedRows() const;
    // Padded stride, or the tight one when the byte size says the rows are packed.
    uint64_t StrideFromByteSize() const;
    Raster ConvertedLikeThis(DataType target) const;
    static Raster Interleave(const Raster* const* inputs, int count, DataType type);
    void ReleasePages(const uint8_t* address, uint64_t bytes) const;
    void ThrottleWrites() const;

    std::shared_ptr<uint8_t[]> m_data;
    uint64_t m_dataSize = 0;
    MemoryReservation m_memoryReservation;
    bool m_fileMapped = false;
    glm::ivec3 m_size = glm::ivec3(0, 0, 0);
    DataType m_dataType = R8;
};
