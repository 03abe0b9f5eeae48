// The header walk on files written by the tests, one encoding detail at a time.
#include "DicomTestSupport.h"
#include "foundation/voxels/readers/dicom/DICOMReader.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace DicomTest;

namespace
{
class DICOMHeaderWalk : public ::testing::Test
{
protected:
    // Writes the file and walks it with a fresh record.
    bool Walk(const DicomWriter& writer, DICOMFileInfo& info, const std::string& name = "f.dcm")
    {
        const std::string path = (m_dir / name).string();
        writer.Save(path);
        info = DICOMFileInfo(path);
        return m_reader.GetDICOMFileInfo(path, info);
    }

    // The reason OpenFiles logs for a file it leaves out ("" when it is kept).
    std::string Refusal(const std::string& path)
    {
        VeTest::LogCapture log;
        DICOMReader reader;
        reader.OpenFiles({path});
        const std::string text = log.Text();
        const size_t at = text.find("is left out of the series: ");
        return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
    }

    static DicomWriter SmallImage(Syntax syntax)
    {
        DicomWriter w(syntax);
        w.Image(2, 3, 16, 16, false).Pixels(Words({1, 2, 3, 4, 5, 6}), 2);
        return w;
    }

    VeTest::TempDir m_dir;
    DICOMReader m_reader;
};

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}
} // namespace

TEST_F(DICOMHeaderWalk, FilesBelow132BytesAreNotDicomAndThe132ByteMinimumIsWalked)
{
    const std::string header = std::string(128, '\0') + "DICM";
    WriteBytes(m_dir / "131.dcm", header.substr(0, 131));
    WriteBytes(m_dir / "132.dcm", header);
    EXPECT_NE(Refusal((m_dir / "131.dcm").string()).find("too small"), std::string::npos);
    // Opened and walked: it fails only because the meta group is missing.
    EXPECT_NE(Refusal((m_dir / "132.dcm").string()).find("truncated"), std::string::npos);
    DICOMFileInfo info;
    EXPECT_FALSE(m_reader.GetDICOMFileInfo((m_dir / "131.dcm").string(), info));
    EXPECT_FALSE(m_reader.GetDICOMFileInfo((m_dir / "missing.dcm").string(), info));
    EXPECT_FALSE(m_reader.GetDICOMFileInfo(m_dir.Path().string(), info)) << "a folder";
}

TEST_F(DICOMHeaderWalk, TransferSyntaxesSetTheEncodingAndUnknownOnesAreRefused)
{
    struct Case
    {
        std::string uid;
        Syntax syntax;
        bool readable;
        bool bigEndian;
    };
    const Case cases[] = {
        {"1.2.840.10008.1.2", Syntax::ImplicitLittle, true, false},
        {"1.2.840.10008.1.2.1", Syntax::ExplicitLittle, true, false},
        {"1.2.840.10008.1.2.2", Syntax::ExplicitBig, true, true},
        {"1.2.840.10008.1.2.5", Syntax::ExplicitLittle, false, false},    // RLE
        {"1.2.840.10008.1.2.1.99", Syntax::ExplicitLittle, false, false}, // deflated
        {"1.2.840.10008.1.2.1 ", Syntax::ExplicitLittle, false, false},   // space-padded
    };
    for (const Case& c : cases)
    {
        DICOMFileInfo info;
        EXPECT_EQ(Walk(SmallImage(c.syntax).TransferSyntax(c.uid), info), c.readable) << c.uid;
        if (c.readable)
        {
            EXPECT_EQ(info.m_bIsBigEndian, c.bigEndian) << c.uid;
            EXPECT_EQ(info.m_ivSize, glm::ivec3(3, 2, 1)) << c.uid;
            EXPECT_EQ(info.m_iAllocated, 16u) << c.uid;
            EXPECT_EQ(info.GetDataSize(), 12u) << c.uid;
            EXPECT_FALSE(info.m_bIsJPEGEncoded) << c.uid;
        }
    }
    // The UID of implicit little endian has an odd length: it is padded with a NUL.
    const std::string padded = SmallImage(Syntax::ImplicitLittle).Data();
    EXPECT_NE(padded.find(std::string("1.2.840.10008.1.2\0", 18)), std::string::npos);

    const std::string jpeg[] = {"1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51",
                                "1.2.840.10008.1.2.4.57", "1.2.840.10008.1.2.4.70",
                                "1.2.840.10008.1.2.4.80", "1.2.840.10008.1.2.4.81"};
    for (const std::string& uid : jpeg)
    {
        DicomWriter w;
        w.TransferSyntax(uid).Image(2, 2, 8, 8, false);
        w.Header(0x7FE0, 0x0010, "OB", 0xFFFFFFFFu)
            .Item(0)
            .Item(4)
            .Raw("\xFF\xD8\xFF\xE0")
            .SequenceEnd();
        DICOMFileInfo info;
        ASSERT_TRUE(Walk(w, info)) << uid;
        EXPECT_TRUE(info.m_bIsJPEGEncoded) << uid;
        EXPECT_FALSE(info.m_isJ2K) << uid;
    }
}

TEST_F(DICOMHeaderWalk, MetaGroupLengthMustBeFourBytesAndMayBeMissing)
{
    // Without (0002,0000) the meta group ends at the first element of another group.
    const std::string full = SmallImage(Syntax::ImplicitLittle).Data();
    const std::string groupLength = full.substr(132, 12);
    ASSERT_EQ(groupLength.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
    WriteBytes(m_dir / "nolength.dcm", full.substr(0, 132) + full.substr(144));
    DICOMFileInfo info((m_dir / "nolength.dcm").string());
    EXPECT_TRUE(m_reader.GetDICOMFileInfo((m_dir / "nolength.dcm").string(), info));
    EXPECT_EQ(info.m_ivSize, glm::ivec3(3, 2, 1));

    // A group length of 2 bytes.
    std::string broken = full;
    broken[132 + 6] = 2;
    WriteBytes(m_dir / "badlength.dcm", broken);
    EXPECT_NE(Refusal((m_dir / "badlength.dcm").string()).find("group length is not 4 bytes"),
              std::string::npos);
}

TEST_F(DICOMHeaderWalk, FilesWithoutPreambleMustStartWithGroup0008)
{
    DicomWriter ok(Syntax::ImplicitLittle);
    // 132 bytes at least, like every DICOM file.
    ok.WithoutPreamble().Text(0x0008, 0x0005, "CS", "ISO_IR 100");
    ok.Text(0x0008, 0x1030, "LO", std::string(40, 'd'));
    ok.Image(2, 3, 16, 16, false).Pixels(Words({1, 2, 3, 4, 5, 6}), 2);
    DICOMFileInfo info;
    ASSERT_TRUE(Walk(ok, info));
    EXPECT_EQ(info.m_ivSize, glm::ivec3(3, 2, 1));

    for (uint16_t group : {uint16_t(0x0002), uint16_t(0x0010)})
    {
        DicomWriter bad(Syntax::ImplicitLittle);
        bad.WithoutPreamble().Text(group, 0x0010, "PN", "Someone^Else");
        bad.Text(0x0010, 0x4000, "LT", std::string(40, 'c'));
        bad.Image(2, 3, 16, 16, false).Pixels(Words({1, 2, 3, 4, 5, 6}), 2);
        EXPECT_FALSE(Walk(bad, info)) << group;
        EXPECT_NE(Refusal((m_dir / "f.dcm").string()).find("neither the DICOM preamble"),
                  std::string::npos)
            << group;
    }
}

TEST_F(DICOMHeaderWalk, ImageElementsFillTheRecord)
{
    for (Syntax syntax : {Syntax::ExplicitLittle, Syntax::ImplicitLittle, Syntax::ExplicitBig})
    {
        DicomWriter w(syntax);
        w.Text(0x0008, 0x0022, "DA", "20240229")
            .Text(0x0008, 0x0032, "TM", "101010.25")
            .Text(0x0008, 0x0060, "CS", "CT")
            .Text(0x0008, 0x1030, "LO", "Head")
            .Text(0x0008, 0x103E, "LO", "Axial")
            .Text(0x0018, 0x0050, "DS", "2.5")
            .Text(0x0018, 0x0088, "DS", "-3.0")
            .Text(0x0020, 0x0010, "SH", "77")
            .Text(0x0020, 0x0011, "IS", "12")
            .Text(0x0020, 0x0013, "IS", " 7")
            .Text(0x0020, 0x0032, "DS", "1.5\\-2\\3.25")
            .Text(0x0020, 0x0037, "DS", "0\\1\\0\\0\\0\\-1")
            .Text(0x0020, 0x1041, "DS", "+4.5")
            .US(0x0028, 0x0006, 0)
            .Image(2, 3, 16, 12, true, 1, 1)
            .Text(0x0028, 0x0030, "DS", "0.5\\0.25")
            .Text(0x0028, 0x1050, "DS", "40\\400")
            .Text(0x0028, 0x1051, "DS", "350")
            .Text(0x0028, 0x1052, "DS", "-1024")
            .Text(0x0028, 0x1053, "DS", "2")
            .Pixels(Words({1, 2, 3, 4, 5, 6}), 2);
        DICOMFileInfo info;
        ASSERT_TRUE(Walk(w, info)) << int(syntax);
        EXPECT_EQ(info.m_strAcquDate, "20240229");
        EXPECT_EQ(info.m_strAcquTime, "101010.25 ") << "raw bytes, padding kept";
        EXPECT_EQ(info.m_strModality, "CT");
        EXPECT_EQ(info.m_strDesc, "Head");
        EXPECT_EQ(info.m_strSeriesDesc, "Axial ");
        EXPECT_EQ(info.m_strStudyID, "77");
        EXPECT_EQ(info.m_iSeries, 12u);
        EXPECT_EQ(info.m_iImageIndex, 7u);
        EXPECT_TRUE(info.m_hasImageIndex);
        EXPECT_EQ(info.m_fvPatientPosition, glm::vec3(1.5f, -2.0f, 3.25f));
        EXPECT_EQ(info.m_fvPatientOrientation[0], glm::vec3(0.0f, 1.0f, 0.0f));
        EXPECT_EQ(info.m_fvPatientOrientation[1], glm::vec3(0.0f, 0.0f, -1.0f));
        EXPECT_FLOAT_EQ(info.m_fSliceLocation, 4.5f);
        // Pixel Spacing holds the row spacing (y) first, then the column spacing (x).
        EXPECT_EQ(info.m_fvfAspect, glm::vec3(0.25f, 0.5f, 2.5f));
        EXPECT_FLOAT_EQ(info.m_fsliceSpacing, -3.0f);
        EXPECT_EQ(info.m_ivSize, glm::ivec3(3, 2, 1));
        EXPECT_EQ(info.m_iAllocated, 16u);
        EXPECT_EQ(info.m_iStored, 12u);
        EXPECT_TRUE(info.m_bSigned);
        EXPECT_FLOAT_EQ(info.m_fWindowCenter, 40.0f) << "first value only";
        EXPECT_FLOAT_EQ(info.m_fWindowWidth, 350.0f);
        EXPECT_FLOAT_EQ(info.m_fBias, -1024.0f);
        EXPECT_FLOAT_EQ(info.m_fScale, 2.0f);
        EXPECT_EQ(info.m_iStudyID, 0u) << "not filled by the walk";
    }
    // The walk also sets the reader's voxel size (no series opened: no slice spacing).
    EXPECT_EQ(m_reader.GetVoxelDimensions(), glm::vec3(0.25f, 0.5f, 2.5f));
}

TEST_F(DICOMHeaderWalk, MissingValuesKeepTheirDefaults)
{
    // A single position value repeats; Number of Frames absent means one frame.
    DicomWriter w;
    w.Text(0x0020, 0x0032, "DS", "5")
        .Image(2, 3, 8, 8, false)
        .Pixels(std::vector<uint8_t>(6, 9), 1);
    DICOMFileInfo info;
    ASSERT_TRUE(Walk(w, info));
    EXPECT_EQ(info.m_fvPatientPosition, glm::vec3(5.0f));
    EXPECT_EQ(info.m_ivSize.z, 1);
    EXPECT_FALSE(info.m_hasImageIndex);
    EXPECT_FALSE(info.m_bSigned);
    EXPECT_EQ(info.m_iComponentCount, 1u);

    for (int representation : {0, 2})
    {
        DicomWriter p;
        p.Image(2, 3, 8, 8, false).US(0x0028, 0x0103, uint16_t(representation));
        p.Pixels(std::vector<uint8_t>(6, 9), 1);
        ASSERT_TRUE(Walk(p, info));
        EXPECT_FALSE(info.m_bSigned) << representation;
    }

    // Rows missing: no image.
    DicomWriter noRows;
    noRows.US(0x0028, 0x0011, 3).US(0x0028, 0x0100, 8).Pixels(std::vector<uint8_t>(6, 9), 1);
    EXPECT_FALSE(Walk(noRows, info));
}

TEST_F(DICOMHeaderWalk, PixelDataIsFoundAfterItsHeaderOrBySearch)
{
    // Length E: right after the header.
    DICOMFileInfo info;
    DicomWriter exact = SmallImage(Syntax::ExplicitLittle);
    ASSERT_TRUE(Walk(exact, info));
    const std::string data = exact.Data();
    EXPECT_EQ(info.GetOffsetToData(), data.size() - 12);

    // An odd byte count padded to even length (3 x 3 RGB) and a value longer than the
    // image both begin with the samples.
    DicomWriter odd;
    odd.Image(3, 3, 8, 8, false, 3).Pixels(std::vector<uint8_t>(27, 7), 1);
    ASSERT_TRUE(Walk(odd, info));
    EXPECT_EQ(info.GetOffsetToData(), odd.Data().size() - 28);
    EXPECT_EQ(info.GetDataSize(), 27u);

    // Pixel data with an unknown representation and the wrong length, followed by
    // other elements: searched, and without a candidate of length E the image is
    // taken from the last E bytes of the file.
    DicomWriter searched;
    searched.Image(2, 3, 16, 16, false);
    searched.Header(0x7FE0, 0x0010, "XX", 4).Raw("abcd");
    searched.Bytes(0x7FE1, 0x0010, "OB", std::string(12, 'z'));
    ASSERT_TRUE(Walk(searched, info));
    EXPECT_EQ(info.GetOffsetToData(), searched.Data().size() - 12);

    // The search finds a later OW element of length E.
    DicomWriter candidate;
    candidate.Image(2, 3, 16, 16, false);
    candidate.Header(0x7FE0, 0x0010, "XX", 4).Raw("abcd");
    candidate.Bytes(0x7FE0, 0x0010, "OW", std::string(12, 'p'));
    candidate.Bytes(0x7FE1, 0x0010, "OB", std::string(40, 'z'));
    ASSERT_TRUE(Walk(candidate, info));
    EXPECT_EQ(info.GetOffsetToData(), candidate.Data().size() - 40 - 12 - 12);

    // Implicit: a (7FE0,0000) group length comes before the pixel data.
    DicomWriter implicit(Syntax::ImplicitLittle);
    implicit.Image(2, 3, 16, 16, false).UL(0x7FE0, 0x0000, 20);
    implicit.Pixels(Words({1, 2, 3, 4, 5, 6}), 2);
    ASSERT_TRUE(Walk(implicit, info));
    EXPECT_EQ(info.GetOffsetToData(), implicit.Data().size() - 12);
    std::vector<uint8_t> samples;
    ASSERT_TRUE(info.GetData(samples));
    EXPECT_EQ(samples, Words({1, 2, 3, 4, 5, 6}));
}

TEST_F(DICOMHeaderWalk, CompressedStreamsArePointedAt)
{
    // JPEG 2000: after the offset table item, at the start-of-codestream marker;
    // GetJ2kData hands out everything from there to the end of the file.
    const std::string codestream = "\xFF\x4F\xFF\x51 rest of codestream";
    DicomWriter w;
    w.TransferSyntax("1.2.840.10008.1.2.4.90").Image(2, 2, 8, 8, false);
    w.Header(0x7FE0, 0x0010, "OB", 0xFFFFFFFFu).Item(4).Raw(std::string(4, '\0'));
    w.Item(uint32_t(codestream.size())).Raw(codestream).SequenceEnd();
    DICOMFileInfo info;
    ASSERT_TRUE(Walk(w, info));
    EXPECT_TRUE(info.m_isJ2K);
    EXPECT_TRUE(info.m_bIsJPEGEncoded);
    const std::string file = w.Data();
    EXPECT_EQ(info.GetOffsetToData(), file.find(codestream));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(info.GetJ2kData(bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), file.substr(file.find(codestream)));

    // A fragment behind a wrapper (JPEG 2000 file boxes of odd length).
    DicomWriter boxed;
    boxed.TransferSyntax("1.2.840.10008.1.2.4.91").Image(2, 2, 8, 8, false);
    const std::string fragment = "jP  box" + codestream;
    boxed.Header(0x7FE0, 0x0010, "OB", 0xFFFFFFFFu).Item(0);
    boxed.Item(uint32_t(fragment.size() + 1)).Raw(fragment + '\0').SequenceEnd();
    ASSERT_TRUE(Walk(boxed, info));
    EXPECT_EQ(info.GetOffsetToData(), boxed.Data().find(codestream));

    // No codestream at all.
    DicomWriter none;
    none.TransferSyntax("1.2.840.10008.1.2.4.90").Image(2, 2, 8, 8, false);
    none.Header(0x7FE0, 0x0010, "OB", 0xFFFFFFFFu).Item(0).Item(4).Raw("abcd").SequenceEnd();
    EXPECT_FALSE(Walk(none, info));
}

TEST_F(DICOMHeaderWalk, UnknownAndLongRepresentationsArePassedOver)
{
    for (uint32_t length : {1000u, 70000u})
    {
        DicomWriter w;
        w.Header(0x0009, 0x0010, "UN", length).Raw(std::string(length, '\x11'));
        w.Header(0x0009, 0x0011, "UT", length).Raw(std::string(length, '\x12'));
        w.Header(0x0009, 0x0012, "UC", length).Raw(std::string(length, '\x13'));
        w.Header(0x0009, 0x0013, "OD", 8).Raw(std::string(8, '\x14'));
        w.Image(2, 3, 16, 16, false).Pixels(Words({1, 2, 3, 4, 5, 6}), 2);
        DICOMFileInfo info;
        ASSERT_TRUE(Walk(w, info)) << length;
        EXPECT_EQ(info.m_ivSize, glm::ivec3(3, 2, 1)) << length;
    }
}

TEST_F(DICOMHeaderWalk, ElementsInsideSequencesChangeNothing)
{
    for (Syntax syntax : {Syntax::ExplicitLittle, Syntax::ImplicitLittle, Syntax::ExplicitBig})
    {
        DicomWriter w(syntax);
        // Undefined-length sequence with an undefined-length item holding a nested
        // sequence (defined-length item, empty item) and elements that repeat
        // stored tags.
        w.Header(0x0008, 0x1140, "SQ", 0xFFFFFFFFu).Item();
        w.US(0x0028, 0x0010, 99).Text(0x0020, 0x0032, "DS", "9\\9\\9");
        w.Header(0x0008, 0x1150, "SQ", 0xFFFFFFFFu).Item(10).US(0x0028, 0x0011, 77);
        w.Item(0).SequenceEnd();
        w.ItemEnd().Item(0).SequenceEnd();
        // Defined-length sequence.
        w.Header(0x0008, 0x1155, "SQ", 18).Item(10).US(0x0028, 0x0010, 55);
        // A private sequence of undefined length whose representation was lost (UN).
        if (syntax == Syntax::ExplicitLittle)
        {
            w.Header(0x0009, 0x1001, "UN", 0xFFFFFFFFu);
            w.Raw(std::string("\xFE\xFF\x00\xE0\xFF\xFF\xFF\xFF", 8));
            w.Raw(std::string("\x28\x00\x10\x00\x02\x00\x00\x00\x63\x00", 10));
            w.Raw(std::string("\xFE\xFF\x0D\xE0\x00\x00\x00\x00\xFE\xFF\xDD\xE0\x00\x00\x00\x00",
                              16));
        }
        w.Image(2, 3, 16, 16, false).Pixels(Words({1, 2, 3, 4, 5, 6}), 2);
        DICOMFileInfo info;
        ASSERT_TRUE(Walk(w, info)) << int(syntax);
        EXPECT_EQ(info.m_ivSize, glm::ivec3(3, 2, 1)) << int(syntax);
        EXPECT_EQ(info.m_fvPatientPosition, glm::vec3(0.0f)) << int(syntax);
        std::vector<uint8_t> samples;
        ASSERT_TRUE(info.GetData(samples));
        const std::vector<uint8_t> stored =
            syntax == Syntax::ExplicitBig ? std::vector<uint8_t>{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}
                                          : Words({1, 2, 3, 4, 5, 6});
        EXPECT_EQ(samples, stored) << int(syntax);
    }
}

TEST_F(DICOMHeaderWalk, FilesWithoutPixelDataAreNotReadable)
{
    DicomWriter w;
    w.Text(0x0008, 0x0060, "CS", "SR").Image(2, 3, 16, 16, false);
    DICOMFileInfo info;
    EXPECT_FALSE(Walk(w, info));
    const std::string dir = (SampleFolder() / "dicomdirtests" / "DICOMDIR").string();
    EXPECT_NE(Refusal(dir).find("holds no pixel data"), std::string::npos) << Refusal(dir);
}
