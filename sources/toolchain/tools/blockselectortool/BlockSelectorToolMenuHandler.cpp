#include "toolchain/tools/blockselectortool/BlockSelectorToolMenuHandler.h"

#include "configsettings/ConfigManager.h"
#include "datalibraries/VolumeLibrary.h"
#include "foundation/voxels/autoannotation/blockselector/BlockSelector.h"
#include "foundation/voxels/autoannotation/voicetotext/CTScanOrganSegmenter.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "hud/HUD.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "projectfileio/Project.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "projects/voxelproject/maskexport/MaskOctreeRasterExtractor.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qegui/Slider.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qevr/IVR.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/blockselectortool/BlockSelectorToolLogic.h"
#include "toolchain/tools/blockselectortool/BlockSelectorToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"
#include "toolchain/tools/toolshared/ToolConstants.h"

#include <algorithm>
#include <cmath>
#include <memory>

bool BlockSelectorToolMenuHandler::s_inferencePending = false;

namespace
{
constexpr float kMinCellSize = 1.0f;
constexpr float kMaxCellSize = 200.0f;
constexpr const char* kCellSizeKey = "veFindCellSize";
constexpr int kModelCellFinding = 0;
constexpr int kModelCount = 2;

// The region of interest on the first selected block, the octree at full resolution and the
// mask nodes read again.
void ShowResultRegion(VoxelProject& project)
{
    std::shared_ptr<BlockSelector> selector = project.GetBlockSelector();
    ROIManager* roi = project.GetROIManager();
    ITransformation* placement = project.GetTransformation();
    const std::vector<uint64_t> blocks =
        selector ? selector->GetSelectedBlocks() : std::vector<uint64_t>();
    if (!roi || !placement || blocks.empty())
        return;
    const int level = selector->GetLevel();
    const int k = project.GetProjectFile().GetTreeK();
    glm::vec3 low, high;
    placement->GetBoundingBox(low, high);
    glm::vec3 extent = (high - low) * std::pow(0.5f, float(level));
    if (k == 4)
        extent.z = high.z - low.z;
    const glm::vec3 corner =
        low + glm::vec3(BlockSelector::BlockCoordinates(blocks.front(), k, level)) * extent;
    roi->SetRoiBB(corner, corner + extent, true);
    if (OctreeDriver* octree = project.GetOctree())
    {
        octree->SetResolutionMode(1);
        octree->UpdateFixedLevel(0, true);
        octree->ClearMaskNodes(false, false);
    }
    roi->SetAreMenusDirty({true, true});
}

// What a cell-finding run changes before the finder works: the back end, the region's
// flags and the renderer's mask display.
struct RunState
{
    int32_t backEnd = 0;
    bool drawn = false;
    int editMode = 0;
    bool resizing = false;
    bool locked = false;
    bool preview = false;
    bool editPending = false;
};

void PutBack(BlockSelectorToolServices& services, VoxelProject& project, const RunState& state)
{
    if (ROIManager* roi = project.GetROIManager())
    {
        roi->SetIsRoiDrawn(state.drawn);
        roi->SetMaskEditMode(state.editMode);
        roi->SetEnableResizingForMaskOctree(state.resizing);
        roi->SetLocked(state.locked);
        roi->SetAreMenusDirty({true, true});
    }
    if (std::shared_ptr<DenseVoxelRenderer> dvr = project.GetDVR().lock())
    {
        dvr->SetMaskPreviewEnabled(state.preview);
        dvr->SetMaskEditPending(state.editPending);
    }
    if (state.backEnd != 0)
        services.TrySetVRBackEnd(state.backEnd);
}

std::string Wrapped(const char* text)
{
    TextEngine& engine = TextEngine::Instance();
    return engine.GetWordWrappedString(text, 700, engine.GetFontStyle("Large"));
}

template <typename T> T* Find(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

void SetLabel(GuiElement* root, const char* name, const std::string& text)
{
    if (auto* label = Find<Label>(root, name))
        label->SetText(text, false);
}

void SetSlider(GuiElement* root, const char* name, float value)
{
    if (auto* slider = Find<Slider>(root, name))
        slider->SetValue(value);
}
} // namespace

BlockSelectorToolMenuHandler::BlockSelectorToolMenuHandler(Tool* tool)
    : ToolMenuHandler(tool), m_alive(std::make_shared<BlockSelectorToolMenuHandler*>(this))
{
}

BlockSelectorToolMenuHandler::~BlockSelectorToolMenuHandler()
{
    *m_alive = nullptr;
    // A countdown this hand started would otherwise block both hands' runs for good.
    if (m_countingDown)
        s_inferencePending = false;
}

BlockSelectorToolServices* BlockSelectorToolMenuHandler::Services() const
{
    return ToolServicesOf<BlockSelectorToolServices>(m_tool->GetHost());
}

BlockSelectorToolLogic* BlockSelectorToolMenuHandler::Logic() const
{
    return m_tool->Find<BlockSelectorToolLogic>();
}

void BlockSelectorToolMenuHandler::ShowHud(const std::string& text, int milliseconds) const
{
    BlockSelectorToolServices* services = Services();
    if (HUD* hud = services ? services->GetHUD() : nullptr)
        hud->ShowText(text, milliseconds);
}

std::string BlockSelectorToolMenuHandler::CellSizeText(float size)
{
    const int whole = std::isfinite(size) ? int(std::clamp(size, -1.0e9f, 1.0e9f)) : 0;
    return "    " + std::to_string(whole) + (size > 1.0f ? "\nvoxels" : "\nvoxel");
}

float BlockSelectorToolMenuHandler::ClampCellSize(float size)
{
    return std::isnan(size) ? kMaxCellSize : std::clamp(size, kMinCellSize, kMaxCellSize);
}

void BlockSelectorToolMenuHandler::StoreCellSize(float size)
{
    ConfigManager::SetFloatVariable(kCellSizeKey, size);
}

void BlockSelectorToolMenuHandler::SetCellSizeControls(float size, bool slider)
{
    SetLabel(m_menuRoot, "cell_size_value", CellSizeText(size));
    if (slider)
        SetSlider(m_menuRoot, "cell_size_slider", size);
}

GuiElement* BlockSelectorToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("BlockSelectorToolMenu.xml");
    if (auto* models = Find<RadioButton>(m_menuRoot, "ml_model_radio_button"))
        models->SetItems(glm::ivec2(2, 1), 0,
                         {"<b>veFind (Base):</b>\nUse it to annotate cell bodies",
                          "<b>TotalSegmentator:</b>\nSegment organs from CT scan data"},
                         GUILoader::Instance().GetColorVariable("AccentSolid"));
    m_segmentationRunning = false;
    BlockSelectorToolServices* services = Services();
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    if (project)
        RefreshResolutionControls(*project, m_menuRoot);
    m_mlModel = 0;
    RefreshControls(project, m_menuRoot);
    return m_menuRoot;
}

void BlockSelectorToolMenuHandler::RefreshControls(const VoxelProject* project, GuiElement* root)
{
    if (auto* channels = Find<RadioButton>(root, "inference_channels_radio_button"))
    {
        const int count = project ? std::max(1, project->GetChannelCount()) : 1;
        channels->SetItems(glm::ivec2(1, count), m_inferenceChannel, ChannelNames(count),
                           glm::vec4(-1.0f));
    }
    const float stored = ConfigManager::GetFloatVariable(kCellSizeKey);
    const float size = ClampCellSize(stored);
    // Written back (and saved) only when the clamp changed it: this runs every frame.
    if (!(size == stored))
        StoreCellSize(size);
    SetLabel(root, "cell_size_value", CellSizeText(size));
    SetSlider(root, "cell_size_slider", size);
    if (auto* box = Find<Button>(root, "show_size_checkbox"))
        if (BlockSelectorToolLogic* logic = Logic())
            box->SetChecked(logic->GetShowSize());
}

void BlockSelectorToolMenuHandler::RefreshResolutionControls(VoxelProject& project,
                                                             GuiElement* root)
{
    std::shared_ptr<BlockSelector> selector = project.GetBlockSelector();
    if (!selector || !root)
        return;
    const float shown = float(selector->GetLevel() + 1);
    SetLabel(root, "resolution_level_value", std::to_string(selector->GetLevel() + 1));
    if (auto* slider = Find<Slider>(root, "resolution_level_slider"))
    {
        slider->SetRange(1.0f, float(project.GetProjectFile().GetPyramidHeight() + 1));
        slider->SetValue(shown);
    }
}

void BlockSelectorToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& event)
{
    const std::string& action = event.action;
    if (action == "select_ml_model")
    {
        if (std::optional<int> model = ParseMenuIndex(event.argument, 0, kModelCount - 1))
            m_mlModel = *model;
        else
            VE_LOG_WARNING("Ignored model '%s'", event.argument.c_str());
        return;
    }
    // Every other action needs a project, whichever menu sent it.
    BlockSelectorToolServices* services = Services();
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    if (!project)
    {
        ShowHud(k_noProject, 2000);
        return;
    }
    std::shared_ptr<BlockSelector> selector = project->GetBlockSelector();
    if (action == "select_all" || action == "unselect_all")
    {
        if (selector)
            action == "select_all" ? selector->SelectAll() : selector->SelectNone();
    }
    else if (action == "set_cell_size" || action == "inc_cell_size" || action == "dec_cell_size")
    {
        float size = 0.0f;
        const float stored = ConfigManager::GetFloatVariable(kCellSizeKey);
        if (action == "set_cell_size")
            size = std::isnan(event.valueA) ? kMaxCellSize : event.valueA;
        else if (action == "inc_cell_size")
            size = std::min(stored + 1.0f, kMaxCellSize);
        else
            size = std::max(stored - 1.0f, kMinCellSize);
        StoreCellSize(size);
        // The slider that sent a set keeps its own position.
        SetCellSizeControls(size, action != "set_cell_size");
        if (selector)
            selector->SetMenuRefreshFlags(0x0101);
    }
    else if (action == "set_resolution_level")
    {
        if (!selector || !std::isfinite(event.valueA))
            return;
        const float level = std::clamp(event.valueA, -1.0e6f, 1.0e6f);
        selector->SetLevel(int(level) - 1);
        selector->SetMenuRefreshFlags(0x0101);
        SetLabel(m_menuRoot, "resolution_level_value", std::to_string(selector->GetLevel() + 1));
    }
    else if (action == "show_size")
    {
        if (BlockSelectorToolLogic* logic = Logic())
            logic->SetShowSize(event.checked);
    }
    else if (action == "select_inference_channel")
    {
        const int count = std::max(1, project->GetChannelCount());
        if (std::optional<int> channel = ParseMenuIndex(event.argument, 0, count - 1))
            m_inferenceChannel = *channel;
        else
            VE_LOG_WARNING("Ignored channel '%s'", event.argument.c_str());
    }
    else if (action == "do_inference")
    {
        if (s_inferencePending)
            return;
        Qe::VR::IVR* vr = m_tool->GetHost()->GetVR();
        if (vr && vr->GetEyeCount() == 2)
        {
            s_inferencePending = true;
            m_countingDown = true;
            m_inferenceCountdown = k_countdownSeconds;
        }
        else
            RunInference();
    }
}

void BlockSelectorToolMenuHandler::Update(float seconds)
{
    BlockSelectorToolServices* services = Services();
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    if (!project)
        return;
    // Only the menu the hand shows is touched: one it replaced is gone.
    GuiElement* shown = ShownMenuRoot(*this, services->GetMenuStateMachine(), m_tool->IsPrimary());
    if (std::shared_ptr<BlockSelector> selector = project->GetBlockSelector())
    {
        const std::pair<bool, bool> flags = selector->GetMenuRefreshFlags();
        const bool primary = m_tool->IsPrimary();
        if (primary ? flags.first : flags.second)
        {
            RefreshResolutionControls(*project, shown);
            const bool first = primary ? false : flags.first;
            const bool second = primary ? flags.second : false;
            selector->SetMenuRefreshFlags(uint16_t((first ? 0x01 : 0) | (second ? 0x0100 : 0)));
        }
    }
    RefreshControls(project, shown);
    if (m_inferenceCountdown > 0.0f)
    {
        m_inferenceCountdown -= seconds;
        if (m_inferenceCountdown > 0.0f)
            ShowHud(k_countdown, 100);
        else
        {
            m_inferenceCountdown = 0.0f;
            m_countingDown = false;
            s_inferencePending = false;
            RunInference();
        }
    }
}

void BlockSelectorToolMenuHandler::RunInference()
{
    BlockSelectorToolServices* services = Services();
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    if (!project)
        return;
    if (m_mlModel == kModelCellFinding)
    {
        std::shared_ptr<BlockSelector> selector = project->GetBlockSelector();
        if (!selector || !selector->HasSelection() || selector->GetSelectedBlocks().empty())
        {
            ShowHud(k_noSelection, 2000);
            return;
        }
        // What the run changes, put back when the finder fails.
        RunState before;
        before.backEnd = services->GetVRSelectorState();
        if (const ROIManager* roi = project->GetROIManager())
        {
            before.drawn = roi->GetIsRoiDrawn();
            before.editMode = roi->GetMaskEditMode();
            before.resizing = roi->GetEnableResizingForMaskOctree();
            before.locked = roi->GetLocked();
        }
        if (std::shared_ptr<DenseVoxelRenderer> dvr = project->GetDVR().lock())
        {
            before.preview = dvr->GetIsMaskPreviewEnabled();
            before.editPending = dvr->GetIsMaskEditPending();
        }
        services->TrySetVRBackEnd(0);
        // The result shows as the project's mask, in a locked region of interest.
        if (std::shared_ptr<DenseVoxelRenderer> dvr = project->GetDVR().lock())
            dvr->SetMaskPreviewEnabled(true);
        if (ROIManager* roi = project->GetROIManager())
        {
            roi->SetIsRoiDrawn(true);
            roi->SetMaskEditMode(0);
            roi->SetEnableResizingForMaskOctree(true);
            roi->SetLocked(true);
        }
        if (std::shared_ptr<DenseVoxelRenderer> dvr = project->GetDVR().lock())
            dvr->SetMaskEditPending(true);
        // The finder works on the main thread after this frame, once the back end is off.
        ToolchainHost* host = m_tool->GetHost();
        const int channel = m_inferenceChannel;
        TaskManager::GetInstance().AddMainThreadTask(
            [host, channel, before, project]
            {
                auto* own = ToolServicesOf<BlockSelectorToolServices>(host);
                VoxelProject* current = own ? own->GetCurrentProject() : nullptr;
                if (!current)
                    return;
                if (!own->RunCellFinding(*current, channel))
                {
                    if (current == project)
                        PutBack(*own, *current, before);
                    if (HUD* hud = own->GetHUD())
                        hud->ShowText(k_cellFindingFailed, 8000);
                    return;
                }
                ShowResultRegion(*current);
                if (MenuStateMachine* menus = own->GetMenuStateMachine())
                    if (Qe::EventManager* events = menus->GetEventManager())
                    {
                        Qe::BasicEvents::GUIAction shown;
                        shown.action = "show_mask_octree";
                        shown.checked = true;
                        shown.valueA = -999.9f;
                        events->Dispatch(shown, 1);
                    }
            });
        return;
    }
    if (m_segmentationRunning)
        return;
    const glm::mat4 affine = project->GetProjectFile().GetNIfTIAffine();
    bool known = false;
    for (int row = 0; row < 4; ++row)
        known = known || (std::isfinite(affine[0][row]) && affine[0][row] != 0.0f);
    if (!known)
    {
        ErrorMessage("%s", k_noMetadata);
        return;
    }
    m_segmentationRunning = true;
    ShowHud(Wrapped(k_segmentationStarted), 1000000);
    // The segmenter's working folder lies under the program data, wherever that is here.
    const std::filesystem::path results =
        Qe::FileSystem::GetAbsolutePath("totalSegmentatorResults", Qe::Location::ProgramData);
    Qe::FileSystem::Delete("totalSegmentatorResults", Qe::Location::ProgramData);
    if (!Qe::FileSystem::IsDirectory(results, Qe::Location::WorkingDir))
        Qe::FileSystem::MkDir(results);
    if (MaskOctreeRasterExtractor* extractor = services->GetMaskOctreeExtractor())
        extractor->ExportTiffFile(project->GetProjectFile(), results.string() + "/",
                                  {m_inferenceChannel}, false, glm::ivec3(0), glm::ivec3(0));
    const std::string path = project->GetProjectFile().GetPathToVegFile().string();
    // The main menu opens a project by its library name, not by its file: a project the
    // library does not hold cannot be opened again that way.
    VolumeLibrary* library = services->GetVolumeLibrary();
    const std::string entry = library ? library->GetEntryFromPath(path).name : std::string();
    if (entry.empty())
        VE_LOG_WARNING("Organ segmentation: %s is in no library entry; it is not opened again",
                       path.c_str());
    const glm::vec4 calibration = project->GetProjectFile().GetDCMBiasAndScale();
    if (MenuStateMachine* menus = services->GetMenuStateMachine())
        menus->CloseProject();
    ToolchainHost* host = m_tool->GetHost();
    std::weak_ptr<BlockSelectorToolMenuHandler*> alive = m_alive;
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [host, alive, path, entry, affine, calibration](TaskManager::Task::Completion& completion)
        {
            const bool ok =
                CTScanOrganSegmenter().CreateTotalSegmentatorMask(path, affine, calibration);
            completion = [host, alive, entry, ok]
            {
                const bool reopens = !entry.empty();
                auto* own = ToolServicesOf<BlockSelectorToolServices>(host);
                // A project that cannot be opened again by its name is not shown with masks:
                // the user is told where they are.
                const std::string result = ok ? k_segmentationDone : k_segmentationFailed;
                if (HUD* hud = own ? own->GetHUD() : nullptr)
                    hud->ShowText(
                        Wrapped((reopens ? result : result + " " + k_notReopened).c_str()), 8000);
                if (auto self = alive.lock(); self && *self)
                    (*self)->m_segmentationRunning = false;
                // The main menu opens the project again.
                if (MenuStateMachine* menus = own && reopens ? own->GetMenuStateMachine() : nullptr)
                    if (Qe::EventManager* events = menus->GetEventManager())
                    {
                        Qe::BasicEvents::GUIAction reopen;
                        reopen.action = "dense_voxel_action";
                        reopen.argument = entry;
                        events->Dispatch(reopen, 1);
                    }
            };
        }));
}
