#include "network/TCPPacketManager.h"

#include "logging/Print.h"
#include "qeframework/qetime/GetMilliseconds.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace
{
constexpr auto k_idleWait = std::chrono::milliseconds(10);
constexpr auto k_noClientWait = std::chrono::milliseconds(50);
constexpr int k_pollMs = 10;
constexpr int k_burst = 32;
} // namespace

TCPPacketManager::TCPPacketManager(int firstPort, int lastPort)
    : PacketManager(Network::Packet::s_maxPacketSize), m_socket(firstPort, lastPort)
{
}

TCPPacketManager::TCPPacketManager(int port) : TCPPacketManager(port, 0) {}

TCPPacketManager::~TCPPacketManager()
{
    m_stop = true;
    Print(LogLevel::Info, "TCPPacketManager. Waiting for workers to finish");
    WakeAll();
    if (m_sendThread.joinable())
        m_sendThread.join();
    m_stop = true;
    WakeAll();
    m_socket.Close();
    m_remoteAddress = 0;
    m_remotePort = 0;
    if (m_receiveThread.joinable())
        m_receiveThread.join();
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    Print(LogLevel::Info, "TCPPacketManager. Done, all workers are deleted");
}

void TCPPacketManager::Initialize()
{
    m_stop = false;
    m_buffer.assign(m_bufferSize, 0);
}

bool TCPPacketManager::Listen()
{
    if (m_listening || m_receiveThread.joinable() || m_sendThread.joinable())
        return false;
    if (m_buffer.size() != m_bufferSize)
        m_buffer.assign(m_bufferSize, 0);
    m_listening = true;
    m_stop = false;
    if (m_socket.Listen() != 0)
        return false;
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    m_receiveThread = std::thread([this] { ReceiveLoop(); });
    m_sendThread = std::thread([this] { SendLoop(); });
    return true;
}

bool TCPPacketManager::Connect(uint32_t address, uint16_t port)
{
    if (m_listening || (address == 0 && port == 0))
        return false;
    // A connection that runs is ended first: its threads cannot be started over.
    if (m_receiveThread.joinable() || m_sendThread.joinable())
    {
        Stop();
        JoinWorkers();
    }
    if (m_buffer.size() != m_bufferSize)
        m_buffer.assign(m_bufferSize, 0);
    {
        std::lock_guard lock(m_outboundMutex);
        m_pendingKeepAlive.reset();
    }
    m_remoteAddress = address;
    m_remotePort = port;
    m_connectFailed = false;
    m_connection = Connection::Connecting;
    m_stop = false;
    m_sendThread = std::thread([this] { SendLoop(); });
    m_receiveThread = std::thread([this] { ReceiveLoop(); });
    return true;
}

void TCPPacketManager::Stop()
{
    m_stop = true;
    WakeAll();
    m_socket.Close();
    m_remoteAddress = 0;
    m_remotePort = 0;
    if (m_receiveThread.joinable() && m_receiveThread.get_id() != std::this_thread::get_id())
        m_receiveThread.join();
    if (!m_listening)
        m_connection = Connection::None;
}

void TCPPacketManager::JoinWorkers()
{
    if (m_sendThread.joinable())
        m_sendThread.join();
    if (m_receiveThread.joinable())
        m_receiveThread.join();
}

void TCPPacketManager::ClearOutboundQueue()
{
    std::lock_guard lock(m_outboundMutex);
    m_outbound.clear();
    ++m_clearCount;
}

bool TCPPacketManager::CloseClient(uint32_t address, uint16_t port)
{
    for (const int client : m_socket.GetClientSockets())
    {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (getpeername(client, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
            peer.sin_family == AF_INET && ntohl(peer.sin_addr.s_addr) == address &&
            ntohs(peer.sin_port) == port)
        {
            m_socket.CloseClient(client, true);
            return true;
        }
    }
    return false;
}

void TCPPacketManager::SetKeepAliveSuppressed(bool suppressed)
{
    m_keepAliveSuppressed = suppressed;
    if (!suppressed)
        m_workAvailable.notify_one();
}

void TCPPacketManager::SetConnectFailedCallback(std::function<void(int error)> callback)
{
    std::lock_guard lock(m_callbackMutex);
    m_connectFailedCallback = std::move(callback);
}

void TCPPacketManager::AcceptLoop()
{
    while (!m_stop)
    {
        std::this_thread::sleep_for(k_noClientWait);
        if (!m_stop)
            m_socket.Accept();
    }
}

void TCPPacketManager::ReceiveLoop()
{
    m_lastActivity = GetMilliseconds();
    if (m_listening)
        ReceiveListening();
    else
        ReceiveConnecting();
}

void TCPPacketManager::ReceiveListening()
{
    while (!m_stop)
    {
        const std::vector<int> clients = m_socket.GetClientSockets();
        if (clients.empty())
        {
            std::this_thread::sleep_for(k_noClientWait);
            continue;
        }
        bool received = false;
        for (const int client : clients)
        {
            if (m_stop)
                break;
            if (ReceivedQueueFull())
            {
                WaitForRoom(k_pollMs);
                received = true;
                break;
            }
            size_t taken = 0;
            const int count = ReadBurst(client, taken);
            received = received || taken > 0;
            if (count == 0)
            {
                m_socket.CloseClient(client, true);
                std::this_thread::sleep_for(k_idleWait);
            }
        }
        if (!received && !m_stop)
            m_socket.WaitReadable(m_socket.GetClientSockets(), k_pollMs);
    }
}

void TCPPacketManager::ReceiveConnecting()
{
    while (!m_stop)
    {
        uint64_t epoch = 0;
        bool connected = false;
        {
            std::lock_guard lock(m_connectionMutex);
            connected = m_connection == Connection::Connected;
            epoch = m_connectionEpoch;
        }
        if (connected)
        {
            if (ReceivedQueueFull())
            {
                WaitForRoom(k_pollMs);
                continue;
            }
            size_t taken = 0;
            const int count = ReadBurst(-1, taken);
            if (taken > 0)
                m_lastActivity = GetMilliseconds();
            if (count > 0)
                continue; // the burst was full: more may be waiting
            if (count == 0 || count == -2)
            {
                // The peer closed: the next send (a keep-alive frame at the latest)
                // connects again. Only the connection this pass read from is closed.
                std::lock_guard lock(m_connectionMutex);
                if (m_connection == Connection::Connected && m_connectionEpoch == epoch)
                {
                    m_connection = Connection::Closed;
                    m_socket.CloseOwn();
                }
            }
        }
        const Connection state = m_connection;
        if (!m_keepAliveSuppressed && !m_connectFailed && state != Connection::Connecting &&
            GetMilliseconds() - m_lastActivity > k_keepAliveAfterMs)
        {
            MakeKeepAlive();
            m_lastActivity = GetMilliseconds();
        }
        if (state == Connection::Connected)
            m_socket.WaitReadable({-1}, k_pollMs);
        else
            std::this_thread::sleep_for(k_idleWait);
    }
}

int TCPPacketManager::ReadBurst(int handle, size_t& taken)
{
    // A burst of chunks from one socket before anything else, handed to the queue in one
    // go, so that a busy stream pays neither a pass over the sockets nor the queue's lock
    // for every 1,400 bytes. The socket is read many chunks at a time (a system call per
    // 1,400 bytes bounds a stream at a few hundred megabytes a second) and the bytes are
    // cut into chunks of the buffer's size. Only this thread adds to the queue: room seen
    // stays room.
    const size_t chunk = m_buffer.size();
    const int room = std::min(RoomLeft(), k_burst);
    m_burst.clear();
    m_readBuffer.resize(chunk * size_t(k_burst));
    int count = 1;
    while (int(m_burst.size()) < room && !m_stop && chunk > 0)
    {
        const size_t want = chunk * size_t(room - int(m_burst.size()));
        count = m_socket.Receive(handle, m_readBuffer.data(), want);
        if (count <= 0)
            break;
        for (size_t at = 0; at < size_t(count); at += chunk)
            m_burst.emplace_back(m_readBuffer.data() + at, std::min(chunk, size_t(count) - at));
        if (size_t(count) < want)
            break; // the socket had no more for now
    }
    taken = m_burst.size();
    if (taken > 0 && handle >= 0)
    {
        // Chunks of an accepted client name its endpoint, so that the owner can tell
        // whose stream they belong to.
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
            peer.sin_family == AF_INET)
            for (Network::Packet& packet : m_burst)
                packet.SetEndpoint(ntohs(peer.sin_port), ntohl(peer.sin_addr.s_addr));
    }
    PushReceived(m_burst);
    return count;
}

void TCPPacketManager::MakeKeepAlive()
{
    const uint8_t zeros[k_keepAliveBytes] = {};
    auto frame = std::make_unique<Network::Packet>(zeros, sizeof(zeros));
    frame->SetEndpoint(m_remotePort, m_remoteAddress);
    {
        std::lock_guard lock(m_outboundMutex);
        m_pendingKeepAlive = std::move(frame);
    }
    m_workAvailable.notify_one();
}

bool TCPPacketManager::Establish()
{
    if (m_stop)
        return false;
    const uint32_t address = m_remoteAddress;
    const uint16_t port = m_remotePort;
    {
        std::lock_guard lock(m_connectionMutex);
        m_connection = Connection::Connecting;
    }
    const int result = m_socket.Connect(address, port, k_connectTimeoutMs, &m_stop);
    if (result == 0)
    {
        std::lock_guard lock(m_connectionMutex);
        m_connectFailed = false;
        m_lastActivity = GetMilliseconds();
        ++m_connectionEpoch;
        m_connection = Connection::Connected;
        return true;
    }
    {
        std::lock_guard lock(m_connectionMutex);
        m_connection = Connection::Failed;
    }
    if (m_stop)
        return false; // given up for a stop, not a failure of the peer
    m_lastConnectError = result;
    m_connectFailed = true;
    std::function<void(int)> callback;
    {
        std::lock_guard lock(m_callbackMutex);
        callback = m_connectFailedCallback;
    }
    if (callback)
        callback(result);
    return false;
}

bool TCPPacketManager::SendAll(int handle, const Network::Packet& packet)
{
    const uint8_t* data = packet.GetData();
    const size_t length = packet.GetLength();
    size_t offset = 0;
    int64_t lastProgress = GetMilliseconds();
    while (offset < length)
    {
        if (m_stop)
            return false;
        int error = 0;
        const int sent = m_socket.Send(handle, data + offset, length - offset, error);
        if (sent > 0)
        {
            offset += size_t(sent);
            lastProgress = GetMilliseconds();
            continue;
        }
        if (error != EAGAIN && error != EINTR)
            return false;
        // A full socket: wait until it takes bytes again, but not for ever.
        if (GetMilliseconds() - lastProgress > k_sendStallMs)
            return false;
        m_socket.WaitWritable(handle, k_pollMs);
    }
    return true;
}

void TCPPacketManager::SendLoop()
{
    if (!m_listening)
        Establish();
    while (!m_stop)
    {
        Network::Packet packet;
        bool fromQueue = false;
        uint64_t clears = 0;
        {
            std::unique_lock lock(m_outboundMutex);
            while (true)
            {
                if (m_stop)
                    return;
                if (!m_outbound.empty())
                {
                    packet = m_outbound.front();
                    fromQueue = true;
                    clears = m_clearCount;
                    break;
                }
                if (m_pendingKeepAlive && !m_keepAliveSuppressed)
                {
                    packet = *m_pendingKeepAlive;
                    m_pendingKeepAlive.reset();
                    break;
                }
                m_drained.notify_all();
                m_workAvailable.wait(lock);
            }
        }
        if (m_listening)
        {
            const std::vector<int> clients = m_socket.GetClientSockets();
            if (clients.empty())
            {
                // Kept first in the queue until a client connects.
                std::this_thread::sleep_for(k_idleWait);
                continue;
            }
            for (const int client : clients)
                if (!SendAll(client, packet) && !m_stop)
                    m_socket.CloseClient(client, true); // only the socket that failed
        }
        else
        {
            if (m_connection != Connection::Connected)
                Establish();
            if (m_connection == Connection::Connected && !SendAll(-1, packet))
                Establish(); // the packet is not sent again
        }
        if (fromQueue)
        {
            std::lock_guard lock(m_outboundMutex);
            if (clears == m_clearCount && !m_outbound.empty())
                m_outbound.pop_front();
        }
    }
}
