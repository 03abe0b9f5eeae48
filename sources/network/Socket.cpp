#include "network/Socket.h"

#include "network/detail/SocketDetail.h"

#include <cstdlib>
#include <unistd.h>

namespace NetworkDetail
{
uint16_t LocalPortOf(int handle)
{
    if (handle < 0)
        return 0;
    sockaddr_in local{};
    socklen_t size = sizeof(local);
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return 0;
    return ntohs(local.sin_port);
}
} // namespace NetworkDetail

Socket::~Socket() = default;

uint16_t Socket::GetLocalPort() const
{
    return NetworkDetail::LocalPortOf(m_handle);
}

uint32_t str2ip(std::string& text)
{
    uint32_t address = 0;
    for (int octet = 0; octet < 4; ++octet)
    {
        const size_t dot = text.find('.');
        const std::string part = text.substr(0, dot);
        const uint32_t value = static_cast<uint32_t>(std::atoi(part.c_str())) & 0xFFu;
        address = (address << 8) | value;
        if (dot != std::string::npos)
            text.erase(0, dot + 1);
    }
    return address;
}
