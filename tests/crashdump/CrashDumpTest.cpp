#include "crashdump/CrashDump.h"

#include "logging/Print.h"
#include "profiler/Profiler.h"
#include "qeframework/qefilesystem/zip/Scramble.h"
#include "support/TempDir.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace
{
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path FindOne(const fs::path& folder, const std::string& extension)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == extension)
            return entry.path();
    return {};
}

bool HandlerInstalled(int signal)
{
    struct sigaction current
    {
    };
    sigaction(signal, nullptr, &current);
    return (current.sa_flags & SA_SIGINFO) != 0;
}

// Runs this test program again as a child that fails on purpose (the child test below)
// and returns its exit status.
int RunCrashingChild(const std::string& how, const fs::path& folder)
{
    std::vector<std::string> arguments = {"/proc/self/exe",
                                          "--gtest_filter=CrashDumpChild.FailsOnPurpose"};
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        if (entry.rfind("ASAN_OPTIONS=", 0) != 0 && entry.rfind("VE_CRASH_", 0) != 0)
            environment.push_back(entry);
    }
    environment.push_back("VE_CRASH_HOW=" + how);
    environment.push_back("VE_CRASH_FOLDER=" + folder.string());
    // The sanitiser must leave the fatal signals to the program's own handlers.
    environment.push_back(
        "ASAN_OPTIONS=detect_leaks=0:handle_segv=1:allow_user_segv_handler=1:handle_abort=0");
    std::vector<char*> argv, envp;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1000;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}
} // namespace

TEST(CrashDumpChild, FailsOnPurpose)
{
    const char* how = std::getenv("VE_CRASH_HOW");
    if (!how)
        GTEST_SKIP() << "run only as the child of the crash tests";
    const std::string folder = std::getenv("VE_CRASH_FOLDER");
    Profiler::InstallAsDefaultSink();
    LoggingFunc = nullptr;
    Print(LogLevel::Info, "the last words before the crash");
    CrashDump crashDump;
    crashDump.SetPathForSavingCrashDumps(folder + "/CrashDumps");
    crashDump.SetBuildNumber("1234", "release-7");
    crashDump.AddPostMortem(
        [folder]
        {
            std::ofstream(folder + "/post-mortem") << CrashDump::GetLastCrashName();
            std::_Exit(-1);
        });
    if (std::string(how) == "segfault")
    {
        // Not a null pointer, which the undefined-behaviour checks would catch first.
        volatile int* nowhere = reinterpret_cast<volatile int*>(uintptr_t(8));
        // The write to an address the process does not map is the crash this test makes.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
        *nowhere = 1;
#pragma GCC diagnostic pop
    }
    else
    {
        // What an uncaught exception or a pure virtual call ends in.
        std::terminate();
    }
}

TEST(CrashDump, ASegmentationFaultLeavesAReportALogDumpAndCallsThePostMortem)
{
    VeTest::TempDir folder;
    ASSERT_EQ(RunCrashingChild("segfault", folder.Path()), 255);

    const fs::path crashes = folder / "CrashDumps";
    const fs::path report = FindOne(crashes, ".dmp");
    const fs::path log = FindOne(crashes, ".txt");
    ASSERT_FALSE(report.empty());
    ASSERT_FALSE(log.empty());
    const std::string name = report.stem().string();
    EXPECT_EQ(name.size(), std::string("2024-03-05-(14-07)-1234-release-7").size());
    EXPECT_NE(name.find("-1234-release-7"), std::string::npos);
    EXPECT_EQ(Read(folder / "post-mortem"), (crashes / name).string());

    const std::string text = Read(report);
    EXPECT_NE(text.find("Signal: 11 SIGSEGV"), std::string::npos) << text;
    EXPECT_NE(text.find("Fault address: 0x8\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Backtrace:\n  #0"), std::string::npos) << text;
    EXPECT_NE(text.find("Loaded modules:"), std::string::npos) << text;
    EXPECT_NE(text.find("libc.so"), std::string::npos) << text;

    // The log dump is the in-memory log, scrambled under the built-in key.
    std::string dump = Read(log);
    Qe::Scramble(dump.data(), dump.size(), Profiler::GetLogKey());
    EXPECT_NE(dump.find("I: the last words before the crash\n"), std::string::npos);
}

TEST(CrashDump, AnUncaughtExceptionIsReportedWithoutSignalInformation)
{
    VeTest::TempDir folder;
    ASSERT_EQ(RunCrashingChild("terminate", folder.Path()), 255);
    const fs::path report = FindOne(folder / "CrashDumps", ".dmp");
    ASSERT_FALSE(report.empty());
    EXPECT_NE(Read(report).find("Signal: none"), std::string::npos);
    EXPECT_FALSE(FindOne(folder / "CrashDumps", ".txt").empty());
}

TEST(CrashDump, NamesFollowDateTimeBuildAndVersion)
{
    EXPECT_EQ(CrashDump::BaseName("D:/Docs/CrashDumps", "1234", "release-7", 2024, 3, 5, 14, 7),
              "D:/Docs/CrashDumps/2024-03-05-(14-07)-1234-release-7");
    const std::string message = CrashDump::MessageText("D:/Docs/CrashDumps/x");
    EXPECT_EQ(message.find("Veltrin encountered an error and is about to close."), 0u);
    EXPECT_NE(message.find("\n\nD:/Docs/CrashDumps/x\n\nPlease send us that file"),
              std::string::npos);
}

TEST(CrashDump, CopiesShareTheHandlersUntilTheLastGoes)
{
    // SIGILL: the sanitisers leave it alone.
    ASSERT_FALSE(HandlerInstalled(SIGILL));
    {
        auto first = std::make_unique<CrashDump>();
        CrashDump second = *first;
        EXPECT_TRUE(HandlerInstalled(SIGILL));
        first.reset();
        EXPECT_TRUE(HandlerInstalled(SIGILL));
    }
    EXPECT_FALSE(HandlerInstalled(SIGILL));
}
