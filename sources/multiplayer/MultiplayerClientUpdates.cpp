// The update methods: each stores its value into the shared world state in the states
// its rule names and appends its state message (an i32 code, then the body) to the update
// datagram under construction. Local application goes through the same state processors
// that receivers use, so a message means the same thing everywhere.
#include "configsettings/ConfigManager.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/UDPPacketHeader.h"
#include "multiplayer/detail/StreamFrameChunks.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/zip/Scramble.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldStateFields.h"

#include <cstring>
#include <string>

struct MultiplayerClient::Rule
{
    enum Narration
    {
        Always,          // also while a narration plays
        Ignored,         // nothing while a narration plays
        UnlessConnected, // nothing while a narration plays, unless connected or paused
    };
    enum Slot
    {
        AsSent,   // the body as it goes out
        SlotZero, // the entry of slot 0, whatever the current slot
        OwnSlot,  // the entry of the current slot
    };
    Narration narration;
    unsigned localStates; // bit per State
    Slot slot = AsSent;
    bool fragmented = false;
};

namespace
{
constexpr unsigned k_none = 1u << MultiplayerClient::None;
constexpr unsigned k_recording = 1u << MultiplayerClient::Recording;
constexpr unsigned k_paused = 1u << MultiplayerClient::Paused;
constexpr unsigned k_alone = k_none | k_recording | k_paused;
constexpr unsigned k_never = 0;
// The supplemental picture goes to the stream in pieces of this size.
constexpr size_t k_imageChunkBytes = 32768;
// The longest picture name a frame carries (what the receivers take).
constexpr size_t k_maxImageNameBytes = 1024;
// The largest message that fits one fresh datagram with its code.
constexpr size_t k_maxSingleMessage = Datagram::k_maxPayload;

// Little-endian body bytes.
struct MessageBody
{
    std::vector<uint8_t> bytes;
    template <typename T> MessageBody& Put(const T& value)
    {
        AppendBytes(bytes, value);
        return *this;
    }
    MessageBody& Text(const std::string& value)
    {
        AppendString(bytes, value);
        return *this;
    }
    // A record in the encoding the state processors read.
    template <typename T> MessageBody& Record(const T& value)
    {
        Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
        QeSerialisation::Write(file, value);
        const auto* p = reinterpret_cast<const uint8_t*>(file.GetPointerConst());
        bytes.insert(bytes.end(), p, p + file.GetSize());
        return *this;
    }
};
} // namespace

bool MultiplayerClient::ApplyLocally(const Rule& rule) const
{
    return m_worldState && (rule.localStates & (1u << unsigned(m_state))) != 0;
}

void MultiplayerClient::ApplyMessage(const std::vector<uint8_t>& message)
{
    // The user's own change is stored, not received: the changed flag tells the scene that
    // the session or a narration brought values to take over, and raised here it would make
    // the projects and tools read the state back every frame and undo what they hold.
    const bool changed = m_worldState->m_changed;
    ApplyMessages(message.data(), message.size(), 1);
    m_worldState->m_changed = changed;
}

void MultiplayerClient::Publish(int32_t code, const Rule& rule, const std::vector<uint8_t>& body,
                                const std::vector<uint8_t>* sent)
{
    if (m_isNarrationPlaying)
    {
        if (rule.narration == Rule::Ignored)
            return;
        if (rule.narration == Rule::UnlessConnected && m_state != Connected && m_state != Paused)
            return;
    }
    if (ApplyLocally(rule))
    {
        std::vector<uint8_t> message;
        AppendBytes(message, code);
        message.insert(message.end(), body.begin(), body.end());
        const int32_t slot = rule.slot == Rule::SlotZero ? 0 : m_slot;
        // Outside a session there is no own slot to store into.
        if (rule.slot == Rule::AsSent || (slot >= 0 && body.size() >= 4))
        {
            if (rule.slot != Rule::AsSent)
                std::memcpy(message.data() + 4, &slot, sizeof slot);
            ApplyMessage(message);
        }
    }
    if (m_state == None || m_state == Paused)
        return;
    if (code == IStateProcessor::UserAudioBuffer && m_state == Recording)
        return;
    AppendMessage(code, sent ? *sent : body, rule.fragmented);
}

void MultiplayerClient::AppendMessage(int32_t code, const std::vector<uint8_t>& body,
                                      bool fragmented)
{
    const size_t size = 4 + body.size();
    if (!fragmented)
    {
        if (size > k_maxSingleMessage)
        {
            if (!m_refusedLogged)
                Print(LogLevel::Warning,
                      "C: State %d of %zu bytes does not fit a datagram and is not sent", int(code),
                      size);
            m_refusedLogged = true;
            return;
        }
        CheckUpdatePacketSize(size);
        std::memcpy(m_updateBuffer.data() + m_currentLength, &code, 4);
        if (!body.empty())
            std::memcpy(m_updateBuffer.data() + m_currentLength + 4, body.data(), body.size());
        m_currentLength += size;
        return;
    }
    // Fragments of one message: every part carries the code, the rest the body.
    const size_t parts = (body.size() + Datagram::k_maxPayload - 5) / (Datagram::k_maxPayload - 4);
    if (parts > Datagram::k_maxGroupSize)
    {
        Print(LogLevel::Warning, "C: State %d of %zu bytes is too large to send", int(code), size);
        return;
    }
    CheckUpdatePacketSize(Datagram::k_maxBytes + 1);
    std::vector<uint8_t> message;
    message.reserve(size);
    AppendBytes(message, code);
    message.insert(message.end(), body.begin(), body.end());
    WriteFragments(message);
}

// Room-wide values of fixed size.
#define VE_GLOBAL(Method, Type, Code, Narration, Local)                                            \
    void MultiplayerClient::Method(Type value)                                                     \
    {                                                                                              \
        Publish(IStateProcessor::Code, Rule{Rule::Narration, Local},                               \
                MessageBody().Put(value).bytes);                                                   \
    }

VE_GLOBAL(UpdateShaderVariant, int, ShaderVariant, Ignored, k_alone)
VE_GLOBAL(UpdateAttachedShaderVariant, int, AttachedShaderVariant, Ignored, k_alone)
VE_GLOBAL(UpdateShaderRenderID, int, ShaderRenderID, Ignored, k_alone)
VE_GLOBAL(UpdateAttachedShaderRenderID, int, AttachedShaderRenderID, Ignored, k_alone)
VE_GLOBAL(UpdateColorMatrix, const glm::ivec4&, ColorMatrix, Ignored, k_alone)
VE_GLOBAL(UpdateAttachedColorMatrix, const glm::ivec4&, AttachedColorMatrix, Ignored, k_alone)
VE_GLOBAL(UpdateColorPalette, int, ColorPalette, Ignored, k_alone)
VE_GLOBAL(UpdateAttachedColorPalette, int, AttachedColorPalette, Ignored, k_alone)
VE_GLOBAL(UpdateCountingPointUniqueID, int, CountingPointUniqueID, Ignored, k_alone)
VE_GLOBAL(UpdateMeshTransform, const glm::mat4&, MeshTransformation, Ignored, k_alone)
VE_GLOBAL(UpdateAttachedMeshTransform, const glm::mat4&, AttachedMeshTransformation, Ignored,
          k_alone)
VE_GLOBAL(UpdateShouldClearWhiteboard, bool, ShouldClearWhiteboard, UnlessConnected, k_recording)
VE_GLOBAL(UpdateSurfaceGlobalOpacity, float, SurfaceGlobalOpacity, Ignored, k_alone)
VE_GLOBAL(UpdateIsRoomOn, bool, IsRoomOn, Ignored, k_recording)
VE_GLOBAL(UpdateSkyboxID, int, SkyboxID, Ignored, k_recording)
VE_GLOBAL(UpdateNarrationState, uint8_t, NarrationState, UnlessConnected, k_recording)
VE_GLOBAL(UpdatePartyMode, double, PartyMode, UnlessConnected, k_alone)
VE_GLOBAL(UpdateNarrationMenuState, uint16_t, NarrationMenuState, UnlessConnected, k_recording)
VE_GLOBAL(UpdateNarrationMenuTransform, const glm::mat4&, NarrationMenuTransform, Ignored,
          k_recording)
VE_GLOBAL(UpdateNarrationViewerPosition, const glm::vec3&, NarrationViewerPosition, Ignored,
          k_recording)
VE_GLOBAL(UpdateNarrationViewerLookDirection, const glm::vec3&, NarrationViewerLookDirection,
          Ignored, k_recording)
VE_GLOBAL(UpdateRoomBrightnessValue, float, RoomBrightness, Ignored, k_alone)
VE_GLOBAL(UpdateAutoBrightness, bool, UseAutoBrightness, Ignored, k_alone)
VE_GLOBAL(UpdateMVDTransform, const glm::mat4&, MVDTransformation, Ignored, k_alone)
VE_GLOBAL(UpdateMVDAxisIndex, const glm::ivec4&, MVDAxisIndex, Ignored, k_alone)
VE_GLOBAL(UpdateCutMeshes, bool, CutMeshes, Ignored, k_alone)
VE_GLOBAL(UpdateMeshCutDistance, float, MeshCutDistance, Ignored, k_alone)
VE_GLOBAL(UpdateTimepointID, uint32_t, TimepointID, Ignored, k_alone)
VE_GLOBAL(UpdateAttachedTimepointID, uint32_t, AttachedTimepointID, Ignored, k_alone)
VE_GLOBAL(UpdateIsMoviePlaying, bool, IsMoviePlaying, Ignored, k_alone)
VE_GLOBAL(UpdateIsAttachedMoviePlaying, bool, IsAttachedMoviePlaying, Ignored, k_alone)
VE_GLOBAL(UpdateFrameHz, uint8_t, FrameHz, Ignored, k_alone)
VE_GLOBAL(UpdateAttachedFrameHz, uint8_t, AttachedFrameHz, Ignored, k_alone)
VE_GLOBAL(UpdateConferenceTableID, uint8_t, FurnitureSettingID, Ignored, k_recording)
VE_GLOBAL(UpdateChairCount, uint8_t, ChairCount, Ignored, k_recording)
VE_GLOBAL(UpdateRayCasterTransform, const glm::mat4&, RayCasterTransform, Ignored, k_alone)
VE_GLOBAL(UpdateIsRayCasterSaved, bool, IsRayCasterSaved, Ignored, k_alone)
VE_GLOBAL(UpdateDroneCameraTransform, const glm::mat4&, DroneCameraTransform, Ignored, k_alone)
VE_GLOBAL(UpdateMVDSource, uint8_t, MVDSource, Ignored, k_alone)
VE_GLOBAL(UpdateShowHideMasks, int, IsShowingMasks, Ignored, k_alone)
VE_GLOBAL(UpdateIsMirrorModeEnabled, bool, IsMirrorModeEnabled, Ignored, k_alone)
VE_GLOBAL(UpdateSpinData, bool, SpinData, Ignored, k_alone)
VE_GLOBAL(UpdateUseHighestTagOpacity, bool, UseHighestTagOpacity, Ignored, k_alone)
VE_GLOBAL(UpdateMenuPanelVisibility, uint32_t, MenuPanelVisibility, Ignored, k_alone)
VE_GLOBAL(UpdateIsPassthroughModeEnabled, bool, IsPassthroughModeEnabled, Ignored, k_alone)
#undef VE_GLOBAL

// Per-user values of fixed size: the sender's slot, then the value.
#define VE_USER(Method, Type, Code, Narration, Local, Slot)                                        \
    void MultiplayerClient::Method(Type value)                                                     \
    {                                                                                              \
        Publish(IStateProcessor::Code, Rule{Rule::Narration, Local, Rule::Slot},                   \
                MessageBody().Put(int32_t(m_slot)).Put(value).bytes);                              \
    }

VE_USER(UpdateHeadTransform, const glm::mat4&, HeadTransform, UnlessConnected, k_alone, SlotZero)
VE_USER(UpdateUserColor, int, UserColors, UnlessConnected, k_recording, AsSent)
VE_USER(UpdateAvatarEmotion, uint8_t, UserEmotions, UnlessConnected, k_alone, SlotZero)
VE_USER(UpdateRightRadialSelection, uint8_t, RightRadialMenuSelection, Always, k_alone, OwnSlot)
VE_USER(UpdateLeftRadialSelection, uint8_t, LeftRadialMenuSelection, Always, k_alone, OwnSlot)
VE_USER(UpdateCutplaneAngleOffset, float, CutplaneAngleOffset, Always, k_alone, OwnSlot)
VE_USER(UpdateHardwareType, uint8_t, HardwareType, Always, k_alone, SlotZero)
#undef VE_USER

// Room-wide values that are texts or lists.
#define VE_LIST(Method, Type, Code, Fragmented, Encode)                                            \
    void MultiplayerClient::Method(Type value)                                                     \
    {                                                                                              \
        Publish(IStateProcessor::Code, Rule{Rule::Ignored, k_alone, Rule::AsSent, Fragmented},     \
                MessageBody().Encode(value).bytes);                                                \
    }

VE_LIST(UpdateAttachedProject, const std::string&, AttachedProject, false, Text)
VE_LIST(UpdateShaderUniforms, const std::string&, ShaderUniforms, true, Text)
VE_LIST(UpdateAttachedShaderUniforms, const std::string&, AttachedShaderUniforms, true, Text)
VE_LIST(UpdateCountingPoints, const StateSync::CountingPoints&, CountingPoints, true, Record)
VE_LIST(UpdateArrowDecorations, const StateSync::ArrowDecorations&, ArrowDecorations, true, Record)
VE_LIST(UpdateBoxDecorations, const StateSync::BoxDecorations&, BoxDecorations, true, Record)
VE_LIST(UpdateAngleMeasurements, const StateSync::AngleMeasurements&, AngleMeasurements, true,
        Record)
VE_LIST(UpdateLengthMeasurements, const StateSync::LengthMeasurements&, LengthMeasurements, true,
        Record)
VE_LIST(UpdateSurfaceTagOpacities, const StateSync::SurfaceTagOpacities&, SurfaceTagOpacities, true,
        Record)
VE_LIST(UpdateTransferFunctionColors, const StateSync::TransferFunctionColors&,
        TransferFunctionColors, true, Record)
VE_LIST(UpdateTransferFunctionOpacity, const StateSync::TransferFunctionOpacity&,
        TransferFunctionOpacity, true, Record)
VE_LIST(UpdateRasterPalette, Raster, PaletteRaster, true, Record)
VE_LIST(UpdateAttachedRasterPalette, Raster, AttachedPaletteRaster, true, Record)
VE_LIST(UpdateNewColorPalette, const std::string&, PaletteHash, true, Text)
VE_LIST(UpdateNewAttachedColorPalette, const std::string&, AttachedPaletteHash, true, Text)
VE_LIST(UpdateMultiTrackingSeries, const StateSync::MultiTrackingSeries&, MultiTrackingSeries, true,
        Record)
VE_LIST(UpdateLabels, const StateSync::Labels&, Labels, true, Record)
#undef VE_LIST

// The project matrices: receivers keep their matrix when a zero one arrives, but the
// local user's own zero matrix (no project shown) is stored as it is.
void MultiplayerClient::UpdateProjectTransform(const glm::mat4& transform)
{
    if (m_isNarrationPlaying)
        return;
    if (ApplyLocally(Rule{Rule::Ignored, k_alone}))
        m_worldState->Set(StateSync::WorldStateBlock::ProjectTransformation, transform);
    Publish(IStateProcessor::ProjectTransformation, Rule{Rule::Ignored, k_never},
            MessageBody().Put(transform).bytes);
}

void MultiplayerClient::UpdateAttachedProjectTransform(const glm::mat4& transform)
{
    if (m_isNarrationPlaying)
        return;
    if (ApplyLocally(Rule{Rule::Ignored, k_alone}))
        m_worldState->Set(StateSync::WorldStateBlock::AttachedProjectTransformation, transform);
    Publish(IStateProcessor::AttachedProjectTransformation, Rule{Rule::Ignored, k_never},
            MessageBody().Put(transform).bytes);
}

void MultiplayerClient::UpdateOpenedProject(const std::string& name)
{
    if (m_isNarrationPlaying)
        return;
    if (m_state == Recording && name != "\n")
        m_recordedProjects.insert(name);
    Publish(IStateProcessor::OpenedProject, Rule{Rule::Ignored, k_alone},
            MessageBody().Text(name).bytes);
}

void MultiplayerClient::UpdateSelectedMesh(const std::string& name)
{
    Publish(IStateProcessor::SelectedMesh, Rule{Rule::Ignored, k_recording},
            MessageBody().Text(name).bytes);
}

void MultiplayerClient::UpdateCountingPointColorMap(const std::map<int, int>& colors)
{
    const StateSync::CountingPointColorMap map(colors.begin(), colors.end());
    Publish(IStateProcessor::CountingPointColorMap, Rule{Rule::Ignored, k_alone},
            MessageBody().Record(map).bytes);
}

void MultiplayerClient::UpdateMaskTexelByID(
    const std::vector<std::pair<uint16_t, uint32_t>>& texels)
{
    MessageBody body;
    body.Put(int32_t(texels.size()));
    for (const auto& [id, texel] : texels)
        body.Put(id).Put(texel);
    Publish(IStateProcessor::MaskIdTexelPairs, Rule{Rule::Ignored, k_alone}, body.bytes);
}

void MultiplayerClient::UpdateCutplanes(std::vector<glm::vec4>& planes)
{
    if (m_isNarrationPlaying)
        return;
    // Alone, only the planes given are stored, each into its own entry.
    if (ApplyLocally(Rule{Rule::Ignored, k_alone}) && !planes.empty() &&
        m_worldState->GetFieldData())
        for (size_t i = 0; i < std::min<size_t>(planes.size(), 10); ++i)
            m_worldState->Set(StateSync::WorldStateBlock::Cutplanes + sizeof(glm::vec4) * i,
                              planes[i]);
    planes.resize(10, glm::vec4(0.0f));
    MessageBody body;
    body.Put(int32_t(10));
    for (const glm::vec4& plane : planes)
        body.Put(plane);
    Publish(IStateProcessor::Cutplanes, Rule{Rule::Ignored, k_never}, body.bytes);
}

void MultiplayerClient::UpdateHandleTransforms(const glm::mat4& first, const glm::mat4& second)
{
    Publish(IStateProcessor::HandleTransforms, Rule{Rule::UnlessConnected, k_alone, Rule::SlotZero},
            MessageBody().Put(int32_t(m_slot)).Put(first).Put(second).bytes);
}

void MultiplayerClient::UpdateROI(const std::pair<glm::vec3, glm::vec3>& box, bool locked,
                                  bool overlapMasks)
{
    Publish(IStateProcessor::ROI, Rule{Rule::Ignored, k_alone},
            MessageBody().Put(box.first).Put(box.second).bytes);
    Publish(IStateProcessor::RoiLocked, Rule{Rule::Ignored, k_alone},
            MessageBody().Put(locked).bytes);
    Publish(IStateProcessor::OverlapMasks, Rule{Rule::Ignored, k_alone},
            MessageBody().Put(overlapMasks).bytes);
}

void MultiplayerClient::UpdateAreMenusOpen(uint32_t mask, bool open)
{
    const uint32_t bit = 1u << (uint32_t(m_slot) % 32u);
    const uint32_t value = open ? (mask | bit) : (mask & ~bit);
    Publish(IStateProcessor::AreMenusOpen, Rule{Rule::UnlessConnected, k_recording},
            MessageBody().Put(value).bytes);
}

void MultiplayerClient::UpdateConfetti(double time, bool burst)
{
    Publish(IStateProcessor::ConfettiBuffer, Rule{Rule::UnlessConnected, k_alone, Rule::SlotZero},
            MessageBody().Put(int32_t(m_slot)).Put(time).Put(burst).bytes);
}

void MultiplayerClient::UpdateIsMuted()
{
    Publish(IStateProcessor::MutedUsers, Rule{Rule::UnlessConnected, k_never},
            MessageBody().Put(int32_t(m_slot)).Put(m_isMuted).bytes);
}

void MultiplayerClient::UpdateAreLeftRadialMenusOpen(bool open)
{
    if (m_state == Recording && m_worldState)
        m_worldState->Set<uint32_t>(StateSync::WorldStateBlock::AreLeftRadialMenusOpen,
                                    open ? 1u : 0u);
    Publish(IStateProcessor::AreLeftRadialMenusOpen, Rule{Rule::Always, k_never},
            MessageBody().Put(int32_t(m_slot)).Put(open).bytes);
}

void MultiplayerClient::UpdateAreRightRadialMenusOpen(bool open)
{
    if (m_state == Recording && m_worldState)
        m_worldState->Set<uint32_t>(StateSync::WorldStateBlock::AreRightRadialMenusOpen,
                                    open ? 1u : 0u);
    Publish(IStateProcessor::AreRightRadialMenusOpen, Rule{Rule::Always, k_never},
            MessageBody().Put(int32_t(m_slot)).Put(open).bytes);
}

void MultiplayerClient::UpdateMultiTrackingHash(const std::string& hash)
{
    // At most 64 characters, zero-filled: nothing beyond the text leaves the process.
    std::array<uint8_t, StateSync::WorldStateBlock::k_multiTrackingHashBytes> field{};
    std::memcpy(field.data(), hash.data(), std::min(hash.size(), field.size() - 1));
    MessageBody body;
    body.bytes.assign(field.begin(), field.end());
    Publish(IStateProcessor::MultiTrackingHash, Rule{Rule::Ignored, k_alone}, body.bytes);
}

void MultiplayerClient::UpdateToolNames(const std::string& first, const std::string& second)
{
    if (m_isNarrationPlaying && m_state != Connected && m_state != Paused)
        return;
    if (ApplyLocally(Rule{Rule::UnlessConnected, k_alone}))
    {
        StateSync::StringList firsts(32), seconds(32);
        firsts[0] = first;
        seconds[0] = second;
        StateSync::WorldStateFields::SetStringListField(m_worldState->m_sections,
                                                        StateSync::FirstToolNamesSection, firsts);
        StateSync::WorldStateFields::SetStringListField(m_worldState->m_sections,
                                                        StateSync::SecondToolNamesSection, seconds);
    }
    Publish(IStateProcessor::ToolNames, Rule{Rule::UnlessConnected, k_never},
            MessageBody().Put(int32_t(m_slot)).Text(first).Text(second).bytes);
}

void MultiplayerClient::UpdateUserGeometry(const std::string& geometry)
{
    if (m_isNarrationPlaying && m_state != Connected && m_state != Paused)
        return;
    if (ApplyLocally(Rule{Rule::UnlessConnected, k_alone}))
    {
        StateSync::StringList entries(32);
        entries[0] = geometry;
        StateSync::WorldStateFields::SetStringListField(m_worldState->m_sections,
                                                        StateSync::UserGeometrySection, entries);
    }
    Publish(IStateProcessor::UserGeometry, Rule{Rule::UnlessConnected, k_never, Rule::AsSent, true},
            MessageBody().Put(int32_t(m_slot)).Text(geometry).bytes);
}

void MultiplayerClient::UpdateUserName(const std::string& name)
{
    Publish(IStateProcessor::UserNames, Rule{Rule::UnlessConnected, k_never},
            MessageBody().Put(int32_t(m_slot)).Text(name).bytes);
}

void MultiplayerClient::UpdateUserAffiliation(const std::string& affiliation)
{
    Publish(IStateProcessor::UserAffiliations, Rule{Rule::UnlessConnected, k_recording},
            MessageBody().Put(int32_t(m_slot)).Text(affiliation).bytes);
}

void MultiplayerClient::UpdateUserAvatarInfo(std::string url, uint8_t version, bool slotZero)
{
    const int32_t slot = slotZero ? 0 : m_slot;
    Publish(IStateProcessor::UserAvatarURLs, Rule{Rule::UnlessConnected, k_recording},
            MessageBody().Put(slot).Text(url).bytes);
    Publish(IStateProcessor::UserAvatarVersions, Rule{Rule::UnlessConnected, k_recording},
            MessageBody().Put(slot).Put(version).bytes);
}

void MultiplayerClient::UpdateWhiteboardStrokes(const WhiteboardStroke& stroke)
{
    Publish(IStateProcessor::WhiteboardStrokes, Rule{Rule::UnlessConnected, k_recording},
            MessageBody().Record(stroke).bytes);
}

void MultiplayerClient::UpdateRoiMask(const MaskStroke& stroke)
{
    Publish(IStateProcessor::MaskStrokes, Rule{Rule::UnlessConnected, k_recording},
            MessageBody().Record(stroke).bytes);
}

void MultiplayerClient::UpdateMeshTransforms(const std::string& mesh, const glm::mat4& transform)
{
    // The processor removes the entry for the identity and sets it otherwise.
    Publish(IStateProcessor::IndependentMeshTransforms,
            Rule{Rule::UnlessConnected, k_alone, Rule::AsSent, true},
            MessageBody().Text(mesh).Put(transform).bytes);
}

void MultiplayerClient::UpdateDrawingPoints(const AnnotationRecords::DrawingNode& node)
{
    Publish(IStateProcessor::DrawingPoints, Rule{Rule::Ignored, k_recording, Rule::OwnSlot},
            MessageBody().Put(int32_t(m_slot)).Record(node).bytes);
}

void MultiplayerClient::UpdateAudioBuffer(const int16_t* samples, int bytes, double time)
{
    if (!samples || bytes <= 0)
        return;
    // A block of 1,354 samples; a shorter one is padded with silence, and muted audio
    // travels as silence.
    constexpr size_t k_blockBytes = 2708;
    std::vector<uint8_t> block(k_blockBytes, 0);
    const size_t copied = std::min<size_t>(size_t(bytes), k_blockBytes);
    if (!m_isMuted)
        std::memcpy(block.data(), samples, copied);
    // The mean is the microphone's, muted or not: the avatars still show who speaks.
    int64_t sum = 0;
    for (size_t i = 0; i < copied / 2; ++i)
        sum += samples[i] < 0 ? -int64_t(samples[i]) : int64_t(samples[i]);
    const int32_t mean = copied >= 2 ? int32_t(sum / int64_t(copied / 2)) : 0;
    MessageBody audio;
    audio.Put(int32_t(m_slot)).Put(time).Put(int32_t(k_blockBytes));
    const size_t samplesAt = audio.bytes.size();
    audio.bytes.insert(audio.bytes.end(), block.begin(), block.end());
    // The samples travel scrambled with the room's shared key, which the receivers' audio
    // scene undoes; the local frame keeps them as they are.
    std::vector<uint8_t> sent = audio.bytes;
    const std::string key = ConfigManager::GetStringVariable("audioEncryptionKey");
    Qe::Scramble(sent.data() + samplesAt, k_blockBytes, key.c_str());
    Publish(IStateProcessor::UserAudioBuffer,
            Rule{Rule::UnlessConnected, k_none | k_paused, Rule::SlotZero, true}, audio.bytes,
            &sent);
    Publish(IStateProcessor::UserAudioBufferMeans,
            Rule{Rule::UnlessConnected, k_alone, Rule::SlotZero},
            MessageBody().Put(int32_t(m_slot)).Put(mean).bytes);
}

void MultiplayerClient::UpdateSupplementalImage(const std::string& name, Qe::FileHandle file)
{
    if (m_isNarrationPlaying || !m_worldState)
        return;
    const bool open = file.Valid() && file.GetPointerConst() != nullptr;
    // A record keeps the picture's name only: its bytes would swell every narration.
    const bool withBytes = open && m_state != Recording;
    if (ApplyLocally(Rule{Rule::Ignored, k_alone}))
    {
        m_worldState->m_supplementalImageName = name;
        m_worldState->m_supplementalImage =
            withBytes ? file : Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "");
    }
    if (m_state == None || m_state == Paused)
        return;
    const uint64_t imageBytes = withBytes ? uint64_t(file.GetSize()) : 0;
    const uint64_t frameBytes = 24 + uint64_t(name.size()) + imageBytes;
    if (name.size() > k_maxImageNameBytes || frameBytes > Datagram::k_maxFrameBytes)
    {
        Print(LogLevel::Warning,
              "C: The picture \"%.64s\" of %llu bytes is larger than a stream frame and not sent",
              name.c_str(), (unsigned long long)imageBytes);
        return;
    }
    // One frame: its length (these 8 bytes included), code 700, the name, the counted bytes.
    std::vector<uint8_t> head;
    head.reserve(24 + name.size());
    AppendBytes(head, frameBytes);
    AppendBytes(head, int32_t(IStateProcessor::SupplementalImage));
    AppendString(head, name);
    AppendBytes(head, imageBytes);
    if (m_state == Recording)
    {
        // A record's image is empty: the head is the whole frame.
        CheckUpdatePacketSize(Datagram::k_maxBytes + 1);
        WriteRecord(head.data() + 8, head.size() - 8);
        return;
    }
    if (!m_tcpManager)
        return;
    const auto* image =
        imageBytes > 0 ? reinterpret_cast<const uint8_t*>(file.GetPointerConst()) : nullptr;
    // No keep-alive frame may fall between the chunks of this one.
    m_tcpManager->SetKeepAliveSuppressed(true);
    StreamFrame::ForEachChunk(head, image, size_t(imageBytes), k_imageChunkBytes,
                              [&](const Network::Packet& chunk)
                              { m_tcpManager->QueuePacket(chunk); });
    m_tcpManager->SetKeepAliveSuppressed(false);
}

void MultiplayerClient::UpdateRotationCount(int count)
{
    if (!m_isNarrationPlaying && ApplyLocally(Rule{Rule::Ignored, k_alone}))
        m_worldState->Set(StateSync::WorldStateBlock::RotationCount, int32_t(count));
}

void MultiplayerClient::UpdateRotationDirection(const glm::vec3& direction)
{
    if (!m_isNarrationPlaying && ApplyLocally(Rule{Rule::Ignored, k_alone}))
        m_worldState->Set(StateSync::WorldStateBlock::RotationDirection, direction);
}

void MultiplayerClient::UpdateRotationPoint(const glm::vec3& point)
{
    if (!m_isNarrationPlaying && ApplyLocally(Rule{Rule::Ignored, k_alone}))
        m_worldState->Set(StateSync::WorldStateBlock::RotationPoint, point);
}
