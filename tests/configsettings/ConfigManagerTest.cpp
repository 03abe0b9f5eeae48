#include "configsettings/ConfigManager.h"
#include "configsettings/ConfigFiles.h"
#include "configsettings/detail/ConfigXml.h"
#include "support/ConfigSandbox.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <atomic>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>

namespace fs = std::filesystem;

namespace
{
const char* kDefaults = R"(<?xml version="1.0"?>
<config>
	<bool name="demoMode" value="False" />
	<bool name="showLabels" value="True" />
	<int name="maxLevel" value="3" />
	<int name="onlyAnInt" value="7" />
	<float name="blockStop" value="1.5" />
	<vec2 name="podiumOffset" value="0.5 -0.25" />
	<vec3 name="teleprompterPosition" value="0 1.5 -1" />
	<quat name="orientation" value="1 0 0 0" />
	<string name="videoCaptureMode" value="Normal" />
</config>
)";

void WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

using VeTest::ReadText;

VariableConfigurations::Maps ParseFile(const fs::path& path)
{
    VariableConfigurations::Maps maps;
    const auto report = ConfigXml::Parse(ReadText(path), maps);
    EXPECT_FALSE(report.Damaged()) << path << ": " << report.problem;
    return maps;
}

class ConfigManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(Settings());
        fs::create_directories(Resources());
        WriteText(Resources() / "DefaultVarConfig.xml", kDefaults);
        WriteText(Resources() / "ConstantsConfig.xml",
                  "<config><float name=\"pi\" value=\"3.141593\" /></config>");
        ConfigFiles::SetSettingsFolder(Settings());
        ConfigFiles::SetResourceReader(ConfigFiles::FolderReader(Resources()));
        ResetStore();
        ConfigManager::SetVariableChangedCallback([this] { ++m_callbacks; });
    }

    void TearDown() override
    {
        ResetStore();
        ConfigFiles::SetSettingsFolder({});
        ConfigFiles::SetResourceReader({});
    }

    // As a new process finds it: nothing loaded, nothing in memory.
    static void ResetStore()
    {
        ConfigManager::Init();
        ConfigManager::m_variables.Clear();
        ConfigManager::m_constants.Clear();
        ConfigManager::m_loaded = false;
    }

    fs::path Settings() const { return m_dir / "settings"; }
    fs::path Resources() const { return m_dir / "resources"; }
    fs::path ConfigXml() const { return Settings() / "config.xml"; }

    VeTest::TempDir m_dir;
    VeTest::MessageBoxScript m_boxes;
    std::atomic<int> m_callbacks{0};
};

TEST_F(ConfigManagerTest, FirstStartTakesEveryDefaultAndWritesThem)
{
    ConfigManager::LoadConfig();
    ASSERT_TRUE(fs::is_regular_file(ConfigXml()));

    VariableConfigurations::Maps defaults;
    ConfigXml::Parse(kDefaults, defaults);
    const auto written = ParseFile(ConfigXml());
    EXPECT_EQ(ConfigXml::Write(written), ConfigXml::Write(defaults));
    EXPECT_EQ(ConfigXml::Write(ConfigManager::m_variables.Snapshot()), ConfigXml::Write(defaults));
    EXPECT_EQ(ConfigManager::m_constants.GetFloat("pi"), 3.141593f);
    EXPECT_FALSE(ConfigManager::m_variables.Find<float>("pi")) << "constants stay apart";
    EXPECT_FALSE(fs::exists(Settings() / "config.tmp"));
    EXPECT_EQ(m_callbacks, 0);

    VeTest::LogCapture log;
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 3);
    EXPECT_EQ(ConfigManager::GetVec2Variable("podiumOffset"), glm::vec2(0.5f, -0.25f));
    EXPECT_EQ(ConfigManager::GetStringVariable("videoCaptureMode"), "Normal");
    EXPECT_EQ(log.Text(), "");
}

TEST_F(ConfigManagerTest, MissingVariableIsRestoredFromTheDefaultsOnFirstRead)
{
    WriteText(ConfigXml(), "<config><bool name=\"demoMode\" value=\"True\" /></config>");
    ConfigManager::LoadConfig();

    VeTest::LogCapture log;
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 3);
    EXPECT_EQ(log.Calls()[1],
              "Trying to get a variable \"maxLevel\" that does not exist!!! Trying to reset it");
    EXPECT_TRUE(log.Contains("W: "));
    EXPECT_TRUE(log.Contains("File:"));
    EXPECT_FALSE(log.Contains("didn't help"));

    const auto written = ParseFile(ConfigXml());
    EXPECT_EQ(written.ints.at(VariableConfigurations::Key("maxLevel")), 3);
    EXPECT_TRUE(written.bools.at(VariableConfigurations::Key("demoMode"))) << "the rest is kept";
    EXPECT_EQ(written.VariableCount(), 2u);

    log.Clear();
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 3);
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(m_callbacks, 0) << "a restoring read does not call the callback";
}

// The tests' own check of the settings around each case: a first read that brings a missing
// setting's default in changes nothing a later case could see; a setting that appears with
// another value, or with none in the defaults, and a changed one are named.
TEST_F(ConfigManagerTest, TheCasesSettingsCheckTakesAFirstReadOfADefaultForNoChange)
{
    WriteText(ConfigXml(), "<config><bool name=\"demoMode\" value=\"True\" /></config>");
    ConfigManager::LoadConfig();
    VeTest::Detail::ConfigStateCheck check;
    check.Record();
    VeTest::LogCapture log;
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 3);
    EXPECT_EQ(check.Compare(), "");
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 3) << "the check leaves the read";

    ConfigManager::SetFloatVariable("blockStop", 2.5f);
    ConfigManager::SetStringVariable("nowhere", "x");
    ConfigManager::SetBoolVariable("demoMode", false);
    EXPECT_EQ(check.Compare(),
              "\"blockStop\" changed\n\"demoMode\" changed\n\"nowhere\" changed\n");
    EXPECT_EQ(ConfigManager::GetFloatVariable("blockStop"), 2.5f) << "comparing changes nothing";
    check.Restore();
    EXPECT_EQ(check.Compare(), "");
    EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode"));
}

TEST_F(ConfigManagerTest, NameThatExistsNowhereReadsAsZeroAfterBothWarnings)
{
    ConfigManager::LoadConfig();
    VeTest::LogCapture log;
    EXPECT_FALSE(ConfigManager::GetBoolVariable("nowhere"));
    EXPECT_EQ(ConfigManager::GetIntVariable("nowhere"), 0);
    EXPECT_EQ(ConfigManager::GetFloatVariable("nowhere"), 0.0f);
    EXPECT_EQ(ConfigManager::GetVec2Variable("nowhere"), glm::vec2(0));
    EXPECT_EQ(ConfigManager::GetVec3Variable("nowhere"), glm::vec3(0));
    fs::remove(ConfigXml());
    EXPECT_EQ(ConfigManager::GetStringVariable("nowhere"), "");
    EXPECT_TRUE(fs::is_regular_file(ConfigXml())) << "the file is still rewritten";

    const auto calls = log.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Reset of settings didn't help. Stopping"), 6);
    EXPECT_EQ(std::count(calls.begin(), calls.end(),
                         "Trying to get a variable \"nowhere\" that does not exist!!! Trying to "
                         "reset it"),
              6);
}

TEST_F(ConfigManagerTest, RestoreLooksUpTheDefaultsByNameOnly)
{
    ConfigManager::LoadConfig();
    ConfigManager::m_variables.Clear();
    VeTest::LogCapture log;
    EXPECT_FALSE(ConfigManager::GetBoolVariable("onlyAnInt"));
    EXPECT_EQ(ConfigManager::m_variables.Find<int32_t>("onlyAnInt"), 7) << "the int came back";
    EXPECT_FALSE(ConfigManager::m_variables.Find<bool>("onlyAnInt"));
    EXPECT_TRUE(log.Contains("Reset of settings didn't help. Stopping"));
}

TEST_F(ConfigManagerTest, BoolTextsOneAndZeroAreAcceptedOthersReported)
{
    WriteText(ConfigXml(), R"(<config>
	<bool name="one" value="1" />
	<bool name="zero" value="0" />
	<bool name="yes" value="yes" />
</config>)");
    ConfigManager::LoadConfig();
    EXPECT_EQ(m_boxes.AssertCount(), 1u);
    EXPECT_TRUE(ConfigManager::GetBoolVariable("one"));
    EXPECT_FALSE(ConfigManager::GetBoolVariable("zero"));
    EXPECT_EQ(ConfigManager::m_variables.Find<bool>("yes"), false);
}

TEST_F(ConfigManagerTest, QuaternionIdentitySurvivesSaveAndLoad)
{
    ConfigManager::LoadConfig();
    EXPECT_EQ(ConfigManager::m_variables.GetQuat("orientation"), glm::quat(1, 0, 0, 0));
    ConfigManager::SaveConfig();
    ResetStore();
    ConfigManager::LoadConfig();
    EXPECT_EQ(ConfigManager::m_variables.GetQuat("orientation"), glm::quat(1, 0, 0, 0));
    EXPECT_NE(ReadText(ConfigXml()).find("\"1.000000 0.000000 0.000000 0.000000\""),
              std::string::npos);
}

TEST_F(ConfigManagerTest, SetsSaveEveryTimeAndThenCallTheCallback)
{
    ConfigManager::LoadConfig();
    std::string seenInFile;
    ConfigManager::SetVariableChangedCallback(
        [&]
        {
            ++m_callbacks;
            seenInFile = ReadText(ConfigXml());
        });

    ConfigManager::SetStringVariable("note", "a \"quoted\" <b> & c");
    EXPECT_EQ(m_callbacks, 1);
    EXPECT_NE(seenInFile.find("&quot;quoted&quot; &lt;b> &amp; c"), std::string::npos)
        << "the file holds the value when the callback runs";

    fs::remove(ConfigXml());
    ConfigManager::SetStringVariable("note", "a \"quoted\" <b> & c");
    EXPECT_EQ(m_callbacks, 2) << "an unchanged value still calls back";
    EXPECT_TRUE(fs::is_regular_file(ConfigXml())) << "and still rewrites the file";

    ConfigManager::SetBoolVariable("demoMode", true);
    ConfigManager::SetIntVariable("maxLevel", -4);
    ConfigManager::SetFloatVariable("blockStop", 0.75f);
    ConfigManager::SetVec2Variable("podiumOffset", {1, 2});
    ConfigManager::SetVec3Variable("teleprompterPosition", {1, 2, 3});
    EXPECT_EQ(m_callbacks, 7);

    ResetStore();
    ConfigManager::LoadConfig();
    EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode"));
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), -4);
    EXPECT_EQ(ConfigManager::GetFloatVariable("blockStop"), 0.75f);
    EXPECT_EQ(ConfigManager::GetVec2Variable("podiumOffset"), glm::vec2(1, 2));
    EXPECT_EQ(ConfigManager::GetVec3Variable("teleprompterPosition"), glm::vec3(1, 2, 3));
    EXPECT_EQ(ConfigManager::GetStringVariable("note"), "a \"quoted\" <b> & c");
}

TEST_F(ConfigManagerTest, OnlySettersCallTheCallback)
{
    ConfigManager::LoadConfig();
    ConfigManager::SaveConfig();
    ConfigManager::ResetConfig();
    ConfigManager::ResetVariable("maxLevel");
    ConfigManager::m_variables.Clear();
    ConfigManager::GetIntVariable("maxLevel");
    ConfigManager::CreateTempConfig();
    ConfigManager::CopyTempToConfig();
    ConfigManager::LoadConfig();
    EXPECT_EQ(m_callbacks, 0);

    ConfigManager::SetBoolVariable("demoMode", true);
    EXPECT_EQ(m_callbacks, 1);
    ConfigManager::SetVariableChangedCallback({});
    ConfigManager::SetBoolVariable("demoMode", true);
    ConfigManager::SetVariableChangedCallback([this] { ++m_callbacks; });
    ConfigManager::Init();
    ConfigManager::SetBoolVariable("demoMode", true);
    EXPECT_EQ(m_callbacks, 1) << "an empty callback and Init remove it";
}

TEST_F(ConfigManagerTest, SavingTwiceWithoutChangeGivesTheSameFile)
{
    ConfigManager::LoadConfig();
    ConfigManager::SetIntVariable("zeta", 1);
    ConfigManager::SetIntVariable("alpha", 2);
    ConfigManager::SaveConfig();
    const std::string first = ReadText(ConfigXml());
    ConfigManager::SaveConfig();
    EXPECT_EQ(ReadText(ConfigXml()), first);
    EXPECT_EQ(first, ConfigXml::Write(ConfigManager::m_variables.Snapshot()));
}

TEST_F(ConfigManagerTest, TemporaryCopyForUploadAndBack)
{
    ConfigManager::LoadConfig();
    ConfigManager::SetIntVariable("maxLevel", 5);
    const fs::path copy = ConfigManager::CreateTempConfig();
    EXPECT_TRUE(copy.is_absolute());
    EXPECT_EQ(copy, fs::absolute(Settings() / "temp_config.xml"));
    EXPECT_EQ(ReadText(copy), ReadText(ConfigXml()));

    ConfigManager::SetIntVariable("maxLevel", 9);
    ConfigManager::CopyTempToConfig();
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 9) << "memory keeps its value";
    ConfigManager::LoadConfig();
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 5) << "until the next load";
}

TEST_F(ConfigManagerTest, CopiesOfAbsentFilesDoNothing)
{
    const fs::path copy = ConfigManager::CreateTempConfig();
    EXPECT_FALSE(fs::exists(copy));
    ConfigManager::CopyTempToConfig();
    EXPECT_FALSE(fs::exists(ConfigXml()));
}

TEST_F(ConfigManagerTest, ResetsRestoreDefaultsAndKeepOtherVariables)
{
    ConfigManager::LoadConfig();
    ConfigManager::SetIntVariable("maxLevel", 8);
    ConfigManager::SetBoolVariable("demoMode", true);
    ConfigManager::SetStringVariable("extra", "kept");

    ConfigManager::ResetVariable("maxLevel");
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 3);
    EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode"));
    EXPECT_EQ(ParseFile(ConfigXml()).ints.at(VariableConfigurations::Key("maxLevel")), 3);

    ConfigManager::ResetVariable("unknownEverywhere");
    EXPECT_EQ(ConfigManager::m_variables.Snapshot().VariableCount(), 10u);

    ConfigManager::ResetConfig();
    EXPECT_FALSE(ConfigManager::GetBoolVariable("demoMode"));
    EXPECT_EQ(ConfigManager::GetStringVariable("extra"), "kept");
    EXPECT_FALSE(ParseFile(ConfigXml()).bools.at(VariableConfigurations::Key("demoMode")));
}

TEST_F(ConfigManagerTest, WithoutDefaultsAResetLeavesTheUsersFileAlone)
{
    // The user's settings of an earlier run.
    ConfigManager::LoadConfig();
    ConfigManager::SetIntVariable("maxLevel", 6);
    const std::string users = ReadText(ConfigXml());
    // A host reads settings before any engine has found the defaults: nothing is in
    // memory and nothing can be reset, so the file must not be replaced by what little
    // is in memory.
    ResetStore();
    fs::rename(Resources() / "DefaultVarConfig.xml", m_dir.Path() / "defaults.xml");
    ConfigManager::m_variables.SetInt("inMemory", 1);
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 0);
    ConfigManager::ResetVariable("demoMode");
    EXPECT_EQ(ReadText(ConfigXml()), users);
    // A setting set then (a manager made by a host) stays in memory only.
    fs::rename(m_dir.Path() / "defaults.xml", Resources() / "DefaultVarConfig.xml");
    ConfigManager::SetBoolVariable("demoMode", true);
    ConfigManager::SaveConfig();
    EXPECT_EQ(ReadText(ConfigXml()), users);
    EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode"));
    fs::rename(Resources() / "DefaultVarConfig.xml", m_dir.Path() / "defaults.xml");

    // The engine starts: its settings are the user's, each there without a warning.
    fs::rename(m_dir.Path() / "defaults.xml", Resources() / "DefaultVarConfig.xml");
    ResetStore();
    VeTest::LogCapture log;
    ConfigManager::LoadConfig();
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 6);
    EXPECT_FALSE(ConfigManager::GetBoolVariable("demoMode"));
    EXPECT_EQ(log.Text(), "");
}

TEST_F(ConfigManagerTest, LeftoverTemporaryFileNeverReplacesTheGoodOne)
{
    ConfigManager::LoadConfig();
    ConfigManager::SetIntVariable("maxLevel", 6);
    const std::string good = ReadText(ConfigXml());
    // A crash in the middle of a save leaves a partial "config.tmp" behind.
    WriteText(Settings() / "config.tmp", good.substr(0, good.size() / 2));

    ResetStore();
    VeTest::LogCapture log;
    ConfigManager::LoadConfig();
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 6);
    EXPECT_EQ(ReadText(ConfigXml()), good);
    EXPECT_EQ(log.Text(), "");

    ConfigManager::SetIntVariable("maxLevel", 7);
    EXPECT_FALSE(fs::exists(Settings() / "config.tmp"));
    EXPECT_EQ(ParseFile(ConfigXml()).ints.at(VariableConfigurations::Key("maxLevel")), 7);
}

TEST_F(ConfigManagerTest, FailedSaveKeepsThePreviousFile)
{
    ConfigManager::LoadConfig();
    ConfigManager::SetIntVariable("maxLevel", 6);
    const std::string good = ReadText(ConfigXml());

    // The temporary file cannot be created.
    fs::create_directory(Settings() / "config.tmp");
    {
        VeTest::LogCapture log;
        ConfigManager::SetIntVariable("maxLevel", 1);
        EXPECT_TRUE(log.Contains("E: "));
        EXPECT_TRUE(log.Contains("Could not write the settings file"));
        EXPECT_EQ(ReadText(ConfigXml()), good);
        EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 1) << "memory has the new value";
    }
    fs::remove(Settings() / "config.tmp");

    // The disk fills up in the middle of the write.
    ConfigManager::SetStringVariable("big", std::string(200000, 'x'));
    const std::string beforeFull = ReadText(ConfigXml());
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = original;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        VeTest::LogCapture log;
        ConfigManager::SetIntVariable("maxLevel", 2);
        EXPECT_TRUE(log.Contains("Could not write the settings file"));
    }
    setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(ReadText(ConfigXml()), beforeFull);
    EXPECT_FALSE(fs::exists(Settings() / "config.tmp"));

    ResetStore();
    ConfigManager::LoadConfig();
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 1);
}

TEST_F(ConfigManagerTest, DamagedSettingsAreReportedAndDefaultsStandInForWhatIsLost)
{
    const std::string valid = "<?xml version=\"1.0\"?>\n<config>\n"
                              "\t<bool name=\"demoMode\" value=\"True\" />\n"
                              "\t<string name=\"custom\" value=\"mine\" />\n";
    std::string deep;
    for (int i = 0; i < 50000; ++i)
    {
        deep += "<x>";
    }
    struct Case
    {
        const char* what;
        std::string text;
        bool keepsValid;
    };
    const Case cases[] = {
        {"truncated", valid + "\t<int name=\"maxLevel\" value=\"12", true},
        {"malformed", valid + "<int name=maxLevel value=1 /></config>", true},
        {"wrong types",
         valid + "<int name=\"maxLevel\" value=\"twelve\" /><vec2 name=\"podiumOffset\" "
                 "value=\"1\" /></config>",
         true},
        {"huge values",
         valid + "<int name=\"maxLevel\" value=\"4294967296\" /><float name=\"blockStop\" "
                 "value=\"1e400\" /></config>",
         true},
        {"deep nesting", valid + deep, true},
        {"no config element", "<settings><bool name=\"demoMode\" value=\"True\" /></settings>",
         false},
        {"binary garbage", std::string("\x00\xff\xfe<\x01", 5), false},
        {"too large", valid + std::string(ConfigXml::kMaxFileBytes, ' ') + "</config>", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ResetStore();
        WriteText(ConfigXml(), c.text);
        VeTest::LogCapture log;
        ConfigManager::LoadConfig();
        EXPECT_TRUE(log.Contains("W: ")) << log.Text();
        EXPECT_EQ(log.Text().find("mine"), std::string::npos) << "values are not logged";

        // Every default is at hand without a restore per setting.
        log.Clear();
        EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 3);
        EXPECT_EQ(ConfigManager::GetFloatVariable("blockStop"), 1.5f);
        EXPECT_EQ(ConfigManager::GetVec2Variable("podiumOffset"), glm::vec2(0.5f, -0.25f));
        EXPECT_TRUE(ConfigManager::GetBoolVariable("showLabels"));
        EXPECT_EQ(log.Text(), "");
        if (c.keepsValid)
        {
            EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode"));
            EXPECT_EQ(ConfigManager::GetStringVariable("custom"), "mine");
        }
        else
        {
            EXPECT_FALSE(ConfigManager::GetBoolVariable("demoMode"));
        }
        EXPECT_EQ(ReadText(ConfigXml()), c.text) << "loading leaves the file to the next save";
    }
}

TEST_F(ConfigManagerTest, UnknownSettingsAreReportedAndKept)
{
    WriteText(ConfigXml(), R"(<config>
	<int name="fromNewerVersion" value="3" />
	<colour name="demoMode" value="red" />
</config>)");
    VeTest::LogCapture log;
    ConfigManager::LoadConfig();
    EXPECT_TRUE(log.Contains("1 settings that this version does not know"));
    EXPECT_TRUE(log.Contains("fromNewerVersion"));
    EXPECT_TRUE(log.Contains("1 elements of an unknown type"));
    EXPECT_EQ(ConfigManager::GetIntVariable("fromNewerVersion"), 3);
    ConfigManager::SaveConfig();
    EXPECT_EQ(ParseFile(ConfigXml()).ints.at(VariableConfigurations::Key("fromNewerVersion")), 3);
}

TEST_F(ConfigManagerTest, SecretsNeverReachTheLog)
{
    WriteText(ConfigXml(), R"(<config>
	<bool name="rememberPassword" value="hunter2-secret" />
	<string name="cloudAccessToken" value="tok-3141-secret" />
	<int name="apiKey" value="not-a-number-secret" />
</config>)");
    VeTest::LogCapture log;
    ConfigManager::LoadConfig();
    ConfigManager::SetStringVariable("cloudAccessToken", "tok-2718-secret");
    EXPECT_EQ(ConfigManager::GetStringVariable("cloudAccessToken"), "tok-2718-secret");
    ConfigManager::GetStringVariable("storagePassword");
    ConfigManager::CreateTempConfig();

    EXPECT_FALSE(log.Text().empty());
    EXPECT_EQ(log.Text().find("secret"), std::string::npos) << log.Text();
    for (const auto& box : m_boxes.Shown())
    {
        EXPECT_EQ(box.text.find("secret"), std::string::npos) << box.text;
    }
}

TEST_F(ConfigManagerTest, NullNamesAreReportedAndIgnored)
{
    ConfigManager::LoadConfig();
    VeTest::LogCapture log;
    ConfigManager::SetIntVariable(nullptr, 1);
    EXPECT_EQ(ConfigManager::GetIntVariable(nullptr), 0);
    ConfigManager::ResetVariable(nullptr);
    EXPECT_EQ(m_callbacks, 0);
    EXPECT_TRUE(log.Contains("E: "));
}

TEST_F(ConfigManagerTest, ConcurrentSetsReadsAndCopiesKeepTheFileWhole)
{
    ConfigManager::LoadConfig();
    constexpr int kThreads = 6;
    constexpr int kRounds = 15;
    std::atomic<bool> badRead{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [t, &badRead]
            {
                const std::string own = "thread" + std::to_string(t);
                for (int i = 1; i <= kRounds; ++i)
                {
                    ConfigManager::SetIntVariable(own.c_str(), i);
                    ConfigManager::SetVec3Variable("shared", glm::vec3(float(t * 100 + i)));
                    const glm::vec3 shared = ConfigManager::GetVec3Variable("shared");
                    if (shared.x != shared.z || ConfigManager::GetIntVariable("maxLevel") != 3 ||
                        ConfigManager::GetIntVariable(own.c_str()) != i)
                    {
                        badRead = true;
                    }
                    if (t == 0 && i % 5 == 0)
                    {
                        const fs::path copy = ConfigManager::CreateTempConfig();
                        VariableConfigurations::Maps maps;
                        if (ConfigXml::Parse(ReadText(copy), maps).Damaged())
                        {
                            badRead = true;
                        }
                    }
                    if (t == 1 && i % 5 == 0)
                    {
                        ConfigManager::m_variables.SetFloat("direct", float(i));
                        ConfigManager::SaveConfig();
                    }
                }
            });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    EXPECT_FALSE(badRead);
    EXPECT_EQ(m_callbacks, kThreads * kRounds * 2);

    const auto written = ParseFile(ConfigXml());
    for (int t = 0; t < kThreads; ++t)
    {
        EXPECT_EQ(written.ints.at(VariableConfigurations::Key("thread" + std::to_string(t))),
                  kRounds);
    }
    EXPECT_EQ(written.vec3s.at(VariableConfigurations::Key("shared")),
              ConfigManager::GetVec3Variable("shared"));
    EXPECT_FALSE(fs::exists(Settings() / "config.tmp"));
}

TEST_F(ConfigManagerTest, CallbackMayUseTheStoreAndReplaceItself)
{
    ConfigManager::LoadConfig();
    fs::path uploaded;
    ConfigManager::SetVariableChangedCallback(
        [&]
        {
            uploaded = ConfigManager::CreateTempConfig();
            ConfigManager::SetVariableChangedCallback([this] { ++m_callbacks; });
        });
    ConfigManager::SetBoolVariable("demoMode", true);
    EXPECT_TRUE(fs::is_regular_file(uploaded));
    ConfigManager::SetBoolVariable("demoMode", false);
    EXPECT_EQ(m_callbacks, 1);
}
} // namespace
