#include "aws/S3Handler.h"

#include "generated/support/CSharpCallback.h"
#include "online/OnlineTestSupport.h"
#include "online/UserAuthenticator.h"
#include "platform/aws/S3rverPeer.h"

#include <fstream>
#include <iterator>

using HttpTest::Exchange;
using HttpTest::JsonAnswer;
using HttpTest::ReceivedRequest;
using HttpTest::TestHttpServer;

namespace
{
const char* const kBucket = "veltrin-user-data";

// Counts what the handler tells it.
class CountingCallback : public CSharpCallback
{
public:
    void PerformVoidCallback() override { ++performed; }
    void CancelCallback() override { ++cancelled; }
    std::atomic<int> performed{0};
    std::atomic<int> cancelled{0};
};

std::string StorageLogin(const std::string& keyId, const std::string& secret)
{
    Json::Value answer(Json::objectValue);
    answer["user_token"] = "tok-abc.123";
    answer["user_token_expiration"] = "2030-01-01T00:00:00.000Z";
    answer["user_email"] = "user@example.org";
    answer["aws_key_id_dydb_s3"] = keyId;
    answer["aws_key_secret_dydb_s3"] = secret;
    answer["aws_session_token_dydb_s3"] = "SESSION-" + keyId;
    answer["aws_role_id"] = "x:y:user9";
    answer["aws_role_id_dydb_s3"] = "x:y:user9";
    return Json::writeString(Json::StreamWriterBuilder(), answer);
}

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class Storage : public OnlineTest::Sandboxed
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OnlineTest::Peer().Ready()) << OnlineTest::Peer().Error();
        OnlineTest::SetService("login", OnlineTest::Peer().Url("/api"));
        ConfigManager::SetStringVariable("cloudStorageBucket", kBucket);
    }

    void SignIn(const std::string& keyId, const std::string& secret)
    {
        OnlineTest::Peer().SetAnswers(
            {{"POST /api/login/", JsonAnswer(200, StorageLogin(keyId, secret))},
             {"POST /api/loginWithToken/", JsonAnswer(200, StorageLogin("AKIDRENEWED", "new"))}});
        ASSERT_EQ(m_auth.LogIn({"user@example.org", "pw", false}), 0);
    }

    void UseStorage(const std::string& url)
    {
        ConfigManager::SetStringVariable("cloudEndpoints", "{\"s3\": \"" + url + "\"}");
    }

    // Runs the frame updates until the queue is empty: an update starts a queued task
    // at once, so a few updates in a row with nothing in progress leave none queued.
    static bool RunQueue(S3Handler& storage)
    {
        int idle = 0;
        return HttpTest::WaitUntil(
            [&]
            {
                storage.Update();
                idle = storage.GetIsInProgress() ? 0 : idle + 1;
                return idle >= 3;
            },
            std::chrono::seconds(60));
    }

    UserAuthenticator m_auth;
    VeTest::TempDir m_folder;
};
} // namespace

TEST_F(Storage, FilesGoUpAndComeDownInQueueOrder)
{
    CloudTest::S3rverPeer peer(kBucket);
    ASSERT_TRUE(peer.Ready()) << "s3rver is installed by scripts/install-deps.sh";
    UseStorage(peer.Url());
    SignIn("S3RVER", "S3RVER");
    S3Handler storage(&m_auth);
    storage.SetCredentials();
    EXPECT_EQ(storage.GetUserStorageID(), "user9");

    const std::string big = HttpTest::PatternBytes((12u << 20) + 3);
    WriteFile(m_folder.Path() / "big.bin", big);
    WriteFile(m_folder.Path() / "small.txt", "small");
    CountingCallback startedUp, doneUp, doneSmall;
    storage.AddUploadTask(m_folder.Path() / "big.bin", "user9/big.bin", &startedUp, &doneUp);
    storage.AddUploadTask(m_folder.Path() / "small.txt", "user9/a/small.txt", nullptr, &doneSmall);
    EXPECT_FALSE(storage.GetIsInProgress()) << "queued, not started";
    ASSERT_TRUE(RunQueue(storage));
    EXPECT_EQ(startedUp.performed, 1);
    EXPECT_EQ(doneUp.performed, 1);
    EXPECT_EQ(doneSmall.performed, 1);
    EXPECT_EQ(storage.GetProgress(), 0.0f);

    const std::map<std::string, long long> files = storage.ListFiles();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.at("big.bin"), int64_t(big.size()));
    EXPECT_EQ(files.at("a/small.txt"), 5);

    // Two downloads: the second waits for the first; a third, cancelled while queued,
    // is told on both callbacks and never runs.
    CountingCallback first, second, thirdStarted, third;
    storage.AddDownloadTask("big.bin", m_folder.Path() / "big.copy", nullptr, &first);
    storage.AddDownloadTask("a/small.txt", m_folder.Path() / "small.copy", nullptr, &second);
    storage.AddDownloadTask("big.bin", m_folder.Path() / "third.copy", &thirdStarted, &third);
    storage.Update();
    EXPECT_TRUE(storage.CancelTransfer("big.bin", m_folder.Path() / "third.copy"));
    EXPECT_EQ(thirdStarted.cancelled, 1);
    EXPECT_EQ(third.cancelled, 1);
    ASSERT_TRUE(RunQueue(storage));
    EXPECT_EQ(first.performed, 1);
    EXPECT_EQ(second.performed, 1);
    EXPECT_TRUE(ReadAll(m_folder.Path() / "big.copy") == big);
    EXPECT_EQ(ReadAll(m_folder.Path() / "small.copy"), "small");
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "third.copy"));

    // Only files of the user's folder: a path that walks out is refused before sending.
    CountingCallback refused;
    storage.AddDownloadTask("../other/big.bin", m_folder.Path() / "stolen", nullptr, &refused);
    ASSERT_TRUE(RunQueue(storage));
    EXPECT_EQ(refused.cancelled, 1);
    EXPECT_FALSE(storage.DeleteS3File("../user9/big.bin"));

    EXPECT_TRUE(storage.DeleteS3File("a/small.txt"));
    EXPECT_EQ(storage.ListFiles().size(), 1u);
}

TEST_F(Storage, ExpiredCredentialsAreRenewedAndFailuresEndAfterThreeTries)
{
    std::mutex mutex;
    std::vector<std::string> keys;
    TestHttpServer fake(
        [&](const ReceivedRequest& r, Exchange& e)
        {
            const std::string authorization = r.Header("Authorization");
            const std::string key = authorization.substr(
                authorization.find('=') + 1, authorization.find('/') - authorization.find('=') - 1);
            {
                std::lock_guard<std::mutex> lock(mutex);
                keys.push_back(r.method + " " + key);
            }
            if (key == "AKIDFIRST")
                return (void)e.Respond(400, "<Error><Code>ExpiredToken</Code><Message>old</Message>"
                                            "</Error>");
            if (r.method == "PUT")
                return (void)e.Respond(500, "<Error><Code>InternalError</Code><Message>broken"
                                            "</Message></Error>");
            e.Respond(200, "<ListBucketResult><Contents><Key>user9/</Key><Size>0</Size></Contents>"
                           "<Contents><Key>user9/x.veg</Key><Size>70</Size></Contents>"
                           "<IsTruncated>false</IsTruncated></ListBucketResult>");
        });
    UseStorage(fake.Url(""));
    SignIn("AKIDFIRST", "old-secret");
    S3Handler storage(&m_auth);
    storage.SetCredentials();

    const std::map<std::string, long long> files = storage.ListFiles();
    EXPECT_EQ(files, (std::map<std::string, long long>{{"", 0}, {"x.veg", 70}}));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(keys, (std::vector<std::string>{"GET AKIDFIRST", "GET AKIDRENEWED"}));
        keys.clear();
    }

    WriteFile(m_folder.Path() / "f.txt", "data");
    CountingCallback failing, next;
    storage.AddUploadTask(m_folder.Path() / "f.txt", "user9/f.txt", nullptr, &failing);
    storage.AddDownloadTask("x.veg", m_folder.Path() / "x.veg", nullptr, &next);
    ASSERT_TRUE(RunQueue(storage));
    EXPECT_EQ(failing.cancelled, 1);
    EXPECT_EQ(next.performed, 1) << "the queue moves on";
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "PUT AKIDRENEWED"), 3);
}

TEST_F(Storage, CancellingAMultipartUploadAbortsItAndClearingStopsEverything)
{
    std::mutex mutex;
    std::vector<std::string> seen;
    std::atomic<bool> partArrived{false};
    TestHttpServer fake(
        [&](const ReceivedRequest& r, Exchange& e)
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                seen.push_back(r.method + " " + r.target);
            }
            if (r.method == "POST" && r.target.find("?uploads") != std::string::npos)
                return (void)e.Respond(200, "<InitiateMultipartUploadResult><UploadId>up-1"
                                            "</UploadId></InitiateMultipartUploadResult>");
            if (r.method == "PUT")
            {
                partArrived = true;
                e.Sleep(std::chrono::milliseconds(300));
                return (void)e.Respond(200, "", {{"ETag", "\"abc\""}});
            }
            e.Respond(204);
        });
    UseStorage(fake.Url(""));
    SignIn("AKIDSTORE", "secret");
    S3Handler storage(&m_auth);
    storage.SetCredentials();
    WriteFile(m_folder.Path() / "eleven.bin", std::string(11u << 20, 'e'));
    CountingCallback done, queuedStarted, queuedDone;
    storage.AddUploadTask(m_folder.Path() / "eleven.bin", "user9/eleven.bin", nullptr, &done);
    storage.AddUploadTask(m_folder.Path() / "eleven.bin", "user9/later.bin", &queuedStarted,
                          &queuedDone);
    storage.Update();
    ASSERT_TRUE(HttpTest::WaitUntil([&] { return partArrived.load(); }));
    EXPECT_TRUE(storage.GetIsInProgress());
    EXPECT_TRUE(storage.CancelTransfer(m_folder.Path() / "eleven.bin", "user9/eleven.bin"));
    ASSERT_TRUE(HttpTest::WaitUntil([&] { return done.cancelled.load() == 1; }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(seen.back(), "DELETE /veltrin-user-data/user9/eleven.bin?uploadId=up-1");
    }

    // Log-out: the queue empties with its callbacks told, and nothing more goes out.
    const size_t before = fake.Requests().size();
    storage.ClearCredentials();
    EXPECT_EQ(queuedStarted.cancelled, 1);
    EXPECT_EQ(queuedDone.cancelled, 1);
    storage.AddDownloadTask("x.veg", m_folder.Path() / "x.veg");
    ASSERT_TRUE(RunQueue(storage));
    EXPECT_TRUE(storage.ListFiles().empty());
    EXPECT_FALSE(storage.DeleteS3File("x.veg"));
    EXPECT_EQ(fake.Requests().size(), before);
}

TEST_F(Storage, SettingsGoUpOnlyWhenAllowedAndOnceForABurstOfChanges)
{
    std::atomic<int> puts{0};
    TestHttpServer fake(
        [&](const ReceivedRequest& r, Exchange& e)
        {
            if (r.method == "PUT" && r.target.find("/user9/config.xml") != std::string::npos)
                ++puts;
            e.Respond(200);
        });
    UseStorage(fake.Url(""));
    SignIn("AKIDSTORE", "secret");
    S3Handler storage(&m_auth);
    storage.SetCredentials();

    ConfigManager::SetFloatVariable("roomBrightness", 0.25f);
    ASSERT_TRUE(RunQueue(storage));
    EXPECT_EQ(puts, 0) << "not without the user's consent";

    ConfigManager::SetBoolVariable("uploadConfigToCloud", true);
    for (float brightness : {0.3f, 0.4f, 0.5f, 0.6f})
        ConfigManager::SetFloatVariable("roomBrightness", brightness);
    ASSERT_TRUE(RunQueue(storage));
    EXPECT_EQ(puts, 1);

    storage.ClearCredentials();
    ConfigManager::SetFloatVariable("roomBrightness", 0.7f);
    ASSERT_TRUE(RunQueue(storage));
    EXPECT_EQ(puts, 1);
}

namespace
{
// Told when the upload starts and completes; queues another upload from inside the
// first completion, as a host may.
class QueueingCallback : public CSharpCallback
{
public:
    QueueingCallback(S3Handler& storage, std::filesystem::path file)
        : m_storage(storage), m_file(std::move(file))
    {
    }
    void PerformVoidCallback() override
    {
        if (++performed == 2)
        {
            m_storage.GetIsInProgress();
            m_storage.AddUploadTask(m_file, "user9/again.txt", nullptr, this);
        }
    }
    std::atomic<int> performed{0};

private:
    S3Handler& m_storage;
    std::filesystem::path m_file;
};
} // namespace

TEST_F(Storage, CallbacksMayCallBackIntoTheHandler)
{
    TestHttpServer fake([](const ReceivedRequest&, Exchange& e) { e.Respond(200); });
    UseStorage(fake.Url(""));
    SignIn("AKIDSTORE", "secret");
    S3Handler storage(&m_auth);
    storage.SetCredentials();
    WriteFile(m_folder.Path() / "f.txt", "data");
    QueueingCallback callback(storage, m_folder.Path() / "f.txt");
    storage.AddUploadTask(m_folder.Path() / "f.txt", "user9/f.txt", &callback, &callback);
    ASSERT_TRUE(RunQueue(storage));
    EXPECT_EQ(callback.performed, 3) << "started, completed, and the second upload's completion";
    EXPECT_EQ(fake.Requests().size(), 2u);
}
