#include "platform/ChildProcess.h"

#include "platform/detail/ChildWait.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Platform
{
std::filesystem::path FindProgram(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
    {
        return {};
    }
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size())
    {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty())
        {
            continue; // an empty entry would mean the working folder: not trusted
        }
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        struct stat s;
        if (stat(candidate.c_str(), &s) == 0 && S_ISREG(s.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
        {
            return candidate;
        }
    }
    return {};
}

ProgramEnd RunProgram(const std::filesystem::path& program,
                      const std::vector<std::string>& arguments, const ProgramRun& run)
{
    ProgramEnd end;
    const std::filesystem::path resolved =
        program.has_parent_path() ? program : FindProgram(program.string());
    if (resolved.empty())
    {
        end.message = "the program " + program.string() + " is not installed (not found on PATH)";
        return end;
    }
    const std::string path = resolved.string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string output = run.outputFile.empty() ? "/dev/null" : run.outputFile.string();
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!run.workingFolder.empty())
    {
        posix_spawn_file_actions_addchdir_np(&actions, run.workingFolder.c_str());
    }
    pid_t child = 0;
    const int spawned = Detail::SpawnChild(child, path, arguments, actions);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
    {
        end.message = "cannot start " + path + ": " + std::strerror(spawned);
        return end;
    }

    int status = 0;
    switch (Detail::WaitForChild(child, run.timeout, run.stop, status))
    {
    case Detail::ChildWait::Stopped:
        end.outcome = ProgramOutcome::Stopped;
        end.message = path + " was stopped";
        return end;
    case Detail::ChildWait::TimedOut:
        end.outcome = ProgramOutcome::TimedOut;
        end.message = path + " did not finish in time";
        return end;
    case Detail::ChildWait::Ended:
        break;
    }
    if (WIFEXITED(status))
    {
        end.outcome = ProgramOutcome::Exited;
        end.exitCode = WEXITSTATUS(status);
        // posix_spawn reports a failed exec (a missing working folder, an output
        // file that cannot be made) as exit code 127 of the child.
        end.message = path + " ended with exit code " + std::to_string(end.exitCode);
    }
    else
    {
        end.outcome = ProgramOutcome::Signalled;
        end.message = path + " ended with signal " +
                      std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : -1);
    }
    return end;
}

Ve::Result<std::filesystem::path> CreatePrivateFolder(const std::filesystem::path& parent,
                                                      const std::string& prefix)
{
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    // mkdtemp makes the folder with mode 0700 under a name no one else holds.
    if (!mkdtemp(pattern.data()))
    {
        return Ve::Status::Error("cannot make a private folder in " + parent.string() + ": " +
                                     std::strerror(errno),
                                 errno);
    }
    return std::filesystem::path(pattern);
}
} // namespace Platform
