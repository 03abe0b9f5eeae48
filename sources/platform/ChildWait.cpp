#include "platform/detail/ChildWait.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <sys/wait.h>

extern char** environ;

namespace Platform::Detail
{
namespace
{
void PauseMicroseconds(long microseconds)
{
    timespec t{microseconds / 1000000, (microseconds % 1000000) * 1000};
    while (nanosleep(&t, &t) != 0 && errno == EINTR)
    {
    }
}
} // namespace

int SpawnChild(pid_t& child, const std::string& path, const std::vector<std::string>& arguments,
               const posix_spawn_file_actions_t& actions)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : arguments)
    {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    return posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
}

ChildWait WaitForChild(pid_t child, std::chrono::milliseconds timeout,
                       const std::atomic<bool>* stop, int& status)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    long pause = 100;
    status = 0;
    while (true)
    {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR))
        {
            return ChildWait::Ended;
        }
        const bool stopped = stop && stop->load();
        if (stopped || (timeout.count() > 0 && std::chrono::steady_clock::now() >= deadline))
        {
            kill(child, SIGKILL);
            while (waitpid(child, &status, 0) < 0 && errno == EINTR)
            {
            }
            return stopped ? ChildWait::Stopped : ChildWait::TimedOut;
        }
        PauseMicroseconds(pause);
        pause = std::min(pause * 2, 5000L);
    }
}
} // namespace Platform::Detail
