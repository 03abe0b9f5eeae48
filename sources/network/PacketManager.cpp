#include "network/PacketManager.h"

#include <algorithm>
#include <chrono>

PacketManager::PacketManager(size_t bufferSize) : m_bufferSize(bufferSize) {}

PacketManager::~PacketManager() = default;

int PacketManager::WaitUntilSent()
{
    std::unique_lock lock(m_outboundMutex);
    m_drained.wait(lock, [this] { return m_outbound.empty() || m_stop.load(); });
    return 0;
}

Network::Packet PacketManager::PopReceivedPacket()
{
    std::lock_guard lock(m_inboundMutex);
    if (m_inbound.empty())
        return Network::Packet();
    Network::Packet packet = std::move(m_inbound.front());
    m_inbound.pop_front();
    // The waiting reader is woken once the queue has half its room again: woken at every
    // packet taken from a full queue, it would read one chunk per wake-up.
    if (m_inbound.size() == k_roomAgain)
        m_roomAvailable.notify_all();
    return packet;
}

int PacketManager::QueuePacket(const Network::Packet& packet)
{
    {
        std::lock_guard lock(m_outboundMutex);
        m_outbound.push_back(packet);
    }
    m_workAvailable.notify_one();
    return 0;
}

int PacketManager::GetQueueSize()
{
    std::lock_guard lock(m_inboundMutex);
    return int(m_inbound.size());
}

size_t PacketManager::GetSendQueueSize()
{
    std::lock_guard lock(m_outboundMutex);
    return m_outbound.size();
}

bool PacketManager::PushReceived(Network::Packet packet)
{
    // An empty packet in the queue would read as the end of it.
    if (packet.GetLength() == 0)
        return true;
    std::lock_guard lock(m_inboundMutex);
    if (m_inbound.size() >= k_maxReceivedPackets)
        return false;
    m_inbound.push_back(std::move(packet));
    return true;
}

void PacketManager::PushReceived(std::vector<Network::Packet>& packets)
{
    if (packets.empty())
        return;
    {
        std::lock_guard lock(m_inboundMutex);
        for (Network::Packet& packet : packets)
        {
            if (m_inbound.size() >= k_maxReceivedPackets)
                break;
            if (packet.GetLength() == 0)
                continue;
            m_inbound.push_back(std::move(packet));
        }
    }
    packets.clear();
}

bool PacketManager::ReceivedQueueFull()
{
    std::lock_guard lock(m_inboundMutex);
    return m_inbound.size() >= k_maxReceivedPackets;
}

int PacketManager::RoomLeft()
{
    std::lock_guard lock(m_inboundMutex);
    return int(k_maxReceivedPackets - std::min(m_inbound.size(), k_maxReceivedPackets));
}

void PacketManager::WaitForRoom(int timeoutMs)
{
    std::unique_lock lock(m_inboundMutex);
    m_roomAvailable.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return m_inbound.size() <= k_roomAgain || m_stop.load(); });
}

void PacketManager::WakeAll()
{
    {
        // Taking the mutex orders the flag before a waiter's next check.
        std::lock_guard lock(m_outboundMutex);
    }
    m_workAvailable.notify_all();
    m_drained.notify_all();
    {
        std::lock_guard lock(m_inboundMutex);
    }
    m_roomAvailable.notify_all();
}
