// The server's tick after intake: the spinning project, the world state for every client
// (a delta against the newest snapshot it acknowledged, or a full copy), the voice relay,
// the supplemental image over the slots' streams, the session reset and the snapshots.
#include "logging/Print.h"
#include "multiplayer/MultiplayerServer.h"
#include "multiplayer/UDPPacketHeader.h"
#include "multiplayer/bdelta/BDelta.h"
#include "multiplayer/detail/StreamFrameChunks.h"
#include "network/TCPPacketManager.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateDecode.h"
#include "statesync/WorldStateFields.h"

#include <algorithm>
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

// Past this size the edit-script search costs more than a tick: a large value is sent as
// its unchanged start and end and the changed bytes between them.
constexpr size_t k_searchedBytes = 64u << 10;

// One patch operation: (n << 2) | op, then n length bytes, most significant first.
void AppendOperation(std::vector<uint8_t>& patch, uint8_t op, size_t length)
{
    int n = length == 1          ? 0
            : length <= 0xFF     ? 1
            : length <= 0xFFFF   ? 2
            : length <= 0xFFFFFF ? 3
                                 : 4;
    patch.push_back(uint8_t(n << 2 | op));
    for (int i = n - 1; i >= 0; --i)
        patch.push_back(uint8_t(uint64_t(length) >> (8 * i)));
}

// Copy the common start, skip the old middle, insert the new middle, copy the common end.
std::vector<uint8_t> TrimmedPatch(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to)
{
    const size_t shorter = std::min(from.size(), to.size());
    size_t head = 0;
    while (head < shorter && from[head] == to[head])
        ++head;
    size_t tail = 0;
    while (tail < shorter - head && from[from.size() - 1 - tail] == to[to.size() - 1 - tail])
        ++tail;
    std::vector<uint8_t> patch{0x0B};
    if (head > 0)
        AppendOperation(patch, 1, head);
    if (const size_t skipped = from.size() - head - tail; skipped > 0)
        AppendOperation(patch, 2, skipped);
    if (const size_t inserted = to.size() - head - tail; inserted > 0)
    {
        AppendOperation(patch, 3, inserted);
        patch.insert(patch.end(), to.begin() + long(head), to.end() - long(tail));
    }
    if (tail > 0)
        AppendOperation(patch, 1, tail);
    return patch.size() > to.size() ? std::vector<uint8_t>() : patch;
}

std::vector<uint8_t> Patch(const std::vector<uint8_t>& from, const std::vector<uint8_t>& to)
{
    if (from.size() > k_searchedBytes || to.size() > k_searchedBytes)
    {
        std::vector<uint8_t> trimmed = TrimmedPatch(from, to);
        if (!trimmed.empty())
            return trimmed;
        std::vector<uint8_t> literal{0x0A};
        literal.insert(literal.end(), to.begin(), to.end());
        return literal;
    }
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

    PrepareVoice();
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
        Delta* chosen = &full;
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
                }
                if (delta.base == 0 || delta.fields.empty() || delta.sections.empty())
                {
                    delta = Delta();
                    delta.fields = full.fields;
                    delta.sections = full.sections;
                }
                found = deltas.emplace(acked, std::move(delta)).first;
            }
            chosen = &found->second;
        }
        SendWorldState(key, client, *chosen);
        SendVoice(key, client);
    }
}

void MultiplayerServer::SendSplit(UDPPacketHeader header, const uint8_t* prefix, bool prefixOnFirst,
                                  const std::vector<uint8_t>& body, size_t keepWhole, uint64_t key)
{
    // How the body is cut: every datagram full but the last, and the 4 bytes at keepWhole
    // never cut apart.
    std::vector<size_t>& pieces = m_pieces;
    pieces.clear();
    size_t offset = 0;
    do
    {
        const size_t room = Datagram::k_maxPayload - (pieces.empty() && !prefixOnFirst ? 0 : 8);
        size_t piece = std::min(room, body.size() - offset);
        if (offset < keepWhole + 4 && offset + piece > keepWhole && offset + piece < keepWhole + 4)
            piece = keepWhole - offset;
        pieces.push_back(piece);
        offset += piece;
    } while (offset < body.size() && pieces.size() < Datagram::k_maxGroupSize);
    header.groupSize = uint16_t(pieces.size());
    const uint32_t address = uint32_t(key & 0xFFFFFFFFu);
    const uint16_t port = uint16_t(key >> 32);
    offset = 0;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        header.groupID = uint16_t(i);
        size_t length = ConstructPacketBody(m_packetBuffer, header);
        if (i > 0 || prefixOnFirst)
        {
            std::memcpy(m_packetBuffer.data() + length, prefix, 8);
            length += 8;
        }
        std::memcpy(m_packetBuffer.data() + length, body.data() + offset, pieces[i]);
        offset += pieces[i];
        Send(m_packetBuffer.data(), length + pieces[i], address, port);
    }
}

void MultiplayerServer::SendWorldState(uint64_t key, ClientRecord& client, Delta& delta)
{
    if (delta.message.empty())
    {
        // The message after the slot and the snapshot, built once for every client of
        // this base: base, both lengths and both parts.
        delta.message.reserve(12 + delta.fields.size() + delta.sections.size());
        AppendBytes(delta.message, delta.base);
        AppendBytes(delta.message, int32_t(delta.fields.size()));
        delta.message.insert(delta.message.end(), delta.fields.begin(), delta.fields.end());
        delta.secondLength = delta.message.size();
        AppendBytes(delta.message, int32_t(delta.sections.size()));
        delta.message.insert(delta.message.end(), delta.sections.begin(), delta.sections.end());
    }
    // One sequence for every datagram of the message.
    const UDPPacketHeader header = HeaderFor(client, WorldStateDelta, true);
    uint8_t prefix[8];
    const int32_t slot = client.slot;
    std::memcpy(prefix, &slot, 4);
    std::memcpy(prefix + 4, &m_snapshotCounter, 4);
    SendSplit(header, prefix, true, delta.message, delta.secondLength, key);
    m_pendingAcks.push_back(PendingAck{key, header.sequence, m_snapshotCounter});
}

void MultiplayerServer::PrepareVoice()
{
    m_voice.clear();
    if (!m_worldState.m_audio.Valid())
        return;
    const char* audio = m_worldState.m_audio.GetPointerConst();
    std::vector<int32_t> slots{0};
    for (const auto& [key, client] : m_clients)
        slots.push_back(client.slot);
    for (int32_t slot : slots)
    {
        const char* frame = audio + size_t(slot) * StateSync::WorldState::k_audioFrameBytes;
        std::vector<uint8_t> message;
        message.reserve(20 + k_voiceBytes);
        AppendBytes(message, int32_t(IStateProcessor::UserAudioBuffer));
        AppendBytes(message, slot);
        double time = 0.0;
        std::memcpy(&time, frame + 2712, sizeof time);
        AppendBytes(message, time);
        AppendBytes(message, int32_t(k_voiceBytes));
        message.insert(message.end(), frame, frame + k_voiceBytes);
        m_voice.push_back(std::move(message));
    }
}

void MultiplayerServer::SendVoice(uint64_t key, ClientRecord& client)
{
    // Every voice datagram of this tick carries the client's next sequence.
    const UDPPacketHeader header = HeaderFor(client, StateUpdate, false);
    for (const std::vector<uint8_t>& message : m_voice)
        SendSplit(header, message.data(), false, message, SIZE_MAX - 4, key);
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
        std::vector<uint8_t> head;
        head.reserve(24 + name.size());
        AppendBytes(head, uint64_t(24 + name.size() + fileLength));
        AppendBytes(head, int32_t(IStateProcessor::SupplementalImage));
        AppendString(head, name);
        AppendBytes(head, fileLength);
        const auto* bytes = reinterpret_cast<const uint8_t*>(image.GetPointerConst());
        const uint32_t joined = m_clientSlots & ~slotsAtStart;
        // Each chunk is made once and shared by every receiver's queue. The picture's file
        // is only ever replaced whole, never written: the chunks of its bytes share them
        // and keep the file alive until the last is sent, instead of copying the picture.
        StreamFrame::ForEachChunk(
            head, bytes, size_t(fileLength), k_streamChunk,
            [&](const Network::Packet& chunk)
            {
                for (const auto& [key, client] : m_clients)
                {
                    const bool receives = changed || (joined >> client.slot & 1u);
                    if (receives && m_tcpManagers[client.slot] && !m_stopped)
                        m_tcpManagers[client.slot]->QueuePacket(chunk);
                }
            },
            std::shared_ptr<const void>(image.GetFile()));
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
