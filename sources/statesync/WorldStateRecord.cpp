#include "statesync/WorldStateRecord.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace StateSync
{
namespace
{
// A run of the field list: `count` values of `width` bytes from `offset`.
struct Run
{
    size_t offset;
    size_t width;
    size_t count;
};

using B = WorldStateBlock;

const std::vector<Run> kBase = {
    {B::SnapshotNumber, 4, 1},
    {B::ConnectedClients, 4, 1},
    {B::ProjectTransformation, 4, 16},
    {B::AttachedProjectTransformation, 4, 16},
    {B::Cutplanes, 4, 40},
    {B::HeadTransform, 4, 512},
    {B::HandleTransforms, 4, 512},
    {B::HandleTransforms2, 4, 512},
    {B::ShaderVariant, 4, 15},
    {B::ROI, 4, 6},
    {B::RotationCount, 4, 1},
    {B::RotationDirection, 4, 6},
    {B::Version, 4, 1},
};

std::vector<Run> Step(int version)
{
    switch (version)
    {
    case 2:
        return {{B::MeshTransformation, 4, 16}, {B::AttachedMeshTransformation, 4, 16}};
    case 3:
        return {{B::UserColors, 4, 32}};
    case 4:
        return {{B::ShouldClearWhiteboard, 1, 1}, {B::AreMenusOpen, 4, 1}};
    case 5:
        return {{B::SurfaceGlobalOpacity, 4, 1}};
    case 6:
        return {{B::UserEmotions, 1, 32}};
    case 7:
    {
        // Each entry's time and flag; its seven filler bytes stay out of the record.
        std::vector<Run> runs;
        for (size_t slot = 0; slot < size_t(B::k_slots); ++slot)
        {
            runs.push_back({B::ConfettiBuffer + B::k_confettiEntry * slot, 8, 1});
            runs.push_back({B::ConfettiBuffer + B::k_confettiEntry * slot + 8, 1, 1});
        }
        return runs;
    }
    case 8:
        return {{B::IsRoomOn, 1, 1}, {B::SkyboxID, 4, 1}};
    case 9:
        return {{B::NarrationState, 1, 1}, {B::InactiveUsers, 1, 32}};
    case 10:
        return {{B::MutedUsers, 4, 1}, {B::PartyMode, 8, 1}};
    case 11:
        return {{B::RoiLocked, 1, 1},
                {B::NarrationMenuState, 2, 1},
                {B::NarrationMenuTransform, 4, 16}};
    case 12:
        return {{B::NarrationViewerPosition, 4, 6}};
    case 13:
        return {{B::RoomBrightness, 4, 1}, {B::UseAutoBrightness, 1, 1}};
    case 14:
        return {{B::MVDTransformation, 4, 16}, {B::MVDAxisIndex, 4, 4}};
    case 15:
        return {{B::AreLeftRadialMenusOpen, 4, 1},
                {B::AreRightRadialMenusOpen, 4, 1},
                {B::OverlapMasks, 1, 1}};
    case 16:
        return {{B::CutMeshes, 1, 1}, {B::MeshCutDistance, 4, 1}};
    case 17:
        return {{B::TimepointID, 4, 1},    {B::AttachedTimepointID, 4, 1},
                {B::IsMoviePlaying, 1, 1}, {B::IsAttachedMoviePlaying, 1, 1},
                {B::FrameHz, 1, 1},        {B::AttachedFrameHz, 1, 1}};
    case 18:
        return {{B::MultiTrackingHash, 1, B::k_multiTrackingHashBytes}};
    case 19:
        return {{B::FurnitureSettingID, 1, 1}};
    case 20:
        return {{B::ChairCount, 1, 1}};
    case 21:
        return {{B::UserAvatarVersions, 1, 32}};
    case 22:
        return {{B::IsMirrorModeEnabled, 1, 1}};
    case 23:
        return {{B::UserAudioBufferMeans, 4, 32}};
    case 24:
        return {{B::RayCasterTransform, 4, 16}, {B::IsRayCasterSaved, 1, 1}};
    case 25:
        return {{B::DroneCameraTransform, 4, 16}};
    case 26:
        return {{B::MVDSource, 1, 1}};
    case 27:
        return {{B::LeftRadialMenuSelection, 1, 32},
                {B::RightRadialMenuSelection, 1, 32},
                {B::IsShowingMasks, 4, 1},
                {B::SpinData, 1, 1}};
    case 28:
        return {{B::CutplaneAngleOffset, 4, 32}, {B::HardwareType, 1, 32}};
    case 29:
        return {{B::MenuPanelVisibility, 4, 1}};
    case 30:
        return {{B::IsPassthroughModeEnabled, 1, 1}};
    default:
        return {};
    }
}

constexpr int kLastStep = 30;

void Transfer(QeSerialisation::Serialiser& s, char* block, const Run& run)
{
    for (size_t i = 0; i < run.count; ++i)
    {
        char* at = block + run.offset + i * run.width;
        switch (run.width)
        {
        case 1:
        {
            uint8_t v = LoadField<uint8_t>(at, 0);
            QeSerialisation::Serialise(s, v);
            StoreField(at, 0, v);
            break;
        }
        case 2:
        {
            uint16_t v = LoadField<uint16_t>(at, 0);
            QeSerialisation::Serialise(s, v);
            StoreField(at, 0, v);
            break;
        }
        case 4:
        {
            uint32_t v = LoadField<uint32_t>(at, 0);
            QeSerialisation::Serialise(s, v);
            StoreField(at, 0, v);
            break;
        }
        default:
        {
            uint64_t v = LoadField<uint64_t>(at, 0);
            QeSerialisation::Serialise(s, v);
            StoreField(at, 0, v);
        }
        }
    }
}

void TransferFields(QeSerialisation::Serialiser& s, char* block)
{
    for (const Run& run : kBase)
        Transfer(s, block, run);
    const int32_t version = LoadField<int32_t>(block, B::Version);
    for (int step = 2; step <= kLastStep && step <= version; ++step)
        for (const Run& run : Step(step))
            Transfer(s, block, run);
}
} // namespace

void WriteWorldStateFields(QeSerialisation::Serialiser& s, char* block)
{
    TransferFields(s, block);
}

void ReadWorldStateFields(QeSerialisation::Serialiser& s, char* block)
{
    TransferFields(s, block);
}

void WriteSectionedBuffer(QeSerialisation::Serialiser& s, SectionedBuffer& buffer)
{
    s.WriteUInt64(uint64_t(SectionedBuffer::k_sectionCount));
    for (uint64_t offset : buffer.GetOffsets())
        s.WriteUInt64(offset);
    Qe::FileHandle stream = buffer.GetStream();
    QeSerialisation::Serialise(s, stream);
}

void ReadSectionedBuffer(QeSerialisation::Serialiser& s, SectionedBuffer& buffer)
{
    uint64_t count = 0;
    s.ReadUInt64(count);
    if (count > uint64_t(SectionedBuffer::k_sectionCount))
    {
        Print(LogLevel::Error,
              "Cannot read this WorldState, which is from a newer version of Veltrin");
        PrintFunc("File:%s\nline:%d\n", "sources/statesync/worldstate", 677);
        return;
    }
    SectionedBuffer::Offsets offsets{};
    for (uint64_t i = 0; i < count; ++i)
        s.ReadUInt64(offsets[size_t(i)]);
    // With no section stored there is no last offset to repeat: all start at 0.
    for (uint64_t i = count; i < uint64_t(SectionedBuffer::k_sectionCount); ++i)
        offsets[size_t(i)] = count > 0 ? offsets[size_t(count - 1)] : 0;
    Qe::FileHandle bytes(std::make_unique<MemoryFileAppenable>(), "");
    QeSerialisation::Serialise(s, bytes);
    // Getters seek to these offsets: they must start at 0, never run backwards and stay
    // within the bytes.
    bool sound = offsets[0] == 0;
    for (size_t i = 1; i < offsets.size(); ++i)
        sound = sound && offsets[i] >= offsets[i - 1];
    if (!sound || offsets.back() > bytes.GetSize())
        throw std::runtime_error("World state sections out of order or past their bytes");
    buffer.Assign(offsets, bytes.GetPointerConst(), bytes.GetSize());
}

void WriteWorldState(QeSerialisation::Serialiser& s, WorldState& state)
{
    char* block = state.GetFieldData();
    if (!block)
    {
        // A state never reset writes as a reset one.
        WorldState fresh;
        fresh.Reset();
        WriteWorldState(s, fresh);
        return;
    }
    WriteWorldStateFields(s, block);
    WriteSectionedBuffer(s, state.m_sections);
    if (LoadField<int32_t>(block, B::Version) >= 31)
    {
        QeSerialisation::WriteString(s, state.m_supplementalImageName);
        QeSerialisation::Serialise(s, state.m_supplementalImage);
    }
}

void ReadWorldState(QeSerialisation::Serialiser& s, WorldState& state)
{
    state.Reset();
    char* block = state.GetFieldData();
    ReadWorldStateFields(s, block);
    ReadSectionedBuffer(s, state.m_sections);
    if (LoadField<int32_t>(block, B::Version) >= 31)
    {
        QeSerialisation::Serialise(s, state.m_supplementalImageName);
        QeSerialisation::Serialise(s, state.m_supplementalImage);
    }
}
} // namespace StateSync

namespace QeSerialisation
{
void Serialise(Serialiser& s, StateSync::WorldState& state)
{
    if (s.m_reading)
        StateSync::ReadWorldState(s, state);
    else
        StateSync::WriteWorldState(s, state);
}
} // namespace QeSerialisation
