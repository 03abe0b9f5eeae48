#include "tessery/TesseryRelay.h"

#include "generated/support/CSharpCallback.h"
#include "online/OnlineTestSupport.h"
#include "online/UserAuthenticator.h"
#include "platform/aws/S3rverPeer.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qeutils/Base64.h"
#include "support/MessageBoxScript.h"
#include "support/ProjectPaths.h"
#include "vrroom/RoomManager.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

using HttpTest::Exchange;
using HttpTest::JsonAnswer;
using HttpTest::ReceivedRequest;
using HttpTest::TestHttpServer;

namespace
{
const char* const kFailure =
    "The automatic upload for this item has failed. Please select the proper file on the form";
const char* const kBucket = "veltrin-user-data";

std::string Script(const std::string& path)
{
    return "/usr/bin/python3 '" + (VeTest::ProjectDir() / path).string() + "'";
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The files the relay leaves in the program's local folder.
size_t LocalFiles()
{
    const std::filesystem::path folder =
        Qe::FileSystem::GetAbsolutePath("", Qe::Location::LocalAppData);
    size_t count = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); ++it)
        count += it->is_regular_file() ? 1 : 0;
    return count;
}

class Relay : public OnlineTest::Sandboxed
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OnlineTest::Peer().Ready()) << OnlineTest::Peer().Error();
        // The host's progress bar: the room opens it only with the callbacks handed.
        m_room.SetProgressBarCallback(&m_progressBar);
        m_room.SetUpdateProgressBarCallback(&m_progressBar);
        m_room.SetCloseProgressBarCallback(&m_progressBar);
        m_relay.SetRoomManager(&m_room, &m_auth);
        Services(m_site.Url(""));
        // A small converted project: its container and its metadata archive.
        m_project = m_folder.Path() / "heart";
        std::filesystem::create_directories(m_project);
        WriteFile(m_project / "heart.veg", HttpTest::PatternBytes(70000));
        WriteFile(m_project / "heart.vem", "metadata archive");
    }

    void Services(const std::string& site)
    {
        Json::Value table(Json::objectValue);
        table["login"] = OnlineTest::Peer().Url("/api");
        table["tesserySite"] = site;
        table["tesseryUpload"] = m_upload.Url("/up");
        ConfigManager::SetStringVariable("serviceBaseUrls",
                                         Json::writeString(Json::StreamWriterBuilder(), table));
    }

    // The upload-URL service hands out addresses of this function's choosing.
    void HandOut(std::function<std::string(const std::string& key)> address)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_address = std::move(address);
    }

    std::vector<ReceivedRequest> Stored(const std::string& method) const
    {
        std::vector<ReceivedRequest> out;
        for (const ReceivedRequest& r : m_storage.Requests())
            if (r.method == method)
                out.push_back(r);
        return out;
    }

    std::mutex m_mutex;
    std::function<std::string(const std::string&)> m_address;
    std::atomic<int> m_storageStatus{200};
    TestHttpServer m_upload{[this](const ReceivedRequest& r, Exchange& e)
                            {
                                std::function<std::string(const std::string&)> address;
                                {
                                    std::lock_guard<std::mutex> lock(m_mutex);
                                    address = m_address;
                                }
                                const std::vector<std::string> parts = Split(r.target, '/');
                                if (!address || parts.size() < 6)
                                    return (void)e.Respond(500, "{}");
                                Json::Value answer(Json::objectValue);
                                answer["url"] = address(parts[3] + "/" + parts[4]);
                                e.Respond(200,
                                          Json::writeString(Json::StreamWriterBuilder(), answer),
                                          {{"Content-Type", "application/json"}});
                            }};
    TestHttpServer m_storage{[this](const ReceivedRequest&, Exchange& e)
                             { e.Respond(m_storageStatus.load(), ""); }};
    TestHttpServer m_site{[](const ReceivedRequest&, Exchange& e) { e.Respond(404); }};
    CSharpCallback m_progressBar;
    RoomManager m_room;
    UserAuthenticator m_auth;
    TesseryRelay m_relay;
    VeTest::MessageBoxScript m_boxes;
    VeTest::TempDir m_folder;
    std::filesystem::path m_project;
};
} // namespace

TEST_F(Relay, AProjectGoesUpPrivatelyAsItsArchiveAndTheLinkLeadsToIt)
{
    CloudTest::S3rverPeer s3(kBucket);
    ASSERT_TRUE(s3.Ready()) << "s3rver is installed by scripts/install-deps.sh";
    const std::string fixture =
        Script("tests/platform/aws/storage_fixture.py") + " " + s3.Url() + " " + kBucket;
    HandOut([&](const std::string& key)
            { return CloudTest::CommandOutput(fixture + " presign '" + key + "'"); });
    const size_t filesBefore = LocalFiles();

    const std::string link = m_relay.HandleUpload("projects", "heart", "", false, true,
                                                  (m_project / "heart.veg").string(), "");
    const std::vector<std::string> parts = Split(link, '/');
    ASSERT_EQ(parts.size(), 9u) << link;
    EXPECT_EQ(link.rfind(m_site.Url("/upload/project/"), 0), 0u) << link;
    EXPECT_EQ(parts[6], "noThumbnail");
    EXPECT_EQ(parts[7], "noNotes");
    EXPECT_EQ(Base64Decode(parts[8]), "heart");
    const std::string address = Base64Decode(parts[5]);
    EXPECT_EQ(address.find('?'), std::string::npos);
    ASSERT_EQ(address.rfind(s3.Url() + "/" + kBucket + "/projects/", 0), 0u) << address;

    // The stored object is the archive of the container and its metadata, read back
    // by botocore and listed by Python's zipfile.
    const std::string key = address.substr(s3.Url().size() + std::strlen(kBucket) + 2);
    const std::filesystem::path fetched = m_folder.Path() / "fetched.zip";
    CloudTest::CommandOutput(fixture + " fetch '" + key + "' '" + fetched.string() + "'");
    EXPECT_EQ(CloudTest::CommandOutput(Script("tests/tessery/zip_listing.py") + " '" +
                                       fetched.string() + "' '" +
                                       (m_project / "heart.veg").string() + "' '" +
                                       (m_project / "heart.vem").string() + "'"),
              "heart.veg\nheart.vem\nok");
    EXPECT_EQ(LocalFiles(), filesBefore) << "the archive is gone";
    EXPECT_FALSE(m_room.HasProgressBar());
    EXPECT_EQ(m_room.GetProgressBarTitle(), "Uploading to the Tessery ...");
}

TEST_F(Relay, TheFormCarriesNotesThumbnailAndNameAndNoPublicAcl)
{
    HandOut([&](const std::string& key)
            { return m_storage.Url("/bucket/" + key + "?X-Amz-Signature=s"); });
    const std::filesystem::path item = m_folder.Path() / "my talk (1)#.zip";
    WriteFile(item, "presentation bytes");
    const std::filesystem::path picture = m_folder.Path() / "picture.png";
    WriteFile(picture, "png bytes");
    const std::string notes701(701, 'n');

    const std::string link = m_relay.HandleUpload("presentations", "Talk", picture.string(), true,
                                                  false, item.string(), notes701);
    const std::vector<std::string> parts = Split(link, '/');
    ASSERT_EQ(parts.size(), 9u) << link;
    EXPECT_EQ(parts[4], "presentation");
    EXPECT_EQ(Base64Decode(parts[7]), std::string(700, 'n'));
    EXPECT_EQ(Base64Decode(parts[6]), m_storage.Url("/bucket/thumbnails/picture.png"));
    EXPECT_EQ(Base64Decode(parts[5]),
              m_storage.Url("/bucket/presentations/my%20talk%20(1)%23.zip"));
    const std::vector<ReceivedRequest> puts = Stored("PUT");
    ASSERT_EQ(puts.size(), 2u);
    for (const ReceivedRequest& put : puts)
        EXPECT_FALSE(put.HasHeader("x-amz-acl")) << "uploads stay private";
    EXPECT_EQ(puts[1].bodyLength, std::string("presentation bytes").size());
    EXPECT_TRUE(std::filesystem::exists(item)) << "the user's own files stay";
    EXPECT_TRUE(std::filesystem::exists(picture));
    const std::vector<ReceivedRequest> asked = m_upload.Requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].target, "/up/getUrlUpload/presentations/my%20talk%20(1)%23.zip/18/");

    // 700 bytes go whole; a thumbnail in base64 goes up from a file of our own, then goes.
    const size_t filesBefore = LocalFiles();
    const std::string exact = m_relay.HandleUpload("presentations", "Talk", "iVBORw==", false,
                                                   false, item.string(), std::string(700, 'x'));
    EXPECT_EQ(Base64Decode(Split(exact, '/')[7]), std::string(700, 'x'));
    EXPECT_EQ(Stored("PUT")[2].bodyLength, 4u);
    EXPECT_EQ(LocalFiles(), filesBefore);
}

// The host's progress bar as it is moved: every value, on the thread that moved it.
class RecordedBar : public CSharpCallback
{
public:
    void PerformVoidCallbackFloatArg(float value) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_values.push_back(value);
        m_threads.push_back(std::this_thread::get_id());
    }
    std::vector<float> Values()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_values;
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::vector<float> m_values;
    std::vector<std::thread::id> m_threads;
};

TEST_F(Relay, TheProgressBarFollowsTheBytesSentFromTheUploadingThread)
{
    // libcurl reports progress about twice for every 256 KiB it sends, and the bar moves
    // on every 101st report: 40 MiB move it a few times.
    TestHttpServer storage([](const ReceivedRequest&, Exchange& e) { e.Respond(200, ""); });
    storage.SetBodySink([](std::string_view) {});
    HandOut([&](const std::string& key) { return storage.Url("/bucket/" + key); });
    RecordedBar bar;
    m_room.SetUpdateProgressBarCallback(&bar);
    const std::filesystem::path item = m_folder.Path() / "large.zip";
    WriteFile(item, HttpTest::PatternBytes(40 * 1024 * 1024));

    const std::string link =
        m_relay.HandleUpload("presentations", "Large", "", false, false, item.string(), "");
    ASSERT_NE(link, kFailure);
    const std::vector<float> values = bar.Values();
    ASSERT_GE(values.size(), 2u) << "the bar moved during the upload";
    for (size_t i = 0; i < values.size(); ++i)
    {
        EXPECT_GT(values[i], 0.0f) << i;
        EXPECT_LE(values[i], 100.0f) << i;
        if (i > 0)
        {
            EXPECT_GE(values[i], values[i - 1]) << i;
        }
    }
    for (const std::thread::id& thread : bar.Threads())
        EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_FALSE(m_room.HasProgressBar());
    m_room.SetUpdateProgressBarCallback(&m_progressBar);
}

TEST_F(Relay, ARefusedOrImpossibleUploadGivesTheFailureTextAndNoLink)
{
    const std::filesystem::path item = m_folder.Path() / "a.zip";
    WriteFile(item, "bytes");
    HandOut([&](const std::string& key) { return m_storage.Url("/bucket/" + key); });
    m_storageStatus = 403;
    EXPECT_EQ(m_relay.HandleUpload("presentations", "A", "", false, false, item.string(), ""),
              kFailure);
    m_storageStatus = 200;

    // A container that does not open: nothing is uploaded.
    const size_t puts = Stored("PUT").size();
    EXPECT_EQ(m_relay.HandleUpload("projects", "gone", "", false, true,
                                   (m_folder.Path() / "gone.veg").string(), ""),
              kFailure);
    EXPECT_EQ(Stored("PUT").size(), puts);
    EXPECT_EQ(m_boxes.AssertCount(), 1u);

    // Addresses only of the web's schemes, and only what the service answered.
    for (const std::string& address :
         {std::string("file:///etc/passwd"), std::string("http://192.0.2.1/upload"), std::string()})
    {
        HandOut([address](const std::string&) { return address; });
        EXPECT_EQ(m_relay.HandleUpload("presentations", "A", "", false, false, item.string(), ""),
                  kFailure)
            << address;
    }
    HandOut(nullptr);
    EXPECT_EQ(m_relay.HandleUpload("presentations", "A", "", false, false, item.string(), ""),
              kFailure);
    EXPECT_EQ(m_relay.HandleUpload("../x", "A", "", false, false, item.string(), ""), kFailure);
    EXPECT_EQ(Stored("PUT").size(), puts);
}

TEST_F(Relay, TheExplorePageCarriesTheTokenOnlyOverHttps)
{
    EXPECT_EQ(m_relay.TesseryAddress(), m_site.Url(""));
    OnlineTest::Peer().SetAnswers(
        {{"POST /api/login/",
          JsonAnswer(200,
                     R"({"user_token": "tok-1", "user_token_expiration": "2030-01-01T00:00:00.000Z",
                             "user_email": "u@example.org", "aws_role_id": "a:b:c"})")}});
    ASSERT_EQ(m_auth.LogIn({"u@example.org", "pw", false}), 0);
    EXPECT_EQ(m_relay.TesseryAddress(), m_site.Url("")) << "never a token over plain http";
    Services("https://site.example");
    EXPECT_EQ(m_relay.TesseryAddress(), "https://site.example/explore/tok-1/u@example.org/");
}
