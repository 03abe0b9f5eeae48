#include "network/Socket.h"

#include "network/detail/SocketDetail.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
// How often a connection attempt looks at its cancel flag while it waits.
constexpr int k_connectSliceMs = 50;

bool SetNonBlocking(int handle)
{
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0)
    {
        NetworkDetail::Report("ioctlsocket failed with error: %d\n", errno);
        return false;
    }
    return true;
}

// The local address is taken: the range moves on to the next port.
bool PortTaken(int error)
{
    return error == EADDRINUSE || error == EADDRNOTAVAIL || error == ENOTSOCK;
}

bool AccessDenied(int error)
{
    return error == EACCES || error == EPERM;
}

// Errors of accept that concern one connection, not the listening socket.
bool TransientAcceptError(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED ||
           error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM ||
           error == EPROTO;
}

void ShutdownAndClose(int handle)
{
    if (shutdown(handle, SHUT_WR) != 0 && errno != ENOTCONN)
        NetworkDetail::Report("client TCP shutdown failed with error: %d\n", errno);
    if (::close(handle) != 0)
        NetworkDetail::Report("client TCP closesocket failed with error: %d\n", errno);
}
} // namespace

TCPSocket::TCPSocket(int firstPort, int lastPort) : m_firstPort(firstPort), m_lastPort(lastPort)
{
    CreateAndBind(firstPort);
}

TCPSocket::~TCPSocket()
{
    Close();
    std::lock_guard lock(m_mutex);
    const int handle = m_handle.exchange(-1);
    if (handle >= 0)
        ::close(handle);
}

bool TCPSocket::CreateAndBind(int port)
{
    std::lock_guard lock(m_mutex);
    return CreateAndBindLocked(port) == 0;
}

int TCPSocket::CreateAndBindLocked(int port)
{
    m_currentPort = port;
    m_bound = false;
    const int old = m_handle.exchange(-1);
    if (old >= 0)
        ::close(old);
    const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (handle < 0)
    {
        const int error = errno;
        NetworkDetail::Report("Error at socket(): %d\n", error);
        return error;
    }
    m_handle = handle;
    // A port of a connection that just ended (waiting out its last packets) can be bound
    // again; a port another socket holds still cannot.
    const int reuse = 1;
    setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    if (port == 0)
        return 0;
    const sockaddr_in local = NetworkDetail::Endpoint(INADDR_ANY, uint16_t(port));
    if (bind(handle, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0)
    {
        const int error = errno;
        NetworkDetail::Report("bind failed with error: %d\n", error);
        return error;
    }
    m_bound = true;
    return 0;
}

int TCPSocket::Listen()
{
    std::lock_guard lock(m_mutex);
    // A socket whose port could not be bound would listen on a port the system picks,
    // where no client looks for it.
    const bool unbound = m_currentPort != 0 && !m_bound;
    if (unbound || listen(m_handle, SOMAXCONN) != 0)
    {
        const int error = unbound ? EADDRINUSE : errno;
        NetworkDetail::Report("listen failed with error: %d\n", error);
        const int handle = m_handle.exchange(-1);
        if (handle >= 0)
            ::close(handle);
        return error;
    }
    return SetNonBlocking(m_handle) ? 0 : 1;
}

int TCPSocket::Accept()
{
    const int listening = m_handle;
    pollfd entry{listening, POLLIN, 0};
    const int ready = poll(&entry, 1, 0);
    if (ready < 0 || (ready > 0 && (entry.revents & POLLNVAL)))
    {
        NetworkDetail::Report("select() returned with error %d\n", ready < 0 ? errno : EBADF);
        return 1;
    }
    if (ready == 0 || !(entry.revents & POLLIN))
        return 0;
    // Accepted sockets are non-blocking from the start.
    const int client = accept4(listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0)
    {
        const int error = errno;
        if (TransientAcceptError(error))
            return error == EAGAIN || error == EWOULDBLOCK || error == EINTR ? 0 : 1;
        NetworkDetail::Report("accept failed with error: %d\n", error);
        std::lock_guard lock(m_mutex);
        const int handle = m_handle.exchange(-1);
        if (handle >= 0)
            ::close(handle);
        return 1;
    }
    std::lock_guard lock(m_mutex);
    m_clients.push_back(client);
    return 0;
}

int TCPSocket::Connect(uint32_t address, uint16_t port, int timeoutMs,
                       const std::atomic<bool>* cancel)
{
    const sockaddr_in remote = NetworkDetail::Endpoint(address, port);
    const int range = m_lastPort > m_firstPort ? m_lastPort - m_firstPort + 1 : 1;
    int error = 0;
    // Once through the range at most.
    for (int attempt = 0; attempt < range; ++attempt)
    {
        int handle = -1;
        {
            std::lock_guard lock(m_mutex);
            if (attempt > 0)
            {
                const int current = m_currentPort;
                const int next = m_lastPort > 0 && current < m_lastPort ? current + 1 : m_firstPort;
                error = CreateAndBindLocked(next);
            }
            else
            {
                // A used stream socket cannot connect again: a fresh one on the same port.
                error = CreateAndBindLocked(m_currentPort);
            }
            handle = m_handle;
            if (error == 0 && handle >= 0 && !SetNonBlocking(handle))
                error = EINVAL;
            if (error == 0 && handle >= 0 &&
                ::connect(handle, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) != 0)
                error = errno;
        }
        if (handle < 0 && error == 0)
            error = EBADF;
        if (error == EINPROGRESS)
        {
            error = ETIMEDOUT;
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            while (std::chrono::steady_clock::now() < deadline)
            {
                if (cancel && cancel->load())
                {
                    error = ECANCELED;
                    break;
                }
                pollfd entry{handle, POLLOUT, 0};
                const int ready = poll(&entry, 1, k_connectSliceMs);
                if (ready < 0 && errno != EINTR)
                {
                    error = errno;
                    break;
                }
                if (ready > 0)
                {
                    int result = 0;
                    socklen_t size = sizeof(result);
                    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &result, &size) != 0)
                        result = errno;
                    error = result;
                    break;
                }
            }
        }
        if (error == 0)
        {
            m_bound = true;
            return 0;
        }
        NetworkDetail::Report("connecting TCP socket failed with: %d\n", error);
        if (AccessDenied(error))
            return k_accessDenied;
        if (!PortTaken(error))
            break;
    }
    // A socket whose attempt failed is replaced, so that nothing of it lingers.
    std::lock_guard lock(m_mutex);
    CreateAndBindLocked(m_currentPort);
    return error;
}

bool TCPSocket::Known(int handle) const
{
    return std::find(m_clients.begin(), m_clients.end(), handle) != m_clients.end();
}

int TCPSocket::OwnOrClient(int handle) const
{
    if (handle < 0)
        return m_handle;
    return Known(handle) ? handle : -1;
}

int TCPSocket::Receive(int handle, void* buffer, size_t size)
{
    std::unique_lock lock(m_mutex);
    const int target = OwnOrClient(handle);
    if (target < 0)
        return -1;
    const ssize_t received = recv(target, buffer, size, MSG_DONTWAIT);
    if (received >= 0)
        return int(received);
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ENOTCONN)
        return -1;
    NetworkDetail::Report("Error at TCPSocket's recvfrom(): %d\n", error);
    if (handle >= 0)
    {
        if (::close(handle) != 0)
            NetworkDetail::Report("client TCP closesocket failed with error: %d\n", errno);
        m_clients.erase(std::find(m_clients.begin(), m_clients.end(), handle));
    }
    return -2;
}

int TCPSocket::Send(int handle, const void* bytes, size_t length, int& errorNumber)
{
    errorNumber = 0;
    std::unique_lock lock(m_mutex);
    const int target = OwnOrClient(handle);
    if (target < 0)
    {
        errorNumber = EBADF;
        return -1;
    }
    const ssize_t sent = send(target, bytes, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0)
    {
        errorNumber = errno == EWOULDBLOCK ? EAGAIN : errno;
        return -1;
    }
    return int(sent);
}

void TCPSocket::CloseClient(int handle, bool shutdownFirst)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find(m_clients.begin(), m_clients.end(), handle);
    if (it == m_clients.end())
        return;
    if (shutdownFirst && shutdown(handle, SHUT_WR) != 0 && errno != ENOTCONN)
        NetworkDetail::Report("client TCP shutdown failed with error: %d\n", errno);
    if (::close(handle) != 0)
        NetworkDetail::Report("client TCP closesocket failed with error: %d\n", errno);
    m_clients.erase(it);
}

void TCPSocket::Close()
{
    std::lock_guard lock(m_mutex);
    if (m_bound && m_handle >= 0 && shutdown(m_handle, SHUT_WR) != 0 && errno != ENOTCONN)
        NetworkDetail::Report("TCP shutdown failed with error: %d\n", errno);
    m_bound = false;
    for (const int client : m_clients)
        ShutdownAndClose(client);
    m_clients.clear();
}

void TCPSocket::CloseOwn()
{
    std::lock_guard lock(m_mutex);
    CreateAndBindLocked(m_currentPort);
}

std::vector<int> TCPSocket::GetClientSockets() const
{
    std::lock_guard lock(m_mutex);
    return m_clients;
}

void TCPSocket::WaitReadable(const std::vector<int>& handles, int timeoutMs) const
{
    std::vector<pollfd> entries;
    entries.reserve(handles.size());
    for (const int handle : handles)
        entries.push_back(pollfd{handle < 0 ? m_handle.load() : handle, POLLIN, 0});
    // A descriptor closed meanwhile only ends the wait early; reads check it again.
    poll(entries.data(), nfds_t(entries.size()), timeoutMs);
}

void TCPSocket::WaitWritable(int handle, int timeoutMs) const
{
    pollfd entry{handle < 0 ? m_handle.load() : handle, POLLOUT, 0};
    poll(&entry, 1, timeoutMs);
}
