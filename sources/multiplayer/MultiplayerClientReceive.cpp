// What the client does with datagrams and stream chunks from its server: counting and
// acknowledgements, discovery answers, snapshots (merged, patched, published) and the
// server's own state messages.
#include "configsettings/ConfigManager.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/UDPPacketHeader.h"
#include "network/TCPPacketManager.h"
#include "network/UDPPacketManager.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateFields.h"

#include <cstring>
#include <ctime>

namespace
{
constexpr size_t k_maxListedServers = 64;
constexpr size_t k_maxServerText = 256;
constexpr size_t k_maxSnapshotGroups = 2;
constexpr size_t k_maxUpdateGroups = 8;
constexpr double k_fragmentLifetime = 1.0;
// Continuation fragments of a snapshot skip magic, header, receiver slot and snapshot.
constexpr size_t k_snapshotPrefix = Datagram::k_headerBytes + 8;
} // namespace

void MultiplayerClient::CountDatagram(const UDPPacketHeader& header)
{
    if (header.sequence > m_remoteSequence)
        m_remoteSequence = header.sequence;
    m_receivedSequences.push_back(header.sequence);
    while (m_receivedSequences.size() > Datagram::k_window)
        m_receivedSequences.pop_front();
}

void MultiplayerClient::Uncount(uint32_t previousRemote)
{
    m_remoteSequence = previousRemote;
    if (!m_receivedSequences.empty())
        m_receivedSequences.pop_back();
}

void MultiplayerClient::ProcessAcknowledgements(const UDPPacketHeader& header)
{
    for (uint32_t i = 0; i <= 32; ++i)
    {
        if (i > 0 && !(header.ackBitfield >> (i - 1) & 1u))
            continue;
        const uint32_t key = header.ack - i;
        for (auto it = m_pending.begin(); it != m_pending.end();)
        {
            uint32_t sequence = 0;
            if (it->GetLength() >= 8)
                std::memcpy(&sequence, it->GetData() + 4, sizeof sequence);
            it = it->GetLength() >= 8 && sequence == key ? m_pending.erase(it) : std::next(it);
        }
    }
    // A datagram the server's acknowledgements have passed by more than their reach was
    // lost: its change is no longer re-applied over the server's state.
    for (auto it = m_pending.begin(); it != m_pending.end();)
    {
        uint32_t sequence = 0;
        if (it->GetLength() >= 8)
            std::memcpy(&sequence, it->GetData() + 4, sizeof sequence);
        it = int32_t(header.ack - sequence) > 32 ? m_pending.erase(it) : std::next(it);
    }
}

void MultiplayerClient::ProcessDatagram(const Network::Packet& packet)
{
    if (m_mergeBuffer.size() != Datagram::k_mergeBytes)
        m_mergeBuffer.assign(Datagram::k_mergeBytes, 0);
    ProcessUDPPacket(packet);
}

void MultiplayerClient::ProcessUDPPacket(const Network::Packet& packet)
{
    const uint8_t* data = packet.GetData();
    const size_t size = packet.GetLength();
    UDPPacketHeader header;
    if (size > Datagram::k_maxBytes || !ReadPacketHeader(data, size, header))
        return;
    if (header.type == ServerInfoReply)
    {
        ProcessServerInfo(packet, Datagram::k_headerBytes);
        return;
    }
    // Only the joined server speaks to the client. Its port is not compared: a server behind
    // a relay or an address translation answers from another one, and the port would not
    // keep out a sender that can forge the server's address.
    if (m_serverInfo.address == 0 || packet.GetAddress() != m_serverInfo.address)
        return;
    m_clientSlots = header.clientSlots;
    const uint32_t previousRemote = m_remoteSequence;
    if (m_state == Connected || m_state == Paused)
        m_lastHeardTime = uint64_t(std::time(nullptr));
    if (header.type != StateUpdate)
    {
        CountDatagram(header);
        ProcessAcknowledgements(header);
    }
    if (header.type == WorldStateDelta)
        ProcessWorldState(header, data, size, previousRemote);
    else if (header.type == StateUpdate)
        ProcessUpdates(header, data, size);
}

void MultiplayerClient::ProcessServerInfo(const Network::Packet& packet, size_t offset)
{
    // Answers count only while looking for servers, and only from a server's port.
    if (m_state != Initialized || packet.GetPort() != m_serverPort ||
        m_localServers.count(packet.GetAddress()) || m_localServers.size() >= k_maxListedServers)
        return;
    ByteReader reader(packet.GetData(), packet.GetLength(), offset);
    ServerInfo server;
    server.address = packet.GetAddress();
    if (!reader.GetString(server.name, k_maxServerText) ||
        !reader.GetString(server.accessCode, k_maxServerText) ||
        !reader.GetString(server.procHash, k_maxServerText))
        return;
    Print(LogLevel::Info, "C: Discovered ServerInfo: %s (%s)", server.name.c_str(),
          IPToString(server.address).c_str());
    m_localServers[server.address] = std::move(server);
}

void MultiplayerClient::ProcessWorldState(const UDPPacketHeader& header, const uint8_t* data,
                                          size_t size, uint32_t previousRemote)
{
    ByteReader reader(data, size, Datagram::k_headerBytes);
    int32_t slot = 0;
    uint32_t snapshot = 0;
    const uint16_t groupSize = header.groupSize == 0 ? 1 : header.groupSize;
    if (!reader.Get(slot) || !reader.Get(snapshot) || slot < 1 || slot > 31 ||
        header.groupID >= groupSize || groupSize > Datagram::k_maxGroupSize)
    {
        Uncount(previousRemote);
        return;
    }
    if (slot != m_slot)
    {
        m_slot = slot;
        if (m_tcpManager)
        {
            const bool started = m_tcpManager->Connect(m_serverInfo.address,
                                                       uint16_t(Datagram::k_streamBasePort + slot));
            m_showTCPWarning = !started;
        }
        m_tcpAccumulator.clear();
        m_tcpClosed = false;
        UpdateAvatarEmotion(uint8_t(ConfigManager::GetIntVariable("avatarEmotion")));
    }
    if (groupSize == 1)
    {
        if (!ApplyWorldState(snapshot, data + k_snapshotPrefix, size - k_snapshotPrefix))
            Uncount(previousRemote);
        return;
    }
    const double now = Clock();
    for (auto it = m_worldStateFragments.begin(); it != m_worldStateFragments.end();)
        it = now - it->second.arrival > k_fragmentLifetime ? m_worldStateFragments.erase(it)
                                                           : std::next(it);
    auto found = m_worldStateFragments.find(snapshot);
    if (found == m_worldStateFragments.end())
    {
        while (m_worldStateFragments.size() >= k_maxSnapshotGroups)
            m_worldStateFragments.erase(m_worldStateFragments.begin());
        found = m_worldStateFragments.emplace(snapshot, SnapshotGroup()).first;
        found->second.arrival = now;
        found->second.size = groupSize;
    }
    SnapshotGroup& group = found->second;
    if (group.size != groupSize)
    {
        m_worldStateFragments.erase(found);
        Uncount(previousRemote);
        return;
    }
    group.fragments[header.groupID].assign(data, data + size);
    if (group.fragments.size() < group.size)
    {
        Uncount(previousRemote);
        return;
    }
    size_t merged = 0;
    bool fits = true;
    for (const auto& [index, bytes] : group.fragments)
    {
        const size_t from = index == 0 ? 0 : k_snapshotPrefix;
        if (bytes.size() < from || merged + bytes.size() - from > m_mergeBuffer.size())
        {
            fits = false;
            break;
        }
        std::memcpy(m_mergeBuffer.data() + merged, bytes.data() + from, bytes.size() - from);
        merged += bytes.size() - from;
    }
    m_worldStateFragments.erase(snapshot);
    if (!fits || merged < k_snapshotPrefix ||
        !ApplyWorldState(snapshot, m_mergeBuffer.data() + k_snapshotPrefix,
                         merged - k_snapshotPrefix))
        Uncount(previousRemote);
}

void MultiplayerClient::KeepBaseInHistory()
{
    // The history shares the base's files (a copy of the state would copy every section's
    // bytes twice); the caller gives the base other files next, so neither changes them.
    m_history.emplace_back(m_baseSnapshot, StateSync::WorldState());
    m_history.back().second = m_baseState;
}

bool MultiplayerClient::ApplyWorldState(uint32_t snapshot, const uint8_t* payload, size_t size)
{
    ByteReader reader(payload, size);
    uint32_t base = 0;
    int32_t firstLength = 0;
    int32_t secondLength = 0;
    if (!reader.Get(base) || !reader.Get(firstLength) || firstLength < 0)
        return false;
    const uint8_t* first = reader.Take(size_t(firstLength));
    if (!first || !reader.Get(secondLength) || secondLength < 0)
        return false;
    const uint8_t* second = reader.Take(size_t(secondLength));
    if (!second)
        return false;
    if (base == 0)
    {
        if (size_t(firstLength) != StateSync::WorldStateBlock::k_size)
            return false;
        StateSync::SectionedBuffer sections;
        if (!StateSync::DecodeSectionedBuffer(second, size_t(secondLength), sections))
            return false;
        KeepBaseInHistory();
        m_baseState.Reset();
        std::memcpy(m_baseState.GetFieldData(), first, size_t(firstLength));
        m_baseState.m_sections = sections;
    }
    else
    {
        if (snapshot == m_baseSnapshot)
            return true;
        const StateSync::WorldState* from = nullptr;
        if (base == m_baseSnapshot && m_baseSnapshot != 0)
            from = &m_baseState;
        else
            for (const auto& [number, state] : m_history)
                if (number == base && number != 0)
                    from = &state;
        if (!from)
            return false;
        StateSync::WorldState patched;
        if (!StateSync::ApplySnapshotDelta(*from, first, size_t(firstLength), second,
                                           size_t(secondLength), patched))
            return false;
        KeepBaseInHistory();
        // The base takes the patched state's files, which nothing else holds.
        m_baseState = patched;
    }
    // Strokes live in one snapshot only. When several snapshots come within one frame, the
    // strokes of those published before, which no reader has seen yet, stay in front of the
    // newer snapshot's, in the order they were made (a paint, then the erase after it).
    using F = StateSync::WorldStateFields;
    StateSync::WhiteboardStrokes keptBoard;
    StateSync::MaskStrokes keptMasks;
    if (m_worldState && !m_isFirstReceiveOfFrame)
    {
        if (!F::GetStrokeListField(m_worldState->m_sections, StateSync::WhiteboardStrokesSection,
                                   keptBoard))
            keptBoard.clear();
        if (!F::GetMaskListField(m_worldState->m_sections, StateSync::MaskStrokesSection,
                                 keptMasks))
            keptMasks.clear();
    }
    // Publish: the shared state takes a copy of the snapshot's fields and sections.
    if (m_worldState)
    {
        if (!m_worldState->GetFieldData())
            m_worldState->Reset();
        std::memcpy(m_worldState->GetFieldData(), m_baseState.GetFieldData(),
                    StateSync::WorldStateBlock::k_size);
        m_worldState->m_sections = StateSync::SectionedBuffer(m_baseState.m_sections);
        m_worldState->m_changed = true;
        m_isFirstReceiveOfFrame = false;
    }
    m_baseSnapshot = snapshot;
    StateSync::WhiteboardStrokes board;
    if (!keptBoard.empty() &&
        F::GetStrokeListField(m_worldState->m_sections, StateSync::WhiteboardStrokesSection, board))
    {
        keptBoard.insert(keptBoard.end(), board.begin(), board.end());
        F::SetStrokeListField(m_worldState->m_sections, StateSync::WhiteboardStrokesSection,
                              keptBoard);
    }
    StateSync::MaskStrokes masks;
    if (!keptMasks.empty() &&
        F::GetMaskListField(m_worldState->m_sections, StateSync::MaskStrokesSection, masks))
    {
        keptMasks.insert(keptMasks.end(), masks.begin(), masks.end());
        F::SetMaskListField(m_worldState->m_sections, StateSync::MaskStrokesSection, keptMasks);
    }
    return true;
}

void MultiplayerClient::ApplyMessages(const uint8_t* data, size_t size, size_t maxMessages)
{
    if (!m_worldState || size == 0)
        return;
    std::vector<uint8_t> copy(data, data + size);
    Qe::FileHandle stream(std::make_unique<MemoryFileNoCopy>(copy.data(), copy.size()), "");
    for (size_t applied = 0; applied < maxMessages && stream.Tell() < copy.size(); ++applied)
    {
        const Ve::Status status = StateProcessorRegister::ProcessState(m_worldState, stream, false);
        if (!StateProcessorRegister::CanContinue(status))
            break;
    }
}

void MultiplayerClient::ProcessUpdates(const UDPPacketHeader& header, const uint8_t* data,
                                       size_t size)
{
    const uint16_t groupSize = header.groupSize == 0 ? 1 : header.groupSize;
    if (groupSize == 1)
    {
        ApplyMessages(data + Datagram::k_headerBytes, size - Datagram::k_headerBytes, SIZE_MAX);
        return;
    }
    ByteReader reader(data, size, Datagram::k_headerBytes);
    int32_t code = 0;
    int32_t slot = 0;
    if (header.groupID >= groupSize || groupSize > Datagram::k_maxGroupSize || !reader.Get(code) ||
        (code == 400 && !reader.Get(slot)))
        return;
    const size_t prefix = reader.Position();
    const double now = Clock();
    for (auto it = m_updateFragments.begin(); it != m_updateFragments.end();)
        it = now - it->second.arrival > k_fragmentLifetime ? m_updateFragments.erase(it)
                                                           : std::next(it);
    const auto key = std::make_pair(code, slot);
    auto found = m_updateFragments.find(key);
    if (found != m_updateFragments.end() &&
        (found->second.sequence != header.sequence || found->second.size != groupSize))
    {
        m_updateFragments.erase(found);
        found = m_updateFragments.end();
    }
    if (found == m_updateFragments.end())
    {
        while (m_updateFragments.size() >= k_maxUpdateGroups)
        {
            auto oldest = m_updateFragments.begin();
            for (auto it = m_updateFragments.begin(); it != m_updateFragments.end(); ++it)
                if (it->second.arrival < oldest->second.arrival)
                    oldest = it;
            m_updateFragments.erase(oldest);
        }
        UpdateGroup group;
        group.sequence = header.sequence;
        group.size = groupSize;
        group.arrival = now;
        found = m_updateFragments.emplace(key, std::move(group)).first;
    }
    found->second.fragments[header.groupID].assign(data + prefix, data + size);
    if (found->second.fragments.size() < found->second.size)
        return;
    std::vector<uint8_t> message;
    AppendBytes(message, code);
    if (code == 400)
        AppendBytes(message, slot);
    for (const auto& [index, bytes] : found->second.fragments)
        message.insert(message.end(), bytes.begin(), bytes.end());
    m_updateFragments.erase(found);
    ApplyMessages(message.data(), message.size(), 1);
}

void MultiplayerClient::ProcessStreamChunk(const Network::Packet& packet)
{
    // Frames: a u64 length (itself included) and one state message; 0 is a keep-alive.
    const uint8_t* data = packet.GetData();
    size_t left = packet.GetLength();
    while (left > 0 && !m_tcpClosed)
    {
        if (m_tcpAccumulator.size() < 8)
        {
            const size_t take = std::min(left, 8 - m_tcpAccumulator.size());
            m_tcpAccumulator.insert(m_tcpAccumulator.end(), data, data + take);
            data += take;
            left -= take;
            if (m_tcpAccumulator.size() < 8)
                return;
        }
        uint64_t frame = 0;
        std::memcpy(&frame, m_tcpAccumulator.data(), sizeof frame);
        if (frame == 0)
        {
            m_tcpAccumulator.clear();
            continue;
        }
        if (frame < 12 || frame > Datagram::k_maxFrameBytes)
        {
            Print(LogLevel::Warning, "C: Stream frame of %llu bytes refused; stream closed",
                  (unsigned long long)frame);
            m_tcpAccumulator.clear();
            m_tcpClosed = true;
            if (m_tcpManager)
                m_tcpManager->Stop();
            return;
        }
        const size_t take = std::min<size_t>(left, size_t(frame) - m_tcpAccumulator.size());
        // Room for the whole frame once its length is known (at most 64 MiB, checked
        // above): growing it piece by piece copied a large picture many times over and
        // touched fresh memory at every step. Pages no byte reached yet are not in use.
        if (m_tcpAccumulator.capacity() < size_t(frame))
            m_tcpAccumulator.reserve(size_t(frame));
        m_tcpAccumulator.insert(m_tcpAccumulator.end(), data, data + take);
        data += take;
        left -= take;
        if (m_tcpAccumulator.size() == frame)
        {
            // Read in place and shared: a picture of many megabytes keeps the frame's own
            // memory rather than a copy of it.
            if (m_worldState)
            {
                auto bytes = std::make_shared<std::vector<uint8_t>>(std::move(m_tcpAccumulator));
                Qe::FileHandle stream(
                    std::make_unique<MemoryFileShared>(bytes, bytes->data() + 8, bytes->size() - 8),
                    "");
                // A message the processors refuse is dropped with the frame, as in a datagram.
                const Ve::Status applied =
                    StateProcessorRegister::ProcessState(m_worldState, stream, false);
                static_cast<void>(applied);
            }
            std::vector<uint8_t>().swap(m_tcpAccumulator);
        }
    }
}
