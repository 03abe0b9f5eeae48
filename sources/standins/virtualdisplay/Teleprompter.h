#pragma once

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
};
