#pragma once
#include <filesystem>

// The user's and the machine's well-known folders, as the desktop names them
// (XDG base and user directories, read from the environment and from
// ~/.config/user-dirs.dirs at each call).
namespace Platform
{
enum class KnownFolder
{
    Config,    // $XDG_CONFIG_HOME, else ~/.config: settings that follow the user
    Data,      // $XDG_DATA_HOME, else ~/.local/share: the user's application data
    State,     // $XDG_STATE_HOME, else ~/.local/state: this machine's state of the user
    Programs,  // /opt: installed programs
    Documents, // XDG_DOCUMENTS_DIR, else ~/Documents
    Pictures,  // XDG_PICTURES_DIR, else ~/Pictures
    Videos,    // XDG_VIDEOS_DIR, else ~/Videos
    Music,     // XDG_MUSIC_DIR, else ~/Music
    Home,      // $HOME, else the password database's home folder
};

// The folder, or an empty path when the system cannot tell it (no home folder).
// Folders are not created here.
std::filesystem::path GetKnownFolder(KnownFolder folder);
} // namespace Platform
