#include "foundation/voxels/readers/lif/LIFReader.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// LIF files are built here from the container's published layout: no sample file
// is packaged.

struct Dimension
{
    int id;
    std::string count; // as written, so that damaged values can be written too
    std::string bytesInc;
    double length = 0.0;
    std::string unit = "m";
};

struct ImageSpec
{
    std::string name = "Series001";
    int resolution = 8;
    int dataType = 0;
    std::vector<std::string> channelIncs = {"0"};
    std::vector<Dimension> dims;
    std::string blockId = "MemBlock_1";
    uint64_t memorySize = 0;
};

std::string ImageElement(const ImageSpec& s)
{
    std::string xml = "<Element Name=\"" + s.name + "\"><Data><Image><ImageDescription><Channels>";
    for (const std::string& inc : s.channelIncs)
    {
        xml += "<ChannelDescription DataType=\"" + std::to_string(s.dataType) +
               "\" ChannelTag=\"0\" Resolution=\"" + std::to_string(s.resolution) +
               "\" BytesInc=\"" + inc + "\" LUTName=\"Gray\"/>";
    }
    xml += "</Channels><Dimensions>";
    for (const Dimension& d : s.dims)
    {
        char length[64];
        std::snprintf(length, sizeof(length), "%.17g", d.length);
        xml += "<DimensionDescription DimID=\"" + std::to_string(d.id) + "\" NumberOfElements=\"" +
               d.count + "\" Origin=\"0\" Length=\"" + length + "\" Unit=\"" + d.unit +
               "\" BitInc=\"0\" BytesInc=\"" + d.bytesInc + "\"/>";
    }
    xml += "</Dimensions></ImageDescription></Image></Data><Memory Size=\"" +
           std::to_string(s.memorySize) + "\" MemoryBlockID=\"" + s.blockId +
           "\"/><Children/></Element>";
    return xml;
}

std::string Document(const std::string& children, int version)
{
    return "<LMSDataContainerHeader Version=\"" + std::to_string(version) +
           "\"><Element Name=\"Project\"><Data><Experiment/></Data><Memory Size=\"0\" "
           "MemoryBlockID=\"MemBlock_0\"/><Children>" +
           children + "</Children></Element></LMSDataContainerHeader>";
}

void PutLE(std::string& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
    {
        out += char((v >> (8 * i)) & 0xff);
    }
}

std::string Utf16(const std::string& ascii)
{
    std::string out;
    for (char c : ascii)
    {
        out += c;
        out += '\0';
    }
    return out;
}

struct MemoryBlock
{
    std::string id;
    std::string data;
};

std::string Container(const std::string& xml, int version, const std::vector<MemoryBlock>& blocks)
{
    std::string out;
    const std::string text = Utf16(xml);
    PutLE(out, 0x70, 4);
    PutLE(out, 1 + 4 + text.size(), 4);
    out += char(0x2A);
    PutLE(out, xml.size(), 4);
    out += text;
    for (const MemoryBlock& b : blocks)
    {
        PutLE(out, 0x70, 4);
        PutLE(out, 0, 4);
        out += char(0x2A);
        PutLE(out, b.data.size(), version >= 2 ? 8 : 4);
        out += char(0x2A);
        PutLE(out, b.id.size(), 4);
        out += Utf16(b.id);
        out += b.data;
    }
    return out;
}

using Formula = std::function<uint32_t(int x, int y, int z, int t, int c)>;

// The memory of an image: every sample at its offset, `bytes` wide.
std::string Samples(const ImageSpec& s, uint64_t size, int bytes, const Formula& f)
{
    std::string data(size, '\x00');
    int n[5] = {1, 1, 1, 1, 1};
    uint64_t inc[5] = {0, 0, 0, 0, 0};
    for (const Dimension& d : s.dims)
    {
        if (d.id >= 1 && d.id <= 4)
        {
            n[d.id] = std::stoi(d.count);
            inc[d.id] = std::stoull(d.bytesInc);
        }
    }
    for (size_t c = 0; c < s.channelIncs.size(); ++c)
        for (int t = 0; t < n[4]; ++t)
            for (int z = 0; z < n[3]; ++z)
                for (int y = 0; y < n[2]; ++y)
                    for (int x = 0; x < n[1]; ++x)
                    {
                        const uint64_t at = std::stoull(s.channelIncs[c]) + x * inc[1] +
                                            y * inc[2] + z * inc[3] + t * inc[4];
                        const uint32_t v = f(x, y, z, t, int(c));
                        std::memcpy(&data[at], &v, size_t(bytes));
                    }
    return data;
}

class LIFReaderTest : public ::testing::Test
{
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }

    VeTest::TempDir m_dir;
};

// Every voxel of whole planes [z0, z0 + n) against the formula.
template <typename T>
void ExpectPlanes(const Raster& r, int z0, int frame, const std::vector<int>& channels,
                  const std::function<T(int, int, int, int, int)>& f)
{
    ASSERT_TRUE(r.Valid());
    const glm::ivec3 size = r.GetSize();
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                for (size_t k = 0; k < channels.size(); ++k)
                {
                    T v;
                    std::memcpy(&v,
                                r.GetScanLinePtr(y, z, true) +
                                    (size_t(x) * channels.size() + k) * sizeof(T),
                                sizeof(T));
                    ASSERT_EQ(v, f(x, y, z0 + z, frame, channels[k]))
                        << "(" << x << ", " << y << ", " << z0 + z << ") frame " << frame
                        << " channel " << channels[k];
                }
}

ImageSpec Stack8()
{
    ImageSpec s;
    s.dims = {{1, "7", "1", 6e-6}, {2, "5", "7", 4e-6}, {3, "3", "35", 4e-6}};
    s.memorySize = 105;
    return s;
}

uint8_t Stack8Value(int x, int y, int z, int, int)
{
    return uint8_t(x + 10 * y + 50 * z);
}

std::string Stack8File()
{
    const ImageSpec s = Stack8();
    return Container(Document(ImageElement(s), 2), 2,
                     {{"MemBlock_0", ""}, {"MemBlock_1", Samples(s, 105, 1, Stack8Value)}});
}

TEST_F(LIFReaderTest, ReadsAnEightBitStackPlaneByPlane)
{
    LIFReader reader;
    reader.OpenFile(Write("stack.lif", Stack8File()));
    EXPECT_EQ(reader.GetSize(), glm::ivec3(7, 5, 3));
    EXPECT_EQ(reader.GetFrameCount(), 1);
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT8);
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::SingleChannel);
    EXPECT_FALSE(reader.HasSupportOfArbitraryReads());
    // Lengths in metres over (n - 1) intervals, in micrometres.
    const glm::vec3 voxel = reader.GetVoxelDimensions();
    EXPECT_NEAR(voxel.x, 1.0f, 1e-5f);
    EXPECT_NEAR(voxel.y, 1.0f, 1e-5f);
    EXPECT_NEAR(voxel.z, 2.0f, 1e-5f);
    for (int z = 0; z < 3; ++z)
    {
        ExpectPlanes<uint8_t>(reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(7, 5, 1), 0), z, 0,
                              {0}, Stack8Value);
    }
    ExpectPlanes<uint8_t>(reader.ReadBlock(glm::ivec3(0, 0, 1), glm::ivec3(7, 5, 2), 0), 1, 0, {0},
                          Stack8Value);
}

TEST_F(LIFReaderTest, ReadsChannelsFramesAndSampleLayoutsOfEveryKind)
{
    {
        // 12-bit samples in 16 bits, two channels one after the other, two frames;
        // version 1 stores 32-bit block sizes.
        ImageSpec s;
        s.resolution = 12;
        s.channelIncs = {"0", "288"};
        s.dims = {{1, "6", "2", 5e-6}, {2, "4", "12", 3e-6}, {3, "3", "48", 1e-6}, {4, "2", "144"}};
        s.memorySize = 576;
        auto f = [](int x, int y, int z, int t, int c)
        { return uint16_t(x + 10 * y + 100 * z + 1000 * t + 2000 * c); };
        LIFReader reader;
        reader.OpenFile(Write("planar.lif", Container(Document(ImageElement(s), 1), 1,
                                                      {{"MemBlock_1", Samples(s, 576, 2, f)}})));
        EXPECT_EQ(reader.GetSize(), glm::ivec3(6, 4, 3));
        EXPECT_EQ(reader.GetFrameCount(), 2);
        EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
        EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::TwoChannels);
        for (int t = 0; t < 2; ++t)
        {
            ExpectPlanes<uint16_t>(reader.ReadBlock(glm::ivec3(0), glm::ivec3(6, 4, 3), t), 0, t,
                                   {0, 1}, f);
        }
    }
    {
        // Interleaved colour: samples of three channels side by side, one plane.
        ImageSpec s;
        s.channelIncs = {"0", "1", "2"};
        s.dims = {{1, "4", "3", 3e-6}, {2, "3", "12", 2e-6}};
        s.memorySize = 36;
        auto f = [](int x, int y, int, int, int c) { return uint8_t(30 * c + x + 4 * y); };
        LIFReader reader;
        reader.OpenFile(Write("rgb.lif", Container(Document(ImageElement(s), 2), 2,
                                                   {{"MemBlock_1", Samples(s, 36, 1, f)}})));
        EXPECT_EQ(reader.GetSize(), glm::ivec3(4, 3, 1));
        EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::ThreeChannels);
        // A single plane takes the spacing of x along z.
        EXPECT_NEAR(reader.GetVoxelDimensions().z, 1.0f, 1e-5f);
        ExpectPlanes<uint8_t>(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4, 3, 1), 0), 0, 0,
                              {0, 1, 2}, f);
    }
    {
        ImageSpec s;
        s.resolution = 32;
        s.dataType = 1;
        s.dims = {{1, "3", "4"}, {2, "2", "12"}, {3, "2", "24"}};
        s.memorySize = 48;
        auto value = [](int x, int y, int z, int, int) { return x * 0.5f - float(y) + z * 100.0f; };
        LIFReader reader;
        reader.OpenFile(Write(
            "float.lif", Container(Document(ImageElement(s), 2), 2,
                                   {{"MemBlock_1", Samples(s, 48, 4,
                                                           [&](int x, int y, int z, int t, int c)
                                                           {
                                                               const float v = value(x, y, z, t, c);
                                                               uint32_t bits;
                                                               std::memcpy(&bits, &v, 4);
                                                               return bits;
                                                           })}})));
        EXPECT_EQ(reader.GetDataType(), ProjectIO::FLOAT);
        // Without lengths the voxel size is unknown.
        EXPECT_EQ(reader.GetVoxelDimensions(), glm::vec3(1.0f));
        ExpectPlanes<float>(reader.ReadBlock(glm::ivec3(0), glm::ivec3(3, 2, 2), 0), 0, 0, {0},
                            value);
    }
}

TEST_F(LIFReaderTest, TheFirstImageWithDataIsReadAndChannelsCanBeChosen)
{
    ImageSpec empty = Stack8();
    empty.name = "NoData";
    empty.memorySize = 0;
    empty.blockId = "MemBlock_2";

    ImageSpec five;
    five.name = "Five";
    five.channelIncs = {"0", "12", "24", "36", "48"};
    // A second tile (dimension 10) of which only the first is read.
    five.dims = {{1, "4", "1"}, {2, "3", "4"}, {10, "2", "60"}};
    five.memorySize = 120;
    auto f = [](int x, int y, int, int, int c) { return uint8_t(40 * c + x + 4 * y); };

    ImageSpec later = Stack8();
    later.name = "Later";
    later.blockId = "MemBlock_4";

    const std::string children = "<Element Name=\"Folder\"><Data/><Memory Size=\"0\" "
                                 "MemoryBlockID=\"MemBlock_3\"/><Children>" +
                                 ImageElement(empty) + "</Children></Element>" +
                                 ImageElement(five) + ImageElement(later);
    VeTest::LogCapture log;
    LIFReader reader;
    reader.OpenFile(
        Write("multi.lif", Container(Document(children, 2), 2,
                                     {{"MemBlock_3", ""},
                                      {"MemBlock_2", ""},
                                      {"MemBlock_1", Samples(five, 120, 1, f)},
                                      {"MemBlock_4", Samples(later, 105, 1, Stack8Value)}})));
    EXPECT_TRUE(log.Contains("only the first is read")) << log.Text();
    EXPECT_TRUE(log.Contains("has 5 channels: the first 4 are read")) << log.Text();
    EXPECT_EQ(reader.GetSize(), glm::ivec3(4, 3, 1));
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::FourChannels);
    ExpectPlanes<uint8_t>(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4, 3, 1), 0), 0, 0,
                          {0, 1, 2, 3}, f);
    reader.SetIncludedChannels({4, 7, 0});
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::TwoChannels);
    ExpectPlanes<uint8_t>(reader.ReadBlock(glm::ivec3(0), glm::ivec3(4, 3, 1), 0), 0, 0, {4, 0}, f);
}

TEST_F(LIFReaderTest, OnlyWholePlanesOfExistingFramesAreServed)
{
    LIFReader reader;
    reader.OpenFile(Write("stack.lif", Stack8File()));
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    const glm::ivec3 offsets[] = {{1, 0, 0}, {0, 0, 2}, {0, 0, -1}, {0, 0, 0}};
    const glm::ivec3 sizes[] = {{6, 5, 1}, {7, 5, 2}, {7, 5, 1}, {7, 4, 1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FALSE(reader.ReadBlock(offsets[i], sizes[i], 0).Valid()) << i;
    }
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_TRUE(log.Contains("E: Reading arbitrary block from lif not supported"));
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(7, 5, 1), 1).Valid());
    EXPECT_TRUE(log.Contains("the image has 1 frames"));
}

TEST_F(LIFReaderTest, DamagedOrHostileFilesLeaveAnEmptyReaderWithAClearError)
{
    const std::string good = Stack8File();
    auto withImage = [](std::function<void(ImageSpec&)> change, int version = 2)
    {
        ImageSpec s = Stack8();
        change(s);
        return Container(Document(ImageElement(s), version), version,
                         {{"MemBlock_1", std::string(105, '\x01')}});
    };
    std::string badMarker = good;
    badMarker[0] = 0x71;
    std::string hugeXml = good;
    hugeXml[9] = hugeXml[10] = hugeXml[11] = char(0xff);
    hugeXml[12] = 0x7f;
    std::string badBlock = good;
    // The marker of the second block's header (after the first, empty block).
    const size_t secondBlock = good.size() - 105 - 2 * 10 - 4 - 1 - 8 - 1 - 4 - 4;
    badBlock[secondBlock] = 0x33;

    struct Case
    {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", "too short to be a LIF file"},
        {"marker", badMarker, "does not begin with the LIF header"},
        {"huge_xml", hugeXml, "which the file cannot hold"},
        {"not_xml", Container("<<<not xml at all", 2, {}), "not valid XML"},
        {"no_header", Container("<Other/>", 2, {}), "no LMSDataContainerHeader"},
        {"no_image", Container(Document("", 2), 2, {}), "holds no image with data"},
        {"no_block", Container(Document(ImageElement(Stack8()), 2), 2, {}), "is not in the file"},
        {"block_table", badBlock, "is not in the file"},
        {"cut_block", good.substr(0, good.size() - 10), "cut short by the end of the file"},
        {"too_small", withImage([](ImageSpec& s) { s.dims[2].count = std::string("4"); }),
         "needs 140 bytes but its memory block holds 105"},
        {"absurd_count",
         withImage([](ImageSpec& s) { s.dims[0].count = std::string("1000000000000"); }),
         "no usable number of elements"},
        {"negative_inc", withImage([](ImageSpec& s) { s.dims[1].bytesInc = std::string("-7"); }),
         "no usable number of elements or byte increment"},
        {"overflow",
         withImage(
             [](ImageSpec& s) {
                 s.dims[0] = {1, "2147483647", "4611686018427387904"};
             }),
         "overflows"},
        {"bits", withImage([](ImageSpec& s) { s.resolution = 64; }), "64 bits cannot be read"},
        {"no_channels", withImage([](ImageSpec& s) { s.channelIncs.clear(); }), "has no channels"},
        {"twice", withImage([](ImageSpec& s) { s.dims.push_back(s.dims[0]); }), "described twice"},
        {"no_x", withImage([](ImageSpec& s) { s.dims.erase(s.dims.begin()); }), "no x dimension"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VeTest::LogCapture log;
        LIFReader reader;
        reader.OpenFile(Write(std::string(c.name) + ".lif", c.bytes));
        EXPECT_TRUE(log.Contains("Failed to open LIF file")) << log.Text();
        EXPECT_TRUE(log.Contains(c.reason)) << log.Text();
        EXPECT_EQ(reader.GetSize(), glm::ivec3(0));
        EXPECT_EQ(reader.GetFrameCount(), 0);
        EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::Channels(0));
        EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(7, 5, 1), 0).Valid());
    }

    VeTest::LogCapture log;
    LIFReader reader;
    reader.OpenFile((m_dir / "missing.lif").string());
    EXPECT_TRUE(log.Contains("does not exist")) << log.Text();
}

TEST_F(LIFReaderTest, AFileCutShortAfterOpeningReadsAsZerosWithAnError)
{
    const std::string path = Write("changing.lif", Stack8File());
    LIFReader reader;
    reader.OpenFile(path);
    ASSERT_EQ(reader.GetSize(), glm::ivec3(7, 5, 3));
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 50);
    VeTest::LogCapture log;
    const Raster first = reader.ReadBlock(glm::ivec3(0), glm::ivec3(7, 5, 1), 0);
    ExpectPlanes<uint8_t>(first, 0, 0, {0}, Stack8Value);
    const Raster last = reader.ReadBlock(glm::ivec3(0, 0, 2), glm::ivec3(7, 5, 1), 0);
    ASSERT_TRUE(last.Valid());
    EXPECT_EQ(last.GetScanLinePtr(4, 0, true)[6], 0);
    EXPECT_TRUE(log.Contains("Failed to read LIF file")) << log.Text();
}

TEST_F(LIFReaderTest, PlanesReadOnManyThreadsAtOnce)
{
    LIFReader reader;
    reader.OpenFile(Write("stack.lif", Stack8File()));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                for (int n = 0; n < 30; ++n)
                {
                    const int z = (i + n) % 3;
                    const Raster r = reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(7, 5, 1), 0);
                    for (int y = 0; y < 5; ++y)
                        for (int x = 0; x < 7; ++x)
                            if (r.GetScanLinePtr(y, 0, true)[x] != Stack8Value(x, y, z, 0, 0))
                            {
                                ++failures;
                            }
                }
            });
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(failures.load(), 0);
}
} // namespace
