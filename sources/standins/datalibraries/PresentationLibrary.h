#pragma once

// Stand-in: the presentation library. Empty.
class PresentationLibrary
{
public:
    PresentationLibrary() = default;
    // Reloads the entries from the library's file or folder.
    void ReloadLibrary() {}
};
