#include "menustates/ChannelToggleList.h"

#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "foundation/voxels/renderschemes/RenderSchemesServices.h"
#include "logging/Print.h"
#include "menustates/WorldStateKeyFrame.h"
#include "projects/ProjectServices.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GuiElement.h"

#include <charconv>
#include <optional>
#include <string>

namespace
{
// The whole argument as a decimal integer; anything else (empty, signs of its own, trailing
// text, out of range) is no number.
std::optional<int> WholeNumber(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

RenderSchemes::Render* CurrentRender(VoxelProject* project)
{
    RenderSchemes* schemes = project ? project->GetRenderSchemes() : nullptr;
    return schemes ? schemes->GetCurrentRender() : nullptr;
}

VoxelProject* BoundProject(ProjectServices* core)
{
    BaseProject* project = core ? core->GetProject() : nullptr;
    return project ? project->ToVoxelProject() : nullptr;
}
} // namespace

ChannelToggleList::ChannelToggleList(ProjectServices* core) : m_core(core)
{
    if (Qe::EventManager* events = m_core ? m_core->GetEventManager() : nullptr)
        events->AddListener<Qe::BasicEvents::GUIAction>(this, k_wristMask);
}

ChannelToggleList::~ChannelToggleList()
{
    if (m_eventManager)
        m_eventManager->RemoveListener<Qe::BasicEvents::GUIAction>(this);
}

void ChannelToggleList::SetPanel(GuiElement* panel)
{
    m_panel = panel;
    if (m_panel)
        Refresh();
}

void ChannelToggleList::Refresh()
{
    if (!m_panel || !m_core || m_core->GetAttachedProject())
        return;
    VoxelProject* project = BoundProject(m_core);
    RenderSchemes::Render* render = CurrentRender(project);
    if (!project)
        return;
    const int channels = project->GetChannelCount();
    for (int i = 0; i < channels && i < 4; ++i)
    {
        GuiElement* box = m_panel->FindChild("Checkbox" + std::to_string(i));
        if (!box)
            continue;
        box->GetRenderProxy().SetColor(glm::vec4(project->GetColorForChannel(i), 1.0f));
        if (auto* button = dynamic_cast<Button*>(box); button && render)
            button->SetChecked(render->IsChannelEnabled(i));
    }
}

void ChannelToggleList::SetChannelChecked(int channel, bool atMinimum)
{
    if (!m_panel || !m_core || m_core->GetAttachedProject() || channel < 0 || channel > 3)
        return;
    if (atMinimum)
        if (RenderSchemes::Render* render = CurrentRender(m_core->GetCurrentProject()))
            render->SetSliderValue(channel, 3.0f);
    if (auto* box = dynamic_cast<Button*>(m_panel->FindChild("Checkbox" + std::to_string(channel))))
        box->SetChecked(!atMinimum);
}

void ChannelToggleList::OnEvent(const Qe::BasicEvents::GUIAction& event)
{
    if (event.action == "ToggleChn")
        ToggleChannel(event);
    else if (event.action == "ToggleSelection")
        ToggleSelection(event);
}

void ChannelToggleList::ToggleChannel(const Qe::BasicEvents::GUIAction& event)
{
    const std::optional<int> channel = WholeNumber(event.argument);
    if (!channel || *channel < 0 || *channel > 3)
    {
        VE_LOG_WARNING("The wrist panel has no channel \"%s\"; it shows channels 0 to 3.",
                       event.argument.c_str());
        return;
    }
    if (!m_panel)
        return;
    if (event.valueA == k_mirrorValue)
    {
        if (auto* box = dynamic_cast<Button*>(m_panel->FindChild("Checkbox" + event.argument)))
            box->SetChecked(event.checked);
        return;
    }
    VoxelProject* project = m_core ? m_core->GetCurrentProject() : nullptr;
    RenderSchemes::Render* render = CurrentRender(project);
    if (!render)
        return;
    if (*channel >= project->GetChannelCount())
    {
        VE_LOG_WARNING("The project has %d channels; channel %d cannot be switched.",
                       project->GetChannelCount(), *channel + 1);
        return;
    }
    if (!event.checked)
        render->SaveSliderValue(*channel);
    render->ToggleIntensityByChannel(*channel, event.checked,
                                     dynamic_cast<RenderSchemesServices*>(m_core));
    render->ToggleThresholdByChannel(*channel, event.checked);
    UpdateWorldStateKeyFrame(m_core->GetKeyFrameManager());

    Qe::BasicEvents::GUIAction select;
    select.action = "checkbox_channel_select";
    select.argument = event.argument;
    select.checked = event.checked;
    select.valueA = event.checked ? render->GetSliderValues()[*channel] : k_offBrightness;
    select.valueB = k_mirrorValue;
    select.ongoing = false;
    Send(select);
}

void ChannelToggleList::ToggleSelection(const Qe::BasicEvents::GUIAction& event)
{
    const std::optional<int> choice = WholeNumber(event.argument);
    if (!choice)
    {
        VE_LOG_WARNING("\"%s\" chooses no project: 0 the bound, 1 the attached, 2 both.",
                       event.argument.c_str());
        return;
    }
    VoxelProject* bound = BoundProject(m_core);
    VoxelProject* attached = m_core ? m_core->GetAttachedProject() : nullptr;
    // With one project there is nothing to choose between.
    if (!bound || !attached)
        return;
    bound->DilateMasks(false);
    attached->DilateMasks(false);
    switch (*choice)
    {
    case 0:
        attached->SetIsBound(false);
        attached->SetIsCurrent(false);
        attached->SetMoveMeshOnly(false);
        bound->SetIsCurrent(true);
        bound->CreateHistogram();
        bound->CalculateColoc();
        bound->FadeBoundingBox();
        attached->StopFadingBoundingBox();
        break;
    case 1:
        attached->SetIsBound(false);
        attached->SetIsCurrent(true);
        attached->CreateHistogram();
        attached->CalculateColoc();
        bound->SetIsCurrent(false);
        bound->SetMoveMeshOnly(false);
        attached->FadeBoundingBox();
        bound->StopFadingBoundingBox();
        break;
    case 2:
        m_core->ResetProjectSelection();
        bound->CreateHistogram();
        bound->CalculateColoc();
        bound->FadeBoundingBox();
        attached->FadeBoundingBox();
        break;
    default:
        break;
    }
    Qe::BasicEvents::GUIAction selected;
    selected.action = "wrist_selection_action";
    selected.argument = event.argument;
    selected.valueA = 0.0f;
    selected.valueB = 0.0f;
    selected.ongoing = true;
    Send(selected);
}

void ChannelToggleList::Send(Qe::BasicEvents::GUIAction event)
{
    if (Qe::EventManager* events = m_core ? m_core->GetEventManager() : nullptr)
        events->Dispatch(event, k_wristMask);
}
