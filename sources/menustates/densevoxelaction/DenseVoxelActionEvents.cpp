#include "menustates/densevoxelaction/DenseVoxelActionMenuState.h"

#include "configsettings/ConfigManager.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/renderschemes/RenderSchemesServices.h"
#include "logging/Print.h"
#include "menustates/ChannelToggleList.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/WorldStateKeyFrame.h"
#include "menustates/colorswitch/ColorSwitchMenuState.h"
#include "menustates/densevoxelaction/detail/VolumeMenuHelpers.h"
#include "menustates/help/HelpMenuState.h"
#include "menustates/transferfunction/TransferFunctionMenuState.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "projects/ProjectServices.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Slider.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/RenderProxy.h"
#include "virtualdisplay/Tablet.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <charconv>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <json/json.h>
#include <optional>

namespace
{
using GUIAction = Qe::BasicEvents::GUIAction;
using VolumeMenu::ChannelBoxName;

// A whole decimal number and nothing else, inside [low, high].
std::optional<int> WholeNumber(const std::string& text, int low, int high)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || rest != end || value < low || value > high)
        return std::nullopt;
    return value;
}

int NarrationState(ProjectServices* core)
{
    NarrationPlayer* narration = core ? core->GetNarrationPlayer() : nullptr;
    return narration ? narration->GetState() : 0;
}

void CheckNamed(GuiElement* root, const std::string& name, bool checked)
{
    if (auto* box = dynamic_cast<Button*>(root ? root->FindChild(name) : nullptr))
        box->SetChecked(checked);
}

} // namespace

void DenseVoxelActionMenuState::RegisterHandlers()
{
    m_eventHandlers.clear();
    auto add = [this](const char* name, Handler handler)
    { m_eventHandlers.emplace(name, std::move(handler)); };
    auto renderer = [this]() { return m_project->GetDVR().lock(); };

    add("show_mask_octree", [this](GUIAction& e) { OnShowMaskOctree(e); });
    add("show_mask_colors",
        [this, renderer](GUIAction& e)
        {
            if (auto dvr = renderer())
                dvr->SetShowMaskLayer(e.checked);
            ShareMaskVisibility();
        });
    add("show_masked_voxels",
        [this, renderer](GUIAction& e)
        {
            if (auto dvr = renderer())
                dvr->SetShowMaskedVoxels(e.checked);
            ShareMaskVisibility();
        });
    add("show_invisibly_masked_voxels",
        [renderer](GUIAction& e)
        {
            if (auto dvr = renderer())
                dvr->SetShowInvisiblyMaskedVoxels(e.checked);
        });
    add("show_unmasked_voxels",
        [this, renderer](GUIAction& e)
        {
            if (auto dvr = renderer())
                dvr->SetShowUnmaskedVoxels(e.checked);
            ShareMaskVisibility();
        });
    add("thresholded_masks",
        [](GUIAction& e) { ConfigManager::SetBoolVariable("showThresholdedMasks", e.checked); });
    add("volaction_close", [this](GUIAction&) { OnClose(); });
    add("palette", [this](GUIAction& e) { OnPalette(e); });
    add("volaction_loop",
        [this](GUIAction&)
        {
            m_project->ToggleLoop();
            UpdateMovieControls();
        });
    add("use_alt_frame",
        [this](GUIAction&)
        {
            auto* frame = dynamic_cast<Slider*>(m_frameSlider);
            auto* alt = dynamic_cast<Slider*>(m_altFrameSlider);
            if (!frame || !alt)
                return;
            const int a = int(frame->GetValue());
            const int b = int(alt->GetValue());
            FrameChange(a != b);
            m_project->SetAltFrameId(a);
            m_project->LoadFrame(b, true);
            m_project->UpdateKeyFrameTime();
            UpdateMovieControls();
        });
    add("mm_help", [this](GUIAction&) { m_machine->PushState<HelpMenuState>(); });
    add("volaction_play_movie",
        [this](GUIAction&)
        {
            const bool playing = m_project->GetPlayState();
            if (!playing)
                FrameChange(true);
            m_project->SetPlayState(!playing, true);
            m_needsRebuild = true;
        });
    add("volaction_previous_frame",
        [this](GUIAction&)
        {
            FrameChange(true);
            m_project->LoadPreviousFrame();
            m_needsRebuild = true;
        });
    add("volaction_next_frame",
        [this](GUIAction&)
        {
            FrameChange(true);
            m_project->LoadNextFrame();
            m_needsRebuild = true;
        });
    add("frameHzSlider",
        [this](GUIAction& e)
        {
            const int end = m_project->GetFrameHzIndexEnd();
            if (end <= 0 || !std::isfinite(e.valueA))
                return;
            const int i = int(e.valueA) % end;
            if (i < 0 || i == m_project->GetFrameHzIndex())
                return;
            m_project->SetFrameHzIndex(i, true);
            UpdateMovieControls();
        });
    add("show_time_series_settings", [this](GUIAction&) { m_showTimeSeriesSettings = true; });
    add("show_segmentation_settings", [this](GUIAction&) { m_showTimeSeriesSettings = false; });
    add("volaction_colorSwitch",
        [this](GUIAction&) { m_machine->PushState<ColorSwitchMenuState>(); });
    add("volaction_transferFunction", [this](GUIAction&) { OnTransferFunction(); });
    add("slider_action_frame",
        [this](GUIAction& e)
        {
            if (!std::isfinite(e.valueA))
                return;
            const int frame = int(e.valueA);
            if (!e.ongoing)
            {
                FrameChange(frame != m_project->GetCurrentFrameId());
                m_project->LoadFrame(frame, true);
                m_project->UpdateKeyFrameTime();
                UpdateMovieControls();
            }
            SetFrameLabel(frame, false);
            m_isDraggingFrameSlider = e.ongoing;
        });
    add("slider_action_alt_frame",
        [this](GUIAction& e)
        {
            if (!std::isfinite(e.valueA))
                return;
            m_project->SetAltFrameId(int(e.valueA));
            SetAltFrameLabel(int(e.valueA), false);
        });
    add("volaction_regen_content", [this](GUIAction&) { m_needsRebuild = true; });
    add("close_menu",
        [this](GUIAction&)
        {
            if (VirtualDisplay* display = m_machine->GetVirtualDisplay())
                display->SetViewVisible(0, false);
        });
    add("volaction_save", [this](GUIAction&) { OnSave(); });
    add("volaction_show_tablet", [this](GUIAction& e) { OnShowTablet(e); });
    add("channel_select", [this](GUIAction& e) { OnChannelSelect(e); });
    add("checkbox_channel_select", [this](GUIAction& e) { OnChannelCheckBox(e); });
    add("slider_action", [this](GUIAction& e) { OnSlider(e); });
    add("wrist_slider_action", [this](GUIAction& e) { OnWristSlider(e); });
    add("double_slider_action", [this](GUIAction& e) { OnDoubleSlider(e); });
    add("wrist_selection_action",
        [this](GUIAction&)
        {
            // BoundProject has already rebound the menu to the current project.
            const float last = float(m_project->GetFrameCount() - 1);
            if (auto* slider = dynamic_cast<Slider*>(m_frameSlider))
                slider->SetRange(0.0f, last);
            if (auto* slider = dynamic_cast<Slider*>(m_altFrameSlider))
                slider->SetRange(0.0f, last);
            m_needsRebuild = true;
        });
    add("checkbox_action", [this](GUIAction& e) { OnRenderMode(e); });
    add("increase_increment", [this](GUIAction& e) { OnStep(e, 0); });
    add("increase_min_increment", [this](GUIAction& e) { OnStep(e, 1); });
    add("increase_max_increment", [this](GUIAction& e) { OnStep(e, 2); });
    add("decrease_increment", [this](GUIAction& e) { OnStep(e, 3); });
    add("decrease_min_increment", [this](GUIAction& e) { OnStep(e, 4); });
    add("decrease_max_increment", [this](GUIAction& e) { OnStep(e, 5); });
    add("update_shader_settings", [this](GUIAction&) { m_needsRebuild = true; });
    add("shader_preset",
        [this](GUIAction& e)
        {
            const std::optional<int> n = WholeNumber(e.argument, 1, 3);
            if (!n)
            {
                VE_LOG_WARNING("Shader preset \"%s\" ignored: the presets are 1 to 3",
                               e.argument.c_str());
                return;
            }
            m_project->SetShaderPreset(*n - 1);
            m_project->CreateHistogram();
            m_project->CalculateColoc();
            m_needsRebuild = true;
        });
    add("auto_window",
        [this](GUIAction&)
        {
            if (VoxelProject* project = GetCurrentProject())
                project->AutoWindow();
        });
    add("auto_threshold", [this](GUIAction&) { OnAutoThreshold(); });
    add("first_project_settings", [this](GUIAction& e) { OnProjectSettings(false, e); });
    add("second_project_settings", [this](GUIAction& e) { OnProjectSettings(true, e); });
}

// The common steps.

void DenseVoxelActionMenuState::MarkUnsaved()
{
    if (GuiElement* icon = Find("Save icon"))
        icon->GetRenderProxy().SetColor(GUILoader::Instance().GetColorVariable("White"));
}

void DenseVoxelActionMenuState::ShareRenderSettings()
{
    RenderSchemes::Render* render = ProjectRender();
    ProjectServices* core = GetCore();
    MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr;
    if (!render || !client || NarrationState(core) == 2)
        return;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    const std::string text = Json::writeString(writer, render->Serialize());
    if (m_project->GetIsAttached())
        client->UpdateAttachedShaderUniforms(text);
    else
        client->UpdateShaderUniforms(text);
}

void DenseVoxelActionMenuState::RefreshStatistics()
{
    if (VoxelProject* project = GetCurrentProject())
    {
        project->UpdateHistogram();
        project->CalculateColoc();
    }
}

void DenseVoxelActionMenuState::SharePalette(const std::string& id)
{
    ProjectServices* core = GetCore();
    MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr;
    VoxelProject* current = GetCurrentProject();
    RenderSchemes* schemes = current ? current->GetRenderSchemes() : nullptr;
    if (!client || !schemes)
        return;
    if (m_project->GetIsAttached())
    {
        client->UpdateNewAttachedColorPalette(id);
        client->UpdateAttachedRasterPalette(schemes->GetRaster());
    }
    else
    {
        client->UpdateNewColorPalette(id);
        client->UpdateRasterPalette(schemes->GetRaster());
    }
}

void DenseVoxelActionMenuState::ShareMaskVisibility()
{
    ProjectServices* core = GetCore();
    MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr;
    const std::shared_ptr<DenseVoxelRenderer> dvr = m_project->GetDVR().lock();
    if (!client || !dvr)
        return;
    int shown = 4;
    if (dvr->GetShowMaskedVoxels())
        shown |= 8;
    if (dvr->GetShowUnmaskedVoxels())
        shown |= 16;
    if (dvr->GetShowMaskLayer())
        shown |= 32;
    client->UpdateShowHideMasks(shown);
}

void DenseVoxelActionMenuState::KeyFrame()
{
    if (ProjectServices* core = GetCore())
        UpdateWorldStateKeyFrame(core->GetKeyFrameManager());
}

void DenseVoxelActionMenuState::FrameChange(bool changed)
{
    if (OctreeDriver* octree = m_project->GetOctree())
    {
        octree->ClearOutdatedMaskRasters();
        octree->SaveUpdatedMaskBlocks(changed);
    }
}

// The handlers.

void DenseVoxelActionMenuState::OnShowMaskOctree(const GUIAction& event)
{
    if (event.valueA < k_mirrorValue && m_root)
        CheckNamed(m_root, "MaskOctreePreviewCheckbox", event.checked);
    else if (OctreeDriver* octree = m_project->GetOctree())
        octree->ToggleMaskPreviewMode(event.checked);
    m_needsRebuild = true;
}

void DenseVoxelActionMenuState::OnClose()
{
    ProjectServices* core = GetCore();
    if (!core)
        return;
    if (NarrationPlayer* narration = core->GetNarrationPlayer())
        if (narration->GetState() == 2 || narration->GetState() == 3)
            narration->StopPlaying();
    if (PresentationManager* presentations = core->GetPresentationManager())
        if (presentations->GetState() == 1)
            presentations->StopPlaying(false);
    if (MultiplayerClient* client = core->GetMultiplayerClient(); client && client->IsActiveState())
    {
        client->UpdateOpenedProject("\n");
        client->UpdateAttachedProject("\n");
        client->UpdateShaderUniforms("");
        client->UpdateAttachedShaderUniforms("");
        client->UpdateShaderVariant(-1);
        client->UpdateAttachedShaderVariant(-1);
        client->UpdateColorMatrix(glm::ivec4(-1));
        client->UpdateAttachedColorMatrix(glm::ivec4(-1));
        client->UpdateColorPalette(-1);
        client->UpdateNewColorPalette("");
        client->UpdateAttachedColorPalette(-1);
        client->UpdateNewAttachedColorPalette("");
        // In a session the shared state closes the project.
        if (client->GetState() != MultiplayerClient::Recording)
            return;
    }
    m_project->SetPlayState(false, true);
    // Down to the project viewer (or the default state) whatever lies between: a menu
    // pushed straight over the base must not pop the base itself.
    m_machine->PopToBaseState();
}

void DenseVoxelActionMenuState::OnPalette(const GUIAction& event)
{
    if (GuiElement* list = Find("LUTList"))
        list->ForEachChild(
            [&](GuiElement* child)
            {
                if (auto* button = dynamic_cast<Button*>(child))
                    button->SetChecked(child->GetName() == event.argument);
            });
    if (!event.checked)
        return;
    CheckNamed(m_root, "TFCheckBox", false);
    if (RenderSchemes* schemes = m_project->GetRenderSchemes())
        schemes->SetCurrentPalette(event.argument);
    SharePalette(event.argument);
    KeyFrame();
}

void DenseVoxelActionMenuState::OnTransferFunction()
{
    if (RenderSchemes* schemes = m_project->GetRenderSchemes())
        schemes->SetCurrentPalette(std::string(RenderSchemes::k_transferFunctionPaletteID));
    CheckNamed(m_root, "TFCheckBox", true);
    if (GuiElement* list = Find("LUTList"))
        list->ForEachChild(
            [](GuiElement* child)
            {
                if (auto* button = dynamic_cast<Button*>(child))
                    button->SetChecked(false);
            });
    SharePalette(RenderSchemes::k_transferFunctionPaletteID);
    m_machine->PushState<TransferFunctionMenuState>();
}

void DenseVoxelActionMenuState::OnRenderMode(const GUIAction& event)
{
    ProjectServices* core = GetCore();
    if (NarrationState(core) == 2)
        return;
    RenderSchemes* schemes = m_project->GetRenderSchemes();
    RenderSchemes::Render* render = schemes ? schemes->GetCurrentRender() : nullptr;
    if (!render)
        return;
    MarkUnsaved();
    const bool roi = render->IsOptionEnabled("ROI");
    const bool cut = render->IsOptionEnabled("CUT_PLANE");
    const std::string& option = event.argument;
    if (option == "SURFACE")
        schemes->ActivateRender(event.checked ? 1 : 0, false);
    else if (option == "AVERAGE")
    {
        schemes->ActivateRender(0, false);
        if (RenderSchemes::Render* r = schemes->GetCurrentRender())
        {
            r->EnableOption("EMISSION", false, true);
            r->EnableOption("MAXPROJECTION", false, true);
        }
    }
    else
    {
        if (option != "COLORMAP" && option != "ZMAP")
            schemes->ActivateRender(0, false);
        if (RenderSchemes::Render* r = schemes->GetCurrentRender())
            r->EnableOption(option, event.checked, true);
    }
    RenderSchemes::Render* now = schemes->GetCurrentRender();
    if (!now)
        return;
    now->EnableOption("ROI", roi, false);
    now->EnableOption("CUT_PLANE", cut, false);
    if (MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr)
    {
        if (m_project->GetIsAttached())
        {
            client->UpdateAttachedShaderVariant(now->GetActiveVariant());
            client->UpdateAttachedShaderRenderID(schemes->GetCurrentRenderID());
        }
        else
        {
            client->UpdateShaderVariant(now->GetActiveVariant());
            client->UpdateShaderRenderID(schemes->GetCurrentRenderID());
        }
    }
    m_needsRebuild = true;
    KeyFrame();
}

void DenseVoxelActionMenuState::OnChannelSelect(const GUIAction& event)
{
    GuiElement* anchor = Find("ChannelButtonsAnchor");
    if (!anchor)
        return;
    for (size_t i = 0; i < anchor->GetChildCount(); ++i)
        if (anchor->GetChild(i)->GetName() == event.argument)
        {
            m_project->SetChannelControlState(VoxelProject::ChannelControlState(int(i)));
            break;
        }
    m_needsRebuild = true;
}

void DenseVoxelActionMenuState::OnChannelCheckBox(const GUIAction& event)
{
    const std::optional<int> channel = WholeNumber(event.argument, 0, 3);
    if (!channel)
    {
        VE_LOG_WARNING("Channel check box \"%s\" ignored: the channels are 0 to 3",
                       event.argument.c_str());
        return;
    }
    const int c = *channel;
    VoxelProject* current = GetCurrentProject();
    RenderSchemes* schemes = current ? current->GetRenderSchemes() : nullptr;
    RenderSchemes::Render* render = schemes ? schemes->GetCurrentRender() : nullptr;
    if (!render)
        return;
    const bool mirror = event.valueB == k_mirrorValue;
    if (!mirror)
    {
        if (!event.checked)
            render->SaveSliderValue(c);
        render->ToggleIntensityByChannel(c, event.checked,
                                         dynamic_cast<RenderSchemesServices*>(GetCore()));
        render->ToggleThresholdByChannel(c, event.checked);
    }
    CheckNamed(m_root, ChannelBoxName(c + 1), event.checked);

    GUIAction slider;
    slider.action = "wrist_slider_action";
    slider.argument = event.argument;
    slider.valueA = event.checked ? render->GetSliderValues()[c] : k_offBrightness;
    slider.valueB = 0.0f;
    slider.ongoing = true;
    Dispatch(slider);
    if (!mirror)
    {
        GUIAction toggle;
        toggle.action = "ToggleChn";
        toggle.argument = event.argument;
        toggle.checked = event.checked;
        toggle.valueA = k_mirrorValue;
        toggle.ongoing = true;
        Dispatch(toggle);
    }
}

void DenseVoxelActionMenuState::OnAutoThreshold()
{
    const int s = int(m_project->GetChannelControlState());
    if (s >= 1 && s <= 4)
        if (auto* box = dynamic_cast<Button*>(Find(ChannelBoxName(s))); box && !box->IsChecked())
        {
            box->SetChecked(true);
            RefreshBrightnessSlider(s - 1);
            RefreshThresholdSlider(s - 1);
            if (ChannelToggleList* wrist = m_machine->GetWristMenu())
                wrist->SetChannelChecked(s - 1, false);
        }
    if (VoxelProject* project = GetCurrentProject())
        project->AutoThreshold();
}

void DenseVoxelActionMenuState::OnSave()
{
    VoxelProject* project = m_project;
    m_machine->ShowPrompt(
        "This will save changes to visualization settings, but will not alter<n>the original "
        "data.",
        "Save visualization settings?", "Cancel", "Save", "", [] {},
        [this, project]
        {
            // The prompt's choice runs a frame later: the menu may show another project by
            // then, or none.
            if (GetCurrentProject() != project)
                return;
            project->SaveSettings();
            if (GuiElement* icon = Find("Save icon"))
                icon->GetRenderProxy().SetColor(GUILoader::Instance().GetColorVariable("OffWhite"));
            m_machine->ShowPrompt("Settings saved", 1.0f);
        },
        nullptr);
}

void DenseVoxelActionMenuState::OnShowTablet(const GUIAction& event)
{
    ProjectServices* core = GetCore();
    Tablet* tablet = core ? core->GetTablet() : nullptr;
    if (!tablet)
        return;
    tablet->SetOpen(event.checked);
    if (event.checked)
    {
        if (VoxelProject* project = GetCurrentProject())
        {
            project->CreateHistogram();
            project->CalculateColoc();
        }
        if (Qe::Camera* camera = core->GetCamera())
        {
            glm::mat4 m = glm::inverse(camera->GetViewProjectionMatrix());
            m = glm::translate(m, glm::vec3(-0.05f, -0.4f, -0.75f));
            m = glm::rotate(m, 3.14159265f, glm::vec3(0.0f, 0.0f, 1.0f));
            m = glm::rotate(m, 3.4906588f, glm::vec3(0.0f, 1.0f, 0.0f));
            m = glm::rotate(m, 1.2566371f, glm::vec3(1.0f, 0.0f, 0.0f));
            tablet->SetTransform(m);
        }
    }
    m_needsRebuild = true;
}

void DenseVoxelActionMenuState::OnProjectSettings(bool second, const GUIAction& event)
{
    ProjectServices* core = GetCore();
    if (!core)
        return;
    auto* firstProject = dynamic_cast<VoxelProject*>(core->GetProject());
    VoxelProject* secondProject = core->GetAttachedProject();
    // The thumbnails only switch between two projects.
    if (!firstProject || !secondProject)
    {
        VE_LOG_WARNING("%s ignored: there is no second project",
                       second ? "second_project_settings" : "first_project_settings");
        return;
    }
    VoxelProject* chosen = second ? secondProject : firstProject;
    VoxelProject* other = second ? firstProject : secondProject;
    if (!second)
    {
        firstProject->DilateMasks(false);
        secondProject->DilateMasks(false);
    }
    secondProject->SetIsBound(false);
    other->SetIsCurrent(false);
    other->SetMoveMeshOnly(false);
    chosen->SetIsCurrent(true);
    chosen->CreateHistogram();
    chosen->CalculateColoc();
    chosen->FadeBoundingBox();
    other->StopFadingBoundingBox();
    m_machine->ReloadProjectDependentMenus(firstProject->GetChannelCount());
    GUILoader& loader = GUILoader::Instance();
    if (GuiElement* frame = Find(second ? "SecondThumbnailBackground" : "ThumbnailBackground"))
        frame->GetRenderProxy().SetColor(loader.GetColorVariable("Accent"));
    if (GuiElement* frame = Find(second ? "ThumbnailBackground" : "SecondThumbnailBackground"))
        frame->GetRenderProxy().SetColor(loader.GetColorVariable("Line"));
    GUIAction selected;
    selected.action = "wrist_selection_action";
    selected.argument = event.argument;
    selected.ongoing = true;
    Dispatch(selected);
}
