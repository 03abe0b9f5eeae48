#include "online/UserAuthenticator.h"
#include "OnlineTestSupport.h"
#include "generated/support/CSharpCallback.h"
#include "online/detail/UserAuthDetail.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

using HttpTest::JsonAnswer;
using HttpTest::PeerAnswer;

namespace
{
const char* const kCloudSecret = "FIXTURE-CLOUD-SECRET-9f2c";
const char* const kPassword = "?\?\?>";
const char* const kEmail = "user@example.org";

std::string FullAnswer(const std::string& expiry = "2030-01-01T00:00:00.000Z")
{
    Json::Value answer(Json::objectValue);
    answer["user_token"] = "tok-abc.123";
    answer["user_token_expiration"] = expiry;
    answer["first_name"] = "Ada";
    answer["last_name"] = "Lovelace";
    answer["user_role"] = "teacher";
    answer["user_email"] = kEmail;
    answer["aws_key_id"] = "AKIDEXAMPLE";
    answer["aws_key_secret"] = kCloudSecret;
    answer["aws_key_expiration"] = "2030-01-01T00:00:00Z";
    answer["aws_session_token"] = "SESSION-TOKEN";
    answer["aws_role_id"] = "AROA:storage:user42";
    answer["aws_key_secret_dydb_s3"] = kCloudSecret;
    answer["admin_id"] = "admin-7";
    return Json::writeString(Json::StreamWriterBuilder(), answer);
}

std::filesystem::path SavedFile()
{
    return Qe::FileSystem::GetAbsolutePath(UserAuth::kSavedFileName, Qe::Location::RoamingAppData);
}

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LogIn : public OnlineTest::Sandboxed
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OnlineTest::Peer().Ready()) << OnlineTest::Peer().Error();
        OnlineTest::SetService("login", OnlineTest::Peer().Url("/api"));
        Answer({{"POST /api/login/", JsonAnswer(200, FullAnswer())},
                {"POST /api/loginWithToken/", JsonAnswer(200, FullAnswer())}});
    }

    void Answer(const std::vector<std::pair<std::string, PeerAnswer>>& answers)
    {
        OnlineTest::Peer().SetAnswers(answers);
    }

    size_t Requests() const { return OnlineTest::Peer().RequestLog().size(); }

    static int LogInRemembered(UserAuthenticator& auth)
    {
        return auth.LogIn({kEmail, kPassword, true});
    }
};
} // namespace

TEST_F(LogIn, RemembersOnlyTheUserTokenInAPrivateFile)
{
    UserAuthenticator auth;
    const size_t before = Requests();
    ASSERT_EQ(LogInRemembered(auth), 0) << m_log.Text();
    EXPECT_TRUE(auth.IsLoggedIn());
    EXPECT_EQ(auth.GetFirstName(), "Ada");
    EXPECT_EQ(auth.GetAwsTokenSecret(), kCloudSecret);
    EXPECT_EQ(auth.GetUserStorageID(), "user42");

    // Base64 of "user@example.org:???>" is ".../Pz8+": sent with "_" and "-".
    const std::vector<std::string> log = OnlineTest::Peer().RequestLog();
    ASSERT_EQ(log.size(), before + 1);
    EXPECT_NE(log.back().find("\"path\": \"/api/login/dXNlckBleGFtcGxlLm9yZzo_Pz8-/\""),
              std::string::npos)
        << log.back();

    const std::filesystem::path saved = SavedFile();
    ASSERT_TRUE(std::filesystem::is_regular_file(saved));
    struct stat status
    {
    };
    ASSERT_EQ(stat(saved.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const std::string bytes = FileText(saved);
    EXPECT_EQ(bytes.find(kCloudSecret), std::string::npos);
    EXPECT_EQ(bytes.find("SESSION-TOKEN"), std::string::npos);
    EXPECT_EQ(bytes.find(kPassword), std::string::npos);
    EXPECT_NE(bytes.find("tok-abc.123"), std::string::npos);
    EXPECT_EQ(m_log.Text().find("tok-abc"), std::string::npos);
    EXPECT_EQ(m_log.Text().find("Pz8"), std::string::npos);

    // Read back field for field, the cloud credentials left empty.
    Ve::Result<UserAuthenticator::UserCredentials> read = UserAuth::ParseSaved(bytes);
    ASSERT_TRUE(read.IsOk()) << read.Reason();
    EXPECT_EQ(read->email, kEmail);
    EXPECT_EQ(read->userTokenExpiration, "2030-01-01T00:00:00.000Z");
    EXPECT_EQ(read->adminID, "admin-7");
    EXPECT_EQ(read->role, "teacher");
    EXPECT_TRUE(read->rememberMe);
    EXPECT_EQ(read->ec2_ssm_creds.awsTokenSecret, "");

    // Not remembered: the file goes, the user stays logged in for this run.
    EXPECT_EQ(auth.LogIn({kEmail, kPassword, false}), 0);
    EXPECT_FALSE(std::filesystem::exists(saved));
    EXPECT_TRUE(auth.IsLoggedIn());
}

// Run by RemembersAcrossARestart in a process of its own.
TEST_F(LogIn, DISABLED_RestartedProcessReadsTheRememberedLogIn)
{
    const char* home = std::getenv("VE_TEST_LOGIN_HOME");
    if (home == nullptr)
        GTEST_SKIP() << "run by RemembersAcrossARestart";
    setenv("HOME", home, 1);
    const size_t before = Requests();
    UserAuthenticator auth;
    // The cloud credentials were renewed with the remembered token at start-up.
    EXPECT_EQ(Requests(), before + 1);
    EXPECT_TRUE(auth.IsLoggedIn());
    EXPECT_EQ(auth.GetEmail(), kEmail);
    EXPECT_EQ(auth.GetAwsTokenSecret(), kCloudSecret);
    const std::vector<std::string> log = OnlineTest::Peer().RequestLog();
    EXPECT_NE(log.back().find("/api/loginWithToken/tok-abc.123/user42/"), std::string::npos)
        << log.back();
}

TEST_F(LogIn, RemembersAcrossARestart)
{
    {
        UserAuthenticator auth;
        ASSERT_EQ(LogInRemembered(auth), 0);
    }
    const std::string command =
        "VE_TEST_LOGIN_HOME='" + m_home.Home().string() + "' timeout 120 /proc/" +
        std::to_string(getpid()) +
        "/exe --gtest_also_run_disabled_tests "
        "--gtest_filter=LogIn.DISABLED_RestartedProcessReadsTheRememberedLogIn >'" +
        (m_home.Home() / "child.txt").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string output = FileText(m_home.Home() / "child.txt");
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

TEST_F(LogIn, OfflineRenewalKeepsTheRememberedLogInAndARejectionEndsIt)
{
    {
        UserAuthenticator auth;
        ASSERT_EQ(LogInRemembered(auth), 0);
    }
    OnlineTest::SetService("login",
                           "https://127.0.0.1:" + std::to_string(HttpTest::ClosedLoopbackPort()));
    {
        UserAuthenticator offline;
        EXPECT_TRUE(offline.IsLoggedIn());
        EXPECT_EQ(offline.LogInWithToken(), 5);
        EXPECT_TRUE(std::filesystem::exists(SavedFile()));
    }
    OnlineTest::SetService("login", OnlineTest::Peer().Url("/api"));
    Answer({{"POST /api/loginWithToken/", PeerAnswer{401, "no", {}}}});
    UserAuthenticator refused;
    EXPECT_FALSE(std::filesystem::exists(SavedFile()));
    EXPECT_TRUE(m_log.Contains("refused the log-in (status 401)")) << m_log.Text();
}

TEST_F(LogIn, ResultsOfTheOperations)
{
    UserAuthenticator auth;
    // Never logged in: the empty expiry has passed, nothing is sent.
    const size_t before = Requests();
    EXPECT_EQ(auth.LogInWithToken(), 1);
    EXPECT_EQ(Requests(), before);

    Answer({{"POST /api/login/", JsonAnswer(200, R"({"error":"wrong password"})")}});
    EXPECT_EQ(auth.LogIn({"other@example.org", "bad", true}), 2);
    EXPECT_FALSE(auth.IsLoggedIn());
    EXPECT_EQ(auth.GetEmail(), "other@example.org");

    Answer({{"POST /api/login/",
             PeerAnswer{200, "<html>maintenance</html>", {{"Content-Type", "text/html"}}}}});
    EXPECT_EQ(auth.LogIn({kEmail, kPassword, true}), 5);

    Answer({{"POST /api/loginWithToken/", JsonAnswer(200, FullAnswer())}});
    int called = 0;
    struct Counter : CSharpCallback
    {
        int* calls;
        void PerformVoidCallback() override { ++*calls; }
    } callback;
    callback.calls = &called;
    auth.SetLoginStatusBarCallback(&callback);
    EXPECT_EQ(auth.LogInWithToken("tok-abc.123", "user42"), 0);
    EXPECT_EQ(called, 1);
    auth.SetLoginStatusBarCallback(nullptr);

    // Outside text that would change the address is not sent.
    const size_t sent = Requests();
    for (const auto& [token, id] : {std::pair{"../admin", "x"}, std::pair{"a/b", "x"},
                                    std::pair{"tok", "x?y=1"}, std::pair{"tok", ""}})
        EXPECT_EQ(auth.LogInWithToken(token, id), 5) << token << " " << id;
    EXPECT_EQ(Requests(), sent);

    EXPECT_EQ(auth.LogOut(), 0);
    EXPECT_FALSE(auth.IsLoggedIn());
}

TEST_F(LogIn, BadAnswersKeepThePreviousStateAndGiveAReason)
{
    UserAuthenticator auth;
    ASSERT_EQ(LogInRemembered(auth), 0);
    const UserAuthenticator::UserCredentials before = auth.GetCredentials();
    const std::string big = "{\"user_token\":\"" + std::string(size_t(1) << 21, 'x') + "\"}";
    const struct
    {
        PeerAnswer answer;
        const char* reason;
    } cases[] = {
        {JsonAnswer(200, R"({"user_token": 5})"), "is not a text"},
        {JsonAnswer(200, R"({"user_token": "t", "first_name": {"a": 1}})"), "is not a text"},
        {JsonAnswer(200, R"(["user_token"])"), "is not a JSON object"},
        {JsonAnswer(200, FullAnswer("soon")), "expiry is not a time"},
        {JsonAnswer(200, FullAnswer("2030-13-45T99:00:00Z")), "expiry is not a time"},
        {JsonAnswer(200, big), "larger than"},
        {JsonAnswer(200, "{\"user_token\": "), "The log-in service"},
        {JsonAnswer(503, R"({"error": "down"})"), "failed (status 503)"},
        {PeerAnswer{302, "", {{"Location", "http://127.0.0.2:9/api/login/"}}},
         "https is never followed to http"},
        {PeerAnswer{302, "", {{"Location", "ftp://127.0.0.1/x"}}}, "only http and https"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        m_log.Clear();
        Answer({{"POST /api/login/", c.answer}});
        const int result = auth.LogIn({kEmail, kPassword, true});
        EXPECT_TRUE(result == 2 || result == 5) << result;
        EXPECT_TRUE(m_log.Contains(c.reason)) << m_log.Text();
        const UserAuthenticator::UserCredentials after = auth.GetCredentials();
        EXPECT_EQ(after.userToken, before.userToken);
        EXPECT_EQ(after.firstName, before.firstName);
        EXPECT_EQ(after.ec2_ssm_creds.awsTokenSecret, before.ec2_ssm_creds.awsTokenSecret);
    }
    // A server that is not the one the authority vouches for.
    HttpTest::TestHttpServer plain([](const HttpTest::ReceivedRequest&, HttpTest::Exchange& e)
                                   { e.Respond(200); });
    OnlineTest::SetService("login", "https://127.0.0.1:" + std::to_string(plain.Port()));
    EXPECT_EQ(auth.LogIn({kEmail, kPassword, true}), 5);
    // Plain http is never used for the log-in, not even on this machine.
    OnlineTest::SetService("login", plain.Url("/api"));
    EXPECT_EQ(auth.LogIn({kEmail, kPassword, true}), 5);
    EXPECT_TRUE(plain.Requests().empty());
    EXPECT_TRUE(m_log.Contains("must use https"));
    EXPECT_TRUE(auth.IsLoggedIn());
}

TEST_F(LogIn, ADamagedRememberedLogInIsKeptAside)
{
    const std::filesystem::path saved = SavedFile();
    std::filesystem::create_directories(saved.parent_path());
    std::string bytes = UserAuth::SerialiseSaved(UserAuthenticator::UserCredentials{});
    bytes.resize(bytes.size() - 3);
    std::ofstream(saved, std::ios::binary) << bytes;
    UserAuthenticator auth;
    EXPECT_FALSE(auth.IsLoggedIn());
    EXPECT_FALSE(std::filesystem::exists(saved));
    EXPECT_TRUE(std::filesystem::exists(saved.string() + ".damaged"));
    EXPECT_TRUE(m_log.Contains("The remembered log-in could not be read")) << m_log.Text();
}

TEST(LogInFiles, SavedRecordsAreReadOnlyWhole)
{
    UserAuthenticator::UserCredentials c;
    c.email = "e";
    c.userToken = "t";
    c.role = "r";
    c.adminID = "a";
    c.rememberMe = true;
    const std::string bytes = UserAuth::SerialiseSaved(c);
    ASSERT_TRUE(UserAuth::ParseSaved(bytes).IsOk());
    // adminID is stored after role.
    EXPECT_LT(bytes.find('r'), bytes.rfind('a'));
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(UserAuth::ParseSaved(std::string_view(bytes).substr(0, cut)).IsOk()) << cut;
    EXPECT_FALSE(UserAuth::ParseSaved(bytes + "x").IsOk());
    std::string huge = bytes;
    huge[4] = '\xff'; // the e-mail's length becomes about 2 GiB
    EXPECT_FALSE(UserAuth::ParseSaved(huge).IsOk());
}

TEST(LogInFiles, ExpiryTimes)
{
    const struct
    {
        const char* text;
        bool expired;
    } cases[] = {
        {"2030-01-01T00:00:00.000Z", false},
        {"2999-12-31T23:59:59", false},
        {"2001-01-01T00:00:00Z", true},
        {"", true},
        {"not a time", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserAuthenticator::HasExpired(c.text), c.expired) << c.text;
    EXPECT_EQ(UserAuth::EncodeCredentials("user@example.org", "?\?\?>"),
              "dXNlckBleGFtcGxlLm9yZzo_Pz8-");
}
