#include "classroomsync/ClassroomFileSync.h"
#include "classroomsync/detail/ClassroomFiles.h"
#include "configsettings/ConfigManager.h"
#include "datalibraries/VolumeLibrary.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "online/http/HttpTestUtil.h"
#include "online/http/Service.h"
#include "online/http/TestHttpServer.h"
#include "platform/aws/S3rverPeer.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <json/value.h>
#include <json/writer.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace
{
using HttpTest::Exchange;
using HttpTest::ReceivedRequest;

std::string Checksum(const std::string& bytes)
{
    return Classroom::ChecksumText(Classroom::Crc32(bytes.data(), bytes.size()));
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void StartService()
{
    static std::once_flag started;
    std::call_once(started,
                   []
                   {
                       WebUtils::ConnectionSettings settings;
                       settings.m_connectTimeout = 10;
                       settings.m_timeout = 20;
                       WebUtils::Service::GetInstance().Init(2, settings);
                   });
}

// The classroom back end and the storage that serves the presigned downloads, on loopback.
class ClassroomSyncTest : public ::testing::Test
{
protected:
    ClassroomSyncTest()
    {
        StartService();
        Json::Value table(Json::objectValue);
        table["classroom"] = m_server.Url("");
        ConfigManager::SetStringVariable("serviceBaseUrls",
                                         Json::writeString(Json::StreamWriterBuilder(), table));
        ConfigManager::SetStringVariable("classroomClientSecret", "731");
        ConfigManager::SetStringVariable("classroomAccountKey", "acct");
        m_volumes.ReloadLibrary();
        m_presentations.ReloadLibrary();
    }

    // A published file: what storage serves and the checksum the list gives for it.
    void Publish(const std::string& name, const std::string& bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_served[name] = bytes;
        m_checksums[name] = Checksum(bytes);
    }

    void Sync()
    {
        m_sync.SyncEducationFiles();
        ASSERT_TRUE(HttpTest::WaitUntil([&] { return !m_sync.IsSyncing(); }));
        EXPECT_EQ(m_sync.GetDownloadPercentage(), 100.0f);
    }

    std::vector<std::string> Targets(const std::string& prefix) const
    {
        std::vector<std::string> targets;
        for (const ReceivedRequest& request : m_server.Requests())
        {
            if (request.target.rfind(prefix, 0) == 0)
                targets.push_back(request.target);
        }
        return targets;
    }

    fs::path Mandatory() const
    {
        return Qe::FileSystem::GetAbsolutePath("mandatory", Qe::Location::ProgramData);
    }

    void Handle(const ReceivedRequest& request, Exchange& exchange)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::vector<std::pair<std::string, std::string>> json = {
            {"Content-Type", "application/json"}};
        if (request.target == "/getAdminFiles/acct/")
        {
            if (m_listStatus != 200)
            {
                exchange.Respond(m_listStatus, "{}", json);
                return;
            }
            Json::Value list(Json::objectValue);
            for (const auto& [name, checksum] : m_checksums)
                list[name] = checksum;
            exchange.Respond(200, Json::writeString(Json::StreamWriterBuilder(), list), json);
        }
        else if (request.target.rfind("/getAdminFileDownloadURLs/", 0) == 0)
        {
            // One URL per listed file, in list order, plus the extra ones of a faulty answer.
            std::string list = request.target.substr(26);
            list.pop_back();
            Json::Value urls(Json::arrayValue);
            size_t start = 0;
            while (start <= list.size())
            {
                const size_t comma = list.find(',', start);
                const std::string item = list.substr(start, comma - start);
                const std::string name = item.substr(item.find("%3B") + 3);
                auto presigned = m_presigned.find(name);
                urls.append(presigned != m_presigned.end() ? presigned->second
                                                           : m_server.Url("/files/" + name));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            for (int i = 0; i < m_extraUrls; ++i)
                urls.append(m_server.Url("/files/extra"));
            exchange.Respond(200, Json::writeString(Json::StreamWriterBuilder(), urls), json);
        }
        else if (request.target.rfind("/files/", 0) == 0)
        {
            const std::string name = request.target.substr(7);
            for (const auto& [published, bytes] : m_served)
            {
                if (published.substr(published.rfind('/') + 1) == name)
                {
                    exchange.Sleep(m_downloadPause);
                    exchange.Respond(m_fileStatus, bytes);
                    return;
                }
            }
            exchange.Respond(404, "missing");
        }
        else
            exchange.Respond(404, "");
    }

    VeTest::EngineSandbox m_home{fs::path()};
    VeTest::ConfigSandbox m_config;
    VeTest::LogCapture m_log;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_served;
    std::map<std::string, std::string> m_checksums;
    int m_listStatus = 200;
    int m_fileStatus = 200;
    int m_extraUrls = 0;
    // File name to a storage peer's presigned URL, in place of this server's own.
    std::map<std::string, std::string> m_presigned;
    std::chrono::milliseconds m_downloadPause{0};
    HttpTest::TestHttpServer m_server{[this](const ReceivedRequest& request, Exchange& exchange)
                                      { Handle(request, exchange); }};
    VolumeLibrary m_volumes;
    PresentationLibrary m_presentations{&m_volumes};
    // Last: it goes first, before the libraries it writes into.
    ClassroomFileSync m_sync{&m_volumes, &m_presentations};
};

TEST_F(ClassroomSyncTest, PublishedFilesAreFetchedAndRegistered)
{
    Publish("A/a.veg", "project bytes");
    Publish("B/b.vep", "presentation bytes");
    Sync();
    EXPECT_EQ(m_sync.GetSyncError(), "");
    EXPECT_EQ(m_sync.GetDownloadItemizedProgress(), std::make_pair(2, 2));

    // Escaped: the semicolons, not the commas and dots.
    EXPECT_EQ(Targets("/getAdminFileDownloadURLs/"),
              std::vector<std::string>{"/getAdminFileDownloadURLs/A%3Ba.veg,B%3Bb.vep/"});
    for (const ReceivedRequest& request : m_server.Requests())
    {
        SCOPED_TRACE(request.target);
        // The secret goes to the back end only, never to the storage.
        EXPECT_EQ(request.HasHeader("veg-client-secret"), request.target.rfind("/files/", 0) != 0);
    }

    ASSERT_TRUE(m_volumes.HasEntry("a"));
    const VolumeLibrary::LibraryEntry entry = m_volumes.GetEntry("a");
    EXPECT_EQ(fs::path(entry.path), Mandatory() / "a.veg");
    EXPECT_TRUE(entry.mandatory);
    EXPECT_EQ(ReadAll(Mandatory() / "a.veg"), "project bytes");
    // The presentation is imported and no copy stays in the folder.
    EXPECT_TRUE(m_presentations.HasFile("b.vep"));
    EXPECT_FALSE(fs::exists(Mandatory() / "b.vep"));
    for (const auto& file : fs::directory_iterator(Mandatory()))
        EXPECT_EQ(file.path().filename(), "a.veg");
}

// The downloads come from an S3 storage peer through botocore's presigned GETs.
TEST_F(ClassroomSyncTest, PresignedStorageUrlsAreFetchedAsGiven)
{
    CloudTest::S3rverPeer storage("classroom");
    if (!storage.Ready())
        GTEST_SKIP() << "s3rver is installed by scripts/install-deps.sh";
    VeTest::TempDir dir;
    const std::string project = HttpTest::PatternBytes(200000);
    std::ofstream(dir / "a.veg", std::ios::binary) << project;
    std::ofstream(dir / "b.vep", std::ios::binary) << "presentation bytes";
    const std::string urls = CloudTest::CommandOutput(
        "python3 " + (fs::path(VE_TEST_SOURCE_DIR) / "presign_objects.py").string() + " " +
        storage.Url() + " classroom A/a.veg " + (dir / "a.veg").string() + " B/b.vep " +
        (dir / "b.vep").string());
    const size_t newline = urls.find('\n');
    ASSERT_NE(newline, std::string::npos) << urls;
    ASSERT_NE(urls.find("X-Amz-Signature="), std::string::npos) << urls;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_presigned["a.veg"] = urls.substr(0, newline);
        m_presigned["b.vep"] = urls.substr(newline + 1);
        m_checksums["A/a.veg"] = Checksum(project);
        m_checksums["B/b.vep"] = Checksum("presentation bytes");
    }
    Sync();
    EXPECT_EQ(m_sync.GetSyncError(), "");
    EXPECT_TRUE(Targets("/files/").empty());
    EXPECT_EQ(ReadAll(Mandatory() / "a.veg"), project);
    EXPECT_TRUE(m_volumes.HasEntry("a"));
    EXPECT_TRUE(m_presentations.HasFile("b.vep"));
    EXPECT_FALSE(fs::exists(Mandatory() / "b.vep"));
}

TEST_F(ClassroomSyncTest, OnlyFilesWhoseChecksumDiffersAreFetched)
{
    Publish("A/a.veg", "project bytes");
    Publish("B/b.vep", "presentation bytes");
    Sync();
    ASSERT_EQ(Targets("/files/").size(), 2u);
    Sync();
    // Both copies are the published ones: no download list was asked for.
    EXPECT_EQ(Targets("/getAdminFileDownloadURLs/").size(), 1u);
    {
        std::fstream file(Mandatory() / "a.veg", std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(3);
        file.put('X');
    }
    Sync();
    EXPECT_EQ(Targets("/getAdminFileDownloadURLs/").back(), "/getAdminFileDownloadURLs/A%3Ba.veg/");
    EXPECT_EQ(ReadAll(Mandatory() / "a.veg"), "project bytes");
}

TEST_F(ClassroomSyncTest, AWrongNumberOfUrlsFetchesNothingAndEndsAsAFailure)
{
    Publish("A/a.veg", "one");
    Publish("B/b.vem", "two");
    m_extraUrls = 1;
    Sync();
    EXPECT_EQ(m_sync.GetSyncError(), "Wrong number of presigned URLs. Aborting sync");
    EXPECT_TRUE(m_log.Contains("Wrong number of presigned URLs. Aborting sync"));
    EXPECT_TRUE(Targets("/files/").empty());
    EXPECT_FALSE(fs::exists(Mandatory() / "a.veg"));
}

TEST_F(ClassroomSyncTest, ADownloadReplacesTheOldCopyOnlyWhenWholeAndPublished)
{
    Publish("A/a.veg", "version one");
    Sync();
    ASSERT_EQ(ReadAll(Mandatory() / "a.veg"), "version one");
    struct Case
    {
        std::string name;
        int status;
        std::string served;
    };
    const Case cases[] = {
        {"a corrupt download", 200, "version twX"},
        {"a missing file", 404, "version two"},
        {"a refused download", 403, "version two"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_checksums["A/a.veg"] = Checksum("version two");
            m_served["A/a.veg"] = c.served;
            m_fileStatus = c.status;
        }
        Sync();
        EXPECT_FALSE(m_sync.GetSyncError().empty());
        EXPECT_EQ(ReadAll(Mandatory() / "a.veg"), "version one");
        for (const auto& file : fs::directory_iterator(Mandatory()))
            EXPECT_EQ(file.path().filename(), "a.veg");
    }
    // A new mask answered with an error body is neither kept nor registered.
    Publish("A/new.veg", "fresh");
    Sync();
    EXPECT_FALSE(fs::exists(Mandatory() / "new.veg"));
    EXPECT_FALSE(m_volumes.HasEntry("new"));
}

TEST_F(ClassroomSyncTest, NamesOutsideTheAllowedSetAreRefused)
{
    Publish("../x.veg", "escape");
    Publish("A/a.exe", "program");
    Publish("A/ok.vem", "mask");
    Sync();
    EXPECT_EQ(Targets("/getAdminFileDownloadURLs/"),
              std::vector<std::string>{"/getAdminFileDownloadURLs/A%3Bok.vem/"});
    EXPECT_EQ(ReadAll(Mandatory() / "ok.vem"), "mask");
    EXPECT_FALSE(fs::exists(Mandatory().parent_path() / "x.veg"));
    EXPECT_FALSE(fs::exists(Mandatory() / "a.exe"));
    EXPECT_TRUE(m_log.Contains("../x.veg"));
}

TEST_F(ClassroomSyncTest, AFailedListEndsAsAFailureAndASyncAfterACancelRuns)
{
    m_listStatus = 500;
    Sync();
    EXPECT_FALSE(m_sync.GetSyncError().empty());
    // The folder is made by the sync itself.
    EXPECT_TRUE(fs::is_directory(Mandatory()));

    m_listStatus = 200;
    Publish("A/a.vem", "first");
    Publish("A/b.vem", "second");
    m_downloadPause = std::chrono::milliseconds(300);
    m_sync.SyncEducationFiles();
    ASSERT_TRUE(
        HttpTest::WaitUntil([&] { return m_sync.GetDownloadItemizedProgress().first == 1; }));
    m_sync.CancelDownload();
    ASSERT_TRUE(HttpTest::WaitUntil([&] { return !m_sync.IsSyncing(); }));
    EXPECT_EQ(m_sync.GetDownloadPercentage(), 100.0f);
    EXPECT_EQ(Targets("/files/").size(), 1u);

    m_downloadPause = std::chrono::milliseconds(0);
    Sync();
    EXPECT_EQ(m_sync.GetSyncError(), "");
    EXPECT_EQ(ReadAll(Mandatory() / "b.vem"), "second");
}

TEST(ClassroomFiles, ChecksumsAndNames)
{
    EXPECT_EQ(Checksum("abc"), "NSRBwg==");
    EXPECT_EQ(Checksum(""), "AAAAAA==");
    // Continuing a running checksum gives the checksum of the whole.
    EXPECT_EQ(Classroom::Crc32("bc", 2, Classroom::Crc32("a", 1)), Classroom::Crc32("abc", 3));
    // A file is checksummed in pieces: one of several pieces gives the checksum of its bytes.
    {
        VeTest::TempDir dir;
        const std::string bytes = HttpTest::PatternBytes(300000);
        std::ofstream(dir / "big.vem", std::ios::binary) << bytes;
        EXPECT_EQ(Classroom::FileChecksum(dir / "big.vem"), Checksum(bytes));
        EXPECT_EQ(Classroom::FileChecksum(dir / "none.vem"), "");
    }

    struct Case
    {
        std::string name;
        Json::Value checksum;
        bool taken;
    };
    const Case cases[] = {
        {"A/a.veg", "NSRBwg==", true},
        {"a b_c-d.e.vek", "NSRBwg==", true},
        {"Folder 1/x.vep", "NSRBwg==", true},
        {"../x.veg", "NSRBwg==", false},
        {"A/../x.veg", "NSRBwg==", false},
        {"A/a.exe", "NSRBwg==", false},
        {"A/.veg", "NSRBwg==", false},
        {"A/a.VEG", "NSRBwg==", false},
        {"A/a\\..\\b.veg", "NSRBwg==", false},
        {"A/a.veg", "NSRBwg", false},
        {"A/a.veg", 7, false},
        {"A/a.veg", "NSR!wg==", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Json::Value answer(Json::objectValue);
        answer[c.name] = c.checksum;
        std::vector<std::string> refused;
        Ve::Result<std::vector<Classroom::PublishedFile>> files =
            Classroom::ParsePublishedFiles(answer, refused);
        ASSERT_TRUE(files);
        EXPECT_EQ(files.Value().size(), c.taken ? 1u : 0u);
        EXPECT_EQ(refused.size(), c.taken ? 0u : 1u);
    }
    std::vector<std::string> refused;
    EXPECT_FALSE(Classroom::ParsePublishedFiles(Json::Value(Json::arrayValue), refused));
    Json::Value urls(Json::arrayValue);
    urls.append("https://storage.example/a");
    EXPECT_TRUE(Classroom::ParseDownloadUrls(urls, 1));
    EXPECT_FALSE(Classroom::ParseDownloadUrls(urls, 2));
    urls[0] = "file:///etc/passwd";
    EXPECT_FALSE(Classroom::ParseDownloadUrls(urls, 1));
}
} // namespace
