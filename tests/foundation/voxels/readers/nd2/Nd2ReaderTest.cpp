// The ND2 reader driven through a scripted stand-in for the ND2 library.
#include "foundation/voxels/readers/nd2/Nd2Reader.h"
#include "foundation/voxels/reader/DataProvider.h"
#include "platform/Nd2Library.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"

#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace
{
// One file the fake library knows: its attribute text, loops, metadata and the
// sample value of every image (value = Sample(seq, x, y, component)).
struct FakeFile
{
    std::string attributes;
    std::string metadata;
    std::vector<std::pair<std::string, uint32_t>> loops;
    uint32_t width = 0, height = 0, components = 1, bits = 8;
    uint64_t extraStride = 0;
    // Tampering with what the library hands back.
    int pictureWidthDelta = 0;
    int64_t dataSizeDelta = 0;
    bool imageFails = false;
    bool seqFails = false;
};

uint32_t Sample(uint32_t seq, uint32_t x, uint32_t y, uint32_t c)
{
    return seq * 1000 + y * 37 + x * 3 + c * 101;
}

class FakeNd2Library : public Platform::Nd2Library
{
public:
    std::map<std::string, FakeFile> files;
    std::atomic<int> open{0};
    std::atomic<int> inCall{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::vector<uint32_t>> coordsAsked;

    Ve::Result<Platform::Nd2FileHandle> Lim_FileOpenForReadUtf8(const std::string& path) override
    {
        auto it = files.find(path);
        if (it == files.end())
        {
            return Ve::Status::Error("no such file");
        }
        ++open;
        return reinterpret_cast<Platform::Nd2FileHandle>(&it->second);
    }
    void Lim_FileClose(Platform::Nd2FileHandle file) override
    {
        if (file)
        {
            --open;
        }
    }
    std::string Lim_FileGetAttributes(Platform::Nd2FileHandle file) override
    {
        return File(file).attributes;
    }
    std::string Lim_FileGetMetadata(Platform::Nd2FileHandle file) override
    {
        return File(file).metadata;
    }
    uint32_t Lim_FileGetCoordSize(Platform::Nd2FileHandle file) override
    {
        return uint32_t(File(file).loops.size());
    }
    uint32_t Lim_FileGetCoordInfo(Platform::Nd2FileHandle file, uint32_t coord,
                                  std::string& type) override
    {
        const FakeFile& f = File(file);
        if (coord >= f.loops.size())
        {
            return 0;
        }
        type = f.loops[coord].first;
        return f.loops[coord].second;
    }
    bool Lim_FileGetSeqIndexFromCoords(Platform::Nd2FileHandle file,
                                       const std::vector<uint32_t>& coords,
                                       uint32_t& seqIndex) override
    {
        const FakeFile& f = File(file);
        coordsAsked.push_back(coords);
        if (f.seqFails || coords.size() != f.loops.size())
        {
            return false;
        }
        seqIndex = 0;
        for (size_t i = 0; i < coords.size(); ++i)
        {
            if (coords[i] >= f.loops[i].second)
            {
                return false;
            }
            seqIndex = seqIndex * f.loops[i].second + coords[i];
        }
        return true;
    }
    bool Lim_FileGetImageData(Platform::Nd2FileHandle file, uint32_t seqIndex,
                              Platform::Nd2Picture& picture) override
    {
        if (inCall.fetch_add(1) != 0)
        {
            overlapped = true;
        }
        std::this_thread::yield();
        const FakeFile& f = File(file);
        const bool ok = !f.imageFails;
        if (ok)
        {
            const uint32_t bytes = f.bits / 8;
            picture.width = uint32_t(int(f.width) + f.pictureWidthDelta);
            picture.height = f.height;
            picture.components = f.components;
            picture.bitsPerComponent = f.bits;
            picture.widthBytes = uint64_t(f.width) * f.components * bytes + f.extraStride;
            picture.data.assign(size_t(picture.widthBytes * f.height), 0xEE);
            for (uint32_t y = 0; y < f.height; ++y)
                for (uint32_t x = 0; x < f.width; ++x)
                    for (uint32_t c = 0; c < f.components; ++c)
                    {
                        const uint32_t v = Sample(seqIndex, x, y, c);
                        std::memcpy(picture.data.data() + y * picture.widthBytes +
                                        (x * f.components + c) * bytes,
                                    &v, bytes);
                    }
            picture.data.resize(size_t(int64_t(picture.data.size()) + f.dataSizeDelta));
        }
        inCall.fetch_sub(1);
        return ok;
    }

private:
    static const FakeFile& File(Platform::Nd2FileHandle file)
    {
        return *reinterpret_cast<const FakeFile*>(file);
    }
};

std::string Attributes(uint32_t w, uint32_t h, uint32_t components, uint32_t bits,
                       const char* type = "unsigned")
{
    return "{\"widthPx\":" + std::to_string(w) + ",\"heightPx\":" + std::to_string(h) +
           ",\"componentCount\":" + std::to_string(components) +
           ",\"bitsPerComponentInMemory\":" + std::to_string(bits) + ",\"pixelDataType\":\"" +
           type + "\",\"sequenceCount\":1}";
}

FakeFile MakeFile(uint32_t w, uint32_t h, uint32_t components, uint32_t bits,
                  std::vector<std::pair<std::string, uint32_t>> loops)
{
    FakeFile f;
    f.width = w;
    f.height = h;
    f.components = components;
    f.bits = bits;
    f.loops = std::move(loops);
    f.attributes = Attributes(w, h, components, bits, "unsigned");
    return f;
}

// Installs a fake library for the test's lifetime.
class Nd2ReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { m_previous = Platform::SetNd2Library(m_library); }
    void TearDown() override { Platform::SetNd2Library(m_previous); }

    std::shared_ptr<FakeNd2Library> m_library = std::make_shared<FakeNd2Library>();
    std::shared_ptr<Platform::Nd2Library> m_previous;
};

template <typename T> T VoxelAt(const Raster& r, int x, int y, int z, int c, int channels)
{
    T v;
    std::memcpy(&v, r.GetScanLinePtr(y, z, true) + (size_t(x) * channels + c) * sizeof(T),
                sizeof(T));
    return v;
}
} // namespace

TEST(Nd2ReaderDefault, WithoutTheLibraryNothingOpensAndTheReasonIsLogged)
{
    VeTest::LogCapture log;
    Nd2Reader reader;
    reader.OpenFile("/no/such/sample.nd2");
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_TRUE(log.Contains("/no/such/sample.nd2"));
    EXPECT_TRUE(log.Contains("not available on this platform"));
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0, 0, 0));
    EXPECT_EQ(reader.GetFrameCount(), 0);
    EXPECT_EQ(int(reader.GetChannelsCount()), 0);
    EXPECT_FALSE(reader.HasSupportOfArbitraryReads());
    EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {1, 1, 1}, 0).Valid());
}

TEST_F(Nd2ReaderTest, LoopsGiveFramesAndPlanesAndEveryPlaneIsTheRightImage)
{
    // Loop order time, position, z: the stage position is read at index 0.
    m_library->files["a.nd2"] =
        MakeFile(5, 3, 1, 16, {{"TimeLoop", 2}, {"XYPosLoop", 3}, {"ZStackLoop", 4}});
    m_library->files["a.nd2"].metadata =
        R"({"channels":[{"volume":{"axesCalibration":[0.25,0.5,2.0]}}]})";
    Nd2Reader reader;
    reader.OpenFile("a.nd2");
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.GetSize(), glm::ivec3(5, 3, 4));
    EXPECT_EQ(reader.GetFrameCount(), 2);
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::SingleChannel);
    EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(0.25f, 0.5f, 2.0f));

    const Raster r = reader.ReadBlock({0, 0, 1}, {5, 3, 2}, 1);
    ASSERT_TRUE(r.Valid());
    ASSERT_EQ(r.GetDataType(), Raster::R16);
    ASSERT_EQ(r.GetSize(), glm::ivec3(5, 3, 2));
    for (int z = 0; z < 2; ++z)
    {
        const uint32_t seq = (1 * 3 + 0) * 4 + uint32_t(z + 1);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ(VoxelAt<uint16_t>(r, x, y, z, 0, 1), uint16_t(Sample(seq, x, y, 0)))
                    << x << "," << y << "," << z;
    }
    EXPECT_EQ(m_library->coordsAsked.back(), (std::vector<uint32_t>{1, 0, 2}));
}

TEST_F(Nd2ReaderTest, FileWithoutLoopsIsOnePlaneOfOneFrame)
{
    m_library->files["one.nd2"] = MakeFile(4, 2, 1, 8, {});
    Nd2Reader reader;
    reader.OpenFile("one.nd2");
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(reader.GetSize(), glm::ivec3(4, 2, 1));
    EXPECT_EQ(reader.GetFrameCount(), 1);
    EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(1, 1, 1));
    const Raster r = reader.ReadBlock({0, 0, 0}, {4, 2, 1}, 0);
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(VoxelAt<uint8_t>(r, 3, 1, 0, 0, 1), uint8_t(Sample(0, 3, 1, 0)));
}

TEST_F(Nd2ReaderTest, SampleTypesAndChannelCounts)
{
    struct Case
    {
        uint32_t components, bits;
        const char* type;
        ProjectIO::DataType dataType;
        int channels;
        Raster::DataType raster;
    };
    const Case cases[] = {
        {1, 8, "unsigned", ProjectIO::UINT8, 1, Raster::R8},
        {3, 8, "unsigned", ProjectIO::UINT8, 3, Raster::RGB8},
        {2, 16, "unsigned", ProjectIO::UINT16, 2, Raster::RG16},
        {1, 32, "unsigned", ProjectIO::UINT32, 1, Raster::R32},
        {4, 32, "float", ProjectIO::FLOAT, 4, Raster::RGBAF},
        // More than four: the first four, with a warning.
        {6, 16, "unsigned", ProjectIO::UINT16, 4, Raster::RGBA16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.components) + " x " + std::to_string(c.bits) + c.type);
        FakeFile f = MakeFile(3, 2, c.components, c.bits, {{"ZStackLoop", 2}});
        f.attributes = Attributes(3, 2, c.components, c.bits, c.type);
        f.extraStride = 4; // rows padded by the library
        m_library->files["t.nd2"] = f;
        VeTest::LogCapture log;
        Nd2Reader reader;
        reader.OpenFile("t.nd2");
        ASSERT_TRUE(reader.IsOpen());
        EXPECT_EQ(reader.GetDataType(), c.dataType);
        EXPECT_EQ(int(reader.GetChannelsCount()), c.channels);
        EXPECT_EQ(log.Contains("only the first four"), c.components > 4);
        const Raster r = reader.ReadBlock({0, 0, 1}, {3, 2, 1}, 0);
        ASSERT_TRUE(r.Valid());
        ASSERT_EQ(r.GetDataType(), c.raster);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const uint32_t expected = Sample(1, 2, 1, uint32_t(ch));
            if (c.bits == 8)
                EXPECT_EQ(VoxelAt<uint8_t>(r, 2, 1, 0, ch, c.channels), uint8_t(expected));
            else if (c.bits == 16)
                EXPECT_EQ(VoxelAt<uint16_t>(r, 2, 1, 0, ch, c.channels), uint16_t(expected));
            else
                EXPECT_EQ(VoxelAt<uint32_t>(r, 2, 1, 0, ch, c.channels), expected);
        }
    }
    EXPECT_EQ(m_library->open.load(), 0) << "every handle is closed with its reader";
}

TEST_F(Nd2ReaderTest, UnusableLayoutsCloseTheFileWithAReason)
{
    struct Case
    {
        const char* name;
        std::string attributes;
        std::vector<std::pair<std::string, uint32_t>> loops;
        const char* reason;
    };
    const Case cases[] = {
        {"no attributes", "", {}, "no readable attributes"},
        {"not JSON", "{\"widthPx\": 3,", {}, "no readable attributes"},
        {"not an object", "[1,2]", {}, "no readable attributes"},
        {"deep nesting", std::string(100000, '['), {}, "no readable attributes"},
        {"no width",
         "{\"heightPx\":2,\"componentCount\":1,\"bitsPerComponentInMemory\":8}",
         {},
         "widthPx"},
        {"width as text", "{\"widthPx\":\"3\",\"heightPx\":2,\"componentCount\":1}", {}, "widthPx"},
        {"zero width", Attributes(0, 2, 1, 8), {}, "widthPx"},
        {"negative height", "{\"widthPx\":3,\"heightPx\":-2,\"componentCount\":1}", {}, "widthPx"},
        {"huge width", Attributes(4000000000u, 2, 1, 8), {}, "widthPx"},
        {"no components", Attributes(3, 2, 0, 8), {}, "componentCount"},
        {"absurd components", Attributes(3, 2, 100000, 8), {}, "componentCount"},
        {"12-bit samples", Attributes(3, 2, 1, 12), {}, "12 bits"},
        {"16-bit float", Attributes(3, 2, 1, 16, "float"), {}, "16 bits (float)"},
        {"empty loop", Attributes(3, 2, 1, 8), {{"ZStackLoop", 0}}, "has 0 entries"},
        {"huge loop", Attributes(3, 2, 1, 8), {{"TimeLoop", 0x80000000u}}, "entries"},
        {"too many loops", Attributes(3, 2, 1, 8),
         std::vector<std::pair<std::string, uint32_t>>(1000, {"XYPosLoop", 1}), "coordinate loops"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeFile f;
        f.attributes = c.attributes;
        f.loops = c.loops;
        m_library->files["bad.nd2"] = f;
        VeTest::LogCapture log;
        Nd2Reader reader;
        reader.OpenFile("bad.nd2");
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(m_library->open.load(), 0);
        EXPECT_TRUE(log.Contains("Failed to read ND2 file bad.nd2")) << log.Text();
        EXPECT_TRUE(log.Contains(c.reason)) << log.Text();
        EXPECT_EQ(reader.GetSize(), glm::ivec3(0, 0, 0));
        EXPECT_EQ(int(reader.GetChannelsCount()), 0);
        EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {3, 2, 1}, 0).Valid());
    }
}

TEST_F(Nd2ReaderTest, OpeningAgainClosesTheFirstFile)
{
    m_library->files["a.nd2"] = MakeFile(3, 2, 1, 8, {{"ZStackLoop", 5}});
    m_library->files["b.nd2"] = MakeFile(7, 4, 2, 16, {});
    VeTest::LogCapture log;
    Nd2Reader reader;
    reader.OpenFile("a.nd2");
    EXPECT_EQ(m_library->open.load(), 1);
    reader.OpenFile("b.nd2");
    EXPECT_EQ(m_library->open.load(), 1);
    EXPECT_EQ(reader.GetSize(), glm::ivec3(7, 4, 1));
    reader.OpenFile("missing.nd2");
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(m_library->open.load(), 0);
    EXPECT_EQ(reader.GetSize(), glm::ivec3(0, 0, 0));
    EXPECT_TRUE(log.Contains("Failed to open ND2 file missing.nd2: no such file"));
}

TEST_F(Nd2ReaderTest, ReaderKeepsItsLibraryAfterAnotherIsInstalled)
{
    m_library->files["a.nd2"] = MakeFile(3, 2, 1, 8, {});
    {
        Nd2Reader reader;
        reader.OpenFile("a.nd2");
        Platform::SetNd2Library(nullptr);
        EXPECT_TRUE(reader.ReadBlock({0, 0, 0}, {3, 2, 1}, 0).Valid());
    }
    EXPECT_EQ(m_library->open.load(), 0) << "closed through the library that opened it";
}

TEST_F(Nd2ReaderTest, BoxesThatAreNotWholePlanesAreRefused)
{
    m_library->files["a.nd2"] = MakeFile(4, 3, 1, 8, {{"TimeLoop", 2}, {"ZStackLoop", 3}});
    Nd2Reader reader;
    reader.OpenFile("a.nd2");
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    const struct
    {
        glm::ivec3 offset, size;
    } refused[] = {
        {{1, 0, 0}, {4, 3, 1}},  {{0, 0, 0}, {3, 3, 1}},  {{0, 0, 0}, {4, 4, 1}},
        {{0, 0, -1}, {4, 3, 1}}, {{0, 0, 2}, {4, 3, 2}},  {{0, 0, 3}, {4, 3, 1}},
        {{0, 0, 0}, {4, 3, 0}},  {{0, 0, 0}, {-4, 3, 1}},
    };
    for (const auto& box : refused)
    {
        log.Clear();
        EXPECT_FALSE(reader.ReadBlock(box.offset, box.size, 0).Valid());
        EXPECT_TRUE(log.Contains("E: Reading arbitrary block from nd2 not supported"))
            << log.Text();
    }
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {4, 3, 1}, 2).Valid());
    EXPECT_FALSE(reader.ReadBlock({0, 0, 0}, {4, 3, 1}, -1).Valid());
    EXPECT_TRUE(log.Contains("ND2 frame 2 does not exist: the file has 2 frames."));
}

TEST_F(Nd2ReaderTest, PicturesTheLibraryGetsWrongReadAsZerosWithAnError)
{
    struct Case
    {
        const char* name;
        void (*tamper)(FakeFile&);
        const char* reason;
    };
    const Case cases[] = {
        {"image read fails", [](FakeFile& f) { f.imageFails = true; }, "could not read image"},
        {"no sequence index", [](FakeFile& f) { f.seqFails = true; }, "no image at"},
        {"other width", [](FakeFile& f) { f.pictureWidthDelta = 1; }, "returned 5 x 3"},
        {"short data", [](FakeFile& f) { f.dataSizeDelta = -1; }, "returned 4 x 3"},
        {"no data", [](FakeFile& f) { f.dataSizeDelta = -int64_t(4 * 3 * 2); }, "in 0 bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeFile f = MakeFile(4, 3, 2, 8, {{"ZStackLoop", 2}});
        c.tamper(f);
        m_library->files["a.nd2"] = f;
        Nd2Reader reader;
        reader.OpenFile("a.nd2");
        ASSERT_TRUE(reader.IsOpen());
        VeTest::LogCapture log;
        const Raster r = reader.ReadBlock({0, 0, 0}, {4, 3, 2}, 0);
        ASSERT_TRUE(r.Valid());
        EXPECT_EQ(r.GetSize(), glm::ivec3(4, 3, 2));
        for (uint64_t i = 0; i < r.GetDataSize(); ++i)
            ASSERT_EQ(r.GetData()[i], 0) << i;
        EXPECT_TRUE(log.Contains("Failed to read plane 1 of frame 0 from ND2 file a.nd2"))
            << log.Text();
        EXPECT_TRUE(log.Contains(c.reason)) << log.Text();
    }
}

TEST_F(Nd2ReaderTest, ReadsFromSeveralThreadsTakeTurnsOnTheHandle)
{
    m_library->files["a.nd2"] = MakeFile(16, 8, 1, 16, {{"ZStackLoop", 8}});
    auto reader = std::make_shared<Nd2Reader>();
    reader->OpenFile("a.nd2");
    DataProvider provider(reader);
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 20; ++i)
                {
                    const int z = (t + i) % 8;
                    const Raster r = provider.ReadBlock({0, 0, z}, {16, 8, 1}, 0);
                    if (r.Valid() && VoxelAt<uint16_t>(r, 5, 6, 0, 0, 1) ==
                                         uint16_t(Sample(uint32_t(z), 5, 6, 0)))
                    {
                        ++good;
                    }
                }
            });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(good.load(), 80);
    EXPECT_FALSE(m_library->overlapped.load());
}
