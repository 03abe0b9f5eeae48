#pragma once

// Stand-in: the supplemental library. Empty.
class SupplementalLibrary
{
public:
    SupplementalLibrary() = default;
    // Reloads the entries from the library's file or folder.
    void ReloadLibrary() {}
};
