#pragma once
#include <cstdint>
#include <string>

// One session server: found on the local network or named by the room directory.
struct ServerInfo
{
    uint32_t address = 0; // IPv4, host order, first octet in the highest byte
    std::string accessCode;
    std::string name;
    std::string region;
    std::string procHash;
    int32_t userCount = 0;
    double pingTime = 0.0;
};
