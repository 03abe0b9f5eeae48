// The server's tick after intake: the spinning project, the world state for every client
// (a delta against the newest snapshot it acknowledged, or a full copy), the voice relay,
// the supplemental image over the slots' streams, the session reset and the snapshots.
#include "logging/Print.h"
#include "multiplayer/MultiplayerServer.h"
#include "multiplayer/UDPPacketHeader.h"
#include "multiplayer/bdelta/BDelta.h"
#include "network/TCPPacketManager.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateFields.h"

#include <cstdlib>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
using Block = StateSync::WorldStateBlock;
constexpr uint32_t k_deltaReach = 32;
constexpr size_t k_sectionGrowthLimit = 5000;
constexpr size_t k_streamChunk = 32768;
constexpr size_t k_voiceBytes = 2708;
// A snapshot's continuation datagrams repeat the receiver slot and the snapshot.
constexpr size_t k_snapshotRepeat = 8;

std::vector<uint8_t> Patch(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to)
{
    void* patch = nullptr;
    size_t size = 0;
    if (bdelta_create_patch(from.data(), from.size(), to.data(), to.size(), &patch, &size) != 0 ||
        !patch)
        return {};
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(patch), static_cast<uint8_t*>(patch) + size);
    std::free(patch);
    return bytes;
}
} // namespace

void MultiplayerServer::Spin(double dt)
{
    if (m_worldState.Get<uint8_t>(Block::SpinData) == 0)
        return;
    glm::mat4 m = m_worldState.Get<glm::mat4>(Block::ProjectTransformation);
    const glm::vec3 t(m[3]);
    m[3] = glm::vec4(0.0f, 0.0f, 0.0f, m[3].w);
    const glm::mat4 r = glm::rotate(glm::mat4(1.0f), float(-0.5 * dt), glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat4 turned = glm::translate(glm::mat4(1.0f), t) * r * m;
    m_worldState.Set(Block::ProjectTransformation, turned);
}

void MultiplayerServer::Distribute()
{
    m_worldState.Set<uint32_t>(Block::SnapshotNumber, m_snapshotCounter);
    m_worldState.Set<int32_t>(Block::ConnectedClients, int32_t(m_clients.size()));
    const auto* block = reinterpret_cast<const uint8_t*>(m_worldState.GetFieldData());
    const std::vector<uint8_t> fields(block, block + Block::k_size);
    m_sections = StateSync::SerialiseSections(m_worldState.m_sections);

    // Clients acknowledging the same snapshot share one pair of patches.
    std::map<uint32_t, Delta> deltas;
    Delta full;
    full.fields = fields;
    full.sections = m_sections;
    for (auto& [key, client] : m_clients)
    {
        const uint32_t acked = client.ackedSnapshot;
        const uint32_t age = m_snapshotCounter - acked;
        const Snapshot* base = nullptr;
        if (acked != 0 && age < k_deltaReach)
            for (const Snapshot& snapshot : m_snapshots)
                if (snapshot.id == acked)
                    base = &snapshot;
        const Delta* chosen = &full;
        if (base)
        {
            auto found = deltas.find(acked);
            if (found == deltas.end())
            {
                Delta delta;
                const size_t a = base->sections.size();
                const size_t b = m_sections.size();
                if ((a > b ? a - b : b - a) <= k_sectionGrowthLimit)
                {
                    delta.base = acked;
                    delta.fields = Patch(base->fields, fields);
                    delta.sections = Patch(base->sections, m_sections);
                    if (delta.fields.empty() || delta.sections.empty())
                        delta = full;
                }
                else
                    delta = full;
                found = deltas.emplace(acked, std::move(delta)).first;
            }
            chosen = &found->second;
        }
        SendWorldState(key, client, *chosen);
        SendVoice(key, client);
    }
}

void MultiplayerServer::SendWorldState(uint64_t key, ClientRecord& client, const Delta& delta)
{
    // The message after the slot and the snapshot: base, both lengths and both parts.
    std::vector<uint8_t> rest;
    rest.reserve(12 + delta.fields.size() + delta.sections.size());
    AppendBytes(rest, delta.base);
    AppendBytes(rest, int32_t(delta.fields.size()));
    rest.insert(rest.end(), delta.fields.begin(), delta.fields.end());
    const size_t secondLength = rest.size();
    AppendBytes(rest, int32_t(delta.sections.size()));
    rest.insert(rest.end(), delta.sections.begin(), delta.sections.end());

    UDPPacketHeader header = HeaderFor(client, WorldStateDelta, true);
    const uint32_t address = uint32_t(key & 0xFFFFFFFFu);
    const uint16_t port = uint16_t(key >> 32);
    std::vector<std::vector<uint8_t>> datagrams;
    size_t offset = 0;
    do
    {
        header.groupID = uint16_t(datagrams.size());
        std::vector<uint8_t> datagram(Datagram::k_maxBytes);
        size_t length = ConstructPacketBody(datagram, header);
        const int32_t slot = client.slot;
        std::memcpy(datagram.data() + length, &slot, 4);
        std::memcpy(datagram.data() + length + 4, &m_snapshotCounter, 4);
        length += k_snapshotRepeat;
        size_t piece = std::min(Datagram::k_maxBytes - length, rest.size() - offset);
        // The second length never straddles two datagrams.
        if (offset < secondLength + 4 && offset + piece > secondLength &&
            offset + piece < secondLength + 4)
            piece = secondLength - offset;
        std::memcpy(datagram.data() + length, rest.data() + offset, piece);
        offset += piece;
        datagram.resize(length + piece);
        datagrams.push_back(std::move(datagram));
    } while (offset < rest.size() && datagrams.size() < Datagram::k_maxGroupSize);
    const uint16_t count = uint16_t(datagrams.size());
    for (auto& datagram : datagrams)
    {
        std::memcpy(datagram.data() + Datagram::k_groupSizeOffset, &count, sizeof count);
        Send(datagram.data(), datagram.size(), address, port);
    }
    m_pendingAcks.push_back(PendingAck{key, header.sequence, m_snapshotCounter});
}

void MultiplayerServer::SendVoice(uint64_t key, ClientRecord& client)
{
    if (!m_worldState.m_audio.Valid())
        return;
    const char* audio = m_worldState.m_audio.GetPointerConst();
    std::vector<int32_t> slots{0};
    for (const auto& [otherKey, other] : m_clients)
        slots.push_back(other.slot);
    // Every voice datagram of this tick carries the client's next sequence.
    UDPPacketHeader header = HeaderFor(client, StateUpdate, false);
    const uint32_t address = uint32_t(key & 0xFFFFFFFFu);
    const uint16_t port = uint16_t(key >> 32);
    for (int32_t slot : slots)
    {
        const char* frame = audio + size_t(slot) * StateSync::WorldState::k_audioFrameBytes;
        std::vector<uint8_t> message;
        AppendBytes(message, int32_t(IStateProcessor::UserAudioBuffer));
        AppendBytes(message, slot);
        double time = 0.0;
        std::memcpy(&time, frame + 2712, sizeof time);
        AppendBytes(message, time);
        AppendBytes(message, int32_t(k_voiceBytes));
        message.insert(message.end(), frame, frame + k_voiceBytes);
        std::vector<std::vector<uint8_t>> datagrams;
        size_t offset = 0;
        while (offset < message.size())
        {
            header.groupID = uint16_t(datagrams.size());
            std::vector<uint8_t> datagram(Datagram::k_maxBytes);
            size_t length = ConstructPacketBody(datagram, header);
            if (offset > 0)
            {
                std::memcpy(datagram.data() + length, message.data(), 8);
                length += 8;
            }
            const size_t piece = std::min(Datagram::k_maxBytes - length, message.size() - offset);
            std::memcpy(datagram.data() + length, message.data() + offset, piece);
            offset += piece;
            datagram.resize(length + piece);
            datagrams.push_back(std::move(datagram));
        }
        const uint16_t count = uint16_t(datagrams.size());
        for (auto& datagram : datagrams)
        {
            std::memcpy(datagram.data() + Datagram::k_groupSizeOffset, &count, sizeof count);
            Send(datagram.data(), datagram.size(), address, port);
        }
    }
}

void MultiplayerServer::DistributeImage(uint32_t slotsAtStart)
{
    const std::string name = m_worldState.m_supplementalImageName;
    const bool changed = name != m_lastImageName;
    const bool regrouped = m_clientSlots != slotsAtStart && m_clientSlots != 0;
    const Qe::FileHandle& image = m_worldState.m_supplementalImage;
    if ((changed || regrouped) && image.Valid() && image.GetPointerConst())
    {
        const uint64_t fileLength = image.GetSize();
        std::vector<uint8_t> frame;
        frame.reserve(size_t(24 + name.size() + fileLength));
        AppendBytes(frame, uint64_t(24 + name.size() + fileLength));
        AppendBytes(frame, int32_t(IStateProcessor::SupplementalImage));
        AppendString(frame, name);
        AppendBytes(frame, fileLength);
        const auto* bytes = reinterpret_cast<const uint8_t*>(image.GetPointerConst());
        frame.insert(frame.end(), bytes, bytes + fileLength);
        const uint32_t joined = m_clientSlots & ~slotsAtStart;
        for (size_t offset = 0; offset < frame.size(); offset += k_streamChunk)
        {
            const Network::Packet chunk(frame.data() + offset,
                                        std::min(k_streamChunk, frame.size() - offset));
            for (const auto& [key, client] : m_clients)
            {
                const bool receives = changed || (joined >> client.slot & 1u);
                if (receives && m_tcpManagers[client.slot] && !m_stopped)
                    m_tcpManagers[client.slot]->QueuePacket(chunk);
            }
        }
    }
    m_lastImageName = name;
    if (regrouped)
        for (int slot = 0; slot < 32; ++slot)
            if ((slotsAtStart >> slot & 1u) && !(m_clientSlots >> slot & 1u) &&
                m_tcpManagers[size_t(slot)])
                m_tcpManagers[size_t(slot)]->ClearOutboundQueue();
}

void MultiplayerServer::ResetSession()
{
    using F = StateSync::WorldStateFields;
    for (int section : {StateSync::OpenedProjectSection, StateSync::AttachedProjectSection,
                        StateSync::ShaderUniformsSection, StateSync::AttachedShaderUniformsSection})
        F::SetStringField(m_worldState.m_sections, section, std::string());
    m_worldState.Set<int32_t>(Block::ShaderVariant, -1);
    m_worldState.Set<int32_t>(Block::ColorPalette, -1);
    m_worldState.Set<int32_t>(Block::AttachedShaderVariant, -1);
    m_worldState.Set<int32_t>(Block::AttachedColorPalette, -1);
    m_worldState.Set(Block::ColorMatrix, glm::ivec4(-1));
    m_worldState.Set(Block::AttachedColorMatrix, glm::ivec4(-1));
    m_worldState.m_supplementalImageName.clear();
    m_worldState.m_supplementalImage = Qe::FileHandle();
}

void MultiplayerServer::KeepSnapshot()
{
    const auto* block = reinterpret_cast<const uint8_t*>(m_worldState.GetFieldData());
    Snapshot snapshot;
    snapshot.id = m_snapshotCounter;
    snapshot.fields.assign(block, block + Block::k_size);
    snapshot.sections = m_sections;
    m_snapshots.push_back(std::move(snapshot));
    while (m_snapshots.size() > Datagram::k_window)
        m_snapshots.pop_front();
    ++m_snapshotCounter;
    // Each client keeps its own window of records, so many clients do not push each
    // other's acknowledgements out.
    std::map<uint64_t, size_t> perClient;
    for (auto it = m_pendingAcks.rbegin(); it != m_pendingAcks.rend(); ++it)
        ++perClient[it->key];
    for (auto it = m_pendingAcks.begin(); it != m_pendingAcks.end();)
    {
        size_t& count = perClient[it->key];
        if (count > Datagram::k_window)
        {
            --count;
            it = m_pendingAcks.erase(it);
        }
        else
            ++it;
    }
    // One-tick events reach the clients in exactly one snapshot.
    using F = StateSync::WorldStateFields;
    F::SetStrokeListField(m_worldState.m_sections, StateSync::WhiteboardStrokesSection, {});
    F::SetMaskListField(m_worldState.m_sections, StateSync::MaskStrokesSection, {});
    F::SetDrawingPointListField(m_worldState.m_sections, StateSync::DrawingPointsSection,
                                StateSync::DrawingPoints(size_t(Block::k_slots)));
}
