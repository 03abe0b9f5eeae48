#pragma once
#include "common/VeApi.h"

#include <functional>
#include <memory>
#include <string>

// Turns a fatal error of the process into two files and a message to the user: a
// crash report (the signal, the faulting address, a backtrace and the loaded
// modules) and a scrambled copy of the in-memory log, both named by date, time,
// build number and version description in the crash-dump folder, followed by an
// orderly shut-down through the post-mortem function.
//
// Constructing one installs the handlers of fatal signals (segmentation fault, bus
// error, illegal instruction, arithmetic error, abort) and of std::terminate (an
// uncaught exception or a pure virtual call; reported without signal information).
// Copies share the installation; the handlers go when the last copy goes, and the
// ones installed before come back. The folder, the names and the post-mortem function
// are process-wide.
//
// A post-mortem function that returns (or none at all) leaves the process to end as
// the failure would have ended it: the default handler runs.
class VE_API CrashDump
{
public:
    CrashDump();
    ~CrashDump();
    CrashDump(const CrashDump&) = default;
    CrashDump& operator=(const CrashDump&) = default;

    void SetPathForSavingCrashDumps(const std::string& folder);
    void SetBuildNumber(const std::string& buildNumber, const std::string& versionDescription);
    // Replaces the post-mortem function.
    void AddPostMortem(std::function<void()> postMortem);

    // Writes the log dump (the profiler's log, scrambled) for the current time.
    static void DumpLog();

    // "<folder>/YYYY-MM-DD-(hh-mm)-<build>-<version>" for a local time.
    static std::string BaseName(const std::string& folder, const std::string& buildNumber,
                                const std::string& versionDescription, int year, int month, int day,
                                int hour, int minute);
    // The base name (without folder extension) of the last crash handled.
    static std::string GetLastCrashName();
    // The text of the message shown after a crash.
    static std::string MessageText(const std::string& crashName);

private:
    struct Installation;
    std::shared_ptr<Installation> m_installation;
};
