#include "toolchain/tools/dronedirectortool/DroneDirectorToolMenuHandler.h"

#include "configsettings/ConfigManager.h"
#include "logging/Print.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/Slider.h"
#include "studio/DroneCamera.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/dronedirectortool/DroneDirectorToolServices.h"
#include "virtualdisplay/Teleprompter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr float kRowPoints = 85.0f;
constexpr float kSnapPoints = 75.0f;
constexpr int kTopRule = 4;
constexpr int kPtUnit = 2;

template <typename T> T* Element(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

void SetLabel(GuiElement* root, const char* name, const std::string& text)
{
    if (auto* label = Element<Label>(root, name))
        label->SetText(text, false);
}

std::string Format(const char* format, float value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, double(value));
    return text;
}

void SetChecked(GuiElement* root, const char* name, bool checked)
{
    if (auto* box = Element<Button>(root, name))
        box->SetChecked(checked);
}

void SetSlider(GuiElement* root, const char* name, float value)
{
    if (auto* slider = Element<Slider>(root, name))
        slider->SetValue(value);
}
} // namespace

const std::array<std::string, 6> DroneDirectorToolMenuHandler::FONT_SIZE_NAMES = {
    "Large", "Medium", "Regular", "Small", "Smaller", "Smallest"};

DroneDirectorToolMenuHandler::DroneDirectorToolMenuHandler(Tool* tool) : ToolMenuHandler(tool)
{
    if (Teleprompter* teleprompter = Prompter())
        m_selectedScript = teleprompter->GetScriptName();
}

DroneDirectorToolMenuHandler::~DroneDirectorToolMenuHandler() = default;

DroneCamera* DroneDirectorToolMenuHandler::Drone() const
{
    auto* services = ToolServicesOf<DroneDirectorToolServices>(m_tool->GetHost());
    return services ? services->GetDroneCamera() : nullptr;
}

Teleprompter* DroneDirectorToolMenuHandler::Prompter() const
{
    auto* services = ToolServicesOf<DroneDirectorToolServices>(m_tool->GetHost());
    return services ? services->GetTeleprompter() : nullptr;
}

void DroneDirectorToolMenuHandler::ShowFocus(const DroneCamera& drone)
{
    SetLabel(m_menuRoot, "label_focus_name", drone.GetFocusMode() == 1 ? "Data" : "User");
}

void DroneDirectorToolMenuHandler::ShowFontSize(int index)
{
    // A stored size outside the table shows the nearest one.
    const size_t i = size_t(std::clamp(index, 0, int(FONT_SIZE_NAMES.size()) - 1));
    SetLabel(m_menuRoot, "label_font_name", FONT_SIZE_NAMES[i]);
}

GuiElement* DroneDirectorToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("DroneDirectorToolMenu.xml");
    if (!m_menuRoot)
        return nullptr;
    if (DroneCamera* drone = Drone())
        ShowFocus(*drone);
    const float speed = ConfigManager::GetFloatVariable("scrollSpeed");
    SetLabel(m_menuRoot, "scrollSpeedValue", Format("%.0f%%", 100.0f * speed));
    SetSlider(m_menuRoot, "scrollSpeedSlider", speed);
    const float mirror = ConfigManager::GetFloatVariable("mirrorSize");
    SetLabel(m_menuRoot, "mirrorSizeValue", Format("%.2f", mirror));
    SetSlider(m_menuRoot, "mirrorSizeSlider", mirror);
    Teleprompter* teleprompter = Prompter();
    SetChecked(m_menuRoot, "check_enable_teleprompter", teleprompter && teleprompter->IsVisible());
    ShowFontSize(ConfigManager::GetIntVariable("teleprompterFontSize"));
    const bool single = ConfigManager::GetBoolVariable("SingleScript");
    SetChecked(m_menuRoot, "toggle_single_script", single);
    if (teleprompter && single != teleprompter->GetSingleScript())
        teleprompter->SetSingleScript(single);
    m_scriptsDirty = true;
    return m_menuRoot;
}

void DroneDirectorToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    const std::string& name = action.action;
    DroneCamera* drone = Drone();
    Teleprompter* teleprompter = Prompter();
    if (name == "swap_focus_mode")
    {
        if (!drone)
            return;
        drone->SetFocusMode(drone->GetFocusMode() == 0 ? 1 : 0);
        ShowFocus(*drone);
        std::pair<bool, bool> dirty = drone->GetAreMenusDirty();
        (m_tool->IsPrimary() ? dirty.second : dirty.first) = true;
        drone->SetAreMenusDirty(dirty);
    }
    else if (name == "selected_script")
    {
        if (teleprompter)
            teleprompter->SetText(action.argument);
        m_selectedScript = action.argument;
        m_scriptsDirty = true;
    }
    else if (name == "scrollSpeed" || name == "mirrorsize")
    {
        const float v = action.valueA;
        // A number that is not finite is no speed or size.
        if (!std::isfinite(v))
        {
            VE_LOG_WARNING("Drone director: ignored %s value", name.c_str());
            return;
        }
        if (name == "scrollSpeed")
        {
            SetLabel(m_menuRoot, "scrollSpeedValue", Format("%.0f%%", 100.0f * v));
            SetSlider(m_menuRoot, "scrollSpeedSlider", v);
            ConfigManager::SetFloatVariable("scrollSpeed", v);
            if (teleprompter)
                teleprompter->SetScrollSpeed(v);
        }
        else
        {
            SetLabel(m_menuRoot, "mirrorSizeValue", Format("%.2f", v));
            SetSlider(m_menuRoot, "mirrorSizeSlider", v);
            ConfigManager::SetFloatVariable("mirrorSize", v);
        }
    }
    else if (name == "toggleTeleprompter")
    {
        SetChecked(m_menuRoot, "check_enable_teleprompter", action.checked);
        if (teleprompter)
            teleprompter->SetVisible(action.checked);
    }
    else if (name == "font_bigger" || name == "font_smaller")
    {
        const int size = ConfigManager::GetIntVariable("teleprompterFontSize");
        const int last = int(FONT_SIZE_NAMES.size()) - 1;
        const int n =
            name == "font_bigger" ? std::clamp(size - 1, 0, last) : std::clamp(size + 1, 0, last);
        ConfigManager::SetIntVariable("teleprompterFontSize", n);
        ShowFontSize(n);
        // The script is laid out again in the new size.
        if (teleprompter)
            teleprompter->ReloadScript();
    }
    else if (name == "singleScript")
    {
        if (teleprompter && action.checked != teleprompter->GetSingleScript())
            teleprompter->SetSingleScript(action.checked);
        ConfigManager::SetBoolVariable("SingleScript", action.checked);
    }
    else if (name == "droneToggle")
    {
        if (drone)
            drone->SetDroneEnabled(!drone->GetIsDroneEnabled());
    }
}

void DroneDirectorToolMenuHandler::Update(float)
{
    // Before the menu is built there is nothing to update.
    if (!m_menuRoot)
        return;
    DroneCamera* drone = Drone();
    if (drone)
    {
        std::pair<bool, bool> dirty = drone->GetAreMenusDirty();
        const bool primary = m_tool->IsPrimary();
        bool* own = primary ? &dirty.first : &dirty.second;
        if (*own)
        {
            ShowFocus(*drone);
            *own = false;
            m_scriptsDirty = true;
        }
        drone->SetAreMenusDirty(dirty);
    }
    if (m_scriptsDirty)
    {
        RefreshScriptList();
        m_scriptsDirty = false;
    }
    Teleprompter* teleprompter = Prompter();
    SetChecked(m_menuRoot, "check_enable_teleprompter", teleprompter && teleprompter->IsVisible());
    SetChecked(m_menuRoot, "toggle_drone_camera", drone && drone->GetIsDroneEnabled());
}

void DroneDirectorToolMenuHandler::RefreshScriptList()
{
    auto* list = Element<ScrollWindow>(m_menuRoot, "scripts_scrollwindow");
    if (!list)
        return;
    list->UnregisterInput();
    list->DeleteChildren();
    Teleprompter* teleprompter = Prompter();
    const std::vector<std::string> names =
        teleprompter ? teleprompter->GetScriptNames() : std::vector<std::string>();
    if (GuiElement* placeholder = m_menuRoot->FindChild("default_text"))
        placeholder->SetVisible(names.empty());
    const glm::vec4 highlight = GUILoader::Instance().GetColorVariable("Background");
    float y = 0.0f;
    for (const std::string& script : names)
    {
        // Without a choice the last script shows as chosen; the teleprompter is not told.
        if (m_selectedScript.empty())
            m_selectedScript = names.back();
        // Loaded with the first list: a host that only reads the tool document loads none.
        if (!m_itemTemplate && !m_templateTried)
        {
            m_templateTried = true;
            m_itemTemplate.reset(GUILoader::Instance().LoadDOC("ScriptToolButtonTemplate.xml"));
        }
        if (!m_itemTemplate)
            break;
        GuiElement* row = m_itemTemplate->CloneTree();
        row->SetLayoutRule(kTopRule, kPtUnit, y);
        if (auto* button = Element<Button>(row, "Button"))
        {
            button->SetAction("selected_script");
            button->SetArgument(script);
            if (script == m_selectedScript)
                button->GetRenderProxy().SetColor(highlight);
        }
        SetLabel(row, "ButtonLabel", script);
        list->AddChild(row);
        y += kRowPoints;
    }
    // The last row's spacing is not content; an empty list has none.
    list->SetContentLength(std::max(0.0f, y - 30.0f));
    list->SetSnapInterval(kSnapPoints);
    auto* services = ToolServicesOf<DroneDirectorToolServices>(m_tool->GetHost());
    if (Qe::EventManager* events = services ? services->GetEventManager() : nullptr)
        list->RegisterInput(events, m_tool->IsPrimary() ? 8 : 16);
}
