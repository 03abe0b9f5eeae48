#pragma once
// The folders the benchmarks write their inputs and their peers' files to, raw arrays into
// them, and whole text files read back.
#include "PeerResults.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The folder the environment setting `setting` names, or `fallback`; made when missing.
inline std::filesystem::path SettingFolder(const char* setting, const std::string& fallback)
{
    const std::filesystem::path dir = EnvOr(setting, fallback);
    std::filesystem::create_directories(dir);
    return dir;
}

// The benchmark's own home folder, so that the user's libraries stay untouched: the folder
// `setting` names (or `fallback`) emptied and made, and set as HOME without XDG_DATA_HOME.
inline std::filesystem::path OwnHome(const char* setting, const std::string& fallback)
{
    const std::filesystem::path dir = EnvOr(setting, fallback);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    setenv("HOME", dir.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    return dir;
}

// The values' bytes as they lie in memory, the file a peer reads with NumPy's fromfile.
template <typename T>
void SaveValues(const std::filesystem::path& path, const std::vector<T>& values)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()),
               std::streamsize(values.size() * sizeof(T)));
}

// The whole text of the file at `path` (empty when it cannot be read).
inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
