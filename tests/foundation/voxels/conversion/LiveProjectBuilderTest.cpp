#include "foundation/voxels/conversion/LiveProjectBuilder.h"
#include "projectfileio/ProjectIO.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "taskmanager/TaskManager.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <tiffio.h>

namespace fs = std::filesystem;
using ProjectIO::Project;

namespace
{
// The voxel of file `file` at (x, y, z): every file and position differs.
uint8_t Value(int file, int x, int y, int z)
{
    return uint8_t((file * 37 + x + 5 * y + 11 * z) & 0xFF);
}

// One 8-bit (or 16-bit) multi-page TIFF file, a page per z-plane.
void WriteTiff(const fs::path& path, int file, glm::ivec3 size, int bits = 8)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    std::vector<uint8_t> row(size_t(size.x) * size_t(bits / 8));
    for (int z = 0; z < size.z; ++z)
    {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.x));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.y));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(size.y));
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(z), uint16_t(size.z));
        for (int y = 0; y < size.y; ++y)
        {
            for (int x = 0; x < size.x; ++x)
            {
                row[size_t(x) * size_t(bits / 8)] = Value(file, x, y, z);
            }
            TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
}

struct Live
{
    VeTest::TempDir dir;
    fs::path folder;
    Project project;

    // A new project without data whose store names the live folder.
    explicit Live(int filesPerImage)
    {
        folder = dir / "acquisition";
        fs::create_directories(folder);
        {
            Project created = ProjectIO::CreateProject(dir.Path(), "live", false);
            ProjectIO::DBAccessor db = created.GetDBAccessor();
            db.SetValue<std::string>("liveDirectory", folder.string());
            db.PutRaw("liveFilesPerImage",
                      std::string(reinterpret_cast<const char*>(&filesPerImage), 4));
        }
        project = ProjectIO::OpenProject(dir / "live" / "live.veg");
    }

    // Waits for the builder's queued work (bounded), then runs the main-thread jobs.
    static void Settle(LiveProjectBuilder& builder)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (builder.IsBusy() && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::yield();
        }
        ASSERT_FALSE(builder.IsBusy());
        TaskManager::GetInstance().RunMainThreadTasks();
    }
};

// Voxel (x, y, z) channel c of a frame of a one-block project.
uint8_t At(Project& project, int frame, int x, int y, int z, int c = 0)
{
    const Raster block = project.GetBlockSynchronous(frame, 0, {}, false);
    EXPECT_TRUE(block.Valid());
    if (!block.Valid())
        return 0;
    const glm::ivec3 size = block.GetSize();
    const uint64_t b = block.GetBytesPerVoxel();
    const uint64_t row = (uint64_t(size.x) * b + 3) & ~uint64_t(3);
    return block.GetData()[(uint64_t(z) * uint64_t(size.y) + uint64_t(y)) * row + uint64_t(x) * b +
                           uint64_t(c)];
}
} // namespace

// The first complete group of an empty project is converted with its channels combined
// and gives the project its header; a file without its partner waits.
TEST(LiveProjectBuilder, FirstGroupMakesTheHeader)
{
    Live live(2);
    const glm::ivec3 size(20, 12, 3);
    WriteTiff(live.folder / "a.tif", 0, size);
    WriteTiff(live.folder / "b.tif", 1, size);
    WriteTiff(live.folder / "c.tif", 2, size);
    LiveProjectBuilder builder(live.project, nullptr);
    EXPECT_EQ(builder.GetLastFrameSeconds(), -1.0f);
    const auto before = std::chrono::steady_clock::now();
    builder.Update();
    Live::Settle(builder);
    const float waited =
        std::chrono::duration<float>(std::chrono::steady_clock::now() - before).count();
    // The frame's own duration, within the time the test waited for it.
    EXPECT_LE(builder.GetLastFrameSeconds(), waited);
    EXPECT_EQ(live.project.GetFrameCount(), 1);
    EXPECT_EQ(live.project.GetChannelCount(), ProjectIO::TwoChannels);
    EXPECT_EQ(live.project.GetDataType(), ProjectIO::UINT8);
    EXPECT_EQ(live.project.GetBlockSize(), glm::ivec3(20, 12, 4));
    EXPECT_EQ(live.project.GetPyramidHeight(), 0);
    EXPECT_GE(builder.GetLastFrameSeconds(), 0.0f);
    EXPECT_EQ(At(live.project, 0, 7, 5, 2, 0), Value(0, 7, 5, 2));
    EXPECT_EQ(At(live.project, 0, 7, 5, 2, 1), Value(1, 7, 5, 2));
    builder.Update(); // c.tif has no partner yet
    Live::Settle(builder);
    EXPECT_EQ(live.project.GetFrameCount(), 1);
    EXPECT_EQ(builder.GetDroppedFramesCount(), 0);

    // The header and the frame are on disk: the project opens as it was.
    const fs::path path = live.project.GetPathToVegFile();
    live.project.Close();
    builder = LiveProjectBuilder(Project(), nullptr);
    Project reopened = ProjectIO::OpenProject(path);
    EXPECT_EQ(reopened.GetFrameCount(), 1);
    EXPECT_EQ(reopened.GetChannelCount(), ProjectIO::TwoChannels);
    EXPECT_EQ(At(reopened, 0, 19, 11, 2, 1), Value(1, 19, 11, 2));
}

// Complete time points that arrived in between are appended as repeats of the one
// before them; the newest is converted. Only TIFF names count.
TEST(LiveProjectBuilder, TimePointsInBetweenAreDropped)
{
    Live live(1);
    const glm::ivec3 size(8, 8, 2);
    LiveProjectBuilder builder(live.project, nullptr);
    const char* names[] = {"f0.tif", "f1.TIF", "f2.Tiff"};
    for (int i = 0; i < 3; ++i)
    {
        WriteTiff(live.folder / names[i], i, size);
        builder.Update();
        Live::Settle(builder);
        ASSERT_EQ(live.project.GetFrameCount(), i + 1);
    }
    std::ofstream(live.folder / "notes.txt") << "not an image";
    WriteTiff(live.folder / "f.tif.bak", 99, size);
    for (int i = 3; i < 7; ++i)
    {
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        WriteTiff(live.folder / ("f" + std::to_string(i) + ".tif"), i, size);
#pragma GCC diagnostic pop
    }
    builder.Update();
    Live::Settle(builder);
    EXPECT_EQ(live.project.GetFrameCount(), 7);
    EXPECT_EQ(builder.GetDroppedFramesCount(), 3);
    for (int frame = 3; frame <= 5; ++frame)
    {
        EXPECT_EQ(At(live.project, frame, 3, 4, 1), Value(2, 3, 4, 1)) << frame;
    }
    EXPECT_EQ(At(live.project, 6, 3, 4, 1), Value(6, 3, 4, 1));
    EXPECT_EQ(At(live.project, 1, 3, 4, 1), Value(1, 3, 4, 1));

    const fs::path path = live.project.GetPathToVegFile();
    live.project.Close();
    builder = LiveProjectBuilder(Project(), nullptr);
    Project reopened = ProjectIO::OpenProject(path);
    ASSERT_EQ(reopened.GetFrameCount(), 7);
    EXPECT_EQ(At(reopened, 4, 3, 4, 1), Value(2, 3, 4, 1));
    EXPECT_EQ(At(reopened, 6, 0, 0, 0), Value(6, 0, 0, 0));
}

// A file still being written waits; one that cannot be used is reported once and left
// out, and the acquisition goes on with the files after it.
TEST(LiveProjectBuilder, FilesBeingWrittenWaitAndBrokenOnesAreLeftOut)
{
    Live live(1);
    VeTest::LogCapture log;
    const glm::ivec3 size(8, 8, 2);
    LiveProjectBuilder builder(live.project, nullptr);
    WriteTiff(live.folder / "t0.tif", 0, size);
    builder.Update();
    Live::Settle(builder);
    ASSERT_EQ(live.project.GetFrameCount(), 1);

    {
        // The instrument still writes t1.tif.
        WriteTiff(live.folder / "t1.tif", 1, size);
        std::ofstream writing(live.folder / "t1.tif", std::ios::binary | std::ios::app);
        builder.Update();
        Live::Settle(builder);
        EXPECT_EQ(live.project.GetFrameCount(), 1);
    }
    builder.Update();
    Live::Settle(builder);
    EXPECT_EQ(live.project.GetFrameCount(), 2);

    // Cut short, not a TIFF at all, and of another type than the project.
    WriteTiff(live.folder / "t2.tif", 2, size);
    fs::resize_file(live.folder / "t2.tif", 60); // the header and part of the first plane
    builder.Update();
    Live::Settle(builder);
    EXPECT_TRUE(log.Contains("The live time point of")) << log.Text();
    EXPECT_TRUE(log.Contains("t2.tif"));
    EXPECT_EQ(live.project.GetFrameCount(), 2);
    log.Clear();
    std::ofstream(live.folder / "t3.tif") << "garbage, no TIFF";
    builder.Update();
    Live::Settle(builder);
    EXPECT_TRUE(log.Contains("t3.tif is not a readable TIFF file")) << log.Text();
    log.Clear();
    WriteTiff(live.folder / "t4.tif", 4, size, 16);
    builder.Update();
    Live::Settle(builder);
    EXPECT_TRUE(log.Contains("is not the project's")) << log.Text();
    EXPECT_EQ(live.project.GetFrameCount(), 2);

    // The next good file is converted as the next time point; the broken ones are
    // not tried again.
    log.Clear();
    WriteTiff(live.folder / "t5.tif", 5, size);
    builder.Update();
    Live::Settle(builder);
    EXPECT_EQ(live.project.GetFrameCount(), 3);
    EXPECT_EQ(At(live.project, 2, 1, 2, 1), Value(5, 1, 2, 1));
    builder.Update();
    Live::Settle(builder);
    EXPECT_FALSE(log.Contains("The live time point of"));
    EXPECT_EQ(builder.GetDroppedFramesCount(), 0);
}

// Pushed frames: listed channels are placed into the project's channels, the others
// stay 0; the buffer is consumed before the conversion ends.
TEST(LiveProjectBuilder, PushedFramesFillTheirChannels)
{
    Live live(2);
    const glm::ivec3 size(200, 100, 10);
    WriteTiff(live.folder / "a.tif", 0, size);
    WriteTiff(live.folder / "b.tif", 1, size);
    LiveProjectBuilder builder(live.project, nullptr);
    builder.Update();
    Live::Settle(builder);
    ASSERT_EQ(live.project.GetChannelCount(), ProjectIO::TwoChannels);

    std::vector<uint8_t> single(size_t(size.x) * size.y * size.z);
    for (size_t i = 0; i < single.size(); ++i)
    {
        single[i] = uint8_t(200 + i % 50);
    }
    LiveProjectBuilder::DataFrame frame;
    frame.data = single.data();
    frame.dataSize = size;
    frame.timepointIndex = 0;
    frame.channels = {1};
    bool consumed = true;
    builder.AddDataFrame(frame, &consumed);
    Live::Settle(builder);
    EXPECT_TRUE(consumed);
    const auto index = [&](int x, int y, int z) { return size_t((z * size.y + y) * size.x + x); };
    EXPECT_EQ(At(live.project, 0, 7, 5, 2, 1), single[index(7, 5, 2)]);
    EXPECT_EQ(At(live.project, 0, 199, 99, 9, 1), single[index(199, 99, 9)]);
    EXPECT_EQ(At(live.project, 0, 7, 5, 2, 0), 0);

    // Every channel listed: the buffer is the raster's own layout, copied in one piece
    // whatever the order of the list.
    std::vector<uint8_t> both(size_t(size.x) * 2 * size.y * size.z);
    for (size_t i = 0; i < both.size(); ++i)
    {
        both[i] = uint8_t(i % 251);
    }
    frame.data = both.data();
    frame.channels = {1, 0};
    builder.AddDataFrame(frame, &consumed);
    Live::Settle(builder);
    EXPECT_TRUE(consumed);
    EXPECT_EQ(At(live.project, 0, 3, 2, 1, 0), both[(size_t(1) * size.y + 2) * 400 + 6]);
    EXPECT_EQ(At(live.project, 0, 3, 2, 1, 1), both[(size_t(1) * size.y + 2) * 400 + 7]);

    // A frame without voxels is reported, and consumed.
    VeTest::LogCapture log;
    frame.data = nullptr;
    consumed = false;
    builder.AddDataFrame(frame, &consumed);
    Live::Settle(builder);
    EXPECT_TRUE(consumed);
    EXPECT_TRUE(log.Contains("The pushed frame of time point 0 is left out"));
}

// The hosts' form copies the voxels during the call, so the caller's buffer may go at
// once; a buffer shorter than the frame's layout, or a project without data, is refused
// before anything is queued.
TEST(LiveProjectBuilder, CopiedFramesOutliveTheCallersBuffer)
{
    VeTest::LogCapture log;
    Live empty(1);
    LiveProjectBuilder nothing(empty.project, nullptr);
    std::vector<uint8_t> some(64, 1);
    LiveProjectBuilder::DataFrame frame;
    frame.data = some.data();
    frame.dataSize = glm::ivec3(4, 4, 4);
    frame.channels = {0};
    EXPECT_FALSE(nothing.AddDataFrameCopy(frame, some.size()));
    EXPECT_TRUE(log.Contains("refused: the project holds no converted data yet")) << log.Text();
    EXPECT_FALSE(nothing.IsBusy());

    Live live(2);
    const glm::ivec3 size(30, 20, 4); // rows of 60 bytes: padded to 60 in the raster
    WriteTiff(live.folder / "a.tif", 0, size);
    WriteTiff(live.folder / "b.tif", 1, size);
    LiveProjectBuilder builder(live.project, nullptr);
    builder.Update();
    Live::Settle(builder);

    // Channel 0 alone, tightly packed: 30 x 20 x 4 bytes.
    frame.dataSize = size;
    frame.channels = {0};
    auto single = std::make_unique<std::vector<uint8_t>>(size_t(size.x) * size.y * size.z);
    for (size_t i = 0; i < single->size(); ++i)
    {
        (*single)[i] = uint8_t(3 + i % 97);
    }
    frame.data = single->data();
    log.Clear();
    EXPECT_FALSE(builder.AddDataFrameCopy(frame, single->size() - 1));
    EXPECT_TRUE(log.Contains("take 2400 bytes, but 2399 were given")) << log.Text();
    LiveProjectBuilder::DataFrame huge = frame;
    huge.dataSize = glm::ivec3(1 << 30);
    EXPECT_FALSE(builder.AddDataFrameCopy(huge, single->size()));
    EXPECT_TRUE(log.Contains("are more than a frame holds")) << log.Text();
    ASSERT_TRUE(builder.AddDataFrameCopy(frame, single->size()));
    const uint8_t expected = (*single)[(size_t(2) * size.y + 5) * size.x + 7];
    single.reset(); // the caller's buffer is gone before the frame is converted
    Live::Settle(builder);
    EXPECT_EQ(At(live.project, 0, 7, 5, 2, 0), expected);
    EXPECT_EQ(At(live.project, 0, 7, 5, 2, 1), 0); // not listed

    // Both channels, tightly packed as well: the copy pads the rows the raster needs.
    std::vector<uint8_t> both(size_t(size.x) * 2 * size.y * size.z, 200);
    frame.data = both.data();
    frame.channels = {0, 1};
    EXPECT_FALSE(builder.AddDataFrameCopy(frame, both.size() - 1));
    ASSERT_TRUE(builder.AddDataFrameCopy(frame, both.size()));
    Live::Settle(builder);
    EXPECT_EQ(At(live.project, 0, 29, 19, 3, 1), 200);
}
