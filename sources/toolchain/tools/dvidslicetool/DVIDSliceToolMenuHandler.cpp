#include "toolchain/tools/dvidslicetool/DVIDSliceToolMenuHandler.h"

#include "configsettings/ConfigManager.h"
#include "logging/Print.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/Slider.h"
#include "toolchain/Tool.h"
#include "toolchain/tools/dvidslicetool/DVIDSliceToolLogic.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
constexpr int32_t kValueFontStyle = 4;

struct Setting
{
    const char* action;
    const char* key;
    const char* slider;
    const char* label;
};

constexpr Setting kSettings[] = {
    {"slice_size", "sliceSize", "slice_size_slider", "slice_size_value"},
    {"slice_dist", "sliceDist", "slice_cutplane_dist", "slice_dist_value"},
};

void Show(GuiElement* root, const Setting& setting, int value, bool slider)
{
    if (!root)
        return;
    if (auto* label = dynamic_cast<Label*>(root->FindChild(setting.label)))
        label->SetText(DVIDSliceToolMenuHandler::ValueText(value), kValueFontStyle, false);
    if (slider)
        if (auto* control = dynamic_cast<Slider*>(root->FindChild(setting.slider)))
            control->SetValue(float(value));
}
} // namespace

std::optional<int> DVIDSliceToolMenuHandler::SliderInt(float value)
{
    if (!std::isfinite(value) || value >= 2147483520.0f || value <= -2147483520.0f)
        return std::nullopt;
    return int(value);
}

std::string DVIDSliceToolMenuHandler::ValueText(int value)
{
    char text[32];
    std::snprintf(text, sizeof text, " %d ", value);
    return text;
}

GuiElement* DVIDSliceToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("DvidSliceToolMenu.xml");
    if (const Qe::VR::IControllerPtr& controller = m_tool->GetController())
        for (const Setting& setting : kSettings)
            Show(m_menuRoot, setting, DVIDSliceToolLogic::HandSetting(setting.key, controller),
                 true);
    return m_menuRoot;
}

void DVIDSliceToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& event)
{
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!controller)
        return;
    for (const Setting& setting : kSettings)
    {
        if (event.action != setting.action)
            continue;
        const std::optional<int> value = SliderInt(event.valueA);
        if (!value)
        {
            VE_LOG_WARNING("Ignored %s value %f", setting.action, double(event.valueA));
            return;
        }
        const std::string key = std::string(setting.key) + (controller->GetIsRight() ? "R" : "L");
        ConfigManager::SetIntVariable(key.c_str(), *value);
        // The slider that sent the value keeps its own position.
        Show(m_menuRoot, setting, *value, false);
        return;
    }
}
