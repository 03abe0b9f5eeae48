#include "profiler/Profiler.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/zip/Scramble.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

TEST(Profiler, RecordsThreadStatesAndPools)
{
    Profiler& p = Profiler::Instance();
    EXPECT_EQ(&p, &Profiler::Instance());
    uint32_t other = 0;
    std::thread t([&] { other = Profiler::CurrentThreadId(); });
    t.join();
    const uint32_t self = Profiler::CurrentThreadId();
    EXPECT_NE(other, self);
    EXPECT_EQ(p.GetThreadState(other), -1);

    p.SetThreadPool("TestPool", {other});
    EXPECT_EQ(p.GetThreadState(other), Profiler::Waiting);
    p.SetThreadState(self, Profiler::Throttled);
    EXPECT_EQ(p.GetThreadState(self), Profiler::Throttled);
    p.SetThreadState(self, Profiler::Working);
    EXPECT_EQ(p.GetThreadState(self), Profiler::Working);
    // Pools of other tests of the process may be listed too, in name order.
    const auto pools = p.GetThreadPools();
    const auto pool = std::find_if(pools.begin(), pools.end(),
                                   [](const auto& record) { return record.name == "TestPool"; });
    ASSERT_NE(pool, pools.end());
    EXPECT_EQ(pool->threadIds, std::vector<uint32_t>{other});
}

TEST(Profiler, KeepsMemoryFigures)
{
    Profiler& p = Profiler::Instance();
    p.SetReservedRam(3u << 20);
    p.SetReservedCache(uint64_t(5) << 32);
    EXPECT_EQ(p.GetReservedRam(), 3u << 20);
    EXPECT_EQ(p.GetReservedCache(), uint64_t(5) << 32);
}

TEST(Profiler, PoolsAreReplacedByNameAndListedInNameOrder)
{
    Profiler& p = Profiler::Instance();
    p.SetThreadPool("zeta", {901, 902});
    p.SetThreadState(902, Profiler::Working);
    p.SetThreadPool("alpha", {903});
    p.SetThreadPool("zeta", {902}); // a known thread keeps its state
    EXPECT_EQ(p.GetThreadState(902), Profiler::Working);
    std::vector<std::string> names;
    for (const Profiler::ThreadPoolRecord& pool : p.GetThreadPools())
    {
        names.push_back(pool.name);
        if (pool.name == "zeta")
        {
            EXPECT_EQ(pool.threadIds, std::vector<uint32_t>{902});
        }
    }
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(Profiler::ButtonsPerRow(9), 3);
    EXPECT_EQ(Profiler::ButtonsPerRow(5), 2);
    EXPECT_EQ(Profiler::ButtonsPerRow(1), 1);
    EXPECT_EQ(Profiler::ButtonsPerRow(0), 1);
}

TEST(Profiler, TheLogCollectsLinesWhileNoHostSinkIsInstalled)
{
    Profiler::ClearLog();
    LoggingFuncType host = LoggingFunc;
    LoggingFunc = nullptr;
    Profiler::InstallAsDefaultSink();
    Print(LogLevel::Warning, "kept %d", 7);
    EXPECT_EQ(Profiler::GetLogText(), "W: kept 7\n");
    Profiler::ClearLog();
    EXPECT_EQ(Profiler::GetLogText(), "");
    SetDefaultLoggingFunc(nullptr);
    Print(LogLevel::Info, "dropped");
    EXPECT_EQ(Profiler::GetLogText(), "");
    LoggingFunc = host;
}

TEST(Profiler, TheLogDumpIsScrambledUnderTheBuiltInKey)
{
    Profiler::ClearLog();
    {
        Qe::FileHandle empty(std::make_unique<MemoryFileAppenable>(), "empty");
        Profiler::SaveLog(empty, "empty");
        EXPECT_EQ(empty.GetSize(), 0u);
    }
    EXPECT_EQ(std::strlen(Profiler::GetLogKey()), 64u);
    SetDefaultLoggingFunc(&Profiler::AddLog);
    LoggingFuncType host = LoggingFunc;
    LoggingFunc = nullptr;
    Print(LogLevel::Error, "the crash at %s", "line 12");
    LoggingFunc = host;
    SetDefaultLoggingFunc(nullptr);
    const std::string text = Profiler::GetLogText();
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "dump");
    file.Write("stale bytes in front", 20);
    Profiler::SaveLog(file, "dump");
    std::string bytes(text.size(), '\0');
    file.Seek(0);
    file.Read(bytes.data(), bytes.size());
    EXPECT_NE(bytes, text);
    Qe::Scramble(bytes.data(), bytes.size(), Profiler::GetLogKey());
    EXPECT_EQ(bytes, text);
    Profiler::ClearLog();
}

TEST(Profiler, TheLogKeepsItsNewestLinesWithinItsLimit)
{
    Profiler::ClearLog();
    SetDefaultLoggingFunc(&Profiler::AddLog);
    LoggingFuncType host = LoggingFunc;
    LoggingFunc = nullptr;
    const std::string line(1023, 'x');
    for (int i = 0; i < 20 * 1024; ++i)
        PrintFunc("%s\n", line.c_str());
    PrintFunc("last line\n");
    LoggingFunc = host;
    SetDefaultLoggingFunc(nullptr);
    const std::string text = Profiler::GetLogText();
    EXPECT_LE(text.size(), size_t(16u << 20));
    EXPECT_GT(text.size(), size_t(4u << 20));
    EXPECT_EQ(text.substr(text.size() - 10), "last line\n");
    EXPECT_EQ(text.find(line), 0u); // whole lines are dropped
    Profiler::ClearLog();
}
