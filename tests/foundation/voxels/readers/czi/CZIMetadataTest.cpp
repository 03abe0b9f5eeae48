#include "CziTestFile.h"
#include "foundation/voxels/readers/czi/detail/CZIHelpers.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

using namespace CziTest;

namespace
{
struct MetadataFile
{
    VeTest::TempDir dir;
    Layout layout;
    Qe::FileHandle handle;
    std::vector<uint8_t> bytes;

    explicit MetadataFile(const CziFile& file) { bytes = file.Build(&layout); }
    Qe::FileHandle Open()
    {
        WriteBytes(dir / "m.czi", bytes);
        return Qe::FileSystem::OpenFile((dir / "m.czi").string(), Qe::IFile::FILE_READ,
                                        Qe::Location::WorkingDir);
    }
};

CziFile WithXml(const std::string& xml)
{
    CziFile f;
    f.xml = xml;
    return f;
}
} // namespace

TEST(CZIMetadata, ParsesTheXmlOfTheMetadataSegment)
{
    Description d;
    d.sizeX = 640;
    d.channelNames = {"a"};
    MetadataFile m(WithXml(MakeXml(d)));
    testing::internal::CaptureStdout();
    const auto doc = ReadCZIMetadata(m.Open(), int64_t(m.layout.metadataPosition));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->find_node([](pugi::xml_node n) { return std::string(n.name()) == "SizeX"; })
                  .text()
                  .as_int(),
              640);
}

TEST(CZIMetadata, AnotherSegmentIdIsReportedAndReadAnyway)
{
    CziFile f = WithXml("<a><SizeX>3</SizeX></a>");
    f.metadataId = "ZISRAWATTACH";
    MetadataFile m(f);
    testing::internal::CaptureStdout();
    const auto doc = ReadCZIMetadata(m.Open(), int64_t(m.layout.metadataPosition));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: wrong metadata position.\n");
    EXPECT_EQ(doc->child("a").child("SizeX").text().as_int(), 3);
}

TEST(CZIMetadata, DamageGivesAnEmptyDocument)
{
    struct Case
    {
        const char* name;
        int64_t offsetShift; // added to the segment's position
        int32_t xmlSize;     // written over the XML size unless 0
        const char* xml;
        const char* error; // expected in the log; null: none
    };
    const Case cases[] = {
        {"text that does not parse", 0, 0, "<a><b></a>", nullptr},
        {"no text", 0, 0, "", nullptr},
        {"XML size beyond the file", 0, 0x7FFFFFF0, "<a/>", "bytes of XML"},
        {"negative XML size", 0, -8, "<a/>", "bytes of XML"},
        {"segment past the end", 1 << 20, 0, "<a/>", "lies outside the file"},
        {"negative position", -(int64_t(1) << 40), 0, "<a/>", "lies outside the file"},
    };
    for (const Case& c : cases)
    {
        MetadataFile m(WithXml(c.xml));
        if (c.xmlSize)
        {
            PutInt32(m.bytes, m.layout.metadataPosition + 32, c.xmlSize);
        }
        VeTest::LogCapture log;
        testing::internal::CaptureStdout();
        const auto doc =
            ReadCZIMetadata(m.Open(), int64_t(m.layout.metadataPosition) + c.offsetShift);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(doc) << c.name;
        EXPECT_FALSE(doc->first_child()) << c.name;
        if (c.error)
        {
            EXPECT_TRUE(log.Contains(c.error)) << c.name << ": " << log.Text();
            EXPECT_TRUE(log.Contains("E: ")) << c.name;
        }
    }
}
