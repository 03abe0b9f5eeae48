#include "qeframework/qefilesystem/zip/Scramble.h"

#include <bit>
#include <cstring>
#include <xxhash.h>

namespace
{
// Every archive and block scrambled with a string key depends on these two values:
// changing either makes all such data written before unreadable.
constexpr uint64_t k_seedA = 0x3C6EF372FE94F82BULL;
constexpr uint64_t k_seedB = 0xA54FF53A5F1D36F1ULL;

struct XorShift128Plus
{
    uint64_t s0;
    uint64_t s1;

    uint64_t Next()
    {
        uint64_t x = s0;
        const uint64_t y = s1;
        s0 = y;
        x ^= x << 23;
        s1 = x ^ y ^ (x >> 17) ^ (y >> 26);
        return s1 + y;
    }
};

uint64_t LoadLittleEndian(const unsigned char* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void StoreLittleEndian(unsigned char* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
    {
        p[i] = static_cast<unsigned char>(v);
        v >>= 8;
    }
}
} // namespace

namespace Qe
{
void Scramble(void* data, size_t length, const char* key)
{
    const size_t keyLength = key ? std::strlen(key) : 0;
    const char* keyBytes = key ? key : "";
    Scramble(data, length, XXH64(keyBytes, keyLength, k_seedA),
             XXH64(keyBytes, keyLength, k_seedB));
}

void Scramble(void* data, size_t length, uint64_t k0, uint64_t k1)
{
    XorShift128Plus generator{k0, k1};
    auto* bytes = static_cast<unsigned char*>(data);
    const size_t whole = length / 8;
    for (size_t i = 0; i < whole; ++i, bytes += 8)
    {
        if constexpr (std::endian::native == std::endian::little)
        {
            // memcpy keeps the access unaligned-safe and compiles to one load and store.
            uint64_t word;
            std::memcpy(&word, bytes, 8);
            word ^= generator.Next();
            std::memcpy(bytes, &word, 8);
        }
        else
        {
            StoreLittleEndian(bytes, LoadLittleEndian(bytes) ^ generator.Next());
        }
    }
    const uint64_t tail = generator.Next();
    for (size_t j = 0; j < length % 8; ++j)
        bytes[j] ^= static_cast<unsigned char>(tail >> (8 * j));
}
} // namespace Qe
