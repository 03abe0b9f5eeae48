#pragma once

class Core;

// Stand-in: launch requests handed over by the operating system.
class DDEHandler
{
public:
    explicit DDEHandler(Core* /*core*/) {}
    // Registers the engine's service name and topic; Free undoes it.
    static void Init() {}
    static void Free() {}
    void CheckForPrivateServerLaunch() {}
    void CheckForTesseryLaunch() {}
};
