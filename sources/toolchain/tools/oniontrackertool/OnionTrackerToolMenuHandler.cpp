#include "toolchain/tools/oniontrackertool/OnionTrackerToolMenuHandler.h"

#include "configsettings/ConfigManager.h"
#include "foundation/oniontrackingmanager/OnionTrackingManager.h"
#include "logging/Print.h"
#include "projects/BaseProject.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qegui/Slider.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/oniontrackertool/OnionTrackerToolLogic.h"
#include "toolchain/tools/oniontrackertool/OnionTrackerToolScene.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr int kLastColor = 6;

template <typename T> T* Element(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

struct Switch
{
    const char* action;
    const char* key;
    const char* box;
};
const Switch kSwitches[] = {
    {"onion_series_numbers", "showOnionSeriesNumbers", "show_series_numbers_checkbox"},
    {"onion_trails", "showOnionTrails", "onion_trails_checkbox"},
    {"advance_frame", "advanceFrameOnRelease", "advance_frame_checkbox"},
    {"erase_mode", "eraseEntireOnionSeries", "erase_mode_checkbox"},
};

void ShowSkip(GuiElement* root, int skip)
{
    char text[32];
    std::snprintf(text, sizeof text, " %d ", skip);
    if (auto* label = Element<Label>(root, "frame_skip_value"))
        label->SetText(text, TextEngine::Instance().GetFontStyle("Large"), true);
}
} // namespace

OnionTrackerToolMenuHandler::~OnionTrackerToolMenuHandler() = default;

void OnionTrackerToolMenuHandler::RefreshCheckboxes()
{
    for (const Switch& each : kSwitches)
        if (auto* box = Element<Button>(m_menuRoot, each.box))
            box->SetChecked(ConfigManager::GetBoolVariable(each.key));
}

GuiElement* OnionTrackerToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("OnionTrackerToolMenu.xml");
    auto* logic = m_tool->Find<OnionTrackerToolLogic>();
    auto* scene = dynamic_cast<OnionTrackerToolScene*>(GetScene());
    if (auto* box = Element<Button>(m_menuRoot, "color_series_checkbox"))
        box->SetChecked(logic && logic->IsColorSeriesMode());
    const int skip = scene ? scene->GetFrameSkip() : 1;
    if (auto* slider = Element<Slider>(m_menuRoot, "frame_skip_slider"))
        slider->SetValue(float(skip));
    ShowSkip(m_menuRoot, skip);
    if (auto* radio = Element<RadioButton>(m_menuRoot, "onion_color_radio_button"))
        radio->RefreshItems(glm::ivec2(4, 2), scene ? scene->GetColor() : 0, GetColorNames(),
                            GetColors());
    RefreshCheckboxes();
    return m_menuRoot;
}

void OnionTrackerToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    const std::string& name = action.action;
    for (const Switch& each : kSwitches)
        if (name == each.action)
        {
            ConfigManager::SetBoolVariable(each.key, action.checked);
            auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
            BaseProject* project = services ? services->GetProject() : nullptr;
            if (project && project->GetOnionTrackingManager())
                project->GetOnionTrackingManager()->SetAreMenusDirty(
                    {!m_tool->IsPrimary(), m_tool->IsPrimary()});
            return;
        }
    auto* scene = dynamic_cast<OnionTrackerToolScene*>(GetScene());
    if (name == "onion_color_series")
    {
        if (auto* logic = m_tool->Find<OnionTrackerToolLogic>())
            logic->SetColorSeriesMode(action.checked);
    }
    else if (name == "onion_frame_skip")
    {
        // A value that is no number (or no int) would make the truncation undefined.
        if (!std::isfinite(action.valueA) || std::abs(action.valueA) > 1.0e6f)
        {
            VE_LOG_WARNING("The frame skip %g is ignored.", double(action.valueA));
            return;
        }
        const int skip = int(action.valueA);
        if (scene)
            scene->SetFrameSkip(skip);
        ShowSkip(m_menuRoot, skip);
    }
    else if (name == "select_onion_color")
    {
        const std::optional<int> color = ParseMenuIndex(action.argument, 0, kLastColor);
        if (!color)
        {
            VE_LOG_WARNING("The onion colour \"%s\" is ignored: colours are 0 to %d.",
                           action.argument.c_str(), kLastColor);
            return;
        }
        if (scene)
            scene->SetColor(*color);
    }
}

void OnionTrackerToolMenuHandler::Update(float)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    BaseProject* project = services ? services->GetProject() : nullptr;
    OnionTrackingManager* manager = project ? project->GetOnionTrackingManager() : nullptr;
    if (!manager)
        return;
    std::pair<bool, bool> dirty = manager->GetAreMenusDirty();
    bool& mine = m_tool->IsPrimary() ? dirty.first : dirty.second;
    if (!mine)
        return;
    RefreshCheckboxes();
    mine = false;
    manager->SetAreMenusDirty(dirty);
}
