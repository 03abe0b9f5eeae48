#include "menustates/densevoxelaction/DenseVoxelActionMenuState.h"
#include "menustates/UnknownMenuAction.h"

#include "foundation/meshset/MeshSet.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/meshreview/MeshReviewMenuState.h"
#include "projects/ProjectServices.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Slider.h"
#include "qeframework/qescene/RenderProxy.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace
{
// Focus mode is shared by every volume action menu: the views it hid and whether it did.
struct HiddenViews
{
    bool hidden = false;
    std::array<bool, VirtualDisplay::kViewCount> visible{};
};
HiddenViews& Views()
{
    static HiddenViews views;
    return views;
}

glm::vec4 DisplayColor(GuiElement* element)
{
    if (!element)
        return glm::vec4(0.0f);
    const glm::vec4 linear = element->GetRenderProxy().GetColor();
    constexpr float k_toDisplay = 0.45454544f;
    return glm::vec4(std::pow(linear.r, k_toDisplay), std::pow(linear.g, k_toDisplay),
                     std::pow(linear.b, k_toDisplay), linear.a);
}
} // namespace

DenseVoxelActionMenuState::DenseVoxelActionMenuState(MenuStateMachine* machine, bool mostDerived)
    : IState(machine, false)
{
    if (mostDerived)
        m_blocked = false;
    GUILoader& loader = GUILoader::Instance();
    // The divider itself, out of its document: a document's root is laid out over its
    // whole parent.
    if (GuiElement* dividers = loader.LoadDOC("DividerTemplate.xml"))
    {
        if (GuiElement* divider = dividers->FindChild("Divider"))
            m_dividerTemplate = divider->CloneTree();
        delete dividers;
    }
    // Only the palette entry itself is kept; the rest of its document goes.
    if (GuiElement* palettes = loader.LoadDOC("PaletteItemTemplate.xml"))
    {
        if (GuiElement* palette = palettes->FindChild("Palette"))
            m_paletteItemTemplate = palette->CloneTree();
        delete palettes;
    }
    m_sliderTemplate = loader.LoadDOC("SliderTemplate.xml");
    m_doubleSliderTemplate = loader.LoadDOC("DoubleSliderTemplate.xml");
    m_channelControlsTemplate = loader.LoadDOC("ChannelControls.xml");
}

DenseVoxelActionMenuState::~DenseVoxelActionMenuState()
{
    RestoreViews();
    if (Qe::EventManager* events = EventReceiver<Qe::BasicEvents::GUIAction>::m_eventManager)
        events->RemoveListener<Qe::BasicEvents::GUIAction>(this);
    delete m_checkBoxTemplate;
    delete m_dividerTemplate;
    delete m_paletteItemTemplate;
    delete m_sliderTemplate;
    delete m_doubleSliderTemplate;
    delete m_channelControlsTemplate;
}

GuiElement* DenseVoxelActionMenuState::Find(const std::string& name) const
{
    return m_root ? m_root->FindChild(name) : nullptr;
}

GuiElement* DenseVoxelActionMenuState::GetSliderValueLabel(const std::string& key) const
{
    const auto found = m_sliderValueLabels.find(key);
    return found == m_sliderValueLabels.end() ? nullptr : found->second;
}

bool DenseVoxelActionMenuState::AreViewsHidden()
{
    return Views().hidden;
}

VoxelProject* DenseVoxelActionMenuState::BoundProject()
{
    // A menu loaded without a project stays empty.
    if (!m_root)
        return nullptr;
    VoxelProject* current = GetCurrentProject();
    if (!current)
        return nullptr;
    if (current != m_project)
    {
        // The project was closed or switched under the menu: it shows the current one.
        m_project = current;
        const float last = float(current->GetFrameCount() - 1);
        if (auto* slider = dynamic_cast<Slider*>(m_frameSlider))
            slider->SetRange(0.0f, last);
        if (auto* slider = dynamic_cast<Slider*>(m_altFrameSlider))
            slider->SetRange(0.0f, last);
        m_needsRebuild = true;
    }
    return m_project;
}

void DenseVoxelActionMenuState::Load()
{
    ProjectServices* core = GetCore();
    m_project = GetCurrentProject();
    if (!m_project || !core)
        return;

    // The machine completes a push asked for while a state loads after that load, so the
    // review menu covers this one once it is complete. A mirrored copy of the menu (a
    // presenter's, outside the stack) pushes nothing onto the user's own stack.
    if (const std::shared_ptr<MeshSet> meshes = m_project->GetMeshSetPtr();
        meshes && meshes->GetMeshReviewMode() && m_machine->GetFrontState() == this)
        m_machine->PushState<MeshReviewMenuState>();

    m_root = GUILoader::Instance().LoadDOC("VolumeActionMenu.xml");
    if (!m_root)
    {
        VE_LOG_ERROR("The volume action menu has no document \"VolumeActionMenu.xml\"");
        VE_PRINT_LOCATION();
        return;
    }
    if (Qe::EventManager* events = GetEventManager())
        events->AddListener<Qe::BasicEvents::GUIAction>(this, k_frontMask);

    // The time-series player.
    if (auto* rate = dynamic_cast<Slider*>(Find("FrameHzSlider")))
    {
        rate->SetValue(1.0f);
        rate->SetRange(0.0f, float(m_project->GetFrameHzIndexEnd()) - 0.5f);
        rate->SetValue(float(m_project->GetFrameHzIndex()));
    }
    m_isDraggingFrameSlider = false;
    const float last = float(m_project->GetFrameCount() - 1);
    m_frameSlider = Find("FrameSlider");
    m_frameLabel = Find("Framelabel");
    if (auto* slider = dynamic_cast<Slider*>(m_frameSlider))
        slider->SetRange(0.0f, last);
    m_altFrameSlider = Find("AltFrameSlider");
    m_altFrameLabel = Find("AltFrameLabel");
    if (auto* slider = dynamic_cast<Slider*>(m_altFrameSlider))
        slider->SetRange(0.0f, last);
    m_showTimeSeriesSettings = m_project->GetFrameCount() > 1;

    m_checkBoxTemplate = m_root->RemoveChildByName("CheckBoxTemplate");
    if (m_checkBoxTemplate)
        m_checkBoxTemplate->UnregisterInput();
    if (core->GetAttachedProject())
        if (GuiElement* frame = Find("ThumbnailBackground"))
            frame->GetRenderProxy().SetColor(GUILoader::Instance().GetColorVariable("Accent"));
    SetFrameLabel(m_project->GetCurrentFrameId(), true);
    SetAltFrameLabel(m_project->GetAltFrameId(), true);

    Rebuild();

    m_backgroundColor = DisplayColor(Find("Background"));
    m_sliderPanelColor = DisplayColor(Find("SliderPanel"));
    m_sliderBoxColor = DisplayColor(Find("SliderBox"));
    RegisterHandlers();
}

void DenseVoxelActionMenuState::Exit()
{
    RestoreViews();
    if (Qe::EventManager* events = EventReceiver<Qe::BasicEvents::GUIAction>::m_eventManager)
        events->RemoveListener<Qe::BasicEvents::GUIAction>(this);
}

void DenseVoxelActionMenuState::Tick(float)
{
    VoxelProject* project = BoundProject();
    if (!project)
        return;
    if (m_needsRebuild)
    {
        m_needsRebuild = false;
        Rebuild();
    }
    else if (project->AreMovieControlsDirty())
    {
        project->SetAreMovieControlsDirty(false);
        UpdateMovieControls();
    }
    if (!m_isDraggingFrameSlider)
        SetFrameLabel(project->GetCurrentFrameId(), true);
    UpdateRenderModeCheckBoxes();
    UpdateChannelButtons();

    if (project->GetFrameCount() > 1)
    {
        GUILoader& loader = GUILoader::Instance();
        if (GuiElement* tab = Find("TimeSeriesSettings"))
        {
            tab->SetVisible(m_showTimeSeriesSettings);
            tab->SetEnabled(m_showTimeSeriesSettings);
        }
        if (GuiElement* tab = Find("SegmentationSettings"))
        {
            tab->SetVisible(!m_showTimeSeriesSettings);
            tab->SetEnabled(!m_showTimeSeriesSettings);
        }
        const glm::vec4 shown = loader.GetColorVariable("Background");
        const glm::vec4 hidden = loader.GetColorVariable("Transparent");
        if (GuiElement* button = Find("TimeSeriesTabButton"))
            button->GetRenderProxy().SetColor(m_showTimeSeriesSettings ? shown : hidden);
        if (GuiElement* button = Find("SegmentationTabButton"))
            button->GetRenderProxy().SetColor(m_showTimeSeriesSettings ? hidden : shown);
    }
    if (const std::shared_ptr<DenseVoxelRenderer> dvr = project->GetDVR().lock())
        if (auto* box = dynamic_cast<Button*>(Find("MaskColorsCheckbox")))
        {
            box->SetChecked(dvr->GetShowMaskLayer());
            box->SetEnabled(dvr->GetIsMaskPreviewEnabled());
        }
}

void DenseVoxelActionMenuState::Pause()
{
    // A menu pushed over a drag (a prompt, a mirrored state) must not leave the views
    // hidden.
    RestoreViews();
    // Deaf while covered, like every paused state (a mirrored copy of this menu is paused
    // too and must not act on the user's events); the registration stays, on the wrist
    // panel's channel.
    IState::Pause();
    if (Qe::EventManager* events = GetEventManager(); events && m_root)
    {
        events->RemoveListener<Qe::BasicEvents::GUIAction>(this);
        events->AddListener<Qe::BasicEvents::GUIAction>(this, k_pausedMask);
    }
}

void DenseVoxelActionMenuState::Resume()
{
    IState::Resume();
    if (Qe::EventManager* events = GetEventManager(); events && m_root)
        events->AddListener<Qe::BasicEvents::GUIAction>(this, k_frontMask);
    m_needsRebuild = true;
}

void DenseVoxelActionMenuState::OnEvent(const Qe::BasicEvents::GUIAction& event)
{
    const auto found = m_eventHandlers.find(event.action);
    if (found == m_eventHandlers.end())
    {
        VE_WARN_UNKNOWN_MENU_ACTION(event);
        VE_PRINT_LOCATION();
        return;
    }
    // Every handler works on the project the menu shows; without one there is nothing to
    // change.
    if (!BoundProject())
        return;
    Qe::BasicEvents::GUIAction copy = event;
    found->second(copy);
}

void DenseVoxelActionMenuState::Dispatch(Qe::BasicEvents::GUIAction event)
{
    // Raised events travel on the wrist panel's channel: the channel list answers there and
    // this menu hears every channel.
    if (Qe::EventManager* events = GetEventManager())
        events->Dispatch(event, k_pausedMask);
}

void DenseVoxelActionMenuState::RestoreViews()
{
    if (!m_hidViews)
        return;
    m_hidViews = false;
    HiddenViews& views = Views();
    if (!views.hidden)
        return;
    views.hidden = false;
    if (VirtualDisplay* display = m_machine ? m_machine->GetVirtualDisplay() : nullptr)
        for (int32_t view = 1; view < VirtualDisplay::kViewCount; ++view)
            display->SetViewVisible(view, views.visible[size_t(view)]);
}

void DenseVoxelActionMenuState::SetSliderFocusViews(bool dragging)
{
    HiddenViews& views = Views();
    if (dragging == views.hidden)
        return;
    VirtualDisplay* display = m_machine ? m_machine->GetVirtualDisplay() : nullptr;
    views.hidden = dragging;
    m_hidViews = dragging;
    if (!display)
        return;
    for (int32_t view = 1; view < VirtualDisplay::kViewCount; ++view)
    {
        if (dragging)
        {
            views.visible[size_t(view)] = display->IsViewVisible(view);
            display->SetViewVisible(view, false);
        }
        else
            display->SetViewVisible(view, views.visible[size_t(view)]);
    }
}
