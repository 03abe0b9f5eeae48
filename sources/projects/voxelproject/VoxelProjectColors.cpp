#include "projects/voxelproject/VoxelProject.h"

#include "configsettings/ConfigManager.h"
#include "datalibraries/VolumeLibrary.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/MenuStackServices.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projectfileio/DBAccessor.h"
#include "projects/ProjectServices.h"
#include "projects/detail/ColorTable.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/Texture.h"

#include <cstring>

using VoxelProjectDetail::ColorOfId;
using VoxelProjectDetail::PresetKey;

namespace
{
const char* const k_colorNames[10] = {"red",  "orange", "yellow", "green", "light blue",
                                      "blue", "violet", "white",  "grey",  "black"};
constexpr int k_maskColorMapSide = 256;
} // namespace

std::string VoxelProject::GetColorNameStr(int id)
{
    return id >= 0 && id < 10 ? k_colorNames[id] : std::string();
}

VoxelProject::Colors VoxelProject::GetColorTypeFromStr(const std::string& name)
{
    for (int id = 0; id < 10; ++id)
        if (name == k_colorNames[id])
            return Colors(id);
    return Black;
}

void VoxelProject::SetColorForChannel(int channel, const glm::vec3& rgb)
{
    if (channel < 0 || channel > 3)
        return;
    m_colorMatrix[channel] = glm::vec4(rgb, 1.0f);
    ApplyColorMatrix();
}

void VoxelProject::ApplyColorMatrix()
{
    glm::mat4 masked = m_colorMatrix;
    for (int i = 0; i < 4; ++i)
        if (!m_channelSwitches[size_t(i)])
            masked[i] = glm::vec4(0.0f);
    if (m_dvr)
        m_dvr->SetColorMatrix(masked);
}

void VoxelProject::SetColorIdForChannel(int channel, int id)
{
    ProjectServices* core = GetCore();
    NarrationPlayer* narration = core ? core->GetNarrationPlayer() : nullptr;
    if (narration && narration->GetState() == 2)
        return;
    if (channel < 0 || channel > 3)
    {
        VE_LOG_ERROR("There is no channel %d; a project shows channels 0 to 3.", channel);
        return;
    }
    m_colorIds[size_t(channel)] = id;
    SetColorForChannel(channel, ColorOfId(id));
    if (MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr)
        client->UpdateColorMatrix(
            glm::ivec4(m_colorIds[0], m_colorIds[1], m_colorIds[2], m_colorIds[3]));
    if (MenuStackServices* menus = core ? core->GetMenuStateMachine() : nullptr)
        if (WristChannelBoxes* wrist = menus->GetWristMenu())
            wrist->Refresh();
}

void VoxelProject::ToggleColorChannelSwitch(unsigned channel)
{
    if (channel < 4)
        m_channelSwitches[channel] = !m_channelSwitches[channel];
    SetColorForChannel(0, glm::vec3(m_colorMatrix[0]));
}

void VoxelProject::SetColorBlindMode()
{
    if (!ConfigManager::GetBoolVariable("useColorBlindMode"))
        return;
    const int channels = GetChannelCount();
    if (channels > 1)
    {
        SetColorIdForChannel(0, Violet);
        SetColorIdForChannel(1, Yellow);
    }
    if (channels > 2)
        SetColorIdForChannel(2, LightBlue);
    if (channels > 3)
        SetColorIdForChannel(3, Blue);
}

void VoxelProject::LoadSavedColorMatrix(bool migrate)
{
    ProjectIO::DBAccessor store = m_project.GetDBAccessor();
    if (migrate)
    {
        for (int k = 0; k < 3; ++k)
        {
            const std::string oldKey = PresetKey("colorMatrix", k);
            std::vector<int32_t> list = store.GetNamedValue<std::vector<int32_t>>(oldKey, {});
            store.Delete(oldKey);
            if (list.empty())
                continue;
            if (GetChannelCount() == 1)
                list.front() = White;
            store.SetNamedValue<std::vector<int32_t>>("colorSwitch::" + std::to_string(k), list);
        }
    }
    const std::vector<int32_t> list =
        store.GetNamedValue<std::vector<int32_t>>(PresetKey("colorSwitch::", m_shaderPreset), {});
    if (list.empty() || ConfigManager::GetBoolVariable("useColorBlindMode"))
        return;
    // Only four channel slots exist; longer lists and ids outside the table are not applied.
    for (size_t i = 0; i < list.size() && i < 4; ++i)
    {
        if (list[i] < 0 || list[i] > 9)
        {
            VE_LOG_WARNING("The stored colour %d of channel %d is not a colour id; the channel "
                           "keeps its colour.",
                           list[i], int(i));
            continue;
        }
        m_colorIds[i] = list[i];
        SetColorForChannel(int(i), ColorOfId(list[i]));
    }
}

void VoxelProject::LoadMaskColorMap(int maskSet)
{
    ProjectIO::DBAccessor store = m_project.GetDBAccessor();
    const std::string key = "maskColorMap::" + std::to_string(maskSet);
    Raster map = store.GetNamedValue<Raster>(key, Raster());
    const uint64_t bytes = uint64_t(k_maskColorMapSide) * k_maskColorMapSide * 4;
    if (!map.Valid() && m_project.GetStatus() != ProjectIO::PS_CLOSED)
    {
        m_project.UpdateMaskColorMap(store.GetExperiment(), {}, {}, true);
        map = store.GetNamedValue<Raster>(key, Raster());
    }
    if (!map.Valid() || map.GetDataSize() < bytes)
    {
        VE_LOG_WARNING("The mask colours of %s could not be read; masks show without them.",
                       GetProjectName().c_str());
        return;
    }
    auto& gl = OpenGL::Get();
    if (!gl.IsLoaded())
        return;
    m_maskColorMap = Qe::Texture::Create();
    m_maskColorMap->Bind(7);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, k_maskColorMapSide, k_maskColorMapSide, 0,
                  GL_RGBA, GL_UNSIGNED_BYTE, map.GetData());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    m_maskColorMap->Unbind();
    if (m_dvr)
        m_dvr->SetMaskColorMap(m_maskColorMap);
}

void VoxelProject::SetShaderPreset(int preset)
{
    m_shaderPreset = preset;
    if (!HasShaderPreset(preset))
        return;
    if (m_renderSchemes)
        m_renderSchemes->LoadShaderSettings(m_project, preset);
    ReadPlaybackRate();
    LoadSavedColorMatrix(false);
    ShareShaderSettings();
}

void VoxelProject::SaveShaderSettings()
{
    if (m_renderSchemes)
        m_renderSchemes->SaveShaderSettings(m_project, m_shaderPreset);
    ProjectIO::DBAccessor store = m_project.GetDBAccessor();
    const std::vector<int32_t> ids(m_colorIds.begin(), m_colorIds.end());
    const bool coloursSaved =
        store.SetNamedValue<std::vector<int32_t>>(PresetKey("colorSwitch::", m_shaderPreset), ids);
    std::string key;
    const int32_t index = m_frameHzIndex;
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &index, 4);
    const bool rateSaved =
        store.FormKey(PresetKey("playbackHz", m_shaderPreset), key) && store.PutRaw(key, bytes);
    if (!coloursSaved || !rateSaved)
        VE_LOG_ERROR("The shader settings of %s could not be saved.", GetProjectName().c_str());

    ProjectServices* core = GetCore();
    VolumeLibrary* library = core ? core->GetVolumeLibrary() : nullptr;
    if (library && library->GetEntry(GetProjectName()).thumbnail.empty())
        SetAutoThumbnail();
}
