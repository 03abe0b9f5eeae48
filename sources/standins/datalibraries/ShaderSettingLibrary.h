#pragma once

// Stand-in: the shader setting library. Empty.
class ShaderSettingLibrary
{
public:
    ShaderSettingLibrary() = default;
    // Reloads the entries from the library's file or folder.
    void ReloadLibrary() {}
};
