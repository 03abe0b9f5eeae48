#include "ArchiveFixture.h"
#include "pacs/DICOMQuery.h"
#include "pacs/detail/ObjectStore.h"
#include "pacs/detail/PacsDetail.h"
#include "support/LogCapture.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <gtest/gtest.h>

TEST(PacsServerList, StoredTextReadsAsTheArchivesItHolds)
{
    struct Case
    {
        const char* text;
        size_t servers;
        const char* firstPort;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"null\n", 0, ""},
        {R"([{"aeTitle":"A","host":"h","name":"n","port":"104"}])", 1, "104"},
        // A port stored as a number loads as its text.
        {R"([{"aeTitle":"A","host":"h","name":"n","port":104}])", 1, "104"},
        {"// the list\n[{\"port\":\"11112\"}]", 1, "11112"},
        // Entries that are not archives are left out, the others kept.
        {R"([7, {"port":[1]}, {"host":{}}, {"port":"5"}])", 1, "5"},
    };
    for (const Case& c : cases)
    {
        Ve::Result<DicomServerList> servers = Pacs::ParseServerList(c.text);
        ASSERT_TRUE(servers) << c.text << ": " << servers.Reason();
        ASSERT_EQ(servers->size(), c.servers) << c.text;
        if (c.servers)
        {
            EXPECT_EQ(servers->front().port, c.firstPort) << c.text;
        }
    }
    for (const char* bad : {"{\"port\":1}", "[", "\"text\"", "3"})
        EXPECT_FALSE(Pacs::ParseServerList(bad)) << bad;
    EXPECT_FALSE(Pacs::ParseServerList(std::string(100000, '[') + std::string(100000, ']')));
}

TEST(PacsServerList, SavedListsComeBackAndAnEmptyOneIsNull)
{
    VeTest::ConfigSandbox sandbox;
    DICOMQuery query;
    query.SaveServers({});
    EXPECT_EQ(ConfigManager::GetStringVariable("dicomServerJsonStr"), "null\n");
    EXPECT_TRUE(DICOMQuery::LoadServers().empty());

    DicomServerInfo plain = PacsTest::Server("Ward", "PACS1", "pacs.example", "104");
    DicomServerInfo secure = PacsTest::Server("Lab", "PACS2", "127.0.0.1", "2762");
    secure.useTLS = true;
    secure.caFile = "/etc/ca.pem";
    query.SaveServers({plain, secure});
    const std::string text = ConfigManager::GetStringVariable("dicomServerJsonStr");
    // The library's styled layout, members in name order, three spaces a level.
    EXPECT_NE(
        text.find("[\n   {\n      \"aeTitle\" : \"PACS1\",\n      \"host\" : \"pacs.example\","
                  "\n      \"name\" : \"Ward\",\n      \"port\" : \"104\"\n   },"),
        std::string::npos)
        << text;
    const DicomServerList loaded = DICOMQuery::LoadServers();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].name, "Ward");
    EXPECT_FALSE(loaded[0].useTLS);
    EXPECT_TRUE(loaded[1].useTLS);
    EXPECT_EQ(loaded[1].caFile, "/etc/ca.pem");
    EXPECT_EQ(loaded[1].port, "2762");
}

TEST(PacsRecords, PortsOutsideTheirRangeAreRefused)
{
    for (const char* good : {"1", "104", "65535"})
        EXPECT_TRUE(Pacs::CheckedPort(good)) << good;
    for (const char* bad : {"", "0", "70000", "-1", "104 ", "0x68", "abc", "99999999999999999999"})
        EXPECT_FALSE(Pacs::CheckedPort(bad)) << bad;
}

TEST(PacsRecords, OnlyPlainUIDsNameStoredFiles)
{
    EXPECT_EQ(*Pacs::StoredObjectName(UID_CTImageStorage, "1.2.3"), "CT.1.2.3");
    EXPECT_EQ(*Pacs::StoredObjectName(UID_MRImageStorage, "1.2.3"), "MR.1.2.3");
    EXPECT_EQ(*Pacs::StoredObjectName("1.2.3.4.5", "7"), "UN.7");
    for (const char* bad : {"", "../1.2", "1.2/3", "1.2\\3", "1.2 3",
                            "1.2.3.4.5.6.7.8.9.0.1.2.3.4.5.6.7.8.9.0.1.2.3.4.5.6.7.8.9.0.1.2.3"})
        EXPECT_FALSE(Pacs::StoredObjectName(UID_CTImageStorage, bad)) << bad;
}

TEST(PacsRecords, ModalityKeysMatchAsArchivesMatchThem)
{
    struct Case
    {
        const char* wanted;
        const char* modalities;
        bool matches;
    };
    const Case cases[] = {
        {"", "", true},
        {"", "CT", true},
        {"CT", "CT", true},
        {"MR", "CT", false},
        {"CT", "CT\\PT", true},
        {"PT", "CT\\PT", true},
        {"MR\\PT", "CT\\PT", true},
        {"M*", "MR", true},
        {"?T", "CT", true},
        {"MR", "", false},
        {"CT ", "CT", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pacs::ModalityMatches(c.wanted, c.modalities), c.matches)
            << c.wanted << " / " << c.modalities;
}

TEST(PacsRecords, AnswersBecomeRowsWithTheirValuesAsSent)
{
    DcmDataset answer;
    answer.putAndInsertString(DCM_StudyInstanceUID, "1.2.3");
    answer.putAndInsertString(DCM_StudyID, "42");
    answer.putAndInsertString(DCM_PatientName, "Doe^Jane");
    answer.putAndInsertString(DCM_PatientID, "P7");
    answer.putAndInsertString(DCM_StudyDate, "20240131");
    answer.putAndInsertString(DCM_ModalitiesInStudy, "CT\\PT");
    const DicomEntry row = Pacs::RowFromIdentifier(answer);
    EXPECT_EQ(row.studyID, "1.2.3"); // the instance UID, not the archive's Study ID
    EXPECT_EQ(row.name, "Doe^Jane");
    EXPECT_EQ(row.id, "P7");
    EXPECT_EQ(row.studyDate, "20240131");
    EXPECT_EQ(row.modality, "CT\\PT");
    EXPECT_EQ(row.studyDescription, "");
}

TEST(PacsRecords, ASubAssociationCommandOtherThanStoreOrEchoIsRefused)
{
    VeTest::TempDir folder;
    Pacs::ObjectStore store(folder.Path(), 1);
    T_DIMSE_Message find{};
    find.CommandField = DIMSE_C_FIND_RQ;
    VeTest::LogCapture log;
    EXPECT_EQ(store.Serve(nullptr, find, 1), DIMSE_BADCOMMANDTYPE);
    EXPECT_TRUE(
        log.Contains("Expected C-ECHO or C-STORE request but received DIMSE command 0x0020"))
        << log.Text();
    EXPECT_EQ(store.Stored(), 0);
}
