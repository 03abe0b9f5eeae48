#include "platform/KnownFolders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace Platform
{
namespace
{
std::filesystem::path Home()
{
    if (const char* home = std::getenv("HOME"); home && *home)
    {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
    {
        return entry->pw_dir;
    }
    return {};
}

// An absolute folder from the environment, else home / fallback.
std::filesystem::path BaseFolder(const char* variable, const char* fallback)
{
    if (const char* value = std::getenv(variable); value && *value == '/')
    {
        return value;
    }
    const std::filesystem::path home = Home();
    return home.empty() ? home : home / fallback;
}

// A user directory of user-dirs.dirs (lines such as XDG_PICTURES_DIR="$HOME/Pictures"),
// else home / fallback.
std::filesystem::path UserFolder(const char* key, const char* fallback)
{
    const std::filesystem::path home = Home();
    if (home.empty())
    {
        return {};
    }
    std::ifstream dirs(BaseFolder("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
    const std::string prefix = std::string(key) + "=\"";
    std::string line;
    while (std::getline(dirs, line))
    {
        if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 1 ||
            line.back() != '"')
        {
            continue;
        }
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        if (value.compare(0, 5, "$HOME") == 0)
        {
            value = home.string() + value.substr(5);
        }
        if (!value.empty() && value.front() == '/')
        {
            return value;
        }
    }
    return home / fallback;
}
} // namespace

std::filesystem::path GetKnownFolder(KnownFolder folder)
{
    switch (folder)
    {
    case KnownFolder::Config:
        return BaseFolder("XDG_CONFIG_HOME", ".config");
    case KnownFolder::Data:
        return BaseFolder("XDG_DATA_HOME", ".local/share");
    case KnownFolder::State:
        return BaseFolder("XDG_STATE_HOME", ".local/state");
    case KnownFolder::Programs:
        return "/opt";
    case KnownFolder::Documents:
        return UserFolder("XDG_DOCUMENTS_DIR", "Documents");
    case KnownFolder::Pictures:
        return UserFolder("XDG_PICTURES_DIR", "Pictures");
    case KnownFolder::Videos:
        return UserFolder("XDG_VIDEOS_DIR", "Videos");
    case KnownFolder::Music:
        return UserFolder("XDG_MUSIC_DIR", "Music");
    case KnownFolder::Home:
        return Home();
    }
    return {};
}
} // namespace Platform
