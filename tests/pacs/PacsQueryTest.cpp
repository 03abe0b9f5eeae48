#include "ArchiveFixture.h"
#include "pacs/DICOMQuery.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
DicomServerInfo ArchiveServer(const PacsTest::Archive& archive,
                              const std::string& host = "127.0.0.1")
{
    return PacsTest::Server("Test archive", archive.AE(), host, std::to_string(archive.Port()));
}

// Copies of the CT study's first file, each made a study of its own.
std::vector<std::filesystem::path> ThreeStudies(const VeTest::TempDir& folder)
{
    std::vector<std::filesystem::path> files;
    for (int i = 1; i <= 3; ++i)
    {
        const std::filesystem::path copy = folder / ("study" + std::to_string(i) + ".dcm");
        std::filesystem::copy_file(PacsTest::CtStudyFiles().front(), copy);
        const std::string uid = "1.2.826.0.1.3680043.2.1125.7." + std::to_string(i);
        EXPECT_EQ(PacsTest::RunTool({"dcmodify", "-nb", "-m", "(0020,000d)=" + uid, "-m",
                                     "(0008,0018)=" + uid + ".1", copy.string()}),
                  0);
        files.push_back(copy);
    }
    return files;
}
} // namespace

TEST(PacsQuery, TheStudyOfAnArchiveComesBackAsOneRow)
{
    PacsTest::PacsSandbox sandbox;
    PacsTest::Archive archive({PacsTest::CtStudyFiles()});
    ASSERT_TRUE(archive.Ready());
    VeTest::LogCapture log;
    DICOMQuery query;
    const DicomEntryList rows = query.Query(ArchiveServer(archive), DicomEntry{});
    ASSERT_EQ(rows.size(), 1u) << log.Text() << archive.Log();
    EXPECT_EQ(rows[0].studyID, PacsTest::CtStudyUID());
    EXPECT_EQ(rows[0].name, "Doe^Peter");
    EXPECT_EQ(rows[0].studyDescription, ""); // not in the archive's answer
    // The final status answer is counted among the answers.
    EXPECT_TRUE(log.Contains("There are 2 studies available")) << log.Text();

    // This archive ignores the modality key; the engine applies it itself.
    DicomEntry mr;
    mr.modality = "MR";
    EXPECT_TRUE(query.Query(ArchiveServer(archive), mr).empty());
    DicomEntry ct;
    ct.modality = "CT";
    const DicomEntryList ctRows = query.Query(ArchiveServer(archive), ct);
    ASSERT_EQ(ctRows.size(), 1u);
    EXPECT_EQ(ctRows[0].modality, "CT");
}

TEST(PacsQuery, EveryMatchOfAnArchiveIsARow)
{
    PacsTest::PacsSandbox sandbox;
    VeTest::TempDir copies;
    PacsTest::Archive archive({ThreeStudies(copies)});
    ASSERT_TRUE(archive.Ready());
    VeTest::LogCapture log;
    const DicomEntryList rows = DICOMQuery().Query(ArchiveServer(archive), DicomEntry{});
    EXPECT_EQ(rows.size(), 3u) << archive.Log();
    EXPECT_TRUE(log.Contains("There are 4 studies available")) << log.Text();
}

TEST(PacsQuery, ArchivesThatCannotBeAskedGiveNoRowsAndSayWhy)
{
    PacsTest::PacsSandbox sandbox;
    DICOMQuery query;
    {
        VeTest::LogCapture log;
        const DicomServerInfo nowhere =
            PacsTest::Server("Nowhere", "ARCHIVE", "no-such-host.invalid", "104");
        EXPECT_TRUE(query.Query(nowhere, DicomEntry{}).empty());
        EXPECT_TRUE(log.Contains("Unable to negotiate association: ")) << log.Text();
        // The failed step stops the next: no echo or query is tried without an association.
        EXPECT_FALSE(log.Contains("C-ECHO")) << log.Text();
    }
    {
        VeTest::LogCapture log;
        const DicomServerInfo wrongPort =
            PacsTest::Server("Wrong", "ARCHIVE", "127.0.0.1", "70000");
        EXPECT_TRUE(query.Query(wrongPort, DicomEntry{}).empty());
        EXPECT_TRUE(log.Contains("is not a number from 1 to 65535")) << log.Text();
        EXPECT_FALSE(log.Contains("association")) << log.Text();
    }
    {
        // An archive that takes the connection and never answers ends within the time-out.
        ConfigManager::SetIntVariable("dicomTimeout", 1);
        PacsTest::SilentPeer silent;
        VeTest::LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(query
                        .Query(PacsTest::Server("Silent", "ARCHIVE", "127.0.0.1",
                                                std::to_string(silent.Port())),
                               DicomEntry{})
                        .empty());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_TRUE(log.Contains("Unable to negotiate association: ")) << log.Text();
    }
}
