#include "platform/HelperProcess.h"

#include <gtest/gtest.h>

using Platform::HelperOutcome;
using Platform::RunHelperProcess;
using namespace std::chrono_literals;

namespace
{
// Runs a shell script as the helper.
HelperOutcome RunScript(const std::string& script, const std::string& input, std::string& output,
                        std::string& message, std::chrono::milliseconds timeout = 20s)
{
    std::vector<uint8_t> buffer(output.size(), '#');
    const HelperOutcome outcome =
        RunHelperProcess("/bin/sh", {"-c", script}, reinterpret_cast<const uint8_t*>(input.data()),
                         input.size(), buffer.data(), buffer.size(), timeout, message);
    output.assign(buffer.begin(), buffer.end());
    return outcome;
}
} // namespace

TEST(HelperProcess, GivesInputAndTakesOutput)
{
    std::string output(8, '\0');
    std::string message;
    EXPECT_EQ(RunScript("cat <&3 >&4", "hello", output, message), HelperOutcome::Succeeded);
    // What the helper did not write reads as zeros.
    EXPECT_EQ(output, std::string("hello\0\0\0", 8));
    EXPECT_EQ(message, "");
}

TEST(HelperProcess, TellsFailuresCrashesAndHangsApart)
{
    struct Case
    {
        const char* script;
        std::chrono::milliseconds timeout;
        HelperOutcome outcome;
        const char* message;
    };
    const Case cases[] = {
        {"printf 'bad data' >&5; exit 3", 20s, HelperOutcome::Failed, "bad data"},
        {"kill -SEGV $$", 20s, HelperOutcome::Crashed, "signal 11"},
        {"kill -ABRT $$", 20s, HelperOutcome::Crashed, "signal 6"},
        {"printf 'x' >&4; exit 1", 20s, HelperOutcome::Crashed, "exit code 1"},
        {"exec sleep 30", 200ms, HelperOutcome::TimedOut, "did not finish in time"},
    };
    for (const Case& c : cases)
    {
        std::string output(4, '\0');
        std::string message;
        EXPECT_EQ(RunScript(c.script, "", output, message, c.timeout), c.outcome) << c.script;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.script << ": " << message;
        EXPECT_EQ(output, "####") << c.script; // only a success hands output back
    }
}

TEST(HelperProcess, AMissingProgramDoesNotStart)
{
    uint8_t out[1] = {};
    std::string message;
    EXPECT_EQ(RunHelperProcess("/nonexistent/helper", {}, nullptr, 0, out, 1, 1s, message),
              HelperOutcome::NotStarted);
    EXPECT_NE(message.find("/nonexistent/helper"), std::string::npos);
}
