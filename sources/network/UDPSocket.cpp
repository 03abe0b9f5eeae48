#include "network/Socket.h"

#include "network/detail/SocketDetail.h"

#include <sys/time.h>
#include <unistd.h>

namespace
{
// A receive blocked in the system returns after this long even when nothing came, so that
// its thread sees a stop request whatever the system does on a shutdown.
constexpr suseconds_t k_receiveWaitMicroseconds = 200000;
} // namespace

UDPSocket::UDPSocket(uint16_t port)
{
    const int handle = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (handle < 0)
    {
        NetworkDetail::Report("Error at socket(): %d\n", errno);
        return;
    }
    timeval wait{};
    wait.tv_usec = k_receiveWaitMicroseconds;
    setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    m_handle = handle;
    if (port == 0)
        return;
    const sockaddr_in local = NetworkDetail::Endpoint(INADDR_ANY, port);
    if (bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0)
        NetworkDetail::Report("bind failed with error: %d\n", errno);
    else
        m_bound = true;
}

UDPSocket::~UDPSocket()
{
    const int handle = m_handle.exchange(-1);
    if (handle >= 0)
        ::close(handle);
}

bool UDPSocket::SetBroadcast(bool allow)
{
    const int value = allow ? 1 : 0;
    if (setsockopt(m_handle, SOL_SOCKET, SO_BROADCAST, &value, sizeof(value)) != 0)
    {
        NetworkDetail::Report("setsockopt failed with error: %d\n", errno);
        return false;
    }
    return true;
}

int UDPSocket::Receive(void* buffer, size_t size, uint32_t& address, uint16_t& port,
                       int& errorNumber)
{
    errorNumber = 0;
    if (m_closed)
    {
        errorNumber = EBADF;
        return -1;
    }
    sockaddr_in sender{};
    socklen_t senderSize = sizeof(sender);
    // MSG_TRUNC: the datagram's own length, so that one longer than the buffer is known
    // and dropped instead of handed on cut.
    const ssize_t received = recvfrom(m_handle, buffer, size, MSG_TRUNC,
                                      reinterpret_cast<sockaddr*>(&sender), &senderSize);
    if (received < 0)
    {
        errorNumber = errno;
        if (errorNumber == EWOULDBLOCK)
            errorNumber = EAGAIN;
        if (errorNumber != EAGAIN && errorNumber != EINTR)
            NetworkDetail::Report("Error at recvfrom(): %d\n", errorNumber);
        return -1;
    }
    if (m_closed)
    {
        errorNumber = EBADF;
        return -1;
    }
    address = ntohl(sender.sin_addr.s_addr);
    port = ntohs(sender.sin_port);
    if (size_t(received) > size)
    {
        errorNumber = EMSGSIZE;
        return -1;
    }
    return int(received);
}

int UDPSocket::Send(const void* bytes, size_t length, uint32_t address, uint16_t port)
{
    const sockaddr_in destination = NetworkDetail::Endpoint(address, port);
    const ssize_t sent =
        m_closed ? -1
                 : sendto(m_handle, bytes, length, MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr*>(&destination), sizeof(destination));
    if (sent < 0)
        NetworkDetail::Report("Error at sendto(): %d\n", m_closed ? EBADF : errno);
    m_bound = true;
    return sent < 0 ? -1 : int(sent);
}

void UDPSocket::Close()
{
    if (m_closed.exchange(true))
        return;
    // Wakes a receive blocked in the system; the descriptor stays ours until destruction.
    if (m_handle >= 0 && shutdown(m_handle, SHUT_RDWR) != 0 && errno != ENOTCONN)
        NetworkDetail::Report("closesocket failed with error: %d\n", errno);
}
