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
            VE_LOG_WARNING("recvfrom");
            continue;
        }
        Network::Packet packet(m_buffer.data(), size_t(received));
        packet.SetEndpoint(port, address);
        if (!PushReceived(std::move(packet)))
            ++m_dropped;
    }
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
