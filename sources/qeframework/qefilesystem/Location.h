#pragma once

namespace Qe::Location
{
// The roots a relative path is resolved against. Every root but Resources and
// WorkingDir is a folder of the system followed by the product folder "Veltrin".
enum Type
{
    Resources = 0,       // the registered archives, then the registered search paths
    RoamingAppData = 1,  // the user's settings folder (~/.config)
    LocalAppData = 2,    // this machine's state of the user (~/.local/state)
    UserPictures = 3,    // the user's pictures
    UserVideos = 4,      // the user's videos
    ProgramData = 5,     // the application's data (~/.local/share)
    ProgramFiles = 6,    // installed programs (/opt)
    Documents = 7,       // the user's documents
    Temp = 8,            // $TEMP, else $TMPDIR, else /tmp
    WorkingDir = 9,      // none: paths are used as given
    UserMusic = 10,      // the user's music
    User = 11,           // the home folder
    InstallationDir = 12 // two levels above the working folder
};
} // namespace Qe::Location
