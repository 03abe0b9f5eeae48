#include "projectfileio/BlockCodec.h"
#include "foundation/memorymanagement/BufferPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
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
    const std::vector<uint8_t>* order[] = {&noise, &smooth, &noise, &smooth};
    const char* previous = nullptr;
    for (const ProtectionKey* k : {static_cast<const ProtectionKey*>(nullptr), &key})
    {
        for (int i = 0; i < 4; ++i)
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
            std::vector<uint8_t> out(rawSize, 0xEE);
            ASSERT_TRUE(DecodeImageBody(reinterpret_cast<uint8_t*>(body.bytes.get()),
                                        uint64_t(body.size), out.data(), rawSize, k, 0, i))
                << i;
            EXPECT_EQ(out, raw) << i;
        }
    }
    // A pool of another size is not used: the body gets a buffer of its own.
    BufferPool other(EncodeBufferBytes(rawSize) + 1, 1);
    EncodedBody body = EncodeImageBody(smooth.data(), rawSize, nullptr, 0, 0, &other);
    ASSERT_TRUE(body.bytes);
    EXPECT_EQ(other.GetIdleCount(), 0u);
    EXPECT_EQ(EncodeBufferBytes(0), 0u);
}
