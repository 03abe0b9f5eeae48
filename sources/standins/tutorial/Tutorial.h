#pragma once
#include <string>

class Core;

// Stand-in: the process-wide tutorial.
class Tutorial
{
public:
    static Tutorial& Instance()
    {
        static Tutorial tutorial;
        return tutorial;
    }
    void Init(Core* /*core*/) {}
    void Update(float /*dt*/) {}
    // Never running here: no step highlights anything and events end no step.
    bool IsRunning() const { return false; }
    bool IsButtonHighlighted(const std::string& /*name*/) const { return false; }
    void OnEvent(const std::string& /*name*/) {}
};
