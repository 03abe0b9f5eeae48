#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Stand-in: the local multiplayer server. Serves nobody.
class MultiplayerServer
{
public:
    MultiplayerServer() = default;
    struct ClientInfo
    {
        uint32_t address = 0;
        int port = 0;
        int loss = 0;
        std::string name;
    };
    bool IsRunning() const { return false; }
    std::string GetServerName() const { return std::string(); }
    std::vector<ClientInfo> GetClientInfo() const { return {}; }
};
