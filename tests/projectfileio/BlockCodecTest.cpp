#include "projectfileio/BlockCodec.h"
#include "foundation/memorymanagement/BufferPool.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

using namespace ProjectIO;

// Bodies encoded one after another into one reused buffer (which holds the previous
// body's bytes) decode to their own blocks, in both forms and scrambled or not.
TEST(BlockCodec, BodiesInAReusedBufferDecodeToTheirBlocks)
{
    const uint64_t rawSize = 64 * 1024;
    std::vector<uint8_t> smooth(rawSize);
    for (uint64_t i = 0; i < rawSize; ++i)
    {
        smooth[i] = uint8_t((i / 64) % 7);
    }
    std::vector<uint8_t> noise(rawSize);
    std::mt19937 random(7);
    for (uint8_t& b : noise)
    {
        b = uint8_t(random());
    }
    const ProtectionKey key{0x1111, 0x2222};
    BufferPool buffers(EncodeBufferBytes(rawSize), 1);
    // Half noise and half smooth: compressed, with long literal runs.
    std::vector<uint8_t> mixed(noise.begin(), noise.begin() + rawSize / 2);
    // GCC 12 sees the old elements of an empty vector moved from its null buffer on a path
    // that never runs (a false positive of the optimised build's inlined memmove).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wnonnull"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    mixed.insert(mixed.end(), smooth.begin(), smooth.begin() + rawSize / 2);
#pragma GCC diagnostic pop
    const std::vector<uint8_t>* order[] = {&noise, &smooth, &noise, &smooth, &mixed};
    const char* previous = nullptr;
    for (const ProtectionKey* k : {static_cast<const ProtectionKey*>(nullptr), &key})
    {
        for (int i = 0; i < 5; ++i)
        {
            const std::vector<uint8_t>& raw = *order[i];
            EncodedBody body = EncodeImageBody(raw.data(), rawSize, k, 0, i, &buffers);
            ASSERT_TRUE(body.bytes);
            if (previous != nullptr)
            {
                EXPECT_EQ(body.bytes.get(), previous); // the same buffer again
            }
            previous = body.bytes.get();
            int32_t prefix = 0;
            std::memcpy(&prefix, body.bytes.get(), 4);
            if (k == nullptr)
            {
                EXPECT_EQ(prefix == -1, &raw == &noise) << i;
            }
            // Read into the end of the block's own buffer, with the end marker behind it,
            // the body decodes in place (copied first: decoding descrambles it in place).
            std::vector<uint8_t> own(InPlaceDecodeBytes(rawSize, uint64_t(body.size)), 0xEE);
            uint8_t* tail = own.data() + own.size() - uint64_t(body.size) - 4;
            std::memcpy(tail, body.bytes.get(), size_t(body.size));
            std::vector<uint8_t> out(rawSize, 0xEE);
            ASSERT_TRUE(DecodeImageBody(reinterpret_cast<uint8_t*>(body.bytes.get()),
                                        uint64_t(body.size), out.data(), rawSize, k, 0, i))
                << i;
            EXPECT_EQ(out, raw) << i;
            ASSERT_TRUE(DecodeImageBody(tail, uint64_t(body.size), own.data(), rawSize, k, 0, i))
                << i;
            EXPECT_TRUE(std::equal(raw.begin(), raw.end(), own.begin())) << i;
        }
    }
    // A pool of another size is not used: the body gets a buffer of its own.
    BufferPool other(EncodeBufferBytes(rawSize) + 1, 1);
    EncodedBody body = EncodeImageBody(smooth.data(), rawSize, nullptr, 0, 0, &other);
    ASSERT_TRUE(body.bytes);
    EXPECT_EQ(other.GetIdleCount(), 0u);
    EXPECT_EQ(EncodeBufferBytes(0), 0u);
}

// A large block is compressed in pieces joined into one LZ4 block: the body decodes to the
// block, is the same whichever threads compressed the pieces and in what order, and is the
// raw form when the pieces do not shrink it; shuffled or not. The contents put literal-only
// pieces (noise) between and after pieces with matches, and sizes that do not fill the
// last piece nor, shuffled, its last component.
TEST(BlockCodec, PiecesCompressedInAnyOrderJoinIntoTheSameBody)
{
    std::mt19937 random(11);
    auto noise = [&random](uint64_t) { return uint8_t(random()); };
    auto smooth = [](uint64_t i) { return uint8_t((i / 100) % 7); };
    auto sparse = [&random](uint64_t i)
    { return random() % 16 == 0 ? uint8_t(random()) : uint8_t(i % 3); };
    auto banded = [&random](uint64_t i)
    { return (i / ImagePieceBytes) % 2 ? uint8_t(random()) : uint8_t(0); };
    auto noisyStart = [&random](uint64_t i)
    { return i < ImagePieceBytes + 5 ? uint8_t(random()) : uint8_t(i % 5); };
    // The literals of many pieces of noise before the first match: its sequence head (a
    // byte per 255 of them) is longer than the blocks the joiner keeps its heads in.
    auto longNoise = [&random](uint64_t i)
    { return i < 19 * ImagePieceBytes / 2 ? uint8_t(random()) : uint8_t(0); };
    struct Case
    {
        const char* name;
        std::function<uint8_t(uint64_t)> byte;
        uint64_t size;
        bool compresses;
    };
    const Case cases[] = {
        {"noise", noise, 3 * ImagePieceBytes + 17, false},
        {"smooth", smooth, 4 * ImagePieceBytes, true},
        {"sparse", sparse, 2 * ImagePieceBytes + 3, true},
        {"noise between zeros", banded, 5 * ImagePieceBytes + 1000, true},
        {"noise first", noisyStart, 3 * ImagePieceBytes, true},
        {"long noise, then zeros", longNoise, 10 * ImagePieceBytes + 4096, true},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> raw(c.size);
        for (uint64_t i = 0; i < c.size; ++i)
        {
            raw[i] = c.byte(i);
        }
        for (const int w : {1, 2, 4})
        {
            SCOPED_TRACE(w);
            const int count = ImagePieceCount(c.size);
            ASSERT_GT(count, 1) << c.name;
            const EncodedBody serial =
                EncodeImageBody(raw.data(), c.size, nullptr, 0, 0, nullptr, w);
            ASSERT_TRUE(serial.bytes) << c.name;
            int32_t prefix = 0;
            std::memcpy(&prefix, serial.bytes.get(), 4);
            EXPECT_EQ(prefix != -1, c.compresses) << c.name;
            std::vector<uint8_t> out(c.size, 0xEE);
            ASSERT_TRUE(DecodeImageBody(reinterpret_cast<uint8_t*>(serial.bytes.get()),
                                        uint64_t(serial.size), out.data(), c.size, nullptr, 0, 0,
                                        w))
                << c.name;
            EXPECT_EQ(out, raw) << c.name;
            const ProtectionKey key{0x3333, 0x4444};
            EncodedBody scrambled = EncodeImageBody(raw.data(), c.size, &key, 0, 5, nullptr, w);
            ASSERT_TRUE(scrambled.bytes) << c.name;
            std::fill(out.begin(), out.end(), 0xEE);
            ASSERT_TRUE(DecodeImageBody(reinterpret_cast<uint8_t*>(scrambled.bytes.get()),
                                        uint64_t(scrambled.size), out.data(), c.size, &key, 0, 5,
                                        w))
                << c.name;
            EXPECT_EQ(out, raw) << c.name;

            // The pieces on threads of their own, last piece first.
            std::vector<CompressedPiece> pieces(static_cast<size_t>(count));
            std::vector<std::thread> threads;
            for (int i = count - 1; i >= 0; --i)
            {
                threads.emplace_back(
                    [&, i]
                    {
                        pieces[size_t(i)] = CompressImagePiece(
                            raw.data(), c.size, i,
                            std::shared_ptr<char[]>(new char[ImagePieceBufferBytes(c.size)]), w);
                    });
            }
            for (auto& t : threads)
            {
                t.join();
            }
            const JoinedBody joined = JoinImagePieces(raw.data(), c.size, pieces);
            ASSERT_EQ(joined.size, uint64_t(serial.size)) << c.name;
            std::vector<char> gathered;
            for (const auto& [data, length] : joined.parts)
            {
                gathered.insert(gathered.end(), data, data + length);
            }
            EXPECT_EQ(0, std::memcmp(gathered.data(), serial.bytes.get(), gathered.size()))
                << c.name;
        }
    }
    // A missing piece joins into nothing.
    std::vector<uint8_t> raw(2 * ImagePieceBytes, 1);
    std::vector<CompressedPiece> pieces(2);
    pieces[0] =
        CompressImagePiece(raw.data(), raw.size(), 0,
                           std::shared_ptr<char[]>(new char[ImagePieceBufferBytes(raw.size())]));
    EXPECT_TRUE(JoinImagePieces(raw.data(), raw.size(), pieces).parts.empty());
}

// A shuffled body is one LZ4 block any decoder reads: it holds every piece's first bytes
// of the components, then their second bytes, and so on (a last partial component as it
// is); raw bodies hold the voxels unshuffled.
TEST(BlockCodec, AShuffledBodyHoldsEachPieceByteByByte)
{
    struct Case
    {
        uint64_t size;
        int width;
    };
    for (const Case c : {Case{1000, 2}, Case{2 * ImagePieceBytes + 6, 4}, Case{ImagePieceBytes, 2}})
    {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> raw(c.size);
        for (uint64_t i = 0; i < c.size; ++i)
        {
            raw[i] = i % uint64_t(c.width) == 0 ? uint8_t(i * 7919 >> 3) : uint8_t(i % 5);
        }
        std::vector<uint8_t> expected;
        for (uint64_t at = 0; at < c.size; at += ImagePieceBytes)
        {
            const uint64_t n = std::min(ImagePieceBytes, c.size - at);
            const uint64_t whole = n / uint64_t(c.width) * uint64_t(c.width);
            for (int b = 0; b < c.width; ++b)
            {
                for (uint64_t i = uint64_t(b); i < whole; i += uint64_t(c.width))
                {
                    expected.push_back(raw[at + i]);
                }
            }
            expected.insert(expected.end(), raw.begin() + long(at + whole),
                            raw.begin() + long(at + n));
        }
        const EncodedBody body =
            EncodeImageBody(raw.data(), c.size, nullptr, 0, 0, nullptr, c.width);
        ASSERT_TRUE(body.bytes);
        int32_t n = 0;
        std::memcpy(&n, body.bytes.get(), 4);
        ASSERT_EQ(n, body.size - 4);
        std::vector<uint8_t> plain(c.size);
        ASSERT_EQ(LZ4_decompress_safe(body.bytes.get() + 4, reinterpret_cast<char*>(plain.data()),
                                      n, int(c.size)),
                  int(c.size));
        EXPECT_EQ(plain, expected);
    }
    std::vector<uint8_t> noise(4096);
    std::mt19937 random(5);
    for (uint8_t& b : noise)
    {
        b = uint8_t(random());
    }
    const EncodedBody raw = EncodeImageBody(noise.data(), noise.size(), nullptr, 0, 0, nullptr, 2);
    ASSERT_TRUE(raw.bytes);
    EXPECT_EQ(std::memcmp(raw.bytes.get() + 4, noise.data(), noise.size()), 0);
}

// Low counts in 16-bit voxels (high bytes zero, noisy low bytes), as dim microscope images
// are: they round-trip through pieces and still shrink by more than a seventh, which a
// compressor searching on one byte of each voxel only would not reach; shuffled, to little
// more than the low bytes.
TEST(BlockCodec, LowSixteenBitCountsShrinkAndRoundTrip)
{
    const uint64_t voxels = 3 * ImagePieceBytes / 2 + 11;
    std::vector<uint16_t> counts(voxels);
    std::mt19937 random(3);
    for (uint16_t& v : counts)
    {
        v = uint16_t(80 + random() % 41);
    }
    const auto* raw = reinterpret_cast<const uint8_t*>(counts.data());
    const uint64_t rawSize = voxels * 2;
    ASSERT_GT(ImagePieceCount(rawSize), 1);
    const EncodedBody body = EncodeImageBody(raw, rawSize, nullptr, 0, 0);
    ASSERT_TRUE(body.bytes);
    EXPECT_LT(double(body.size), 0.85 * double(rawSize));
    std::vector<uint16_t> out(voxels, 0xEEEE);
    ASSERT_TRUE(DecodeImageBody(reinterpret_cast<uint8_t*>(body.bytes.get()), uint64_t(body.size),
                                reinterpret_cast<uint8_t*>(out.data()), rawSize, nullptr, 0, 0));
    EXPECT_EQ(out, counts);

    const EncodedBody shuffled = EncodeImageBody(raw, rawSize, nullptr, 0, 0, nullptr, 2);
    ASSERT_TRUE(shuffled.bytes);
    EXPECT_LT(double(shuffled.size), 0.6 * double(rawSize));
    std::fill(out.begin(), out.end(), 0xEEEE);
    ASSERT_TRUE(DecodeImageBody(reinterpret_cast<uint8_t*>(shuffled.bytes.get()),
                                uint64_t(shuffled.size), reinterpret_cast<uint8_t*>(out.data()),
                                rawSize, nullptr, 0, 0, 2));
    EXPECT_EQ(out, counts);
}
