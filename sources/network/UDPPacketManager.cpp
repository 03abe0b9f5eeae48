#include "network/UDPPacketManager.h"

#include "logging/Print.h"

#include <cerrno>

UDPPacketManager::UDPPacketManager(uint16_t port)
    : PacketManager(k_receiveBufferSize), m_socket(port)
{
}

UDPPacketManager::~UDPPacketManager()
{
    m_stop = true;
    Print(LogLevel::Info, "UDPPacketManager. Waiting for workers to finish");
    WakeAll();
    if (m_sendThread.joinable())
        m_sendThread.join();
    m_socket.Close();
    if (m_receiveThread.joinable())
        m_receiveThread.join();
    Print(LogLevel::Info, "UDPPacketManager. Done, all workers are deleted");
}

void UDPPacketManager::Start()
{
    if (m_sendThread.joinable() || m_socket.IsClosed())
        return;
    m_stop = false;
    m_buffer.assign(m_bufferSize, 0);
    if (m_socket.IsBound())
        StartReceiving();
    m_sendThread = std::thread([this] { SendLoop(); });
}

void UDPPacketManager::Stop()
{
    m_socket.Close();
}

void UDPPacketManager::StartReceiving()
{
    std::lock_guard lock(m_threadMutex);
    if (m_receiving.exchange(true))
        return;
    m_receiveThread = std::thread([this] { ReceiveLoop(); });
}

void UDPPacketManager::ReceiveLoop()
{
    while (!m_stop && !m_socket.IsClosed())
    {
        uint32_t address = 0;
        uint16_t port = 0;
        int error = 0;
        const int received =
            m_socket.Receive(m_buffer.data(), m_buffer.size(), address, port, error);
        if (received < 0)
        {
            // Nothing came in the wait, or the socket was closed: look at the flags again.
            if (error == EAGAIN || error == EINTR || m_socket.IsClosed())
                continue;
            if (error == EMSGSIZE)
            {
                ReportOversized(address, port);
                continue;
            }
            VE_LOG_WARNING("recvfrom");
            continue;
        }
        // An empty datagram carries nothing, and an empty packet is what the queue hands out
        // when it has none: queued, it would end the owner's reading early.
        if (received == 0)
            continue;
        Network::Packet packet(m_buffer.data(), size_t(received));
        packet.SetEndpoint(port, address);
        if (!PushReceived(std::move(packet)))
            ++m_dropped;
    }
}

void UDPPacketManager::ReportOversized(uint32_t address, uint16_t port)
{
    const auto now = std::chrono::steady_clock::now();
    // A flood from ever new ports must not grow the table without end.
    constexpr size_t k_maxPeers = 1024;
    if (m_oversized.size() >= k_maxPeers)
        std::erase_if(
            m_oversized, [&](const auto& entry)
            { return now - entry.second.last >= std::chrono::seconds(k_oversizeReportSeconds); });
    if (m_oversized.size() >= k_maxPeers)
        m_oversized.clear();
    const uint64_t key = uint64_t(port) << 32 | address;
    auto [entry, first] = m_oversized.try_emplace(key);
    OversizeReport& report = entry->second;
    ++report.unreported;
    if (!first && now - report.last < std::chrono::seconds(k_oversizeReportSeconds))
        return;
    Print(LogLevel::Warning,
          "UDP: %llu datagram(s) from %u.%u.%u.%u:%u longer than the %zu-byte receive buffer "
          "dropped",
          static_cast<unsigned long long>(report.unreported), address >> 24, address >> 16 & 0xFFu,
          address >> 8 & 0xFFu, address & 0xFFu, unsigned(port), m_buffer.size());
    report.last = now;
    report.unreported = 0;
}

void UDPPacketManager::SendLoop()
{
    while (!m_stop)
    {
        Network::Packet packet;
        {
            std::unique_lock lock(m_outboundMutex);
            while (m_outbound.empty())
            {
                if (m_stop)
                    return;
                m_drained.notify_all();
                m_workAvailable.wait(lock);
            }
            if (m_stop)
                return;
            packet = m_outbound.front();
            m_outbound.pop_front();
        }
        if (packet.IsBroadcast())
            m_socket.SetBroadcast(true);
        const int sent = m_socket.Send(packet.GetData(), packet.GetLength(), packet.GetAddress(),
                                       packet.GetPort());
        if (sent < 0)
            VE_LOG_WARNING("sendto");
        else if (!m_receiving && m_socket.IsBound())
            StartReceiving();
        if (packet.IsBroadcast())
            m_socket.SetBroadcast(false);
    }
}
