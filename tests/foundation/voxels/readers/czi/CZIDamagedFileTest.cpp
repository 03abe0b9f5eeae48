#include "CziTestFile.h"
#include "foundation/voxels/readers/czi/CZIReader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>

using namespace CziTest;

namespace
{
constexpr int kW = 8;
constexpr int kH = 4;

// Two channels of one 8 x 4 plane: channel 0 raw, channel 1 zstd.
CziFile TwoChannels(bool withJpegXr, const std::filesystem::path& scratch)
{
    CziFile file;
    Description d;
    d.sizeC = withJpegXr ? 3 : 2;
    d.channelNames = {"raw", "zstd", "jxr"};
    file.xml = MakeXml(d);
    for (int c = 0; c < d.sizeC; ++c)
    {
        SubBlockPlan s;
        s.dims = {{"X", 0, kW}, {"Y", 0, kH}, {"Z", 0, 1}, {"T", 0, 1}, {"C", c, 1}};
        s.data = Pixels8(kW, kH, c + 1);
        if (c == 1)
        {
            s.compression = 5;
            s.data = Zstd0(s.data);
        }
        if (c == 2)
        {
            s.compression = 4;
            s.data = JpegXr(s.data, kW, kH, 1, scratch);
        }
        file.subBlocks.push_back(s);
    }
    return file;
}

// Opens the bytes and reads the box that a converter would ask for (bounded,
// so that damaged sizes do not turn into giant rasters). Returns whether the
// file opened.
bool OpenAndRead(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                 bool everyFrame = true)
{
    WriteBytes(path, bytes);
    CZIReader reader;
    const bool ok = reader.OpenFile(path.string());
    const glm::ivec3 size = reader.GetSize();
    glm::ivec3 box(std::min(size.x, 64), std::min(size.y, 64), 1);
    box = glm::max(box, glm::ivec3(1));
    reader.ReadBlock({0, 0, 0}, box, 0);
    if (everyFrame)
    {
        reader.ReadBlock({0, 0, 0}, box, 1);
        reader.ReadBlock({0, 0, std::max(0, size.z - 1)}, box, 0);
    }
    return ok;
}

// Where the fields of the base file lie.
struct Fields
{
    Layout l;
    uint64_t Entry(int i, int offset) const { return l.entryPositions[size_t(i)] + offset; }
    // Offset within the sub-block segment's data.
    uint64_t SubBlock(int i, int offset) const
    {
        return l.subBlockPositions[size_t(i)] + 32 + offset;
    }
    // Field of dimension entry k of sub-block i (its own copy): 4 start, 8 size, 16 stored size.
    uint64_t SubBlockDim(int i, int k, int offset) const
    {
        return SubBlock(i, 48 + 20 * k + offset);
    }
};
} // namespace

TEST(CZIDamagedFile, HostileFieldsGiveClearErrorsAndBoundedWork)
{
    VeTest::TempDir dir;
    Fields f;
    const std::vector<uint8_t> base = TwoChannels(false, dir / "x.jxr").Build(&f.l);
    const int64_t size = int64_t(base.size());
    const uint64_t D = f.l.directoryPosition;
    const uint64_t M = f.l.metadataPosition;
    using Patch = std::function<void(std::vector<uint8_t>&)>;
    struct Case
    {
        const char* name;
        Patch patch;
        bool opens;
        const char* message;   // in the log or on standard output
        bool channel0Readable; // channel 0 still reads its pixels
    };
    const int32_t int32Max = std::numeric_limits<int32_t>::max();
    const int32_t int32Min = std::numeric_limits<int32_t>::min();
    const Case cases[] = {
        {"entry count beyond the file", [&](auto& b) { PutInt32(b, D + 32, int32Max); }, true,
         "lists 2147483647 entries", true},
        {"negative entry count", [&](auto& b) { PutInt32(b, D + 32, -1); }, true,
         "negative entry count", false},
        {"dimension count beyond the file", [&](auto& b) { PutInt32(b, f.Entry(1, 28), int32Max); },
         true, "claims 2147483647 dimension entries", true},
        {"negative dimension count", [&](auto& b) { PutInt32(b, f.Entry(0, 28), -3); }, true,
         "claims -3 dimension entries", false},
        {"too many dimension entries",
         [&](auto& b)
         {
             PutInt32(b, f.Entry(0, 28), 65);
             b.resize(b.size() + 4096, 0);
         },
         true, "has 65 dimension entries", false},
        {"sub-block past the end", [&](auto& b) { PutInt64(b, f.Entry(0, 6), size + 100); }, true,
         "lies outside the file", false},
        {"negative sub-block position", [&](auto& b) { PutInt64(b, f.Entry(0, 6), -64); }, true,
         "lies outside the file", false},
        {"sub-block that is the directory",
         [&](auto& b) { PutInt64(b, f.Entry(0, 6), int64_t(D)); }, true,
         "Incorrect sub-block segment ID", false},
        {"directory past the end", [&](auto& b) { PutInt64(b, 32 + 52, size + 1); }, false,
         "directory position", false},
        {"negative directory position", [&](auto& b) { PutInt64(b, 32 + 52, -5); }, false,
         "directory position", false},
        {"directory header cut off", [&](auto& b) { PutInt64(b, 32 + 52, size - 100); }, false,
         "directory position", false},
        {"metadata past the end", [&](auto& b) { PutInt64(b, 32 + 60, size * 2); }, true,
         "metadata segment at", true},
        {"XML size beyond the file", [&](auto& b) { PutInt32(b, M + 32, 0x7FFFFFF0); }, true,
         "bytes of XML", true},
        {"sub-block a billion pixels wide",
         [&](auto& b)
         {
             PutInt32(b, f.SubBlockDim(0, 0, 8), 1 << 30);
             PutInt32(b, f.SubBlockDim(0, 0, 16), 1 << 30);
         },
         true, "too large to read", false},
        {"sub-block of width 0", [&](auto& b) { PutInt32(b, f.SubBlockDim(0, 0, 8), 0); }, true,
         "no usable extent", false},
        {"sub-block of negative height", [&](auto& b) { PutInt32(b, f.SubBlockDim(0, 1, 8), -4); },
         true, "no usable extent", false},
        {"sub-block ending past 2^31",
         [&](auto& b) { PutInt32(b, f.SubBlockDim(0, 0, 4), int32Max - 2); }, true,
         "no usable extent", false},
        {"volume wider than 2^31",
         [&](auto& b)
         {
             PutInt32(b, f.SubBlockDim(0, 0, 4), int32Min);
             PutInt32(b, f.SubBlockDim(1, 0, 4), int32Max - 100);
         },
         true, "larger than 2^31", true},
        {"time axis of 2^30 points", [&](auto& b) { PutInt32(b, f.SubBlockDim(0, 3, 8), 1 << 30); },
         true, "covers more planes", false},
        {"channel axis of 2^20 channels",
         [&](auto& b) { PutInt32(b, f.SubBlockDim(1, 4, 8), 1 << 20); }, true, "covers more planes",
         true},
        {"raw pixels shorter than the plane", [&](auto& b) { PutInt64(b, f.SubBlock(0, 8), 5); },
         true, "holds 5 bytes", false},
        {"compressed data past the end", [&](auto& b) { PutInt64(b, f.SubBlock(1, 8), size); },
         true, "extends past the end", true},
        {"compressed data of a terabyte",
         [&](auto& b) { PutInt64(b, f.SubBlock(1, 8), int64_t(1) << 40); }, true,
         "too many to read", true},
        {"negative data size", [&](auto& b) { PutInt64(b, f.SubBlock(0, 8), -1); }, true,
         "negative", false},
        {"negative metadata size", [&](auto& b) { PutInt32(b, f.SubBlock(0, 0), -1); }, true,
         "negative", false},
        {"metadata size past the end", [&](auto& b) { PutInt32(b, f.SubBlock(0, 0), int32Max); },
         true, "extends past the end", false},
        {"wrong directory id", [&](auto& b) { b[D] = 'X'; }, true,
         "WARNING: Incorrect directory segment ID.", true},
        {"wrong sub-block id", [&](auto& b) { b[f.l.subBlockPositions[0]] = 'X'; }, true,
         "WARNING: Incorrect sub-block segment ID.", true},
        {"dimension-less entry", [&](auto& b) { PutInt32(b, f.Entry(1, 28), 0); }, true,
         "WARNING: Segment has no dimension entries, skipping...", true},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = base;
        c.patch(bytes);
        VeTest::LogCapture log;
        testing::internal::CaptureStdout();
        const auto started = std::chrono::steady_clock::now();
        WriteBytes(dir / "d.czi", bytes);
        CZIReader reader;
        const bool ok = reader.OpenFile((dir / "d.czi").string());
        const Raster plane = reader.ReadBlock({0, 0, 0}, {kW, kH, 1}, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(ok, c.opens) << c.name;
        EXPECT_TRUE(log.Contains(c.message) || out.find(c.message) != std::string::npos)
            << c.name << ": " << log.Text() << out;
        EXPECT_LT(seconds, 5.0) << c.name;
        if (c.channel0Readable)
        {
            ASSERT_TRUE(plane.Valid()) << c.name;
            EXPECT_EQ(plane.GetScanLinePtr(3, 0, true)[7 * plane.GetBytesPerVoxel()],
                      Pixels8(kW, kH, 1)[3 * kW + 7])
                << c.name;
        }
    }
}

TEST(CZIDamagedFile, EveryTruncationIsSafe)
{
    VeTest::TempDir dir;
    Layout layout;
    const std::vector<uint8_t> whole = TwoChannels(true, dir / "x.jxr").Build(&layout);
    ASSERT_TRUE(OpenAndRead(dir / "whole.czi", whole));
    VeTest::LogCapture log;
    testing::internal::CaptureStdout();
    // Every cut through the headers, the metadata and the directory; every
    // third through the pixel data.
    const size_t directoryOpens = layout.directoryPosition + 32 + 128;
    size_t opened = 0, expectedOpened = 0;
    for (size_t length = 0; length < whole.size(); ++length)
    {
        const bool structural = length < 400 || length >= layout.metadataPosition;
        if (!structural && length % 3)
        {
            continue;
        }
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        opened += OpenAndRead(dir / "cut.czi", cut, false) ? 1 : 0;
        expectedOpened += length >= directoryOpens ? 1 : 0;
    }
    testing::internal::GetCapturedStdout();
    // Directory and metadata come last: a file opens once the directory's
    // header is there, whatever of its entries was cut.
    EXPECT_EQ(opened, expectedOpened);
    EXPECT_TRUE(log.Contains("but the file ends after"));
}

TEST(CZIDamagedFile, TruncatedPixelDataReadsAsZeros)
{
    // A directory written first and pixel data cut off at the end, as when an
    // acquisition stopped: what is there reads, the rest is reported.
    VeTest::TempDir dir;
    Fields f;
    CziFile file = TwoChannels(true, dir / "x.jxr");
    std::vector<uint8_t> bytes = file.Build(&f.l);
    // Move the sub-blocks after the directory and metadata by re-pointing and
    // cutting: the last sub-block (JPEG XR) loses its tail.
    const uint64_t jxrAt = f.l.subBlockPositions[2];
    std::vector<uint8_t> tail(bytes.begin() + std::ptrdiff_t(jxrAt),
                              bytes.begin() + std::ptrdiff_t(f.l.metadataPosition));
    std::vector<uint8_t> moved(bytes.begin(), bytes.begin() + std::ptrdiff_t(jxrAt));
    const uint64_t shift = f.l.metadataPosition - jxrAt;
    moved.insert(moved.end(), bytes.begin() + std::ptrdiff_t(f.l.metadataPosition), bytes.end());
    PutInt64(moved, 32 + 52, int64_t(f.l.directoryPosition - shift));
    PutInt64(moved, 32 + 60, int64_t(f.l.metadataPosition - shift));
    PutInt64(moved, f.l.entryPositions[2] - shift + 6, int64_t(moved.size()));
    moved.insert(moved.end(), tail.begin(), tail.end() - 10);
    WriteBytes(dir / "t.czi", moved);

    VeTest::LogCapture log;
    CZIReader reader;
    ASSERT_TRUE(reader.OpenFile((dir / "t.czi").string()));
    const Raster plane = reader.ReadBlock({0, 0, 0}, {kW, kH, 1}, 0);
    ASSERT_EQ(plane.GetDataType(), Raster::RGB8);
    const uint8_t* row = plane.GetScanLinePtr(2, 0, true);
    EXPECT_EQ(row[3 * 3 + 0], Pixels8(kW, kH, 1)[2 * kW + 3]);
    EXPECT_EQ(row[3 * 3 + 1], Pixels8(kW, kH, 2)[2 * kW + 3]);
    EXPECT_EQ(row[3 * 3 + 2], 0);
    EXPECT_TRUE(log.Contains("extends past the end of the file")) << log.Text();
}

TEST(CZIDamagedFile, RandomlyDamagedFilesAreSafe)
{
    VeTest::TempDir dir;
    const std::vector<uint8_t> base = TwoChannels(false, dir / "x.jxr").Build();
    VeTest::LogCapture log;
    testing::internal::CaptureStdout();
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&]()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    };
    const uint32_t interesting[] = {0u,          1u,          0x7FFFFFFFu, 0x80000000u,
                                    0xFFFFFFFFu, 0x40000000u, 256u};
    for (int round = 0; round < 400; ++round)
    {
        std::vector<uint8_t> bytes = base;
        const int damage = 1 + int(next() % 4);
        for (int i = 0; i < damage; ++i)
        {
            const size_t at = next() % (bytes.size() - 4);
            if (next() % 2)
            {
                bytes[at] = uint8_t(next());
            }
            else
            {
                PutInt32(bytes, at, int32_t(interesting[next() % std::size(interesting)]));
            }
        }
        OpenAndRead(dir / "r.czi", bytes);
    }
    testing::internal::GetCapturedStdout();
    SUCCEED();
}
