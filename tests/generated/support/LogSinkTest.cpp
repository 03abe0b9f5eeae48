#include "generated/support/LogSink.h"
#include "generated/support/CSharpCallback.h"

#include "logging/Print.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{
class RecordingSink : public LogSink
{
public:
    void Write(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.push_back(text);
    }
    std::vector<std::string> Texts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// Restores the engine's sink after each test.
class LogSinkTest : public ::testing::Test
{
protected:
    void SetUp() override { m_previous = LoggingFunc; }
    void TearDown() override
    {
        InstallLogSink(nullptr);
        LoggingFunc = m_previous;
    }

private:
    LoggingFuncType m_previous = nullptr;
};
} // namespace

TEST_F(LogSinkTest, EachMessageArrivesAsOneFormattedLine)
{
    RecordingSink sink;
    InstallLogSink(&sink);
    Print(LogLevel::Warning, "%d voxels of %s", 42, "brain");
    PrintFunc("File:%s\nline:%d\n", "a.cpp", 7);
    Print(7, "no prefix");
    PrintFunc("pieces ");
    PrintFunc("of one line\n");
    const std::vector<std::string> expected = {"W: 42 voxels of brain\n", "File:a.cpp\nline:7\n",
                                               "no prefix\n", "pieces of one line\n"};
    EXPECT_EQ(sink.Texts(), expected);

    // Longer than any fixed buffer.
    const std::string longText(5000, 'x');
    Print(LogLevel::Info, "%s", longText.c_str());
    EXPECT_EQ(sink.Texts()[4], "I: " + longText + "\n");
}

TEST_F(LogSinkTest, MessagesOfConcurrentThreadsStayWhole)
{
    RecordingSink sink;
    InstallLogSink(&sink);
    constexpr int kThreads = 4;
    constexpr int kMessages = 200;
    std::vector<std::thread> loggers;
    for (int t = 0; t < kThreads; ++t)
    {
        loggers.emplace_back(
            [t]
            {
                for (int i = 0; i < kMessages; ++i)
                {
                    Print(t % 2 ? LogLevel::Error : LogLevel::Info, "thread %d message %d", t, i);
                }
            });
    }
    for (std::thread& t : loggers)
    {
        t.join();
    }
    const std::vector<std::string> texts = sink.Texts();
    ASSERT_EQ(texts.size(), size_t(kThreads * kMessages));
    for (const std::string& text : texts)
    {
        int thread = -1, message = -1;
        char level = 0;
        ASSERT_EQ(std::sscanf(text.c_str(), "%c: thread %d message %d", &level, &thread, &message),
                  3)
            << text;
        EXPECT_EQ(level, thread % 2 ? 'E' : 'I') << text;
        EXPECT_EQ(text.back(), '\n');
    }
}

TEST_F(LogSinkTest, RemovingTheSinkClearsTheEnginesSink)
{
    RecordingSink sink;
    InstallLogSink(&sink);
    EXPECT_NE(LoggingFunc, nullptr);
    InstallLogSink(nullptr);
    EXPECT_EQ(LoggingFunc, nullptr);
    Print(LogLevel::Error, "dropped");
    EXPECT_TRUE(sink.Texts().empty());
}

TEST_F(LogSinkTest, ASinkThatLogsOrThrowsDoesNotLoopOrUnwind)
{
    struct Noisy : LogSink
    {
        std::atomic<int> calls{0};
        void Write(const std::string&) override
        {
            ++calls;
            Print(LogLevel::Error, "from inside the sink");
            throw std::runtime_error("host failure");
        }
    } sink;
    InstallLogSink(&sink);
    EXPECT_NO_THROW(Print(LogLevel::Info, "one"));
    EXPECT_EQ(sink.calls.load(), 1); // the whole line; nothing nested
}

TEST_F(LogSinkTest, SinksAreSwappedWhileOtherThreadsLog)
{
    RecordingSink first;
    RecordingSink second;
    InstallLogSink(&first);
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t)
    {
        loggers.emplace_back(
            [&stop]
            {
                while (!stop)
                {
                    Print(LogLevel::Info, "busy");
                }
            });
    }
    for (int i = 0; i < 200; ++i)
    {
        InstallLogSink(i % 2 ? &first : &second);
    }
    // Once InstallLogSink returned, no thread is inside the sink it replaced.
    InstallLogSink(&second);
    const size_t firstCount = first.Texts().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(first.Texts().size(), firstCount);
    stop = true;
    for (std::thread& t : loggers)
    {
        t.join();
    }
    EXPECT_FALSE(second.Texts().empty());
}

TEST(CSharpCallbackTest, FunctionsCallTheHostsCallback)
{
    struct Counting : CSharpCallback
    {
        int calls = 0;
        void PerformVoidCallback() override { ++calls; }
    } callback;
    std::function<void()> function = MakeVoidFunction(&callback);
    ASSERT_TRUE(function);
    function();
    function();
    EXPECT_EQ(callback.calls, 2);
    EXPECT_FALSE(MakeVoidFunction(nullptr));

    // The base does nothing.
    CSharpCallback base;
    base.PerformVoidCallback();
    base.PerformVoidCallbackStringArg("text");
    base.PerformVoidCallbackIntArg(1);
    base.PerformVoidCallbackFloatArg(1.0f);
    base.CancelCallback();
}
