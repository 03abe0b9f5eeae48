#pragma once
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/zip/ZipReader.h"
#include "qeframework/qefilesystem/zip/ZipWriter.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace FsTest
{
namespace fs = std::filesystem;

using VeTest::ScopedEnv;

// Points every user folder of the roots into a fresh temporary home.
class ScopedHome
{
public:
    ScopedHome()
        : m_home("HOME", m_dir.Path().c_str()),
          m_config("XDG_CONFIG_HOME", (m_dir.Path() / "config").c_str()),
          m_data("XDG_DATA_HOME", (m_dir.Path() / "data").c_str()),
          m_state("XDG_STATE_HOME", (m_dir.Path() / "state").c_str()),
          m_temp("TEMP", (m_dir.Path() / "temp").c_str())
    {
    }
    const fs::path& Path() const { return m_dir.Path(); }

private:
    VeTest::TempDir m_dir;
    ScopedEnv m_home, m_config, m_data, m_state, m_temp;
};

// Runs in another working folder for its lifetime.
class ScopedCwd
{
public:
    explicit ScopedCwd(const fs::path& to) : m_old(fs::current_path()) { fs::current_path(to); }
    ~ScopedCwd() { fs::current_path(m_old); }

private:
    fs::path m_old;
};

inline void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadAll(const Qe::FileHandle& handle)
{
    std::string bytes(handle.GetSize(), '\0');
    handle.Seek(0);
    handle.Read(bytes.data(), bytes.size());
    return bytes;
}

// Writes an archive with the folders (names ending in '/') and files given, in
// that order, and opens it.
inline Qe::ZipReaderPtr MakeArchive(const fs::path& path, const std::vector<std::string>& folders,
                                    const std::map<std::string, std::string>& files)
{
    {
        Qe::ZipWriter writer(
            Qe::FileHandle(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_WRITE), path));
        for (const std::string& folder : folders)
        {
            writer.AddDirectory(folder.c_str());
        }
        for (const auto& [name, content] : files)
        {
            writer.AddFile(
                name,
                Qe::FileHandle(std::make_unique<Qe::MemoryFile>(content.data(), content.size()),
                               ""),
                8);
        }
    }
    return std::make_shared<Qe::ZipReader>(
        Qe::FileHandle(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_READ), path));
}
} // namespace FsTest
