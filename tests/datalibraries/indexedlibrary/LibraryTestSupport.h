#pragma once
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

// What the tests of the folder catalogues share: a home of their own and plain file access.
namespace LibraryTest
{
namespace fs = std::filesystem;

// Sets (or, with null, removes) an environment variable for its lifetime.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// A fresh home whose data folder holds the ProgramData root ("<home>/data/Veltrin").
class ScopedHome
{
public:
    ScopedHome()
        : m_home("HOME", m_dir.Path().c_str()),
          m_data("XDG_DATA_HOME", (m_dir.Path() / "data").c_str())
    {
    }
    fs::path Root() const { return m_dir.Path() / "data" / "Veltrin"; }

private:
    VeTest::TempDir m_dir;
    ScopedEnv m_home, m_data;
};

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace LibraryTest
