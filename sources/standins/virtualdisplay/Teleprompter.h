#pragma once
#include <string>
#include <vector>

class Core;

// Stand-in: the teleprompter panel.
class Teleprompter
{
public:
    explicit Teleprompter(Core* /*core*/) {}
    // Reads "Teleprompter.xml" and the settings "teleprompterPosition", "scrollSpeed".
    void LoadLayout() {}
    void Update(float /*dt*/) {}
    void PreRender() {}
    // Never shown, without scripts.
    bool IsVisible() const { return false; }
    std::vector<std::string> GetScriptNames() const { return {}; }
    std::string GetScriptName() const { return {}; }
};
