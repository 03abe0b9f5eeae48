#include "support/NetNamespace.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace NetTest
{
namespace
{
bool WriteFile(const char* path, const std::string& text)
{
    const int file = open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool written = write(file, text.data(), text.size()) == ssize_t(text.size());
    close(file);
    return written;
}

std::vector<char*> Argv(std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

std::vector<std::string> UnderTimeout(const std::vector<std::string>& arguments, int seconds)
{
    std::vector<std::string> all = {"timeout", "-k", "2", std::to_string(seconds)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}
} // namespace

bool EnterUserNamespace()
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
    {
        std::fprintf(stderr, "No user and network namespace: %s\n", std::strerror(errno));
        return false;
    }
    WriteFile("/proc/self/setgroups", "deny");
    if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
    {
        std::fprintf(stderr, "The user namespace's maps were refused\n");
        return false;
    }
    return true;
}

Namespace::Namespace()
{
    m_previous = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_previous < 0 || unshare(CLONE_NEWNET) != 0)
    {
        m_failure = std::string("no network namespace: ") + std::strerror(errno);
        return;
    }
    if (Run({"ip", "link", "set", "lo", "up"}) != 0)
    {
        m_failure = "ip link set lo up failed";
        return;
    }
    if (Run({"ip", "route", "add", "broadcast", "255.255.255.255", "dev", "lo", "scope", "link",
             "src", "127.0.0.1", "table", "local"}) != 0)
    {
        m_failure = "the broadcast route was refused";
        return;
    }
    m_ready = true;
}

Namespace::~Namespace()
{
    if (m_previous >= 0)
    {
        setns(m_previous, CLONE_NEWNET);
        close(m_previous);
    }
}

bool Namespace::AddRules(const std::string& rules)
{
    char path[] = "/tmp/ve-nft-XXXXXX";
    const int file = mkstemp(path);
    if (file < 0)
        return false;
    const bool written = write(file, rules.data(), rules.size()) == ssize_t(rules.size());
    close(file);
    const bool loaded = written && Run({"nft", "-f", path}) == 0;
    unlink(path);
    return loaded;
}

int Run(const std::vector<std::string>& arguments, int timeoutSeconds)
{
    std::vector<std::string> all = UnderTimeout(arguments, timeoutSeconds);
    std::vector<char*> argv = Argv(all);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Process::Process(const std::vector<std::string>& arguments, int timeoutSeconds)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<std::string> all = UnderTimeout(arguments, timeoutSeconds);
    std::vector<char*> argv = Argv(all);
    if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    m_output = pipeEnds[0];
}

Process::~Process()
{
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            usleep(20000);
        if (waitpid(m_pid, &status, WNOHANG) == 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
        }
    }
    if (m_output >= 0)
        close(m_output);
}

std::string Process::ReadLine(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true)
    {
        const size_t end = m_pending.find('\n');
        if (end != std::string::npos)
        {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || m_output < 0)
            return "";
        pollfd entry{m_output, POLLIN, 0};
        if (poll(&entry, 1, int(left.count())) <= 0)
            return "";
        char buffer[256];
        const ssize_t count = read(m_output, buffer, sizeof(buffer));
        if (count <= 0)
            return "";
        m_pending.append(buffer, size_t(count));
    }
}
} // namespace NetTest
