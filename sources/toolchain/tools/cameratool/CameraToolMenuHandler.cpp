#include "toolchain/tools/cameratool/CameraToolMenuHandler.h"

#include "capture/CaptureManager.h"
#include "configsettings/ConfigManager.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/cameratool/CameraToolServices.h"

#include <array>

namespace
{
struct Row
{
    const char* control;
    const char* action;
    const char* variable;
};
constexpr std::array<Row, 2> kRows = {{
    {"skip_save_confirmation_checkbox", "skip_save_confirmation", "cameraToolSkipConfirmation"},
    {"high_res_camera_capture_checkbox", "high_res_camera_capture", "highResCameraCapture"},
}};

CaptureManager* Capture(const Tool& tool)
{
    auto* services = ToolServicesOf<CameraToolServices>(tool.GetHost());
    return services ? services->GetCaptureManager() : nullptr;
}
} // namespace

GuiElement* CameraToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("CameraToolMenu.xml");
    RefreshControls();
    return m_menuRoot;
}

void CameraToolMenuHandler::RefreshControls()
{
    for (const Row& row : kRows)
        if (auto* box =
                m_menuRoot ? dynamic_cast<Button*>(m_menuRoot->FindChild(row.control)) : nullptr)
            box->SetChecked(ConfigManager::GetBoolVariable(row.variable));
    if (CaptureManager* capture = Capture(*m_tool))
    {
        std::pair<bool, bool> dirty = capture->GetAreMenusDirty();
        (m_tool->IsPrimary() ? dirty.first : dirty.second) = false;
        capture->SetAreMenusDirty(dirty.first, dirty.second);
    }
}

void CameraToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    for (const Row& row : kRows)
        if (action.action == row.action)
            ConfigManager::SetBoolVariable(row.variable, action.checked);
    // Every event marks the other hand's menu.
    if (CaptureManager* capture = Capture(*m_tool))
    {
        std::pair<bool, bool> dirty = capture->GetAreMenusDirty();
        (m_tool->IsPrimary() ? dirty.second : dirty.first) = true;
        capture->SetAreMenusDirty(dirty.first, dirty.second);
    }
}

void CameraToolMenuHandler::Update(float)
{
    CaptureManager* capture = Capture(*m_tool);
    if (!capture || !m_menuRoot)
        return;
    const std::pair<bool, bool> dirty = capture->GetAreMenusDirty();
    if (m_tool->IsPrimary() ? dirty.first : dirty.second)
        RefreshControls();
}
