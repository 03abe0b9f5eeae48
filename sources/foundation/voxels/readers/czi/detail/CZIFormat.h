#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// The records of the ZISRAW container that CZI files are made of. Every number
// is little-endian; each record is decoded from its exact bytes by Parse, so
// the structs carry no packing assumptions.
namespace CZI
{
constexpr size_t kSegmentHeaderSize = 32;
constexpr size_t kFileHeaderSize = 80;
constexpr size_t kDirectoryHeaderSize = 128;
constexpr size_t kEntryHeaderSize = 32;
constexpr size_t kDimensionEntrySize = 20;
constexpr size_t kSubBlockHeaderSize = 48;
// Sub-block and metadata headers are padded up to this many bytes.
constexpr size_t kPaddedHeaderSize = 256;

// The compression field of a directory entry.
enum Compression : int32_t
{
    Uncompressed = 0,
    Jpeg = 1,
    Lzw = 2,
    JpegXr = 4,
    Zstd0 = 5,
    Zstd1 = 6,
};

namespace Detail
{
inline uint64_t LoadUnsigned(const uint8_t* p, size_t bytes)
{
    uint64_t v = 0;
    for (size_t i = 0; i < bytes; ++i)
    {
        v |= uint64_t(p[i]) << (8 * i);
    }
    return v;
}
inline int32_t LoadInt32(const uint8_t* p)
{
    return int32_t(uint32_t(LoadUnsigned(p, 4)));
}
inline int64_t LoadInt64(const uint8_t* p)
{
    return int64_t(LoadUnsigned(p, 8));
}
inline float LoadFloat(const uint8_t* p)
{
    const auto bits = uint32_t(LoadUnsigned(p, 4));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
} // namespace Detail

// At the start of every segment.
struct SegmentHeader
{
    char id[16] = {};
    int64_t allocatedSize = 0;
    int64_t usedSize = 0;

    static SegmentHeader Parse(const uint8_t* p)
    {
        SegmentHeader h;
        std::memcpy(h.id, p, 16);
        h.allocatedSize = Detail::LoadInt64(p + 16);
        h.usedSize = Detail::LoadInt64(p + 24);
        return h;
    }
};

// The data of the ZISRAWFILE segment.
struct FileHeader
{
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    int64_t reserved = 0;
    uint8_t primaryFileGuid[16] = {};
    uint8_t fileGuid[16] = {};
    int32_t filePart = 0;
    int64_t directoryPosition = 0;
    int64_t metadataPosition = 0;
    int32_t updatePending = 0;
    int64_t attachmentDirectoryPosition = 0;

    static FileHeader Parse(const uint8_t* p)
    {
        FileHeader h;
        h.majorVersion = Detail::LoadInt32(p);
        h.minorVersion = Detail::LoadInt32(p + 4);
        h.reserved = Detail::LoadInt64(p + 8);
        std::memcpy(h.primaryFileGuid, p + 16, 16);
        std::memcpy(h.fileGuid, p + 32, 16);
        h.filePart = Detail::LoadInt32(p + 48);
        h.directoryPosition = Detail::LoadInt64(p + 52);
        h.metadataPosition = Detail::LoadInt64(p + 60);
        h.updatePending = Detail::LoadInt32(p + 68);
        h.attachmentDirectoryPosition = Detail::LoadInt64(p + 72);
        return h;
    }
};

// One directory entry's fixed part; its dimension entries follow it.
struct DirectoryEntry
{
    char schemaType[2] = {};
    int32_t pixelType = 0;
    int64_t filePosition = 0;
    int32_t filePart = 0;
    int32_t compression = 0;
    uint8_t pyramidType = 0;
    uint8_t spare[5] = {};
    int32_t dimensionCount = 0;

    static DirectoryEntry Parse(const uint8_t* p)
    {
        DirectoryEntry e;
        std::memcpy(e.schemaType, p, 2);
        e.pixelType = Detail::LoadInt32(p + 2);
        e.filePosition = Detail::LoadInt64(p + 6);
        e.filePart = Detail::LoadInt32(p + 14);
        e.compression = Detail::LoadInt32(p + 18);
        e.pyramidType = p[22];
        std::memcpy(e.spare, p + 23, 5);
        e.dimensionCount = Detail::LoadInt32(p + 28);
        return e;
    }
};

// One axis of a sub-block: its name ("X", "Y", "C", "Z", "T", ...), its first
// index and its extent. The stored size is smaller than the size in the
// sub-sampled layers of an image pyramid.
struct DimensionEntry
{
    char dimension[4] = {};
    int32_t start = 0;
    int32_t size = 0;
    float startCoordinate = 0.0f;
    int32_t storedSize = 0;

    static DimensionEntry Parse(const uint8_t* p)
    {
        DimensionEntry d;
        std::memcpy(d.dimension, p, 4);
        d.start = Detail::LoadInt32(p + 4);
        d.size = Detail::LoadInt32(p + 8);
        d.startCoordinate = Detail::LoadFloat(p + 12);
        d.storedSize = Detail::LoadInt32(p + 16);
        return d;
    }

    // The name is the one letter, padded with NULs.
    bool Is(char name) const { return dimension[0] == name && dimension[1] == '\0'; }
};

// The first bytes of a sub-block segment's data.
struct SubBlock
{
    int32_t metadataSize = 0;
    int32_t attachmentSize = 0;
    int64_t dataSize = 0;
    DirectoryEntry entry;

    static SubBlock Parse(const uint8_t* p)
    {
        SubBlock s;
        s.metadataSize = Detail::LoadInt32(p);
        s.attachmentSize = Detail::LoadInt32(p + 4);
        s.dataSize = Detail::LoadInt64(p + 8);
        s.entry = DirectoryEntry::Parse(p + 16);
        return s;
    }
};
} // namespace CZI
