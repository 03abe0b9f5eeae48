#pragma once
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// Network tests run in network namespaces of their own, so that nothing they send or
// block can reach beyond them: the program enters a user namespace once as it starts
// (as `unshare -rn` does), and each test case makes a fresh network namespace with its
// loopback up and the route that lets a broadcast to 255.255.255.255 reach it. Every
// outside program a test starts (ip, nft, the relay) runs under `timeout`, and the test
// ends what it started by its process id.
namespace NetTest
{
// Called once, before any thread exists (a static object of the test program does it).
// False, with the reason on standard error, when user namespaces are not available.
bool EnterUserNamespace();

// A fresh network namespace for the calling thread (and every thread and process it
// starts afterwards) while the object lives; the thread's previous one comes back at
// destruction. Sockets made inside keep their namespace.
class Namespace
{
public:
    Namespace();
    ~Namespace();
    Namespace(const Namespace&) = delete;
    Namespace& operator=(const Namespace&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Failure() const { return m_failure; }
    // Loads nft rules (nft's own syntax, whole tables) into this namespace.
    bool AddRules(const std::string& rules);

private:
    int m_previous = -1;
    bool m_ready = false;
    std::string m_failure;
};

// Runs a program under `timeout` (seconds) and waits: its exit code, or -1.
int Run(const std::vector<std::string>& arguments, int timeoutSeconds = 10);

// A program under `timeout` that the test ends by its id, with its standard output on a
// pipe.
class Process
{
public:
    Process(const std::vector<std::string>& arguments, int timeoutSeconds);
    ~Process(); // ends it (SIGTERM, then SIGKILL) and reaps it
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Id() const { return m_pid; }
    // One line of its standard output, or "" when none came in time.
    std::string ReadLine(std::chrono::milliseconds timeout);

private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_pending;
};

// 127.0.0.1 in the transport's address form.
constexpr unsigned k_loopback = 0x7F000001u;
} // namespace NetTest
