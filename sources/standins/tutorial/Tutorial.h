#pragma once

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
};
