#include "qeframework/qefilesystem/zip/Scramble.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace
{
std::vector<uint8_t> Iota(size_t n)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t{1});
    return v;
}

// The keystream as little-endian bytes: scrambling zeros reveals it.
std::vector<uint8_t> KeystreamOf(size_t n, uint64_t k0, uint64_t k1)
{
    std::vector<uint8_t> v(n, 0);
    Qe::Scramble(v.data(), v.size(), k0, k1);
    return v;
}
} // namespace

// Outputs of xorshift128+ (23, 17, 26) computed independently of this code.
TEST(Scramble, WordKeyGivesPublishedXorShift128PlusStream)
{
    const std::vector<uint8_t> expected = {
        0x07, 0x19, 0x66, 0xED, 0xED, 0x2D, 0x18, 0x4B, // 0x4b182deded661907
        0x87, 0xA5, 0xEB, 0x46, 0x0A, 0x2E, 0x18, 0x4B, // 0x4b182e0a46eba587
        0xAC, 0xB1, 0x8F, 0xD9, 0x21, 0xED, 0x38, 0x17, // 0x1738ed21d98fb1ac
    };
    EXPECT_EQ(KeystreamOf(24, 0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL), expected);

    const std::vector<uint8_t> small = {0x45, 0x00, 0x80, 0, 0, 0, 0, 0, 0x04, 0x01, 0x00, 0x02};
    EXPECT_EQ(KeystreamOf(12, 1, 2), small);
}

// Every archive written with a string key depends on the two hash seeds; these bytes
// pin them so that a change shows up here and not in users' files.
TEST(Scramble, StringKeyStreamIsPinned)
{
    std::vector<uint8_t> v(16, 0);
    Qe::Scramble(v.data(), v.size(), "abc");
    EXPECT_EQ(v, (std::vector<uint8_t>{0x37, 0xE2, 0xC9, 0x75, 0x5E, 0x7F, 0x70, 0x9F, 0xE4, 0x36,
                                       0x9C, 0x5B, 0x39, 0x1F, 0xE1, 0x4B}));

    // The empty key is a key like any other.
    std::vector<uint8_t> e(16, 0);
    Qe::Scramble(e.data(), e.size(), "");
    EXPECT_EQ(e, (std::vector<uint8_t>{0x32, 0x91, 0x66, 0x2B, 0x36, 0xEA, 0x76, 0x1A, 0x70, 0x8A,
                                       0xB5, 0xC4, 0xBA, 0xD9, 0x25, 0x78}));
}

TEST(Scramble, TailBytesUseTheNextOutputLowByteFirst)
{
    const std::vector<uint8_t> stream = KeystreamOf(16, 7, 11);

    // Length 7: no whole group, so the first output covers the seven bytes.
    std::vector<uint8_t> seven(7, 0);
    Qe::Scramble(seven.data(), seven.size(), 7, 11);
    EXPECT_EQ(seven, std::vector<uint8_t>(stream.begin(), stream.begin() + 7));

    // Length 9: one group from the first output, byte 8 from the second's low byte.
    std::vector<uint8_t> nine(9, 0);
    Qe::Scramble(nine.data(), nine.size(), 7, 11);
    EXPECT_EQ(nine, std::vector<uint8_t>(stream.begin(), stream.begin() + 9));

    // Length 0 touches nothing.
    uint8_t sentinel = 0x5A;
    Qe::Scramble(&sentinel, 0, 7, 11);
    EXPECT_EQ(sentinel, 0x5A);
}

TEST(Scramble, IsItsOwnInverseForEveryLengthAndAnyAlignment)
{
    for (size_t offset = 0; offset < 8; ++offset)
    {
        for (size_t length = 0; length <= 40; ++length)
        {
            std::vector<uint8_t> buffer(offset + length);
            std::iota(buffer.begin(), buffer.end(), uint8_t{3});
            const std::vector<uint8_t> original = buffer;
            Qe::Scramble(buffer.data() + offset, length, "key");
            if (length >= 8)
            {
                EXPECT_NE(buffer, original) << offset << " " << length;
            }
            Qe::Scramble(buffer.data() + offset, length, "key");
            EXPECT_EQ(buffer, original) << offset << " " << length;
        }
    }
}

TEST(Scramble, PrefixUnscramblesOnItsOwnAndEachCallRestartsTheStream)
{
    const std::vector<uint8_t> plain = Iota(100);
    std::vector<uint8_t> whole = plain;
    Qe::Scramble(whole.data(), whole.size(), "pw");

    for (size_t prefix : {1u, 8u, 13u, 64u})
    {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + prefix);
        Qe::Scramble(part.data(), part.size(), "pw");
        EXPECT_EQ(part, std::vector<uint8_t>(plain.begin(), plain.begin() + prefix));
    }

    std::vector<uint8_t> split = Iota(16);
    Qe::Scramble(split.data(), 8, "pw");
    Qe::Scramble(split.data() + 8, 8, "pw");
    std::vector<uint8_t> once = Iota(16);
    Qe::Scramble(once.data(), 16, "pw");
    EXPECT_NE(split, once);
    EXPECT_EQ(std::vector<uint8_t>(split.begin(), split.begin() + 8),
              std::vector<uint8_t>(once.begin(), once.begin() + 8));
}

TEST(Scramble, DifferentKeysGiveDifferentBytes)
{
    std::vector<uint8_t> a = Iota(32), b = Iota(32), c = Iota(32);
    Qe::Scramble(a.data(), a.size(), "password");
    Qe::Scramble(b.data(), b.size(), "Password");
    Qe::Scramble(c.data(), c.size(), "");
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_NE(b, c);
}
