#pragma once
// What the network tests share: a namespace per test case, plain blocking sockets as the
// peers the managers talk to, and waiting for a condition with a bound.
#include "support/NetNamespace.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace NetworkTest
{
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// Every case in a network namespace of its own.
class InNamespace : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_namespace.Ready()) << m_namespace.Failure(); }
    NetTest::Namespace m_namespace;
};

inline bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

inline sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(NetTest::k_loopback);
    return address;
}

// A plain blocking socket the test owns.
class PlainSocket
{
public:
    explicit PlainSocket(int type) : m_handle(socket(AF_INET, type | SOCK_CLOEXEC, 0)) {}
    explicit PlainSocket(int handle, bool) : m_handle(handle) {}
    ~PlainSocket()
    {
        if (m_handle >= 0)
            close(m_handle);
    }
    PlainSocket(PlainSocket&& other) noexcept : m_handle(other.m_handle) { other.m_handle = -1; }
    PlainSocket& operator=(PlainSocket&& other) noexcept
    {
        if (this != &other)
        {
            if (m_handle >= 0)
                close(m_handle);
            m_handle = other.m_handle;
            other.m_handle = -1;
        }
        return *this;
    }
    PlainSocket(const PlainSocket&) = delete;
    PlainSocket& operator=(const PlainSocket&) = delete;

    int Handle() const { return m_handle; }
    // With shared set, another socket may bind the port too while neither listens.
    bool Bind(uint16_t port, bool shared = true)
    {
        const int reuse = shared ? 1 : 0;
        setsockopt(m_handle, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
        const sockaddr_in local = Loopback(port);
        return bind(m_handle, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0;
    }
    bool Listen(uint16_t port) { return Bind(port) && listen(m_handle, 16) == 0; }
    bool Connect(uint16_t port)
    {
        const sockaddr_in remote = Loopback(port);
        return connect(m_handle, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) == 0;
    }
    // An accepted connection, or an invalid socket after the limit.
    PlainSocket Accept(std::chrono::milliseconds limit = 3000ms)
    {
        pollfd entry{m_handle, POLLIN, 0};
        if (poll(&entry, 1, int(limit.count())) <= 0)
            return PlainSocket(-1, true);
        return PlainSocket(accept4(m_handle, nullptr, nullptr, SOCK_CLOEXEC), true);
    }
    // Up to count bytes arriving within the limit.
    Bytes Read(size_t count, std::chrono::milliseconds limit = 3000ms)
    {
        Bytes bytes;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (bytes.size() < count)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd entry{m_handle, POLLIN, 0};
            if (left.count() <= 0 || poll(&entry, 1, int(left.count())) <= 0)
                break;
            uint8_t buffer[65536];
            const ssize_t got =
                recv(m_handle, buffer, std::min(sizeof(buffer), count - bytes.size()), 0);
            if (got <= 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + got);
        }
        return bytes;
    }
    bool SendAll(const Bytes& bytes)
    {
        size_t offset = 0;
        while (offset < bytes.size())
        {
            const ssize_t sent =
                send(m_handle, bytes.data() + offset, bytes.size() - offset, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            offset += size_t(sent);
        }
        return true;
    }
    uint16_t LocalPort() const
    {
        sockaddr_in local{};
        socklen_t size = sizeof(local);
        getsockname(m_handle, reinterpret_cast<sockaddr*>(&local), &size);
        return ntohs(local.sin_port);
    }

private:
    int m_handle;
};

// Bytes that are never zero, so that a keep-alive frame among them shows.
inline Bytes Pattern(size_t size, unsigned seed = 1)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t((i * 7 + seed) % 251 + 1);
    return bytes;
}
} // namespace NetworkTest
