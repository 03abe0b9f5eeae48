// The reader on series written by the tests: order, spacing, sample conversions,
// window, affine, plane reads.
#include "foundation/voxels/readers/dicom/DICOMReader.h"
#include "DicomTestSupport.h"
#include "foundation/voxels/reader/DataProvider.h"
#include "foundation/voxels/readers/dicom/OpenDICOMs.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <tuple>

using namespace DicomTest;

namespace
{
constexpr int kRows = 2;
constexpr int kColumns = 3;

// The name of a series' i-th file, "<stem><i>.dcm".
// GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a path
// that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
std::string PlaneName(const char* stem, int i)
{
    return stem + std::to_string(i) + ".dcm";
}
#pragma GCC diagnostic pop

uint16_t At(const Raster& r, int x, int y, int channel = 0, int channels = 1)
{
    const uint8_t* row = r.GetScanLinePtr(y, 0, true);
    if (r.GetBytesPerVoxel() / channels == 2)
    {
        uint16_t v;
        std::memcpy(&v, row + (x * channels + channel) * 2, 2);
        return v;
    }
    return row[x * channels + channel];
}

class DICOMReaderTest : public ::testing::Test
{
protected:
    std::string Write(const std::string& name, const DicomWriter& w)
    {
        const std::string path = (m_dir / name).string();
        w.Save(path);
        return path;
    }

    // A 16-bit plane whose samples all hold `value`.
    std::string WritePlane(const std::string& name, std::optional<float> z,
                           std::optional<int> instance, int value,
                           std::optional<float> spacing = std::nullopt)
    {
        DicomWriter w;
        if (spacing)
        {
            w.Text(0x0018, 0x0088, "DS", std::to_string(*spacing));
        }
        if (instance)
        {
            w.Text(0x0020, 0x0013, "IS", std::to_string(*instance));
        }
        if (z)
        {
            w.Text(0x0020, 0x0032, "DS", "0\\0\\" + std::to_string(*z));
        }
        w.Image(kRows, kColumns, 16, 16, false);
        w.Pixels(Words(std::vector<int>(kRows * kColumns, value)), 2);
        return Write(name, w);
    }

    // The value of every plane in reading order.
    static std::vector<int> PlaneValues(DICOMReader& reader)
    {
        std::vector<int> values;
        const glm::ivec3 size = reader.GetSize();
        for (int z = 0; z < size.z; ++z)
        {
            const Raster plane =
                reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), 0);
            values.push_back(plane.Valid() ? At(plane, 0, 0) : -1);
        }
        return values;
    }

    VeTest::TempDir m_dir;
};
} // namespace

TEST_F(DICOMReaderTest, DistinctPositionsOrderByZWhateverTheInstanceNumbers)
{
    const int instances[10] = {7, 2, 9, 1, 10, 4, 3, 8, 6, 5};
    std::vector<std::string> files;
    for (int i = 0; i < 10; ++i)
    {
        // Given in a shuffled order: z = (i * 3) % 10.
        const int z = (i * 3) % 10;
        files.push_back(
            WritePlane(PlaneName("p", i), float(z) * 1.5f - 4.0f, instances[i], 100 + z));
    }
    DICOMReader reader;
    reader.OpenFiles(files);
    EXPECT_EQ(reader.GetSize(), glm::ivec3(kColumns, kRows, 10));
    EXPECT_EQ(PlaneValues(reader),
              (std::vector<int>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109}));
    EXPECT_FLOAT_EQ(reader.GetVoxelDimensions().z, 1.5f);
}

TEST_F(DICOMReaderTest, InstanceNumbersOrderWhenPositionsCoincide)
{
    // Two stacks at the same place, and a sagittal series with one position.
    std::vector<std::string> stacks;
    for (int i = 0; i < 6; ++i)
    {
        stacks.push_back(WritePlane(PlaneName("s", i), float(i % 3), 6 - i, 200 + (6 - i)));
    }
    DICOMReader reader;
    reader.OpenFiles(stacks);
    EXPECT_EQ(PlaneValues(reader), (std::vector<int>{201, 202, 203, 204, 205, 206}));

    for (std::optional<float> spacing : {std::optional<float>(3.0f), std::optional<float>()})
    {
        std::vector<std::string> sagittal;
        for (int i = 0; i < 4; ++i)
        {
            sagittal.push_back(WritePlane(PlaneName("g", i), 5.0f, 4 - i, 300 + (4 - i), spacing));
        }
        DICOMReader r;
        r.OpenFiles(sagittal);
        EXPECT_EQ(PlaneValues(r), (std::vector<int>{301, 302, 303, 304}));
        EXPECT_FLOAT_EQ(r.GetVoxelDimensions().z, spacing ? 3.0f : 1.0f);
    }
}

TEST_F(DICOMReaderTest, PositionsWithoutInstanceNumbersKeepEveryFile)
{
    // All instance keys are 0; the positions still tell every file apart, so no
    // file is dropped.
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i)
    {
        files.push_back(WritePlane(PlaneName("n", i), float(3 - i), std::nullopt, 13 - i));
    }
    DICOMReader reader;
    reader.OpenFiles(files);
    EXPECT_EQ(PlaneValues(reader), (std::vector<int>{10, 11, 12, 13}));
}

TEST_F(DICOMReaderTest, SliceSpacingIsTheMeanDistanceOfThePositions)
{
    for (bool reversed : {false, true})
    {
        std::vector<std::string> files;
        for (int i = 0; i < 5; ++i)
        {
            const int k = reversed ? 4 - i : i;
            files.push_back(WritePlane(PlaneName("z", i), float(2 * k), k, k));
        }
        DICOMReader reader;
        reader.OpenFiles(files);
        EXPECT_FLOAT_EQ(reader.GetVoxelDimensions().z, 2.0f) << reversed;
        EXPECT_EQ(PlaneValues(reader), (std::vector<int>{0, 1, 2, 3, 4})) << reversed;
    }
}

TEST_F(DICOMReaderTest, MultiFrameFileServesFrameKAsPlaneK)
{
    const int frames = 30;
    std::vector<int> samples;
    for (int f = 0; f < frames; ++f)
    {
        for (int i = 0; i < kRows * kColumns; ++i)
        {
            samples.push_back(f * 10 + i);
        }
    }
    DicomWriter w;
    w.Image(kRows, kColumns, 16, 16, false, 1, frames).Pixels(Words(samples), 2);
    DICOMReader reader;
    reader.OpenFiles({Write("multi.dcm", w)});
    ASSERT_EQ(reader.GetSize(), glm::ivec3(kColumns, kRows, frames));
    for (int k : {0, 3, 29})
    {
        const Raster plane =
            reader.ReadBlock(glm::ivec3(0, 0, k), glm::ivec3(kColumns, kRows, 1), 0);
        ASSERT_TRUE(plane.Valid());
        EXPECT_EQ(At(plane, 0, 0), k * 10);
        EXPECT_EQ(At(plane, 2, 1), k * 10 + 5);
    }
    VeTest::LogCapture log;
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0, 0, 30), glm::ivec3(kColumns, kRows, 1), 0).Valid());
    EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0, 0, -1), glm::ivec3(kColumns, kRows, 1), 0).Valid());
    EXPECT_TRUE(log.Contains("does not lie inside the volume of 3 x 2 x 30 voxels"));
}

TEST_F(DICOMReaderTest, SignedSamplesAreRaisedByHalfTheirRangeAndTheShiftIsReported)
{
    for (Syntax syntax : {Syntax::ExplicitLittle, Syntax::ExplicitBig, Syntax::ImplicitLittle})
    {
        DicomWriter w(syntax);
        w.Image(kRows, kColumns, 16, 16, true);
        w.Text(0x0028, 0x1050, "DS", "40").Text(0x0028, 0x1051, "DS", "400");
        w.Text(0x0028, 0x1052, "DS", "-1024").Text(0x0028, 0x1053, "DS", "1");
        w.Pixels(Words({-1024, -1000, 0, 5, 1000, 3071}), 2);
        DICOMReader reader;
        reader.OpenFiles({Write("signed.dcm", w)});
        EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
        EXPECT_EQ(reader.GetDCMBiasAndScale(), glm::vec4(-1024.0f, 1.0f, 16.0f, -32768.0f));
        const Raster plane = reader.ReadBlock(glm::ivec3(0), glm::ivec3(kColumns, kRows, 1), 0);
        EXPECT_EQ(At(plane, 0, 0), 32768 - 1024);
        EXPECT_EQ(At(plane, 1, 0), 32768 - 1000);
        EXPECT_EQ(At(plane, 2, 0), 32768);
        EXPECT_EQ(At(plane, 2, 1), 32768 + 3071);
        // Window in stored units: (40 + 1024) / 1 = 1064, raised by the shift.
        const float lo = std::log(0.01831563888873418f +
                                  0.9816843611112658f * float(1064 + 32768 - 200) / 65535.0f);
        const float hi = std::log(0.01831563888873418f +
                                  0.9816843611112658f * float(1064 + 32768 + 200) / 65535.0f);
        char expected[64];
        std::snprintf(expected, sizeof(expected), "%f %f", lo, hi);
        EXPECT_EQ(reader.GetWindowString(), expected) << int(syntax);
    }

    // 8-bit signed samples.
    DicomWriter w8;
    w8.Image(kRows, kColumns, 8, 8, true).Pixels({0x80, 0xFF, 0, 1, 0x7F, 0x10}, 1);
    DICOMReader reader;
    reader.OpenFiles({Write("signed8.dcm", w8)});
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT8);
    EXPECT_EQ(reader.GetDCMBiasAndScale().w, -128.0f);
    const Raster plane = reader.ReadBlock(glm::ivec3(0), glm::ivec3(kColumns, kRows, 1), 0);
    EXPECT_EQ(At(plane, 0, 0), 0);
    EXPECT_EQ(At(plane, 1, 0), 127);
    EXPECT_EQ(At(plane, 2, 0), 128);
    EXPECT_EQ(At(plane, 1, 1), 255);
    EXPECT_EQ(At(plane, 2, 1), 144);

    // 12 of 16 bits, signed: two's complement of 12 bits (whatever the bits above
    // hold), raised by 2048, then stretched to 16 bits.
    DicomWriter w12;
    w12.Image(kRows, kColumns, 16, 12, true).Pixels(Words({-2048, -1, 0, 2047, 0x7000, 0x0FFF}), 2);
    DICOMReader reader12;
    reader12.OpenFiles({Write("signed12.dcm", w12)});
    EXPECT_EQ(reader12.GetDCMBiasAndScale().w, -2048.0f);
    const Raster p12 = reader12.ReadBlock(glm::ivec3(0), glm::ivec3(kColumns, kRows, 1), 0);
    EXPECT_EQ(At(p12, 0, 0), 0);
    EXPECT_EQ(At(p12, 1, 0), 2047 * 65535 / 4095);
    EXPECT_EQ(At(p12, 2, 0), 2048 * 65535 / 4095);
    EXPECT_EQ(At(p12, 0, 1), 65535);
    EXPECT_EQ(At(p12, 1, 1), 2048 * 65535 / 4095) << "0x7000 holds 0 in its 12 bits";
    EXPECT_EQ(At(p12, 2, 1), 2047 * 65535 / 4095) << "0x0FFF is -1 in 12 bits";
}

TEST_F(DICOMReaderTest, ASignedSeriesIsShiftedAsAWholeFromTheOpenOn)
{
    // Three CT slices written by pydicom, 200 stored units apart: one stored value is
    // one voxel value in every slice, so Hounsfield units can be recovered.
    ASSERT_TRUE(WriteWithPydicom("signed-ct", m_dir.Path()));
    std::vector<std::string> files;
    for (int i : {2, 0, 1})
    {
        files.push_back((m_dir / PlaneName("ct", i)).string());
    }
    DICOMReader reader;
    reader.OpenFiles(files);
    ASSERT_EQ(reader.GetSize(), glm::ivec3(8, 6, 3));
    // Known before any plane is read, and the same after.
    const glm::vec4 rescale = reader.GetDCMBiasAndScale();
    EXPECT_EQ(rescale, glm::vec4(-1024.0f, 1.0f, 16.0f, -32768.0f));
    for (int z = 0; z < 3; ++z)
    {
        const Raster plane = reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(8, 6, 1), 0);
        ASSERT_TRUE(plane.Valid()) << z;
        for (int x : {0, 7})
        {
            const int stored = -1000 + 200 * z + x;
            EXPECT_EQ(At(plane, x, 3), stored + 32768) << z;
            const float hounsfield = (float(At(plane, x, 3)) + rescale.w) * rescale.y + rescale.x;
            EXPECT_FLOAT_EQ(hounsfield, float(stored) - 1024.0f);
        }
    }
    EXPECT_EQ(reader.GetDCMBiasAndScale(), rescale);
}

TEST_F(DICOMReaderTest, TwelveBitSamplesAreStretchedTo16Bits)
{
    DicomWriter w;
    w.Image(kRows, kColumns, 16, 12, false);
    w.Text(0x0028, 0x1050, "DS", "2048").Text(0x0028, 0x1051, "DS", "4096");
    w.Pixels(Words({0, 1, 2048, 4095, 4095, 100}), 2);
    DICOMReader reader;
    reader.OpenFiles({Write("twelve.dcm", w)});
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);
    const Raster plane = reader.ReadBlock(glm::ivec3(0), glm::ivec3(kColumns, kRows, 1), 0);
    EXPECT_EQ(At(plane, 0, 0), 0);
    EXPECT_EQ(At(plane, 1, 0), 16);
    EXPECT_EQ(At(plane, 2, 0), 2048 * 65535 / 4095);
    EXPECT_EQ(At(plane, 0, 1), 65535);
    EXPECT_EQ(At(plane, 1, 1), 65535);
    EXPECT_EQ(At(plane, 2, 1), 100 * 65535 / 4095);
    // Window (2048, 4096) stretched by 65535 / 4095 as a float: centre 32775, width
    // 65551 held as 65535, so the window spans 8 to 65535.
    auto f = [](int v)
    { return std::log(0.01831563888873418f + 0.9816843611112658f * float(v) / 65535.0f); };
    char expected[64];
    std::snprintf(expected, sizeof(expected), "%f %f", f(8), f(65535));
    EXPECT_EQ(reader.GetWindowString(), expected);
}

TEST_F(DICOMReaderTest, ColourPlanesAreInterleavedRGB)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < kRows * kColumns; ++i)
    {
        rgb.insert(rgb.end(), {uint8_t(i), uint8_t(100 + i), uint8_t(200 + i)});
    }
    DicomWriter w;
    w.Image(kRows, kColumns, 8, 8, false, 3).US(0x0028, 0x0006, 0).Pixels(rgb, 1);
    DICOMReader reader;
    reader.OpenFiles({Write("rgb.dcm", w)});
    EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::ThreeChannels);
    const Raster plane = reader.ReadBlock(glm::ivec3(0), glm::ivec3(kColumns, kRows, 1), 0);
    EXPECT_EQ(plane.GetDataType(), Raster::RGB8);
    EXPECT_EQ(At(plane, 2, 1, 0, 3), 5);
    EXPECT_EQ(At(plane, 2, 1, 1, 3), 105);
    EXPECT_EQ(At(plane, 2, 1, 2, 3), 205);

    // Colour stored plane by plane is not served.
    DicomWriter planar;
    planar.Image(kRows, kColumns, 8, 8, false, 3).US(0x0028, 0x0006, 1).Pixels(rgb, 1);
    VeTest::LogCapture log;
    DICOMReader refused;
    refused.OpenFiles({Write("planar.dcm", planar)});
    EXPECT_EQ(refused.GetSize(), glm::ivec3(0));
    EXPECT_TRUE(log.Contains("Planar Configuration 1"));
}

TEST_F(DICOMReaderTest, WindowStringIsLogScaledOverTheSampleRange)
{
    DicomWriter w;
    w.Image(kRows, kColumns, 16, 16, false);
    w.Text(0x0028, 0x1050, "DS", "1000").Text(0x0028, 0x1051, "DS", "400");
    w.Pixels(Words({1, 2, 3, 4, 5, 6}), 2);
    DICOMReader reader;
    reader.OpenFiles({Write("window.dcm", w)});
    auto f = [](int v)
    { return std::log(0.01831563888873418f + 0.9816843611112658f * float(v) / 65535.0f); };
    char expected[64];
    std::snprintf(expected, sizeof(expected), "%f %f", f(800), f(1200));
    EXPECT_EQ(reader.GetWindowString(), expected);

    // A window whose lower end would be negative starts at 0; 8-bit data uses 255.
    DicomWriter w8;
    w8.Image(kRows, kColumns, 8, 8, false);
    w8.Text(0x0028, 0x1050, "DS", "50").Text(0x0028, 0x1051, "DS", "300");
    w8.Pixels(std::vector<uint8_t>(6, 1), 1);
    DICOMReader reader8;
    reader8.OpenFiles({Write("window8.dcm", w8)});
    auto f8 = [](int v)
    { return std::log(0.01831563888873418f + 0.9816843611112658f * float(v) / 255.0f); };
    std::snprintf(expected, sizeof(expected), "%f %f", f8(0), f8(200));
    EXPECT_EQ(reader8.GetWindowString(), expected);
}

TEST_F(DICOMReaderTest, OnlyWholePlanesAreRead)
{
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i)
    {
        files.push_back(WritePlane(PlaneName("b", i), float(i), i, 40 + i));
    }
    DICOMReader reader;
    reader.OpenFiles(files);
    EXPECT_FALSE(reader.HasSupportOfArbitraryReads());
    EXPECT_EQ(reader.GetFrameCount(), 1);
    EXPECT_EQ(reader.GetDefaultOpticalModel(), IReader::ABSORPTION);
    const Raster plane = reader.ReadBlock(glm::ivec3(0, 0, 3), glm::ivec3(kColumns, kRows, 1), 0);
    ASSERT_TRUE(plane.Valid());
    EXPECT_EQ(plane.GetSize(), glm::ivec3(kColumns, kRows, 1));
    EXPECT_EQ(At(plane, 1, 1), 43);

    // Boxes inside the volume that are not one whole plane: the reader reads planes only.
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    const glm::ivec3 arbitrary[][2] = {
        {glm::ivec3(1, 0, 0), glm::ivec3(kColumns - 1, kRows, 1)},
        {glm::ivec3(0, 0, 0), glm::ivec3(kColumns, kRows, 2)},
        {glm::ivec3(0, 0, 0), glm::ivec3(kColumns - 1, kRows, 1)},
    };
    for (const auto& box : arbitrary)
    {
        log.Clear();
        EXPECT_FALSE(reader.ReadBlock(box[0], box[1], 0).Valid());
        EXPECT_TRUE(log.Contains("E: Reading arbitrary block from dicom not supported"))
            << log.Text();
    }

    // Boxes reaching outside it are a failed read of their own.
    const glm::ivec3 outside[][2] = {
        {glm::ivec3(1, 0, 0), glm::ivec3(kColumns, kRows, 1)},
        {glm::ivec3(0, 0, 5), glm::ivec3(kColumns, kRows, 1)},
        {glm::ivec3(0, -1, 0), glm::ivec3(kColumns, kRows, 1)},
        {glm::ivec3(0, 0, 0), glm::ivec3(kColumns, kRows, 0)},
        {glm::ivec3(0, 0, 0), glm::ivec3(1 << 30, 1 << 30, 1 << 30)},
    };
    for (const auto& box : outside)
    {
        EXPECT_FALSE(reader.ReadBlock(box[0], box[1], 0).Valid());
    }
    // Hosts ask such boxes: none of them is a dialog.
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_TRUE(log.Contains("DICOM read of 3 x 2 x 1 voxels at (0, 0, 5) refused: it does not "
                             "lie inside the volume of 3 x 2 x 5 voxels."))
        << log.Text();
}

TEST_F(DICOMReaderTest, AffineScalesEachAxisDirectionByItsSpacing)
{
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i)
    {
        DicomWriter w;
        w.Text(0x0020, 0x0013, "IS", std::to_string(i));
        // Sagittal: rows along y (not normalised), columns along -z, slices along -x.
        w.Text(0x0020, 0x0032, "DS", std::to_string(10 - 4 * i) + "\\-20\\30");
        w.Text(0x0020, 0x0037, "DS", "0\\2\\0\\0\\0\\-1");
        w.Image(kRows, kColumns, 16, 16, false);
        // Row spacing 0.5 (along y), column spacing 0.75 (along x).
        w.Text(0x0028, 0x0030, "DS", "0.5\\0.75");
        w.Pixels(Words({1, 2, 3, 4, 5, 6}), 2);
        files.push_back(Write(PlaneName("a", i), w));
    }
    DICOMReader reader;
    reader.OpenFiles(files);
    const glm::vec3 s = reader.GetVoxelDimensions();
    EXPECT_EQ(s, glm::vec3(0.75f, 0.5f, 4.0f));
    EXPECT_EQ(reader.GetVoxelUnit(), "mm");
    const glm::mat4 m = reader.GetNIfTIAffine();
    // r = (0, 1, 0), c = (0, 0, -1), n = r x c = (-1, 0, 0): column j is the
    // direction of voxel axis j times its spacing, the first two rows negated; the
    // slices follow the normal, so plane 0 is the one at x = 10.
    const float expected[4][4] = {
        {-0.0f, -0.0f, 4.0f, -10.0f},
        {-0.75f, -0.0f, -0.0f, 20.0f},
        {0.0f, -0.5f, 0.0f, 30.0f},
        {0.0f, 0.0f, 0.0f, 1.0f},
    };
    for (int k = 0; k < 4; ++k)
    {
        for (int j = 0; j < 4; ++j)
        {
            EXPECT_FLOAT_EQ(m[k][j], expected[k][j]) << "row " << k << " column " << j;
        }
    }
    // Voxel (0, 0, 2) lies where the last slice's position says.
    const glm::vec4 last = glm::vec4(m[0][2], m[1][2], m[2][2], 0.0f) * 2.0f +
                           glm::vec4(m[0][3], m[1][3], m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(-last.x, 2.0f);

    // No orientation at all: identity directions.
    DICOMReader plain;
    plain.OpenFiles({WritePlane("plain.dcm", 7.0f, 1, 0)});
    const glm::mat4 p = plain.GetNIfTIAffine();
    EXPECT_FLOAT_EQ(p[0][0], -1.0f);
    EXPECT_FLOAT_EQ(p[1][1], -1.0f);
    EXPECT_FLOAT_EQ(p[2][2], 1.0f);
    EXPECT_FLOAT_EQ(p[2][3], 7.0f);
}

TEST_F(DICOMReaderTest, FilesThatDoNotFitTheSeriesAreLeftOut)
{
    const std::string a = WritePlane("a.dcm", 0.0f, 1, 11);
    const std::string b = WritePlane("b.dcm", 1.0f, 2, 22);
    DicomWriter wide;
    wide.Text(0x0020, 0x0013, "IS", "3").Text(0x0020, 0x0032, "DS", "0\\0\\2");
    wide.Image(kRows, kColumns + 2, 16, 16, false).Pixels(Words(std::vector<int>(10, 33)), 2);
    const std::string c = Write("c.dcm", wide);
    DicomWriter twelve;
    twelve.Text(0x0020, 0x0013, "IS", "4").Text(0x0020, 0x0032, "DS", "0\\0\\3");
    twelve.Image(kRows, kColumns, 16, 12, false).Pixels(Words(std::vector<int>(6, 44)), 2);
    const std::string d = Write("d.dcm", twelve);
    const std::string junk = (m_dir / "junk.dcm").string();
    DicomWriter().Raw(std::string(200, 'x')).Save(junk);

    {
        VeTest::LogCapture log;
        DICOMReader reader;
        reader.OpenFiles({junk, b, c, d, a});
        EXPECT_TRUE(log.Contains("junk.dcm\" is left out of the series"));
        EXPECT_TRUE(log.Contains("c.dcm\" is left out of the series: its image (5 x 2, 1 sample(s) "
                                 "per pixel, 16 of 16 bits, unsigned) does not fit"));
        EXPECT_TRUE(log.Contains("d.dcm\" is left out of the series"));
        // The planes that fit, and only they, count.
        ASSERT_EQ(reader.GetSize(), glm::ivec3(kColumns, kRows, 2));
        EXPECT_EQ(PlaneValues(reader), (std::vector<int>{11, 22}));
        EXPECT_FLOAT_EQ(reader.GetVoxelDimensions().z, 1.0f);
    }

    // The first file given describes the series, not the first in reading order.
    VeTest::LogCapture log;
    DICOMReader reader;
    reader.OpenFiles({c, a, b});
    EXPECT_EQ(reader.GetSize(), glm::ivec3(kColumns + 2, kRows, 1));
    EXPECT_EQ(PlaneValues(reader), (std::vector<int>{33}));
    EXPECT_TRUE(log.Contains("a.dcm\" is left out of the series"));
}

TEST_F(DICOMReaderTest, APlaneThatCannotBeReadIsNoBlackPlane)
{
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i)
    {
        files.push_back(WritePlane(PlaneName("r", i), float(i), i, 70 + i));
    }
    DICOMReader reader;
    reader.OpenFiles(files);
    ASSERT_EQ(reader.GetSize(), glm::ivec3(kColumns, kRows, 3));
    // The middle file is cut short after the series was opened.
    std::filesystem::resize_file(files[1], std::filesystem::file_size(files[1]) - 4);
    VeTest::LogCapture log;
    EXPECT_EQ(PlaneValues(reader), (std::vector<int>{70, -1, 72}));
    EXPECT_TRUE(log.Contains("Plane 1 of the DICOM series"));
    EXPECT_TRUE(log.Contains("r1.dcm"));
    EXPECT_TRUE(log.Contains("pixel data is truncated"));
}

TEST_F(DICOMReaderTest, PixelSpacingGivesRowsThenColumns)
{
    DicomWriter w;
    w.Image(kRows, kColumns, 16, 16, false).Text(0x0028, 0x0030, "DS", "0.25\\0.8");
    w.Pixels(Words({1, 2, 3, 4, 5, 6}), 2);
    DICOMReader reader;
    reader.OpenFiles({Write("spacing.dcm", w)});
    // x is the column spacing (the distance between columns), y the row spacing.
    EXPECT_EQ(glm::vec2(reader.GetVoxelDimensions()), glm::vec2(0.8f, 0.25f));
}

TEST_F(DICOMReaderTest, IrregularSlicesAreReportedWithTheSpacingUsed)
{
    // A gap: z = 0, 1, 2, 5.
    std::vector<std::string> gap;
    for (int z : {0, 1, 2, 5})
    {
        gap.push_back(WritePlane("gap" + std::to_string(z) + ".dcm", float(z), z, z));
    }
    {
        VeTest::LogCapture log;
        DICOMReader reader;
        reader.OpenFiles(gap);
        EXPECT_FLOAT_EQ(reader.GetVoxelDimensions().z, 5.0f / 3.0f);
        EXPECT_TRUE(log.Contains("are not evenly spaced (1 to 3 mm apart): all are placed 1.66667 "
                                 "mm apart, their mean distance"))
            << log.Text();
    }

    // Each slice of its own orientation (a radial series), and slices shifted within
    // their planes from one to the next (a tilted gantry).
    const char* const radial[] = {"1\\0\\0\\0\\1\\0", "0.7071\\0.7071\\0\\0\\0\\1",
                                  "0\\1\\0\\0\\0\\1"};
    std::vector<std::string> radialFiles;
    std::vector<std::string> tiltedFiles;
    for (int i = 0; i < 3; ++i)
    {
        DicomWriter r;
        r.Text(0x0020, 0x0013, "IS", std::to_string(i + 1));
        r.Text(0x0020, 0x0032, "DS", "0\\0\\" + std::to_string(2 * i));
        r.Text(0x0020, 0x0037, "DS", radial[i]);
        r.Image(kRows, kColumns, 16, 16, false).Pixels(Words(std::vector<int>(6, i)), 2);
        radialFiles.push_back(Write(PlaneName("radial", i), r));
        DicomWriter t;
        t.Text(0x0020, 0x0013, "IS", std::to_string(i + 1));
        t.Text(0x0020, 0x0032, "DS", "0\\" + std::to_string(i) + "\\" + std::to_string(2 * i));
        t.Image(kRows, kColumns, 16, 16, false).Pixels(Words(std::vector<int>(6, i)), 2);
        tiltedFiles.push_back(Write(PlaneName("tilted", i), t));
    }
    for (const auto& [files, why] :
         {std::pair(radialFiles, "\"" + radialFiles[1] + "\" is oriented otherwise than"),
          std::pair(tiltedFiles, "\"" + tiltedFiles[1] + "\" is shifted within its plane")})
    {
        VeTest::LogCapture log;
        DICOMReader reader;
        reader.OpenFiles(files);
        EXPECT_EQ(reader.GetSize().z, 3);
        EXPECT_FLOAT_EQ(reader.GetVoxelDimensions().z, 2.0f);
        EXPECT_TRUE(log.Contains("do not lie along one axis (" + why)) << log.Text();
        EXPECT_TRUE(log.Contains("they are stacked as parallel planes 2 mm apart")) << log.Text();
    }

    // An even axial series is not reported.
    VeTest::LogCapture quiet;
    DICOMReader even;
    even.OpenFiles({WritePlane("e0.dcm", 0.0f, 1, 0), WritePlane("e1.dcm", 1.5f, 2, 0),
                    WritePlane("e2.dcm", 3.0f, 3, 0)});
    EXPECT_FLOAT_EQ(even.GetVoxelDimensions().z, 1.5f);
    EXPECT_FALSE(quiet.Contains("W: ")) << quiet.Text();
}

TEST_F(DICOMReaderTest, UnusableSpacingFallsBackToOneWithAWarning)
{
    const std::tuple<const char*, float, float> cases[] = {
        {"0\\0", 1.0f, 1.0f},
        {"NaN\\0.5", 0.5f, 1.0f},
        {"-1\\inf", 1.0f, 1.0f},
    };
    for (const auto& [spacing, x, y] : cases)
    {
        DicomWriter w;
        w.Image(kRows, kColumns, 16, 16, false).Text(0x0028, 0x0030, "DS", spacing);
        w.Pixels(Words({1, 2, 3, 4, 5, 6}), 2);
        VeTest::LogCapture log;
        DICOMReader reader;
        reader.OpenFiles({Write("zero.dcm", w)});
        EXPECT_EQ(glm::vec2(reader.GetVoxelDimensions()), glm::vec2(x, y)) << spacing;
        EXPECT_TRUE(log.Contains("which cannot be used: 1 is used")) << spacing << log.Text();
    }

    // Planes at one position with a Spacing Between Slices of 0.
    std::vector<std::string> files;
    for (int i = 0; i < 2; ++i)
    {
        files.push_back(WritePlane(PlaneName("same", i), 4.0f, i, i, 0.0f));
    }
    VeTest::LogCapture log;
    DICOMReader reader;
    reader.OpenFiles(files);
    EXPECT_EQ(reader.GetVoxelDimensions().z, 1.0f);
    EXPECT_TRUE(log.Contains("gives no usable distance between its 2 planes")) << log.Text();
}

TEST_F(DICOMReaderTest, ReadingAFrameOfAMultiFrameFileReadsThatFrame)
{
    // 24 frames of 256 x 256 16-bit samples, uncompressed and as JPEG lossless.
    ASSERT_TRUE(WriteWithPydicom("multiframe", m_dir.Path()));
    const std::string plain = (m_dir / "multi.dcm").string();
    const std::string jpeg = (m_dir / "multi_jpeg.dcm").string();
    ASSERT_TRUE(CompressJpegLossless(plain, jpeg));
    const uint64_t frameBytes = 256 * 256 * 2;
    for (const std::string& file : {plain, jpeg})
    {
        DICOMReader reader;
        reader.OpenFiles({file});
        ASSERT_EQ(reader.GetSize(), glm::ivec3(256, 256, 24)) << file;
        for (int k : {0, 17, 23})
        {
            const IoCounters before = ReadIoCounters();
            const Raster plane = reader.ReadBlock(glm::ivec3(0, 0, k), glm::ivec3(256, 256, 1), 0);
            const IoCounters after = ReadIoCounters();
            ASSERT_TRUE(plane.Valid()) << file << " frame " << k;
            // The fixture's sample at (x, y) of frame k is (100 k + x + 3 y) mod 4096.
            EXPECT_EQ(At(plane, 5, 7), (100 * k + 5 + 21) % 4096 * 65535 / 4095) << file;
            EXPECT_EQ(At(plane, 255, 255), (100 * k + 255 + 765) % 4096 * 65535 / 4095) << file;
            // What a plane read moves through the file system: one frame and a header,
            // not the file's 24 frames.
            EXPECT_LT(after.read - before.read, 3 * frameBytes) << file << " frame " << k;
            EXPECT_LT(after.written - before.written, frameBytes) << file << " frame " << k;
        }
    }
}

TEST_F(DICOMReaderTest, AReaderWithNothingReadableReportsNothing)
{
    VeTest::LogCapture log;
    for (const std::vector<std::string>& files :
         {std::vector<std::string>{}, std::vector<std::string>{(m_dir / "absent.dcm").string()}})
    {
        DICOMReader reader;
        reader.OpenFiles(files);
        EXPECT_EQ(reader.GetSize(), glm::ivec3(0, 0, 0));
        EXPECT_FALSE(reader.ReadBlock(glm::ivec3(0), glm::ivec3(0, 0, 1), 0).Valid());
        EXPECT_EQ(reader.GetChannelsCount(), ProjectIO::SingleChannel);
        EXPECT_EQ(reader.GetDCMBiasAndScale(), glm::vec4(0.0f, 1.0f, 0.0f, 0.0f));
    }
    EXPECT_TRUE(log.Contains("None of the 0 file(s) given"));
    EXPECT_TRUE(log.Contains("absent.dcm\" is left out of the series"));

    // The factory never fails: the provider holds the reader that reports nothing.
    const DataProvider provider = OpenDICOMs({(m_dir / "absent.dcm").string()});
    ASSERT_TRUE(provider.Valid());
    EXPECT_EQ(provider.GetSize(), glm::ivec3(0));
}

TEST_F(DICOMReaderTest, FactoryReaderServesPlanesFromSeveralThreads)
{
    std::vector<std::string> files;
    for (int i = 0; i < 16; ++i)
    {
        files.push_back(WritePlane(PlaneName("t", i), float(i), i, 500 + i));
    }
    DataProvider provider = OpenDICOMs(files);
    ASSERT_EQ(provider.GetSize(), glm::ivec3(kColumns, kRows, 16));
    std::vector<int> got(16, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int z = t; z < 16; z += 4)
                {
                    const Raster plane =
                        provider.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(kColumns, kRows, 1), 0);
                    got[size_t(z)] = plane.Valid() ? At(plane, 2, 1) : -2;
                    provider.GetVoxelDimensions();
                }
            });
    }
    for (std::thread& th : threads)
    {
        th.join();
    }
    for (int z = 0; z < 16; ++z)
    {
        EXPECT_EQ(got[size_t(z)], 500 + z) << z;
    }
}
