#pragma once
#include "common/VeApi.h"
#include "network/PacketManager.h"
#include "network/Socket.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A byte stream carried as packets, in one of two roles. Listening (the server, one
// manager per client slot): an accept thread takes clients, the receive thread reads what
// each sends, and the send thread sends every queued packet to every connected client.
// Connecting (the client): the manager's own threads make the connection, without ever
// blocking the owner, and keep it alive with an 8-byte frame of zeros after a second in
// which nothing was received. Received bytes come as packets of at most 1,400 bytes in
// arrival order; nothing in them is read.
class VE_API TCPPacketManager final : public PacketManager
{
public:
    // A connection attempt gives up after this long without an answer.
    static constexpr int k_connectTimeoutMs = 3000;
    // Silence after which the connecting role sends a keep-alive frame.
    static constexpr int k_keepAliveAfterMs = 1000;
    // A send that makes no progress for this long gives up on its socket.
    static constexpr int k_sendStallMs = 1000;
    static constexpr size_t k_keepAliveBytes = 8;

    enum class Connection
    {
        None,       // listening, or never asked to connect
        Connecting, // an attempt runs on the manager's thread
        Connected,
        Closed, // the peer closed; the next send or keep-alive connects again
        Failed, // the last attempt failed; a later send tries again
    };

    // The socket is bound to firstPort at once; a connection attempt whose local port is
    // taken moves through the range up to lastPort (0: no range).
    TCPPacketManager(int firstPort, int lastPort);
    explicit TCPPacketManager(int port);
    // Ends every thread, bounded even when a peer takes nothing or never answers, and
    // logs before and after.
    ~TCPPacketManager();

    // Sizes the receive buffer; called once, before Listen or Connect.
    void Initialize();
    // Listening role: listens without blocking and starts the accept, receive and send
    // threads. False when the socket cannot listen (its port is taken): no thread runs.
    bool Listen();
    // Connecting role: stops a connection that runs, then starts the manager's threads,
    // which connect to address:port (within k_connectTimeoutMs) and then carry the
    // stream. Returns at once: true when the attempt was started, false for a listening
    // manager or an empty endpoint. How the attempt ended shows in GetConnection and
    // GetConnectFailed and goes to the failure callback.
    bool Connect(uint32_t address, uint16_t port);
    // Ends the receive thread and, at its next wait, the send thread; shuts the own socket
    // down for sending and closes accepted ones.
    void Stop() override;
    // Drops every packet waiting to be sent; a packet being sent is finished.
    void ClearOutboundQueue();
    // Listening role: closes the accepted connection whose peer is address:port (as the
    // chunks it sent name it), leaving the others. False when there is none.
    bool CloseClient(uint32_t address, uint16_t port);
    // While set, no keep-alive frame is made or sent (the owner sets it around the chunks
    // of one large frame).
    void SetKeepAliveSuppressed(bool suppressed);
    // Called on the manager's thread after every failed connection attempt (refused,
    // unreachable, no answer in time, access denied, no local port free). Set it before
    // Connect. It must not stop or destroy the manager (that joins the thread it runs on);
    // the owner raises its warning from it and acts on its own thread.
    void SetConnectFailedCallback(std::function<void(int error)> callback);

    Connection GetConnection() const { return m_connection; }
    // The last attempt failed (access denied or any other failure).
    bool GetConnectFailed() const { return m_connectFailed; }
    // The error of the last failed attempt: TCPSocket::k_accessDenied or an errno value.
    int GetLastConnectError() const { return m_lastConnectError; }
    uint16_t GetLocalPort() const { return m_socket.GetLocalPort(); }
    size_t GetClientCount() const { return m_socket.GetClientSockets().size(); }

private:
    void AcceptLoop();
    void ReceiveLoop();
    void SendLoop();
    void ReceiveListening();
    void ReceiveConnecting();
    bool Establish();
    // Sends every byte of packet on one socket (-1: the own one); false on a failure or a
    // stall.
    bool SendAll(int handle, const Network::Packet& packet);
    void MakeKeepAlive();
    // Reads up to a burst of chunks from one socket (-1: the own one) into the received
    // queue; returns the last read's result (TCPSocket::Receive), 1 when the burst ended
    // with bytes still to read, and how many packets were taken.
    int ReadBurst(int handle, size_t& taken);
    void JoinWorkers();

    TCPSocket m_socket;
    std::thread m_acceptThread;
    bool m_listening = false;
    std::unique_ptr<Network::Packet> m_pendingKeepAlive; // under m_outboundMutex
    std::atomic<bool> m_connectFailed{false};
    std::atomic<int> m_lastConnectError{0};
    std::atomic<uint32_t> m_remoteAddress{0};
    std::atomic<uint16_t> m_remotePort{0};
    std::atomic<bool> m_keepAliveSuppressed{false};
    std::atomic<Connection> m_connection{Connection::None};
    // Guards the change from one connection to the next; the epoch counts connections.
    std::mutex m_connectionMutex;
    uint64_t m_connectionEpoch = 0;
    uint64_t m_clearCount = 0; // under m_outboundMutex
    std::atomic<int64_t> m_lastActivity{0};
    std::mutex m_callbackMutex;
    std::function<void(int)> m_connectFailedCallback;
    std::vector<Network::Packet> m_burst; // the receive thread's
    std::vector<uint8_t> m_readBuffer;    // the receive thread's, many chunks long
};
