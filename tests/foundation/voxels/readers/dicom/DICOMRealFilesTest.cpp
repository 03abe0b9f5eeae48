// The reader against the sample files of Debian's python3-pydicom, voxel by voxel
// against what pydicom (with gdcm for compressed syntaxes) decodes.
#include "DicomTestSupport.h"
#include "foundation/voxels/readers/dicom/DICOMReader.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <thread>

using namespace DicomTest;

namespace
{
const char* const kDecodable[] = {
    // Uncompressed: explicit and implicit little endian, big endian, padding.
    {"MR_small.dcm"},
    {"MR_small_implicit.dcm"},
    {"MR_small_bigendian.dcm"},
    {"MR_small_expb.dcm"},
    {"MR_small_padded.dcm"},
    {"CT_small.dcm"},
    {"SC_rgb_small_odd.dcm"},
    {"SC_rgb_jpeg_dcmd.dcm"},
    // JPEG 2000 through OpenJPEG.
    {"MR_small_jp2klossless.dcm"},
    {"JPEG2000.dcm"},
    {"693_J2KI.dcm"},
    // The codestream's samples are unsigned, the data set's header says signed 13-bit:
    // the header is followed, as pydicom does.
    {"J2K_pixelrep_mismatch.dcm"},
    {"GDCMJ2K_TextGBR.dcm"},
    {"SC_rgb_gdcm_KY.dcm"},
    // JPEG baseline, extended (12-bit) and lossless through DCMTK.
    {"JPGExtended.dcm"},
    {"JPEG-lossy.dcm"},
    {"SC_rgb_jpeg_dcmtk.dcm"},
    {"SC_rgb_jpeg_gdcm.dcm"},
    {"SC_rgb_jpeg_lossy_gdcm.dcm"},
    {"SC_rgb_jpeg_app14_dcmd.dcm"},
    {"SC_jpeg_no_color_transform.dcm"},
    {"SC_jpeg_no_color_transform_2.dcm"},
    {"SC_rgb_dcmtk_+eb+cr.dcm"},
    {"SC_rgb_dcmtk_+eb+cy+n1.dcm"},
    {"SC_rgb_dcmtk_+eb+cy+n2.dcm"},
    {"SC_rgb_dcmtk_+eb+cy+np.dcm"},
    {"SC_rgb_dcmtk_+eb+cy+s2.dcm"},
    {"SC_rgb_dcmtk_+eb+cy+s4.dcm"},
    {"SC_rgb_small_odd_jpeg.dcm"},
};

// Files the reader does not decode, with the reason it must log.
struct Refusal
{
    std::string file;
    std::string reason;
};

const Refusal kRefused[] = {
    {"MR_small_RLE.dcm", "transfer syntax \"1.2.840.10008.1.2.5\" is not supported"},
    {"SC_rgb_rle_2frame.dcm", "transfer syntax \"1.2.840.10008.1.2.5\" is not supported"},
    {"rtdose_rle.dcm", "transfer syntax \"1.2.840.10008.1.2.5\" is not supported"},
    {"image_dfl.dcm", "transfer syntax \"1.2.840.10008.1.2.1.99\" is not supported"},
    {"MR_small_jpeg_ls_lossless.dcm",
     "no decoder for its transfer syntax 1.2.840.10008.1.2.4.80 (JPEG-LS Lossless)"},
    // A codestream with four bytes overwritten: OpenJPEG's own error is logged.
    {"JPEG2000-embedded-sequence-delimiter.dcm", "[ERROR] Invalid number of tiles"},
    {"SC_rgb_jpeg.dcm", "truncated or malformed"},
    {"MR_truncated.dcm", "pixel data is truncated"},
    {"SC_ybr_full_422_uncompressed.dcm",
     "its colour samples are subsampled (Photometric Interpretation YBR_FULL_422)"},
    {"rtdose.dcm", "samples of 32 bits are not supported"},
    {"badVR.dcm", "samples of 32 bits are not supported"},
    {"liver_1frame.dcm", "samples of 1 bits are not supported"},
    {"ExplVR_BigEnd.dcm", "Planar Configuration 1"},
    {"rtplan.dcm", "holds no pixel data"},
    {"rtstruct.dcm", "holds no pixel data"},
    {"test-SR.dcm", "holds no pixel data"},
    {"reportsi.dcm", "holds no pixel data"},
    {"waveform_ecg.dcm", "holds no pixel data"},
    {"UN_sequence.dcm", "holds no pixel data"},
    {"priv_SQ.dcm", "holds no pixel data"},
    {"nested_priv_SQ.dcm", "holds no image"},
    {"empty_charset_LEI.dcm", "holds no pixel data"},
    {"no_meta_group_length.dcm", "holds no pixel data"},
    {"meta_missing_tsyntax.dcm", "truncated or malformed"},
    {"rtplan_truncated.dcm", "truncated or malformed"},
    {"no_meta.dcm", "neither the DICOM preamble"},
    {"ExplVR_LitEndNoMeta.dcm", "is left out"},
    {"ExplVR_BigEndNoMeta.dcm", "is left out"},
};

// pydicom's samples as the reader serves them: signed samples raised by
// 2^(Bits Stored - 1), the same for every plane, 12-bit samples stretched to 16 bits.
std::vector<int64_t> Served(const Reference& r)
{
    std::vector<int64_t> v = r.samples;
    for (int64_t& s : v)
    {
        if (r.isSigned)
        {
            s += int64_t(1) << (r.bitsStored - 1);
        }
        if (r.bitsStored == 12)
        {
            s = std::min<int64_t>(65535, s * 65535 / 4095);
        }
    }
    return v;
}

int64_t SampleAt(const Raster& plane, int x, int y, int channel)
{
    const uint8_t* row = plane.GetScanLinePtr(y, 0, true);
    const int channels =
        plane.GetDataType() == Raster::RGB8 || plane.GetDataType() == Raster::RGB16 ? 3 : 1;
    if (plane.GetBytesPerVoxel() / channels == 2)
    {
        uint16_t v;
        std::memcpy(&v, row + (x * channels + channel) * 2, 2);
        return v;
    }
    return row[x * channels + channel];
}

// Counts the voxels of every plane that differ from the reference.
void ExpectSameVoxels(DICOMReader& reader, const Reference& r, const std::vector<int64_t>& served,
                      const std::string& label)
{
    const glm::ivec3 size = reader.GetSize();
    ASSERT_EQ(size, glm::ivec3(r.columns, r.rows, r.frames)) << label;
    ASSERT_EQ(int(reader.GetChannelsCount()), r.samplesPerPixel) << label;
    for (int z = 0; z < size.z; ++z)
    {
        const Raster plane =
            reader.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), 0);
        ASSERT_TRUE(plane.Valid()) << label << " plane " << z;
        size_t differing = 0;
        std::string first;
        for (int y = 0; y < size.y; ++y)
        {
            for (int x = 0; x < size.x; ++x)
            {
                for (int c = 0; c < r.samplesPerPixel; ++c)
                {
                    const size_t i =
                        ((size_t(z) * size.y + y) * size.x + x) * r.samplesPerPixel + c;
                    const int64_t got = SampleAt(plane, x, y, c);
                    if (got != served[i] && differing++ == 0)
                    {
                        // GCC 12 sees an overlapping or oversized copy inside the inlined
                        // std::string code, on a path that never runs (a false positive of the
                        // optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
                        first = "(" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                                std::to_string(c) + "): " + std::to_string(got) + " instead of " +
                                std::to_string(served[i]);
#pragma GCC diagnostic pop
                    }
                }
            }
        }
        EXPECT_EQ(differing, 0u) << label << " plane " << z << ", first at " << first;
    }
}

class DICOMRealFiles : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_work = std::make_unique<VeTest::TempDir>();
        std::vector<std::string> files;
        for (const char* name : kDecodable)
        {
            files.push_back(Sample(name).string());
        }
        // Multi-frame files, decompressed from the RLE samples by DCMTK.
        for (const char* name : {"SC_rgb_rle_2frame.dcm", "SC_rgb_rle_16bit_2frame.dcm"})
        {
            const std::filesystem::path target = *s_work / (std::string("plain_") + name);
            if (DecompressRle(Sample(name), target))
            {
                files.push_back(target.string());
            }
        }
        for (const auto& entry : std::filesystem::directory_iterator(CTSeriesFolder()))
        {
            files.push_back(entry.path().string());
        }
        std::filesystem::create_directories(*s_work / "ref");
        s_reference = DecodeWithPydicom(files, *s_work / "ref");
    }
    static void TearDownTestSuite()
    {
        s_reference.clear();
        s_work.reset();
    }

    static std::filesystem::path CTSeriesFolder()
    {
        return SampleFolder() / "dicomdirtests" / "98892001" / "CT5N";
    }

    static const Reference* Ref(const std::string& path)
    {
        const auto it = s_reference.find(path);
        return it == s_reference.end() || !it->second.ok ? nullptr : &it->second;
    }

    static std::unique_ptr<VeTest::TempDir> s_work;
    static std::map<std::string, Reference> s_reference;
};

std::unique_ptr<VeTest::TempDir> DICOMRealFiles::s_work;
std::map<std::string, Reference> DICOMRealFiles::s_reference;
} // namespace

TEST_F(DICOMRealFiles, EveryDecodableSampleMatchesPydicom)
{
    ASSERT_FALSE(s_reference.empty()) << "pydicom could not be run";
    for (const char* name : kDecodable)
    {
        const std::string path = Sample(name).string();
        const Reference* r = Ref(path);
        ASSERT_NE(r, nullptr) << name << ": pydicom failed";
        VeTest::LogCapture log;
        DICOMReader reader;
        reader.OpenFiles({path});
        ExpectSameVoxels(reader, *r, Served(*r), name);
        EXPECT_EQ(reader.GetDataType(), r->bitsStored > 8 ? ProjectIO::UINT16 : ProjectIO::UINT8)
            << name;
        EXPECT_FALSE(log.Contains("E: ")) << name << ": " << log.Text();
    }
    EXPECT_TRUE(TemporaryCopies().empty()) << "temporary copies left behind";
}

TEST_F(DICOMRealFiles, MultiFrameFilesServeOneFramePerPlane)
{
    int checked = 0;
    for (const char* name : {"plain_SC_rgb_rle_2frame.dcm", "plain_SC_rgb_rle_16bit_2frame.dcm"})
    {
        const std::string path = (*s_work / name).string();
        const Reference* r = Ref(path);
        if (r == nullptr)
        {
            ADD_FAILURE() << name << ": no decompressed copy or no reference";
            continue;
        }
        ASSERT_EQ(r->frames, 2);
        DICOMReader reader;
        reader.OpenFiles({path});
        ExpectSameVoxels(reader, *r, Served(*r), name);
        ++checked;
    }
    EXPECT_EQ(checked, 2);
}

TEST_F(DICOMRealFiles, CTSeriesIsOrderedAlongZAndMatchesPydicom)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(CTSeriesFolder()))
    {
        files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end(), std::greater<>());
    ASSERT_EQ(files.size(), 5u);

    // The reference volume: pydicom's planes in order of their z position.
    std::vector<std::pair<float, std::string>> byZ;
    for (const std::string& f : files)
    {
        DICOMReader walker;
        DICOMFileInfo info(f);
        ASSERT_TRUE(walker.GetDICOMFileInfo(f, info)) << f;
        byZ.emplace_back(info.m_fvPatientPosition.z, f);
    }
    std::sort(byZ.begin(), byZ.end());
    Reference volume;
    for (const auto& [z, f] : byZ)
    {
        const Reference* r = Ref(f);
        ASSERT_NE(r, nullptr) << f;
        Reference plane = *r;
        plane.samples = Served(*r);
        volume.rows = r->rows;
        volume.columns = r->columns;
        volume.samplesPerPixel = 1;
        volume.frames += 1;
        volume.samples.insert(volume.samples.end(), plane.samples.begin(), plane.samples.end());
        volume.rescaleIntercept = r->rescaleIntercept;
        volume.rescaleSlope = r->rescaleSlope;
    }

    VeTest::LogCapture log;
    DICOMReader reader;
    reader.OpenFiles(files);
    ExpectSameVoxels(reader, volume, volume.samples, "CT5N");
    EXPECT_EQ(reader.GetDataType(), ProjectIO::UINT16);

    // 2.5 mm apart (the note on the samples says so); the spacing comes from the positions.
    const glm::vec3 voxel = reader.GetVoxelDimensions();
    EXPECT_NEAR(voxel.z, std::fabs(byZ.back().first - byZ.front().first) / 4.0f, 1e-4f);
    EXPECT_NEAR(voxel.z, 2.5f, 0.01f);

    const glm::vec4 rescale = reader.GetDCMBiasAndScale();
    EXPECT_FLOAT_EQ(rescale.x, float(volume.rescaleIntercept));
    EXPECT_FLOAT_EQ(rescale.y, float(volume.rescaleSlope));
    EXPECT_EQ(rescale.z, 16.0f);
    EXPECT_EQ(rescale.w, -32768.0f) << "signed: one shift for the series";
    EXPECT_FALSE(log.Contains("E: ")) << log.Text();
}

TEST_F(DICOMRealFiles, CT2NScoutsKeepRowAndColumnSpacingAndAreReportedAsNoStack)
{
    // Two scouts of one series, one sagittal and one coronal; Pixel Spacing
    // 0.545455 (rows), 0.596847 (columns).
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(SampleFolder() / "dicomdirtests" /
                                                                 "98892001" / "CT2N"))
    {
        files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), 2u);
    VeTest::LogCapture log;
    DICOMReader reader;
    reader.OpenFiles(files);
    ASSERT_EQ(reader.GetSize().z, 2);
    const glm::vec3 voxel = reader.GetVoxelDimensions();
    EXPECT_FLOAT_EQ(voxel.x, 0.596847f);
    EXPECT_FLOAT_EQ(voxel.y, 0.545455f);
    EXPECT_TRUE(log.Contains("do not lie along one axis")) << log.Text();
    EXPECT_TRUE(log.Contains("is oriented otherwise than")) << log.Text();
}

TEST_F(DICOMRealFiles, JpegTwoThousandFollowsTheHeaderWhereTheCodestreamDisagrees)
{
    // Signed 13-bit by the header, unsigned by the codestream: air is -2000 stored
    // (pydicom says so), darker than anything else in the slice.
    const std::string path = Sample("J2K_pixelrep_mismatch.dcm").string();
    const Reference* r = Ref(path);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->samples.front(), -2000);
    DICOMReader reader;
    reader.OpenFiles({path});
    EXPECT_EQ(reader.GetDCMBiasAndScale().w, -4096.0f);
    const Raster plane = reader.ReadBlock(glm::ivec3(0), glm::ivec3(r->columns, r->rows, 1), 0);
    ASSERT_TRUE(plane.Valid());
    EXPECT_EQ(SampleAt(plane, 0, 0, 0), -2000 + 4096);
    int64_t darkest = 65535;
    for (int y = 0; y < r->rows; ++y)
    {
        for (int x = 0; x < r->columns; ++x)
        {
            darkest = std::min(darkest, SampleAt(plane, x, y, 0));
        }
    }
    EXPECT_EQ(darkest, -2000 + 4096);

    // One 12-bit image uncompressed and as JPEG 2000 whose codestream says 16 bits
    // (Pillow writes it so), both written by pydicom: the same voxels.
    ASSERT_TRUE(WriteWithPydicom("j2k-12bit", s_work->Path()));
    std::ifstream j2kFile(*s_work / "j2k.dcm", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(j2kFile)), {});
    // SIZ follows the start of the codestream; its first component's precision byte.
    const size_t siz = bytes.find("\xFF\x4F\xFF\x51") + 2;
    ASSERT_NE(siz, std::string::npos + 2);
    ASSERT_EQ((uint8_t(bytes[siz + 40]) & 0x7F) + 1, 16) << "the codestream claims 16 bits";
    DICOMReader plain;
    plain.OpenFiles({(*s_work / "plain.dcm").string()});
    DICOMReader j2k;
    j2k.OpenFiles({(*s_work / "j2k.dcm").string()});
    ASSERT_EQ(plain.GetSize(), glm::ivec3(16, 8, 1));
    ASSERT_EQ(j2k.GetSize(), plain.GetSize());
    EXPECT_EQ(j2k.GetDataType(), ProjectIO::UINT16);
    const Raster a = plain.ReadBlock(glm::ivec3(0), glm::ivec3(16, 8, 1), 0);
    const Raster b = j2k.ReadBlock(glm::ivec3(0), glm::ivec3(16, 8, 1), 0);
    ASSERT_TRUE(a.Valid() && b.Valid());
    EXPECT_EQ(SampleAt(a, 0, 0, 0), 65535) << "4095 stretched";
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 16; ++x)
        {
            ASSERT_EQ(SampleAt(b, x, y, 0), SampleAt(a, x, y, 0)) << x << ", " << y;
        }
    }
    EXPECT_EQ(j2k.GetWindowString(), plain.GetWindowString());
}

TEST_F(DICOMRealFiles, UndecodableSamplesLeaveNothingToReadWithTheReasonLogged)
{
    for (const Refusal& refusal : kRefused)
    {
        const std::string path = Sample(refusal.file).string();
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        VeTest::LogCapture log;
        DICOMReader reader;
        reader.OpenFiles({path});
        EXPECT_EQ(reader.GetSize(), glm::ivec3(0, 0, 0)) << refusal.file;
        EXPECT_TRUE(log.Contains(refusal.reason)) << refusal.file << ": " << log.Text();
        EXPECT_TRUE(log.Contains("E: ")) << refusal.file;
        const Raster nothing = reader.ReadBlock(glm::ivec3(0), glm::ivec3(0, 0, 1), 0);
        EXPECT_FALSE(nothing.Valid()) << refusal.file;
    }
    EXPECT_TRUE(TemporaryCopies().empty()) << "temporary copies left behind";
}

TEST_F(DICOMRealFiles, ReadersDecodingJpegSideBySideAgreeAndLeaveNoFiles)
{
    // Every reader decodes frame 0 of the same JPEG file at the same time.
    const std::string path = Sample("SC_rgb_jpeg_dcmtk.dcm").string();
    const Reference* r = Ref(path);
    ASSERT_NE(r, nullptr);
    const std::vector<int64_t> served = Served(*r);
    std::vector<std::unique_ptr<DICOMReader>> readers;
    for (int i = 0; i < 6; ++i)
    {
        readers.push_back(std::make_unique<DICOMReader>());
        readers.back()->OpenFiles({path});
        ASSERT_EQ(readers.back()->GetSize(), glm::ivec3(r->columns, r->rows, 1));
    }
    std::vector<size_t> differing(readers.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < readers.size(); ++i)
    {
        threads.emplace_back(
            [&, i]
            {
                for (int round = 0; round < 5; ++round)
                {
                    const Raster plane =
                        readers[i]->ReadBlock(glm::ivec3(0), glm::ivec3(r->columns, r->rows, 1), 0);
                    for (int y = 0; y < r->rows; ++y)
                    {
                        for (int x = 0; x < r->columns; ++x)
                        {
                            for (int c = 0; c < 3; ++c)
                            {
                                const size_t at = (size_t(y) * r->columns + x) * 3 + c;
                                differing[i] +=
                                    plane.Valid() && SampleAt(plane, x, y, c) == served[at] ? 0 : 1;
                            }
                        }
                    }
                }
            });
    }
    for (std::thread& t : threads)
    {
        t.join();
    }
    for (size_t i = 0; i < readers.size(); ++i)
    {
        EXPECT_EQ(differing[i], 0u) << "reader " << i;
    }
    EXPECT_TRUE(TemporaryCopies().empty());
}
