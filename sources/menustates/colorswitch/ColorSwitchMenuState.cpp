#include "menustates/colorswitch/ColorSwitchMenuState.h"

#include "configsettings/ConfigManager.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/WorldStateKeyFrame.h"
#include "projects/ProjectServices.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/Draggable.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qescene/RenderProxy.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// The document's own actions and the wrist panel's.
constexpr uint64_t k_heardMask = 1 | 32;
// How far outside the strip between the columns an end point may go before the drag ends.
constexpr float k_stripMargin = 0.1f;
constexpr const char* k_colorBlindKey = "useColorBlindMode";

// 0 at the element's top edge, 1 at its bottom edge (GUI space has y up).
float UnitHeight(const GuiElement* rect, float y)
{
    const glm::vec2 c = rect->GetCenter();
    const glm::vec2 h = rect->GetHalfSize();
    return h.y > 0.0f ? 1.0f - (y - (c.y - h.y)) / h.y * 0.5f : 0.0f;
}

// 0 at the element's left edge, 1 at its right edge.
float UnitWidth(const GuiElement* rect, float x)
{
    const glm::vec2 c = rect->GetCenter();
    const glm::vec2 h = rect->GetHalfSize();
    return h.x > 0.0f ? (x - (c.x - h.x)) / h.x * 0.5f : 0.0f;
}

void ShowNamed(GuiElement* root, const std::string& name, bool visible)
{
    if (GuiElement* element = root ? root->FindChild(name) : nullptr)
        element->SetVisible(visible);
}
} // namespace

ColorSwitchMenuState::ColorSwitchMenuState(MenuStateMachine* machine, bool mostDerived)
    : IState(machine, false)
{
    if (mostDerived)
        m_blocked = false;
}

ColorSwitchMenuState::~ColorSwitchMenuState()
{
    if (Qe::EventManager* events = EventReceiver<Qe::BasicEvents::GUIAction>::m_eventManager)
        events->RemoveListener<Qe::BasicEvents::GUIAction>(this);
}

void ColorSwitchMenuState::Load()
{
    VoxelProject* project = GetCurrentProject();
    if (!project)
        return;
    if (Qe::EventManager* events = GetEventManager())
        events->AddListener<Qe::BasicEvents::GUIAction>(this, k_heardMask);
    m_root = GUILoader::Instance().LoadDOC("ColorSwitchMenu.xml");
    if (!m_root)
        return;
    m_channelCount = std::clamp(project->GetChannelCount(), 0, 4);
    FindChannelElements();
    m_colorsBlock = m_root->FindChild("ColorsBlock");
    m_channelBlock = m_root->FindChild("ChannelBlock");
    for (int i = 0; i < m_channelCount; ++i)
        m_colorIds[size_t(i)] = project->GetColorIdForChannel(i);
    if (auto* box = dynamic_cast<Button*>(m_root->FindChild("colorblind_checkbox")))
        box->SetChecked(ConfigManager::GetBoolVariable(k_colorBlindKey));
}

void ColorSwitchMenuState::FindChannelElements()
{
    for (int i = 0; i < 4; ++i)
    {
        const std::string n = std::to_string(i + 1);
        const bool shown = i < m_channelCount;
        m_wires[size_t(i)] = m_root->FindChild("wire" + n);
        m_channelLabels[size_t(i)] = m_root->FindChild("Channel#" + n);
        m_endPoints[size_t(i)] = dynamic_cast<Draggable*>(m_root->FindChild("EndPoint" + n));
        ShowNamed(m_root, "wire" + n, shown);
        ShowNamed(m_root, "Channel#" + n, shown);
        ShowNamed(m_root, "EndPoint" + n, shown);
        ShowNamed(m_root, "Channel#" + n + "Background", shown);
    }
}

int ColorSwitchMenuState::GetColorId(int channel) const
{
    return channel >= 0 && channel < 4 ? m_colorIds[size_t(channel)] : -1;
}

int ColorSwitchMenuState::ColorIdAt(float y) const
{
    if (!m_colorsBlock || !m_channelBlock)
        return 0;
    const float height = 2.0f * m_colorsBlock->GetHalfSize().y;
    const float a = 0.05f * height;
    const float top = m_colorsBlock->GetHalfSize().y + m_channelBlock->GetCenter().y;
    if (a <= 0.0f)
        return 0;
    const float row = std::round((top - a / 2.0f - y) / a * 0.5f);
    return int(std::clamp(row, 0.0f, float(k_colorCount - 1)));
}

glm::vec2 ColorSwitchMenuState::RestingPosition(int colorId, const GuiElement* endPoint) const
{
    if (!m_colorsBlock || !m_channelBlock || !endPoint)
        return glm::vec2(0.0f);
    const float height = 2.0f * m_colorsBlock->GetHalfSize().y;
    const float a = 0.05f * height;
    const float top = m_colorsBlock->GetHalfSize().y + m_channelBlock->GetCenter().y;
    const float left = m_colorsBlock->GetCenter().x - m_colorsBlock->GetHalfSize().x;
    return glm::vec2(left - endPoint->GetHalfSize().x, top - a / 2.0f - float(colorId) * 2.0f * a);
}

void ColorSwitchMenuState::SetColorId(int channel, int id)
{
    m_colorIds[size_t(channel)] = id;
    if (VoxelProject* project = GetCurrentProject())
        project->SetColorIdForChannel(channel, id);
}

void ColorSwitchMenuState::Tick(float)
{
    GuiElement* wire = m_wires[0];
    // Nothing to place before the document is laid out (or without one).
    if (!m_root || !wire || !m_colorsBlock || !m_channelBlock ||
        m_colorsBlock->GetHalfSize().y <= 0.0f)
        return;
    const glm::vec2 colorsCentre = m_colorsBlock->GetCenter();
    const glm::vec2 colorsHalf = m_colorsBlock->GetHalfSize();
    const float left = colorsCentre.x - colorsHalf.x;
    const float channelsRight = m_channelBlock->GetCenter().x + m_channelBlock->GetHalfSize().x;
    for (int i = 0; i < m_channelCount; ++i)
        if (m_channelLabels[size_t(i)])
            m_wireStarts[size_t(i)] = UnitHeight(wire, m_channelLabels[size_t(i)]->GetCenter().y);

    for (int j = 0; j < m_channelCount; ++j)
    {
        Draggable* end = m_endPoints[size_t(j)];
        if (!end)
            continue;
        const glm::vec2 p = end->GetPosition();
        const bool outside = p.x - k_stripMargin > left || p.x < channelsRight + k_stripMargin ||
                             p.y - k_stripMargin > colorsCentre.y + colorsHalf.y ||
                             p.y + k_stripMargin < colorsCentre.y - colorsHalf.y;
        if (outside)
        {
            end->StopDragging();
            m_wasDragging[size_t(j)] = false;
        }
        if (end->IsDragging())
        {
            m_wasDragging[size_t(j)] = true;
            continue;
        }
        if (m_wasDragging[size_t(j)])
        {
            m_wasDragging[size_t(j)] = false;
            SetColorId(j, ColorIdAt(p.y));
            // A colour of the user's own choosing is not the colour-blind palette.
            ConfigManager::SetBoolVariable(k_colorBlindKey, false);
            if (auto* box = dynamic_cast<Button*>(m_root->FindChild("colorblind_checkbox")))
                box->SetChecked(false);
            ProjectServices* core = GetCore();
            UpdateWorldStateKeyFrame(core ? core->GetKeyFrameManager() : nullptr);
        }
        end->SetPosition(RestingPosition(m_colorIds[size_t(j)], end));
    }

    for (int i = 0; i < m_channelCount; ++i)
    {
        const Draggable* end = m_endPoints[size_t(i)];
        GuiElement* channelWire = m_wires[size_t(i)];
        if (!end || !channelWire)
            continue;
        const glm::vec2 e = end->GetPosition();
        m_wireEnds[size_t(i)] = glm::vec2(UnitWidth(wire, e.x), UnitHeight(wire, e.y));
        if (const MaterialPtr& material = channelWire->GetRenderProxy().GetMaterial())
            material->SetVec3Parameter("u_splineParam", m_wireStarts[size_t(i)],
                                       m_wireEnds[size_t(i)].y, m_wireEnds[size_t(i)].x);
    }
}

void ColorSwitchMenuState::OnBack()
{
    m_machine->PopState();
}

void ColorSwitchMenuState::ToggleColorBlindMode()
{
    VoxelProject* project = GetCurrentProject();
    const bool on = !ConfigManager::GetBoolVariable(k_colorBlindKey);
    ConfigManager::SetBoolVariable(k_colorBlindKey, on);
    static constexpr int k_normal[4] = {0, 3, 5, 6};
    static constexpr int k_colorBlind[4] = {6, 2, 4, 5};
    if (project->GetChannelCount() > 1)
    {
        for (int i = 0; i < 4; ++i)
            SetColorId(i, on ? k_colorBlind[i] : k_normal[i]);
    }
    else
    {
        // One channel: white for the colour-blind palette, red without, as the settings do.
        SetColorId(0, on ? VoxelProject::White : VoxelProject::Red);
    }
    ProjectServices* core = GetCore();
    UpdateWorldStateKeyFrame(core ? core->GetKeyFrameManager() : nullptr);
}

void ColorSwitchMenuState::OnEvent(const Qe::BasicEvents::GUIAction& event)
{
    if (event.action == "colorSwitch_exit")
    {
        m_machine->PopState();
        return;
    }
    VoxelProject* project = GetCurrentProject();
    if (!project || !m_root)
        return;
    if (event.action == "color_blind")
        ToggleColorBlindMode();
    else if (event.action == "wrist_selection_action")
    {
        m_channelCount = std::clamp(project->GetChannelCount(), 0, 4);
        for (int i = 0; i < m_channelCount; ++i)
            m_colorIds[size_t(i)] = project->GetColorIdForChannel(i);
        FindChannelElements();
    }
    else if (event.action == "update_shader_settings")
    {
        for (int i = 0; i < m_channelCount; ++i)
        {
            m_colorIds[size_t(i)] = project->GetColorIdForChannel(i);
            if (Draggable* end = m_endPoints[size_t(i)])
                end->SetPosition(RestingPosition(m_colorIds[size_t(i)], end));
        }
    }
}
