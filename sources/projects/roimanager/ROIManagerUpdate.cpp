// The per-frame step: background completions, drawing the box, sharing it and following
// the shared session state.
#include "projects/roimanager/ROIManager.h"
#include "projects/roimanager/RoiBoxDetail.h"

#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projects/ProjectServices.h"
#include "projects/detail/WorldStateKeyFrame.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "taskmanager/TaskManager.h"

#include <cstring>

namespace
{
const glm::ivec4 kBoxColour(10, 160, 10, 255);
const glm::ivec4 kHandleColour(158, 43, 17, 255);
const glm::ivec4 kHighlightColour(25, 235, 15, 255);

bool IsAllZero(const std::pair<glm::vec3, glm::vec3>& box)
{
    return box.first == glm::vec3(0.0f) && box.second == glm::vec3(0.0f);
}
} // namespace

void ROIManager::Update(GeometryRenderer* renderer, BaseProject* base)
{
    m_taskManager->RunMainThreadTasks();
    VoxelProject* project = BaseProject::ToVoxelProject(base);
    KeyFrameManager* keyFrames = m_core ? m_core->GetKeyFrameManager() : nullptr;
    const bool capturing = keyFrames && keyFrames->GetIsCapturing();
    if (m_showRoi && !capturing && m_drawBoundingBox)
        DrawBox(renderer);
    else
    {
        m_corners.clear();
        m_edges.clear();
        m_highlightedCorner[0] = m_highlightedCorner[1] = -1;
        m_highlightedEdge[0] = m_highlightedEdge[1] = -1;
    }
    if (m_performRoi)
        ShareBox(project, base);
    else
        FollowSharedState(project);
    if (m_showRoi && project)
    {
        if (OctreeDriver* octree = project->GetOctree())
            octree->SetRoi(m_min, m_max);
        std::shared_ptr<DenseVoxelRenderer> dvr = project->GetDVR().lock();
        if (dvr && project->GetTransformation())
        {
            glm::vec3 lo, hi;
            project->GetTransformation()->GetBoundingBox(lo, hi);
            const glm::vec3 extent = hi - lo;
            if (glm::all(glm::notEqual(extent, glm::vec3(0.0f))))
                dvr->SetRoiTransform((m_min - lo) / extent, (m_max - lo) / extent, false);
        }
    }
}

void ROIManager::DrawBox(GeometryRenderer* renderer)
{
    m_corners.clear();
    m_edges.clear();
    for (int i = 0; i < 8; ++i)
        m_corners.push_back(RoiBox::Corner(m_min, m_max, i));
    for (const auto& edge : RoiBox::kEdges)
        m_edges.emplace_back(m_corners[size_t(edge[0])], m_corners[size_t(edge[1])]);
    if (!renderer)
        return;
    // Drawn in the project's data space: nothing of it is shared as world geometry.
    UserGeometrySync unshared;
    renderer->DrawBox(unshared, m_min, m_max, glm::mat4(1.0f), -1.0f, 0.002f, &kBoxColour);
    if (m_locked && !m_enableResizingForMaskOctree)
        return;
    const auto marker = [&](const glm::vec3& position, int index, const int32_t* highlights)
    {
        const bool lit = index == highlights[0] || index == highlights[1];
        renderer->AddVertex(position, lit ? 0.0075f : 0.005f,
                            lit ? kHighlightColour : kHandleColour);
    };
    for (int i = 0; i < 8; ++i)
        marker(m_corners[size_t(i)], i, m_highlightedCorner);
    for (int i = 0; i < 12; ++i)
        marker((m_edges[size_t(i)].first + m_edges[size_t(i)].second) * 0.5f, i, m_highlightedEdge);
    renderer->EmitSWCSpheres();
}

void ROIManager::ShareBox(VoxelProject* project, BaseProject* updated)
{
    if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
    {
        client->UpdateROI({m_min, m_max}, true, false);
        RenderSchemes* schemes = project ? project->GetRenderSchemes() : nullptr;
        if (RenderSchemes::Render* render = schemes ? schemes->GetCurrentRender() : nullptr)
        {
            if (updated && updated->GetIsAttached())
                client->UpdateAttachedShaderVariant(render->GetActiveVariant());
            else
                client->UpdateShaderVariant(render->GetActiveVariant());
        }
    }
    ApplyBoxToMeshes(project);
    m_performRoi = false;
    UpdateKeyFrame();
}

void ROIManager::UpdateKeyFrame()
{
    RefreshWorldStateKeyFrame(m_core ? m_core->GetKeyFrameManager() : nullptr, true);
}

void ROIManager::FollowSharedState(VoxelProject* project)
{
    StateSync::WorldState* world = m_core ? m_core->GetWorldState() : nullptr;
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    NarrationPlayer* narration = m_core ? m_core->GetNarrationPlayer() : nullptr;
    const bool following =
        (client && client->GetState() == 2) ||
        (narration && (narration->GetState() == 2 || narration->GetState() == 3));
    if (!world || !world->m_changed || !following)
        return;
    std::shared_ptr<DenseVoxelRenderer> dvr =
        project ? project->GetDVR().lock() : std::shared_ptr<DenseVoxelRenderer>();
    OctreeDriver* octree = project ? project->GetOctree() : nullptr;

    // Which voxels show: masked, unmasked, the mask layer.
    if (dvr)
    {
        int showing = world->Get<int32_t>(StateSync::WorldStateBlock::IsShowingMasks);
        bool masked = true, unmasked = true, layer = true;
        if (showing < 0)
            showing = 1;
        switch (showing)
        {
        case 0:
            masked = false;
            layer = false;
            break;
        case 1:
            break;
        case 2:
            unmasked = false;
            break;
        case 3:
            unmasked = false;
            layer = false;
            break;
        default:
            masked = (showing >> 3) & 1;
            unmasked = (showing >> 4) & 1;
            layer = (showing >> 5) & 1;
        }
        dvr->SetShowMaskedVoxels(masked);
        dvr->SetShowUnmaskedVoxels(unmasked);
        dvr->SetShowMaskLayer(layer);
    }

    StateSync::MaskStrokes strokes;
    StateSync::WorldStateFields::GetMaskListField(world->m_sections, StateSync::MaskStrokesSection,
                                                  strokes);
    if (!strokes.empty() && dvr)
    {
        if (octree && !octree->GetIgnoreMaskOctree())
            dvr->UploadMaskVolume(false);
        if (octree)
            octree->SetIgnoreMaskOctree(true);
        for (const MaskStroke& stroke : strokes)
            dvr->QueueStroke(stroke);
        StateSync::WorldStateFields::SetMaskListField(world->m_sections,
                                                      StateSync::MaskStrokesSection, {});
    }

    StateSync::MaskTexels texels;
    StateSync::WorldStateFields::GetMaskTexelField(world->m_sections,
                                                   StateSync::MaskIdTexelPairsSection, texels);
    if (!texels.empty())
    {
        const auto [id, colour] = texels.front();
        if (id != 0)
        {
            if (dvr)
                dvr->SetMaskColor(id, glm::ivec4(colour & 0xFFu, (colour >> 8) & 0xFFu,
                                                 (colour >> 16) & 0xFFu, (colour >> 24) & 0xFFu));
            if (id < m_maskColors.size())
                m_maskColors[id] = colour;
            StateSync::WorldStateFields::SetMaskTexelField(world->m_sections,
                                                           StateSync::MaskIdTexelPairsSection, {});
        }
    }

    const std::pair<glm::vec3, glm::vec3> shared(
        world->Get<glm::vec3>(StateSync::WorldStateBlock::ROI),
        world->Get<glm::vec3>(StateSync::WorldStateBlock::ROI + 12));
    const bool sharedLocked = world->Get<bool>(StateSync::WorldStateBlock::RoiLocked);
    const bool sharedEmpty = IsAllZero(shared);
    if (shared.first != m_min || shared.second != m_max)
    {
        if (!m_locked || sharedLocked)
            SetRoiBB(shared.first, shared.second, !sharedEmpty);
        else
        {
            SelectRoiByID(0);
            if (dvr)
                dvr->ClearStrokeQueue();
            SetRoiBB(shared.first, shared.second, false);
        }
        ApplyBoxToMeshes(project);
    }
    else
        m_locked = sharedLocked;
    m_isRoiDrawn = !sharedEmpty;
    m_is2DSegmentationMode = false;
    if (VoxelProject* current = CurrentProject())
        if (std::shared_ptr<DenseVoxelRenderer> currentDvr = current->GetDVR().lock())
            currentDvr->SetMaskPreviewEnabled(!sharedEmpty);
    if (m_selectedRoiId != 0 && sharedEmpty)
        SelectRoiByID(0);
    m_showRoi = glm::any(glm::notEqual(m_max, m_min));
}
