#include "online/VersionChecker.h"
#include "OnlineTestSupport.h"
#include "online/detail/VersionCheckDetail.h"
#include "online/http/TestHttpServer.h"
#include "qeframework/qecrypto/SHA256.h"
#include "qeframework/qeutils/Base64.h"
#include "support/MessageBoxScript.h"

#include <fstream>
#include <iterator>

using namespace HttpTest;

namespace
{
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An Ed25519 key of the test, made and used by the openssl command.
class SigningKey
{
public:
    SigningKey()
    {
        const std::string key = (m_dir / "signing.pem").string();
        const std::string pub = (m_dir / "public.der").string();
        m_ok = std::system(("timeout 60 openssl genpkey -algorithm ed25519 -out '" + key +
                            "' >/dev/null 2>&1")
                               .c_str()) == 0 &&
               std::system(("timeout 60 openssl pkey -in '" + key +
                            "' -pubout -outform DER -out '" + pub + "' >/dev/null 2>&1")
                               .c_str()) == 0;
        const std::string der = ReadAll(pub);
        // The last 32 bytes of the SubjectPublicKeyInfo are the key itself.
        if (m_ok && der.size() >= 32)
            m_public = der.substr(der.size() - 32);
        m_ok = m_ok && m_public.size() == 32;
    }

    bool Ready() const { return m_ok; }
    std::string PublicBase64() const { return Base64Encode(m_public.data(), 32); }

    std::string Sign(const std::string& message) const
    {
        std::ofstream(m_dir / "message.txt", std::ios::binary) << message;
        const std::string command = "timeout 60 openssl pkeyutl -sign -rawin -inkey '" +
                                    (m_dir / "signing.pem").string() + "' -in '" +
                                    (m_dir / "message.txt").string() + "' -out '" +
                                    (m_dir / "signature.bin").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return {};
        const std::string signature = ReadAll(m_dir / "signature.bin");
        return Base64Encode(signature.data(), static_cast<int>(signature.size()));
    }

private:
    VeTest::TempDir m_dir;
    bool m_ok = false;
    std::string m_public;
};

const char* const kInstaller = "Veltrin-Setup-1235.exe";
const char* const kInstallerBytes = "the installer's bytes";

std::string Digest()
{
    return sha256(std::string(kInstallerBytes));
}

std::string InstallerAnswer(const std::string& signature, const std::string& name = kInstaller,
                            const std::string& version = "1235")
{
    Json::Value answer(Json::objectValue);
    answer["fileName"] = name;
    answer["sha256"] = Digest();
    answer["version"] = version;
    if (!signature.empty())
        answer["signature"] = signature;
    return Json::writeString(Json::StreamWriterBuilder(), answer);
}

class UpdateCheck : public OnlineTest::Sandboxed
{
protected:
    void SetUp() override
    {
        OnlineTest::Peer();
        ASSERT_TRUE(m_key.Ready());
        OnlineTest::SetService("version", m_server.Url("/v"));
        ConfigManager::SetStringVariable("updateSigningKey", m_key.PublicBase64());
    }

    // The answers of the two requests (empty: 404).
    void Serve(std::string version, std::string installer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_version = std::move(version);
        m_installer = std::move(installer);
    }

    static int Settle(const VersionChecker& checker)
    {
        WaitUntil([&] { return checker.IsUpdateAvailable() != 0; }, std::chrono::seconds(30));
        // A second answer may still come after the first status.
        WaitUntil([] { return WebUtils::Service::GetInstance().Finished(); },
                  std::chrono::seconds(30));
        return checker.IsUpdateAvailable();
    }

    SigningKey m_key;
    std::mutex m_mutex;
    std::string m_version;
    std::string m_installer;
    TestHttpServer m_server{
        [this](const ReceivedRequest& request, Exchange& exchange)
        {
            std::string body;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                body = request.target.find("latestVersion") != std::string::npos ? m_version
                                                                                 : m_installer;
            }
            if (body.empty())
                exchange.Respond(404);
            else
                exchange.Respond(200, body, {{"Content-Type", "application/json"}});
        }};
};
} // namespace

TEST_F(UpdateCheck, ANewerBuildIsOfferedOnlyWithAVerifiedAnswer)
{
    const std::string message = std::string("1235\n") + kInstaller + "\n" + Digest();
    const std::string good = m_key.Sign(message);
    ASSERT_FALSE(good.empty());
    std::string bad = Base64Decode(good);
    bad[10] ^= 1;
    const std::string forged = Base64Encode(bad.data(), int(bad.size()));

    Serve(R"({"version":"1235"})", InstallerAnswer(good));
    VersionChecker checker("1234");
    EXPECT_EQ(Settle(checker), 3) << m_log.Text();
    EXPECT_EQ(checker.GetUpdateInstallerName(), kInstaller);
    EXPECT_EQ(checker.GetUpdateInstallerSha256(), Digest());
    // The host checks what it downloaded before it runs it.
    const std::filesystem::path installer = m_home.Home() / kInstaller;
    std::ofstream(installer, std::ios::binary) << kInstallerBytes;
    EXPECT_TRUE(checker.VerifyInstaller(installer.string()));
    std::ofstream(installer, std::ios::binary | std::ios::app) << "x";
    EXPECT_FALSE(checker.VerifyInstaller(installer.string()));
    EXPECT_EQ(checker.GetBuildNumber(), 1234);
    EXPECT_NE(m_server.Requests().front().target.find("/v/serverApp/latestVersion/?version=1234"),
              std::string::npos);

    const struct
    {
        std::string answer;
        const char* reason;
    } refused[] = {
        {InstallerAnswer(forged), "its signature does not verify"},
        {InstallerAnswer(""), "the answer is not signed"},
        {InstallerAnswer(good, "../Veltrin-Setup-1235.exe"), "not one plain file name"},
        {InstallerAnswer(good, kInstaller, "1236"), "for another version"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.reason);
        m_log.Clear();
        Serve(R"({"version":"1235"})", c.answer);
        VersionChecker again("1234");
        EXPECT_EQ(Settle(again), 2);
        EXPECT_EQ(again.GetUpdateInstallerName(), "");
        EXPECT_EQ(again.GetLatestVersion(), 1235);
        EXPECT_TRUE(m_log.Contains(c.reason)) << m_log.Text();
    }

    // Without a key a newer version is only reported.
    ConfigManager::SetStringVariable("updateSigningKey", "");
    Serve(R"({"version":"1235"})", InstallerAnswer(good));
    VersionChecker unkeyed("1234");
    EXPECT_EQ(Settle(unkeyed), 2);
    EXPECT_EQ(unkeyed.GetLatestVersion(), 1235);
}

TEST_F(UpdateCheck, StatusesOfTheVersionAnswer)
{
    const struct
    {
        const char* build;
        std::string version;
        std::string installer;
        int status;
    } cases[] = {
        {"1234", R"({"version":"1234"})", "", 2},
        {"1234", R"({"version":"soon"})", "", 2},
        {"local", R"({"version":"99999"})", "", 2},
        {"1234", R"({"other":"1"})", "", 1},
        {"1234", R"(["1235"])", "", 1},
        {"1234", R"({"version":1235})", "", 1},
        {"1234", "", "", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        Serve(c.version, c.installer);
        VersionChecker checker(c.build);
        EXPECT_EQ(Settle(checker), c.status);
    }
    EXPECT_NE(m_server.Requests()[2].target.find("version=2147483647"), std::string::npos);

    // An installer answer without a name leaves the status unknown.
    Serve(R"({"version":"1235"})", R"({"sha256":"x"})");
    VersionChecker nameless("1234");
    WaitUntil([&] { return m_server.Requests().size() >= 9; }, std::chrono::seconds(30));
    WaitUntil([] { return WebUtils::Service::GetInstance().Finished(); }, std::chrono::seconds(30));
    EXPECT_EQ(nameless.IsUpdateAvailable(), 0);

    OnlineTest::SetService("version", "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()));
    VersionChecker offline("1234");
    EXPECT_EQ(Settle(offline), 1);
}

TEST_F(UpdateCheck, ThePromptCanBeSuppressedForGood)
{
    Serve(R"({"version":"1234"})", "");
    VersionChecker checker("1234");
    VeTest::MessageBoxScript boxes(Platform::IDNO);
    EXPECT_EQ(checker.AskShouldUpdate(), Platform::IDNO);
    boxes.SetAnswer(Platform::IDYES);
    boxes.SetCheckBoxTicked(true);
    EXPECT_EQ(checker.AskShouldUpdate(), Platform::IDYES);
    ASSERT_EQ(boxes.Count(), 2u);
    const Platform::MessageBoxRequest shown = boxes.Shown()[0];
    EXPECT_EQ(shown.caption, "Update Available");
    EXPECT_EQ(shown.text,
              "A new version of Veltrin is available. Would you like to install it now?");
    EXPECT_EQ(shown.type, 0x44u);

    // Suppressed for this user from now on, in later runs too.
    VersionChecker later("1234");
    EXPECT_EQ(later.AskShouldUpdate(), Platform::IDOK);
    EXPECT_EQ(boxes.Count(), 2u);
    Settle(later);
}

TEST(VersionAnswers, PlainFileNames)
{
    for (const char* name : {"Setup.exe", "veltrin_1.2-3.msi"})
        EXPECT_TRUE(VersionCheck::IsPlainFileName(name)) << name;
    for (const char* name :
         {"", ".hidden", "../x.exe", "a/b.exe", "a\\b.exe", "C:x.exe", "a b.exe"})
        EXPECT_FALSE(VersionCheck::IsPlainFileName(name)) << name;
}
