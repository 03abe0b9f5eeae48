// The log of spoken sentences: its scrambled file across runs, damaged and oversized
// files, and its upload to an HTTPS back end on loopback (200 empties it, anything else
// keeps it).
#include "sphinxvoicecontroller/VoiceCommandManager.h"

#include "configsettings/ConfigManager.h"
#include "online/OnlineTestSupport.h"
#include "online/http/Service.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/zip/Scramble.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <json/value.h>
#include <json/writer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace
{
// The HTTPS peer and the process-wide HTTP service trusting its authority, once per program.
HttpTest::HttpsPeer& LogPeer()
{
    return OnlineTest::Peer();
}

class VoiceLog : public ::testing::Test
{
protected:
    fs::path LogPath() const
    {
        return Qe::FileSystem::GetAbsolutePath(VoiceCmd::VoiceCommandManager::kLogFile,
                                               Qe::Location::ProgramData);
    }
    // The file as its text before scrambling.
    std::string Unscrambled() const
    {
        std::ifstream in(LogPath(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string key = ConfigManager::GetStringVariable("voiceCommandLogKey");
        Qe::Scramble(text.data(), text.size(), key.c_str());
        return text;
    }
    void WriteRaw(const std::string& bytes) const
    {
        fs::create_directories(LogPath().parent_path());
        std::ofstream(LogPath(), std::ios::binary) << bytes;
    }
    // One run: "a" not understood, then "b" understood.
    static void RunWithTwoSentences()
    {
        VoiceCmd::VoiceCommandManager manager(nullptr);
        manager.RegisterCommand(1, "b", {});
        manager.ProcessText(nullptr, "a");
        manager.ProcessText(nullptr, "b");
    }
    static std::string Styled(const Json::Value& value)
    {
        return Json::StyledWriter().write(value);
    }
    static Json::Value TwoSentences(const char* invalid, const char* valid)
    {
        Json::Value document(Json::objectValue);
        document["InvalidVoiceCommands"].append(invalid);
        document["ValidVoiceCommands"].append(valid);
        return document;
    }

    bool m_peerReady = LogPeer().Ready();
    VeTest::EngineSandbox m_home{fs::path()};
    VeTest::ConfigSandbox m_config;
};
} // namespace

TEST_F(VoiceLog, ARunWritesItsSentencesScrambledAndTheNextRunAppends)
{
    {
        VoiceCmd::VoiceCommandManager manager(nullptr);
    }
    EXPECT_FALSE(fs::exists(LogPath())) << "nothing said, nothing written";

    RunWithTwoSentences();
    ASSERT_TRUE(fs::exists(LogPath()));
    const std::string text = Unscrambled();
    EXPECT_EQ(text, Styled(TwoSentences("a", "b")));
    std::ifstream raw(LogPath(), std::ios::binary);
    const std::string scrambled((std::istreambuf_iterator<char>(raw)),
                                std::istreambuf_iterator<char>());
    EXPECT_EQ(scrambled.find("InvalidVoiceCommands"), std::string::npos) << "the file is scrambled";

    // Without a back end the file stays and grows by the next run's sentences.
    VeTest::LogCapture log;
    RunWithTwoSentences();
    Json::Value twice = TwoSentences("a", "b");
    twice["InvalidVoiceCommands"].append("a");
    twice["ValidVoiceCommands"].append("b");
    EXPECT_EQ(Unscrambled(), Styled(twice));
    EXPECT_TRUE(log.Contains("The voice command log is kept")) << log.Text();
}

TEST_F(VoiceLog, DamagedOrHugeFilesAreReplacedWithAReason)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    std::string array = "[1, 2]";
    std::string deep = "{\"sentences\": " + std::string(3000, '[');
    const std::string key = ConfigManager::GetStringVariable("voiceCommandLogKey");
    Qe::Scramble(array.data(), array.size(), key.c_str());
    Qe::Scramble(deep.data(), deep.size(), key.c_str());
    const Case cases[] = {
        {"garbage", std::string("\x01\x02not a log\xff", 13), "Failed to parse log file"},
        {"empty", "", "Failed to parse log file"},
        {"nested too deep", deep, "stackLimit"},
        // Valid JSON that is no log is dropped without a word.
        {"an array", array, ""},
    };
    for (const Case& c : cases)
    {
        WriteRaw(c.bytes);
        VeTest::LogCapture log;
        RunWithTwoSentences();
        EXPECT_TRUE(log.Contains(c.reason)) << c.name << ": " << log.Text();
        EXPECT_EQ(Unscrambled(), Styled(TwoSentences("a", "b"))) << c.name;
    }
    // A file of 100 MB is not read.
    fs::remove(LogPath());
    WriteRaw("");
    fs::resize_file(LogPath(), 100u << 20);
    VeTest::LogCapture log;
    RunWithTwoSentences();
    EXPECT_TRUE(log.Contains("is more than a log holds")) << log.Text();
    EXPECT_EQ(Unscrambled(), Styled(TwoSentences("a", "b")));
}

TEST_F(VoiceLog, OnlyAnHttpsBackEndsOkEmptiesTheLog)
{
    if (!m_peerReady)
        GTEST_SKIP() << LogPeer().Error();
    struct Case
    {
        int status;
        bool deleted;
    };
    for (const Case c : {Case{201, false}, Case{204, false}, Case{200, true}})
    {
        Json::Value table(Json::objectValue);
        table["backend"] = LogPeer().Url("");
        ConfigManager::SetStringVariable("serviceBaseUrls",
                                         Json::writeString(Json::StreamWriterBuilder(), table));
        // (A 204 carries no body.)
        LogPeer().SetAnswers({{"POST /serverApp/logVoiceCommands",
                               HttpTest::PeerAnswer{c.status, c.status == 204 ? "" : "{}", {}}}});
        fs::remove(LogPath());
        RunWithTwoSentences();
        const size_t before = LogPeer().RequestLog().size();
        {
            VoiceCmd::VoiceCommandManager manager(nullptr);
            ASSERT_TRUE(HttpTest::WaitUntil([&] { return LogPeer().RequestLog().size() > before; },
                                            std::chrono::seconds(30)));
            ASSERT_TRUE(HttpTest::WaitUntil([]
                                            { return WebUtils::Service::GetInstance().Finished(); },
                                            std::chrono::seconds(30)));
            EXPECT_EQ(fs::exists(LogPath()), !c.deleted) << c.status;
        }
        const std::string request = LogPeer().RequestLog().back();
        EXPECT_NE(request.find("\"body_length\": " +
                               std::to_string(Styled(TwoSentences("a", "b")).size())),
                  std::string::npos)
            << request;
        // The run said nothing: an emptied log leaves no file, a kept one stays as it was.
        EXPECT_EQ(fs::exists(LogPath()), !c.deleted) << c.status;
    }

    // A plain http back end is not sent the sentences.
    ConfigManager::SetStringVariable("serviceBaseUrls", "{\"backend\": \"http://127.0.0.1:9\"}");
    VeTest::LogCapture log;
    RunWithTwoSentences();
    {
        VoiceCmd::VoiceCommandManager manager(nullptr);
    }
    EXPECT_TRUE(log.Contains("The voice command log is kept")) << log.Text();
    EXPECT_TRUE(fs::exists(LogPath()));
}

TEST_F(VoiceLog, ACompletionAfterTheManagerIsGoneTouchesNothing)
{
    if (!m_peerReady)
        GTEST_SKIP() << LogPeer().Error();
    Json::Value table(Json::objectValue);
    table["backend"] = LogPeer().Url("");
    ConfigManager::SetStringVariable("serviceBaseUrls",
                                     Json::writeString(Json::StreamWriterBuilder(), table));
    LogPeer().SetAnswers(
        {{"POST /serverApp/logVoiceCommands", HttpTest::PeerAnswer{200, "{}", {}}}});
    fs::remove(LogPath());
    RunWithTwoSentences();
    {
        // The upload starts; the run ends before it completes and writes its own sentence.
        VoiceCmd::VoiceCommandManager manager(nullptr);
        manager.ProcessText(nullptr, "late");
    }
    ASSERT_TRUE(HttpTest::WaitUntil([] { return WebUtils::Service::GetInstance().Finished(); },
                                    std::chrono::seconds(30)));
    ASSERT_TRUE(fs::exists(LogPath()));
    EXPECT_NE(Unscrambled().find("\"late\""), std::string::npos);
}
