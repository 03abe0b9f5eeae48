// The BMP stack reader over real files written into a temporary folder.
#include "foundation/voxels/readers/bmp/BMPReader.h"
#include "foundation/voxels/reader/DataProvider.h"
#include "platform/BmpTestWriter.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace BmpTest;

namespace
{
uint8_t At(const Raster& r, int x, int y)
{
    const uint64_t stride = (uint64_t(r.GetSize().x) + 3) / 4 * 4;
    return r.GetData()[uint64_t(y) * stride + uint64_t(x)];
}

uint8_t Mean(Rgb c)
{
    return uint8_t((c.r + c.g + c.b) / 3);
}

// Planes of `spec`'s size whose pixels follow Pattern with the plane number.
std::vector<std::string> WriteStack(const VeTest::TempDir& dir, const BmpSpec& spec, int planes,
                                    const std::string& stem = "plane")
{
    std::vector<std::string> paths;
    for (int z = 0; z < planes; ++z)
    {
        paths.push_back((dir / (stem + std::to_string(z) + ".bmp")).string());
        WriteFile(paths.back(), MakeBmp(spec, [z](int x, int y) { return Pattern(x, y, z); }));
    }
    return paths;
}

void ExpectPlane(const Raster& r, const BmpSpec& spec, int plane)
{
    ASSERT_TRUE(r.Valid());
    ASSERT_EQ(r.GetDataType(), Raster::R8);
    ASSERT_EQ(r.GetSize(), glm::ivec3(spec.width, spec.height, 1));
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x)
            ASSERT_EQ(At(r, x, y), Mean(Pattern(x, y, plane))) << x << "," << y;
}

const char* kMicro = "\xC2\xB5m";
} // namespace

TEST(BMPReader, StackOfFilesDescribesOneVolume)
{
    VeTest::TempDir dir;
    BmpSpec spec;
    spec.width = 640;
    spec.height = 480;
    BMPReader reader;
    reader.OpenFiles(WriteStack(dir, spec, 3));
    EXPECT_EQ(reader.GetSize(), glm::ivec3(640, 480, 3));
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::SingleChannel);
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT8);
    EXPECT_EQ(reader.GetFrameCount(), 1);
    EXPECT_FALSE(reader.HasSupportOfArbitraryReads());
    EXPECT_EQ(reader.GetDefaultOpticalModel(), IReader::DEFAULT);
    EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(1, 1, 1));
    EXPECT_EQ(reader.GetVoxelUnit(), "");
    EXPECT_EQ(reader.GetChannelNames(), std::vector<std::string>{"Channel 1"});
    EXPECT_EQ(reader.GetBytesPerVoxel(), 1u);
}

TEST(BMPReader, PixelsBecomeTheMeanOfTheirColours)
{
    VeTest::TempDir dir;
    BmpSpec spec;
    spec.width = 2;
    spec.height = 1;
    const std::string path = (dir / "a.bmp").string();
    WriteFile(path, MakeBmp(spec,
                            [](int x, int) {
                                return x == 0 ? Rgb{30, 60, 91} : Rgb{255, 255, 254};
                            }));
    BMPReader reader;
    reader.OpenFiles({path});
    const Raster r = reader.ReadBlock(glm::ivec3(0), glm::ivec3(2, 1, 1), 0);
    EXPECT_EQ(At(r, 0, 0), 60);
    EXPECT_EQ(At(r, 1, 0), 254);
}

TEST(BMPReader, EveryLayoutReadsTopRowFirst)
{
    VeTest::TempDir dir;
    struct Case
    {
        const char* name;
        int bits;
        bool topDown;
    };
    const Case cases[] = {{"24-bit bottom-up", 24, false}, {"24-bit top-down", 24, true},
                          {"32-bit bottom-up", 32, false}, {"32-bit top-down", 32, true},
                          {"8-bit palette", 8, false},     {"8-bit palette top-down", 8, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BmpSpec spec;
        spec.width = 7; // rows padded in the file and in the raster
        spec.height = 5;
        spec.bitsPerPixel = c.bits;
        spec.topDown = c.topDown;
        std::vector<std::string> paths;
        for (int z = 0; z < 2; ++z)
        {
            paths.push_back((dir / (std::string("p") + std::to_string(z) + ".bmp")).string());
            if (c.bits == 8)
            {
                // A grey ramp and a colour palette: index i is colour Pattern(i, 0, z).
                spec.palette.clear();
                for (int i = 0; i < 256; ++i)
                    spec.palette.push_back(Pattern(i % 7, i / 7, z));
                WriteFile(paths.back(),
                          MakeBmp(spec, nullptr, [](int x, int y) { return y * 7 + x; }));
            }
            else
            {
                WriteFile(paths.back(),
                          MakeBmp(spec, [z](int x, int y) { return Pattern(x, y, z); }));
            }
        }
        BMPReader reader;
        reader.OpenFiles(paths);
        ASSERT_EQ(reader.GetSize(), glm::ivec3(7, 5, 2));
        for (int z = 0; z < 2; ++z)
            ExpectPlane(reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(7, 5, 1), 0), spec, z);
    }
}

TEST(BMPReader, PlanesWrapAroundTheFileList)
{
    VeTest::TempDir dir;
    BmpSpec spec;
    spec.width = 6;
    spec.height = 4;
    BMPReader reader;
    reader.OpenFiles(WriteStack(dir, spec, 3));
    ExpectPlane(reader.ReadBlock(glm::ivec3(0, 0, 1), glm::ivec3(6, 4, 1), 0), spec, 1);
    ExpectPlane(reader.ReadBlock(glm::ivec3(0, 0, 5), glm::ivec3(6, 4, 1), 0), spec, 2);
    // The frame is not used.
    ExpectPlane(reader.ReadBlock(glm::ivec3(0, 0, 0), glm::ivec3(6, 4, 1), 9), spec, 0);
}

TEST(BMPReader, OnlyWholePlanesAreServed)
{
    VeTest::TempDir dir;
    BmpSpec spec;
    spec.width = 6;
    spec.height = 4;
    BMPReader reader;
    reader.OpenFiles(WriteStack(dir, spec, 2));
    struct Case
    {
        glm::ivec3 offset, size;
        bool inside; // inside the plane: the caller's mistake, asserted
    };
    const Case cases[] = {
        {{1, 0, 0}, {6, 4, 1}, false},  {{0, 1, 0}, {6, 4, 1}, false},
        {{0, 0, 0}, {5, 4, 1}, true},   {{0, 0, 0}, {6, 3, 1}, true},
        {{0, 0, 0}, {6, 4, 2}, true},   {{0, 0, 0}, {6, 4, 0}, false},
        {{0, 0, -1}, {6, 4, 1}, false}, {{0, 0, 0}, {12, 4, 1}, false},
    };
    for (const Case& c : cases)
    {
        VeTest::MessageBoxScript boxes;
        VeTest::LogCapture log;
        const Raster r = reader.ReadBlock(c.offset, c.size, 0);
        EXPECT_FALSE(r.Valid());
        EXPECT_EQ(r.GetDataSize(), 0u);
        // What a host may ask: an error of the read, never a message box.
        EXPECT_TRUE(boxes.Shown().empty());
        EXPECT_TRUE(log.Contains(c.inside ? "E: Reading arbitrary block from tiff not supported"
                                          : "E: BMP read of "))
            << log.Text();
    }
}

TEST(BMPReader, VoxelSizeAndUnitFromTheFirstFile)
{
    VeTest::TempDir dir;
    struct Case
    {
        int32_t xppm, yppm;
        glm::vec3 size;
        std::string unit;
    };
    const Case cases[] = {
        {3780, 3780, {264.55026f, 264.55026f, 1}, kMicro}, // 96 per inch
        {0, 3780, {1, 1, 1}, ""},
        {3780, 0, {1, 1, 1}, ""},
        {2000000, 2000000, {500, 500, 1}, "nm"},
        {1000, 4000, {1000, 250, 1}, kMicro}, // the smaller size picks the unit
        {4000, 1000, {250, 1000, 1}, kMicro},
        {2000000, 500, {500, 2000000, 1}, "nm"},
        {500, 500, {2, 2, 1}, "mm"},
        {10, 10, {100, 100, 1}, "mm"},
        {1, 1, {1, 1, 1}, ""},
        {-3780, 3780, {1, 1, 1}, ""}, // a negative resolution means nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.xppm << " x " << c.yppm);
        BmpSpec spec;
        spec.xPixelsPerMetre = c.xppm;
        spec.yPixelsPerMetre = c.yppm;
        // Later files do not count.
        BmpSpec other = spec;
        other.xPixelsPerMetre = other.yPixelsPerMetre = 77;
        const std::string first = (dir / "first.bmp").string(),
                          second = (dir / "second.bmp").string();
        WriteFile(first, MakeBmp(spec, [](int x, int y) { return Pattern(x, y); }));
        WriteFile(second, MakeBmp(other, [](int x, int y) { return Pattern(x, y); }));
        BMPReader reader;
        reader.OpenFiles({first, second});
        const glm::vec3 v = reader.GetVoxelDimensions();
        EXPECT_NEAR(v.x, c.size.x, c.size.x * 1e-5f);
        EXPECT_NEAR(v.y, c.size.y, c.size.y * 1e-5f);
        EXPECT_EQ(v.z, 1.0f);
        EXPECT_EQ(reader.GetVoxelUnit(), c.unit);

        // Through a provider, as the host and the conversion see it.
        DataProvider p(std::make_shared<BMPReader>(reader));
        EXPECT_EQ(p.GetVoxelDimensions(), v);
        EXPECT_EQ(p.GetVoxelUnit(), c.unit);
    }
}

TEST(BMPReader, AReopenedReaderDescribesOnlyItsNewFiles)
{
    VeTest::TempDir dir;
    BmpSpec nm;
    nm.xPixelsPerMetre = nm.yPixelsPerMetre = 2000000;
    BmpSpec plain;
    plain.width = 9;
    BMPReader reader;
    reader.OpenFiles(WriteStack(dir, nm, 1, "nm"));
    EXPECT_EQ(reader.GetVoxelUnit(), "nm");
    reader.OpenFiles(WriteStack(dir, plain, 2, "plain"));
    EXPECT_EQ(reader.GetVoxelUnit(), "");
    EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(1, 1, 1));
    EXPECT_EQ(reader.GetSize(), glm::ivec3(9, 3, 2));
}

TEST(BMPReader, AFirstFileThatDoesNotDecodeLeavesNothingToRead)
{
    VeTest::TempDir dir;
    BmpSpec spec;
    const std::vector<uint8_t> good = MakeBmp(spec, [](int x, int y) { return Pattern(x, y); });
    std::vector<uint8_t> truncated = good;
    truncated.resize(good.size() - 5);
    std::vector<uint8_t> magic = good;
    magic[0] = 'X';
    std::vector<uint8_t> absurd = good;
    absurd[21] = 0x7F; // height near 2^31
    struct Case
    {
        const char* name;
        std::vector<std::string> files;
        const char* reason;
    };
    const auto write = [&](const char* name, const std::vector<uint8_t>& bytes)
    {
        WriteFile((dir / name).string(), bytes);
        return (dir / name).string();
    };
    const Case cases[] = {
        {"missing", {(dir / "missing.bmp").string()}, "cannot open the file"},
        {"empty file", {write("empty.bmp", {})}, "the file is empty"},
        {"truncated", {write("truncated.bmp", truncated)}, "truncated"},
        {"wrong magic", {write("magic.bmp", magic)}, "no \"BM\" signature"},
        {"absurd size", {write("absurd.bmp", absurd)}, "implausible picture size"},
        {"empty folder", {}, "no BMP files were given"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VeTest::LogCapture log;
        VeTest::MessageBoxScript boxes;
        BMPReader reader;
        reader.OpenFiles(c.files);
        EXPECT_EQ(reader.GetSize(), glm::ivec3(0));
        EXPECT_EQ(int(reader.GetChannelsCount()), 0);
        EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(0));
        EXPECT_EQ(reader.GetVoxelUnit(), "");
        EXPECT_TRUE(reader.GetChannelNames().empty());
        EXPECT_TRUE(log.Contains("E: ")) << log.Text();
        EXPECT_TRUE(log.Contains("Failed to Read BMP " + (c.files.empty() ? "" : c.files[0])))
            << log.Text();
        // The location names the source relative to the tree, not by the build machine's
        // path nor the build folder's relative one the compiler cache gives.
        EXPECT_TRUE(log.Contains("File:sources/foundation/voxels/readers/bmp/BMPReader.cpp\n"))
            << log.Text();
        EXPECT_FALSE(log.Contains("File:/")) << log.Text();
        EXPECT_TRUE(log.Contains(c.reason)) << log.Text();

        // Asking for its (empty) plane reads nothing and throws nothing.
        EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(0, 0, 1), 0).Valid());
        EXPECT_EQ(boxes.AssertCount(), 0u);
    }
}

TEST(BMPReader, APlaneThatNoLongerDecodesReadsBlackAndIsLogged)
{
    VeTest::TempDir dir;
    BmpSpec spec;
    spec.width = 5;
    spec.height = 2;
    const std::vector<std::string> paths = WriteStack(dir, spec, 2);
    BMPReader reader;
    reader.OpenFiles(paths);
    std::filesystem::remove(paths[1]);

    VeTest::LogCapture log;
    const Raster r = reader.ReadBlock(glm::ivec3(0, 0, 1), glm::ivec3(5, 2, 1), 0);
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(r.GetSize(), glm::ivec3(5, 2, 1));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(At(r, x, y), 0);
    EXPECT_TRUE(log.Contains("Failed to Read BMP"));
    EXPECT_TRUE(log.Contains(paths[1]));
    // The other plane is unaffected.
    ExpectPlane(reader.ReadBlock(glm::ivec3(0), glm::ivec3(5, 2, 1), 0), spec, 0);
}

TEST(BMPReader, LaterFilesOfAnotherSizeGiveTheirCommonPart)
{
    VeTest::TempDir dir;
    BmpSpec first;
    first.width = 6;
    first.height = 4;
    BmpSpec small = first;
    small.width = 3;
    small.height = 5;
    const std::string a = (dir / "a.bmp").string(), b = (dir / "b.bmp").string();
    WriteFile(a, MakeBmp(first, [](int x, int y) { return Pattern(x, y); }));
    WriteFile(b, MakeBmp(small, [](int x, int y) { return Pattern(x, y, 1); }));
    BMPReader reader;
    reader.OpenFiles({a, b});
    ASSERT_EQ(reader.GetSize(), glm::ivec3(6, 4, 2));

    VeTest::LogCapture log;
    const Raster r = reader.ReadBlock(glm::ivec3(0, 0, 1), glm::ivec3(6, 4, 1), 0);
    ASSERT_TRUE(r.Valid());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(At(r, x, y), x < 3 ? Mean(Pattern(x, y, 1)) : 0) << x << "," << y;
    EXPECT_TRUE(log.Contains("W: "));
    EXPECT_TRUE(log.Contains("is 3 x 5 pixels, the stack 6 x 4"));
}

TEST(BMPReader, PlanesMayBeReadOnSeveralThreads)
{
    VeTest::TempDir dir;
    BmpSpec spec;
    spec.width = 33;
    spec.height = 17;
    auto reader = std::make_shared<BMPReader>();
    reader->OpenFiles(WriteStack(dir, spec, 4));
    DataProvider p(reader);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 8; ++i)
                {
                    const int z = (t + i) % 4;
                    const Raster r = p.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(33, 17, 1), 0);
                    if (!r.Valid() || At(r, 32, 16) != Mean(Pattern(32, 16, z)))
                        ++wrong;
                }
            });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
}
