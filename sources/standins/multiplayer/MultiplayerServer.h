#pragma once
#include <string>

// Stand-in: the local multiplayer server. Serves nobody.
class MultiplayerServer
{
public:
    MultiplayerServer() = default;
    std::string GetServerName() const { return std::string(); }
};
