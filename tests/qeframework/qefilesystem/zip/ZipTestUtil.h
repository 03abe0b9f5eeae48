#pragma once
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

// Archives for the tests live in memory: written onto a growing memory file and
// read back from a copy of its bytes.
namespace ZipTest
{
inline Qe::FileHandle NewArchive(const char* path = "test.zip")
{
    return Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), path);
}

inline std::string BytesOf(const Qe::FileHandle& handle)
{
    if (!handle.Valid())
        return std::string();
    return std::string(handle.GetPointerConst(), handle.GetSize());
}

inline Qe::FileHandle FromBytes(const std::string& bytes, const char* path = "test.zip")
{
    return Qe::FileHandle(std::make_unique<Qe::MemoryFile>(bytes.data(), bytes.size()), path);
}

inline Qe::FileHandle Data(const std::string& bytes)
{
    return Qe::FileHandle(std::make_unique<Qe::MemoryFile>(bytes.data(), bytes.size()), "data");
}

// Deterministic bytes: text-like (compressible) or noise (incompressible).
inline std::string TextLike(size_t n)
{
    static const char* words[] = {"volume ", "octree ", "voxel ", "block ", "render ", "\n"};
    std::string s;
    uint32_t x = 12345;
    while (s.size() < n)
    {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % 6];
    }
    s.resize(n);
    return s;
}

inline std::string Noise(size_t n, uint64_t seed = 0x9E3779B97F4A7C15ull)
{
    std::string s(n, '\0');
    uint64_t x = seed | 1;
    for (size_t i = 0; i < n; ++i)
    {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

inline uint16_t Read16(const std::string& s, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) |
                                 (static_cast<uint8_t>(s[at + 1]) << 8));
}

inline uint32_t Read32(const std::string& s, size_t at)
{
    return Read16(s, at) | (static_cast<uint32_t>(Read16(s, at + 2)) << 16);
}

inline uint64_t Read64(const std::string& s, size_t at)
{
    return Read32(s, at) | (static_cast<uint64_t>(Read32(s, at + 4)) << 32);
}

inline void Write16(std::string& s, size_t at, uint16_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

inline void Write32(std::string& s, size_t at, uint32_t v)
{
    Write16(s, at, static_cast<uint16_t>(v & 0xFFFF));
    Write16(s, at + 2, static_cast<uint16_t>(v >> 16));
}

inline void Write64(std::string& s, size_t at, uint64_t v)
{
    Write32(s, at, static_cast<uint32_t>(v));
    Write32(s, at + 4, static_cast<uint32_t>(v >> 32));
}
} // namespace ZipTest
