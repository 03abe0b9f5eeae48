// The voice-command log as it is found at start (outside input: a file any user may
// change), read and written again by a manager of a home of the run's own. The input is
// the text before scrambling, so that the reader sees what the fuzzer made.
#include "configsettings/ConfigManager.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/zip/Scramble.h"
#include "sphinxvoicecontroller/VoiceCommandManager.h"
#include "support/FuzzSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace
{
std::filesystem::path* g_log = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static Fuzz::TempFolder home("voiceloghome");
    ::setenv("HOME", home.Path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.Path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.Path() / "config").c_str(), 1);
    static std::filesystem::path log = Qe::FileSystem::GetAbsolutePath(
        VoiceCmd::VoiceCommandManager::kLogFile, Qe::Location::ProgramData);
    std::filesystem::create_directories(log.parent_path());
    g_log = &log;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_log)
        LLVMFuzzerInitialize(nullptr, nullptr);
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::string key = ConfigManager::GetStringVariable("voiceCommandLogKey");
    Qe::Scramble(text.data(), text.size(), key.c_str());
    std::ofstream(*g_log, std::ios::binary) << text;
    {
        VoiceCmd::VoiceCommandManager manager(nullptr);
        manager.ProcessText(nullptr, "a sentence");
    }
    std::error_code error;
    std::filesystem::remove(*g_log, error);
    return 0;
}
