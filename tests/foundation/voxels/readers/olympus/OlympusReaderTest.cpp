// The Olympus reader driven through a scripted stand-in for the Olympus library.
#include "foundation/voxels/readers/olympus/OlympusReader.h"
#include "foundation/voxels/readers/olympus/OpenOlympus.h"
#include "platform/OlympusLibrary.h"
#include "support/LogCapture.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace
{
using Platform::OlympusAxisKind;
using Platform::OlympusSampleType;

// The sample at (x, y) of channel c at the given axis indices.
uint32_t Sample(int64_t x, int64_t y, int c, const std::vector<int64_t>& at)
{
    uint32_t v = uint32_t(x * 3 + y * 37 + c * 101);
    for (size_t i = 0; i < at.size(); ++i)
        v += uint32_t(at[i]) * uint32_t(1000 * (i + 1));
    return v;
}

struct Script
{
    Platform::OlympusLayout layout;
    bool layoutFails = false;
    bool readFails = false;
    // Channel whose reads fail (-1: none).
    int failingChannel = -1;
};

struct Counters
{
    std::atomic<int> open{0};
    std::atomic<int> inCall{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> outsideImage{false};
};

class FakeFile : public Platform::OlympusImageFile
{
public:
    FakeFile(Script script, std::shared_ptr<Counters> counters)
        : m_script(std::move(script)), m_counters(std::move(counters))
    {
        ++m_counters->open;
    }
    ~FakeFile() override { --m_counters->open; }

    Ve::Result<Platform::OlympusLayout> GetLayout() override
    {
        if (m_script.layoutFails)
        {
            return Ve::Status::Error("the image has no area");
        }
        return m_script.layout;
    }

    Ve::Status ReadRect(int channel, const std::vector<int64_t>& at, int64_t x0, int64_t y0,
                        int64_t width, int64_t height, void* buffer, size_t bufferBytes) override
    {
        if (m_counters->inCall.fetch_add(1) != 0)
            m_counters->overlapped = true;
        std::this_thread::yield();
        const Platform::OlympusLayout& l = m_script.layout;
        const size_t bytes = Platform::OlympusSampleBytes(l.sampleType);
        bool ok = !m_script.readFails && channel != m_script.failingChannel;
        if (x0 < 0 || y0 < 0 || x0 + width > l.width || y0 + height > l.height ||
            size_t(width * height) * bytes > bufferBytes || at.size() != l.axes.size())
        {
            m_counters->outsideImage = true;
            ok = false;
        }
        if (ok)
        {
            for (int64_t y = 0; y < height; ++y)
                for (int64_t x = 0; x < width; ++x)
                {
                    const uint32_t v = Sample(x0 + x, y0 + y, channel, at);
                    std::memcpy(static_cast<uint8_t*>(buffer) + size_t(y * width + x) * bytes, &v,
                                bytes);
                }
        }
        m_counters->inCall.fetch_sub(1);
        return ok ? Ve::Status::Ok() : Ve::Status::Error("the area could not be read");
    }

private:
    Script m_script;
    std::shared_ptr<Counters> m_counters;
};

class FakeLibrary : public Platform::OlympusLibrary
{
public:
    std::map<std::string, Script> files;
    std::shared_ptr<Counters> counters = std::make_shared<Counters>();

    Ve::Result<std::unique_ptr<Platform::OlympusImageFile>> Open(const std::string& path) override
    {
        auto it = files.find(path);
        if (it == files.end())
        {
            return Ve::Status::Error("file not found");
        }
        return std::unique_ptr<Platform::OlympusImageFile>(
            std::make_unique<FakeFile>(it->second, counters));
    }
};

Script MakeScript(int64_t w, int64_t h, OlympusSampleType type, int channels,
                  std::vector<Platform::OlympusAxis> axes)
{
    Script s;
    s.layout.width = w;
    s.layout.height = h;
    s.layout.sampleType = type;
    s.layout.axes = std::move(axes);
    for (int c = 0; c < channels; ++c)
        s.layout.channelNames.push_back("Ch" + std::to_string(c + 1));
    return s;
}

template <typename T> T VoxelAt(const Raster& r, int x, int y, int z, int c, int channels)
{
    T v;
    std::memcpy(&v, r.GetScanLinePtr(y, z, true) + (size_t(x) * channels + c) * sizeof(T),
                sizeof(T));
    return v;
}

class OlympusReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { m_previous = Platform::SetOlympusLibrary(m_library); }
    void TearDown() override { Platform::SetOlympusLibrary(m_previous); }

    std::shared_ptr<FakeLibrary> m_library = std::make_shared<FakeLibrary>();
    std::shared_ptr<Platform::OlympusLibrary> m_previous;
};

// Lambda, z, time: the wavelength axis is read at index 0.
Script ThreeAxes(OlympusSampleType type = OlympusSampleType::UInt16, int channels = 3)
{
    return MakeScript(6, 5, type, channels,
                      {{OlympusAxisKind::Other, "LAMBDA", 2},
                       {OlympusAxisKind::ZStack, "ZSTACK", 4},
                       {OlympusAxisKind::TimeLapse, "TIMELAPSE", 3}});
}
} // namespace

TEST(OlympusReaderDefault, WithoutTheLibraryTheProviderHoldsAnEmptyReader)
{
    VeTest::LogCapture log;
    DataProvider provider = OpenOlympus("/data/cells.oir");
    ASSERT_TRUE(provider.Valid());
    EXPECT_TRUE(log.Contains("Failed to open Olympus file /data/cells.oir"));
    EXPECT_TRUE(log.Contains("not available on this platform"));
    EXPECT_EQ(provider.GetSize(), glm::ivec3(0, 0, 0));
    EXPECT_EQ(provider.GetFrameCount(), 0);
    EXPECT_EQ(int(provider.GetChannelsCount()), 0);
    EXPECT_TRUE(provider.GetChannelNames().empty());
    EXPECT_TRUE(provider.HasSupportOfArbitraryReads());
    EXPECT_FALSE(provider.ReadBlock({0, 0, 0}, {4, 4, 1}, 0).Valid());
}

TEST_F(OlympusReaderTest, AxesGivePlanesAndFramesAndChannelsTheirNames)
{
    m_library->files["a.vsi"] = ThreeAxes();
    m_library->files["a.vsi"].layout.channelNames[1].clear(); // unnamed in the file
    DataProvider provider = OpenOlympus("a.vsi");
    EXPECT_EQ(provider.GetSize(), glm::ivec3(6, 5, 4));
    EXPECT_EQ(provider.GetFrameCount(), 3);
    EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(provider.GetChannelsCount(), ProjectIO::ThreeChannels);
    EXPECT_EQ(provider.GetChannelNames(), (std::vector<std::string>{"Ch1", "Channel 2", "Ch3"}));
    EXPECT_EQ(provider.GetVoxelDimensions(), glm::vec3(1, 1, 1));

    const Raster r = provider.ReadBlock({1, 2, 1}, {4, 3, 2}, 2);
    ASSERT_TRUE(r.Valid());
    ASSERT_EQ(r.GetDataType(), Raster::RGB16);
    ASSERT_EQ(r.GetSize(), glm::ivec3(4, 3, 2));
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(VoxelAt<uint16_t>(r, x, y, z, c, 3),
                              uint16_t(Sample(x + 1, y + 2, c, {0, z + 1, 2})))
                        << x << "," << y << "," << z << "," << c;
}

TEST_F(OlympusReaderTest, NoAxesIsOnePlaneOfOneFrame)
{
    m_library->files["a.oir"] = MakeScript(3, 2, OlympusSampleType::UInt8, 1, {});
    OlympusReader reader;
    reader.OpenFile("a.oir");
    EXPECT_EQ(reader.GetSize(), glm::ivec3(3, 2, 1));
    EXPECT_EQ(reader.GetFrameCount(), 1);
    const Raster r = reader.ReadBlock({0, 0, 0}, {3, 2, 1}, 0);
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(VoxelAt<uint8_t>(r, 2, 1, 0, 0, 1), uint8_t(Sample(2, 1, 0, {})));
}

TEST_F(OlympusReaderTest, SampleTypesKeepTheirValues)
{
    const struct
    {
        OlympusSampleType type;
        ProjectIO::DataType dataType;
        Raster::DataType raster;
    } cases[] = {
        {OlympusSampleType::UInt8, ProjectIO::UINT8, Raster::RG8},
        {OlympusSampleType::UInt16, ProjectIO::UINT16, Raster::RG16},
        {OlympusSampleType::UInt32, ProjectIO::UINT32, Raster::RG32},
        {OlympusSampleType::Float32, ProjectIO::FLOAT, Raster::RGF},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.type));
        m_library->files["t.oir"] = MakeScript(5, 3, c.type, 2, {});
        OlympusReader reader;
        reader.OpenFile("t.oir");
        EXPECT_EQ(reader.GetDataType(), c.dataType);
        const Raster r = reader.ReadBlock({0, 0, 0}, {5, 3, 1}, 0);
        ASSERT_EQ(r.GetDataType(), c.raster);
        for (int ch = 0; ch < 2; ++ch)
        {
            const uint32_t v = Sample(4, 2, ch, {});
            uint32_t got = 0;
            std::memcpy(&got,
                        r.GetScanLinePtr(2, 0, true) +
                            (4 * 2 + ch) * Platform::OlympusSampleBytes(c.type),
                        Platform::OlympusSampleBytes(c.type));
            uint32_t mask = Platform::OlympusSampleBytes(c.type) == 4
                                ? 0xFFFFFFFFu
                                : (1u << (8 * Platform::OlympusSampleBytes(c.type))) - 1;
            EXPECT_EQ(got, v & mask);
        }
    }
}

TEST_F(OlympusReaderTest, BoxesReachingBeyondTheImageReadZerosThere)
{
    m_library->files["a.oir"] = ThreeAxes(OlympusSampleType::UInt8, 1);
    OlympusReader reader;
    reader.OpenFile("a.oir");
    const Raster r = reader.ReadBlock({-2, 3, 3}, {10, 4, 3}, 0);
    ASSERT_TRUE(r.Valid());
    ASSERT_EQ(r.GetSize(), glm::ivec3(10, 4, 3));
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 10; ++x)
            {
                const int ix = x - 2, iy = y + 3, iz = z + 3;
                const bool inside = ix >= 0 && ix < 6 && iy < 5 && iz < 4;
                const uint8_t expected = inside ? uint8_t(Sample(ix, iy, 0, {0, iz, 0})) : 0;
                ASSERT_EQ(VoxelAt<uint8_t>(r, x, y, z, 0, 1), expected)
                    << x << "," << y << "," << z;
            }
    // Entirely outside, and empty boxes.
    const Raster outside = reader.ReadBlock({100, 0, 0}, {4, 4, 2}, 0);
    ASSERT_TRUE(outside.Valid());
    EXPECT_EQ(outside.GetSize(), glm::ivec3(4, 4, 2));
    EXPECT_EQ(reader.ReadBlock({0, 0, 0}, {0, 4, 1}, 0).GetSize(), glm::ivec3(0, 4, 1));
    EXPECT_FALSE(m_library->counters->outsideImage.load());
}

TEST_F(OlympusReaderTest, IncludedChannelsChooseAndOrderTheChannels)
{
    m_library->files["a.oir"] = MakeScript(4, 2, OlympusSampleType::UInt16, 6, {});
    VeTest::LogCapture log;
    OlympusReader reader;
    reader.SetIncludedChannels({5, 1}); // before opening: applied on open
    reader.OpenFile("a.oir");
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::TwoChannels);
    EXPECT_EQ(reader.GetChannelNames(), (std::vector<std::string>{"Ch6", "Ch2"}));
    Raster r = reader.ReadBlock({0, 0, 0}, {4, 2, 1}, 0);
    EXPECT_EQ(VoxelAt<uint16_t>(r, 3, 1, 0, 0, 2), uint16_t(Sample(3, 1, 5, {})));
    EXPECT_EQ(VoxelAt<uint16_t>(r, 3, 1, 0, 1, 2), uint16_t(Sample(3, 1, 1, {})));

    reader.SetIncludedChannels({0, 9, -1, 1, 2, 3, 4});
    EXPECT_EQ(reader.GetIncludedChannels(), (std::vector<int>{0, 9, -1, 1, 2, 3, 4}));
    EXPECT_EQ(reader.GetChannelNames(), (std::vector<std::string>{"Ch1", "Ch2", "Ch3", "Ch4"}));
    EXPECT_TRUE(log.Contains("has no channel 9"));
    EXPECT_TRUE(log.Contains("has no channel -1"));
    EXPECT_TRUE(log.Contains("channel 4 of a.oir is left out"));

    reader.SetIncludedChannels({42});
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::FourChannels) << "left empty: the first four";
    reader.SetIncludedChannels({});
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::FourChannels);
    r = reader.ReadBlock({0, 0, 0}, {4, 2, 1}, 0);
    EXPECT_EQ(r.GetDataType(), Raster::RGBA16);
}

TEST_F(OlympusReaderTest, CopiesShareTheFileAndKeepTheirOwnSelection)
{
    m_library->files["a.oir"] = MakeScript(4, 2, OlympusSampleType::UInt8, 3, {});
    OlympusReader original;
    original.OpenFile("a.oir");
    original.SetIncludedChannels({2});
    OlympusReader copy(original);
    EXPECT_EQ(copy.GetIncludedChannels(), std::vector<int>{2});
    EXPECT_EQ(copy.GetChannelNames(), std::vector<std::string>{"Ch3"});
    copy.SetIncludedChannels({0, 1});
    EXPECT_EQ(original.GetChannelsCount(), ProjectIO::SingleChannel);
    EXPECT_EQ(copy.GetChannelsCount(), ProjectIO::TwoChannels);

    OlympusReader assigned;
    assigned = copy;
    EXPECT_EQ(assigned.GetChannelNames(), (std::vector<std::string>{"Ch1", "Ch2"}));
    EXPECT_EQ(m_library->counters->open.load(), 1);
    original = OlympusReader(); // the others keep the file open
    EXPECT_TRUE(assigned.ReadBlock({0, 0, 0}, {4, 2, 1}, 0).Valid());
    copy = OlympusReader();
    assigned = OlympusReader();
    EXPECT_EQ(m_library->counters->open.load(), 0);
}

TEST_F(OlympusReaderTest, UnusableFilesLeaveAnEmptyReaderWithAReason)
{
    struct Case
    {
        const char* name;
        Script script;
        const char* reason;
    };
    Script layoutFails = ThreeAxes();
    layoutFails.layoutFails = true;
    Script badType = ThreeAxes();
    badType.layout.sampleType = OlympusSampleType(77);
    const Case cases[] = {
        {"layout fails", layoutFails, "the layout cannot be read: the image has no area"},
        {"zero width", MakeScript(0, 5, OlympusSampleType::UInt8, 1, {}), "image size 0 x 5"},
        {"negative height", MakeScript(5, -1, OlympusSampleType::UInt8, 1, {}), "5 x -1"},
        {"huge width", MakeScript(int64_t(1) << 40, 5, OlympusSampleType::UInt8, 1, {}),
         "implausible image size"},
        {"no channels", MakeScript(5, 5, OlympusSampleType::UInt8, 0, {}), "channel count 0"},
        {"absurd channels", MakeScript(5, 5, OlympusSampleType::UInt8, 5000, {}),
         "channel count 5000"},
        {"unknown sample type", badType, "unsupported sample type 77"},
        {"empty axis",
         MakeScript(5, 5, OlympusSampleType::UInt8, 1, {{OlympusAxisKind::ZStack, "ZSTACK", 0}}),
         "axis 0 (\"ZSTACK\") has 0 entries"},
        {"huge axis",
         MakeScript(5, 5, OlympusSampleType::UInt8, 1,
                    {{OlympusAxisKind::TimeLapse, "TIMELAPSE", int64_t(1) << 33}}),
         "entries"},
        {"too many axes",
         MakeScript(5, 5, OlympusSampleType::UInt8, 1,
                    std::vector<Platform::OlympusAxis>(100, {OlympusAxisKind::Other, "X", 1})),
         "axis count 100"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_library->files["bad.oir"] = c.script;
        VeTest::LogCapture log;
        OlympusReader reader;
        reader.OpenFile("bad.oir");
        EXPECT_TRUE(log.Contains("Failed to open Olympus file bad.oir")) << log.Text();
        EXPECT_TRUE(log.Contains(c.reason)) << log.Text();
        EXPECT_EQ(reader.GetSize(), glm::ivec3(0, 0, 0));
        EXPECT_EQ(reader.GetFrameCount(), 0);
        EXPECT_EQ(int(reader.GetChannelsCount()), 0);
        EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {5, 5, 1}, 0).Valid());
        EXPECT_EQ(m_library->counters->open.load(), 0) << "the file is closed again";
    }
}

TEST_F(OlympusReaderTest, OpeningAnotherFileReplacesTheFirst)
{
    m_library->files["a.oir"] = ThreeAxes();
    OlympusReader reader;
    reader.OpenFile("a.oir");
    VeTest::LogCapture log;
    reader.OpenFile("missing.oir");
    EXPECT_TRUE(log.Contains("Failed to open Olympus file missing.oir: file not found"));
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0, 0, 0));
    EXPECT_EQ(m_library->counters->open.load(), 0);
}

TEST_F(OlympusReaderTest, FailedReadsAndBadRequestsAreLogged)
{
    Script s = ThreeAxes(OlympusSampleType::UInt8, 2);
    s.failingChannel = 1;
    m_library->files["a.oir"] = s;
    OlympusReader reader;
    reader.OpenFile("a.oir");
    VeTest::LogCapture log;
    const Raster r = reader.ReadBlock({0, 0, 0}, {6, 5, 2}, 1);
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(VoxelAt<uint8_t>(r, 5, 4, 1, 0, 2), uint8_t(Sample(5, 4, 0, {0, 1, 1})));
    EXPECT_EQ(VoxelAt<uint8_t>(r, 5, 4, 1, 1, 2), 0);
    EXPECT_TRUE(log.Contains("Failed to read 2 of 4 planes of frame 1 from Olympus file a.oir: "
                             "the area could not be read"))
        << log.Text();

    log.Clear();
    EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {6, 5, 1}, 3).Valid());
    EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {6, 5, 1}, -1).Valid());
    EXPECT_TRUE(log.Contains("Olympus frame 3 does not exist: a.oir has 3 frames."));
    EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {6, -5, 1}, 0).Valid());
    EXPECT_TRUE(log.Contains("Cannot read a box of 6 x -5 x 1 voxels"));
}

TEST_F(OlympusReaderTest, ReadsFromSeveralThreadsTakeTurnsOnTheFile)
{
    m_library->files["a.oir"] = ThreeAxes(OlympusSampleType::UInt16, 2);
    DataProvider provider = OpenOlympus("a.oir");
    DataProvider copy = provider;
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                DataProvider& p = t % 2 ? provider : copy;
                for (int i = 0; i < 20; ++i)
                {
                    const int z = (t + i) % 4, frame = i % 3;
                    const Raster r = p.ReadBlock({1, 1, z}, {3, 3, 1}, frame);
                    if (r.Valid() && VoxelAt<uint16_t>(r, 2, 2, 0, 1, 2) ==
                                         uint16_t(Sample(3, 3, 1, {0, z, frame})))
                        ++good;
                }
            });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 80);
    EXPECT_FALSE(m_library->counters->overlapped.load());
}
