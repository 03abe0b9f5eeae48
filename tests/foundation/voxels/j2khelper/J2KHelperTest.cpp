// DecodeJ2K on codestreams that OpenJPEG's encoder writes for the test.
#include "foundation/voxels/j2khelper/J2KHelper.h"
#include "support/LogCapture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <openjpeg.h>
#include <stdexcept>
#include <vector>

namespace
{
struct MemoryOutput
{
    std::vector<uint8_t> data;
    size_t position = 0;
};

OPJ_SIZE_T WriteToMemory(void* buffer, OPJ_SIZE_T count, void* user)
{
    MemoryOutput* out = static_cast<MemoryOutput*>(user);
    if (out->position + count > out->data.size())
    {
        out->data.resize(out->position + count);
    }
    std::memcpy(out->data.data() + out->position, buffer, count);
    out->position += count;
    return count;
}

OPJ_OFF_T SkipInOutput(OPJ_OFF_T count, void* user)
{
    MemoryOutput* out = static_cast<MemoryOutput*>(user);
    out->position += size_t(count);
    if (out->position > out->data.size())
    {
        out->data.resize(out->position);
    }
    return count;
}

OPJ_BOOL SeekInOutput(OPJ_OFF_T position, void* user)
{
    MemoryOutput* out = static_cast<MemoryOutput*>(user);
    out->position = size_t(position);
    if (out->position > out->data.size())
    {
        out->data.resize(out->position);
    }
    return OPJ_TRUE;
}

// A lossless codestream of `components` planes (samples plane after plane); the
// second plane may have another precision.
std::vector<uint8_t> Encode(int width, int height, int components, int precision, bool isSigned,
                            const std::vector<int32_t>& samples, int secondPrecision = 0)
{
    std::vector<opj_image_cmptparm_t> parameters(static_cast<size_t>(components));
    for (int c = 0; c < components; ++c)
    {
        opj_image_cmptparm_t& p = parameters[size_t(c)];
        std::memset(&p, 0, sizeof(p));
        p.dx = 1;
        p.dy = 1;
        p.w = OPJ_UINT32(width);
        p.h = OPJ_UINT32(height);
        p.prec = OPJ_UINT32(c == 1 && secondPrecision > 0 ? secondPrecision : precision);
        p.sgnd = isSigned ? 1 : 0;
    }
    opj_image_t* image = opj_image_create(OPJ_UINT32(components), parameters.data(),
                                          components == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY);
    image->x0 = 0;
    image->y0 = 0;
    image->x1 = OPJ_UINT32(width);
    image->y1 = OPJ_UINT32(height);
    const size_t pixels = size_t(width) * size_t(height);
    for (int c = 0; c < components; ++c)
    {
        std::memcpy(image->comps[c].data, samples.data() + size_t(c) * pixels,
                    pixels * sizeof(int32_t));
    }
    opj_cparameters_t encoding;
    opj_set_default_encoder_parameters(&encoding);
    encoding.numresolution = 2;
    encoding.tcp_numlayers = 1;
    encoding.tcp_rates[0] = 0;
    encoding.cp_disto_alloc = 1;
    encoding.tcp_mct = 0;

    MemoryOutput out;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
    opj_stream_set_user_data(stream, &out, nullptr);
    opj_stream_set_write_function(stream, WriteToMemory);
    opj_stream_set_skip_function(stream, SkipInOutput);
    opj_stream_set_seek_function(stream, SeekInOutput);
    const bool ok = opj_setup_encoder(codec, &encoding, image) &&
                    opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    EXPECT_TRUE(ok) << "the test's encoder failed";
    return out.data;
}

// Owns the decoded samples.
struct Decoded
{
    DICOMPlaneDescription description;
    std::unique_ptr<uint8_t[]> owner;

    explicit Decoded(const DICOMPlaneDescription& d) : description(d), owner(d.m_pData) {}
    uint16_t Sample16(size_t i) const
    {
        uint16_t v;
        std::memcpy(&v, description.m_pData + 2 * i, 2);
        return v;
    }
};

Decoded Decode(const std::vector<uint8_t>& bytes, DICOMFileInfo& info)
{
    return Decoded(DecodeJ2K(bytes.data(), bytes.size(), info));
}

std::string ThrownBy(const std::vector<uint8_t>& bytes, DICOMFileInfo& info)
{
    try
    {
        Decode(bytes, info);
    }
    catch (const std::logic_error& e)
    {
        return e.what();
    }
    return "";
}
} // namespace

TEST(DecodeJ2K, EightBitSamplesComeOutAsBytes)
{
    std::vector<int32_t> samples(8 * 4);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        samples[i] = int32_t(i * 7 % 256);
    }
    std::vector<uint8_t> bytes = Encode(8, 4, 1, 8, false, samples);
    // What follows the codestream in a file (item and sequence delimiters) is ignored.
    bytes.insert(bytes.end(), {0xFE, 0xFF, 0xDD, 0xE0, 0, 0, 0, 0});
    DICOMFileInfo info("x.dcm");
    info.m_fWindowCenter = 100.0f;
    info.m_fWindowWidth = 50.0f;
    VeTest::LogCapture log;
    const Decoded d = Decode(bytes, info);
    EXPECT_EQ(d.description.m_width, 8u);
    EXPECT_EQ(d.description.m_height, 4u);
    EXPECT_EQ(d.description.m_channels, 1);
    EXPECT_EQ(d.description.m_colorchannels, 1);
    EXPECT_EQ(d.description.m_bitDepth, 8u);
    EXPECT_EQ(d.description.m_dataType, 0);
    EXPECT_EQ(d.description.m_depth, 0u) << "not set";
    for (size_t i = 0; i < samples.size(); ++i)
    {
        ASSERT_EQ(d.description.m_pData[i], samples[i]) << i;
    }
    EXPECT_FLOAT_EQ(info.m_fWindowCenter, 100.0f);
    EXPECT_FLOAT_EQ(info.m_fWindowWidth, 50.0f);
    EXPECT_TRUE(log.Contains("[INFO] ")) << "OpenJPEG's information is logged";
}

TEST(DecodeJ2K, TwelveBitSamplesAndWindowAreStretched)
{
    const std::vector<int32_t> samples = {0, 1, 2048, 4095, 273, 100};
    DICOMFileInfo info("x.dcm");
    info.m_fWindowCenter = 2048.0f;
    info.m_fWindowWidth = 1000.0f;
    info.m_fBias = 0.0f;
    info.m_fScale = 1.0f;
    const Decoded d = Decode(Encode(3, 2, 1, 12, false, samples), info);
    EXPECT_EQ(d.description.m_bitDepth, 16u);
    EXPECT_EQ(d.description.m_dataType, 1);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        EXPECT_EQ(d.Sample16(i), samples[i] * 65535 / 4095) << i;
    }
    EXPECT_EQ(d.Sample16(3), 65535);
    EXPECT_FLOAT_EQ(info.m_fWindowCenter, 2048.0f * 16.003662109375f);
    EXPECT_FLOAT_EQ(info.m_fWindowWidth, 1000.0f * 16.003662109375f);
}

TEST(DecodeJ2K, SignedSamplesAreRaisedByHalfTheirRangeWithTheWindow)
{
    const std::vector<int32_t> samples = {-1024, -1000, 0, 5, 1000, 3071};
    DICOMFileInfo info("x.dcm");
    info.m_fWindowCenter = 40.0f;
    info.m_fWindowWidth = 400.0f;
    info.m_fBias = -1024.0f;
    info.m_fScale = 2.0f;
    const Decoded d = Decode(Encode(3, 2, 1, 16, true, samples), info);
    EXPECT_EQ(d.description.m_bitDepth, 16u);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        EXPECT_EQ(d.Sample16(i), samples[i] + 32768) << i;
    }
    // (40 + 1024) / 2 in stored units, then raised with the samples.
    EXPECT_FLOAT_EQ(info.m_fWindowCenter, 532.0f + 32768.0f);
    EXPECT_FLOAT_EQ(info.m_fWindowWidth, 200.0f);

    // Every plane is raised alike, whatever its smallest sample.
    DICOMFileInfo positive("x.dcm");
    const Decoded p = Decode(Encode(2, 2, 1, 16, true, {7, 9, 8, 6}), positive);
    EXPECT_EQ(p.Sample16(0), 32768 + 7);
    EXPECT_EQ(p.Sample16(1), 32768 + 9);
}

TEST(DecodeJ2K, TheRecordsHeaderWinsOverTheCodestream)
{
    // A codestream that calls 12-bit samples 16-bit: stretched as 12-bit ones.
    DICOMFileInfo twelve("x.dcm");
    twelve.m_iAllocated = 16;
    twelve.m_iStored = 12;
    const Decoded t = Decode(Encode(2, 2, 1, 16, false, {0, 1, 2048, 4095}), twelve);
    EXPECT_EQ(t.description.m_dataType, 1);
    EXPECT_EQ(t.Sample16(1), 16);
    EXPECT_EQ(t.Sample16(2), 2048 * 65535 / 4095);
    EXPECT_EQ(t.Sample16(3), 65535);

    // Unsigned 13-bit samples in the codestream, signed 13-bit by the header: two's
    // complement, raised by 4096 (6192 is -2000).
    DICOMFileInfo signed13("x.dcm");
    signed13.m_iAllocated = 16;
    signed13.m_iStored = 13;
    signed13.m_bSigned = true;
    const Decoded s13 = Decode(Encode(2, 2, 1, 13, false, {6192, 0, 4095, 8191}), signed13);
    EXPECT_EQ(s13.Sample16(0), -2000 + 4096);
    EXPECT_EQ(s13.Sample16(1), 4096);
    EXPECT_EQ(s13.Sample16(2), 4095 + 4096);
    EXPECT_EQ(s13.Sample16(3), -1 + 4096);

    // Signed samples in the codestream, unsigned by the header: their bits.
    DICOMFileInfo unsigned16("x.dcm");
    unsigned16.m_iAllocated = 16;
    unsigned16.m_iStored = 16;
    const Decoded u = Decode(Encode(2, 2, 1, 16, true, {-1, 5, -32768, 100}), unsigned16);
    EXPECT_EQ(u.Sample16(0), 65535);
    EXPECT_EQ(u.Sample16(1), 5);
    EXPECT_EQ(u.Sample16(2), 32768);
}

TEST(DecodeJ2K, MessagesNameTheFile)
{
    DICOMFileInfo info("/data/broken.dcm");
    VeTest::LogCapture log;
    const std::vector<uint8_t> garbage = {0xFF, 0x4F, 0xFF, 0x51, 0x00, 0x05, 0x00, 0x00};
    EXPECT_THROW(Decode(garbage, info), std::logic_error);
    EXPECT_TRUE(log.Contains("(in \"/data/broken.dcm\")")) << log.Text();
}

TEST(DecodeJ2K, OtherWidePrecisionsKeepTheirValuesIn16Bits)
{
    const std::vector<int32_t> samples = {0, 16383, 5000, 12};
    DICOMFileInfo info("x.dcm");
    const Decoded d = Decode(Encode(2, 2, 1, 14, false, samples), info);
    EXPECT_EQ(d.description.m_bitDepth, 16u);
    EXPECT_EQ(d.description.m_dataType, 1);
    for (size_t i = 0; i < samples.size(); ++i)
    {
        EXPECT_EQ(d.Sample16(i), samples[i]) << i;
    }
}

TEST(DecodeJ2K, ComponentsAreInterleavedPerPixel)
{
    // Planes R, G, B one after the other.
    const std::vector<int32_t> samples = {1, 2, 3, 4, 11, 12, 13, 14, 21, 22, 23, 24};
    DICOMFileInfo info("x.dcm");
    const Decoded d = Decode(Encode(2, 2, 3, 8, false, samples), info);
    EXPECT_EQ(d.description.m_channels, 3);
    EXPECT_EQ(d.description.m_colorchannels, 3);
    const uint8_t expected[] = {1, 11, 21, 2, 12, 22, 3, 13, 23, 4, 14, 24};
    EXPECT_EQ(std::memcmp(d.description.m_pData, expected, sizeof(expected)), 0);
}

TEST(DecodeJ2K, FailuresThrowWithTheirMessage)
{
    DICOMFileInfo info("x.dcm");
    try
    {
        DecodeJ2K(nullptr, 10, info);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ(e.what(), "input data is null");
    }

    EXPECT_EQ(ThrownBy(Encode(2, 2, 2, 8, false, std::vector<int32_t>(8, 1), 12), info),
              "Components have different sizes or precisions.");

    VeTest::LogCapture log;
    const std::vector<uint8_t> garbage(64, 0x5A);
    EXPECT_FALSE(ThrownBy(garbage, info).empty());
    EXPECT_TRUE(log.Contains("E: [ERROR] ")) << log.Text();

    // A codestream cut short.
    std::vector<uint8_t> cut = Encode(8, 8, 1, 8, false, std::vector<int32_t>(64, 3));
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(ThrownBy(cut, info).empty());

    // A codestream whose size disagrees with the data set's is not decoded.
    DICOMFileInfo other("x.dcm");
    other.m_ivSize = glm::ivec3(4000, 4000, 1);
    EXPECT_EQ(ThrownBy(Encode(2, 2, 1, 8, false, {1, 2, 3, 4}), other),
              "The JPEG 2000 image is 2 x 2 where the data set says 4000 x 4000.");
}
