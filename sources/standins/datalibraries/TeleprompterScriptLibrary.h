#pragma once

// Stand-in: the teleprompter script library. Empty.
class TeleprompterScriptLibrary
{
public:
    TeleprompterScriptLibrary() = default;
    // Reloads the entries from the library's file or folder.
    void ReloadLibrary() {}
};
