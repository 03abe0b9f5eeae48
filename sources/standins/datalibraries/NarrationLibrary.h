#pragma once

// Stand-in: the narration library. Empty.
class NarrationLibrary
{
public:
    NarrationLibrary() = default;
    // Reloads the entries from the library's file or folder.
    void ReloadLibrary() {}
};
