#pragma once
// What the two sockets share of the system's socket API.
#include <cerrno>
#include <cstdint>
#include <cstdio>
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

// A socket failure goes to standard output with the system's error number, as the
// transport's failures always have.
inline void Report(const char* format, int error)
{
    std::printf(format, error);
    std::fflush(stdout);
}

uint16_t LocalPortOf(int handle);
} // namespace NetworkDetail
