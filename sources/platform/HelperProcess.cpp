#include "platform/HelperProcess.h"

#include "platform/ReadWriteFully.h"
#include "platform/detail/ChildWait.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform
{
namespace
{
constexpr int kInputFd = 3;
constexpr int kOutputFd = 4;
constexpr int kMessageFd = 5;
constexpr size_t kMessageBytes = 1024;

// An anonymous in-memory file of `bytes` bytes, above the descriptors the
// helper sees so that moving it there always makes a copy.
int MemoryFile(const char* name, size_t bytes)
{
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0)
    {
        return -1;
    }
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    if (high >= 0 && ftruncate(high, off_t(bytes)) != 0)
    {
        close(high);
        return -1;
    }
    return high;
}

struct Descriptors
{
    int fds[3] = {-1, -1, -1};
    ~Descriptors()
    {
        for (int fd : fds)
        {
            if (fd >= 0)
            {
                close(fd);
            }
        }
    }
};
} // namespace

HelperOutcome RunHelperProcess(const std::filesystem::path& program,
                               const std::vector<std::string>& arguments, const uint8_t* input,
                               size_t inputBytes, uint8_t* output, size_t outputBytes,
                               std::chrono::milliseconds timeout, std::string& message)
{
    message.clear();
    Descriptors d;
    int& in = d.fds[0];
    int& out = d.fds[1];
    int& msg = d.fds[2];
    in = MemoryFile("ve-helper-input", inputBytes);
    out = MemoryFile("ve-helper-output", outputBytes);
    msg = MemoryFile("ve-helper-message", kMessageBytes);
    if (in < 0 || out < 0 || msg < 0)
    {
        message = std::string("cannot make the helper's buffers: ") + std::strerror(errno);
        return HelperOutcome::NotStarted;
    }
    if (const Ve::Status written = WriteFully(in, input, inputBytes, 0); !written)
    {
        message = "cannot make the helper's buffers: " + written.Reason();
        return HelperOutcome::NotStarted;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, in, kInputFd);
    posix_spawn_file_actions_adddup2(&actions, out, kOutputFd);
    posix_spawn_file_actions_adddup2(&actions, msg, kMessageFd);
    const std::string path = program.string();
    pid_t child = 0;
    const int spawned = Detail::SpawnChild(child, path, arguments, actions);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        message = "cannot start " + path + ": " + std::strerror(spawned);
        return HelperOutcome::NotStarted;
    }

    int status = 0;
    if (Detail::WaitForChild(child, timeout, nullptr, status) == Detail::ChildWait::TimedOut)
    {
        message = path + " did not finish in time";
        return HelperOutcome::TimedOut;
    }
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != kHelperFailed))
    {
        message = WIFSIGNALED(status)
                      ? path + " ended with signal " + std::to_string(WTERMSIG(status))
                      : path + " ended with exit code " +
                            std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return HelperOutcome::Crashed;
    }
    if (WEXITSTATUS(status) == kHelperFailed)
    {
        char text[kMessageBytes] = {};
        (void)ReadFully(msg, text, sizeof(text) - 1, 0);
        message = text;
        return HelperOutcome::Failed;
    }
    if (outputBytes > 0 && !ReadFully(out, output, outputBytes, 0))
    {
        message = "cannot read the helper's output";
        return HelperOutcome::Failed;
    }
    return HelperOutcome::Succeeded;
}

bool ReadHelperInput(std::vector<uint8_t>& input)
{
    struct stat s;
    if (fstat(kInputFd, &s) != 0 || s.st_size < 0)
    {
        return false;
    }
    input.resize(size_t(s.st_size));
    return ReadFully(kInputFd, input.data(), input.size(), 0).IsOk();
}

bool WriteHelperOutput(const uint8_t* data, size_t bytes, size_t offset)
{
    struct stat s;
    if (fstat(kOutputFd, &s) != 0 || offset > size_t(s.st_size) ||
        size_t(s.st_size) - offset < bytes)
    {
        return false;
    }
    return WriteFully(kOutputFd, data, bytes, offset).IsOk();
}

void WriteHelperMessage(const std::string& message)
{
    const size_t n = std::min(message.size(), kMessageBytes - 1);
    (void)WriteFully(kMessageFd, message.data(), n, 0);
}
} // namespace Platform
