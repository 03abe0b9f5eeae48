#pragma once
// Crashes a writer at many points: a child process runs the work, reports every step that
// has returned, and is killed (SIGKILL) after a delay that a seeded generator draws, so a
// failing schedule can be run again. The test then checks what is on disk against the
// steps that had returned.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace VeTest
{
class KillSchedule
{
public:
    // Tells the parent that a step returned (or, as a line of its own, that one begins).
    using Report = std::function<void(const std::string& line)>;

    struct Outcome
    {
        // The lines the child reported before it died, in order.
        std::vector<std::string> lines;
        // False when the child finished its work before the kill came.
        bool killed = false;
    };

    KillSchedule(uint32_t seed, std::chrono::microseconds longestDelay)
        : m_random(seed), m_longest(longestDelay), m_began(std::chrono::steady_clock::now())
    {
    }

    // Kills until `kills` or until `bound` has passed since the schedule was made.
    bool Wants(size_t kills, std::chrono::seconds bound) const
    {
        return m_kills < kills && std::chrono::steady_clock::now() - m_began < bound;
    }
    // "<kills> kills in <runs> runs, <ms> ms", for the test's output.
    std::string Figures() const
    {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - m_began);
        return std::to_string(m_kills) + " kills in " + std::to_string(m_runs) + " runs, " +
               std::to_string(spent.count()) + " ms";
    }

    // Runs work in a child whose output goes nowhere, kills it the next delay of the
    // schedule after its first report (its start done) and returns what it had reported.
    // The child ends itself when work returns.
    Outcome Run(const std::function<void(const Report&)>& work)
    {
        Outcome outcome;
        int channel[2];
        if (::pipe(channel) != 0)
            return outcome;
        std::uniform_int_distribution<int64_t> draw(0, m_longest.count());
        const std::chrono::microseconds delay(draw(m_random));
        const pid_t child = ::fork();
        if (child == 0)
        {
            ::close(channel[0]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            const int out = channel[1];
            work(
                [out](const std::string& line)
                {
                    const std::string text = line + "\n";
                    // Short lines go through a pipe whole.
                    [[maybe_unused]] const ssize_t written = ::write(out, text.data(), text.size());
                });
            ::_exit(0);
        }
        ::close(channel[1]);
        if (child < 0)
        {
            ::close(channel[0]);
            return outcome;
        }
        // The child may fill the pipe while it waits to be killed: read as it runs.
        std::string text;
        const int flags = ::fcntl(channel[0], F_GETFL);
        ::fcntl(channel[0], F_SETFL, flags | O_NONBLOCK);
        const auto drain = [&]
        {
            char buffer[4096];
            for (;;)
            {
                const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
                if (n <= 0)
                    return n == 0;
                text.append(buffer, size_t(n));
            }
        };
        // The clock starts at the child's first report, so that the kills fall into its
        // work rather than into its start.
        bool ended = false;
        const auto started = std::chrono::steady_clock::now();
        while (!ended && text.empty() &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(5))
        {
            ended = drain();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        const auto until = std::chrono::steady_clock::now() + delay;
        while (!ended && std::chrono::steady_clock::now() < until)
        {
            ended = drain();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ::fcntl(channel[0], F_SETFL, flags);
        drain();
        ::close(channel[0]);
        outcome.killed = WIFSIGNALED(status);
        ++m_runs;
        if (outcome.killed)
            ++m_kills;
        size_t start = 0;
        for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start))
        {
            outcome.lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return outcome;
    }

    // Children killed before they finished, and children run.
    size_t Kills() const { return m_kills; }
    size_t Runs() const { return m_runs; }
    std::mt19937& Random() { return m_random; }

private:
    std::mt19937 m_random;
    std::chrono::microseconds m_longest;
    std::chrono::steady_clock::time_point m_began;
    size_t m_kills = 0;
    size_t m_runs = 0;
};
} // namespace VeTest
