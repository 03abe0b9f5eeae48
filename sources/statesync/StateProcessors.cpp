// The hundred state processors, one class per state kind, each one family of
// detail/StateProcessorFamilies.h with its code, value type and place.
#include "statesync/detail/StateProcessorFamilies.h"
#include "statesync/detail/StateProcessorTable.h"

namespace StateSync::Processors
{
using B = WorldStateBlock;
using F = WorldStateFields;
using T = IStateProcessor;
using Byte = uint8_t;
using MultiTrackingHashBytes = std::array<uint8_t, WorldStateBlock::k_multiTrackingHashBytes>;

// Fixed and guarded values of the room.
class ProjectTransformationProcessor final
    : public GuardedMatrix<T::ProjectTransformation, B::ProjectTransformation>
{
};
class AttachedProjectTransformationProcessor final
    : public GuardedMatrix<T::AttachedProjectTransformation, B::AttachedProjectTransformation>
{
};
class ShaderVariantProcessor final : public Fixed<T::ShaderVariant, int32_t, B::ShaderVariant>
{
};
class AttachedShaderVariantProcessor final
    : public Fixed<T::AttachedShaderVariant, int32_t, B::AttachedShaderVariant>
{
};
class ShaderRenderIDProcessor final : public Fixed<T::ShaderRenderID, int32_t, B::ShaderRenderID>
{
};
class AttachedShaderRenderIDProcessor final
    : public Fixed<T::AttachedShaderRenderID, int32_t, B::AttachedShaderRenderID>
{
};
class ColorMatrixProcessor final : public Fixed<T::ColorMatrix, glm::ivec4, B::ColorMatrix>
{
};
class AttachedColorMatrixProcessor final
    : public Fixed<T::AttachedColorMatrix, glm::ivec4, B::AttachedColorMatrix>
{
};
class ColorPaletteProcessor final : public Fixed<T::ColorPalette, int32_t, B::ColorPalette>
{
};
class AttachedColorPaletteProcessor final
    : public Fixed<T::AttachedColorPalette, int32_t, B::AttachedColorPalette>
{
};
class CountingPointUniqueIDProcessor final
    : public Fixed<T::CountingPointUniqueID, int32_t, B::CountingPointUniqueID>
{
};
class ROIProcessor final : public Fixed<T::ROI, Corners, B::ROI>
{
};
class MeshTransformationProcessor final
    : public Fixed<T::MeshTransformation, glm::mat4, B::MeshTransformation>
{
};
class AttachedMeshTransformationProcessor final
    : public Fixed<T::AttachedMeshTransformation, glm::mat4, B::AttachedMeshTransformation>
{
};
class ShouldClearWhiteboardProcessor final
    : public Fixed<T::ShouldClearWhiteboard, Byte, B::ShouldClearWhiteboard>
{
};
class SurfaceGlobalOpacityProcessor final
    : public Fixed<T::SurfaceGlobalOpacity, float, B::SurfaceGlobalOpacity>
{
};
class IsRoomOnProcessor final : public Fixed<T::IsRoomOn, Byte, B::IsRoomOn>
{
};
class SkyboxIDProcessor final : public Fixed<T::SkyboxID, int32_t, B::SkyboxID>
{
};
class NarrationStateProcessor final : public Fixed<T::NarrationState, Byte, B::NarrationState>
{
};
class RoiLockedProcessor final : public Fixed<T::RoiLocked, Byte, B::RoiLocked>
{
};
class NarrationMenuStateProcessor final
    : public Fixed<T::NarrationMenuState, uint16_t, B::NarrationMenuState>
{
};
class NarrationMenuTransformProcessor final
    : public Fixed<T::NarrationMenuTransform, glm::mat4, B::NarrationMenuTransform>
{
};
class NarrationViewerPositionProcessor final
    : public Fixed<T::NarrationViewerPosition, glm::vec3, B::NarrationViewerPosition>
{
};
class NarrationViewerLookDirectionProcessor final
    : public Fixed<T::NarrationViewerLookDirection, glm::vec3, B::NarrationViewerLookDirection>
{
};
class RoomBrightnessProcessor final : public Fixed<T::RoomBrightness, float, B::RoomBrightness>
{
};
class UseAutoBrightnessProcessor final
    : public Fixed<T::UseAutoBrightness, Byte, B::UseAutoBrightness>
{
};
class MVDTransformationProcessor final
    : public Fixed<T::MVDTransformation, glm::mat4, B::MVDTransformation>
{
};
class MVDAxisIndexProcessor final : public Fixed<T::MVDAxisIndex, glm::ivec4, B::MVDAxisIndex>
{
};
class OverlapMasksProcessor final : public Fixed<T::OverlapMasks, Byte, B::OverlapMasks>
{
};
class CutMeshesProcessor final : public Fixed<T::CutMeshes, Byte, B::CutMeshes>
{
};
class MeshCutDistanceProcessor final : public Fixed<T::MeshCutDistance, float, B::MeshCutDistance>
{
};
class TimepointIDProcessor final : public Fixed<T::TimepointID, uint32_t, B::TimepointID>
{
};
class AttachedTimepointIDProcessor final
    : public Fixed<T::AttachedTimepointID, uint32_t, B::AttachedTimepointID>
{
};
class IsMoviePlayingProcessor final : public Fixed<T::IsMoviePlaying, Byte, B::IsMoviePlaying>
{
};
class IsAttachedMoviePlayingProcessor final
    : public Fixed<T::IsAttachedMoviePlaying, Byte, B::IsAttachedMoviePlaying>
{
};
class FrameHzProcessor final : public Fixed<T::FrameHz, Byte, B::FrameHz>
{
};
class AttachedFrameHzProcessor final : public Fixed<T::AttachedFrameHz, Byte, B::AttachedFrameHz>
{
};
class FurnitureSettingIDProcessor final
    : public Fixed<T::FurnitureSettingID, Byte, B::FurnitureSettingID>
{
};
class ChairCountProcessor final : public Fixed<T::ChairCount, Byte, B::ChairCount>
{
};
class RayCasterTransformProcessor final
    : public Fixed<T::RayCasterTransform, glm::mat4, B::RayCasterTransform>
{
};
class IsRayCasterSavedProcessor final : public Fixed<T::IsRayCasterSaved, Byte, B::IsRayCasterSaved>
{
};
class DroneCameraTransformProcessor final
    : public Fixed<T::DroneCameraTransform, glm::mat4, B::DroneCameraTransform>
{
};
class MVDSourceProcessor final : public Fixed<T::MVDSource, Byte, B::MVDSource>
{
};
class IsShowingMasksProcessor final : public Fixed<T::IsShowingMasks, int32_t, B::IsShowingMasks>
{
};
class IsMirrorModeEnabledProcessor final
    : public Fixed<T::IsMirrorModeEnabled, Byte, B::IsMirrorModeEnabled>
{
};
class SpinDataProcessor final : public Fixed<T::SpinData, Byte, B::SpinData>
{
};
class UseHighestTagOpacityProcessor final
    : public Fixed<T::UseHighestTagOpacity, Byte, B::UseHighestTagOpacity>
{
};
class MenuPanelVisibilityProcessor final
    : public Fixed<T::MenuPanelVisibility, uint32_t, B::MenuPanelVisibility>
{
};
class IsPassthroughModeEnabledProcessor final
    : public Fixed<T::IsPassthroughModeEnabled, Byte, B::IsPassthroughModeEnabled>
{
};

// The hash of the shared tracking series: 65 bytes, a text of at most 64 characters and
// a zero byte. The last byte is stored as zero whatever the peer sent, so that readers of
// the text always find its end inside the 65 bytes.
class MultiTrackingHashProcessor final : public IStateProcessorGlobal
{
public:
    Ve::Status UpdateState(WorldState* state, Qe::FileHandle stream) override
    {
        MultiTrackingHashBytes bytes{};
        if (!ReadRaw(stream, bytes))
            return EndsEarly(T::MultiTrackingHash);
        bytes.back() = 0;
        state->Set(B::MultiTrackingHash, bytes);
        return Ve::Status::Ok();
    }
};

// The ten cut planes of the room, counted on the wire; planes after the tenth are read
// and dropped.
class CutplanesProcessor final : public IStateProcessorGlobal
{
public:
    Ve::Status UpdateState(WorldState* state, Qe::FileHandle stream) override
    {
        int32_t count = 0;
        if (!ReadRaw(stream, count))
            return EndsEarly(T::Cutplanes);
        if (count < 0 || uint64_t(count) * sizeof(glm::vec4) > Remaining(stream))
            return Ve::Status::Error("State 203: " + std::to_string(count) +
                                     " planes do not fit the bytes left");
        glm::vec4 planes[k_planes];
        bool finite = true;
        for (int32_t i = 0; i < count; ++i)
        {
            glm::vec4 plane(0.0f);
            if (!ReadRaw(stream, plane))
                return EndsEarly(T::Cutplanes);
            if (i < k_planes)
            {
                planes[i] = plane;
                finite = finite && Finite(plane);
            }
        }
        if (!finite)
            return Dropped(T::Cutplanes, "a value is not a finite number");
        for (int32_t i = 0; i < count && i < k_planes; ++i)
            state->Set(B::Cutplanes + sizeof(glm::vec4) * size_t(i), planes[i]);
        return Ve::Status::Ok();
    }

private:
    static constexpr int32_t k_planes = 10;
};

// Per-user values.
class HeadTransformProcessor final
    : public PerUserValue<T::HeadTransform, glm::mat4, B::HeadTransform>
{
};
class UserColorsProcessor final : public PerUserValue<T::UserColors, int32_t, B::UserColors>
{
};
class UserEmotionsProcessor final : public PerUserValue<T::UserEmotions, Byte, B::UserEmotions>
{
};
class InactiveUsersProcessor final : public PerUserValue<T::InactiveUsers, Byte, B::InactiveUsers>
{
};
class UserAvatarVersionsProcessor final
    : public PerUserValue<T::UserAvatarVersions, Byte, B::UserAvatarVersions>
{
};
class UserAudioBufferMeansProcessor final
    : public PerUserValue<T::UserAudioBufferMeans, int32_t, B::UserAudioBufferMeans>
{
};
class RightRadialMenuSelectionProcessor final
    : public PerUserValue<T::RightRadialMenuSelection, Byte, B::RightRadialMenuSelection>
{
};
class LeftRadialMenuSelectionProcessor final
    : public PerUserValue<T::LeftRadialMenuSelection, Byte, B::LeftRadialMenuSelection>
{
};
class CutplaneAngleOffsetProcessor final
    : public PerUserValue<T::CutplaneAngleOffset, float, B::CutplaneAngleOffset>
{
};
class HardwareTypeProcessor final : public PerUserValue<T::HardwareType, Byte, B::HardwareType>
{
};
class MutedUsersProcessor final : public PerUserBit<T::MutedUsers, B::MutedUsers>
{
};
class AreLeftRadialMenusOpenProcessor final
    : public PerUserBit<T::AreLeftRadialMenusOpen, B::AreLeftRadialMenusOpen>
{
};
class AreRightRadialMenusOpenProcessor final
    : public PerUserBit<T::AreRightRadialMenusOpen, B::AreRightRadialMenusOpen>
{
};
class AreMenusOpenProcessor final : public WholeFromUser<T::AreMenusOpen, uint32_t, B::AreMenusOpen>
{
};
class PartyModeProcessor final : public WholeFromUser<T::PartyMode, double, B::PartyMode>
{
};

// The two controllers of a slot: two matrices into two arrays.
class HandleTransformsProcessor final : public IStateProcessorUser
{
public:
    Ve::Status UpdateState(WorldState* state, Qe::FileHandle stream) override
    {
        int32_t slot = 0;
        glm::mat4 first(0.0f);
        glm::mat4 second(0.0f);
        if (!ReadRaw(stream, slot) || !ReadRaw(stream, first) || !ReadRaw(stream, second))
            return EndsEarly(T::HandleTransforms);
        if (!IsSlot(slot))
            return Dropped(T::HandleTransforms, "the slot is outside 0-31");
        if (!Finite(first) || !Finite(second))
            return Dropped(T::HandleTransforms, "a value is not a finite number");
        state->Set(B::HandleTransforms + B::k_mat4 * size_t(slot), first);
        state->Set(B::HandleTransforms2 + B::k_mat4 * size_t(slot), second);
        return Ve::Status::Ok();
    }
};

// A confetti burst of a slot: the time in its 16-byte entry's first 8 bytes, the flag in
// the ninth; the rest of the entry is left.
class ConfettiBufferProcessor final : public IStateProcessorUser
{
public:
    Ve::Status UpdateState(WorldState* state, Qe::FileHandle stream) override
    {
        int32_t slot = 0;
        double time = 0.0;
        uint8_t flag = 0;
        if (!ReadRaw(stream, slot) || !ReadRaw(stream, time) || !ReadRaw(stream, flag))
            return EndsEarly(T::ConfettiBuffer);
        if (!IsSlot(slot))
            return Dropped(T::ConfettiBuffer, "the slot is outside 0-31");
        if (!Finite(time))
            return Dropped(T::ConfettiBuffer, "a value is not a finite number");
        const size_t entry = B::ConfettiBuffer + B::k_confettiEntry * size_t(slot);
        state->Set(entry, time);
        state->Set(entry + sizeof(double), flag);
        return Ve::Status::Ok();
    }
};

// The latest voice frame of a slot: its bytes at the start of the slot's audio record
// (the rest of the audio area zeroed, so a shorter frame leaves no older samples), the
// timestamp after the area. A frame longer than one record's 1,354 samples is read past
// and dropped.
class UserAudioBufferProcessor final : public IStateProcessorUser
{
public:
    Ve::Status UpdateState(WorldState* state, Qe::FileHandle stream) override
    {
        int32_t slot = 0;
        double time = 0.0;
        int32_t length = 0;
        if (!ReadRaw(stream, slot) || !ReadRaw(stream, time) || !ReadRaw(stream, length))
            return EndsEarly(T::UserAudioBuffer);
        if (length < 0 || size_t(length) > Remaining(stream))
            return Ve::Status::Error("State 400: a frame of " + std::to_string(length) +
                                     " bytes does not fit the bytes left");
        if (length > k_maxAudioBytes)
        {
            stream.Seek(stream.Tell() + size_t(length));
            return Dropped(T::UserAudioBuffer, "the frame is longer than 2708 bytes");
        }
        char frame[k_audioArea] = {};
        size_t count = 0;
        if (length > 0 && (!stream.Read(frame, size_t(length), &count) || count != size_t(length)))
            return EndsEarly(T::UserAudioBuffer);
        if (!IsSlot(slot))
            return Dropped(T::UserAudioBuffer, "the slot is outside 0-31");
        if (!Finite(time))
            return Dropped(T::UserAudioBuffer, "a value is not a finite number");
        char* audio = state->m_audio.Valid() ? state->m_audio.GetPointer() : nullptr;
        if (!audio || state->m_audio.GetSize() < WorldState::k_audioBytes)
            return Ve::Status::Error("State 400: the world state has no audio block");
        char* record = audio + WorldState::k_audioFrameBytes * size_t(slot);
        std::memcpy(record, frame, k_audioArea);
        std::memcpy(record + k_audioArea, &time, sizeof(time));
        return Ve::Status::Ok();
    }
};

// The picture shown to the room: a name and the bytes of its file, which becomes a new
// memory file of the world state.
class SupplementalImageProcessor final : public IStateProcessorGlobal
{
public:
    Ve::Status UpdateState(WorldState* state, Qe::FileHandle stream) override
    {
        std::string name;
        if (Ve::Status read = Decode(T::SupplementalImage, stream, name); !read)
            return read;
        uint64_t length = 0;
        if (!ReadRaw(stream, length))
            return EndsEarly(T::SupplementalImage);
        if (length > Remaining(stream))
            return Ve::Status::Error("State 700: an image of " + std::to_string(length) +
                                     " bytes does not fit the bytes left");
        if (length > k_maxImageBytes)
        {
            stream.Seek(stream.Tell() + size_t(length));
            return Dropped(T::SupplementalImage, "the image is larger than 64 MiB");
        }
        // A received frame held in shared memory hands the picture a share of its bytes:
        // copying many megabytes into fresh memory cost as long as receiving them.
        if (const auto* shared = dynamic_cast<const MemoryFileShared*>(stream.GetFile().get());
            shared && length > 0)
        {
            std::unique_ptr<MemoryFileShared> part = shared->Share(stream.Tell(), size_t(length));
            if (!part)
                return EndsEarly(T::SupplementalImage);
            stream.Seek(stream.Tell() + size_t(length));
            state->m_supplementalImageName = std::move(name);
            state->m_supplementalImage = Qe::FileHandle(std::move(part), "");
            return Ve::Status::Ok();
        }
        auto file = std::make_unique<MemoryFileAppenable>(size_t(length));
        size_t count = 0;
        if (length > 0 &&
            (!stream.Read(file->GetPointer(), size_t(length), &count) || count != size_t(length)))
            return EndsEarly(T::SupplementalImage);
        file->Seek(0);
        state->m_supplementalImageName = std::move(name);
        state->m_supplementalImage = Qe::FileHandle(std::move(file), "");
        return Ve::Status::Ok();
    }
};

// Section values replaced whole.
class OpenedProjectProcessor final
    : public SectionReplace<T::OpenedProject, OpenedProjectSection, String, &F::SetStringField>
{
};
class AttachedProjectProcessor final
    : public SectionReplace<T::AttachedProject, AttachedProjectSection, String, &F::SetStringField>
{
};
class ShaderUniformsProcessor final
    : public SectionReplace<T::ShaderUniforms, ShaderUniformsSection, String, &F::SetStringField>
{
};
class AttachedShaderUniformsProcessor final
    : public SectionReplace<T::AttachedShaderUniforms, AttachedShaderUniformsSection, String,
                            &F::SetStringField>
{
};
class CountingPointsProcessor final
    : public SectionReplace<T::CountingPoints, CountingPointsSection, CountingPoints,
                            &F::SetCountingPointsField>
{
};
class CountingPointColorMapProcessor final
    : public SectionReplace<T::CountingPointColorMap, CountingPointColorMapSection,
                            CountingPointColorMap, &F::SetCountingPointColorMapField>
{
};
class ArrowDecorationsProcessor final
    : public SectionReplace<T::ArrowDecorations, ArrowDecorationsSection, ArrowDecorations,
                            &F::SetDecorationListField>
{
};
class BoxDecorationsProcessor final
    : public SectionReplace<T::BoxDecorations, BoxDecorationsSection, BoxDecorations,
                            &F::SetBoxDecorationsField>
{
};
class AngleMeasurementsProcessor final
    : public SectionReplace<T::AngleMeasurements, AngleMeasurementsSection, AngleMeasurements,
                            &F::SetAngleMeasurementsField>
{
};
class LengthMeasurementsProcessor final
    : public SectionReplace<T::LengthMeasurements, LengthMeasurementsSection, LengthMeasurements,
                            &F::SetLengthMeasurementsField>
{
};
class SurfaceTagOpacitiesProcessor final
    : public SectionReplace<T::SurfaceTagOpacities, SurfaceTagOpacitiesSection, SurfaceTagOpacities,
                            &F::SetStringFloatMapField>
{
};
class TransferFunctionColorsProcessor final
    : public SectionReplace<T::TransferFunctionColors, TransferFunctionColorsSection,
                            TransferFunctionColors, &F::SetVec4ListField>
{
};
class TransferFunctionOpacityProcessor final
    : public SectionReplace<T::TransferFunctionOpacity, TransferFunctionOpacitySection,
                            TransferFunctionOpacity, &F::SetVec2ListField>
{
};
class PaletteRasterProcessor final
    : public SectionReplace<T::PaletteRaster, PaletteRasterSection, Raster, &F::SetRasterField>
{
};
class AttachedPaletteRasterProcessor final
    : public SectionReplace<T::AttachedPaletteRaster, AttachedPaletteRasterSection, Raster,
                            &F::SetRasterField>
{
};
class PaletteHashProcessor final
    : public SectionReplace<T::PaletteHash, PaletteHashSection, String, &F::SetStringField>
{
};
class AttachedPaletteHashProcessor final
    : public SectionReplace<T::AttachedPaletteHash, AttachedPaletteHashSection, String,
                            &F::SetStringField>
{
};
class MultiTrackingSeriesProcessor final
    : public SectionReplace<T::MultiTrackingSeries, MultiTrackingSeriesSection, MultiTrackingSeries,
                            &F::SetMultiTrackingSeriesField>
{
};
class LabelsProcessor final
    : public SectionReplace<T::Labels, LabelsSection, Labels, &F::SetLabelListField>
{
};
class SelectedMeshProcessor final
    : public SectionReplace<T::SelectedMesh, SelectedMeshSection, String, &F::SetStringField>
{
};
// Section 30 is the last one, so replacing it writes the pairs in place at its start.
class MaskIdTexelPairsProcessor final
    : public SectionReplace<T::MaskIdTexelPairs, MaskIdTexelPairsSection, MaskTexels,
                            &F::SetMaskTexelField>
{
};

// Per-user texts.
class UserGeometryProcessor final : public PerUserString<T::UserGeometry, UserGeometrySection>
{
};
class UserNamesProcessor final : public PerUserString<T::UserNames, UserNamesSection>
{
};
class UserAffiliationsProcessor final
    : public PerUserString<T::UserAffiliations, UserAffiliationsSection>
{
};
class UserAvatarURLsProcessor final : public PerUserString<T::UserAvatarURLs, UserAvatarURLsSection>
{
};

// The two tool names of a slot, in sections 4 and 5.
class ToolNamesProcessor final : public IStateProcessorUser
{
public:
    Ve::Status UpdateState(WorldState* state, Qe::FileHandle stream) override
    {
        int32_t slot = 0;
        std::string first;
        std::string second;
        if (!ReadRaw(stream, slot))
            return EndsEarly(T::ToolNames);
        if (Ve::Status read = Decode(T::ToolNames, stream, first); !read)
            return read;
        if (Ve::Status read = Decode(T::ToolNames, stream, second); !read)
            return read;
        if (!IsSlot(slot))
            return Dropped(T::ToolNames, "the slot is outside 0-31");
        const bool stored = StoreSlotString(*state, FirstToolNamesSection, slot, first) &&
                            StoreSlotString(*state, SecondToolNamesSection, slot, second);
        return stored ? Ve::Status::Ok() : NotStored(T::ToolNames);
    }
};

// Event lists that grow by one record per message.
class WhiteboardStrokesProcessor final
    : public AppendRecord<T::WhiteboardStrokes, WhiteboardStrokesSection, WhiteboardStrokes,
                          &F::GetStrokeListField, &F::SetStrokeListField>
{
};
class MaskStrokesProcessor final
    : public AppendRecord<T::MaskStrokes, MaskStrokesSection, MaskStrokes, &F::GetMaskListField,
                          &F::SetMaskListField>
{
};

// The drawing node of one slot among the section's 32.
class DrawingPointsProcessor final : public IStateProcessorGlobal
{
public:
    Ve::Status UpdateState(WorldState* state, Qe::FileHandle stream) override
    {
        int32_t slot = 0;
        StateSync::DrawingPoints::value_type node{};
        if (!ReadRaw(stream, slot))
            return EndsEarly(T::DrawingPoints);
        if (Ve::Status read = Decode(T::DrawingPoints, stream, node); !read)
            return read;
        if (!IsSlot(slot))
            return Dropped(T::DrawingPoints, "the slot is outside 0-31");
        StateSync::DrawingPoints nodes;
        if (!F::GetDrawingPointListField(state->m_sections, DrawingPointsSection, nodes))
            nodes.clear();
        if (nodes.size() < size_t(WorldStateBlock::k_slots))
            nodes.resize(size_t(WorldStateBlock::k_slots));
        nodes[size_t(slot)] = node;
        return F::SetDrawingPointListField(state->m_sections, DrawingPointsSection, nodes)
                   ? Ve::Status::Ok()
                   : NotStored(T::DrawingPoints);
    }
};

// One entry of the map of mesh transforms: the identity removes the mesh's entry, any
// other matrix sets it.
class IndependentMeshTransformsProcessor final : public IStateProcessorGlobal
{
public:
    Ve::Status UpdateState(WorldState* state, Qe::FileHandle stream) override
    {
        std::string name;
        glm::mat4 transform(0.0f);
        if (Ve::Status read = Decode(T::IndependentMeshTransforms, stream, name); !read)
            return read;
        if (!ReadRaw(stream, transform))
            return EndsEarly(T::IndependentMeshTransforms);
        if (!Finite(transform))
            return Dropped(T::IndependentMeshTransforms, "a value is not a finite number");
        MeshTransforms transforms;
        if (!F::GetMeshTransformsField(state->m_sections, IndependentMeshTransformsSection,
                                       transforms))
            transforms.clear();
        if (transform == glm::mat4(1.0f))
            transforms.erase(name);
        else
            transforms[name] = transform;
        return F::SetMeshTransformsField(state->m_sections, IndependentMeshTransformsSection,
                                         transforms)
                   ? Ve::Status::Ok()
                   : NotStored(T::IndependentMeshTransforms);
    }
};

namespace
{
template <class P> IStateProcessor* Instance()
{
    static P processor;
    return &processor;
}
} // namespace

#define VE_STATE(Name)                                                                             \
    Registration                                                                                   \
    {                                                                                              \
        T::Name, #Name, Instance<Name##Processor>()                                                \
    }

const std::vector<Registration>& Registrations()
{
    static const std::vector<Registration> table = {
        VE_STATE(ProjectTransformation),
        VE_STATE(AttachedProjectTransformation),
        VE_STATE(OpenedProject),
        VE_STATE(AttachedProject),
        VE_STATE(Cutplanes),
        VE_STATE(HeadTransform),
        VE_STATE(HandleTransforms),
        VE_STATE(ToolNames),
        VE_STATE(UserGeometry),
        VE_STATE(UserAudioBuffer),
        VE_STATE(CountingPointUniqueID),
        VE_STATE(ROI),
        VE_STATE(ShaderVariant),
        VE_STATE(ShaderUniforms),
        VE_STATE(ShaderRenderID),
        VE_STATE(ColorMatrix),
        VE_STATE(ColorPalette),
        VE_STATE(PaletteHash),
        VE_STATE(AttachedShaderVariant),
        VE_STATE(AttachedShaderUniforms),
        VE_STATE(AttachedShaderRenderID),
        VE_STATE(AttachedColorMatrix),
        VE_STATE(AttachedColorPalette),
        VE_STATE(AttachedPaletteHash),
        VE_STATE(PaletteRaster),
        VE_STATE(AttachedPaletteRaster),
        VE_STATE(CountingPoints),
        VE_STATE(CountingPointColorMap),
        VE_STATE(ArrowDecorations),
        VE_STATE(BoxDecorations),
        VE_STATE(UserNames),
        VE_STATE(UserAffiliations),
        VE_STATE(UserColors),
        VE_STATE(MeshTransformation),
        VE_STATE(AttachedMeshTransformation),
        VE_STATE(WhiteboardStrokes),
        VE_STATE(ShouldClearWhiteboard),
        VE_STATE(AreMenusOpen),
        VE_STATE(SupplementalImage),
        VE_STATE(AngleMeasurements),
        VE_STATE(LengthMeasurements),
        VE_STATE(Labels),
        VE_STATE(SelectedMesh),
        VE_STATE(SurfaceTagOpacities),
        VE_STATE(SurfaceGlobalOpacity),
        VE_STATE(TransferFunctionColors),
        VE_STATE(TransferFunctionOpacity),
        VE_STATE(UserEmotions),
        VE_STATE(ConfettiBuffer),
        VE_STATE(IsRoomOn),
        VE_STATE(FurnitureSettingID),
        VE_STATE(ChairCount),
        VE_STATE(SkyboxID),
        VE_STATE(NarrationState),
        VE_STATE(NarrationMenuState),
        VE_STATE(NarrationMenuTransform),
        VE_STATE(InactiveUsers),
        VE_STATE(MutedUsers),
        VE_STATE(PartyMode),
        VE_STATE(RoiLocked),
        VE_STATE(RoomBrightness),
        VE_STATE(UseAutoBrightness),
        VE_STATE(MaskStrokes),
        VE_STATE(IndependentMeshTransforms),
        VE_STATE(NarrationViewerPosition),
        VE_STATE(NarrationViewerLookDirection),
        VE_STATE(MVDTransformation),
        VE_STATE(MVDAxisIndex),
        VE_STATE(MVDSource),
        VE_STATE(AreLeftRadialMenusOpen),
        VE_STATE(AreRightRadialMenusOpen),
        VE_STATE(RightRadialMenuSelection),
        VE_STATE(LeftRadialMenuSelection),
        VE_STATE(OverlapMasks),
        VE_STATE(CutMeshes),
        VE_STATE(MeshCutDistance),
        VE_STATE(TimepointID),
        VE_STATE(AttachedTimepointID),
        VE_STATE(IsMoviePlaying),
        VE_STATE(IsAttachedMoviePlaying),
        VE_STATE(FrameHz),
        VE_STATE(AttachedFrameHz),
        VE_STATE(MultiTrackingSeries),
        VE_STATE(MultiTrackingHash),
        VE_STATE(UserAvatarVersions),
        VE_STATE(UserAvatarURLs),
        VE_STATE(DrawingPoints),
        VE_STATE(IsMirrorModeEnabled),
        VE_STATE(UserAudioBufferMeans),
        VE_STATE(RayCasterTransform),
        VE_STATE(IsRayCasterSaved),
        VE_STATE(DroneCameraTransform),
        VE_STATE(IsShowingMasks),
        VE_STATE(MaskIdTexelPairs),
        VE_STATE(SpinData),
        VE_STATE(CutplaneAngleOffset),
        VE_STATE(HardwareType),
        VE_STATE(UseHighestTagOpacity),
        VE_STATE(MenuPanelVisibility),
        VE_STATE(IsPassthroughModeEnabled),
    };
    return table;
}
#undef VE_STATE
} // namespace StateSync::Processors
