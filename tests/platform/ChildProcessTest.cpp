#include "platform/ChildProcess.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

using Platform::ProgramOutcome;
using Platform::ProgramRun;
using Platform::RunProgram;
using namespace std::chrono_literals;

namespace
{
std::string Slurp(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// PATH set for the scope of a test, then restored.
class ScopedPath
{
public:
    explicit ScopedPath(const std::string& value)
    {
        const char* old = std::getenv("PATH");
        m_had = old != nullptr;
        m_old = old ? old : "";
        setenv("PATH", value.c_str(), 1);
    }
    ~ScopedPath()
    {
        if (m_had)
        {
            setenv("PATH", m_old.c_str(), 1);
        }
        else
        {
            unsetenv("PATH");
        }
    }

private:
    bool m_had = false;
    std::string m_old;
};
} // namespace

TEST(ChildProcess, ArgumentsReachTheProgramVerbatimWithoutAShell)
{
    VeTest::TempDir dir;
    ProgramRun run;
    run.outputFile = dir / "out.txt";
    run.workingFolder = dir.Path();
    // Text a shell would expand, split or run arrives as one argument each.
    const std::vector<std::string> arguments = {
        "-c", "printf '%s|' \"$@\"; pwd; echo err >&2", "sh", "a b", "$(touch pwned)", "; rm -rf x",
        "*"};
    const Platform::ProgramEnd end = RunProgram("/bin/sh", arguments, run);
    EXPECT_TRUE(end.Succeeded()) << end.message;
    EXPECT_EQ(Slurp(run.outputFile),
              "a b|$(touch pwned)|; rm -rf x|*|" + dir.Path().string() + "\nerr\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
    struct stat s;
    ASSERT_EQ(stat(run.outputFile.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0600u);
}

TEST(ChildProcess, TellsHowTheProgramEnded)
{
    std::atomic<bool> stop{false};
    struct Case
    {
        const char* script;
        std::chrono::milliseconds timeout;
        bool raiseStop;
        ProgramOutcome outcome;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"exit 0", 0ms, false, ProgramOutcome::Exited, 0, "exit code 0"},
        {"exit 3", 0ms, false, ProgramOutcome::Exited, 3, "exit code 3"},
        {"kill -SEGV $$", 0ms, false, ProgramOutcome::Signalled, -1, "signal 11"},
        {"exec sleep 30", 200ms, false, ProgramOutcome::TimedOut, -1, "did not finish in time"},
        {"exec sleep 30", 0ms, true, ProgramOutcome::Stopped, -1, "was stopped"},
    };
    for (const Case& c : cases)
    {
        stop = false;
        ProgramRun run;
        run.timeout = c.timeout;
        run.stop = &stop;
        std::thread raiser;
        if (c.raiseStop)
        {
            raiser = std::thread(
                [&]
                {
                    std::this_thread::sleep_for(100ms);
                    stop = true;
                });
        }
        const auto start = std::chrono::steady_clock::now();
        const Platform::ProgramEnd end = RunProgram("/bin/sh", {"-c", c.script}, run);
        if (raiser.joinable())
        {
            raiser.join();
        }
        EXPECT_EQ(end.outcome, c.outcome) << c.script;
        EXPECT_EQ(end.exitCode, c.exitCode) << c.script;
        EXPECT_NE(end.message.find(c.message), std::string::npos)
            << c.script << ": " << end.message;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << c.script;
    }
}

TEST(ChildProcess, ProgramsAreFoundOnThePathOnly)
{
    VeTest::TempDir dir;
    const std::filesystem::path tool = dir / "ve-tool";
    std::ofstream(tool) << "#!/bin/sh\necho found\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    std::ofstream(dir / "not-executable") << "#!/bin/sh\n";
    {
        // An empty entry (the working folder) is never searched.
        ScopedPath path(":" + dir.Path().string());
        EXPECT_EQ(Platform::FindProgram("ve-tool"), tool);
        EXPECT_EQ(Platform::FindProgram("not-executable"), "");
        EXPECT_EQ(Platform::FindProgram("sub/ve-tool"), "");
        ProgramRun run;
        run.outputFile = dir / "out.txt";
        EXPECT_TRUE(RunProgram("ve-tool", {}, run).Succeeded());
        EXPECT_EQ(Slurp(run.outputFile), "found\n");
    }
    ScopedPath empty("");
    const Platform::ProgramEnd end = RunProgram("ve-tool", {}, {});
    EXPECT_EQ(end.outcome, ProgramOutcome::NotStarted);
    EXPECT_NE(end.message.find("ve-tool is not installed"), std::string::npos) << end.message;
}

TEST(ChildProcess, PrivateFoldersAreTheOwnersAlone)
{
    VeTest::TempDir dir;
    Ve::Result<std::filesystem::path> a = Platform::CreatePrivateFolder(dir.Path(), "job-");
    Ve::Result<std::filesystem::path> b = Platform::CreatePrivateFolder(dir.Path(), "job-");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->filename().string().rfind("job-", 0), 0u);
    struct stat s;
    ASSERT_EQ(stat(a->c_str(), &s), 0);
    EXPECT_TRUE(S_ISDIR(s.st_mode));
    EXPECT_EQ(s.st_mode & 0777, 0700u);
    EXPECT_FALSE(Platform::CreatePrivateFolder(dir / "missing", "job-"));
}
