// The Masks, Meshes and Proof tabs of the region-of-interest tool's panel.
#include "toolchain/tools/roitool/RoiToolMenuHandler.h"

#include "configsettings/ConfigManager.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/maskproofing/MaskProofLogger.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/projectblocks/ProjectBlocks.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "hud/HUD.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "projectfileio/ProjectIO.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "python/EmbeddedPython.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qegui/Slider.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/roitool/RoiToolLogic.h"
#include "toolchain/tools/roitool/RoiToolRules.h"
#include "toolchain/tools/roitool/RoiToolServices.h"
#include "virtualdisplay/VoicePrompt.h"

#include <cmath>
#include <filesystem>

namespace
{
constexpr int kLabelStyle = 4;
const char* const kAdditions = "<b><c#FFFFFF88>Total Additions: </c></b>";
const char* const kSessionTime = "<b><c#FFFFFF88>Session Time: </c></b>";
const char* const kMerges = "<b><c#FFFFFF88>Merge Count: </c></b>";
const char* const kDeletions = "<b><c#FFFFFF88>Deletions Count: </c></b>";
} // namespace

// One supervoxel run: prepared on the main thread, segmented on a worker, applied on the
// main thread. The worker reads nothing of the project; the completion finds the project's
// renderer through its weak handle, so a closed project is never touched.
struct RoiToolMenuHandler::SupervoxelRun
{
    Raster image;
    Raster candidates;
    glm::vec3 voxel{1.0f};
    float compactness = 0.0f;
    int count = 0;
    // Where the region lies in the mask volume, in its voxels.
    glm::ivec3 regionOffset{0};
    glm::ivec3 regionSize{0};
    std::weak_ptr<DenseVoxelRenderer> renderer;
    VoxelProject* project = nullptr;
    Raster labels;
};

bool RoiToolMenuHandler::IsFreshMask(ROIManager& roi)
{
    const int id = roi.GetMaskID();
    return roi.GetNextUnusedMaskID(RoiToolRules::PreviousMaskID(id)) == id;
}

void RoiToolMenuHandler::MaskEnding()
{
    m_isDirty = true;
    MarkOtherMenuDirty();
    if (RoiToolLogic* logic = Logic())
        logic->RefreshMaskStatistics(true, true);
}

bool RoiToolMenuHandler::OnMasksAction(const Qe::BasicEvents::GUIAction& action)
{
    const std::string& name = action.action;
    if (name == "mask_blank" || name == "erase_current" || name == "overwrite_existing_only")
    {
        ConfigManager::SetBoolVariable(name == "mask_blank"      ? "maskBlank"
                                       : name == "erase_current" ? "eraseCurrentMask"
                                                                 : "overwriteExistingMaskOnly",
                                       action.checked);
        return true;
    }
    if (name == "brush_option")
    {
        const std::optional<int> type = RoiToolRules::ParseInt(action.argument);
        if (!type || (*type != 0 && *type != 1))
        {
            VE_LOG_WARNING("The brush \"%s\" is ignored: 0 sphere, 1 cube",
                           action.argument.c_str());
            return false;
        }
        ConfigManager::SetIntVariable("ROIBrushType", *type);
        return false;
    }
    if (name == "trim_current_mask")
    {
        Confirm("This cannot be undone.", "Trim current mask?", "Trim",
                [this] { TrimCurrentMask(); });
        return false;
    }
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    if (!roi)
        return false;
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    RoiToolServices* services = Services();
    MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr;
    if (name == "view_mask_colors")
    {
        if (project->GetFrameCount() > 1 || !dvr)
            return false;
        dvr->SetShowMaskLayer(action.checked);
        if (client)
            client->UpdateShowHideMasks(4 + 8 * int(dvr->GetShowMaskedVoxels()) +
                                        16 * int(dvr->GetShowUnmaskedVoxels()) +
                                        32 * int(action.checked));
        return true;
    }
    if (name == "flat_brush")
    {
        if (dvr)
            dvr->SetFlatStroke(action.checked);
        roi->SetAreMenusDirty(true, true);
        return false;
    }
    if (name == "next_mask" || name == "previous_mask")
    {
        const int id = roi->GetMaskID();
        project->SetMaskID(uint16_t(name == "next_mask" ? RoiToolRules::NextMaskID(id)
                                                        : RoiToolRules::PreviousMaskID(id)),
                           false);
        roi->SetAreMenusDirty(true, true);
        return false;
    }
    if (name == "rename_mask")
    {
        if (IsFreshMask(*roi))
        {
            Message("Only existing masks can be renamed.\nApply this mask to some region before "
                    "renaming.",
                    3000);
            MaskEnding();
            return false;
        }
        VoicePrompt* prompt = services ? services->GetVoicePrompt() : nullptr;
        if (!prompt)
            return false;
        const uint16_t id = uint16_t(roi->GetMaskID());
        prompt->SetAcceptLabel("Save");
        prompt->SetCancelLabel("Cancel");
        prompt->SetTitle("Dictate new name:");
        prompt->SetMaxRecordingSeconds(2.0f);
        prompt->SetOnAccept([this, project, id] { RenameMask(project, id); });
        prompt->SetTranscriptionFilter(&RoiToolRules::StripFileNameCharacters);
        prompt->Show();
        return false;
    }
    if (name == "reset_mask_name")
    {
        if (IsFreshMask(*roi))
        {
            Message("Only existing mask names can be reset.", 3000);
            MaskEnding();
            return false;
        }
        const uint16_t id = uint16_t(roi->GetMaskID());
        Confirm("This cannot be undone.", "Reset current mask name?", "Reset",
                [this, id] { ResetMaskName(id); });
        return false;
    }
    if (name == "toggle_mask_visibility")
    {
        if (IsFreshMask(*roi))
        {
            Message("Only existing masks can be hidden.\nApply this mask to some region before "
                    "hiding.",
                    3000);
            MaskEnding();
            return false;
        }
        const int id = roi->GetMaskID();
        const uint32_t word = roi->GetMaskColorByID(id);
        const bool hidden = RoiToolRules::IsMaskHidden(word);
        const uint32_t next = RoiToolRules::ToggleMaskHidden(word);
        if (GuiElement* marker = Element<GuiElement>("current_mask_hidden"))
            marker->SetVisible(!hidden);
        if (dvr)
            dvr->SetMaskColor(uint16_t(id),
                              glm::ivec4(int(next & 0xffu), int((next >> 8) & 0xffu),
                                         int((next >> 16) & 0xffu), int((next >> 24) & 0xffu)));
        roi->SetMaskColorByID(int(next), id);
        if (client && client->IsActiveState())
            client->UpdateMaskTexelByID({{uint16_t(id), next}});
        MaskEnding();
        return false;
    }
    return false;
}

void RoiToolMenuHandler::TrimCurrentMask()
{
    VoxelProject* project = CurrentProject();
    if (OctreeDriver* octree = project ? project->GetOctree() : nullptr)
        octree->SetCullMask(true);
}

void RoiToolMenuHandler::ResetMaskName(uint16_t id)
{
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    if (!roi)
        return;
    ProjectIO::Project file = project->GetProjectFile();
    file.ResetMaskNames(file.GetCurrentExperiment(), {id});
    roi->UpdateExistingMaskName(id, std::to_string(id));
    m_isDirty = true;
    if (RoiToolLogic* logic = Logic())
        logic->RefreshMaskStatistics(true, true);
}

void RoiToolMenuHandler::RenameMask(VoxelProject* project, uint16_t id)
{
    RoiToolServices* services = Services();
    VoicePrompt* prompt = services ? services->GetVoicePrompt() : nullptr;
    // The rename works on the project that was current when it started, if still open.
    if (!prompt || !project ||
        (project != services->GetCurrentProject() && project != services->GetAttachedProject()))
        return;
    const std::string text = prompt->GetText();
    if (text.empty() || text == VoicePrompt::kEmptyText)
    {
        Message("An empty name is not taken.", 3000);
        return;
    }
    ProjectIO::Project file = project->GetProjectFile();
    file.RenameMask(file.GetCurrentExperiment(), text, id);
    if (ROIManager* roi = project->GetROIManager())
        roi->UpdateExistingMaskName(id, text);
    m_isDirty = true;
    if (RoiToolLogic* logic = Logic())
        logic->RefreshMaskStatistics(true, true);
}

void RoiToolMenuHandler::RebuildMasks()
{
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    if (roi)
    {
        std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
        if (auto* box = Element<Button>("flat_brush_checkbox"))
            box->SetChecked(dvr && dvr->GetFlatStroke());
        const std::pair<const char*, const char*> boxes[] = {
            {"mask_blank_checkbox", "maskBlank"},
            {"erase_current_checkbox", "eraseCurrentMask"},
            {"overwrite_existing_only_checkbox", "overwriteExistingMaskOnly"}};
        for (const auto& [element, setting] : boxes)
            if (auto* box = Element<Button>(element))
                box->SetChecked(ConfigManager::GetBoolVariable(setting));
        const bool hidden = RoiToolRules::IsMaskHidden(roi->GetMaskColorByID(roi->GetMaskID()));
        if (auto* box = Element<Button>("mask_visibility_checkbox"))
            box->SetChecked(!hidden);
        if (GuiElement* marker = Element<GuiElement>("current_mask_hidden"))
            marker->SetVisible(hidden);
    }
    const int brush = ConfigManager::GetIntVariable("ROIBrushType");
    if (auto* radio = Element<RadioButton>("radio_buttons_brush_options"))
        if (brush == 0 || brush == 1)
            radio->SetSelectedIndex(brush);
}

void RoiToolMenuHandler::UpdateMasks()
{
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    if (!roi)
        return;
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    if (auto* box = Element<Button>("view_mask_colors_checkbox"))
    {
        box->SetChecked(dvr && dvr->GetShowMaskLayer());
        box->SetEnabledAndLook(dvr && dvr->GetIsMaskPreviewEnabled());
    }
    const int id = roi->GetMaskID();
    const glm::ivec4 color = RoiToolRules::MaskColor(roi->GetMaskColorByID(id), id);
    if (GuiElement* swatch = Element<GuiElement>("current_mask_swatch"))
        swatch->GetRenderProxy().SetColor(glm::vec4(color) / 255.0f);
    if (auto* label = Element<Label>("current_mask_label"))
        if (label->GetText() != roi->GetMaskNameByID(id))
            label->SetText(roi->GetMaskNameByID(id), false);
}

bool RoiToolMenuHandler::OnMeshesAction(const Qe::BasicEvents::GUIAction& action)
{
    const std::string& name = action.action;
    VoxelProject* project = CurrentProject();
    MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    if (name == "positive_mask" || name == "simplify_mesh")
    {
        ConfigManager::SetBoolVariable(name == "positive_mask" ? "positiveMask" : "mcSimpl",
                                       action.checked);
        return true;
    }
    if (name == "separate_components")
    {
        ConfigManager::SetBoolVariable("mcConnectedComponents", action.checked);
        if (!action.checked || !meshes)
            return false;
        if (meshes->GetSegmentation())
        {
            meshes->SetSegmentation(false);
            m_isDirty = true;
        }
        return true;
    }
    if (name == "mc_sliders")
    {
        if (!std::isfinite(action.valueA))
            return false;
        const int height = project ? project->GetProjectFile().GetPyramidHeight() : 0;
        if (action.argument == "mc_smoothness")
        {
            const float s = RoiToolRules::Smoothness(action.valueA);
            // The setting is saved when the slider is let go, not on every step.
            if (!action.ongoing)
                ConfigManager::SetFloatVariable("mcSmoothness", s);
            if (auto* label = Element<Label>("smoothness_selection_label"))
                label->SetText(std::to_string(int(s)), kLabelStyle, true);
        }
        else if (action.argument == "mc_depth")
        {
            const float d = RoiToolRules::Depth(action.valueA);
            if (!action.ongoing)
                ConfigManager::SetFloatVariable("mcDepth", d);
            const int n = RoiToolRules::DepthLevels(height, d);
            if (auto* label = Element<Label>("depth_selection_label"))
                label->SetText(std::to_string(n), kLabelStyle, true);
            if (GuiElement* warning = Element<GuiElement>("precision_warning_text"))
                warning->SetVisible(n > 2);
        }
        return true;
    }
    if (name == "create_mesh")
    {
        Confirm("This might take a while.", "Create surfaces?", "Create",
                [this] { CreateSurfaces(); });
        return false;
    }
    if (name == "create_supervoxels")
    {
        Confirm("This will overwrite existing masks.", "Create supervoxels?", "Create",
                [this] { CreateSupervoxels(); });
        return false;
    }
    if (!meshes)
        return false;
    if (name == "MC_Chn")
    {
        const std::optional<int> channel = RoiToolRules::ParseInt(action.argument);
        if (!channel || *channel < 0 || *channel > 3 || *channel >= project->GetChannelCount())
        {
            VE_LOG_WARNING("The surface channel \"%s\" is ignored", action.argument.c_str());
            return false;
        }
        GuiElement* list = Element<GuiElement>("MC_CheckboxList");
        auto check = [list](int index, bool checked)
        {
            if (list)
                list->ApplyToChild(index,
                                   [checked](GuiElement* child)
                                   {
                                       if (auto* box = dynamic_cast<Button*>(child))
                                           box->SetChecked(checked);
                                   });
        };
        check(2 * meshes->GetChannel(), false);
        meshes->SetChannel(*channel);
        check(2 * *channel, true);
        return true;
    }
    if (name == "mc_segmentations")
    {
        meshes->SetSegmentation(action.checked);
        if (action.checked)
        {
            ConfigManager::SetBoolVariable("mcConnectedComponents", false);
            m_isDirty = true;
        }
        return true;
    }
    return false;
}

void RoiToolMenuHandler::CreateSurfaces()
{
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    if (!roi || !meshes)
        return;
    auto* smoothness = Element<Slider>("mc_smoothness_slider");
    auto* depth = Element<Slider>("mc_depth_slider");
    const float s = RoiToolRules::Smoothness(
        smoothness ? smoothness->GetValue() : ConfigManager::GetFloatVariable("mcSmoothness"));
    const float d =
        RoiToolRules::Depth(depth ? depth->GetValue() : ConfigManager::GetFloatVariable("mcDepth"));
    ConfigManager::SetFloatVariable("mcSmoothness", s);
    ConfigManager::SetFloatVariable("mcDepth", d);
    MarkOtherMenuDirty();
    if (!roi->IsRoiValid())
    {
        Print(LogLevel::Info, "[[[[[[[[[[[[[[Invalid ROI]]]]]]]]]]]]]]");
        return;
    }
    if (meshes->HasPendingTasks())
    {
        Print(LogLevel::Info, "[[[[[[[[[[[[[[Waiting on previous tasks.]]]]]]]]]]]]]]");
        return;
    }
    if (!roi->GetLocked())
        return;
    meshes->SetSmoothness(int(s));
    meshes->SetLevel(RoiToolRules::SurfaceDepth(project->GetProjectFile().GetPyramidHeight(), d));
    if (meshes->GetSegmentation())
    {
        project->CreateMeshByIntensity();
        meshes->SetIntensityMeshRequested(true);
    }
    else
        project->CreateMesh();
    RoiToolServices* services = Services();
    if (MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr)
        menus->SetAreHiddenToolsDirty(true);
    roi->SetLocked(true);
    if (!roi->GetShowRoi())
    {
        glm::vec3 min(0.0f);
        glm::vec3 max(0.0f);
        if (ITransformation* transformation = project->GetTransformation())
            transformation->GetBoundingBox(min, max);
        roi->SetRoiBB(min, max, true);
        roi->SetIsRoiDrawn(true);
        roi->SetPerformRoi(true);
    }
    RoiToolLogic::MarkSurfacesPending();
}

void RoiToolMenuHandler::CreateSupervoxels()
{
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    if (!roi || !dvr)
        return;
    if (m_supervoxelRun)
    {
        Message("Supervoxels are being made; please wait.", 3000);
        return;
    }
    // Decided here, on the main thread: a region that is not locked is not segmented.
    if (!roi->GetLocked())
        return;
    ProjectIO::Project file = project->GetProjectFile();
    const glm::vec3 voxel = file.GetVoxelSize();
    const glm::vec3 stack = project->GetStackSize();
    const glm::vec3 offset = (stack * 0.5f + roi->GetMin()) / voxel;
    const glm::vec3 size = glm::abs(offset - (stack * 0.5f + roi->GetMax()) / voxel);
    const glm::ivec3 block = file.GetBlockSize();
    const int height = file.GetPyramidHeight();
    // The coarsest level at which the region still spans a whole block: each level up
    // halves it, so the read stays about one block whatever the region's size.
    int up = 0;
    while (up < height &&
           glm::all(glm::greaterThanEqual(size / float(1 << (up + 1)), glm::vec3(block))))
        ++up;
    const float scale = float(1 << up);
    Raster image = GetCustomBlock(file, 0, height - up, offset / scale, size / scale, true);
    if (!image.Valid())
    {
        VE_LOG_WARNING("Supervoxels: the region could not be read.");
        return;
    }
    image = image.Resize(block, true);
    auto run = std::make_shared<SupervoxelRun>();
    run->image = image;
    run->voxel = voxel * scale;
    run->compactness = Element<Slider>("segmentCompactnessSlider")
                           ? Element<Slider>("segmentCompactnessSlider")->GetValue()
                           : 0.0f;
    run->count = Element<Slider>("segmentCountSlider")
                     ? int(Element<Slider>("segmentCountSlider")->GetValue())
                     : 0;
    run->renderer = dvr;
    run->project = project;
    const glm::ivec3 maskSize = dvr->GetMaskVolumeSize();
    const glm::vec3 toMask = glm::vec3(maskSize) / glm::max(stack / voxel, glm::vec3(1.0f));
    run->regionOffset = glm::ivec3(glm::floor(offset * toMask));
    run->regionSize = glm::max(glm::ivec3(glm::round(size * toMask)), glm::ivec3(1));
    if (GuiElement* icon = Element<GuiElement>("supervoxelLoadingIcon"))
        icon->SetVisible(true);
    MarkOtherMenuDirty();

    double lower = 0.0;
    double upper = 0.0;
    RenderSchemes* schemes = project->GetRenderSchemes();
    RenderSchemes::Render* render = schemes ? schemes->GetCurrentRender() : nullptr;
    const int channels = std::max(1, int(file.GetChannelCount()));
    if (auto* threshold = render ? render->FindVec2Slider("Threshold") : nullptr)
    {
        const uint64_t bytes = image.GetBytesPerVoxel() / uint64_t(channels);
        const double top = std::pow(2.0, 8.0 * double(bytes)) - 1.0;
        lower = double(threshold->GetNativeValue().x) * top;
        upper = double(threshold->GetNativeValue().y) * top;
    }
    size_t candidates = 0;
    run->candidates = RoiToolRules::SupervoxelCandidates(image, channels, lower, upper, candidates);
    if (candidates == 0)
    {
        FinishSupervoxels();
        RebuildMenu();
        MarkOtherMenuDirty();
        return;
    }
    m_supervoxelRun = run;
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [this, run](TaskManager::Task::Completion& completion)
        {
            run->labels = Dorvask::SLIC(run->image, run->candidates, run->voxel, run->compactness,
                                        run->count);
            completion = [this, run] { ApplySupervoxels(run); };
        }));
}

void RoiToolMenuHandler::FinishSupervoxels()
{
    m_supervoxelRun.reset();
    if (GuiElement* icon = Element<GuiElement>("supervoxelLoadingIcon"))
        icon->SetVisible(false);
}

void RoiToolMenuHandler::ApplySupervoxels(const std::shared_ptr<SupervoxelRun>& run)
{
    FinishSupervoxels();
    std::shared_ptr<DenseVoxelRenderer> dvr = run->renderer.lock();
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    // The project of the run must still be the current one, its region still locked.
    if (!dvr || project != run->project || !roi || !roi->GetLocked())
        return;
    const glm::ivec3 labelSize = run->labels.GetSize();
    if (!run->labels.Valid() || labelSize != run->image.GetSize())
    {
        VE_LOG_WARNING("Supervoxels were not made (%s); the masks are kept.",
                       run->labels.Valid() ? "the labels have the wrong size"
                                           : "the segmentation returned nothing");
        Message("Supervoxels could not be made; the masks are kept.", 3000);
        MarkOtherMenuDirty();
        return;
    }
    const glm::ivec3 maskSize = dvr->GetMaskVolumeSize();
    if (glm::any(glm::lessThanEqual(maskSize, glm::ivec3(0))))
    {
        VE_LOG_WARNING("Supervoxels were not made (no mask volume); the masks are kept.");
        MarkOtherMenuDirty();
        return;
    }
    Raster labels =
        run->labels.GetDataType() == Raster::R16 ? run->labels : run->labels.ConvertToR16Bit(0);
    dvr->UploadMaskVolume(false);
    if (std::shared_ptr<Raster> volume = dvr->GetMaskVolume())
        volume->PlaceResized(labels, run->regionOffset, run->regionSize);
    dvr->UploadMaskVolume(true);
    dvr->SetMaskEditPending(true);
    project->CreateHistogram();
    project->CalculateColoc();
    if (OctreeDriver* octree = project->GetOctree())
        octree->SetCountVolume(true);
    MarkOtherMenuDirty();
}

void RoiToolMenuHandler::RebuildMeshes()
{
    VoxelProject* project = CurrentProject();
    MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    const std::pair<const char*, const char*> boxes[] = {
        {"positive_mask_checkbox", "positiveMask"},
        {"components_checkbox", "mcConnectedComponents"},
        {"simpl_checkbox", "mcSimpl"}};
    for (const auto& [element, setting] : boxes)
        if (auto* box = Element<Button>(element))
            box->SetChecked(ConfigManager::GetBoolVariable(setting));
    if (auto* box = Element<Button>("seg_checkbox"))
        box->SetChecked(meshes && meshes->GetSegmentation());
    const float smoothness = ConfigManager::GetFloatVariable("mcSmoothness");
    if (auto* slider = Element<Slider>("mc_smoothness_slider"))
        slider->SetValue(smoothness);
    if (auto* label = Element<Label>("smoothness_selection_label"))
        label->SetText(std::to_string(int(smoothness)), kLabelStyle, true);
    const float depth = ConfigManager::GetFloatVariable("mcDepth");
    const int height = project ? project->GetProjectFile().GetPyramidHeight() : 0;
    const int n = RoiToolRules::DepthLevels(height, depth);
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    OctreeDriver* octree = project ? project->GetOctree() : nullptr;
    const bool levelFixed =
        octree && octree->GetIsLevelFixed() && dvr && dvr->GetIsMaskPreviewEnabled();
    if (auto* slider = Element<Slider>("mc_depth_slider"))
    {
        slider->SetValue(depth);
        slider->SetVisible(!levelFixed);
    }
    if (auto* label = Element<Label>("depth_selection_label"))
        label->SetText(std::to_string(n), kLabelStyle, true);
    if (GuiElement* warning = Element<GuiElement>("precision_warning_text"))
        warning->SetVisible(n > 2);
    GuiElement* list = Element<GuiElement>("MC_CheckboxList");
    GuiElement* segmentation = Element<GuiElement>("MC_Segmentation");
    const int channels = project ? project->GetChannelCount() : 0;
    if (segmentation)
        segmentation->SetEnabled(channels == 1);
    if (!project)
    {
        if (list)
            list->SetVisible(false);
        if (segmentation)
            segmentation->SetVisible(false);
        return;
    }
    if (channels > 1)
    {
        if (segmentation)
            segmentation->SetVisible(false);
        if (list)
        {
            list->SetVisible(true);
            const int chosen = meshes ? meshes->GetChannel() : 0;
            for (int i = 0; i < 8; ++i)
                list->ApplyToChild(i,
                                   [&](GuiElement* child)
                                   {
                                       child->SetVisible(i / 2 < channels);
                                       if (auto* box = dynamic_cast<Button*>(child);
                                           box && i % 2 == 0 && i / 2 < channels)
                                           box->SetChecked(i == 2 * chosen);
                                   });
        }
        return;
    }
    if (list)
        list->SetVisible(false);
    if (segmentation)
        segmentation->SetVisible(true);
}

void RoiToolMenuHandler::UpdateSegmentCount()
{
    VoxelProject* project = CurrentProject();
    MeshManager* meshes = project ? project->GetMeshManager() : nullptr;
    OctreeDriver* octree = project ? project->GetOctree() : nullptr;
    if (!meshes || !octree)
        return;
    auto* label = Element<Label>("mc_seg_count_label");
    if (!m_segmentCountShown && meshes->GetSegmentation() && meshes->HasPendingTasks())
    {
        if (label)
            label->SetText(std::to_string(octree->GetIntensityList().size()) +
                               " meshes will be created.",
                           false);
        m_segmentCountShown = true;
    }
    else if (m_segmentCountShown && !meshes->HasPendingTasks())
    {
        if (label)
            label->SetText("", false);
        m_segmentCountShown = false;
    }
}

std::string RoiToolMenuHandler::MaskFilePath(VoxelProject& project)
{
    OctreeDriver* octree = project.GetOctree();
    return octree ? octree->GetMaskOctreePath() : std::string();
}

void RoiToolMenuHandler::SetLoggingButtons(bool active)
{
    if (auto* start = Element<Button>("start_logging_button"))
    {
        start->SetEnabledAndLook(!active);
        ColorElement(start, active ? "InactiveButton" : "AccentDark");
    }
    if (auto* stop = Element<Button>("stop_logging_button"))
    {
        stop->SetEnabledAndLook(active);
        ColorElement(stop, active ? "AccentDark" : "InactiveButton");
    }
}

void RoiToolMenuHandler::OnProofAction(const Qe::BasicEvents::GUIAction& action)
{
    VoxelProject* project = CurrentProject();
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    std::shared_ptr<MaskProofLogger> logger = dvr ? dvr->GetMaskProofLogger() : nullptr;
    const bool start = action.action == "start_logging";
    if (!start && action.action != "stop_logging")
        return;
    if (!project)
    {
        if (start)
            Message("No project open. Aborting.", 2000);
        return;
    }
    if (!logger)
        return;
    OctreeDriver* octree = project->GetOctree();
    const std::string maskFile = MaskFilePath(*project);
    std::error_code error;
    const uint16_t count =
        octree && !maskFile.empty() && std::filesystem::is_regular_file(maskFile, error)
            ? octree->GetMaskIDCount()
            : 0;
    auto* additions = Element<Label>("total_additions_label");
    if (start)
    {
        const std::string name =
            "MaskProofing_" + project->GetProjectName() + "_" + Qe::FileSystem::GenDateTimeSecStr();
        if (logger->BeginSession(name, count))
            Message("Proofing session started.", 2000);
        if (additions)
            additions->SetText(kAdditions, false);
    }
    else
    {
        if (logger->EndSession(count))
            Message("Proofing session finished.", 2000);
        if (additions)
            additions->SetText(kAdditions + std::to_string(logger->GetAdditionCount()), false);
    }
    // The buttons show what the logger says, also when it refused.
    SetLoggingButtons(logger->IsSessionRunning());
}

void RoiToolMenuHandler::UpdateProof()
{
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    std::shared_ptr<MaskProofLogger> logger = dvr ? dvr->GetMaskProofLogger() : nullptr;
    if (!logger || !logger->IsSessionRunning())
        return;
    auto set = [this](const char* name, const std::string& text)
    {
        if (auto* label = Element<Label>(name))
            if (label->GetText() != text)
                label->SetText(text, false);
    };
    set("session_time_label",
        kSessionTime + RoiToolRules::SessionTimeText(logger->GetSessionSeconds()));
    set("merge_count_label", kMerges + std::to_string(logger->GetMergeCount()));
    set("deletion_count_label", kDeletions + std::to_string(logger->GetDeleteCount()));
}
