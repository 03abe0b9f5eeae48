#include "foundation/voxels/raster/RasterSerialisation.h"

#include "RasterTestUtil.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/TempDir.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace RasterTest;

namespace
{
Qe::FileHandle Stream()
{
    return Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "stream");
}

Qe::FileHandle StreamOf(const std::vector<uint8_t>& bytes)
{
    return Qe::FileHandle(std::make_unique<Qe::MemoryFile>(bytes.data(), bytes.size()), "stream");
}

std::vector<uint8_t> Bytes(const Qe::FileHandle& file)
{
    const auto* p = reinterpret_cast<const uint8_t*>(file.GetPointerConst());
    return std::vector<uint8_t>(p, p + file.GetSize());
}

std::vector<uint8_t> Ints(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> bytes;
    for (int32_t v : values)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&v);
        // GCC 12 sees the old elements of an empty vector moved from its null buffer on a path
        // that never runs (a false positive of the optimised build's inlined memmove).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wnonnull"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        bytes.insert(bytes.end(), p, p + 4);
#pragma GCC diagnostic pop
    }
    return bytes;
}

bool SameBytes(const Raster& a, const Raster& b)
{
    return a.GetDataSize() == b.GetDataSize() &&
           (a.GetDataSize() == 0 ||
            std::memcmp(a.GetData(), b.GetData(), size_t(a.GetDataSize())) == 0);
}

// The text a failed transfer throws, or "" when nothing was thrown.
template <class F> std::string Thrown(F&& f)
{
    try
    {
        f();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "";
}

const std::string kReadRaster = "IO Error. Failed on ReadRaster in QeSerialisation.h line 287";
const std::string kWriteRaster = "IO Error. Failed on WriteRaster in QeSerialisation.h line 279";
const std::string kReadInt = "IO Error. Failed on ReadInt in QeSerialisation.h line 191";
} // namespace

TEST(RasterSerialisation, FourIntsThenThePaddedRows)
{
    Raster r = Raster::ConstructEmpty(Raster::R8, glm::ivec3(3, 2, 1));
    const uint8_t voxels[] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 6; ++i)
    {
        VoxelPtr(r, i % 3, i / 3, 0)[0] = voxels[i];
    }
    Qe::FileHandle file = Stream();
    QeSerialisation::Write(file, r);
    std::vector<uint8_t> expected = Ints({0, 3, 2, 1});
    expected.insert(expected.end(), {1, 2, 3, 0, 4, 5, 6, 0});
    EXPECT_EQ(Bytes(file), expected);
    EXPECT_EQ(r.size(), expected.size());
    EXPECT_EQ(file.Tell(), expected.size()) << "the caller's position moves too";
}

TEST(RasterSerialisation, EveryTypeComesBack)
{
    Qe::FileHandle file = Stream();
    std::vector<Raster> written;
    for (int t = Raster::R8; t <= Raster::RGBAHF; ++t)
    {
        Raster r = Raster::ConstructEmpty(Raster::DataType(t), glm::ivec3(5, 3, 2));
        FillRandom(r, unsigned(t));
        QeSerialisation::Write(file, r);
        written.push_back(r);
    }
    file.Seek(0);
    for (const Raster& out : written)
    {
        Raster in;
        QeSerialisation::Read(file, in);
        EXPECT_EQ(in.GetDataType(), out.GetDataType());
        EXPECT_EQ(in.GetSize(), out.GetSize());
        EXPECT_TRUE(in.Valid());
        EXPECT_TRUE(SameBytes(in, out)) << out.GetDataType();
    }
    EXPECT_EQ(file.Tell(), file.GetSize());
}

TEST(RasterSerialisation, HandleFormsMatchTheTemplates)
{
    Raster r = Raster::ConstructEmpty(Raster::RGHF, glm::ivec3(3, 3, 1));
    FillRandom(r, 9);
    Qe::FileHandle a = Stream();
    Qe::FileHandle b = Stream();
    QeSerialisation::WriteRaster(a, r);
    QeSerialisation::Write(b, r);
    EXPECT_EQ(Bytes(a), Bytes(b));
    a.Seek(0);
    Raster back;
    QeSerialisation::ReadRaster(a, back);
    EXPECT_TRUE(SameBytes(back, r));
}

TEST(RasterSerialisation, TimeKeyedSeriesIsAMapOfRasters)
{
    std::map<double, Raster> series;
    series[0.5] = Raster::ConstructEmpty(Raster::R16, glm::ivec3(3, 1, 1));
    series[2.0] = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(1, 2, 1));
    FillRandom(series[0.5], 1);
    FillRandom(series[2.0], 2);
    Qe::FileHandle file = Stream();
    QeSerialisation::Write(file, series);

    const std::vector<uint8_t> bytes = Bytes(file);
    // count, key 0.5, R16 (3, 1, 1) with 8 bytes, key 2.0, RGBA8 (1, 2, 1) with 8 bytes.
    ASSERT_EQ(bytes.size(), 4u + 2 * (8 + 16 + 8));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), Ints({2}));
    double key = 0;
    std::memcpy(&key, bytes.data() + 4, 8);
    EXPECT_EQ(key, 0.5);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 12, bytes.begin() + 28), Ints({1, 3, 1, 1}));

    file.Seek(0);
    std::map<double, Raster> back;
    back[7.0] = Raster();
    QeSerialisation::Read(file, back);
    ASSERT_EQ(back.size(), 3u) << "entries under other keys stay";
    EXPECT_TRUE(SameBytes(back[0.5], series[0.5]));
    EXPECT_TRUE(SameBytes(back[2.0], series[2.0]));
}

TEST(RasterSerialisation, FileMappedAndDiskBackedStreams)
{
    VeTest::TempDir dir;
    Raster mapped = Raster::ConstructEmptyFileMapped(Raster::RGB16, glm::ivec3(7, 3, 2),
                                                     (dir.Path() / "map.bin").string());
    ASSERT_TRUE(mapped.Valid());
    FillRandom(mapped, 4);
    const auto path = dir.Path() / "stream.bin";
    {
        Qe::FileHandle out(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_WRITE), path);
        QeSerialisation::Write(out, mapped);
        QeSerialisation::Write(out, Raster());
    }
    Qe::FileHandle in(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_READ), path);
    Raster back;
    QeSerialisation::Read(in, back);
    EXPECT_TRUE(SameBytes(back, mapped));
    EXPECT_FALSE(back.IsFileMapped()) << "a read raster has a buffer of its own";
    Raster empty = mapped;
    QeSerialisation::Read(in, empty);
    EXPECT_EQ(empty.GetSize(), glm::ivec3(0));
    EXPECT_EQ(empty.GetDataSize(), 0u);
    EXPECT_EQ(in.Tell(), in.GetSize());
}

TEST(RasterSerialisation, EveryCutThrowsAndLeavesTheDestination)
{
    Raster out = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(3, 2, 2));
    FillRandom(out, 6);
    Qe::FileHandle file = Stream();
    QeSerialisation::Write(file, out);
    const std::vector<uint8_t> bytes = Bytes(file);
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        Raster target = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4, 1, 1));
        const uint8_t* buffer = target.GetData();
        const std::string text = Thrown(
            [&] {
                QeSerialisation::Read(StreamOf({bytes.begin(), bytes.begin() + length}), target);
            });
        EXPECT_EQ(text, length < 16 ? kReadInt : kReadRaster) << length;
        EXPECT_EQ(target.GetData(), buffer) << length;
        EXPECT_EQ(target.GetDataType(), Raster::R8) << length;
    }
}

TEST(RasterSerialisation, HostileHeadersThrowWithoutAllocating)
{
    struct Case
    {
        const char* what;
        std::vector<int32_t> header;
    };
    const std::vector<Case> cases = {
        {"unknown type", {20, 1, 1, 1}},
        {"negative type", {-3, 1, 1, 1}},
        {"negative size", {Raster::R8, 4, -2, 1}},
        {"sizes whose product overflows", {Raster::RGBA32, INT_MAX, INT_MAX, INT_MAX}},
        {"gigabytes claimed by a short stream", {Raster::RGBAF, 1024, 1024, 1024}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = Ints({c.header[0], c.header[1], c.header[2], c.header[3]});
        bytes.resize(bytes.size() + 64, 0);
        Raster target;
        EXPECT_EQ(Thrown([&] { QeSerialisation::Read(StreamOf(bytes), target); }), kReadRaster)
            << c.what;
        EXPECT_EQ(target.GetData(), nullptr) << c.what;
    }
}

TEST(RasterSerialisation, OnlyWhatCanBeReadBackIsWritten)
{
    // A buffer shorter than its padded rows (an imported raster can be such).
    Raster tight = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(3, 2, 1));
    tight.SetData(std::make_shared<uint8_t[]>(18), 18);
    Raster unknown = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4, 1, 1));
    unknown.SetDataType(Raster::DataType(42));
    for (const Raster* r : {&tight, &unknown})
    {
        Qe::FileHandle file = Stream();
        EXPECT_EQ(Thrown([&] { QeSerialisation::Write(file, *r); }), kWriteRaster);
        EXPECT_EQ(file.GetSize(), 0u) << "nothing is written";
    }

    // Of a larger buffer only the padded rows go out.
    Raster wide = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4, 1, 1));
    std::shared_ptr<uint8_t[]> big = std::make_shared_for_overwrite<uint8_t[]>(12);
    std::memset(big.get(), 9, 12);
    wide.SetData(big, 12);
    Qe::FileHandle file = Stream();
    QeSerialisation::Write(file, wide);
    EXPECT_EQ(file.GetSize(), 20u);
}

TEST(RasterSerialisation, AFailedWriteThrowsItsText)
{
    Raster r = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 4, 1));
    // A fixed-size memory file takes the header but not the 32 voxel bytes.
    Qe::FileHandle roomForHeader(std::make_unique<Qe::MemoryFile>(nullptr, 20), "fixed");
    EXPECT_EQ(Thrown([&] { QeSerialisation::Write(roomForHeader, r); }), kWriteRaster);
    Qe::FileHandle roomForTwoInts(std::make_unique<Qe::MemoryFile>(nullptr, 8), "fixed");
    EXPECT_EQ(Thrown([&] { QeSerialisation::Write(roomForTwoInts, r); }),
              "IO Error. Failed on WriteInt in QeSerialisation.h line 78");
}
