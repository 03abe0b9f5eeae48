#pragma once

// Stand-in: the python script library. Empty.
class PythonScriptLibrary
{
public:
    PythonScriptLibrary() = default;
    // Reloads the entries from the library's file or folder.
    void ReloadLibrary() {}
};
