#include "crashdump/CrashDump.h"

#include "platform/MessageBox.h"
#include "profiler/Profiler.h"
#include "qeframework/qefilesystem/FileSystem.h"

#define UNW_LOCAL_ONLY
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <exception>
#include <fcntl.h>
#include <libunwind.h>
#include <link.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// The process-wide state the handlers read.
struct State
{
    std::mutex mutex;
    std::string folder;
    std::string buildNumber;
    std::string versionDescription;
    std::function<void()> postMortem;
    std::string lastCrashName;
    struct sigaction previous[kSignalCount];
    std::terminate_handler previousTerminate = nullptr;
    stack_t previousStack{};
    std::unique_ptr<char[]> alternateStack;
};

State& GetState()
{
    static State* state = new State(); // used by the handlers until the process ends
    return *state;
}

std::atomic<bool> g_handling{false};

const char* SignalName(int signal)
{
    switch (signal)
    {
    case SIGSEGV:
        return "SIGSEGV (segmentation fault)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGFPE:
        return "SIGFPE (arithmetic error)";
    case SIGABRT:
        return "SIGABRT (abort)";
    default:
        return "unknown signal";
    }
}

std::string CurrentBaseName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    State& state = GetState();
    // Before a folder is set the files go to the working folder, not to the root.
    return CrashDump::BaseName(state.folder.empty() ? "." : state.folder, state.buildNumber,
                               state.versionDescription, local.tm_year + 1900, local.tm_mon + 1,
                               local.tm_mday, local.tm_hour, local.tm_min);
}

int WriteModule(dl_phdr_info* info, size_t, void* data)
{
    FILE* out = static_cast<FILE*>(data);
    const char* name = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : "(main program)";
    std::fprintf(out, "  0x%016lx %s\n", static_cast<unsigned long>(info->dlpi_addr), name);
    return 0;
}

// The crash report: what failed, where, the call stack and the modules it ran in.
void WriteReport(const std::string& path, const siginfo_t* info)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_SYNC, 0644);
    if (fd < 0)
        return;
    FILE* out = ::fdopen(fd, "w");
    if (!out)
    {
        ::close(fd);
        return;
    }
    State& state = GetState();
    std::fprintf(out, "Crash report\nBuild: %s\nVersion: %s\nProcess: %d\n",
                 state.buildNumber.c_str(), state.versionDescription.c_str(), int(::getpid()));
    if (info)
    {
        std::fprintf(out, "Signal: %d %s\nCode: %d\nFault address: %p\n", info->si_signo,
                     SignalName(info->si_signo), info->si_code, info->si_addr);
    }
    else
    {
        std::fprintf(out,
                     "Signal: none (terminate: an uncaught exception or a pure virtual call)\n");
    }

    std::fprintf(out, "Backtrace:\n");
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) == 0 && unw_init_local(&cursor, &context) == 0)
    {
        for (int frame = 0; frame < 128; ++frame)
        {
            unw_word_t ip = 0, offset = 0;
            unw_get_reg(&cursor, UNW_REG_IP, &ip);
            char name[512] = "??";
            if (unw_get_proc_name(&cursor, name, sizeof(name), &offset) != 0)
                std::strcpy(name, "??");
            Dl_info where{};
            const char* module = dladdr(reinterpret_cast<void*>(ip), &where) && where.dli_fname
                                     ? where.dli_fname
                                     : "?";
            std::fprintf(out, "  #%-3d 0x%016lx %s+0x%lx (%s)\n", frame,
                         static_cast<unsigned long>(ip), name, static_cast<unsigned long>(offset),
                         module);
            if (unw_step(&cursor) <= 0)
                break;
        }
    }
    std::fprintf(out, "Loaded modules:\n");
    dl_iterate_phdr(&WriteModule, out);
    std::fclose(out);
}

// The common handling of every failure; returns when a post-mortem function returned.
void HandleCrash(const siginfo_t* info)
{
    State& state = GetState();
    const std::string base = CurrentBaseName();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.lastCrashName = base;
    }
    const bool folderReady = ::mkdir(state.folder.c_str(), 0755) == 0 || errno == EEXIST;
    if (folderReady)
        WriteReport(base + ".dmp", info);
    CrashDump::DumpLog();

    Platform::MessageBoxRequest message;
    message.caption = "Something went wrong...";
    message.text = CrashDump::MessageText(base);
    message.type = Platform::MB_OK | Platform::MB_SYSTEMMODAL;
    Platform::ShowMessageBox(message);

    if (state.postMortem)
        state.postMortem();
}

void RestoreDefaultAndRaise(int signal)
{
    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);
}

void OnSignal(int signal, siginfo_t* info, void*)
{
    // A failure while handling one ends the process the plain way.
    if (g_handling.exchange(true))
    {
        RestoreDefaultAndRaise(signal);
        return;
    }
    HandleCrash(info);
    RestoreDefaultAndRaise(signal);
}

void OnTerminate()
{
    if (!g_handling.exchange(true))
        HandleCrash(nullptr);
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}
} // namespace

struct CrashDump::Installation
{
    Installation()
    {
        State& state = GetState();
        // Its own stack, so that a stack overflow can still be reported.
        const size_t stackSize = 1u << 16;
        state.alternateStack.reset(new char[stackSize]);
        stack_t stack{};
        stack.ss_sp = state.alternateStack.get();
        stack.ss_size = stackSize;
        ::sigaltstack(&stack, &state.previousStack);
        for (int i = 0; i < kSignalCount; ++i)
        {
            struct sigaction action
            {
            };
            action.sa_sigaction = &OnSignal;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            ::sigaction(kSignals[i], &action, &state.previous[i]);
        }
        state.previousTerminate = std::set_terminate(&OnTerminate);
    }
    ~Installation()
    {
        State& state = GetState();
        for (int i = 0; i < kSignalCount; ++i)
            ::sigaction(kSignals[i], &state.previous[i], nullptr);
        std::set_terminate(state.previousTerminate);
        ::sigaltstack(&state.previousStack, nullptr);
    }
};

CrashDump::CrashDump() : m_installation(std::make_shared<Installation>()) {}

CrashDump::~CrashDump() = default;

void CrashDump::SetPathForSavingCrashDumps(const std::string& folder)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.folder = folder;
}

void CrashDump::SetBuildNumber(const std::string& buildNumber,
                               const std::string& versionDescription)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.buildNumber = buildNumber;
    state.versionDescription = versionDescription;
}

void CrashDump::AddPostMortem(std::function<void()> postMortem)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.postMortem = std::move(postMortem);
}

std::string CrashDump::BaseName(const std::string& folder, const std::string& buildNumber,
                                const std::string& versionDescription, int year, int month, int day,
                                int hour, int minute)
{
    char stamp[64];
    std::snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d-(%02d-%02d)", year, month, day, hour,
                  minute);
    return folder + "/" + stamp + "-" + buildNumber + "-" + versionDescription;
}

std::string CrashDump::GetLastCrashName()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.lastCrashName;
}

std::string CrashDump::MessageText(const std::string& crashName)
{
    return "Veltrin encountered an error and is about to close.\n\nWe have saved debugging "
           "information for this crash into a file:\n\n" +
           crashName +
           "\n\nPlease send us that file, along with a detailed description of what you did "
           "before the crash occurred.\n\nHaving this information will help us make Veltrin "
           "better. Thanks!";
}

void CrashDump::DumpLog()
{
    const std::string path = CurrentBaseName() + ".txt";
    Qe::FileHandle file = Qe::FileSystem::OpenFile(std::filesystem::path(path),
                                                   Qe::IFile::FILE_WRITE, Qe::Location::WorkingDir);
    if (!file.Valid())
        return;
    Profiler::SaveLog(file, path);
    file.Flush();
    file.Close();
}
