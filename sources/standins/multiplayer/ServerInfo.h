#pragma once
#include <string>

// Stand-in: one multiplayer server found on the local network.
struct ServerInfo
{
    std::string name;
    std::string address;
    int port = 0;
};
