#pragma once
#include "common/VeApi.h"
#include "network/Packet.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// What the UDP and TCP managers share: a queue of received packets that the owner polls,
// a queue of packets to send that a send thread empties, and the worker threads, so that
// the thread owning a manager never waits on the network. The managers carry the bytes
// without reading them. Owners hold a manager through a shared pointer of its concrete
// class (there is no virtual destructor).
class VE_API PacketManager
{
public:
    // Received packets kept at most: a datagram arriving at a full queue is dropped, and a
    // stream is not read further until the owner has taken some (the peer then waits).
    static constexpr size_t k_maxReceivedPackets = 8192;
    // A reader that found the queue full waits until no more than this many are left.
    static constexpr size_t k_roomAgain = k_maxReceivedPackets / 2;

    PacketManager(const PacketManager&) = delete;
    PacketManager& operator=(const PacketManager&) = delete;

    // Waits until the send queue is empty or the manager stops. Returns 0.
    virtual int WaitUntilSent();
    // The oldest received packet, or an empty one (no data, length 0) when none waits; the
    // queue never holds an empty packet, so an empty one always means the queue is empty.
    virtual Network::Packet PopReceivedPacket();
    // Appends a copy to the send queue and wakes the send thread. Returns 0.
    virtual int QueuePacket(const Network::Packet& packet);
    virtual void Stop() = 0;
    // The number of received packets waiting (not of packets waiting to be sent).
    virtual int GetQueueSize();

    // The number of packets waiting to be sent.
    size_t GetSendQueueSize();

protected:
    explicit PacketManager(size_t bufferSize);
    ~PacketManager();

    // Appends a received packet; false (and nothing kept) when the queue is full.
    bool PushReceived(Network::Packet packet);
    // Appends packets in one go, as many as there is room for; the vector is emptied.
    void PushReceived(std::vector<Network::Packet>& packets);
    bool ReceivedQueueFull();
    // How many more packets the received queue takes.
    int RoomLeft();
    // Waits until the received queue is down to k_roomAgain, the manager stops or
    // timeoutMs passed.
    void WaitForRoom(int timeoutMs);
    void WakeAll();

    std::atomic<bool> m_stop{true};
    std::vector<uint8_t> m_buffer;
    size_t m_bufferSize;
    std::thread m_receiveThread;
    std::thread m_sendThread;
    std::mutex m_inboundMutex;
    std::mutex m_outboundMutex;
    std::deque<Network::Packet> m_inbound;
    std::deque<Network::Packet> m_outbound;
    // The send thread waits on it; signalled when a packet is queued or a keep-alive
    // frame is ready.
    std::condition_variable m_workAvailable;
    // Broadcast by the send thread whenever it finds the send queue empty.
    std::condition_variable m_drained;
    // Signalled when the owner takes a packet from a full received queue.
    std::condition_variable m_roomAvailable;
};
