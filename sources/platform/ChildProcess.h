#pragma once
#include "common/Result.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// Runs an outside program (a tool another package installs) as a child process:
// the program and its arguments go to the system as one argument vector, never
// through a shell, so no text the engine passes can become a command.
namespace Platform
{
struct ProgramRun
{
    // The child's working folder; empty: the caller's.
    std::filesystem::path workingFolder;
    // Standard output and error go to this file (made or emptied, owner only);
    // empty: they are discarded.
    std::filesystem::path outputFile;
    // Killed as soon as this reads true.
    const std::atomic<bool>* stop = nullptr;
    // Killed after this long; zero: no limit.
    std::chrono::milliseconds timeout{0};
};

enum class ProgramOutcome
{
    Exited,     // exitCode holds its exit code
    Signalled,  // ended by a signal it did not ask for
    NotStarted, // it could not be started (message says why)
    Stopped,    // killed because ProgramRun::stop was raised
    TimedOut    // killed at ProgramRun::timeout
};

struct ProgramEnd
{
    ProgramOutcome outcome = ProgramOutcome::NotStarted;
    int exitCode = -1;
    std::string message;
    bool Succeeded() const { return outcome == ProgramOutcome::Exited && exitCode == 0; }
};

// `program` is a path, or a bare name looked up on PATH (FindProgram).
ProgramEnd RunProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments, const ProgramRun& run);

// The executable file `name` in the folders of PATH, first found; empty when none.
std::filesystem::path FindProgram(const std::string& name);

// A new folder in `parent` that only this user may enter, named prefix and six
// random characters.
Ve::Result<std::filesystem::path> CreatePrivateFolder(const std::filesystem::path& parent,
                                                      const std::string& prefix);
} // namespace Platform
