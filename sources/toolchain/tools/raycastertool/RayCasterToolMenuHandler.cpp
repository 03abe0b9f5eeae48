#include "toolchain/tools/raycastertool/RayCasterToolMenuHandler.h"

#include "configsettings/ConfigManager.h"
#include "foundation/raycaster/RayCaster.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/DoubleSlider.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Histogram.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qegui/Slider.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/raycastertool/RayCasterToolLogic.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The lock modes the logic knows and the map modes of the ray caster's colour map (3 shows
// none).
constexpr int kLastLockMode = 3;
constexpr int kLastMapMode = 3;
constexpr int kBoxScaleFont = 4;

template <typename T> T* Element(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

std::string Format(const char* format, float value, const std::string& unit)
{
    char text[160];
    std::snprintf(text, sizeof text, format, double(value), unit.c_str());
    return text;
}
} // namespace

RayCasterToolMenuHandler::~RayCasterToolMenuHandler() = default;

std::string RayCasterToolMenuHandler::ThicknessText(const glm::vec2& thresholds,
                                                    const glm::vec3& box, const std::string& unit)
{
    return Format("Thickness: %.2f %s", (thresholds.y - thresholds.x) * box.y,
                  unit.empty() ? "units" : unit);
}

std::string RayCasterToolMenuHandler::VolumeText(const glm::vec2& thresholds, const glm::vec3& box,
                                                 const std::string& unit)
{
    const float thickness = (thresholds.y - thresholds.x) * box.y;
    return Format("Volume: %.2f cubic %s", box.z * box.x * thickness,
                  unit.empty() ? "units" : unit);
}

std::string RayCasterToolMenuHandler::BoxScaleText(float w, float c, const std::string& unit)
{
    return Format("%.2f %s2", 4.0f * w * w * c * c, unit.empty() ? "units" : unit);
}

VoxelProject* RayCasterToolMenuHandler::Project() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    return services ? services->GetCurrentProject() : nullptr;
}

RayCaster* RayCasterToolMenuHandler::Caster() const
{
    VoxelProject* project = Project();
    return project ? project->GetRayCaster() : nullptr;
}

RayCasterToolLogic* RayCasterToolMenuHandler::GetLogic() const
{
    return m_tool->Find<RayCasterToolLogic>();
}

std::string RayCasterToolMenuHandler::Unit() const
{
    VoxelProject* project = Project();
    return project ? project->GetProjectUnit() : std::string();
}

float RayCasterToolMenuHandler::LargestExtent() const
{
    VoxelProject* project = Project();
    if (!project)
        return 0.0f;
    const glm::vec3 size = project->GetStackSize();
    return std::max({size.x, size.y, size.z});
}

void RayCasterToolMenuHandler::MarkOtherHand(RayCaster& caster) const
{
    const bool primary = m_tool->IsPrimary();
    caster.SetChangeFlags(!primary, primary);
}

void RayCasterToolMenuHandler::RefreshThresholdSlider()
{
    RayCaster* caster = Caster();
    auto* slider = Element<DoubleSlider>(m_menuRoot, "RayThresholdsSlider");
    if (!caster || !slider)
        return;
    const glm::vec2 thresholds = caster->GetRayThresholds();
    slider->SetValueA(thresholds.x);
    slider->SetValueB(thresholds.y);
}

void RayCasterToolMenuHandler::RefreshResultTexts()
{
    RayCaster* caster = Caster();
    if (!caster)
        return;
    const glm::vec2 thresholds = caster->GetRayThresholds();
    const glm::vec3 box = caster->GetFrameExtents();
    if (auto* label = Element<Label>(m_menuRoot, "ThicknessText"))
        label->SetText(ThicknessText(thresholds, box, Unit()), false);
    if (auto* label = Element<Label>(m_menuRoot, "VolumeText"))
        label->SetText(VolumeText(thresholds, box, Unit()), false);
}

void RayCasterToolMenuHandler::RefreshHistogram()
{
    RayCaster* caster = Caster();
    auto* histogram = Element<Histogram>(m_menuRoot, "IntensityVsDisHistogram");
    if (!caster || !histogram)
        return;
    histogram->SetValues(caster->GetProfileTexture());
    histogram->SetXThresholds(caster->GetRayThresholds());
}

void RayCasterToolMenuHandler::SetupLockModeRadio()
{
    auto* radio = Element<RadioButton>(m_menuRoot, "ray_lock_radio_button");
    RayCasterToolLogic* logic = GetLogic();
    if (!radio)
        return;
    radio->SetItems(glm::ivec2(2, 2), logic ? logic->GetRayLockMode() : 0,
                    {"Unlocked", "Axial", "Sagittal", "Coronal"},
                    GUILoader::Instance().GetColorVariable("AccentSolid"));
}

void RayCasterToolMenuHandler::RefreshCheckboxes()
{
    RayCaster* caster = Caster();
    if (!caster)
        return;
    if (auto* box = Element<Button>(m_menuRoot, "show_ray_checkbox"))
        box->SetChecked(caster->GetShowRays());
    if (auto* box = Element<Button>(m_menuRoot, "skip_preview_checkbox"))
        box->SetChecked(caster->GetSkipPreview());
}

void RayCasterToolMenuHandler::RefreshBoxScale()
{
    RayCasterToolLogic* logic = GetLogic();
    if (!Project() || !logic)
        return;
    const float w = logic->GetBoxWidth();
    if (auto* label = Element<Label>(m_menuRoot, "boxScaleValue"))
        label->SetText(BoxScaleText(w, LargestExtent(), Unit()), kBoxScaleFont, false);
    if (auto* slider = Element<Slider>(m_menuRoot, "boxScaleSlider"))
        slider->SetValue(w);
}

GuiElement* RayCasterToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("RayCasterToolMenu.xml");
    RefreshThresholdSlider();
    RefreshResultTexts();
    RefreshHistogram();
    SetupLockModeRadio();
    RefreshCheckboxes();
    RefreshBoxScale();
    if (auto* box = Element<Button>(m_menuRoot, "auto_ray_cast_checkbox"))
        box->SetChecked(ConfigManager::GetBoolVariable("rayCastOnLaunch"));
    if (auto* radio = Element<RadioButton>(m_menuRoot, "ray_map_radio_button"))
    {
        RayCaster* caster = Caster();
        radio->SetItems(glm::ivec2(2, 2), caster ? caster->GetMapMode() : kLastMapMode,
                        {"Thickness", "Porosity", "Density", "None"},
                        GUILoader::Instance().GetColorVariable("AccentSolid"));
    }
    return m_menuRoot;
}

void RayCasterToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    const std::string& name = action.action;
    if (name == "select_ray_lock_mode")
    {
        const std::optional<int> mode = ParseMenuIndex(action.argument, 0, kLastLockMode);
        RayCasterToolLogic* logic = GetLogic();
        if (!mode)
            VE_LOG_WARNING("The lock mode \"%s\" is ignored: modes are 0 to %d.",
                           action.argument.c_str(), kLastLockMode);
        else if (logic)
            logic->SetRayLockMode(*mode);
        return;
    }
    if (name == "cast_ray_on_launching")
    {
        ConfigManager::SetBoolVariable("rayCastOnLaunch", action.checked);
        return;
    }
    if (name == "deleteSavedSites")
    {
        auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
        MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr;
        if (!menus)
            return;
        ToolchainHost* host = m_tool->GetHost();
        menus->ShowPrompt(
            "This will permanently delete the saved sites.", "Delete saved sites?", "Cancel",
            "Delete", "", [] {},
            [host]
            {
                // The project is looked up when the answer comes: it may have closed meanwhile.
                auto* now = ToolServicesOf<AnnotationToolServices>(host);
                VoxelProject* project = now ? now->GetCurrentProject() : nullptr;
                if (RayCaster* caster = project ? project->GetRayCaster() : nullptr)
                {
                    caster->ClearSites();
                    caster->RemoveSiteMarkers();
                }
            },
            {});
        return;
    }
    if (name != "ray_distance_thresholds" && name != "select_ray_map_mode" && name != "export" &&
        name != "show_rays" && name != "skip_preview" && name != "boxScale")
        return;
    RayCaster* caster = Caster();
    if (!caster)
        return;
    if (name == "ray_distance_thresholds")
    {
        caster->SetRayThresholds(glm::vec2(std::min(action.valueA, action.valueB),
                                           std::max(action.valueA, action.valueB)));
        RefreshHistogram();
        MarkOtherHand(*caster);
        RefreshResultTexts();
    }
    else if (name == "select_ray_map_mode")
    {
        const std::optional<int> mode = ParseMenuIndex(action.argument, 0, kLastMapMode);
        if (!mode)
        {
            VE_LOG_WARNING("The map mode \"%s\" is ignored: modes are 0 to %d.",
                           action.argument.c_str(), kLastMapMode);
            return;
        }
        caster->SetMapMode(*mode);
        MarkOtherHand(*caster);
    }
    else if (name == "export")
        caster->SetExportRequested(true);
    else if (name == "show_rays")
    {
        caster->SetShowRays(action.checked);
        MarkOtherHand(*caster);
    }
    else if (name == "skip_preview")
    {
        caster->SetSkipPreview(action.checked);
        MarkOtherHand(*caster);
    }
    else if (name == "boxScale")
    {
        if (auto* label = Element<Label>(m_menuRoot, "boxScaleValue"))
            label->SetText(BoxScaleText(action.valueA, LargestExtent(), Unit()), kBoxScaleFont,
                           false);
        if (RayCasterToolLogic* logic = GetLogic())
            logic->SetBoxScale(action.valueA);
    }
}

void RayCasterToolMenuHandler::Update(float)
{
    RayCaster* caster = Caster();
    if (!caster)
        return;
    std::pair<bool, bool> dirty = caster->GetChangeFlags();
    bool& mine = m_tool->IsPrimary() ? dirty.first : dirty.second;
    if (mine)
    {
        mine = false;
        caster->SetChangeFlags(dirty.first, dirty.second);
        RefreshHistogram();
        RefreshThresholdSlider();
        RefreshResultTexts();
        RefreshCheckboxes();
    }
    if (auto* box = Element<Button>(m_menuRoot, "auto_ray_cast_checkbox"))
        box->SetChecked(ConfigManager::GetBoolVariable("rayCastOnLaunch"));
}
