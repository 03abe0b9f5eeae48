#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The byte layout shared by ZipReader and ZipWriter (PKWARE APPNOTE records with
// the ZIP64 extensions). Internal to the zip module.

namespace Qe::ZipLayout
{
constexpr uint32_t k_localHeaderSignature = 0x04034B50;
constexpr uint32_t k_centralHeaderSignature = 0x02014B50;
constexpr uint32_t k_zip64EndSignature = 0x06064B50;
constexpr uint32_t k_zip64LocatorSignature = 0x07064B50;
constexpr uint32_t k_endSignature = 0x06054B50;

constexpr size_t k_localHeaderSize = 30;
constexpr size_t k_centralHeaderSize = 46;
constexpr size_t k_zip64EndSize = 56;
constexpr size_t k_zip64LocatorSize = 20;
constexpr size_t k_endSize = 22;

constexpr uint16_t k_version = 62;
constexpr uint16_t k_zip64ExtraId = 0x0001;
// Local ZIP64 block of a file: id, size 16, both sizes.
constexpr uint16_t k_localExtraSize = 20;
// Central ZIP64 block: id, size 24, both sizes and the local header offset.
constexpr uint16_t k_centralExtraSize = 28;
constexpr uint32_t k_zip64Marker = 0xFFFFFFFF;

constexpr uint16_t k_flagScrambled = 0x0001;
// Sizes and CRC follow the data instead of sitting in the local header.
constexpr uint16_t k_flagDataDescriptor = 0x0008;

enum Method : uint16_t
{
    k_stored = 0,
    k_deflate = 8,
    k_lz4 = 30,
};

// Names of 1024 bytes or more are refused on both sides.
constexpr size_t k_maxNameLength = 1023;

inline uint16_t Get16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t Get32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t Get64(const unsigned char* p)
{
    return static_cast<uint64_t>(Get32(p)) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}

// Appends little-endian values to a record being assembled.
class RecordBuilder
{
public:
    void Put16(uint16_t v) { PutBytes(v, 2); }
    void Put32(uint32_t v) { PutBytes(v, 4); }
    void Put64(uint64_t v) { PutBytes(v, 8); }
    void PutRaw(const std::string& bytes) { m_bytes += bytes; }
    const std::string& Bytes() const { return m_bytes; }
    void Clear() { m_bytes.clear(); }

private:
    void PutBytes(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i, v >>= 8)
            m_bytes.push_back(static_cast<char>(v & 0xFF));
    }
    std::string m_bytes;
};
} // namespace Qe::ZipLayout
