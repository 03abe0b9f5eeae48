#pragma once
#include "foundation/voxels/raster/Raster.h"
#include "multiplayer/ServerInfo.h"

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

// Stand-in: the session client. State 0 (none): it neither applies nor sends
// anything, and finds no servers.
class MultiplayerClient
{
public:
    explicit MultiplayerClient(StateSync::WorldState* /*worldState*/) {}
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

    void UpdateIsRoomOn(bool /*on*/) {}
    void UpdateSpinData(bool /*spin*/) {}
    void UpdateIsMirrorModeEnabled(bool /*enabled*/) {}
    void UpdateCutplanes(const std::vector<glm::vec4>& /*planes*/) {}
    void UpdateProjectTransform(const glm::mat4& /*transform*/) {}
    void UpdateAttachedProjectTransform(const glm::mat4& /*transform*/) {}
    void UpdateMeshTransform(const glm::mat4& /*transform*/) {}
    void UpdateAttachedMeshTransform(const glm::mat4& /*transform*/) {}
    void UpdateHeadTransform(const glm::mat4& /*transform*/) {}
    void UpdateHardwareType(int /*type*/) {}
    void UpdateROI(const std::pair<glm::vec3, glm::vec3>& /*box*/, bool /*locked*/,
                   bool /*overlap*/)
    {
    }
    void UpdateTimepointID(int /*frame*/) {}
    void UpdateAttachedTimepointID(int /*frame*/) {}
    void UpdateIsMoviePlaying(bool /*playing*/) {}
    void UpdateIsAttachedMoviePlaying(bool /*playing*/) {}
    void UpdateFrameHz(uint8_t /*hz*/) {}
    void UpdateAttachedFrameHz(uint8_t /*hz*/) {}
    void UpdateShaderRenderID(int /*render*/) {}
    void UpdateAttachedShaderRenderID(int /*render*/) {}
    void UpdateShaderVariant(int /*variant*/) {}
    void UpdateAttachedShaderVariant(int /*variant*/) {}
    void UpdateRoiMask(const MaskStroke& /*stroke*/) {}
    void UpdateShaderUniforms(const std::string& /*json*/) {}
    void UpdateAttachedShaderUniforms(const std::string& /*json*/) {}
    void UpdateColorMatrix(const glm::ivec4& /*matrix*/) {}
    void UpdateAttachedColorMatrix(const glm::ivec4& /*matrix*/) {}
    void UpdateNewColorPalette(const std::string& /*palette*/) {}
    void UpdateNewAttachedColorPalette(const std::string& /*palette*/) {}
    void UpdateRasterPalette(const Raster& /*palette*/) {}
    void UpdateSurfaceTagOpacities(const std::map<std::string, float>& /*opacities*/) {}
    void UpdateSurfaceGlobalOpacity(float /*opacity*/) {}
    void UpdateMVDTransform(const glm::mat4& /*transform*/) {}
    void UpdateMVDSource(uint8_t /*source*/) {}
    void UpdateMVDAxisIndex(const glm::ivec4& /*axes*/) {}
    void UpdateUserGeometry(const std::string& /*geometry*/) {}
    void UpdateRayCasterTransform(const glm::mat4& /*transform*/) {}
    void UpdateIsRayCasterSaved(bool /*saved*/) {}
    void UpdateMultiTrackingHash(const std::string& /*hash*/) {}
    void UpdateCountingPointUniqueID(int /*id*/) {}
    void UpdateCountingPointColorMap(const std::map<int, int>& /*colors*/) {}
};
