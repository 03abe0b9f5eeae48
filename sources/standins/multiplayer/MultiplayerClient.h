#pragma once
#include <string>

// Stand-in until multiplayer is built: nothing is sent.
class MultiplayerClient
{
public:
    // Publish a render's slider document (JSON text) for the bound or the attached project.
    void UpdateShaderUniforms(const std::string& json) { (void)json; }
    void UpdateAttachedShaderUniforms(const std::string& json) { (void)json; }
    // Whether a session is running; never here.
    bool IsActiveState() const { return false; }
};
