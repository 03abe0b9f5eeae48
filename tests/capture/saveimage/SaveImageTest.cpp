#include "capture/saveimage/SaveImage.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/PythonFixtures.h"
#include "support/TempDir.h"
#include "taskmanager/TaskManager.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
// A picture whose every byte is a function of its position: byte b of pixel (x, y, z).
Raster Pattern(Raster::DataType type, glm::ivec3 size)
{
    Raster r = Raster::ConstructEmpty(type, size);
    const int bytes = int(r.GetBytesPerVoxel());
    for (int z = 0; z < size.z; ++z)
    {
        for (int y = 0; y < size.y; ++y)
        {
            uint8_t* row = r.GetScanLinePtr(y, z, true);
            for (int i = 0; i < size.x * bytes; ++i)
            {
                row[i] = uint8_t(17 * z + 7 * y + 3 * i + 1);
            }
        }
    }
    return r;
}

// The values a reader should find, as text: rows (file order) of samples.
std::string Samples(const Raster& r, int z, bool lastRowFirst, int sampleBytes)
{
    std::ostringstream out;
    const glm::ivec3 size = r.GetSize();
    for (int row = 0; row < size.y; ++row)
    {
        const uint8_t* p = r.GetScanLinePtr(lastRowFirst ? size.y - 1 - row : row, z, true);
        for (int i = 0; i < size.x * int(r.GetBytesPerVoxel()); i += sampleBytes)
        {
            out << (sampleBytes == 2 ? p[i] | p[i + 1] << 8 : p[i]) << ' ';
        }
    }
    return out.str();
}

// What an independent reader (Debian's Python modules) prints about `file`: the script's
// body reads `path` and writes its findings with out(...).
std::string ReadWithPython(const fs::path& file, const std::string& body)
{
    VeTest::TempDir scripts;
    const fs::path script = scripts / "read.py";
    std::ofstream(script) << "import sys\n"
                             "path = "
                          << "'" << file.string() << "'\n"
                          << "result = open(sys.argv[1] + '/out.txt', 'w')\n"
                             "def out(*values):\n"
                             "    result.write(' '.join(str(v) for v in values) + ' ')\n"
                          << body << "\nresult.close()\n";
    VeTest::PythonFixtures reader(script.string());
    EXPECT_TRUE(reader.Written()) << reader.File("python.log");
    std::ifstream in(reader.File("out.txt"));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Only the files a test meant to leave: no half-written ones beside them.
std::vector<std::string> FilesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

const char* const kPngReader = R"(
import png
width, height, rows, info = png.Reader(filename=path).read()
out(info['bitdepth'], info['planes'], width, height)
for row in rows:
    out(*row)
)";
} // namespace

TEST(SaveImage, PngHeaderAndSamplesFollowThePictureTypeWithTheLastStoredRowOnTop)
{
    struct Case
    {
        Raster::DataType type;
        int bitDepth;
        int planes;
    };
    const Case cases[] = {
        {Raster::R8, 8, 1},    {Raster::R16, 16, 1}, {Raster::RG8, 8, 2},
        {Raster::RG16, 16, 2}, {Raster::RGB8, 8, 3}, {Raster::RGBA8, 8, 4},
    };
    VeTest::TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.type));
        const Raster picture = Pattern(c.type, {5, 3, 1});
        const fs::path file = dir / ("picture" + std::to_string(int(c.type)) + ".png");
        WriteBytes(file, Raster2PNG(picture));
        const std::string expected = std::to_string(c.bitDepth) + " " + std::to_string(c.planes) +
                                     " 5 3 " + Samples(picture, 0, true, c.bitDepth / 8);
        EXPECT_EQ(ReadWithPython(file, kPngReader), expected);
    }
}

TEST(SaveImage, PngOfATypeWithoutItsOwnHeaderIsEightBitGrey)
{
    VeTest::TempDir dir;
    const Raster picture = Pattern(Raster::RF, {4, 2, 1});
    WriteBytes(dir / "float.png", Raster2PNG(picture));
    const std::string text = ReadWithPython(dir / "float.png", kPngReader);
    EXPECT_EQ(text.substr(0, 8), "8 1 4 2 ");
}

TEST(SaveImage, JpegIsUprightRgbThatPillowDecodes)
{
    // Stored bottom row first: the lower stored half (blue) is the bottom of the image.
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, {16, 16, 1});
    for (int y = 0; y < 16; ++y)
    {
        uint8_t* row = picture.GetScanLinePtr(y, 0, true);
        for (int x = 0; x < 16; ++x)
        {
            row[3 * x] = y < 8 ? 0 : 250;
            row[3 * x + 2] = y < 8 ? 250 : 0;
        }
    }
    VeTest::TempDir dir;
    const std::vector<uint8_t> jpeg = Raster2JPEG(picture, 95);
    ASSERT_GT(jpeg.size(), 100u);
    WriteBytes(dir / "picture.jpg", jpeg);
    const std::string text = ReadWithPython(dir / "picture.jpg", R"(
from PIL import Image
image = Image.open(path)
out(image.format, image.mode, *image.size)
top, bottom = image.getpixel((8, 2)), image.getpixel((8, 13))
out(int(top[0] > 230 and top[2] < 25), int(bottom[2] > 230 and bottom[0] < 25))
)");
    EXPECT_EQ(text, "JPEG RGB 16 16 1 1 ");
}

TEST(SaveImage, EncodersRefuseWhatTheyCannotTakeWithAReason)
{
    VeTest::LogCapture log;
    EXPECT_TRUE(Raster2JPEG(Pattern(Raster::RGBA8, {4, 4, 1}), 90).empty());
    EXPECT_TRUE(log.Contains("RGB8"));
    log.Clear();
    EXPECT_TRUE(Raster2JPEG(Raster::ConstructEmpty(Raster::RGB8, {0, 4, 1}), 90).empty());
    EXPECT_TRUE(Raster2PNG(Raster()).empty());
    EXPECT_TRUE(log.Contains("holds no pixels"));
}

TEST(SaveImage, AVolumeIsReportedAndItsFirstSliceEncoded)
{
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    const Raster volume = Pattern(Raster::R8, {4, 3, 2});
    VeTest::TempDir dir;
    WriteBytes(dir / "slice.png", Raster2PNG(volume));
    EXPECT_EQ(boxes.AssertCount(), 1u);
    EXPECT_TRUE(log.Contains("This function is only for images"));
    EXPECT_EQ(ReadWithPython(dir / "slice.png", kPngReader),
              "8 1 4 3 " + Samples(volume, 0, true, 1));
}

TEST(SaveImage, ResizeResamplesEightBitPicturesAndZeroFillsOthers)
{
    Raster grey = Raster::ConstructEmpty(Raster::RGB8, {6, 4, 1});
    for (int y = 0; y < 4; ++y)
    {
        std::memset(grey.GetScanLinePtr(y, 0, true), 90, 18);
    }
    const Raster larger = Resize(grey, {13, 7});
    ASSERT_EQ(larger.GetSize(), glm::ivec3(13, 7, 1));
    ASSERT_EQ(larger.GetDataType(), Raster::RGB8);
    for (int y = 0; y < 7; ++y)
    {
        for (int i = 0; i < 39; ++i)
        {
            EXPECT_NEAR(larger.GetScanLinePtr(y, 0, true)[i], 90, 1);
        }
    }

    const Raster deep = Resize(Pattern(Raster::R16, {4, 4, 1}), {3, 5});
    ASSERT_EQ(deep.GetSize(), glm::ivec3(3, 5, 1));
    EXPECT_EQ(deep.GetDataType(), Raster::R16);
    const uint8_t* bytes = deep.GetData();
    EXPECT_TRUE(std::all_of(bytes, bytes + deep.GetDataSize(), [](uint8_t b) { return b == 0; }));

    VeTest::LogCapture log;
    EXPECT_EQ(Resize(grey, {0, 5}).GetData(), nullptr);
    EXPECT_TRUE(log.Contains("0 x 5"));
}

TEST(SaveImage, PngAndJpegFilesAreWrittenAtOnceOrByAWorker)
{
    VeTest::TempDir dir;
    const Raster picture = Pattern(Raster::RGB8, {7, 5, 1});
    WritePngFile(picture, (dir / "now.png").string(), Qe::Location::WorkingDir, false);
    EXPECT_EQ(ReadWithPython(dir / "now.png", kPngReader),
              "8 3 7 5 " + Samples(picture, 0, true, 1));

    WritePngFile(picture, (dir / "later.png").string(), Qe::Location::Temp);
    WriteJpegFile(picture, (dir / "later.jpg").string(), Qe::Location::Documents, 80);
    TaskManager::GetInstance().WaitForAll();
    EXPECT_EQ(ReadWithPython(dir / "later.png", kPngReader),
              "8 3 7 5 " + Samples(picture, 0, true, 1));
    EXPECT_EQ(ReadWithPython(dir / "later.jpg", R"(
from PIL import Image
image = Image.open(path)
out(image.format, *image.size)
)"),
              "JPEG 7 5 ");
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"later.jpg", "later.png", "now.png"}));
}

TEST(SaveImage, FailedFileWritesAreLoggedAndLeaveNoFile)
{
    VeTest::TempDir dir;
    std::ofstream(dir / "plain.txt") << "not a folder";
    const Raster picture = Pattern(Raster::RGB8, {4, 4, 1});
    VeTest::LogCapture log;

    WritePngFile(picture, (dir / "plain.txt" / "under.png").string(), Qe::Location::WorkingDir,
                 false);
    EXPECT_TRUE(log.Contains("Cannot write the image file"));
    log.Clear();
    WritePngFile(Raster::ConstructEmpty(Raster::RGB8, {4, 0, 1}), (dir / "empty.png").string(),
                 Qe::Location::WorkingDir, false);
    WriteJpegFile(Pattern(Raster::R8, {4, 4, 1}), (dir / "grey.jpg").string(),
                  Qe::Location::WorkingDir, 90);
    TaskManager::GetInstance().WaitForAll();
    EXPECT_TRUE(log.Contains("holds no pixels"));
    EXPECT_TRUE(log.Contains("RGB8"));
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"plain.txt"});
}

TEST(SaveImage, TiffPagesKeepTheStoredRowOrder)
{
    VeTest::TempDir dir;
    const Raster volume = Pattern(Raster::R16, {5, 3, 3});
    WriteTiffFile(volume, 1, (dir / "volume.tif").string());
    TaskManager::GetInstance().WaitForAll();
    const char* const reader = R"(
import tifffile
with tifffile.TiffFile(path) as tif:
    for page in tif.pages:
        out(page.bitspersample, page.samplesperpixel, page.compression.value,
            page.photometric.value, page.planarconfig.value)
        out(*page.asarray().reshape(-1).tolist())
)";
    std::string expected;
    for (int z = 0; z < 3; ++z)
    {
        expected += "16 1 1 1 1 " + Samples(volume, z, false, 2);
    }
    EXPECT_EQ(ReadWithPython(dir / "volume.tif", reader), expected);

    // Samples split the pixel's bits evenly.
    const Raster rgb = Pattern(Raster::RGB8, {4, 2, 1});
    WriteTiffFile(rgb, 3, (dir / "rgb.tif").string(), false);
    EXPECT_EQ(ReadWithPython(dir / "rgb.tif", reader), "8 3 1 1 1 " + Samples(rgb, 0, false, 1));
}

TEST(SaveImage, TiffChannelSelectionKeepsTheListedChannelsInOrder)
{
    VeTest::TempDir dir;
    const Raster rgb = Pattern(Raster::RGB8, {4, 2, 1});
    WriteTiffFile(rgb, 3, std::vector<unsigned>{2, 0, 2, 7}, (dir / "two.tif").string(), false);
    std::ostringstream expected;
    expected << "8 2 ";
    for (int y = 0; y < 2; ++y)
    {
        const uint8_t* row = rgb.GetScanLinePtr(y, 0, true);
        for (int x = 0; x < 4; ++x)
        {
            expected << int(row[3 * x]) << ' ' << int(row[3 * x + 2]) << ' ';
        }
    }
    EXPECT_EQ(ReadWithPython(dir / "two.tif", R"(
import tifffile
with tifffile.TiffFile(path) as tif:
    page = tif.pages[0]
    out(page.bitspersample, page.samplesperpixel)
    out(*page.asarray().reshape(-1).tolist())
)"),
              expected.str());
}

TEST(SaveImage, TiffExclusionZeroesOnlyTheExcludedLabels)
{
    Raster labels = Raster::ConstructEmpty(Raster::R16, {4, 2, 1});
    const uint16_t values[2][4] = {{0, 5, 3, 5}, {13, 5, 300, 0}};
    for (int y = 0; y < 2; ++y)
    {
        std::memcpy(labels.GetScanLinePtr(y, 0, true), values[y], 8);
    }
    std::vector<uint8_t> excluded(65536 / 8, 0);
    excluded[0] = 1 << 5;
    VeTest::TempDir dir;
    WriteTiffFileWithExclusion(labels, excluded.data(), (dir / "labels.tif").string());
    TaskManager::GetInstance().WaitForAll();
    EXPECT_EQ(ReadWithPython(dir / "labels.tif", R"(
import tifffile
data = tifffile.imread(path)
out(data.dtype, *data.reshape(-1).tolist())
)"),
              "uint16 0 0 3 0 13 0 300 0 ");
}

TEST(SaveImage, TiffWritersReportWhatTheyCannotWrite)
{
    VeTest::TempDir dir;
    std::ofstream(dir / "plain.txt") << "not a folder";
    const std::string unopenable = (dir / "plain.txt" / "x.tif").string();
    VeTest::LogCapture log;

    testing::internal::CaptureStdout();
    WriteTiffFile(Pattern(Raster::R8, {4, 4, 1}), 1, unopenable, false);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("TIFFOpen Error: " + unopenable),
              std::string::npos);

    WriteTiffFile(Pattern(Raster::RGB8, {4, 4, 1}), 5, (dir / "a.tif").string(), false);
    EXPECT_TRUE(log.Contains("5 samples do not divide a pixel of 24 bits"));
    WriteTiffFile(Pattern(Raster::RGB8, {4, 4, 1}), 3, std::vector<unsigned>{5},
                  (dir / "b.tif").string(), false);
    EXPECT_TRUE(log.Contains("none of the listed channels"));
    WriteTiffFileWithExclusion(Pattern(Raster::R8, {4, 4, 1}), nullptr, (dir / "c.tif").string(),
                               false);
    EXPECT_TRUE(log.Contains("labels must be 16-bit"));
    WriteTiffFile(Raster(), 1, (dir / "d.tif").string(), false);
    EXPECT_TRUE(log.Contains("holds no pixels"));
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"plain.txt"});
}
