#pragma once
#include "foundation/voxels/raster/Raster.h"
#include "multiplayer/ServerInfo.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Stand-in: the session client. State 0 (none): it sends nothing and finds no servers;
// a publish only writes the state into the local world state (and logs its name), as the
// real client does while it runs alone.
class MultiplayerClient
{
public:
    explicit MultiplayerClient(StateSync::WorldState* worldState) : m_state(worldState) {}
    virtual ~MultiplayerClient() = default;

    // 0 none, 1 initialised, 2 connected, 3 recording, 4 paused.
    int GetState() const { return 0; }
    // Connected or recording.
    bool IsActiveState() const { return false; }
    // The local user slot, -1 outside a session.
    int GetUserId() const { return -1; }
    uint32_t GetClientSlots() const { return 0; }
    bool GetIsMuted() const { return false; }
    double GetTime() const { return 0.0; }
    bool GetShowTCPWarning() const { return false; }
    void SetShowTCPWarning(bool /*show*/) {}

    void Init() {}
    void DiscoverLocalServers() {}
    void Update(float /*dt*/) {}
    std::vector<ServerInfo> GetLocalServerList() const { return std::vector<ServerInfo>(); }

    void UpdateIsRoomOn(bool /*on*/) { Publish("IsRoomOn"); }
    void UpdateOpenedProject(const std::string& name)
    {
        Publish("OpenedProject");
        if (m_state)
            StateSync::WorldStateFields::SetStringField(m_state->m_sections,
                                                        StateSync::OpenedProjectSection, name);
    }
    void UpdateAttachedProject(const std::string& name)
    {
        Publish("AttachedProject");
        if (m_state)
            StateSync::WorldStateFields::SetStringField(m_state->m_sections,
                                                        StateSync::AttachedProjectSection, name);
    }
    void UpdateSpinData(bool /*spin*/) { Publish("SpinData"); }
    void UpdateIsMirrorModeEnabled(bool enabled)
    {
        Publish("IsMirrorModeEnabled");
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::IsMirrorModeEnabled, enabled);
    }
    void UpdateCutplanes(const std::vector<glm::vec4>& planes)
    {
        Publish("Cutplanes");
        if (m_state)
            for (size_t i = 0; i < 10; ++i)
                m_state->Set(StateSync::WorldStateBlock::Cutplanes + 16 * i,
                             i < planes.size() ? planes[i] : glm::vec4(0.0f));
    }
    // The key-frame turn: only the local world state holds it; nothing is sent.
    void UpdateRotationCount(int count)
    {
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::RotationCount, int32_t(count));
    }
    void UpdateRotationDirection(const glm::vec3& direction)
    {
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::RotationDirection, direction);
    }
    void UpdateRotationPoint(const glm::vec3& point)
    {
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::RotationPoint, point);
    }
    void UpdateProjectTransform(const glm::mat4& transform)
    {
        Publish("ProjectTransform");
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::ProjectTransformation, transform);
    }
    void UpdateAttachedProjectTransform(const glm::mat4& transform)
    {
        Publish("AttachedProjectTransform");
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::AttachedProjectTransformation, transform);
    }
    void UpdateMeshTransform(const glm::mat4& transform)
    {
        Publish("MeshTransform");
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::MeshTransformation, transform);
    }
    void UpdateAttachedMeshTransform(const glm::mat4& transform)
    {
        Publish("AttachedMeshTransform");
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::AttachedMeshTransformation, transform);
    }
    void UpdateHeadTransform(const glm::mat4& /*transform*/) { Publish("HeadTransform"); }
    void UpdateHardwareType(int /*type*/) { Publish("HardwareType"); }
    void UpdateToolNames(const std::string& /*secondary*/, const std::string& /*primary*/)
    {
        Publish("ToolNames");
    }
    void UpdateCutplaneAngleOffset(float /*offset*/) { Publish("CutplaneAngleOffset"); }
    void UpdateAreRightRadialMenusOpen(bool /*open*/) { Publish("AreRightRadialMenusOpen"); }
    void UpdateAreLeftRadialMenusOpen(bool /*open*/) { Publish("AreLeftRadialMenusOpen"); }
    void UpdateRightRadialSelection(uint8_t /*slot*/) { Publish("RightRadialSelection"); }
    void UpdateLeftRadialSelection(uint8_t /*slot*/) { Publish("LeftRadialSelection"); }
    void UpdateHandleTransforms(const glm::mat4& /*secondary*/, const glm::mat4& /*primary*/)
    {
        Publish("HandleTransforms");
    }
    void UpdateROI(const std::pair<glm::vec3, glm::vec3>& box, bool locked, bool /*overlap*/)
    {
        Publish("ROI");
        if (m_state)
        {
            m_state->Set(StateSync::WorldStateBlock::ROI, box.first);
            m_state->Set(StateSync::WorldStateBlock::ROI + 12, box.second);
            m_state->Set(StateSync::WorldStateBlock::RoiLocked, locked);
        }
    }
    void UpdateTimepointID(int frame)
    {
        Publish("TimepointID");
        if (m_state)
            m_state->Set<int32_t>(StateSync::WorldStateBlock::TimepointID, frame);
    }
    void UpdateAttachedTimepointID(int frame)
    {
        Publish("AttachedTimepointID");
        if (m_state)
            m_state->Set<int32_t>(StateSync::WorldStateBlock::AttachedTimepointID, frame);
    }
    void UpdateIsMoviePlaying(bool playing)
    {
        Publish("IsMoviePlaying");
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::IsMoviePlaying, playing);
    }
    void UpdateIsAttachedMoviePlaying(bool playing)
    {
        Publish("IsAttachedMoviePlaying");
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::IsAttachedMoviePlaying, playing);
    }
    void UpdateFrameHz(uint8_t hz)
    {
        Publish("FrameHz");
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::FrameHz, hz);
    }
    void UpdateAttachedFrameHz(uint8_t hz)
    {
        Publish("AttachedFrameHz");
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::AttachedFrameHz, hz);
    }
    void UpdateShaderRenderID(int render)
    {
        Publish("ShaderRenderID");
        if (m_state)
            m_state->Set<int32_t>(StateSync::WorldStateBlock::ShaderRenderID, render);
    }
    void UpdateAttachedShaderRenderID(int render)
    {
        Publish("AttachedShaderRenderID");
        if (m_state)
            m_state->Set<int32_t>(StateSync::WorldStateBlock::AttachedShaderRenderID, render);
    }
    void UpdateShaderVariant(int variant)
    {
        Publish("ShaderVariant");
        if (m_state)
            m_state->Set<int32_t>(StateSync::WorldStateBlock::ShaderVariant, variant);
    }
    void UpdateAttachedShaderVariant(int variant)
    {
        Publish("AttachedShaderVariant");
        if (m_state)
            m_state->Set<int32_t>(StateSync::WorldStateBlock::AttachedShaderVariant, variant);
    }
    void UpdateShaderUniforms(const std::string& json)
    {
        Publish("ShaderUniforms");
        if (m_state)
            StateSync::WorldStateFields::SetStringField(m_state->m_sections,
                                                        StateSync::ShaderUniformsSection, json);
    }
    void UpdateAttachedShaderUniforms(const std::string& json)
    {
        Publish("AttachedShaderUniforms");
        if (m_state)
            StateSync::WorldStateFields::SetStringField(
                m_state->m_sections, StateSync::AttachedShaderUniformsSection, json);
    }
    void UpdateColorMatrix(const glm::ivec4& matrix)
    {
        Publish("ColorMatrix");
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::ColorMatrix, matrix);
    }
    void UpdateAttachedColorMatrix(const glm::ivec4& matrix)
    {
        Publish("AttachedColorMatrix");
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::AttachedColorMatrix, matrix);
    }
    void UpdateNewColorPalette(const std::string& palette)
    {
        Publish("NewColorPalette");
        if (m_state)
            StateSync::WorldStateFields::SetStringField(m_state->m_sections,
                                                        StateSync::PaletteHashSection, palette);
    }
    void UpdateNewAttachedColorPalette(const std::string& palette)
    {
        Publish("NewAttachedColorPalette");
        if (m_state)
            StateSync::WorldStateFields::SetStringField(
                m_state->m_sections, StateSync::AttachedPaletteHashSection, palette);
    }
    void UpdateRasterPalette(const Raster& palette)
    {
        Publish("RasterPalette");
        if (m_state)
            StateSync::WorldStateFields::SetRasterField(m_state->m_sections,
                                                        StateSync::PaletteRasterSection, palette);
    }
    void UpdateSurfaceTagOpacities(const std::map<std::string, float>& opacities)
    {
        Publish("SurfaceTagOpacities");
        if (m_state)
            StateSync::WorldStateFields::SetStringFloatMapField(
                m_state->m_sections, StateSync::SurfaceTagOpacitiesSection, opacities);
    }
    void UpdateSurfaceGlobalOpacity(float opacity)
    {
        Publish("SurfaceGlobalOpacity");
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::SurfaceGlobalOpacity, opacity);
    }
    void UpdateMVDTransform(const glm::mat4& transform)
    {
        Publish("MVDTransform");
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::MVDTransformation, transform);
    }
    void UpdateMVDSource(uint8_t source)
    {
        Publish("MVDSource");
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::MVDSource, source);
    }
    void UpdateMVDAxisIndex(const glm::ivec4& axes)
    {
        Publish("MVDAxisIndex");
        if (m_state)
            m_state->Set(StateSync::WorldStateBlock::MVDAxisIndex, axes);
    }
    void UpdateUserGeometry(const std::string& /*geometry*/) { Publish("UserGeometry"); }
    void UpdateRayCasterTransform(const glm::mat4& /*transform*/) { Publish("RayCasterTransform"); }
    void UpdateIsRayCasterSaved(bool /*saved*/) { Publish("IsRayCasterSaved"); }
    void UpdateMultiTrackingHash(const std::string& hash)
    {
        Publish("MultiTrackingHash");
        if (char* block = m_state ? m_state->GetFieldData() : nullptr)
        {
            // At most 64 characters and a zero byte.
            char* field = block + StateSync::WorldStateBlock::MultiTrackingHash;
            const size_t length =
                std::min(hash.size(), StateSync::WorldStateBlock::k_multiTrackingHashBytes - 1);
            std::memset(field, 0, StateSync::WorldStateBlock::k_multiTrackingHashBytes);
            std::memcpy(field, hash.data(), length);
        }
    }
    void UpdateCountingPointUniqueID(int id)
    {
        Publish("CountingPointUniqueID");
        if (m_state)
            m_state->Set<int32_t>(StateSync::WorldStateBlock::CountingPointUniqueID, id);
    }
    void UpdateCountingPointColorMap(const std::map<int, int>& colors)
    {
        Publish("CountingPointColorMap");
        if (m_state)
            StateSync::WorldStateFields::SetCountingPointColorMapField(
                m_state->m_sections, StateSync::CountingPointColorMapSection, colors);
    }
    void UpdateCountingPoints(const std::vector<AnnotationRecords::ColorPoint>& points)
    {
        Publish("CountingPoints");
        if (m_state)
            StateSync::WorldStateFields::SetCountingPointsField(
                m_state->m_sections, StateSync::CountingPointsSection, points);
    }

    void UpdateTransferFunctionColors(const std::vector<std::pair<float, glm::vec3>>& colors)
    {
        Publish("TransferFunctionColors");
        if (m_state)
            StateSync::WorldStateFields::SetVec4ListField(
                m_state->m_sections, StateSync::TransferFunctionColorsSection, colors);
    }
    void UpdateTransferFunctionOpacity(const std::vector<std::pair<float, float>>& opacity)
    {
        Publish("TransferFunctionOpacity");
        if (m_state)
            StateSync::WorldStateFields::SetVec2ListField(
                m_state->m_sections, StateSync::TransferFunctionOpacitySection, opacity);
    }
    // The states an empty scene clears.
    void UpdateMeshTransforms(const std::string& mesh, const glm::mat4& transform)
    {
        Publish("MeshTransforms");
        if (!m_state)
            return;
        StateSync::MeshTransforms shared;
        StateSync::WorldStateFields::GetMeshTransformsField(
            m_state->m_sections, StateSync::IndependentMeshTransformsSection, shared);
        shared[mesh] = transform;
        StateSync::WorldStateFields::SetMeshTransformsField(
            m_state->m_sections, StateSync::IndependentMeshTransformsSection, shared);
    }
    void UpdateSelectedMesh(const std::string& name)
    {
        Publish("SelectedMesh");
        if (m_state)
            StateSync::WorldStateFields::SetStringField(m_state->m_sections,
                                                        StateSync::SelectedMeshSection, name);
    }
    void UpdateMultiTrackingSeries(const StateSync::MultiTrackingSeries& series)
    {
        Publish("MultiTrackingSeries");
        if (m_state)
            StateSync::WorldStateFields::SetMultiTrackingSeriesField(
                m_state->m_sections, StateSync::MultiTrackingSeriesSection, series);
    }
    void UpdateArrowDecorations(const StateSync::ArrowDecorations& arrows)
    {
        Publish("ArrowDecorations");
        if (m_state)
            StateSync::WorldStateFields::SetDecorationListField(
                m_state->m_sections, StateSync::ArrowDecorationsSection, arrows);
    }
    void UpdateBoxDecorations(const StateSync::BoxDecorations& boxes)
    {
        Publish("BoxDecorations");
        if (m_state)
            StateSync::WorldStateFields::SetBoxDecorationsField(
                m_state->m_sections, StateSync::BoxDecorationsSection, boxes);
    }
    void UpdateAngleMeasurements(const StateSync::AngleMeasurements& angles)
    {
        Publish("AngleMeasurements");
        if (m_state)
            StateSync::WorldStateFields::SetAngleMeasurementsField(
                m_state->m_sections, StateSync::AngleMeasurementsSection, angles);
    }
    void UpdateLengthMeasurements(const StateSync::LengthMeasurements& lengths)
    {
        Publish("LengthMeasurements");
        if (m_state)
            StateSync::WorldStateFields::SetLengthMeasurementsField(
                m_state->m_sections, StateSync::LengthMeasurementsSection, lengths);
    }
    void UpdateLabels(const StateSync::Labels& labels)
    {
        Publish("Labels");
        if (m_state)
            StateSync::WorldStateFields::SetLabelListField(m_state->m_sections,
                                                           StateSync::LabelsSection, labels);
    }
    // The picture (or only the name, with an empty handle) shown on the room's TV.
    void UpdateSupplementalImage(const std::string& name, const Qe::FileHandle& file)
    {
        Publish("SupplementalImage");
        if (m_state)
        {
            m_state->m_supplementalImageName = name;
            m_state->m_supplementalImage = file;
        }
    }
    void UpdateDrawingPoints(const AnnotationRecords::DrawingNode& /*node*/)
    {
        Publish("DrawingPoints");
    }
    void UpdateRoiMask(const MaskStroke& /*stroke*/) { Publish("RoiMask"); }
    // The local microphone block (1354 samples, 2708 bytes) and the scene time: alone,
    // slot 0's audio frame of the local world state and its mean absolute sample.
    virtual void UpdateAudioBuffer(const int16_t* samples, int bytes, double time)
    {
        Publish("AudioBuffer");
        if (!m_state || !m_state->m_audio.Valid() || !samples || bytes <= 0)
            return;
        const size_t copied = std::min<size_t>(size_t(bytes), 2708);
        char* frame = m_state->m_audio.GetPointer();
        std::memcpy(frame, samples, copied);
        std::memcpy(frame + 2712, &time, sizeof time);
        int64_t sum = 0;
        for (size_t i = 0; i < copied / 2; ++i)
            sum += samples[i] < 0 ? -int64_t(samples[i]) : int64_t(samples[i]);
        m_state->Set<int32_t>(StateSync::WorldStateBlock::UserAudioBufferMeans,
                              int32_t(sum / 1354));
    }

private:
    void Publish(const char* state) { published.emplace_back(state); }

    StateSync::WorldState* m_state;

public:
    // The names of the states published, in order (what a session would have been sent).
    std::vector<std::string> published;
};
