#include "foundation/voxels/octreedriver/detail/BlockCounting.h"

#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using namespace OctreeDriverDetail;

namespace
{
// The count as the table defines it, one voxel after another.
void ReferenceCount(const HistogramTable& table, const std::vector<uint32_t>& values,
                    std::vector<uint32_t>& counters, uint32_t& below)
{
    for (uint32_t raw : values)
    {
        below += table.below[raw];
        if (const uint32_t n = table.counter[0][raw]; n != kNotCounted)
            ++counters[n];
    }
}

// One channel's raw values as a block stores them: rows padded to 4 bytes.
std::vector<uint8_t> RowsOf(const std::vector<uint32_t>& values, const glm::ivec3& size, int bytes)
{
    const size_t stride = (size_t(size.x) * size_t(bytes) + 3u) / 4u * 4u;
    std::vector<uint8_t> data(stride * size_t(size.y) * size_t(size.z), 0xEE);
    size_t i = 0;
    for (int row = 0; row < size.y * size.z; ++row)
        for (int x = 0; x < size.x; ++x, ++i)
        {
            uint8_t* at = data.data() + size_t(row) * stride + size_t(x) * size_t(bytes);
            if (bytes == 2)
            {
                const uint16_t v = uint16_t(values[i]);
                std::memcpy(at, &v, 2);
            }
            else
            {
                *at = uint8_t(values[i]);
            }
        }
    return data;
}
} // namespace

// A one-channel block without region or mask is counted by values taken several at a time:
// every voxel, the row ends included, lands where the table says, in runs of one value too,
// with the values outside the thresholds and those below the low one counted as before.
TEST(BlockCounting, OneChannelBlocksCountEveryVoxelAsTheTableSays)
{
    struct Case
    {
        const char* name;
        int bytes;
        glm::ivec3 size;
        glm::vec4 low;
        glm::vec4 high;
        bool runs;
    };
    const Case cases[] = {
        {"16-bit, rows of 64", 2, {64, 3, 2}, glm::vec4(-4.0f), glm::vec4(4.0f), false},
        {"16-bit, rows of 7", 2, {7, 5, 3}, glm::vec4(-4.0f), glm::vec4(4.0f), false},
        {"16-bit, one voxel", 2, {1, 1, 1}, glm::vec4(-4.0f), glm::vec4(4.0f), false},
        {"16-bit, thresholds", 2, {13, 4, 2}, glm::vec4(0.2f), glm::vec4(0.7f), false},
        {"16-bit, runs of one value", 2, {32, 4, 4}, glm::vec4(0.1f), glm::vec4(0.9f), true},
        {"8-bit, rows of 6", 1, {6, 4, 3}, glm::vec4(-4.0f), glm::vec4(4.0f), false},
        {"8-bit, thresholds", 1, {9, 9, 2}, glm::vec4(0.3f), glm::vec4(0.6f), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const uint32_t top = c.bytes == 2 ? 65535u : 255u;
        const HistogramTable table =
            MakeHistogramTable(1, 256, c.bytes, c.low, c.high, glm::vec4(256.0f));
        EXPECT_EQ(table.anyBelow, c.low.x > 0.0f);
        const size_t count = size_t(c.size.x) * size_t(c.size.y) * size_t(c.size.z);
        std::vector<uint32_t> values(count);
        uint32_t state = 12345;
        for (size_t i = 0; i < count; ++i)
        {
            state = state * 1664525u + 1013904223u;
            values[i] = c.runs ? uint32_t(i / 11 * 37) % (top + 1) : (state >> 8) % (top + 1);
        }
        values[0] = 0;
        values[count - 1] = top;
        const std::vector<uint8_t> data = RowsOf(values, c.size, c.bytes);

        std::vector<uint32_t> expected(256, 0), counters(256, 7);
        uint32_t expectedBelow = 0, below = 3;
        ReferenceCount(table, values, expected, expectedBelow);
        for (uint32_t& n : expected)
            n += 7;
        BlockVoxels block;
        block.data = data.data();
        block.size = c.size;
        CountHistogram(table, block, RegionTest{}, false, 0, counters.data(), &below);
        EXPECT_EQ(counters, expected);
        EXPECT_EQ(below, expectedBelow + 3);
    }
}

// The voxels per mask ID, by ID, whatever the IDs (the small ones masks mostly hold and
// those above a thousand), the row lengths, a mask of another size or a region.
TEST(BlockCounting, MaskIdsAreCountedVoxelForVoxel)
{
    struct Case
    {
        const char* name;
        glm::ivec3 size;
        glm::ivec3 maskSize;
        uint32_t idRange;
        bool region;
    };
    const Case cases[] = {
        {"small IDs, rows of 64", {64, 4, 3}, {64, 4, 3}, 6, false},
        {"small and large IDs, rows of 7", {7, 5, 3}, {7, 5, 3}, 65536, false},
        {"runs of one large ID", {16, 8, 2}, {16, 8, 2}, 1, false},
        {"IDs about the small limit", {33, 3, 3}, {33, 3, 3}, 2048, false},
        {"a mask of half the size", {16, 16, 4}, {8, 8, 2}, 3000, false},
        {"a region", {24, 12, 6}, {24, 12, 6}, 40, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t count = size_t(c.maskSize.x) * size_t(c.maskSize.y) * size_t(c.maskSize.z);
        std::vector<uint16_t> mask(count);
        uint32_t state = 777;
        for (size_t i = 0; i < count; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // Runs of one ID around 1024 where the range is one.
            mask[i] =
                c.idRange == 1 ? uint16_t(1020 + i / 9 % 8) : uint16_t((state >> 8) % c.idRange);
        }
        BlockVoxels block;
        block.size = c.size;
        block.mask = mask.data();
        block.maskSize = c.maskSize;
        RegionTest region;
        if (c.region)
        {
            region.active = true;
            region.inverse = glm::mat4(2.0f);
            region.inverse[3] = glm::vec4(-0.4f, -0.3f, -0.2f, 1.0f);
        }
        std::map<uint16_t, uint32_t> expected;
        for (int z = 0; z < c.size.z; ++z)
            for (int y = 0; y < c.size.y; ++y)
                for (int x = 0; x < c.size.x; ++x)
                {
                    if (region.active && !region.Inside({x, y, z}, c.size))
                        continue;
                    const glm::ivec3 at = glm::ivec3(x, y, z) * c.maskSize / c.size;
                    ++expected[mask[(size_t(at.z) * size_t(c.maskSize.y) + size_t(at.y)) *
                                        size_t(c.maskSize.x) +
                                    size_t(at.x)]];
                }
        std::vector<uint32_t> scratch(65536, 0);
        using Met = std::vector<std::pair<uint16_t, uint32_t>>;
        const Met met = CountMaskIds(block, region, scratch.data());
        EXPECT_EQ(met, Met(expected.begin(), expected.end()));
        EXPECT_EQ(std::count(scratch.begin(), scratch.end(), 0u), 65536);
    }
}
