#pragma once
// Header-only: for tests that start the engine.
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace VeTest
{
// What the engine's start-up writes goes into a fresh home folder ("config.xml", the
// product folders), and it runs in a working folder of its own that holds the build's
// resource archive as "data.qe". Environment and working folder come back on
// destruction, also what the start-up sets for the process (AWS_EC2_METADATA_DISABLED).
class EngineSandbox
{
public:
    explicit EngineSandbox(const std::filesystem::path& archive)
    {
        for (const char* name :
             {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
              "XDG_RUNTIME_DIR", "TEMP", "TMPDIR", "PYTHONMALLOC", "AWS_EC2_METADATA_DISABLED"})
        {
            const char* value = std::getenv(name);
            m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
        setenv("HOME", m_home.Path().c_str(), 1);
        std::filesystem::create_directories(m_home / "work");
        std::filesystem::create_directories(m_home / "tmp");
        setenv("TMPDIR", (m_home / "tmp").c_str(), 1);
        // The local command socket lives in the runtime folder: each engine of the tests
        // gets one of its own (beside the home, whose folders some tests list), so that
        // engines running at once never meet there.
        std::filesystem::permissions(m_runtime.Path(), std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        // The engine's embedded Python then allocates where the leak checker sees it.
        setenv("PYTHONMALLOC", "malloc", 1);
        if (!archive.empty())
            std::filesystem::create_symlink(archive, m_home / "work/data.qe");
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_home / "work");
    }
    ~EngineSandbox()
    {
        std::filesystem::current_path(m_previous);
        for (const auto& [name, value] : m_saved)
            SetOrUnsetEnv(name, value);
    }
    EngineSandbox(const EngineSandbox&) = delete;
    EngineSandbox& operator=(const EngineSandbox&) = delete;

    const std::filesystem::path& Home() const { return m_home.Path(); }

private:
    TempDir m_home;
    TempDir m_runtime;
    std::filesystem::path m_previous;
    std::map<std::string, std::optional<std::string>> m_saved;
};
} // namespace VeTest
