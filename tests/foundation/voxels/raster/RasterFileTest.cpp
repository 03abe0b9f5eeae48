#include "RasterTestUtil.h"
#include "foundation/memorymanagement/MemoryReserver.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <lz4.h>
#include <vector>

using namespace RasterTest;
using VeTest::MessageBoxScript;
namespace fs = std::filesystem;

namespace
{
using VeTest::FileBytes;

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

int32_t IntAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

void PutInt(std::vector<uint8_t>& bytes, size_t offset, int32_t v)
{
    std::memcpy(bytes.data() + offset, &v, 4);
}

std::vector<uint8_t> Header(int32_t type, glm::ivec3 size, uint32_t byteCount)
{
    std::vector<uint8_t> bytes(20);
    PutInt(bytes, 0, type);
    PutInt(bytes, 4, size.x);
    PutInt(bytes, 8, size.y);
    PutInt(bytes, 12, size.z);
    std::memcpy(bytes.data() + 16, &byteCount, 4);
    return bytes;
}

void AppendRawBlock(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& raw)
{
    bytes.resize(bytes.size() + 4);
    PutInt(bytes, bytes.size() - 4, -1);
    bytes.insert(bytes.end(), raw.begin(), raw.end());
}

bool SameBytes(const Raster& a, const Raster& b)
{
    return a.GetDataSize() == b.GetDataSize() &&
           (a.GetDataSize() == 0 ||
            std::memcmp(a.GetData(), b.GetData(), size_t(a.GetDataSize())) == 0);
}

// A raster that Import must leave alone: its type, size and buffer are kept.
struct Untouched
{
    Raster raster = Raster::ConstructEmpty(Raster::RGB16, glm::ivec3(3, 1, 1));
    const uint8_t* buffer = raster.GetData();

    void Check(const std::string& what) const
    {
        EXPECT_EQ(raster.GetDataType(), Raster::RGB16) << what;
        EXPECT_EQ(raster.GetSize(), glm::ivec3(3, 1, 1)) << what;
        EXPECT_EQ(raster.GetDataSize(), 20u) << what;
        EXPECT_EQ(raster.GetData(), buffer) << what;
    }
};
} // namespace

TEST(RasterFile, EveryTypeComesBackWithItsPaddedRows)
{
    VeTest::TempDir dir;
    const fs::path path = dir.Path() / "r.raster";
    for (int t = Raster::R8; t <= Raster::RGBAHF; ++t)
    {
        const auto type = Raster::DataType(t);
        // Odd widths leave padding at the end of the rows of most types.
        for (const glm::ivec3& size : {glm::ivec3(3, 2, 1), glm::ivec3(5, 3, 4)})
        {
            for (const bool noisy : {false, true})
            {
                Raster out = Raster::ConstructEmpty(type, size);
                if (noisy)
                {
                    FillRandom(out, unsigned(t));
                }
                else
                {
                    VoxelPtr(out, size.x - 1, size.y - 1, size.z - 1)[0] = 0x5A;
                }
                out.Export(path.string());

                Raster in;
                in.Import(path.string());
                const std::string what = "type " + std::to_string(t) + " x " +
                                         std::to_string(size.x) + (noisy ? " noisy" : " sparse");
                EXPECT_EQ(in.GetDataType(), type) << what;
                EXPECT_EQ(in.GetSize(), size) << what;
                EXPECT_EQ(in.GetDataSize(), out.GetDataSize()) << what;
                EXPECT_TRUE(SameBytes(in, out)) << what;
                EXPECT_TRUE(in.Valid()) << what;
                EXPECT_NE(in.GetData(), out.GetData()) << what;
            }
        }
    }
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
}

TEST(RasterFile, HeaderThenOneCompressedBlock)
{
    VeTest::TempDir dir;
    const fs::path path = dir.Path() / "r.raster";

    // Random voxels do not shrink: the block is -1 and the raw buffer, padding included.
    Raster noisy = Raster::ConstructEmpty(Raster::R8, glm::ivec3(3, 2, 1));
    const uint8_t voxels[] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
    {
        VoxelPtr(noisy, i % 3, i / 3, 0)[0] = voxels[i];
    }
    noisy.Export(path.string());
    const std::vector<uint8_t> expected = {0,    0,    0, 0, 3, 0, 0, 0, 2, 0,    0,
                                           0,    1,    0, 0, 0, 8, 0, 0, 0, 0xFF, 0xFF,
                                           0xFF, 0xFF, 1, 2, 3, 0, 4, 5, 6, 0};
    EXPECT_EQ(FileBytes(path), expected);

    // A large empty raster compresses: n > 0 and n LZ4 bytes that decode to the buffer.
    Raster empty = Raster::ConstructEmpty(Raster::RGBAHF, glm::ivec3(64, 64, 4));
    empty.Export(path.string());
    const std::vector<uint8_t> bytes = FileBytes(path);
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(IntAt(bytes, 0), 19);
    EXPECT_EQ(IntAt(bytes, 16), 64 * 64 * 4 * 8);
    const int32_t n = IntAt(bytes, 20);
    ASSERT_GT(n, 0);
    EXPECT_EQ(bytes.size(), 24u + size_t(n));
    std::vector<char> decoded(size_t(empty.GetDataSize()), 1);
    EXPECT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(bytes.data()) + 24, decoded.data(),
                                  n, int(decoded.size())),
              int(decoded.size()));
    EXPECT_EQ(std::memcmp(decoded.data(), empty.GetData(), decoded.size()), 0);
}

TEST(RasterFile, AnAllZeroRasterAtLZ4sBestRatioStillImports)
{
    // The import refuses byte counts that the stored block cannot decode to;
    // the best ratio LZ4 reaches must stay inside that limit.
    VeTest::TempDir dir;
    const fs::path path = dir.Path() / "z.raster";
    Raster out = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4096, 1024, 8)); // 32 MiB
    out.Export(path.string());
    const std::vector<uint8_t> bytes = FileBytes(path);
    ASSERT_GT(IntAt(bytes, 20), 0);
    EXPECT_GT(out.GetDataSize() / uint64_t(IntAt(bytes, 20)), 200u) << "near LZ4's best ratio";
    Raster in;
    in.Import(path.string());
    EXPECT_TRUE(SameBytes(in, out));
}

TEST(RasterFile, HalfFloatBitsComeBackUnchanged)
{
    VeTest::TempDir dir;
    const fs::path path = dir.Path() / "h.raster";
    // 1.0, -2.0, +inf, a NaN, the smallest subnormal and -0.
    const uint16_t halves[] = {0x3C00, 0xC000, 0x7C00, 0x7E01, 0x0001, 0x8000};
    Raster out = Raster::ConstructEmpty(Raster::RGBHF, glm::ivec3(2, 1, 1));
    for (int i = 0; i < 6; ++i)
    {
        Set<uint16_t>(out, i / 3, 0, 0, i % 3, halves[i]);
    }
    out.Export(path.string());
    Raster in;
    in.Import(path.string());
    ASSERT_EQ(in.GetDataType(), Raster::RGBHF);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(Get<uint16_t>(in, i / 3, 0, 0, i % 3), halves[i]) << i;
    }
}

TEST(RasterFile, EmptyRastersRoundTrip)
{
    VeTest::TempDir dir;
    const fs::path path = dir.Path() / "e.raster";
    for (const Raster& out : {Raster(), Raster::ConstructEmpty(Raster::RG16, glm::ivec3(4, 0, 3))})
    {
        out.Export(path.string());
        EXPECT_EQ(FileBytes(path).size(), 24u);
        Untouched target;
        target.raster.Import(path.string());
        EXPECT_EQ(target.raster.GetDataType(), out.GetDataType());
        EXPECT_EQ(target.raster.GetSize(), out.GetSize());
        EXPECT_EQ(target.raster.GetDataSize(), 0u);
        EXPECT_EQ(target.raster.GetData(), nullptr);
        EXPECT_FALSE(target.raster.Valid());
    }
}

TEST(RasterFile, FileMappedRastersExportAndImportKeepTheirFlag)
{
    VeTest::TempDir dir;
    const fs::path path = dir.Path() / "m.raster";
    const fs::path mapped = dir.Path() / "map.bin";
    Raster source = Raster::ConstructEmptyFileMapped(Raster::RGB8, glm::ivec3(7, 5, 3),
                                                     (dir.Path() / "src.bin").string());
    ASSERT_TRUE(source.Valid());
    FillRandom(source, 7);
    source.Export(path.string());

    Raster target =
        Raster::ConstructEmptyFileMapped(Raster::R8, glm::ivec3(4, 4, 4), mapped.string());
    ASSERT_TRUE(target.IsFileMapped());
    Raster sharer = target;
    target.Import(path.string());
    EXPECT_TRUE(target.IsFileMapped()) << "the flag is left as it was";
    EXPECT_EQ(target.GetDataType(), Raster::RGB8);
    EXPECT_EQ(target.GetSize(), glm::ivec3(7, 5, 3));
    EXPECT_TRUE(SameBytes(target, source));
    // The old mapping lives on in the raster that shared it.
    EXPECT_EQ(sharer.GetDataType(), Raster::R8);
    EXPECT_EQ(sharer.GetDataSize(), 64u);
    EXPECT_NE(sharer.GetData(), target.GetData());
    EXPECT_TRUE(fs::exists(mapped));
    sharer = Raster();
    EXPECT_FALSE(fs::exists(mapped)) << "the mapping goes with its last raster";
    // The imported buffer is an ordinary one that outlives the mapping.
    Raster back = target.Crop(glm::ivec3(0), target.GetSize());
    EXPECT_TRUE(SameBytes(back, source));
}

TEST(RasterFile, ImportKeepsTheReservationAndLeavesSharersTheOldBuffer)
{
    VeTest::TempDir dir;
    const fs::path path = dir.Path() / "r.raster";
    Raster source = Raster::ConstructEmpty(Raster::R16, glm::ivec3(9, 9, 9));
    FillRandom(source, 3);
    source.Export(path.string());

    MemoryReserver budget([] {}, [] {});
    budget.SetLimit(1 << 20);
    Raster target = Raster::ConstructEmpty(Raster::R8, glm::ivec3(12, 10, 1)); // 120 bytes
    target.AssignMemoryReservation(budget.MakeAReservation(120));
    Raster sharer = target;
    VoxelPtr(sharer, 2, 2, 0)[0] = 9;
    target.Import(path.string());
    EXPECT_TRUE(SameBytes(target, source));
    EXPECT_EQ(sharer.GetDataSize(), 120u);
    EXPECT_EQ(VoxelPtr(sharer, 2, 2, 0)[0], 9);
    sharer = Raster();
    EXPECT_EQ(budget.GetUsed(), 120u) << "the imported raster still holds the reservation";
    target = Raster();
    EXPECT_EQ(budget.GetUsed(), 0u);
}

TEST(RasterFile, AMissingFileChangesNothingAndSaysNothing)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    Untouched target;
    target.raster.Import((dir.Path() / "absent.raster").string());
    target.Check("missing file");
    EXPECT_EQ(log.Text(), "");
}

TEST(RasterFile, AByteCountOtherThanThePaddedSizeGivesAnInvalidRaster)
{
    VeTest::TempDir dir;
    const fs::path path = dir.Path() / "tight.raster";
    // RGB8 (3, 2, 1) with tight rows: 18 bytes instead of 24.
    std::vector<uint8_t> bytes = Header(Raster::RGB8, glm::ivec3(3, 2, 1), 18);
    std::vector<uint8_t> voxels(18);
    for (size_t i = 0; i < voxels.size(); ++i)
    {
        voxels[i] = uint8_t(i + 1);
    }
    AppendRawBlock(bytes, voxels);
    WriteBytes(path, bytes);

    Raster in;
    in.Import(path.string());
    EXPECT_EQ(in.GetDataType(), Raster::RGB8);
    EXPECT_EQ(in.GetSize(), glm::ivec3(3, 2, 1));
    EXPECT_EQ(in.GetDataSize(), 18u);
    EXPECT_FALSE(in.Valid());
    EXPECT_EQ(std::memcmp(in.GetData(), voxels.data(), 18), 0);

    // It goes out again as it came in.
    in.Export(path.string());
    EXPECT_EQ(FileBytes(path), bytes);
}

TEST(RasterFile, EveryCutOfAFileLeavesTheRasterAsItWas)
{
    VeTest::TempDir dir;
    const fs::path full = dir.Path() / "full.raster";
    const fs::path cut = dir.Path() / "cut.raster";
    MessageBoxScript boxes;
    for (const bool noisy : {false, true})
    {
        Raster out = Raster::ConstructEmpty(Raster::RGBA16, glm::ivec3(17, 9, 3));
        if (noisy)
        {
            FillRandom(out, 11);
        }
        else
        {
            VoxelPtr(out, 4, 4, 1)[3] = 200;
        }
        out.Export(full.string());
        const std::vector<uint8_t> bytes = FileBytes(full);
        ASSERT_EQ(IntAt(bytes, 20) > 0, !noisy) << "one compressed, one raw block";
        for (size_t length = 0; length < bytes.size(); ++length)
        {
            WriteBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
            VeTest::LogCapture log;
            Untouched target;
            target.raster.Import(cut.string());
            target.Check("cut at " + std::to_string(length));
            EXPECT_TRUE(log.Contains("is damaged")) << length;
        }
    }
    EXPECT_EQ(boxes.AssertCount(), 0u) << "a cut is seen before the block is decoded";
}

TEST(RasterFile, HostileHeadersAreRefusedBeforeAnythingIsAllocated)
{
    VeTest::TempDir dir;
    const fs::path path = dir.Path() / "bad.raster";
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    auto block = [](std::vector<uint8_t> bytes, int32_t n, size_t payload)
    {
        bytes.resize(bytes.size() + 4 + payload, 0);
        PutInt(bytes, 20, n);
        return bytes;
    };
    const std::vector<Case> cases = {
        {"unknown type", block(Header(20, glm::ivec3(1, 1, 1), 4), -1, 4)},
        {"negative type", block(Header(-1, glm::ivec3(1, 1, 1), 4), -1, 4)},
        {"negative size", block(Header(Raster::R8, glm::ivec3(4, -1, 1), 0), -1, 0)},
        {"4 GiB byte count", block(Header(Raster::R8, glm::ivec3(1, 1, 1), 0xFFFFFFFFu), -1, 16)},
        {"byte count at LZ4's limit",
         block(Header(Raster::R8, glm::ivec3(1, 1, 1), LZ4_MAX_INPUT_SIZE), 8, 8)},
        {"raw block shorter than its count",
         block(Header(Raster::R8, glm::ivec3(1, 1, 1), 1u << 30), -1, 100)},
        {"a few stored bytes claiming a gigabyte",
         block(Header(Raster::R8, glm::ivec3(1, 1, 1), 1u << 30), 100, 100)},
        {"stored count beyond LZ4's bound",
         block(Header(Raster::R8, glm::ivec3(4, 1, 1), 4), 64, 64)},
        {"stored count beyond the file", block(Header(Raster::R8, glm::ivec3(4, 1, 1), 4), 3, 2)},
    };
    MessageBoxScript boxes;
    for (const Case& c : cases)
    {
        WriteBytes(path, c.bytes);
        VeTest::LogCapture log;
        Untouched target;
        target.raster.Import(path.string());
        target.Check(c.what);
        EXPECT_TRUE(log.Contains("is damaged")) << c.what;
    }
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

TEST(RasterFile, AGarbledBlockLeavesTheRasterAsItWas)
{
    VeTest::TempDir dir;
    const fs::path path = dir.Path() / "garbled.raster";
    Raster out = Raster::ConstructEmpty(Raster::R8, glm::ivec3(100, 10, 1));
    VoxelPtr(out, 50, 5, 0)[0] = 1;
    out.Export(path.string());
    std::vector<uint8_t> bytes = FileBytes(path);
    const int32_t n = IntAt(bytes, 20);
    ASSERT_GT(n, 2);
    // An offset far before the start of the output cannot be decoded.
    for (size_t i = 24; i < bytes.size(); ++i)
    {
        bytes[i] = 0xFF;
    }
    WriteBytes(path, bytes);

    MessageBoxScript boxes;
    VeTest::LogCapture log;
    Untouched target;
    target.raster.Import(path.string());
    target.Check("garbled block");
    EXPECT_TRUE(log.Contains("does not decode"));
    EXPECT_EQ(boxes.AssertCount(), 1u) << "the file layer reports the corrupt block";
}

TEST(RasterFile, ExportReplacesAnEarlierFileAndLeavesNoTemporary)
{
    VeTest::TempDir dir;
    const fs::path path = dir.Path() / "r.raster";
    WriteBytes(path, std::vector<uint8_t>(1000, 7));
    Raster out = Raster::ConstructEmpty(Raster::R32, glm::ivec3(2, 2, 2));
    FillRandom(out, 5);
    out.Export(path.string());
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
    Raster in;
    in.Import(path.string());
    EXPECT_TRUE(SameBytes(in, out));
}

TEST(RasterFile, AFailedExportKeepsTheEarlierFile)
{
    VeTest::TempDir dir;
    const fs::path path = dir.Path() / "r.raster";
    const std::vector<uint8_t> earlier(64, 7);
    WriteBytes(path, earlier);

    // A buffer beyond LZ4's largest block: the file layer stops before reading
    // it, so a small stand-in buffer is enough.
    Raster huge = Raster::ConstructFromData(Raster::R8, glm::ivec3(LZ4_MAX_INPUT_SIZE, 1, 1),
                                            std::make_shared<uint8_t[]>(4));
    ASSERT_EQ(huge.GetDataSize(), uint64_t(LZ4_MAX_INPUT_SIZE));
    MessageBoxScript boxes;
    VeTest::LogCapture log;
    huge.Export(path.string());
    EXPECT_EQ(boxes.AssertCount(), 1u);
    EXPECT_TRUE(log.Contains("Could not write the raster file"));
    EXPECT_EQ(FileBytes(path), earlier);
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));

    // A folder that is not there: nothing is written anywhere.
    log.Clear();
    const fs::path nowhere = dir.Path() / "missing" / "r.raster";
    Raster::ConstructEmpty(Raster::R8, glm::ivec3(2, 2, 2)).Export(nowhere.string());
    EXPECT_TRUE(log.Contains("Could not write the raster file"));
    EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}
