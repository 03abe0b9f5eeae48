#pragma once
#include "common/VeApi.h"
#include "network/PacketManager.h"
#include "network/Socket.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <unordered_map>

// Datagrams to and from any peer through one UDP socket: a receive thread that blocks in
// the system and a send thread that sends the queued packets in order, each to the
// packet's own address and port.
class VE_API UDPPacketManager final : public PacketManager
{
public:
    // The largest datagram received; longer ones are dropped.
    static constexpr size_t k_receiveBufferSize = 32768;

    // Binds the socket to port on every local address; port 0 leaves it unbound until the
    // first send.
    explicit UDPPacketManager(uint16_t port);
    // Ends both threads (bounded: a blocked receive is woken), logging before and after.
    ~UDPPacketManager();

    // Starts the send thread, and the receive thread when the socket is bound (otherwise
    // the send thread starts it after the first send). A stopped manager is not started
    // again.
    void Start();
    // Closes the socket: the receive thread ends, and later sends fail.
    void Stop() override;

    uint16_t GetLocalPort() const { return m_socket.GetLocalPort(); }
    bool IsBound() const { return m_socket.IsBound(); }
    // Datagrams dropped because the received queue was full.
    uint64_t GetDroppedCount() const { return m_dropped; }
    // A peer's datagrams longer than the receive buffer are reported at most once in this
    // many seconds, with how many were dropped since its last report.
    static constexpr int k_oversizeReportSeconds = 10;

private:
    // What was said about one peer's oversized datagrams.
    struct OversizeReport
    {
        std::chrono::steady_clock::time_point last;
        uint64_t unreported = 0;
    };

    void ReceiveLoop();
    void ReportOversized(uint32_t address, uint16_t port);
    void SendLoop();
    void StartReceiving();

    UDPSocket m_socket;
    std::mutex m_threadMutex;
    std::atomic<bool> m_receiving{false};
    std::atomic<uint64_t> m_dropped{0};
    // Only the receive thread touches it.
    std::unordered_map<uint64_t, OversizeReport> m_oversized;
};
