// The session server: its thread, the intake of datagrams and stream frames, admission
// by access code, the checks that keep each client to its own slot, and silence.
#include "multiplayer/MultiplayerServer.h"

#include "logging/Print.h"
#include "multiplayer/UDPPacketHeader.h"
#include "multiplayer/detail/RoomDirectory.h"
#include "network/TCPPacketManager.h"
#include "network/UDPPacketManager.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldStateBlock.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <unistd.h>

namespace
{
using B = StateSync::WorldStateBlock;
constexpr size_t k_maxCodeLength = 64;
constexpr size_t k_groupsPerClient = 8;
constexpr size_t k_fragmentBytesPerClient = Datagram::k_mergeBytes;
constexpr double k_groupLifetime = 1.0;
constexpr uint64_t k_inactiveSeconds = 1;
constexpr uint64_t k_silentSeconds = 10;

uint64_t WallSeconds()
{
    return uint64_t(std::time(nullptr));
}

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Per-user messages whose body starts with the sender's slot.
bool CarriesSlot(int32_t code)
{
    if (code == IStateProcessor::AreMenusOpen || code == IStateProcessor::PartyMode)
        return false;
    if (code == IStateProcessor::DrawingPoints)
        return true;
    const IStateProcessor* processor = StateProcessorRegister::GetProcessor(code);
    return processor && !processor->IsGlobalState();
}
} // namespace

MultiplayerServer::MultiplayerServer()
{
    m_worldState.Reset();
    m_packetBuffer.assign(Datagram::k_maxBytes, 0);
}

MultiplayerServer::~MultiplayerServer()
{
    Stop();
}

void MultiplayerServer::Run(const std::string& serverName)
{
    if (m_thread)
        return;
    m_udpManager = std::make_shared<UDPPacketManager>(ServerUDPPort());
    m_udpManager->Start();
    for (int slot = 0; slot < 32; ++slot)
    {
        auto manager = std::make_shared<TCPPacketManager>(Datagram::k_streamBasePort + slot);
        manager->Initialize();
        if (!manager->Listen())
            Print(LogLevel::Warning, "S: Cannot listen on stream port %d",
                  Datagram::k_streamBasePort + slot);
        m_tcpManagers[size_t(slot)] = std::move(manager);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_serverName = serverName;
        m_packetBuffer.assign(Datagram::k_maxBytes, 0);
        m_snapshotCounter = 0;
        m_worldState.Reset();
    }
    Print(LogLevel::Info, "Starting server: %s", serverName.c_str());
    m_captureSends = false;
    m_stopped = false;
    m_thread = std::make_shared<std::thread>([this] { ThreadMain(); });
}

void MultiplayerServer::Run()
{
    std::string name;
    if (const passwd* user = getpwuid(getuid()); user && user->pw_name)
        name = user->pw_name;
    else if (const char* variable = std::getenv("USER"))
        name = variable;
    Run(name.substr(0, 256));
}

void MultiplayerServer::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_stopped = true;
    }
    m_wake.notify_all();
    // The thread ends its tick before the sockets it uses are released.
    if (m_thread)
    {
        if (m_thread->joinable() && m_thread->get_id() != std::this_thread::get_id())
            m_thread->join();
        m_thread.reset();
    }
    m_udpManager.reset();
    for (auto& manager : m_tcpManagers)
        manager.reset();
}

void MultiplayerServer::ThreadMain()
{
    // A stream's received queue holds a few megabytes: a picture of many megabytes
    // arrives in time only when the streams are emptied between the ticks as well, every
    // 2 ms, not once a tick.
    constexpr auto k_streamPoll = std::chrono::milliseconds(2);
    while (!m_stopped)
    {
        const auto tick = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::max<int64_t>(m_tickMilliseconds, 0));
        for (;;)
        {
            const auto now = std::chrono::steady_clock::now();
            {
                std::unique_lock<std::mutex> lock(m_wakeMutex);
                m_wake.wait_for(
                    lock, std::min<std::chrono::steady_clock::duration>(tick - now, k_streamPoll),
                    [this] { return m_stopped.load(); });
            }
            if (m_stopped || std::chrono::steady_clock::now() >= tick)
                break;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (StreamBytesWaiting())
            {
                ProcessStreamsLocked();
                // A picture that came in goes out at once rather than at the next tick: the
                // room waits for it no longer than its bytes take, and the tick finds it
                // sent. No one joins or leaves between the ticks.
                DistributeImage(m_clientSlots);
            }
        }
        if (m_stopped)
            break;
        std::lock_guard<std::mutex> lock(m_mutex);
        TickLocked(double(m_tickMilliseconds) * 0.001);
    }
}

std::string MultiplayerServer::GetServerName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_serverName;
}

std::string MultiplayerServer::GetAccessCode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accessCode;
}

void MultiplayerServer::SetAccessCode(const std::string& code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accessCode = code.substr(0, k_maxCodeLength);
}

std::vector<MultiplayerServer::ClientInfo> MultiplayerServer::GetClientInfo() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<ClientInfo> clients;
    for (const auto& [key, record] : m_clients)
    {
        ClientInfo info;
        info.ip = int(uint32_t(key & 0xFFFFFFFFu));
        info.port = int(key >> 32);
        info.loss = int(record.loss);
        info.name = record.name;
        clients.push_back(std::move(info));
    }
    return clients;
}

uint32_t MultiplayerServer::GetClientSlots() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clientSlots;
}

void MultiplayerServer::CopyWorldState(StateSync::WorldState& destination) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_worldState.Clone(destination);
}

uint16_t MultiplayerServer::GetUDPPort() const
{
    return m_udpManager ? m_udpManager->GetLocalPort() : 0;
}

void MultiplayerServer::Tick(double dt)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_captureSends = !m_udpManager;
    TickLocked(dt);
}

void MultiplayerServer::ReceiveDatagram(const Network::Packet& packet)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_captureSends = !m_udpManager;
    ProcessDatagram(packet);
}

std::vector<Network::Packet> MultiplayerServer::TakeSentDatagrams()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Network::Packet> sent;
    sent.swap(m_sentForTest);
    return sent;
}

void MultiplayerServer::Send(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port)
{
    Network::Packet packet(bytes, length);
    packet.SetEndpoint(port, address);
    if (m_captureSends)
        m_sentForTest.push_back(packet);
    else if (m_udpManager && !m_stopped)
        m_udpManager->QueuePacket(packet);
}

uint8_t MultiplayerServer::NarrationOwner() const
{
    // The high byte of the narration menu state: the owner's slot + 1, 0 for none.
    const char* block = m_worldState.GetFieldData();
    return block ? uint8_t(block[B::NarrationMenuState + 1]) : 0;
}

UDPPacketHeader MultiplayerServer::HeaderFor(ClientRecord& client, uint8_t type, bool advance)
{
    UDPPacketHeader header;
    header.sequence = client.localSequence;
    if (advance)
        ++client.localSequence;
    header.ack = client.remoteSequence;
    header.ackBitfield = AckBitfield(client.remoteSequence, client.receivedSequences);
    header.type = type;
    header.clientSlots = m_clientSlots;
    return header;
}

void MultiplayerServer::TickLocked(double dt)
{
    if (m_updateSecretary)
    {
        m_statusTimer += dt;
        if (m_statusTimer > 10.0)
        {
            m_statusTimer = 0.0;
            // Only queued: the tick never waits for the directory.
            RoomDirectory::SendStatusReport(static_cast<int>(m_clients.size()));
        }
    }
    const uint32_t slotsAtStart = m_clientSlots;
    if (const uint8_t owner = NarrationOwner();
        owner != 0 && (owner > 32 || !(m_clientSlots >> (owner - 1) & 1u)))
        m_worldState.Set<uint16_t>(B::NarrationMenuState, 0);

    if (m_udpManager)
    {
        const int waiting = m_udpManager->GetQueueSize();
        for (int i = 0; i < waiting; ++i)
        {
            if (m_stopped && !m_captureSends)
                return;
            const Network::Packet packet = m_udpManager->PopReceivedPacket();
            if (packet.GetLength() == 0)
                break;
            ProcessDatagram(packet);
        }
    }
    ProcessStreamsLocked();

    const uint64_t now = WallSeconds();
    std::vector<uint64_t> silent;
    for (const auto& [key, client] : m_clients)
    {
        const uint64_t quiet = now - client.lastHeard;
        m_worldState.Set<uint8_t>(B::InactiveUsers + client.slot, quiet > k_inactiveSeconds);
        if (quiet > k_silentSeconds)
            silent.push_back(key);
    }
    for (uint64_t key : silent)
    {
        const ClientRecord& client = m_clients[key];
        Print(LogLevel::Info, "S: Lost connection with client: IP: %s Port: %d Slot: %u",
              IPToString(uint32_t(key & 0xFFFFFFFFu)).c_str(), int(key >> 32),
              unsigned(client.slot));
        RemoveClient(key);
        Print(LogLevel::GL, "Bit field: %u", m_clientSlots);
    }

    Spin(dt);
    Distribute();
    DistributeImage(slotsAtStart);
    if (m_clientSlots != slotsAtStart && m_clientSlots == 0)
        ResetSession();
    KeepSnapshot();
}

void MultiplayerServer::RemoveClient(uint64_t key)
{
    auto found = m_clients.find(key);
    if (found == m_clients.end())
        return;
    const int slot = found->second.slot;
    m_clientSlots &= ~(1u << slot);
    m_clients.erase(found);
    // Nothing half-received passes to the next client of the slot.
    m_fragments.erase(key);
    DropStreamFrames(slot);
    for (auto it = m_pendingAcks.begin(); it != m_pendingAcks.end();)
        it = it->key == key ? m_pendingAcks.erase(it) : std::next(it);
}

void MultiplayerServer::ProcessDatagram(const Network::Packet& packet)
{
    const uint8_t* data = packet.GetData();
    const size_t size = packet.GetLength();
    UDPPacketHeader header;
    if (size > Datagram::k_maxBytes || !ReadPacketHeader(data, size, header))
        return;
    if (header.type == DiscoveryRequest)
    {
        UDPPacketHeader reply;
        reply.type = ServerInfoReply;
        size_t length = ConstructPacketBody(m_packetBuffer, reply);
        std::vector<uint8_t> payload;
        AppendString(payload, m_serverName);
        // Whether a code is needed, never the code itself.
        AppendString(payload, m_accessCode.empty() ? std::string() : Datagram::k_codeRequired);
        AppendString(payload, StateProcessorRegister::GetProcessorHash());
        if (length + payload.size() > m_packetBuffer.size())
            return;
        std::memcpy(m_packetBuffer.data() + length, payload.data(), payload.size());
        length += payload.size();
        Send(m_packetBuffer.data(), length, packet.GetAddress(), packet.GetPort());
        return;
    }
    const uint64_t key = uint64_t(packet.GetPort()) << 32 | packet.GetAddress();
    auto found = m_clients.find(key);
    ClientRecord* client = found != m_clients.end() ? &found->second : Admit(key, packet, header);
    if (!client)
        return;
    client->lastHeard = WallSeconds();
    const uint32_t reported = uint32_t(__builtin_popcount(header.ackBitfield));
    client->loss = (3200u - 100u * reported) / 32u;
    if (client->remoteSequence < header.sequence)
        client->remoteSequence = header.sequence;
    client->receivedSequences.push_back(header.sequence);
    while (client->receivedSequences.size() > Datagram::k_window)
        client->receivedSequences.pop_front();

    // Acknowledgements touch only this client's records.
    for (uint32_t i = 0; i <= 32; ++i)
    {
        if (i > 0 && !(header.ackBitfield >> (i - 1) & 1u))
            continue;
        const uint32_t sequence = header.ack - i;
        for (auto it = m_pendingAcks.begin(); it != m_pendingAcks.end();)
        {
            if (it->key == key && it->sequence == sequence)
            {
                if (header.type != KeepAlive)
                    client->ackedSnapshot = it->snapshot;
                it = m_pendingAcks.erase(it);
            }
            else
                ++it;
        }
    }
    if (header.type == KeepAlive)
    {
        UDPPacketHeader reply = HeaderFor(*client, KeepAlive, true);
        const size_t length = ConstructPacketBody(m_packetBuffer, reply);
        Send(m_packetBuffer.data(), length, packet.GetAddress(), packet.GetPort());
    }
    else if (header.type == StateUpdate)
        ProcessUpdates(key, *client, header, data, size);
}

MultiplayerServer::ClientRecord*
MultiplayerServer::Admit(uint64_t key, const Network::Packet& packet, const UDPPacketHeader& header)
{
    // Only a join ('d') with the session's code takes a slot.
    if (header.type != KeepAlive)
        return nullptr;
    std::string code;
    ByteReader reader(packet.GetData(), packet.GetLength(), Datagram::k_headerBytes);
    if (reader.Remaining() > 0 && !reader.GetString(code, k_maxCodeLength))
        return nullptr;
    if (!m_accessCode.empty() && code != m_accessCode)
        return nullptr;
    int slot = 1;
    while (slot < 32 && (m_clientSlots >> slot & 1u))
        ++slot;
    const uint32_t address = packet.GetAddress();
    if (slot == 32)
    {
        Print(LogLevel::Warning, "S: Could not connect client, all slots full: IP: %s Port: %d",
              IPToString(address).c_str(), int(packet.GetPort()));
        PrintFunc("File:%s\nline:%d\n", "sources/multiplayer/MultiplayerServer.cpp", __LINE__);
        return nullptr;
    }
    m_clientSlots |= 1u << slot;
    ClientRecord& record = m_clients[key];
    record = ClientRecord();
    record.slot = uint8_t(slot);
    m_fragments.erase(key);
    DropStreamFrames(slot);
    Print(LogLevel::Info, "S: Connected client: IP: %s Port: %d Slot: %u",
          IPToString(address).c_str(), int(packet.GetPort()), unsigned(slot));
    Print(LogLevel::GL, "Bit field: %u", m_clientSlots);
    return &record;
}

void MultiplayerServer::ApplyClientMessages(uint8_t slot, std::vector<uint8_t>& frame, size_t start,
                                            size_t maxMessages, bool share)
{
    const uint8_t owner = NarrationOwner();
    const bool dropGlobal = owner != 0 && owner != slot + 1;
    // Shared, the bytes move to the stream's file, and a picture among them keeps them
    // rather than a copy; the caller's vector is left empty.
    std::shared_ptr<std::vector<uint8_t>> moved;
    if (share)
        moved = std::make_shared<std::vector<uint8_t>>(std::move(frame));
    std::vector<uint8_t>& bytes = share ? *moved : frame;
    std::unique_ptr<Qe::IFile> file;
    if (share)
        file = std::make_unique<MemoryFileShared>(moved, bytes.data(), bytes.size());
    else
        file = std::make_unique<MemoryFileNoCopy>(bytes.data(), bytes.size());
    Qe::FileHandle stream(std::move(file), "");
    size_t position = start;
    for (size_t applied = 0; applied < maxMessages && position + 4 <= bytes.size(); ++applied)
    {
        int32_t code = 0;
        std::memcpy(&code, bytes.data() + position, sizeof code);
        const size_t body = position + 4;
        bool drop = dropGlobal;
        if (CarriesSlot(code) && body + 4 <= bytes.size())
        {
            // A sender acts for its own slot only.
            const int32_t own = slot;
            std::memcpy(bytes.data() + body, &own, sizeof own);
        }
        else if (code == IStateProcessor::AreMenusOpen && body + 4 <= bytes.size())
        {
            uint32_t mask = 0;
            std::memcpy(&mask, bytes.data() + body, sizeof mask);
            const uint32_t bit = 1u << slot;
            const uint32_t kept = m_worldState.Get<uint32_t>(B::AreMenusOpen) & ~bit;
            mask = kept | (mask & bit);
            std::memcpy(bytes.data() + body, &mask, sizeof mask);
        }
        else if (code == IStateProcessor::NarrationMenuState && body + 2 <= bytes.size())
        {
            // The menu is taken only in the sender's own name, and given up only by its
            // owner.
            uint16_t value = 0;
            std::memcpy(&value, bytes.data() + body, sizeof value);
            const uint8_t named = uint8_t(value >> 8);
            const bool takes = named == slot + 1 && (owner == 0 || owner == slot + 1);
            const bool releases = named == 0 && owner == slot + 1;
            drop = drop || !(takes || releases);
        }
        stream.Seek(position);
        const Ve::Status status = StateProcessorRegister::ProcessState(&m_worldState, stream, drop);
        if (!StateProcessorRegister::CanContinue(status) || stream.Tell() <= position)
            break;
        position = stream.Tell();
    }
}

void MultiplayerServer::ProcessUpdates(uint64_t key, ClientRecord& client,
                                       const UDPPacketHeader& header, const uint8_t* data,
                                       size_t size)
{
    if (header.groupSize <= 1)
    {
        std::vector<uint8_t> bytes(data + Datagram::k_headerBytes, data + size);
        ApplyClientMessages(client.slot, bytes, 0, SIZE_MAX);
        return;
    }
    int32_t code = 0;
    if (size < Datagram::k_headerBytes + 4 || header.groupID >= header.groupSize ||
        header.groupSize > Datagram::k_maxGroupSize)
        return;
    std::memcpy(&code, data + Datagram::k_headerBytes, sizeof code);
    std::map<int32_t, FragmentGroup>& groups = m_fragments[key];
    const double now = SteadySeconds();
    size_t stored = 0;
    for (auto it = groups.begin(); it != groups.end();)
    {
        if (now - it->second.arrival > k_groupLifetime)
            it = groups.erase(it);
        else
        {
            stored += it->second.bytes;
            ++it;
        }
    }
    auto found = groups.find(code);
    if (found != groups.end() &&
        (found->second.sequence != header.sequence || found->second.size != header.groupSize))
    {
        stored -= found->second.bytes;
        groups.erase(found);
        found = groups.end();
    }
    const size_t piece = size - (Datagram::k_headerBytes + 4);
    if (found == groups.end())
    {
        if (groups.size() >= k_groupsPerClient)
            return;
        FragmentGroup group;
        group.sequence = header.sequence;
        group.size = header.groupSize;
        group.arrival = now;
        found = groups.emplace(code, std::move(group)).first;
    }
    FragmentGroup& group = found->second;
    auto part = group.parts.find(header.groupID);
    const size_t replaced = part != group.parts.end() ? part->second.size() : 0;
    if (stored - replaced + piece > k_fragmentBytesPerClient)
    {
        groups.erase(found);
        return;
    }
    group.bytes = group.bytes - replaced + piece;
    group.parts[header.groupID].assign(data + Datagram::k_headerBytes + 4, data + size);
    if (group.parts.size() < group.size)
        return;
    std::vector<uint8_t> message;
    message.reserve(4 + group.bytes);
    AppendBytes(message, code);
    for (const auto& [index, bytes] : group.parts)
        message.insert(message.end(), bytes.begin(), bytes.end());
    groups.erase(code);
    ApplyClientMessages(client.slot, message, 0, 1);
}

void MultiplayerServer::CloseStream(int slot, uint32_t address, uint16_t port)
{
    // Only the connection that sent it: another program of the client's host may reach the
    // slot's port too, and must not end the client's own stream.
    m_tcpFrames.erase(std::make_tuple(slot, address, port));
    if (const std::shared_ptr<TCPPacketManager>& manager = m_tcpManagers[size_t(slot)])
        manager->CloseClient(address, port);
}

void MultiplayerServer::DropStreamFrames(int slot)
{
    for (auto it = m_tcpFrames.begin(); it != m_tcpFrames.end();)
        it = std::get<0>(it->first) == slot ? m_tcpFrames.erase(it) : std::next(it);
}

void MultiplayerServer::ProcessStreamsLocked()
{
    for (int slot = 0; slot < 32; ++slot)
    {
        const std::shared_ptr<TCPPacketManager>& manager = m_tcpManagers[size_t(slot)];
        if (!manager)
            continue;
        const int waiting = manager->GetQueueSize();
        for (int i = 0; i < waiting && m_tcpManagers[size_t(slot)]; ++i)
        {
            const Network::Packet chunk = m_tcpManagers[size_t(slot)]->PopReceivedPacket();
            if (chunk.GetLength() == 0)
                break;
            ProcessStreamChunk(slot, chunk);
        }
    }
}

bool MultiplayerServer::StreamBytesWaiting() const
{
    for (const std::shared_ptr<TCPPacketManager>& manager : m_tcpManagers)
        if (manager && manager->GetQueueSize() > 0)
            return true;
    return false;
}

void MultiplayerServer::ProcessStreamChunk(int slot, const Network::Packet& chunk)
{
    // Only the client of the slot, from its own address, speaks on the slot's stream.
    bool known = false;
    for (const auto& [key, client] : m_clients)
        known = known || (client.slot == slot && uint32_t(key & 0xFFFFFFFFu) == chunk.GetAddress());
    if (!known)
        return;
    const std::tuple<int, uint32_t, uint16_t> connection{slot, chunk.GetAddress(), chunk.GetPort()};
    auto found = m_tcpFrames.find(connection);
    if (found == m_tcpFrames.end())
    {
        // Connections that leave frames unfinished take no more room than a few frames:
        // the one fed longest ago gives way, and is closed.
        size_t open = 0;
        auto idlest = m_tcpFrames.end();
        for (auto it = m_tcpFrames.begin(); it != m_tcpFrames.end(); ++it)
            if (std::get<0>(it->first) == slot)
            {
                ++open;
                if (idlest == m_tcpFrames.end() || it->second.fed < idlest->second.fed)
                    idlest = it;
            }
        if (open >= k_framesPerSlot)
        {
            Print(LogLevel::Warning, "S: An unfinished stream frame of slot %d dropped", slot);
            const auto idle = idlest->first;
            CloseStream(slot, std::get<1>(idle), std::get<2>(idle));
        }
        found = m_tcpFrames.emplace(connection, PendingFrame()).first;
    }
    found->second.fed = ++m_streamChunks;
    std::vector<uint8_t>& frame = found->second.bytes;
    const uint8_t* data = chunk.GetData();
    size_t left = chunk.GetLength();
    while (left > 0)
    {
        if (frame.size() < 8)
        {
            const size_t take = std::min(left, 8 - frame.size());
            frame.insert(frame.end(), data, data + take);
            data += take;
            left -= take;
            if (frame.size() < 8)
                return;
        }
        uint64_t total = 0;
        std::memcpy(&total, frame.data(), sizeof total);
        if (total == 0)
        {
            frame.clear();
            continue;
        }
        if (total < 12 || total > Datagram::k_maxFrameBytes)
        {
            Print(LogLevel::Warning,
                  "S: Stream frame of %llu bytes from slot %d refused; stream closed",
                  (unsigned long long)total, slot);
            CloseStream(slot, chunk.GetAddress(), chunk.GetPort());
            return;
        }
        const size_t take = std::min<size_t>(left, size_t(total) - frame.size());
        // The whole frame's room at once (its length is checked above): growing it by
        // doubling copied a large picture over and over.
        if (frame.capacity() < size_t(total))
            frame.reserve(size_t(total));
        frame.insert(frame.end(), data, data + take);
        data += take;
        left -= take;
        if (frame.size() == total)
        {
            ApplyClientMessages(uint8_t(slot), frame, 8, 1, true);
            // A picture's room is not kept for the next frame.
            std::vector<uint8_t>().swap(frame);
        }
    }
    if (frame.empty())
        m_tcpFrames.erase(connection);
}
