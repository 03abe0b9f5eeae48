#pragma once
#include "foundation/voxels/raster/Raster.h"
#include "multiplayer/ServerInfo.h"
#include "statesync/WorldState.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct MaskStroke;

namespace StateSync
{
class WorldState;
}

// Stand-in: the session client. State 0 (none): it sends nothing and finds no servers;
// a publish only writes the state into the local world state (and logs its name there),
// as the real client does before it sends.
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
            m_state->openedProject = name;
    }
    void UpdateAttachedProject(const std::string& name)
    {
        Publish("AttachedProject");
        if (m_state)
            m_state->attachedProject = name;
    }
    void UpdateSpinData(bool /*spin*/) { Publish("SpinData"); }
    void UpdateIsMirrorModeEnabled(bool enabled)
    {
        Publish("IsMirrorModeEnabled");
        if (m_state)
            m_state->isMirrorModeEnabled = enabled;
    }
    void UpdateCutplanes(const std::vector<glm::vec4>& planes)
    {
        Publish("Cutplanes");
        if (m_state)
        {
            m_state->cutplanes = planes;
            m_state->cutplanes.resize(10, glm::vec4(0.0f));
        }
    }
    void UpdateProjectTransform(const glm::mat4& transform)
    {
        Publish("ProjectTransform");
        if (m_state)
            m_state->projectTransform = transform;
    }
    void UpdateAttachedProjectTransform(const glm::mat4& transform)
    {
        Publish("AttachedProjectTransform");
        if (m_state)
            m_state->attachedProjectTransform = transform;
    }
    void UpdateMeshTransform(const glm::mat4& transform)
    {
        Publish("MeshTransform");
        if (m_state)
            m_state->meshTransformation = transform;
    }
    void UpdateAttachedMeshTransform(const glm::mat4& transform)
    {
        Publish("AttachedMeshTransform");
        if (m_state)
            m_state->attachedMeshTransformation = transform;
    }
    void UpdateHeadTransform(const glm::mat4& /*transform*/) { Publish("HeadTransform"); }
    void UpdateHardwareType(int /*type*/) { Publish("HardwareType"); }
    void UpdateROI(const std::pair<glm::vec3, glm::vec3>& box, bool locked, bool /*overlap*/)
    {
        Publish("ROI");
        if (m_state)
        {
            m_state->roi = box;
            m_state->roiLocked = locked ? 1 : 0;
        }
    }
    void UpdateTimepointID(int frame)
    {
        Publish("TimepointID");
        if (m_state)
            m_state->timepointID = frame;
    }
    void UpdateAttachedTimepointID(int frame)
    {
        Publish("AttachedTimepointID");
        if (m_state)
            m_state->attachedTimepointID = frame;
    }
    void UpdateIsMoviePlaying(bool playing)
    {
        Publish("IsMoviePlaying");
        if (m_state)
            m_state->isMoviePlaying = playing;
    }
    void UpdateIsAttachedMoviePlaying(bool playing)
    {
        Publish("IsAttachedMoviePlaying");
        if (m_state)
            m_state->isAttachedMoviePlaying = playing;
    }
    void UpdateFrameHz(uint8_t hz)
    {
        Publish("FrameHz");
        if (m_state)
            m_state->frameHz = hz;
    }
    void UpdateAttachedFrameHz(uint8_t hz)
    {
        Publish("AttachedFrameHz");
        if (m_state)
            m_state->attachedFrameHz = hz;
    }
    void UpdateShaderRenderID(int render)
    {
        Publish("ShaderRenderID");
        if (m_state)
            m_state->shaderRenderID = render;
    }
    void UpdateAttachedShaderRenderID(int render)
    {
        Publish("AttachedShaderRenderID");
        if (m_state)
            m_state->attachedShaderRenderID = render;
    }
    void UpdateShaderVariant(int variant)
    {
        Publish("ShaderVariant");
        if (m_state)
            m_state->shaderVariant = variant;
    }
    void UpdateAttachedShaderVariant(int variant)
    {
        Publish("AttachedShaderVariant");
        if (m_state)
            m_state->attachedShaderVariant = variant;
    }
    void UpdateShaderUniforms(const std::string& json)
    {
        Publish("ShaderUniforms");
        if (m_state)
            m_state->shaderUniforms = json;
    }
    void UpdateAttachedShaderUniforms(const std::string& json)
    {
        Publish("AttachedShaderUniforms");
        if (m_state)
            m_state->attachedShaderUniforms = json;
    }
    void UpdateColorMatrix(const glm::ivec4& matrix)
    {
        Publish("ColorMatrix");
        if (m_state)
            m_state->colorMatrix = matrix;
    }
    void UpdateAttachedColorMatrix(const glm::ivec4& matrix)
    {
        Publish("AttachedColorMatrix");
        if (m_state)
            m_state->attachedColorMatrix = matrix;
    }
    void UpdateNewColorPalette(const std::string& palette)
    {
        Publish("NewColorPalette");
        if (m_state)
            m_state->paletteHash = palette;
    }
    void UpdateNewAttachedColorPalette(const std::string& palette)
    {
        Publish("NewAttachedColorPalette");
        if (m_state)
            m_state->attachedPaletteHash = palette;
    }
    void UpdateRasterPalette(const Raster& palette)
    {
        Publish("RasterPalette");
        if (m_state)
            m_state->paletteRaster = palette;
    }
    void UpdateSurfaceTagOpacities(const std::map<std::string, float>& opacities)
    {
        Publish("SurfaceTagOpacities");
        if (m_state)
            m_state->surfaceTagOpacities = opacities;
    }
    void UpdateSurfaceGlobalOpacity(float opacity)
    {
        Publish("SurfaceGlobalOpacity");
        if (m_state)
            m_state->surfaceGlobalOpacity = opacity;
    }
    void UpdateMVDTransform(const glm::mat4& transform)
    {
        Publish("MVDTransform");
        if (m_state)
            m_state->mvdTransform = transform;
    }
    void UpdateMVDSource(uint8_t source)
    {
        Publish("MVDSource");
        if (m_state)
            m_state->mvdSource = source;
    }
    void UpdateMVDAxisIndex(const glm::ivec4& axes)
    {
        Publish("MVDAxisIndex");
        if (m_state)
            m_state->mvdAxisIndex = axes;
    }
    void UpdateUserGeometry(const std::string& /*geometry*/) { Publish("UserGeometry"); }
    void UpdateRayCasterTransform(const glm::mat4& /*transform*/) { Publish("RayCasterTransform"); }
    void UpdateIsRayCasterSaved(bool /*saved*/) { Publish("IsRayCasterSaved"); }
    void UpdateMultiTrackingHash(const std::string& /*hash*/) { Publish("MultiTrackingHash"); }
    void UpdateCountingPointUniqueID(int /*id*/) { Publish("CountingPointUniqueID"); }
    void UpdateCountingPointColorMap(const std::map<int, int>& /*colors*/)
    {
        Publish("CountingPointColorMap");
    }

    void UpdateTransferFunctionColors(const std::vector<std::pair<float, glm::vec3>>& colors)
    {
        Publish("TransferFunctionColors");
        if (m_state)
            m_state->transferFunctionColors = colors;
    }
    void UpdateTransferFunctionOpacity(const std::vector<std::pair<float, float>>& opacity)
    {
        Publish("TransferFunctionOpacity");
        if (m_state)
            m_state->transferFunctionOpacity = opacity;
    }
    // The states an empty scene clears.
    void UpdateMeshTransforms(const std::string& /*mesh*/, const glm::mat4& /*transform*/)
    {
        Publish("MeshTransforms");
    }
    void UpdateCountingPoints() { Publish("CountingPoints"); }
    void UpdateMultiTrackingSeries() { Publish("MultiTrackingSeries"); }
    void UpdateArrowDecorations() { Publish("ArrowDecorations"); }
    void UpdateBoxDecorations() { Publish("BoxDecorations"); }
    void UpdateAngleMeasurements() { Publish("AngleMeasurements"); }
    void UpdateLengthMeasurements() { Publish("LengthMeasurements"); }
    void UpdateLabels() { Publish("Labels"); }
    void UpdateRoiMask(const MaskStroke& /*stroke*/) { Publish("RoiMask"); }

private:
    void Publish(const char* state)
    {
        if (m_state)
            m_state->published.emplace_back(state);
    }

    StateSync::WorldState* m_state;
};
