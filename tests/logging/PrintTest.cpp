#include "logging/Print.h"
#include "logging/SourcePath.h"
#include "logging/ThreadErrorCount.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <thread>

using VeTest::LogCapture;

TEST(Print, EveryLevelGivesPrefixMessageAndLineFeedAsThreeSinkCalls)
{
    struct Case
    {
        int level;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, {"I: ", "value 42", "\n"}}, {1, {"W: ", "value 42", "\n"}},
        {2, {"E: ", "value 42", "\n"}}, {3, {"GL: ", "value 42", "\n"}},
        {7, {"value 42", "\n"}},        {-1, {"value 42", "\n"}},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        Print(c.level, "value %d", 42);
        EXPECT_EQ(log.Calls(), c.calls) << "level " << c.level;
    }
}

TEST(Print, SinkReceivesTheFormatUnformatted)
{
    LogCapture log;
    Print(LogLevel::Info, "plain text without directives");
    Print(LogLevel::Error, "%s=%d", "x", 3);
    const auto formats = log.Formats();
    ASSERT_EQ(formats.size(), 6u);
    EXPECT_EQ(formats[1], "plain text without directives");
    EXPECT_EQ(formats[4], "%s=%d");
    EXPECT_EQ(log.Calls()[4], "x=3");
}

TEST(Print, PythonLevelEchoesToStandardOutputWithoutPrefix)
{
    LogCapture log;
    testing::internal::CaptureStdout();
    Print(LogLevel::Python, "from %s", "python");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "from python\n");
    EXPECT_EQ(log.Calls(), (std::vector<std::string>{"P: ", "from python", "\n"}));
}

TEST(Print, WithoutSinkOnlyPythonLevelReachesStandardOutput)
{
    ASSERT_EQ(LoggingFunc, nullptr);
    testing::internal::CaptureStdout();
    for (int level = 0; level <= 3; ++level)
    {
        Print(level, "silent %d", level);
    }
    PrintFunc("silent too");
    Print(LogLevel::Python, "heard");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "heard\n");
}

TEST(Print, PrintFuncConsoleWritesStandardOutputThenSink)
{
    LogCapture log;
    testing::internal::CaptureStdout();
    PrintFuncConsole("n=%d;", 5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "n=5;");
    EXPECT_EQ(log.Text(), "n=5;");
}

TEST(Print, LongMessagesAreNotCut)
{
    LogCapture log;
    const std::string big(100000, 'x');
    Print(LogLevel::Info, "%s", big.c_str());
    EXPECT_EQ(log.Calls()[1].size(), big.size());
}

TEST(Print, ErrorsAreCountedPerThreadAndOnlyErrors)
{
    LogCapture log;
    const uint64_t before = ErrorsLoggedOnThisThread();
    Print(LogLevel::Info, "i");
    Print(LogLevel::Warning, "w");
    EXPECT_EQ(ErrorsLoggedOnThisThread(), before);
    VE_LOG_ERROR("e %d", 1);
    Print(LogLevel::Error, "e");
    EXPECT_EQ(ErrorsLoggedOnThisThread(), before + 2);
    uint64_t other = 0;
    std::thread([&other] { other = ErrorsLoggedOnThisThread(); }).join();
    EXPECT_EQ(other, 0u);
}

// Whatever form of the path the compiler was given (relative to the tree, or to the build
// folder as a compiler cache gives it), users see it relative to the tree.
TEST(Print, LocationsNameTheSourceRelativeToTheTree)
{
    const std::pair<const char*, const char*> cases[] = {
        {"sources/logging/Print.cpp", "sources/logging/Print.cpp"},
        {"../../sources/logging/Print.cpp", "sources/logging/Print.cpp"},
        {"./../tests/x.cpp", "tests/x.cpp"},
        // A batch of sources compiled without the cache, from a build folder in the tree.
        {"build/tests/sources/logging/ve_logging_tests_batches/../../../../../tests/logging/"
         "PrintTest.cpp",
         "tests/logging/PrintTest.cpp"},
        {"sources/a/b_batches/../../../sources/a/B.cpp", "sources/a/B.cpp"},
        {"sources/a/./B.cpp", "sources/a/./B.cpp"}, // not an end of the text: as given
        {"/abs/olute/../x.cpp", "/abs/olute/../x.cpp"},
        {"..", ""},
        {"", ""},
    };
    for (const auto& [given, shown] : cases)
    {
        EXPECT_STREQ(SourcePathInTree(given), shown) << given;
    }
    LogCapture log;
    VE_LOG_ERROR("located");
    EXPECT_TRUE(log.Contains("File:tests/logging/PrintTest.cpp\n")) << log.Text();
    PrintFunc("File:%s\nline:%d\n", "../../sources/a/B.cpp", 7);
    EXPECT_TRUE(log.Contains("File:sources/a/B.cpp\nline:7\n")) << log.Text();
    EXPECT_FALSE(log.Contains("../")) << log.Text();
}
