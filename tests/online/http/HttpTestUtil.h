#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace HttpTest
{
// Polls until the condition holds or the time is up; the condition's last answer.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A port on 127.0.0.1 that nothing listens on (bound, then released).
int ClosedLoopbackPort();

// Starts the program of the argument vector (found on PATH) with its standard output
// and error discarded; its process id, or -1.
pid_t SpawnQuietly(std::vector<std::string> args);

// n bytes of a repeating, position-dependent pattern.
std::string PatternBytes(size_t n);
} // namespace HttpTest
