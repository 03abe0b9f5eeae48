#pragma once
#include <string>

class Core;

// Stand-in: the cloud streaming concierge.
class CloudXRConcierge
{
public:
    explicit CloudXRConcierge(Core* /*core*/) {}
    // Whether the user has joined a cloud class, and that class's code.
    bool GetHasJoinedClass() const { return false; }
    std::string GetHardwareClassCode() const { return std::string(); }
};
