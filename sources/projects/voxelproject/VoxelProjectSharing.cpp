#include "projects/voxelproject/VoxelProject.h"

#include "configsettings/ConfigManager.h"
#include "foundation/cutplanemanager/CutPlaneManager.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/multivariatedata/visualization/Visualization.h"
#include "foundation/oniontrackingmanager/OnionTrackingManager.h"
#include "foundation/voxels/octreedriver/MenuStackServices.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "jsontext/JsonText.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projectfileio/DBAccessor.h"
#include "projects/ProjectServices.h"
#include "projects/detail/ColorTable.h"
#include "projects/detail/PendingServices.h"
#include "projects/roimanager/ROIManager.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"

#include <json/json.h>

using VoxelProjectDetail::ColorOfId;

namespace
{
// The menu state that shows the dense-voxel actions.
constexpr int k_denseVoxelMenuState = 3;

std::string CompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
}

bool IsNarrationPlaying(ProjectServices* core)
{
    NarrationPlayer* narration = core ? core->GetNarrationPlayer() : nullptr;
    return narration && narration->GetState() == 2;
}

void RebuildDenseVoxelMenu(ProjectServices* core)
{
    MenuStackServices* menus = core ? core->GetMenuStateMachine() : nullptr;
    if (menus && menus->IsGivenState(k_denseVoxelMenuState))
        menus->RebuildDenseVoxelMenu();
}
} // namespace

void VoxelProject::PublishProjectSettings()
{
    ProjectServices* core = GetCore();
    if (IsNarrationPlaying(core))
        return;
    MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr;
    ShareShaderSettings();
    if (client)
    {
        std::vector<glm::vec4> planes = m_octree->GetCutPlaneList();
        client->UpdateCutplanes(planes);
    }
    if (m_roiManager)
        m_roiManager->SetPerformRoi(true);
    if (client && m_meshManager)
    {
        client->UpdateSurfaceTagOpacities(m_meshManager->GetTagOpacities());
        client->UpdateSurfaceGlobalOpacity(m_meshManager->GetSurfaceGlobalOpacity());
    }
    if (client && m_renderSchemes)
    {
        TransferFunction* transfer = m_renderSchemes->GetTransferFunction();
        client->UpdateTransferFunctionColors(transfer->GetColors());
        client->UpdateTransferFunctionOpacity(transfer->GetOpacities());
    }
    if (client && m_meshSet)
    {
        if (GetIsAttached())
        {
            client->UpdateAttachedMeshTransform(m_meshSet->GetTransform());
        }
        else
        {
            client->UpdateMeshTransform(m_meshSet->GetTransform());
            m_meshSet->ShareMeshTransforms();
        }
    }
    if (OnionTrackingManager* onion = GetOnionTrackingManager())
        onion->UpdateWorldState();
}

void VoxelProject::ShareShaderSettings() const
{
    ProjectServices* core = GetCore();
    MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr;
    RenderSchemes::Render* render = m_renderSchemes ? m_renderSchemes->GetCurrentRender() : nullptr;
    if (!client || !render)
        return;
    const std::string uniforms = CompactJson(render->Serialize());
    const int renderId = m_renderSchemes->GetCurrentRenderID();
    const int variant = render->GetActiveVariant();
    const glm::ivec4 ids(m_colorIds[0], m_colorIds[1], m_colorIds[2], m_colorIds[3]);
    if (GetIsAttached())
    {
        client->UpdateAttachedShaderRenderID(renderId);
        client->UpdateAttachedShaderVariant(variant);
        client->UpdateAttachedShaderUniforms(uniforms);
        client->UpdateAttachedColorMatrix(ids);
        client->UpdateNewAttachedColorPalette(m_renderSchemes->GetCurrentPaletteID());
        return;
    }
    client->UpdateShaderRenderID(renderId);
    client->UpdateShaderVariant(variant);
    client->UpdateShaderUniforms(uniforms);
    client->UpdateColorMatrix(ids);
    client->UpdateNewColorPalette(m_renderSchemes->GetCurrentPaletteID());
    client->UpdateRasterPalette(m_renderSchemes->GetRaster());
}

void VoxelProject::ReceiveSharedProjectSettings()
{
    ProjectServices* core = GetCore();
    StateSync::WorldState* world = core ? core->GetWorldState() : nullptr;
    if (!world || !m_renderSchemes)
        return;
    const bool attached = GetIsAttached();
    MultiplayerClient* client = core->GetMultiplayerClient();

    // Cut planes: rebuilt slot by slot, the selected slot kept.
    const int slot = m_octree->GetCutplaneIndex();
    m_slab = false;
    m_octree->ResetCutplane(false);
    if (m_meshSet)
        m_meshSet->SetCutPlaneCount(0);
    for (int i = 0; i < 10; ++i)
    {
        const glm::vec4 plane =
            world->Get<glm::vec4>(StateSync::WorldStateBlock::Cutplanes + 16 * size_t(i));
        if (plane == glm::vec4(0.0f))
            continue;
        SetCutPlaneObject(plane, false);
        NextCutplaneObject();
    }
    for (int i = 0; i < OctreeDriver::k_maxCutPlanes && m_octree->GetCutplaneIndex() != slot; ++i)
        NextCutplaneObject();

    const int renderId =
        world->Get<int32_t>(attached ? StateSync::WorldStateBlock::AttachedShaderRenderID
                                     : StateSync::WorldStateBlock::ShaderRenderID);
    if (renderId != -1 && renderId != m_renderSchemes->GetCurrentRenderID())
    {
        m_renderSchemes->ActivateRender(renderId, false);
        RebuildDenseVoxelMenu(core);
    }

    RenderSchemes::Render* render = m_renderSchemes->GetCurrentRender();
    const int variant =
        world->Get<int32_t>(attached ? StateSync::WorldStateBlock::AttachedShaderVariant
                                     : StateSync::WorldStateBlock::ShaderVariant);
    if (render && variant != -1 && variant != render->GetActiveVariant())
    {
        render->SetActiveVariant(variant);
        if (render->GetActiveVariant() != variant && client)
        {
            if (attached)
                client->UpdateAttachedShaderRenderID(0);
            else
                client->UpdateShaderRenderID(0);
        }
        RebuildDenseVoxelMenu(core);
        render->EnableOption("ROI", m_roiManager && m_roiManager->GetIsRoiDrawn(), true);
    }

    std::string uniforms;
    StateSync::WorldStateFields::GetStringField(world->m_sections,
                                                attached ? StateSync::AttachedShaderUniformsSection
                                                         : StateSync::ShaderUniformsSection,
                                                uniforms);
    if (render && !m_adjustingUniforms && !uniforms.empty() &&
        CompactJson(render->Serialize()) != uniforms)
    {
        Json::Value document;
        std::string errors;
        if (JsonText::Parse(uniforms, document, errors))
        {
            render->Deserialize(document);
            KeyFrameManager* keyFrames = core->GetKeyFrameManager();
            if (keyFrames && keyFrames->GetIsCapturing() &&
                ConfigManager::GetBoolVariable("useHighDataQuality"))
                if (RenderSchemes::Render::Vec2Slider* performance =
                        render->FindVec2Slider("Performance"))
                    performance->value.x = performance->value.y;
        }
        else
        {
            VE_LOG_ERROR("Shared shader settings could not be read: %s", errors.c_str());
        }
    }

    const glm::ivec4 ids =
        world->Get<glm::ivec4>(attached ? StateSync::WorldStateBlock::AttachedColorMatrix
                                        : StateSync::WorldStateBlock::ColorMatrix);
    const glm::ivec4 local(m_colorIds[0], m_colorIds[1], m_colorIds[2], m_colorIds[3]);
    if (ids != glm::ivec4(-1) && ids != local)
    {
        for (int i = 0; i < 4; ++i)
        {
            // Only ten colour ids exist; another received value keeps the channel's colour.
            if (ids[i] < 0 || ids[i] > 9)
                continue;
            m_colorIds[size_t(i)] = ids[i];
            SetColorForChannel(i, ColorOfId(ids[i]));
        }
    }

    std::optional<std::string> paletteId;
    if (std::string hash; StateSync::WorldStateFields::GetStringField(
            world->m_sections,
            attached ? StateSync::AttachedPaletteHashSection : StateSync::PaletteHashSection, hash))
        paletteId = hash;
    const int palette =
        world->Get<int32_t>(attached ? StateSync::WorldStateBlock::AttachedColorPalette
                                     : StateSync::WorldStateBlock::ColorPalette);
    if (palette != -1 && palette != m_renderSchemes->GetCurrentPaletteIDint())
        m_renderSchemes->SetCurrentPalette(palette);
    if (paletteId && !paletteId->empty() && *paletteId != m_renderSchemes->GetCurrentPaletteID())
    {
        if (m_renderSchemes->HasPalette(*paletteId))
        {
            m_renderSchemes->SetCurrentPalette(*paletteId);
        }
        else
        {
            Raster image;
            StateSync::WorldStateFields::GetRasterField(
                world->m_sections,
                attached ? StateSync::AttachedPaletteRasterSection
                         : StateSync::PaletteRasterSection,
                image);
            if (image.Valid())
                m_renderSchemes->AddPalette(*paletteId, image);
        }
    }
    if ((!paletteId || paletteId->empty()) && palette == -1 &&
        m_renderSchemes->GetCurrentPaletteIDint() != 1)
        m_renderSchemes->SetCurrentPalette(0);

    TransferFunction* transfer = m_renderSchemes->GetTransferFunction();
    StateSync::TransferFunctionColors colors;
    StateSync::TransferFunctionOpacity opacities;
    StateSync::WorldStateFields::GetVec4ListField(world->m_sections,
                                                  StateSync::TransferFunctionColorsSection, colors);
    StateSync::WorldStateFields::GetVec2ListField(
        world->m_sections, StateSync::TransferFunctionOpacitySection, opacities);
    transfer->SetPoints(colors, opacities);
}

void VoxelProject::SaveSettings()
{
    SaveShaderSettings();
    SaveCutPlanes();
    SaveCutPlanesColorList();
    ProjectServices* core = GetCore();
    StateSync::WorldState* world = core ? core->GetWorldState() : nullptr;
    if (world && world->Get<uint8_t>(StateSync::WorldStateBlock::MVDSource) == 1)
        SaveAnnotationMVDAxisIndex();
}

void VoxelProject::SaveCutPlanes()
{
    std::vector<glm::vec4> planes;
    for (const glm::vec4& plane : m_octree->GetCutPlaneList())
        if (plane != glm::vec4(0.0f))
            planes.push_back(plane);
    ProjectIO::DBAccessor store = m_project.GetDBAccessor();
    if (!VoxelProjectServices::WriteVec4List(store, "cutPlaneList", planes))
        VE_LOG_ERROR("The cut planes of %s could not be saved.", GetProjectName().c_str());
}

void VoxelProject::SaveCutPlanesColorList()
{
    CutPlaneManager* manager = GetCutPlaneManager();
    if (!manager)
        return;
    std::vector<glm::vec4> colours;
    for (int slot = 0; slot < OctreeDriver::k_maxCutPlanes; ++slot)
        colours.push_back(manager->GetColor(slot));
    ProjectIO::DBAccessor store = m_project.GetDBAccessor();
    if (!VoxelProjectServices::WriteVec4List(store, "cutPlanesColorList", colours))
        VE_LOG_ERROR("The cut-plane colours of %s could not be saved.", GetProjectName().c_str());
}

void VoxelProject::SaveAnnotationMVDAxisIndex()
{
    std::shared_ptr<MVD::Visualization>& view = m_multivariateData[MVD::DataSource_Stored];
    if (!view)
        return;
    ProjectIO::DBAccessor store = m_project.GetDBAccessor();
    if (!store.SetNamedValue<glm::ivec4>("mvdAxisIndex", view->GetAxisIndex()))
        VE_LOG_ERROR("The scatter-plot axes of %s could not be saved.", GetProjectName().c_str());
}
