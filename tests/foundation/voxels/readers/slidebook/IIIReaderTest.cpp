#include "foundation/voxels/readers/slidebook/IIIReader.h"
#include "platform/SlideBookLibrary.h"
#include "support/LogCapture.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>

namespace
{
struct Capture
{
    std::string name = "capture", comments, date;
    int columns = 4, rows = 3, planes = 2, timepoints = 1, channels = 1, positions = 1;
    float voxel[3] = {0.5f, 0.5f, 2.0f};
    std::vector<std::string> channelNames;
    std::vector<uint16_t> firstWindow, secondWindow;
    std::vector<float> contrast;
};

struct PlaneRead
{
    int capture, position, timepoint, plane, channel;
    bool operator==(const PlaneRead&) const = default;
};

// What the library would put at (x, y) of a plane.
uint16_t Value(int position, int timepoint, int plane, int channel, int x, int y)
{
    return uint16_t(position * 7 + timepoint * 1000 + plane * 100 + channel * 10000 + x + y * 3);
}

// A file of the fake library: captures as described, planes from Value.
struct FakeState
{
    std::vector<Capture> captures;
    std::vector<PlaneRead> reads;
    int failAtRead = -1; // index of the ReadImagePlaneBuf call that fails
    bool open = true;
    int closes = 0;
    int destroyed = 0;
    std::string openedPath;
    int openedFlags = -1;
};

class FakeFile : public Platform::SlideBookFile
{
public:
    explicit FakeFile(std::shared_ptr<FakeState> s) : m_s(std::move(s)) {}
    ~FakeFile() override { ++m_s->destroyed; }

    void Close() override
    {
        m_s->open = false;
        ++m_s->closes;
    }
    bool IsOpen() const override { return m_s->open; }
    int GetCaptureCount() const override { return int(m_s->captures.size()); }
    int GetPositionCount(int c) const override { return At(c).positions; }
    int GetColumnCount(int c) const override { return At(c).columns; }
    int GetRowCount(int c) const override { return At(c).rows; }
    int GetPlaneCount(int c) const override { return At(c).planes; }
    int GetTimepointCount(int c) const override { return At(c).timepoints; }
    int GetChannelCount(int c) const override { return At(c).channels; }
    void GetVoxelSize(int c, float& x, float& y, float& z) const override
    {
        x = At(c).voxel[0];
        y = At(c).voxel[1];
        z = At(c).voxel[2];
    }
    int GetChannelName(char* buffer, int size, int c, int channel) const override
    {
        return Text(At(c).channelNames.at(size_t(channel)), buffer, size);
    }
    uint16_t GetFirstWindowValue(int c, int channel) const override
    {
        return At(c).firstWindow.at(size_t(channel));
    }
    uint16_t GetSecondWindowValue(int c, int channel) const override
    {
        return At(c).secondWindow.at(size_t(channel));
    }
    float GetContrastValue(int c, int channel) const override
    {
        return At(c).contrast.at(size_t(channel));
    }
    int GetCaptureName(char* b, int s, int c) const override { return Text(At(c).name, b, s); }
    int GetCaptureComments(char* b, int s, int c) const override
    {
        return Text(At(c).comments, b, s);
    }
    int GetCaptureDate(char* b, int s, int c) const override { return Text(At(c).date, b, s); }
    bool ReadImagePlaneBuf(uint16_t* buffer, int c, int position, int timepoint, uint16_t plane,
                           int channel) override
    {
        if (int(m_s->reads.size()) == m_s->failAtRead)
        {
            return false;
        }
        m_s->reads.push_back({c, position, timepoint, plane, channel});
        const Capture& cap = At(c);
        for (int y = 0; y < cap.rows; ++y)
        {
            for (int x = 0; x < cap.columns; ++x)
            {
                buffer[y * cap.columns + x] = Value(position, timepoint, plane, channel, x, y);
            }
        }
        return true;
    }

private:
    const Capture& At(int c) const
    {
        if (!m_s->open)
        {
            throw std::logic_error("the file was used after it was closed");
        }
        return m_s->captures.at(size_t(c));
    }
    static int Text(const std::string& text, char* buffer, int size)
    {
        if (buffer)
        {
            std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), size_t(size)));
        }
        return int(text.size());
    }
    std::shared_ptr<FakeState> m_s;
};

class FakeLibrary : public Platform::SlideBookLibrary
{
public:
    std::shared_ptr<FakeState> next = std::make_shared<FakeState>();
    bool available = true;
    bool IsAvailable() const override { return available; }
    std::unique_ptr<Platform::SlideBookFile> NewSBReadFile(const std::string& path,
                                                           int flags) override
    {
        if (path.find("missing") != std::string::npos)
        {
            return nullptr;
        }
        next->openedPath = path;
        next->openedFlags = flags;
        return std::make_unique<FakeFile>(next);
    }
};

// Installs a fake library for the test's lifetime.
struct WithFakeLibrary
{
    std::shared_ptr<FakeLibrary> library = std::make_shared<FakeLibrary>();
    std::shared_ptr<Platform::SlideBookLibrary> previous = Platform::SetSlideBookLibrary(library);
    ~WithFakeLibrary() { Platform::SetSlideBookLibrary(previous); }
    FakeState& State() { return *library->next; }
};

uint16_t Voxel(const Raster& r, int x, int y, int z, int channel, int channels)
{
    const uint8_t* p = r.GetScanLinePtr(y, z, true) + (x * channels + channel) * 2;
    return uint16_t(p[0] | (p[1] << 8));
}
} // namespace

TEST(IIIReader, WithoutTheLibraryNothingOpens)
{
    VeTest::LogCapture log;
    DataProvider provider = Open3i("/data/cells.sld");
    ASSERT_TRUE(provider.Valid());
    EXPECT_TRUE(log.Contains("Cannot open SlideBook file \"/data/cells.sld\": the SlideBook "
                             "library is not available on this system."))
        << log.Text();
    EXPECT_EQ(provider.GetSize(), glm::ivec3(0, 0, 0));
    EXPECT_EQ(provider.GetFrameCount(), 0);
    EXPECT_EQ(provider.GetChannelsCount(), 0);
    EXPECT_EQ(provider.GetVolumeCount(), 0);
    EXPECT_TRUE(provider.GetVolumeInfo().empty());
    EXPECT_TRUE(provider.GetChannelNames().empty());
    EXPECT_EQ(provider.GetVoxelDimensions(), glm::vec3(0.0f));
    EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(provider.GetDefaultOpticalModel(), IReader::MIP);
    EXPECT_FALSE(provider.HasSupportOfArbitraryReads());
    log.Clear();
    EXPECT_FALSE(provider.ReadBlock({0, 0, 0}, {1, 1, 1}, 0).Valid());
    EXPECT_TRUE(log.Contains("no file is open"));
    provider.SetSelectedVolume(0);
    EXPECT_TRUE(log.Contains("capture 0 does not exist"));
    EXPECT_FALSE(Platform::IsSlideBookLibraryAvailable());
}

TEST(IIIReader, FilesTheLibraryCannotOpenAreReported)
{
    WithFakeLibrary fake;
    VeTest::LogCapture log;
    IIIReader reader;
    reader.OpenFile("missing.sld");
    EXPECT_TRUE(log.Contains("Cannot open SlideBook file \"missing.sld\"."));
    EXPECT_EQ(reader.GetVolumeCount(), 0);

    // An object that says it is not open counts as a failure too.
    fake.State().open = false;
    log.Clear();
    reader.OpenFile("closed.sld");
    EXPECT_TRUE(log.Contains("Cannot open SlideBook file \"closed.sld\"."));
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0, 0, 0));
}

TEST(IIIReader, ReadsWholePlanesOfAllChannels)
{
    WithFakeLibrary fake;
    Capture c;
    c.columns = 512;
    c.rows = 256;
    c.planes = 30;
    c.timepoints = 3;
    c.channels = 2;
    fake.State().captures = {c};
    DataProvider provider = Open3i("cells.sld");
    EXPECT_EQ(fake.State().openedPath, "cells.sld");
    EXPECT_EQ(fake.State().openedFlags, 0);
    EXPECT_EQ(provider.GetSize(), glm::ivec3(512, 256, 30));
    EXPECT_EQ(provider.GetFrameCount(), 3);
    EXPECT_EQ(provider.GetChannelsCount(), 2);
    EXPECT_EQ(provider.GetVoxelDimensions(), glm::vec3(0.5f, 0.5f, 2.0f));

    const Raster block = provider.ReadBlock({100, 100, 5}, {64, 64, 4}, 2);
    std::vector<PlaneRead> expected;
    for (int channel = 0; channel < 2; ++channel)
    {
        for (int z = 5; z < 9; ++z)
        {
            expected.push_back({0, 0, 2, z, channel});
        }
    }
    EXPECT_EQ(fake.State().reads, expected);
    ASSERT_EQ(block.GetDataType(), Raster::RG16);
    ASSERT_EQ(block.GetSize(), glm::ivec3(512, 256, 4));
    for (const glm::ivec3& p :
         {glm::ivec3(0, 0, 0), glm::ivec3(511, 255, 3), glm::ivec3(37, 201, 2)})
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_EQ(Voxel(block, p.x, p.y, p.z, channel, 2),
                      Value(0, 2, 5 + p.z, channel, p.x, p.y));
        }
    }
}

TEST(IIIReader, RowsOfOddWidthLandOnPaddedRasterRows)
{
    WithFakeLibrary fake;
    Capture c;
    c.columns = 5; // 10 bytes a row, 12 in the raster
    c.rows = 3;
    fake.State().captures = {c};
    IIIReader reader;
    reader.OpenFile("a.sld");
    const Raster r = reader.ReadBlock({0, 0, 1}, {5, 3, 1}, 0);
    ASSERT_EQ(r.GetDataType(), Raster::R16);
    for (int y = 0; y < 3; ++y)
    {
        for (int x = 0; x < 5; ++x)
        {
            EXPECT_EQ(Voxel(r, x, y, 0, 0, 1), Value(0, 0, 1, 0, x, y));
        }
    }
}

TEST(IIIReader, LaterPositionsOverwriteEarlierOnes)
{
    WithFakeLibrary fake;
    Capture c;
    c.positions = 3;
    fake.State().captures = {c};
    IIIReader reader;
    reader.OpenFile("a.sld");
    const Raster r = reader.ReadBlock({0, 0, 0}, {4, 3, 1}, 0);
    EXPECT_EQ(fake.State().reads.size(), 3u);
    EXPECT_EQ(Voxel(r, 2, 1, 0, 0, 1), Value(2, 0, 0, 0, 2, 1));
}

TEST(IIIReader, MoreThanFourChannelsAreReadButGiveNoRaster)
{
    WithFakeLibrary fake;
    Capture c;
    c.channels = 5;
    fake.State().captures = {c};
    IIIReader reader;
    reader.OpenFile("a.sld");
    EXPECT_EQ(reader.GetChannelsCount(), 5);
    VeTest::LogCapture log;
    EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {4, 3, 1}, 0).Valid());
    EXPECT_EQ(fake.State().reads.size(), 5u);
    EXPECT_TRUE(log.Contains("5 channels"));

    // No channels: nothing is read.
    fake.State().reads.clear();
    fake.State().captures[0].channels = 0;
    EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {4, 3, 1}, 0).Valid());
    EXPECT_TRUE(fake.State().reads.empty());
}

TEST(IIIReader, APlaneTheLibraryFailsEndsTheReadWithAnException)
{
    WithFakeLibrary fake;
    Capture c;
    c.channels = 2;
    fake.State().captures = {c};
    fake.State().failAtRead = 1;
    IIIReader reader;
    reader.OpenFile("a.sld");
    try
    {
        reader.ReadBlock({0, 0, 0}, {4, 3, 2}, 0);
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "ReadImagePlaneBuf unexpectedly failed.");
    }
}

TEST(IIIReader, PlanesOutsideTheLibrarysRangeAreRefused)
{
    WithFakeLibrary fake;
    fake.State().captures = {Capture()};
    IIIReader reader;
    reader.OpenFile("a.sld");
    VeTest::LogCapture log;
    EXPECT_FALSE(reader.ReadBlock({0, 0, 65535}, {4, 3, 2}, 0).Valid());
    EXPECT_FALSE(reader.ReadBlock({0, 0, -1}, {4, 3, 1}, 0).Valid());
    EXPECT_TRUE(fake.State().reads.empty());
    EXPECT_TRUE(log.Contains("plane indices run from 0 to 65535"));
    EXPECT_TRUE(reader.ReadBlock({0, 0, 65535}, {4, 3, 1}, 0).Valid());

    fake.State().captures[0].columns = -4;
    log.Clear();
    EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {4, 3, 1}, 0).Valid());
    EXPECT_TRUE(log.Contains("planes of -4 x 3 voxels"));
}

TEST(IIIReader, DescribesCapturesAndChannels)
{
    WithFakeLibrary fake;
    Capture a;
    a.name = "First";
    a.comments = "two channels";
    a.date = "2021-03-04";
    a.channels = 2;
    a.channelNames = {"DAPI", "FITC"};
    Capture b;
    b.name = "Second";
    b.columns = 1024;
    b.rows = 1024;
    b.planes = 57;
    b.channels = 3;
    b.channelNames = {"a", "", "c"};
    fake.State().captures = {a, b};
    IIIReader reader;
    reader.OpenFile("a.sld");
    EXPECT_EQ(reader.GetVolumeCount(), 2);
    const auto volumes = reader.GetVolumeInfo();
    ASSERT_EQ(volumes.size(), 2u);
    EXPECT_EQ(volumes[0].name, "First");
    EXPECT_EQ(volumes[0].comments, "two channels");
    EXPECT_EQ(volumes[0].date, "2021-03-04");
    EXPECT_EQ(volumes[0].channelCount, "2");
    EXPECT_EQ(volumes[0].dimensions, "4 x 3 x 2");
    EXPECT_EQ(volumes[1].channelCount, "3");
    EXPECT_EQ(volumes[1].dimensions, "1024 x 1024 x 57");
    EXPECT_EQ(volumes[1].comments, "");
    EXPECT_EQ(reader.GetChannelNames(), (std::vector<std::string>{"DAPI", "FITC"}));
}

TEST(IIIReader, SelectingACaptureBuildsWindowAndContrastTexts)
{
    WithFakeLibrary fake;
    Capture a;
    a.channels = 1;
    a.firstWindow = {0};
    a.secondWindow = {65535};
    a.contrast = {1.0f};
    Capture b;
    b.columns = 8;
    b.channels = 3;
    b.channelNames = {"r", "g", "b"};
    b.firstWindow = {0, 65535, 0};
    b.secondWindow = {65535, 65535, 0};
    b.contrast = {1.0f, 0.5f, 2.25f};
    fake.State().captures = {a, b};
    IIIReader reader;
    reader.OpenFile("a.sld");
    // Capture 0 with empty texts until one is selected.
    EXPECT_EQ(reader.GetWindowString(), "");
    EXPECT_EQ(reader.GetContrastString(), "");

    reader.SetSelectedVolume(0);
    EXPECT_EQ(reader.GetWindowString(), "-4.000000 0.000000");
    EXPECT_EQ(reader.GetContrastString(), "1.000000");

    reader.SetSelectedVolume(1);
    EXPECT_EQ(reader.GetWindowString(), "-4.000000 0.000000 0.000000 0.000000 -4.000000 -4.000000");
    EXPECT_EQ(reader.GetContrastString(), "1.000000 0.500000 2.250000");
    EXPECT_EQ(reader.GetSize(), glm::ivec3(8, 3, 2));
    EXPECT_EQ(reader.GetChannelNames(), (std::vector<std::string>{"r", "g", "b"}));

    // A capture that does not exist changes nothing.
    VeTest::LogCapture log;
    reader.SetSelectedVolume(2);
    reader.SetSelectedVolume(-1);
    EXPECT_TRUE(log.Contains("capture 2 does not exist (the file has 2)"));
    EXPECT_EQ(reader.GetSize(), glm::ivec3(8, 3, 2));
    EXPECT_EQ(reader.GetContrastString(), "1.000000 0.500000 2.250000");
}

TEST(IIIReader, CopiesShareTheFileAndTheLastOneClosesIt)
{
    WithFakeLibrary fake;
    fake.State().captures = {Capture()};
    std::shared_ptr<FakeState> state = fake.library->next;
    {
        IIIReader original;
        original.OpenFile("a.sld");
        {
            IIIReader copy(original);
            IIIReader assigned;
            assigned = original;
            EXPECT_EQ(assigned.GetSize(), original.GetSize());
        }
        // The copies are gone; the original still reads.
        EXPECT_EQ(state->closes, 0);
        EXPECT_TRUE(original.ReadBlock({0, 0, 0}, {4, 3, 1}, 0).Valid());

        // Opening another file lets go of this one.
        fake.library->next = std::make_shared<FakeState>();
        fake.library->next->captures = {Capture()};
        original.OpenFile("b.sld");
        EXPECT_EQ(state->closes, 1);
        EXPECT_EQ(state->destroyed, 1);
    }
    EXPECT_EQ(fake.library->next->closes, 1);
    EXPECT_EQ(fake.library->next->destroyed, 1);
}

TEST(IIIReader, CopiesKeepTheSelectionAndIncludedChannels)
{
    WithFakeLibrary fake;
    Capture a, b;
    b.columns = 9;
    b.channels = 1;
    b.firstWindow = {0};
    b.secondWindow = {0};
    b.contrast = {3.0f};
    fake.State().captures = {a, b};
    IIIReader reader;
    reader.OpenFile("a.sld");
    reader.SetSelectedVolume(1);
    reader.SetIncludedChannels({0});
    const IIIReader copy(reader);
    EXPECT_EQ(copy.GetSize().x, 9);
    EXPECT_EQ(copy.GetContrastString(), "3.000000");
    EXPECT_EQ(copy.GetIncludedChannels(), std::vector<int>{0});
}
