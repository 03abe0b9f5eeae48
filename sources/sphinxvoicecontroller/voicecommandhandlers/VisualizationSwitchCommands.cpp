#include "configsettings/ConfigManager.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "menustates/ChannelToggleList.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projects/voxelproject/VoxelProject.h"
#include "sphinxvoicecontroller/VoiceCommandServices.h"
#include "sphinxvoicecontroller/detail/VoiceCommandDetail.h"
#include "sphinxvoicecontroller/voicecommandhandlers/VisualizationVoiceCommandHandler.h"

#include <memory>

using VoiceCmd::Detail::OnOff;

namespace
{
struct RenderMode
{
    const char* option;
    const char* name;
};

// The render option and display name of keyword 9; null for a word the grammar lacks.
const RenderMode* FindRenderMode(const std::string& word)
{
    static const RenderMode kAbsorption{"EMISSION", "Absorption"};
    static const RenderMode kMaximum{"MAXPROJECTION", "Maximum Projection"};
    static const RenderMode kSurface{"SURFACE", "Surface"};
    static const RenderMode kAverage{"AVERAGE", "Average"};
    static const RenderMode kGradient{"GRAD", "Gradient Map"};
    static const RenderMode kValue{"COLORMAP", "Value Map"};
    static const RenderMode kDepth{"ZMAP", "Depth Map"};
    if (word == "absorption")
        return &kAbsorption;
    if (word == "max projection" || word == "maximum projection")
        return &kMaximum;
    if (word == "surface")
        return &kSurface;
    if (word == "average")
        return &kAverage;
    if (word == "gradient map")
        return &kGradient;
    if (word == "value map")
        return &kValue;
    if (word == "depth map")
        return &kDepth;
    return nullptr;
}

// Whether the mode shows now. The surface mode is render 1 (its shaders carry it; no
// render has an option of that name), average is render 0 with neither absorption nor
// maximum projection.
bool IsModeOn(RenderSchemes& schemes, const std::string& option)
{
    RenderSchemes::Render* render = schemes.GetCurrentRender();
    if (option == "SURFACE")
        return schemes.GetCurrentRenderID() == 1;
    if (option == "AVERAGE")
        return schemes.GetCurrentRenderID() == 0 && render &&
               !render->IsOptionEnabled("EMISSION") && !render->IsOptionEnabled("MAXPROJECTION");
    return render && render->IsOptionEnabled(option);
}

// The mask visibility word the peers read.
int MaskVisibilityWord(const DenseVoxelRenderer& renderer)
{
    return 4 + 8 * int(renderer.GetShowMaskedVoxels()) +
           16 * int(renderer.GetShowUnmaskedVoxels()) + 32 * int(renderer.GetShowMaskLayer());
}
} // namespace

void VisualizationVoiceCommandHandler::RenderMode(const VoiceCmd::VoiceCommandEvent& event)
{
    if (RequireProject())
        return;
    const std::string& word = Keyword(event, 2);
    const std::string& mode = Keyword(event, 9);
    if (word.empty())
    {
        ShowDidNotCatch("Turn on " + mode);
        return;
    }
    bool want = IsOnWord(word);
    const bool toggle = word == "toggle";
    const ::RenderMode* found = FindRenderMode(mode);
    if (!found)
    {
        VE_LOG_ERROR("Invalid render mode. We should not be here");
        return;
    }
    const std::string option = found->option;
    const std::string name = found->name;
    if (option == "AVERAGE" && !want)
    {
        ShowMessage(name + " is a default setting and it can't be turned off");
        return;
    }
    if (NarrationPlayer* narration = m_core->GetNarrationPlayer();
        narration && narration->GetState() == 2)
        return;
    RenderSchemes* schemes = m_project->GetRenderSchemes();
    RenderSchemes::Render* render = schemes ? schemes->GetCurrentRender() : nullptr;
    if (!render)
        return;
    const bool current = IsModeOn(*schemes, option);
    if (toggle)
        want = !current;
    else if (want == current)
    {
        ShowMessage(name + " already " + VoiceCmd::Detail::EnabledDisabled(want));
        return;
    }
    if ((option == "COLORMAP" || option == "ZMAP") && render->IsOptionEnabled("COLORRGB"))
    {
        ShowMessage(name + " is disabled for multichannel datasets");
        return;
    }
    if (schemes->GetCurrentRenderID() == 1 && option == "GRAD")
    {
        ShowMessage("Gradient Map is disabled in Surface Render Mode");
        return;
    }
    const bool roi = render->IsOptionEnabled("ROI");
    const bool cut = render->IsOptionEnabled("CUT_PLANE");
    if (option == "SURFACE")
        schemes->ActivateRender(want ? 1 : 0, false);
    else if (option == "AVERAGE")
    {
        schemes->ActivateRender(0, false);
        if (RenderSchemes::Render* volume = schemes->GetCurrentRender())
        {
            volume->EnableOption("EMISSION", false, true);
            volume->EnableOption("MAXPROJECTION", false, true);
        }
    }
    else
    {
        if (option != "COLORMAP" && option != "ZMAP")
            schemes->ActivateRender(0, false);
        if (RenderSchemes::Render* now = schemes->GetCurrentRender())
            now->EnableOption(option, want, true);
    }
    render = schemes->GetCurrentRender();
    if (!render)
        return;
    render->EnableOption("ROI", roi, false);
    render->EnableOption("CUT_PLANE", cut, false);
    if (MultiplayerClient* client = m_core->GetMultiplayerClient())
    {
        if (m_project->GetIsAttached())
        {
            client->UpdateAttachedShaderVariant(render->GetActiveVariant());
            client->UpdateAttachedShaderRenderID(schemes->GetCurrentRenderID());
        }
        else
        {
            client->UpdateShaderVariant(render->GetActiveVariant());
            client->UpdateShaderRenderID(schemes->GetCurrentRenderID());
        }
    }
    VoiceCmd::Detail::RefreshWorldStateKeyFrame(m_core->GetKeyFrameManager());
    ShowMessage(name + (want ? " enabled" : " disabled"));
}

bool VisualizationVoiceCommandHandler::RequireMaskableProject() const
{
    if (RequireProject())
        return true;
    if (m_project->GetFrameCount() < 2)
        return false;
    ShowMessage("Masks are not enabled for timeseries projects");
    return true;
}

void VisualizationVoiceCommandHandler::MaskData(const VoiceCmd::VoiceCommandEvent& event)
{
    if (RequireMaskableProject())
        return;
    const std::string& word = Keyword(event, 1);
    if (word.empty())
    {
        ShowDidNotCatch("Show masks");
        return;
    }
    bool on = IsOnWord(word);
    const std::shared_ptr<DenseVoxelRenderer> renderer = m_project->GetDVR().lock();
    if (word == "toggle")
        on = !(renderer && renderer->GetIsMaskPreviewEnabled());
    if (OctreeDriver* octree = m_project->GetOctree())
        octree->ToggleMaskPreviewMode(on);
    ShowMessage(std::string("Mask data turned ") + OnOff(on));
}

void VisualizationVoiceCommandHandler::MaskDisplay(const VoiceCmd::VoiceCommandEvent& event)
{
    if (RequireMaskableProject())
        return;
    const std::string& word = Keyword(event, 1);
    const std::string& setting = Keyword(event, 12);
    if (word.empty())
    {
        ShowDidNotCatch("Turn on " + setting);
        return;
    }
    if (setting.empty())
        return;
    if (setting == "threshold masks" || setting == "thresholded masks")
    {
        const bool on = word == "toggle" ? !ConfigManager::GetBoolVariable("showThresholdedMasks")
                                         : IsOnWord(word);
        ConfigManager::SetBoolVariable("showThresholdedMasks", on);
        ShowMessage(std::string("Thresholded masks turned ") + OnOff(on));
        return;
    }
    const std::shared_ptr<DenseVoxelRenderer> renderer = m_project->GetDVR().lock();
    if (!renderer)
        return;
    bool (DenseVoxelRenderer::*get)() const = nullptr;
    void (DenseVoxelRenderer::*set)(bool) = nullptr;
    std::string prefix;
    if (setting == "masked voxels")
    {
        get = &DenseVoxelRenderer::GetShowMaskedVoxels;
        set = &DenseVoxelRenderer::SetShowMaskedVoxels;
        prefix = "Masked voxels turned ";
    }
    else if (setting == "unmasked voxels")
    {
        get = &DenseVoxelRenderer::GetShowUnmaskedVoxels;
        set = &DenseVoxelRenderer::SetShowUnmaskedVoxels;
        prefix = "Unmasked voxels turned ";
    }
    else if (setting == "mask colors")
    {
        get = &DenseVoxelRenderer::GetShowMaskLayer;
        set = &DenseVoxelRenderer::SetShowMaskLayer;
        prefix = "Mask colors turned ";
    }
    else
        return;
    const bool on = word == "toggle" ? !((*renderer).*get)() : IsOnWord(word);
    ((*renderer).*set)(on);
    if (MultiplayerClient* client = m_core->GetMultiplayerClient())
        client->UpdateShowHideMasks(MaskVisibilityWord(*renderer));
    ShowMessage(prefix + OnOff(on));
}

void VisualizationVoiceCommandHandler::Channel(const VoiceCmd::VoiceCommandEvent& event)
{
    if (RequireProject())
        return;
    const int count = m_project->GetChannelCount();
    const std::string& word = Keyword(event, 1);
    std::string channel = Keyword(event, 4);
    if (word.empty() || channel.empty())
    {
        ShowDidNotCatch("Turn on channel 2");
        return;
    }
    const bool want = IsOnWord(word);
    if (channel == "one")
        channel = "1";
    const int i = channel[0] - '1';
    if (count < i + 1)
    {
        ShowMessage("This project only has " + std::to_string(count) + " channel");
        return;
    }
    RenderSchemes::Render* render = CurrentRender();
    if (!render)
        return;
    const bool current = render->IsChannelEnabled(i);
    bool on = want;
    if (word == "toggle")
        on = !current;
    else if (want == current)
    {
        ShowMessage("Channel " + channel + " already " + OnOff(want));
        return;
    }
    if (!on)
        render->SaveSliderValue(i);
    render->ToggleIntensityByChannel(i, on, m_core->GetRenderSchemesServices());
    render->ToggleThresholdByChannel(i, on);
    if (count > 1)
        if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
            if (ChannelToggleList* list = menus->GetWristMenu())
                list->SetChannelChecked(i, !on);
    ShowMessage("Channel " + channel + " turned " + OnOff(on));
}
