#include "platform/PositionalFile.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

TEST(PositionalFile, WritesAtOffsetsFromManyThreadsOnlyWhenOpenedForIt)
{
    VeTest::TempDir dir;
    const std::filesystem::path path = dir / "out.bin";
    std::fclose(std::fopen(path.c_str(), "wb"));

    Platform::PositionalFile readOnly;
    ASSERT_TRUE(readOnly.Open(path));
    const uint8_t one = 1;
    EXPECT_FALSE(readOnly.WriteAt(0, &one, 1));
    EXPECT_EQ(readOnly.GetSize(), 0u);

    // Eight threads fill interleaved pieces of a file that grows from nothing, the last
    // piece first: every byte lands at its own offset.
    Platform::PositionalFile file;
    ASSERT_TRUE(file.Open(path, true));
    constexpr uint64_t kPiece = 1000;
    constexpr uint64_t kPieces = 64;
    std::vector<uint8_t> expected(kPiece * kPieces);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        expected[i] = uint8_t(i * 13 + i / 509);
    }
    std::vector<std::thread> threads;
    std::vector<int> failed(8, 0);
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (uint64_t p = kPieces - 1 - uint64_t(t); p < kPieces; p -= 8)
                {
                    failed[size_t(t)] +=
                        !file.WriteAt(p * kPiece, expected.data() + p * kPiece, kPiece);
                }
            });
    }
    for (auto& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(failed, std::vector<int>(8, 0));
    EXPECT_EQ(readOnly.GetSize(), expected.size());
    std::vector<uint8_t> back(expected.size());
    ASSERT_TRUE(readOnly.ReadAt(0, back.data(), back.size()));
    EXPECT_EQ(back, expected);

    file.Close();
    EXPECT_FALSE(file.WriteAt(0, &one, 1));
    EXPECT_EQ(file.Open(dir / "missing.bin", true).Code(), ENOENT);
}

// Room allocated ahead leaves the size alone and goes again once released; a file opened
// for reading only allocates nothing.
TEST(PositionalFile, PreallocatedRoomKeepsTheSizeAndIsReleased)
{
    VeTest::TempDir dir;
    const std::filesystem::path path = dir / "room.bin";
    std::fclose(std::fopen(path.c_str(), "wb"));
    const auto allocated = [&path]
    {
        struct stat status = {};
        return ::stat(path.c_str(), &status) == 0 ? uint64_t(status.st_blocks) * 512 : 0;
    };
    Platform::PositionalFile readOnly;
    ASSERT_TRUE(readOnly.Open(path));
    EXPECT_FALSE(readOnly.Preallocate(0, 1 << 20));

    Platform::PositionalFile file;
    ASSERT_TRUE(file.Open(path, true));
    constexpr uint64_t kRoom = uint64_t(8) << 20;
    if (!file.Preallocate(0, kRoom))
    {
        GTEST_SKIP() << "the file system allocates no room ahead";
    }
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_GE(allocated(), kRoom);
    const std::vector<uint8_t> bytes(5000, 7);
    ASSERT_TRUE(file.WriteAt(0, bytes.data(), bytes.size()));
    EXPECT_EQ(file.GetSize(), bytes.size());
    EXPECT_TRUE(file.ReleaseBeyondEnd());
    EXPECT_EQ(file.GetSize(), bytes.size());
    EXPECT_LT(allocated(), uint64_t(1) << 20);
    std::vector<uint8_t> back(bytes.size());
    ASSERT_TRUE(readOnly.ReadAt(0, back.data(), back.size()));
    EXPECT_EQ(back, bytes);
}

// Ranges land one after another, empty ones too, however many there are (more than one
// call of the system takes); a write the file's size limit cuts short fails, having
// written what fits, as does one through a handle opened for reading only.
TEST(PositionalFile, GatheredRangesLandInOrderAndAShortWriteFails)
{
    VeTest::TempDir dir;
    const std::filesystem::path path = dir / "gathered.bin";
    std::fclose(std::fopen(path.c_str(), "wb"));
    std::vector<uint8_t> bytes(3 * IOV_MAX * 7 + 5);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = uint8_t(i * 31 + i / 257);
    }
    // Ranges of 0 to 13 bytes over all of them.
    std::vector<std::pair<const char*, size_t>> ranges;
    for (size_t at = 0, n = 0; at < bytes.size(); ++n)
    {
        const size_t length = std::min(n % 14, bytes.size() - at);
        ranges.emplace_back(reinterpret_cast<const char*>(bytes.data()) + at, length);
        at += length;
    }
    ASSERT_GT(ranges.size(), size_t(IOV_MAX));

    Platform::PositionalFile readOnly;
    ASSERT_TRUE(readOnly.Open(path));
    EXPECT_FALSE(readOnly.WriteGatheredAt(0, ranges.data(), ranges.size()));
    EXPECT_EQ(readOnly.GetSize(), 0u);

    Platform::PositionalFile file;
    ASSERT_TRUE(file.Open(path, true));
    constexpr uint64_t kAt = 4093;
    ASSERT_TRUE(file.WriteGatheredAt(kAt, ranges.data(), ranges.size()));
    std::vector<uint8_t> back(bytes.size());
    ASSERT_TRUE(file.ReadAt(kAt, back.data(), back.size()));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(file.GetSize(), kAt + bytes.size());
    EXPECT_TRUE(file.WriteGatheredAt(0, ranges.data(), 0));

    // In a child: its files may not grow past the limit (EFBIG instead of SIGXFSZ).
    const uint64_t kLimit = bytes.size() / 2;
    const std::filesystem::path limited = dir / "limited.bin";
    std::fclose(std::fopen(limited.c_str(), "wb"));
    const pid_t child = ::fork();
    if (child == 0)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit l{};
        ::getrlimit(RLIMIT_FSIZE, &l);
        l.rlim_cur = rlim_t(kLimit);
        ::setrlimit(RLIMIT_FSIZE, &l);
        Platform::PositionalFile out;
        const bool opened = out.Open(limited, true).IsOk();
        const bool written = out.WriteGatheredAt(0, ranges.data(), ranges.size());
        ::_exit(opened && !written ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::filesystem::file_size(limited), kLimit);
    Platform::PositionalFile cut;
    ASSERT_TRUE(cut.Open(limited));
    std::vector<uint8_t> head(kLimit);
    ASSERT_TRUE(cut.ReadAt(0, head.data(), head.size()));
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));

    file.Close();
    EXPECT_FALSE(file.WriteGatheredAt(0, ranges.data(), ranges.size()));
}
