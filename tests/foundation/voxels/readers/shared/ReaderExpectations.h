#pragma once
#include "foundation/voxels/reader/IReader.h"
#include "foundation/voxels/readers/shared/ElementValues.h"

#include <atomic>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

// What every reader test expects of a reader, whatever the format.
namespace ReaderTest
{
// A reader that opened nothing usable: it describes an empty volume and serves no box.
inline void ExpectEmptyVolume(IReader& reader, glm::ivec3 box = glm::ivec3(2))
{
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0));
    EXPECT_EQ(reader.GetFrameCount(), 0);
    EXPECT_EQ(int(reader.GetChannelsCount()), 0);
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), box, 0).Valid());
}

// Every voxel of the box `r` read at `offset`: channel k is `expected(p, k)` at image
// position p inside `image` and 0 beyond it, where `got(x, y, z, k)` reads it from the
// raster. The first differences are reported with their place.
template <class Expected, class Got>
void ExpectBoxVoxels(const Raster& r, glm::ivec3 offset, glm::ivec3 image, int channels,
                     Expected expected, Got got)
{
    ASSERT_TRUE(r.Valid());
    const glm::ivec3 size = r.GetSize();
    int mismatches = 0;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                for (int k = 0; k < channels; ++k)
                {
                    const glm::ivec3 p = offset + glm::ivec3(x, y, z);
                    const bool inside = glm::all(glm::greaterThanEqual(p, glm::ivec3(0))) &&
                                        glm::all(glm::lessThan(p, image));
                    const double want = inside ? double(expected(p, k)) : 0.0;
                    const double have = double(got(x, y, z, k));
                    if (have != want && ++mismatches < 5)
                    {
                        ADD_FAILURE() << "voxel (" << p.x << ", " << p.y << ", " << p.z
                                      << ") channel " << k << ": " << have << " != " << want;
                    }
                }
    EXPECT_EQ(mismatches, 0);
}

// One box read: where, which frame and level, and the extent of that level's image.
struct BoxRead
{
    glm::ivec3 offset;
    glm::ivec3 size;
    int frame = 0;
    int level = 0;
    glm::ivec3 image;
};

// Six threads read 25 boxes each through one reader at once, each box drawn by
// `pick(random)` from the thread's own sequence. Every voxel of the first `channels`
// channels, read as T, must be `expected(p, frame, channel, level)` inside the image
// and 0 beyond it.
template <class T, class Pick, class Expected>
void ExpectBoxesReadInParallel(IReader& reader, int channels, Pick pick, Expected expected)
{
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                std::mt19937 random{static_cast<uint32_t>(i)};
                for (int n = 0; n < 25; ++n)
                {
                    const BoxRead box = pick(random);
                    const Raster r = reader.ReadBlock(box.offset, box.size, box.frame, box.level);
                    for (int z = 0; z < box.size.z; ++z)
                        for (int y = 0; y < box.size.y; ++y)
                            for (int x = 0; x < box.size.x; ++x)
                                for (int c = 0; c < channels; ++c)
                                {
                                    const glm::ivec3 p = box.offset + glm::ivec3(x, y, z);
                                    const bool inside =
                                        glm::all(glm::greaterThanEqual(p, glm::ivec3(0))) &&
                                        glm::all(glm::lessThan(p, box.image));
                                    const T want =
                                        inside ? T(expected(p, box.frame, c, box.level)) : T(0);
                                    if (At<T>(r, x, y, z, c) != want)
                                    {
                                        ++failures;
                                    }
                                }
                }
            });
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
}
} // namespace ReaderTest
