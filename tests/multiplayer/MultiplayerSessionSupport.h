#pragma once
// What the tests of a client on the wire share: a socket standing in for the server, a
// fixture that runs each case in a network namespace of its own, and the server's entry.
#include "MultiplayerTestSupport.h"

#include "multiplayer/ServerInfo.h"
#include "network/NetworkTestSupport.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <utility>
#include <vector>

namespace MultiplayerTest
{
using namespace std::chrono_literals;
using NetworkTest::PlainSocket;

// Entered once for the whole program, before any thread starts.
inline const bool s_sessionUserNamespace = NetTest::EnterUserNamespace();

inline sockaddr_in Endpoint(uint32_t address, uint16_t port)
{
    sockaddr_in endpoint{};
    endpoint.sin_family = AF_INET;
    endpoint.sin_port = htons(port);
    endpoint.sin_addr.s_addr = htonl(address);
    return endpoint;
}

// A datagram socket standing in for a server at address:80.
class FakeServer
{
public:
    // port 0: one the system picks (a relay's or translator's port in front of the server).
    explicit FakeServer(uint32_t address = NetTest::k_loopback, uint16_t port = 80)
        : m_socket(SOCK_DGRAM)
    {
        const sockaddr_in local = Endpoint(address, port);
        m_bound =
            bind(m_socket.Handle(), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    bool Bound() const { return m_bound; }
    void SendTo(uint16_t port, const Bytes& bytes)
    {
        const sockaddr_in to = Endpoint(NetTest::k_loopback, port);
        sendto(m_socket.Handle(), bytes.data(), bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    // Every datagram that arrives within the limit (it stops at the first quiet 100 ms).
    std::vector<Bytes> Receive(std::chrono::milliseconds limit = 1000ms)
    {
        std::vector<Bytes> datagrams;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            pollfd entry{m_socket.Handle(), POLLIN, 0};
            if (poll(&entry, 1, datagrams.empty() ? 1000 : 100) <= 0)
                break;
            uint8_t buffer[65536];
            const ssize_t got = recv(m_socket.Handle(), buffer, sizeof buffer, 0);
            if (got > 0)
                datagrams.emplace_back(buffer, buffer + got);
        }
        return datagrams;
    }

    // The datagrams that arrive until one passes last (that one included), or until the
    // limit; the flag tells whether it came.
    std::pair<std::vector<Bytes>, bool> ReceiveUntil(const std::function<bool(const Bytes&)>& last,
                                                     std::chrono::milliseconds limit = 3000ms)
    {
        std::vector<Bytes> datagrams;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            pollfd entry{m_socket.Handle(), POLLIN, 0};
            if (poll(&entry, 1, 50) <= 0)
                continue;
            uint8_t buffer[65536];
            const ssize_t got = recv(m_socket.Handle(), buffer, sizeof buffer, 0);
            if (got <= 0)
                continue;
            datagrams.emplace_back(buffer, buffer + got);
            if (last(datagrams.back()))
                return {std::move(datagrams), true};
        }
        return {std::move(datagrams), false};
    }

private:
    PlainSocket m_socket;
    bool m_bound = false;
};

class Session : public NetworkTest::InNamespace
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_sessionUserNamespace);
        NetworkTest::InNamespace::SetUp();
    }
};

inline ServerInfo Loopback(const std::string& code = "")
{
    ServerInfo server;
    server.address = NetTest::k_loopback;
    server.name = "room";
    server.accessCode = code;
    return server;
}

// Whether a datagram's payload holds the bytes of one message.
inline bool Carries(const Bytes& datagram, const Bytes& message)
{
    return std::search(datagram.begin() + 34, datagram.end(), message.begin(), message.end()) !=
           datagram.end();
}
} // namespace MultiplayerTest
