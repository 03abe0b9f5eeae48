#pragma once
#include <atomic>
#include <chrono>
#include <spawn.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Platform::Detail
{
enum class ChildWait
{
    Ended,    // status holds how it ended
    TimedOut, // killed at the deadline
    Stopped   // killed because the stop flag was raised
};

// Starts `path` with `arguments` (after the program's own name) and the file actions
// given, in this process's environment; 0 or the error number of the failure.
int SpawnChild(pid_t& child, const std::string& path, const std::vector<std::string>& arguments,
               const posix_spawn_file_actions_t& actions);

// Waits for `child` by polling, so that one that never ends can be killed: at the
// deadline (none when timeout is zero) or as soon as *stop reads true.
ChildWait WaitForChild(pid_t child, std::chrono::milliseconds timeout,
                       const std::atomic<bool>* stop, int& status);
} // namespace Platform::Detail
