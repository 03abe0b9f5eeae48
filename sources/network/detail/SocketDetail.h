#pragma once
// What the two sockets share of the system's socket API.
#include "logging/Print.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace NetworkDetail
{
inline sockaddr_in Endpoint(uint32_t address, uint16_t port)
{
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    endpoint.sin_addr.s_addr = htonl(address);
    return endpoint;
}

// A socket failure goes to the engine's log as a warning with the system's error number
// (the texts end in a line break, which the log gives each line itself).
inline void Report(const char* format, int error)
{
    char text[256];
    std::snprintf(text, sizeof text, format, error);
    const size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n')
    {
        text[length - 1] = '\0';
    }
    Print(LogLevel::Warning, "%s", text);
}

uint16_t LocalPortOf(int handle);
} // namespace NetworkDetail
