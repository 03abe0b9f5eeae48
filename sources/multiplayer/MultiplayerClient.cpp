// The client's session: sockets, joining, receiving and publishing snapshots, sending
// and recording update datagrams.
#include "multiplayer/MultiplayerClient.h"

#include "configsettings/ConfigManager.h"
#include "logging/Print.h"
#include "multiplayer/UDPPacketHeader.h"
#include "network/TCPPacketManager.h"
#include "network/UDPPacketManager.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateFields.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

namespace
{
constexpr uint32_t k_broadcast = 0xFFFFFFFFu;
constexpr uint64_t k_silenceSeconds = 5;
constexpr int k_firstLocalTcpPort = 27017;
constexpr int k_lastLocalTcpPort = 27027;

uint64_t Now()
{
    return uint64_t(std::time(nullptr));
}

// First messages of pending datagrams that are not re-applied over a snapshot.
bool IsNotReapplied(int32_t code)
{
    switch (code)
    {
    case 204:
    case 205:
    case 244:
    case 245:
    case 246:
    case 247:
    case 248:
    case 249:
    case 250:
    case 262:
    case 400:
    case 502:
    case 503:
    case 505:
    case 506:
    case 508:
    case 509:
    case 524:
    case 526:
        return true;
    default:
        return false;
    }
}
} // namespace

MultiplayerClient::MultiplayerClient(StateSync::WorldState* worldState)
    : m_worldState(worldState), m_tcpFailed(std::make_shared<std::atomic<bool>>(false))
{
}

MultiplayerClient::~MultiplayerClient() = default;

double MultiplayerClient::Clock() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint16_t MultiplayerClient::GetLocalPort() const
{
    return m_udpManager ? m_udpManager->GetLocalPort() : 0;
}

void MultiplayerClient::Init()
{
    if (m_udpManager)
        return;
    const int32_t localPort = ConfigManager::GetIntVariable("localUDP");
    m_udpManager = std::make_shared<UDPPacketManager>(
        localPort > 0 && localPort <= 65535 ? uint16_t(localPort) : uint16_t(0));
    m_udpManager->Start();
    m_serverPort = ServerUDPPort();
    m_updateBuffer.assign(Datagram::k_maxBytes, 0);
    m_mergeBuffer.assign(Datagram::k_mergeBytes, 0);
    m_worldStateFragments.clear();
    m_outgoing.clear();
    m_pending.clear();
    m_currentLength = 0;
    m_tcpManager = std::make_shared<TCPPacketManager>(k_firstLocalTcpPort, k_lastLocalTcpPort);
    m_tcpManager->Initialize();
    std::shared_ptr<std::atomic<bool>> failed = m_tcpFailed;
    failed->store(false);
    m_tcpManager->SetConnectFailedCallback([failed](int) { failed->store(true); });
    m_tcpAccumulator.clear();
    m_receivedSequences.clear();
    m_remoteSequence = 0;
    m_updateFragments.clear();
    m_history.clear();
    m_state = Initialized;
    m_baseState.Reset();
    m_baseSnapshot = 0;
    m_slot = -1;
    m_time = 0.0;
    if (m_worldState)
        m_worldState->Reset();
}

void MultiplayerClient::Deinit()
{
    m_udpManager.reset();
    m_tcpManager.reset();
}

void MultiplayerClient::DiscoverLocalServers()
{
    m_localServers.clear();
    if (!m_udpManager)
        return;
    UDPPacketHeader header;
    header.type = DiscoveryRequest;
    std::vector<uint8_t> buffer(Datagram::k_headerBytes);
    const size_t length = ConstructPacketBody(buffer, header);
    Network::Packet packet(buffer.data(), length);
    packet.SetEndpoint(m_serverPort, k_broadcast);
    packet.SetBroadcast();
    m_udpManager->QueuePacket(packet);
}

std::vector<ServerInfo> MultiplayerClient::GetLocalServerList() const
{
    std::vector<ServerInfo> servers;
    for (const auto& [address, server] : m_localServers)
        servers.push_back(server);
    return servers;
}

void MultiplayerClient::Connect(ServerInfo server, const std::string& accessCode)
{
    m_areMenusDirty = {true, true};
    m_isMuted = true;
    const bool serverDecides = server.accessCode == Datagram::k_codeRequired;
    if (!server.accessCode.empty() && !serverDecides && server.accessCode != accessCode)
    {
        Print(LogLevel::Info, "%lu\n", (unsigned long)m_serverInfo.address);
        return;
    }
    m_serverInfo = std::move(server);
    m_accessCode = accessCode;
    m_state = Connected;
    m_lastHeardTime = Now();
    m_localSequence = 0;
    m_remoteSequence = 0;
    m_receivedSequences.clear();
    // No datagram built for an earlier server goes to this one.
    m_outgoing.clear();
    m_pending.clear();
    m_currentLength = 0;
    Print(LogLevel::Info, "%lu\n", (unsigned long)m_serverInfo.address);
}

void MultiplayerClient::Disconnect()
{
    m_serverInfo = ServerInfo();
    m_state = None;
    m_slot = -1;
    if (m_udpManager)
        m_udpManager->Stop();
    if (m_tcpManager)
        m_tcpManager->Stop();
    m_areMenusDirty = {true, true};
    m_isMuted = false;
    // Stopped sockets are not kept: a later Init makes fresh ones.
    Deinit();
}

void MultiplayerClient::Pause()
{
    m_state = Paused;
}

void MultiplayerClient::Unpause()
{
    m_state = Connected;
}

void MultiplayerClient::Record(Qe::FileHandle stream)
{
    m_state = Recording;
    m_recordStream = std::move(stream);
    m_slot = 0;
    m_recordedProjects.clear();
}

UDPPacketHeader MultiplayerClient::NewUDPPacketHeader(uint8_t type)
{
    UDPPacketHeader header;
    header.sequence = m_localSequence++;
    header.ack = m_remoteSequence;
    header.ackBitfield = AckBitfield(m_remoteSequence, m_receivedSequences);
    header.type = type;
    return header;
}

void MultiplayerClient::BeginUpdatePacket()
{
    if (m_updateBuffer.size() != Datagram::k_maxBytes)
        m_updateBuffer.assign(Datagram::k_maxBytes, 0);
    m_currentLength = ConstructPacketBody(m_updateBuffer, NewUDPPacketHeader(StateUpdate));
}

void MultiplayerClient::CheckUpdatePacketSize(size_t bytes)
{
    if (m_currentLength > 0 && m_currentLength + bytes <= Datagram::k_maxBytes)
        return;
    if (m_currentLength > 0)
        QueueDatagram(m_updateBuffer.data(), m_currentLength);
    BeginUpdatePacket();
}

void MultiplayerClient::QueueCurrentPacket()
{
    if (m_currentLength == 0)
        return;
    QueueDatagram(m_updateBuffer.data(), m_currentLength);
    BeginUpdatePacket();
}

void MultiplayerClient::QueueDatagram(const uint8_t* bytes, size_t length)
{
    Network::Packet packet(bytes, length);
    PushUpdatePacket(packet);
}

void MultiplayerClient::PushUpdatePacket(Network::Packet& packet)
{
    packet.SetEndpoint(m_serverPort, m_serverInfo.address);
    m_outgoing.push_back(packet);
}

void MultiplayerClient::WritePendingPacketFragments(const Qe::FileHandle& stream, bool fromStart)
{
    if (m_state == None || m_state == Paused || !stream.Valid())
        return;
    const size_t start = fromStart ? 0 : Datagram::k_headerBytes;
    stream.Seek(start);
    const size_t end = stream.GetSize();
    if (start > end || end - start < 4)
        return;
    std::vector<uint8_t> message(end - start);
    if (!stream.Read(reinterpret_cast<char*>(message.data()), message.size()))
        return;
    const size_t parts =
        (message.size() - 4 + Datagram::k_maxPayload - 5) / (Datagram::k_maxPayload - 4);
    if (parts > Datagram::k_maxGroupSize)
    {
        int32_t code = 0;
        std::memcpy(&code, message.data(), sizeof code);
        Print(LogLevel::Warning, "C: State %d of %zu bytes is too large to send", int(code),
              message.size());
        return;
    }
    if (m_state != Recording)
        CheckUpdatePacketSize(Datagram::k_maxBytes + 1);
    WriteFragments(message);
}

void MultiplayerClient::WriteRecord(const uint8_t* bytes, size_t length)
{
    if (!m_recordStream.Valid())
        return;
    m_recordStream.WriteDouble(m_time);
    m_recordStream.WriteInt(int32_t(length));
    if (length > 0)
        m_recordStream.Write(reinterpret_cast<const char*>(bytes), length);
}

void MultiplayerClient::WriteFragments(const std::vector<uint8_t>& message)
{
    if (m_state == Recording)
    {
        WriteRecord(message.data(), message.size());
        return;
    }
    // The fresh datagram holds only its header; every fragment repeats the code.
    UDPPacketHeader header;
    ReadPacketHeader(m_updateBuffer.data(), m_currentLength, header);
    std::vector<std::vector<uint8_t>> parts;
    size_t offset = 4;
    uint16_t index = 0;
    for (;;)
    {
        std::vector<uint8_t> part(Datagram::k_maxBytes);
        UDPPacketHeader fragment = header;
        fragment.groupID = index;
        fragment.groupSize = 1;
        size_t length = ConstructPacketBody(part, fragment);
        std::memcpy(part.data() + length, message.data(), 4);
        length += 4;
        const size_t piece = std::min(Datagram::k_maxBytes - length, message.size() - offset);
        std::memcpy(part.data() + length, message.data() + offset, piece);
        length += piece;
        offset += piece;
        part.resize(length);
        parts.push_back(std::move(part));
        ++index;
        if (offset >= message.size())
            break;
    }
    if (parts.size() > 1)
        for (auto& part : parts)
        {
            const uint16_t count = uint16_t(parts.size());
            std::memcpy(part.data() + Datagram::k_groupSizeOffset, &count, sizeof count);
        }
    for (const auto& part : parts)
        QueueDatagram(part.data(), part.size());
    BeginUpdatePacket();
}

void MultiplayerClient::SendJoin()
{
    // Until the server names a slot, every frame carries a join with the access code.
    std::vector<uint8_t> buffer(Datagram::k_maxBytes);
    size_t length = ConstructPacketBody(buffer, NewUDPPacketHeader(KeepAlive));
    buffer.resize(length);
    AppendString(buffer, m_accessCode.substr(0, 64));
    Network::Packet packet(buffer.data(), buffer.size());
    packet.SetEndpoint(m_serverPort, m_serverInfo.address);
    m_udpManager->QueuePacket(packet);
}

void MultiplayerClient::SendFrame()
{
    if (!m_udpManager)
        return;
    if (m_slot < 1)
        SendJoin();
    if (m_outgoing.empty())
    {
        if (m_slot >= 1)
        {
            std::vector<uint8_t> buffer(Datagram::k_headerBytes);
            const size_t length = ConstructPacketBody(buffer, NewUDPPacketHeader(KeepAlive));
            Network::Packet packet(buffer.data(), length);
            packet.SetEndpoint(m_serverPort, m_serverInfo.address);
            m_udpManager->QueuePacket(packet);
        }
        return;
    }
    while (!m_outgoing.empty())
    {
        m_udpManager->QueuePacket(m_outgoing.front());
        m_pending.push_back(m_outgoing.front());
        m_outgoing.pop_front();
    }
}

void MultiplayerClient::Update(float frameSeconds)
{
    m_time += double(frameSeconds);
    if (m_state == None)
        return;
    if (m_state == Connected)
    {
        UpdateUserName(ConfigManager::GetStringVariable("avatarName"));
        UpdateUserAffiliation(ConfigManager::GetStringVariable("avatarAffiliation"));
        UpdateUserColor(ConfigManager::GetIntVariable("avatarColorARGB"));
        UpdateIsMuted();
        UpdateUserAvatarInfo(ConfigManager::GetStringVariable("avatarGlbURL"),
                             uint8_t(ConfigManager::GetIntVariable("avatarGlbVersion")), false);
    }
    if (m_udpManager)
    {
        // Until the frame's first snapshot is published.
        m_isFirstReceiveOfFrame = true;
        for (Network::Packet packet = m_udpManager->PopReceivedPacket(); packet.GetLength() > 0;
             packet = m_udpManager->PopReceivedPacket())
        {
            ProcessUDPPacket(packet);
            if (!m_udpManager)
                break;
        }
    }
    if (m_tcpManager)
    {
        if (m_tcpFailed->exchange(false))
            m_showTCPWarning = true;
        for (Network::Packet chunk = m_tcpManager->PopReceivedPacket(); chunk.GetLength() > 0;
             chunk = m_tcpManager->PopReceivedPacket())
            ProcessStreamChunk(chunk);
    }
    for (auto it = m_worldStateFragments.begin(); it != m_worldStateFragments.end();)
        it = it->first < m_baseSnapshot ? m_worldStateFragments.erase(it) : std::next(it);

    switch (m_state)
    {
    case Initialized:
        m_outgoing.clear();
        m_pending.clear();
        break;
    case Connected:
    case Paused:
        if (Now() - m_lastHeardTime <= k_silenceSeconds)
        {
            QueueCurrentPacket();
            SendFrame();
        }
        else
        {
            const std::string name = m_serverInfo.name;
            const std::string address = IPToString(m_serverInfo.address);
            Disconnect();
            Print(LogLevel::Info, "C: Lost connection with %s (%s)", name.c_str(), address.c_str());
            return;
        }
        break;
    case Recording:
        QueueCurrentPacket();
        while (!m_outgoing.empty())
        {
            const Network::Packet& packet = m_outgoing.front();
            if (packet.GetLength() >= Datagram::k_headerBytes)
                WriteRecord(packet.GetData() + Datagram::k_headerBytes,
                            packet.GetLength() - Datagram::k_headerBytes);
            m_outgoing.pop_front();
        }
        break;
    default:
        break;
    }
    while (m_pending.size() > Datagram::k_window)
    {
        // Own datagrams carry no retries: one that leaves the window is lost.
        m_pending.pop_front();
    }
    while (m_history.size() > Datagram::k_window)
        m_history.pop_front();
    if (m_state == Paused)
    {
        m_pending.clear();
        return;
    }
    ReapplyPending();
}

void MultiplayerClient::ReapplyPending()
{
    if (!m_worldState)
        return;
    for (const Network::Packet& packet : m_pending)
    {
        UDPPacketHeader header;
        if (!ReadPacketHeader(packet.GetData(), packet.GetLength(), header) ||
            packet.GetLength() < Datagram::k_headerBytes + 4)
            break;
        // A fragment holds only part of its message.
        if (header.groupSize > 1)
            continue;
        int32_t code = 0;
        std::memcpy(&code, packet.GetData() + Datagram::k_headerBytes, sizeof code);
        if (IsNotReapplied(code))
            continue;
        // Only the first message: the rest were re-applied with their own datagrams'
        // first ones, or are older than what the snapshot holds.
        ApplyMessages(packet.GetData() + Datagram::k_headerBytes,
                      packet.GetLength() - Datagram::k_headerBytes, 1);
    }
}
