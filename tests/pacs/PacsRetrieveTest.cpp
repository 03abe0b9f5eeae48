#include "ArchiveFixture.h"
#include "pacs/DICOMQuery.h"
#include "support/LogCapture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace
{
struct StoredObject
{
    std::string instance;
    std::string transferSyntax;
    std::string sourceAE;
    std::vector<uint8_t> pixels;
};

// What a DICOM file holds that a retrieval must keep.
StoredObject ReadObject(const std::filesystem::path& path)
{
    StoredObject object;
    DcmFileFormat file;
    if (file.loadFile(path.c_str()).bad())
        return object;
    OFString text;
    file.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, text);
    object.instance = text.c_str();
    file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, text);
    object.transferSyntax = text.c_str();
    if (file.getMetaInfo()->findAndGetOFString(DCM_SourceApplicationEntityTitle, text).good())
        object.sourceAE = text.c_str();
    DcmElement* pixels = nullptr;
    if (file.getDataset()->findAndGetElement(DCM_PixelData, pixels).good())
    {
        // Native pixels are compared as values, encapsulated ones as their stored bytes.
        Uint8* bytes = nullptr;
        if (pixels->getUint8Array(bytes).good() && bytes)
            object.pixels.assign(bytes, bytes + pixels->getLength());
        else
        {
            std::ifstream in(path, std::ios::binary);
            object.pixels.assign(std::istreambuf_iterator<char>(in), {});
        }
    }
    return object;
}

std::map<std::string, StoredObject> ObjectsIn(const std::filesystem::path& folder)
{
    std::map<std::string, StoredObject> objects;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        objects[entry.path().filename().string()] = ReadObject(entry.path());
    return objects;
}

void ExpectTheCtStudyIn(const std::filesystem::path& folder)
{
    const std::map<std::string, StoredObject> stored = ObjectsIn(folder);
    ASSERT_EQ(stored.size(), 5u);
    for (const std::filesystem::path& source : PacsTest::CtStudyFiles())
    {
        const StoredObject original = ReadObject(source);
        const auto found = stored.find("CT." + original.instance);
        ASSERT_NE(found, stored.end()) << original.instance;
        EXPECT_EQ(found->second.pixels, original.pixels) << original.instance;
        EXPECT_EQ(found->second.sourceAE, "ARCHIVE");
    }
}

DicomServerInfo ServerOf(const PacsTest::Archive& archive, const std::string& host = "127.0.0.1")
{
    return PacsTest::Server("Test archive", archive.AE(), host, std::to_string(archive.Port()));
}
} // namespace

TEST(PacsRetrieve, AStudyArrivesByGetAndByMove)
{
    for (const bool disableGet : {false, true})
    {
        SCOPED_TRACE(disableGet ? "C-MOVE" : "C-GET");
        PacsTest::PacsSandbox sandbox;
        PacsTest::Archive archive({PacsTest::CtStudyFiles(), disableGet, sandbox.movePort});
        ASSERT_TRUE(archive.Ready());
        // What an earlier retrieval left goes first.
        std::filesystem::create_directories(sandbox.TempDCM());
        std::ofstream(sandbox.TempDCM() / "CT.9.9.9") << "old";
        VeTest::LogCapture log;
        const DicomLoadResult result =
            DICOMQuery().Load(ServerOf(archive), "98890234", PacsTest::CtStudyUID());
        EXPECT_TRUE(result.succeeded) << result.reason << "\n" << log.Text() << archive.Log();
        EXPECT_EQ(result.objectCount, 5);
        EXPECT_EQ(result.reason, "");
        ExpectTheCtStudyIn(sandbox.TempDCM());
        EXPECT_EQ(log.Contains("retrieving by C-MOVE"), disableGet) << log.Text();
        // The C-MOVE's listening port is closed again.
        EXPECT_FALSE(PacsTest::Accepts(sandbox.movePort));
    }
}

TEST(PacsRetrieve, CompressedObjectsAreKeptAsTheArchiveHoldsThem)
{
    const std::filesystem::path j2k =
        "/usr/lib/python3/dist-packages/pydicom/data/test_files/MR_small_jp2klossless.dcm";
    const StoredObject original = ReadObject(j2k);
    ASSERT_EQ(original.transferSyntax, UID_JPEG2000LosslessOnlyTransferSyntax);
    for (const bool disableGet : {false, true})
    {
        SCOPED_TRACE(disableGet ? "C-MOVE" : "C-GET");
        PacsTest::PacsSandbox sandbox;
        // An archive that keeps and serves JPEG 2000: it accepts it for C-GET's
        // deliveries and proposes it for C-MOVE's.
        PacsTest::Archive archive({{j2k}, disableGet, sandbox.movePort, {"+xv", "-xv"}});
        ASSERT_TRUE(archive.Ready());
        DcmFileFormat file;
        ASSERT_TRUE(file.loadFile(j2k.c_str()).good());
        OFString study;
        file.getDataset()->findAndGetOFString(DCM_StudyInstanceUID, study);
        const DicomLoadResult result = DICOMQuery().Load(ServerOf(archive), "", study.c_str());
        ASSERT_TRUE(result.succeeded) << result.reason << archive.Log();
        const StoredObject stored = ReadObject(sandbox.TempDCM() / ("MR." + original.instance));
        EXPECT_EQ(stored.transferSyntax, original.transferSyntax);
        EXPECT_FALSE(stored.pixels.empty());
    }
}

TEST(PacsRetrieve, RetrievalsThatBringNothingFailWithAReason)
{
    PacsTest::PacsSandbox sandbox;
    {
        // A study the archive does not hold.
        PacsTest::Archive archive({PacsTest::CtStudyFiles(), false, sandbox.movePort});
        ASSERT_TRUE(archive.Ready());
        const DicomLoadResult result = DICOMQuery().Load(ServerOf(archive), "", "1.2.3.4");
        EXPECT_FALSE(result.succeeded);
        EXPECT_EQ(result.objectCount, 0);
        EXPECT_NE(result.reason.find("no object"), std::string::npos) << result.reason;
    }
    {
        // During a C-MOVE only the archive asked may deliver: here the archive is asked
        // at 127.0.0.2, and its delivery from 127.0.0.1 is another peer's.
        PacsTest::Archive archive({PacsTest::CtStudyFiles(), true, sandbox.movePort});
        ASSERT_TRUE(archive.Ready());
        VeTest::LogCapture log;
        const DicomLoadResult result =
            DICOMQuery().Load(ServerOf(archive, "127.0.0.2"), "", PacsTest::CtStudyUID());
        EXPECT_FALSE(result.succeeded);
        EXPECT_TRUE(log.Contains("Refused a sub-association from 127.0.0.1")) << log.Text();
        EXPECT_TRUE(std::filesystem::is_empty(sandbox.TempDCM()));
    }
    for (const char* uid : {"", "../../etc", "1.2.3; rm"})
    {
        const DicomLoadResult result =
            DICOMQuery().Load(PacsTest::Server("A", "ARCHIVE", "127.0.0.1", "104"), "", uid);
        EXPECT_FALSE(result.succeeded);
        EXPECT_NE(result.reason.find("is not a Study Instance UID"), std::string::npos) << uid;
    }
}

TEST(PacsRetrieve, AStalledArchiveEndsWithinTheTimeOutAndFreesThePort)
{
    PacsTest::PacsSandbox sandbox;
    ConfigManager::SetIntVariable("dicomTimeout", 1);
    PacsTest::SilentPeer silent;
    VeTest::LogCapture log;
    const DicomLoadResult result = DICOMQuery().Load(
        PacsTest::Server("Silent", "ARCHIVE", "127.0.0.1", std::to_string(silent.Port())), "",
        "1.2.3");
    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(log.Contains("Association Request Failed: ")) << log.Text();
    EXPECT_FALSE(PacsTest::Accepts(sandbox.movePort));
}

TEST(PacsRetrieve, AMoveWhosePortIsTakenIsNotSent)
{
    PacsTest::PacsSandbox sandbox;
    PacsTest::Archive archive({PacsTest::CtStudyFiles(), true, sandbox.movePort});
    ASSERT_TRUE(archive.Ready());
    PacsTest::SilentPeer taken(sandbox.movePort);
    VeTest::LogCapture log;
    const DicomLoadResult result = DICOMQuery().Load(ServerOf(archive), "", PacsTest::CtStudyUID());
    EXPECT_FALSE(result.succeeded);
    EXPECT_NE(result.reason.find("cannot listen"), std::string::npos) << result.reason;
    EXPECT_TRUE(log.Contains("cannot create network: ")) << log.Text();
    EXPECT_FALSE(log.Contains("Sending Move Request")) << log.Text();
}
