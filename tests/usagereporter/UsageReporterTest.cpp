#include "usagereporter/UsageReporter.h"
#include "configsettings/ConfigManager.h"
#include "online/http/HttpTestUtil.h"
#include "online/http/Service.h"
#include "online/http/TestHttpServer.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/zip/Scramble.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"
#include "taskmanager/TaskManager.h"
#include "usagereporter/detail/UsageReporterDetail.h"

#include <json/reader.h>
#include <json/writer.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

using namespace HttpTest;

namespace
{
class Usage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static std::once_flag started;
        std::call_once(started, [] { WebUtils::Service::GetInstance().Init(2); });
        Json::Value table(Json::objectValue);
        table["usage"] = m_server.Url("/u");
        ConfigManager::SetStringVariable("serviceBaseUrls",
                                         Json::writeString(Json::StreamWriterBuilder(), table));
        ConfigManager::SetBoolVariable("sendUsageReports", true);
    }

    // A report still running on the service's workers logs into this case's capture: wait
    // for it before the capture goes (bounded; the server answers at once).
    void TearDown() override
    {
        TaskManager::GetInstance().WaitForAll();
        WebUtils::Service& service = WebUtils::Service::GetInstance();
        for (int i = 0; i < 2000 && !service.Finished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    static std::filesystem::path File()
    {
        return Qe::FileSystem::GetAbsolutePath("metrics.json", Qe::Location::ProgramData);
    }

    // The file's runs, unscrambled; -1 when there is no file.
    static int StoredRuns(Json::Value* document = nullptr)
    {
        TaskManager::GetInstance().WaitForAll();
        std::ifstream in(File(), std::ios::binary);
        if (!in)
            return -1;
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        std::string plain;
        Ve::Result<Json::Value> log =
            UsageLog::ParseFile(bytes, ConfigManager::GetStringVariable("usageFileKey"), plain);
        EXPECT_TRUE(log.IsOk()) << log.Reason();
        if (document)
            *document = log.Value();
        return log ? static_cast<int>(log.Value()["sessions"].size()) : -1;
    }

    // A file of earlier runs, as an earlier start left it.
    static void StoreRuns(int count)
    {
        Json::Value log(Json::objectValue);
        UsageReporter::Session run;
        run.buildNumber = 1000;
        std::string text;
        for (int i = 0; i < count; ++i)
        {
            text = UsageLog::DocumentText(log, run);
            Json::Reader().parse(text, log);
        }
        std::filesystem::create_directories(File().parent_path());
        Qe::Scramble(text.data(), text.size(),
                     ConfigManager::GetStringVariable("usageFileKey").c_str());
        std::ofstream(File(), std::ios::binary) << text;
    }

    static bool Answered(const UsageReporter& reporter)
    {
        return WaitUntil([&] { return reporter.GetUploadState() >= UsageReporter::UPLOAD_DONE; });
    }

    VeTest::EngineSandbox m_home{std::filesystem::path()};
    VeTest::ConfigSandbox m_config;
    VeTest::LogCapture m_log;
    std::atomic<int> m_status{200};
    TestHttpServer m_server{[this](const ReceivedRequest&, Exchange& exchange)
                            { exchange.Respond(m_status.load()); }};
};
} // namespace

TEST_F(Usage, BuildNumbers)
{
    for (const auto& [text, number] :
         {std::pair{"local", -1}, std::pair{"1234", 1234}, std::pair{"beta", 0}})
        EXPECT_EQ(UsageReporter(text).GetSession().buildNumber, number) << text;
}

TEST_F(Usage, SavesOnceMoreThanThirtySecondsWentBy)
{
    UsageReporter reporter("1234");
    Json::Value document;
    ASSERT_EQ(StoredRuns(&document), 1);
    EXPECT_EQ(document["sessions"][0]["runtime"].asFloat(), 0.0f);
    EXPECT_TRUE(document["sessions"][0]["events"].isObject());
    EXPECT_TRUE(m_server.Requests().empty());
    struct stat status
    {
    };
    ASSERT_EQ(stat(File().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    reporter.LogEvent("opened");
    reporter.LogEvent("opened");
    reporter.UpdateLogTime("grab", 2.5f);
    for (int i = 0; i < 3; ++i)
        reporter.Update(10.0f);
    StoredRuns(&document);
    EXPECT_EQ(document["sessions"][0]["runtime"].asFloat(), 0.0f);
    reporter.Update(0.5f);
    StoredRuns(&document);
    EXPECT_EQ(document["sessions"][0]["runtime"].asFloat(), 30.5f);
    EXPECT_EQ(document["sessions"][0]["events"]["opened"].asInt(), 2);
    EXPECT_EQ(document["sessions"][0]["logtimes"]["grab"].asFloat(), 2.5f);
    EXPECT_EQ(document["sessions"][0]["build"].asInt(), 1234);
}

TEST_F(Usage, ReportedRunsAreClearedAndUnreportedOnesKept)
{
    StoreRuns(3);
    {
        UsageReporter reporter("1234");
        ASSERT_TRUE(Answered(reporter));
        EXPECT_EQ(reporter.GetUploadState(), UsageReporter::UPLOAD_DONE);
        reporter.Update(31.0f);
        EXPECT_EQ(StoredRuns(), 1);
    }
    ASSERT_EQ(m_server.Requests().size(), 1u);
    const ReceivedRequest sent = m_server.Requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/u/serverApp/reportUsage/");
    Json::Value body;
    ASSERT_TRUE(Json::Reader().parse(sent.body, body));
    EXPECT_EQ(body["sessions"].size(), 3u);

    StoreRuns(3);
    m_status = 500;
    UsageReporter failing("1234");
    ASSERT_TRUE(Answered(failing));
    EXPECT_EQ(failing.GetUploadState(), UsageReporter::UPLOAD_FAILED);
    failing.Update(31.0f);
    EXPECT_EQ(StoredRuns(), 4);
}

TEST_F(Usage, NothingIsKeptOrSentWithoutPermission)
{
    StoreRuns(2);
    ConfigManager::SetBoolVariable("sendUsageReports", false);
    UsageReporter reporter("1234");
    reporter.Update(31.0f);
    reporter.LogEvent("opened");
    EXPECT_EQ(reporter.GetSession().events["opened"], 1);
    EXPECT_EQ(StoredRuns(), 2);
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_EQ(reporter.GetUploadState(), UsageReporter::UPLOAD_NONE);
}

TEST_F(Usage, ADamagedFileIsKeptAsideAndNotSent)
{
    for (const std::string& plain :
         {std::string("{\"sessions\": [1, 2]}"), std::string("[]"),
          std::string("{\"sessions\": {}}"), std::string("\x01\x02 not json")})
    {
        SCOPED_TRACE(plain);
        std::string bytes = plain;
        Qe::Scramble(bytes.data(), bytes.size(),
                     ConfigManager::GetStringVariable("usageFileKey").c_str());
        std::filesystem::create_directories(File().parent_path());
        std::ofstream(File(), std::ios::binary) << bytes;
        m_log.Clear();
        UsageReporter reporter("1234");
        EXPECT_TRUE(m_log.Contains("The usage record could not be read")) << m_log.Text();
        EXPECT_TRUE(std::filesystem::exists(File().string() + ".damaged"));
        EXPECT_EQ(StoredRuns(), 1);
    }
    EXPECT_TRUE(m_server.Requests().empty());
}
