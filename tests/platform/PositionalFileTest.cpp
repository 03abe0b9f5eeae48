#include "platform/PositionalFile.h"
#include "support/TempDir.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(PositionalFile, ReadsAtOffsetsAndSeesFlushedWritesOfAnotherHandle)
{
    VeTest::TempDir dir;
    const std::filesystem::path path = dir / "data.bin";
    std::FILE* out = std::fopen(path.c_str(), "w+b");
    ASSERT_NE(out, nullptr);
    std::vector<uint8_t> bytes(100000);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = uint8_t(i * 7 + i / 251);
    }
    ASSERT_EQ(std::fwrite(bytes.data(), 1, 10, out), 10u);

    Platform::PositionalFile file;
    ASSERT_TRUE(file.Open(path));
    // Still in the stream's buffer: not there yet for another handle.
    uint8_t head[10] = {};
    EXPECT_FALSE(file.ReadAt(0, head, sizeof(head)));
    std::fflush(out);
    ASSERT_TRUE(file.ReadAt(0, head, sizeof(head)));
    EXPECT_EQ(std::memcmp(head, bytes.data(), sizeof(head)), 0);

    ASSERT_EQ(std::fwrite(bytes.data() + 10, 1, bytes.size() - 10, out), bytes.size() - 10);
    std::fflush(out);
    EXPECT_EQ(file.GetSize(), bytes.size());

    // Many threads at once, each at its own offsets.
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                std::vector<uint8_t> chunk(997);
                for (uint64_t at = uint64_t(t) * 131; at + chunk.size() <= bytes.size();
                     at += 8 * 131)
                {
                    if (!file.ReadAt(at, chunk.data(), chunk.size()) ||
                        std::memcmp(chunk.data(), bytes.data() + at, chunk.size()) != 0)
                    {
                        ++wrong[size_t(t)];
                    }
                }
            });
    }
    for (auto& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(8, 0));

    // A read past the end fails; one ending exactly at the end does not.
    uint8_t tail[4];
    EXPECT_TRUE(file.ReadAt(bytes.size() - 4, tail, 4));
    EXPECT_FALSE(file.ReadAt(bytes.size() - 3, tail, 4));
    EXPECT_FALSE(file.ReadAt(uint64_t(1) << 63, tail, 4));
    std::fclose(out);

    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.ReadAt(0, tail, 4));
    EXPECT_EQ(file.GetSize(), 0u);

    const Ve::Status missing = file.Open(dir / "missing.bin");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.Code(), ENOENT);
}
