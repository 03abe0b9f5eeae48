#include "toolchain/tools/dronedirectortool/DroneDirectorToolLogic.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "keyframes/KeyFrameManager.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/IController.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "studio/DroneCamera.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/tools/dronedirectortool/DroneDirectorToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"
#include "virtualdisplay/MenuViewIntersection.h"
#include "virtualdisplay/Teleprompter.h"
#include "virtualdisplay/VirtualDisplay.h"

namespace
{
constexpr int kCameraButton = 3;
constexpr int kFocusButton = 2;
constexpr int kExtendButton = 0;
constexpr int kShortenButton = 1;
constexpr int kPrimaryRadialView = 11;
constexpr int kSecondaryRadialView = 10;
constexpr float kTipOffset = 0.07f;
constexpr float kStickVertexSize = 0.005f;
const glm::ivec4 kStickColour(5, 5, 5, 255);

bool IsPressed(Qe::VR::IController& controller, int button)
{
    const std::vector<int32_t>& states = controller.GetButtonStates();
    return size_t(button) < states.size() &&
           (states[size_t(button)] & Qe::VR::IController::kPressed);
}
} // namespace

DroneDirectorToolLogic::DroneDirectorToolLogic(Tool* tool) : ToolchainComponent(tool) {}

DroneDirectorToolLogic::~DroneDirectorToolLogic() = default;

DroneDirectorToolServices* DroneDirectorToolLogic::Services() const
{
    return ToolServicesOf<DroneDirectorToolServices>(m_tool->GetHost());
}

void DroneDirectorToolLogic::ReadParameters(const pugi::xml_node&)
{
    // Without a GL context (tools read without a window) the icons could not be made.
    if (OpenGL::Get().IsLoaded())
    {
        TextureManager& textures = TextureManager::Instance();
        m_cameraOnIcon = textures.GetTexture("Drone_CameraON.pvr", true);
        m_cameraOffIcon = textures.GetTexture("Drone_CameraOFF.pvr", true);
        m_focusUserIcon = textures.GetTexture("Drone_FocusUSER.pvr", true);
        m_focusDataIcon = textures.GetTexture("Drone_FocusDATA.pvr", true);
        m_stickUpIcon = textures.GetTexture("Drone_SelfieStickUP.pvr", true);
        m_stickDownIcon = textures.GetTexture("Drone_SelfieStickDOWN.pvr", true);
    }
    auto* radial = m_tool->Find<HexaRadialMenuComponent>();
    if (!radial)
        return;
    const RadialSlot camera = HexaButtonSlot(kCameraButton);
    radial->SetButtonIcon(camera, m_cameraOffIcon);
    radial->SetButtonCallback(camera, RadialMenuBase::Select, [this] { ToggleStudioCamera(); });
    radial->SetButtonLabel(camera, "Turn Studio Camera Off");
    const RadialSlot focus = HexaButtonSlot(kFocusButton);
    radial->SetButtonIcon(focus, m_focusDataIcon);
    radial->SetButtonCallback(focus, RadialMenuBase::Select, [this] { ToggleFocus(); });
    radial->SetButtonLabel(focus, "Focus On Data");
    const struct
    {
        int button;
        const Qe::TexturePtr& icon;
        const char* label;
        bool extend;
    } sticks[] = {{kExtendButton, m_stickUpIcon, "Extend Selfie Stick", true},
                  {kShortenButton, m_stickDownIcon, "Shorten Selfie Stick", false}};
    for (const auto& stick : sticks)
    {
        const RadialSlot slot = HexaButtonSlot(stick.button);
        radial->SetButtonIcon(slot, stick.icon);
        if (stick.extend)
            radial->SetButtonCallback(slot, RadialMenuBase::Hover, [this] { StartExtending(); });
        else
            radial->SetButtonCallback(slot, RadialMenuBase::Hover, [this] { StartShortening(); });
        radial->SetButtonCallback(slot, RadialMenuBase::Leave, [this] { StopStick(); });
        radial->SetButtonCallback(slot, RadialMenuBase::Select, [this] { StopStick(); });
        radial->SetButtonLabel(slot, stick.label);
    }
}

void DroneDirectorToolLogic::ToggleStudioCamera()
{
    DroneDirectorToolServices* services = Services();
    DroneCamera* drone = services ? services->GetDroneCamera() : nullptr;
    if (!drone)
        return;
    const bool enabled = !drone->GetIsDroneEnabled();
    drone->SetDroneEnabled(enabled);
    if (auto* radial = m_tool->Find<HexaRadialMenuComponent>())
    {
        const RadialSlot slot = HexaButtonSlot(kCameraButton);
        radial->SetButtonIcon(slot, enabled ? m_cameraOffIcon : m_cameraOnIcon);
        radial->SetButtonLabel(slot, enabled ? "Turn Studio Camera Off" : "Turn Studio Camera On");
    }
}

void DroneDirectorToolLogic::ToggleFocus()
{
    DroneDirectorToolServices* services = Services();
    DroneCamera* drone = services ? services->GetDroneCamera() : nullptr;
    if (!drone)
        return;
    // The button always offers the other focus.
    const bool onData = drone->GetFocusMode() == 1;
    drone->SetFocusMode(onData ? 0 : 1);
    if (auto* radial = m_tool->Find<HexaRadialMenuComponent>())
    {
        const RadialSlot slot = HexaButtonSlot(kFocusButton);
        radial->SetButtonIcon(slot, onData ? m_focusDataIcon : m_focusUserIcon);
        radial->SetButtonLabel(slot, onData ? "Focus On Data" : "Focus On User");
    }
    drone->SetAreMenusDirty({true, true});
}

void DroneDirectorToolLogic::StopStick()
{
    m_isExtending = false;
    m_isShortening = false;
    m_hapticTimer = 0.0f;
}

void DroneDirectorToolLogic::MarkMenusDirty() const
{
    DroneDirectorToolServices* services = Services();
    if (DroneCamera* drone = services ? services->GetDroneCamera() : nullptr)
        drone->SetAreMenusDirty({true, true});
}

bool DroneDirectorToolLogic::IsRadialViewShown(const Qe::VR::IController& controller) const
{
    DroneDirectorToolServices* services = Services();
    VirtualDisplay* display = services ? services->GetVirtualDisplay() : nullptr;
    return display && display->IsViewVisible(controller.GetIsRight() ? kPrimaryRadialView
                                                                     : kSecondaryRadialView);
}

glm::vec3 DroneDirectorToolLogic::StickEnd(const Qe::VR::IController& controller) const
{
    // Along the same pointing axis as the controller tip, the stick's length beyond it.
    const glm::mat4& m = controller.GetOrientation();
    const glm::vec3 end =
        controller.GetPosition() + glm::vec3(m[3]) - (m_stickLength + kTipOffset) * glm::vec3(m[2]);
    return m_tool->GetHost()->GetVRWorldTransform().TransformPoint(end);
}

glm::vec3 DroneDirectorToolLogic::PlacementPoint(const Qe::VR::IController& controller) const
{
    return StickEnd(controller) + glm::vec3(0.0f, 0.0f, kRaise);
}

bool DroneDirectorToolLogic::OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                           int32_t button)
{
    if (button != Qe::VR::IController::Trigger)
        return false;
    m_isPlacing = true;
    DroneDirectorToolServices* services = Services();
    if (!services || !device || IsRadialViewShown(*device))
        return true;
    if (IsPressed(*device, Qe::VR::IController::Grip))
    {
        if (Teleprompter* teleprompter = services->GetTeleprompter())
            teleprompter->SetVisible(true);
    }
    else if (DroneCamera* drone = services->GetDroneCamera())
        drone->SetShouldEnableDrone();
    MarkMenusDirty();
    return true;
}

bool DroneDirectorToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                             int32_t button)
{
    if (button != Qe::VR::IController::Trigger)
        return false;
    DroneDirectorToolServices* services = Services();
    if (services && device)
    {
        const glm::vec3 point = PlacementPoint(*device);
        if (IsPressed(*device, Qe::VR::IController::Grip))
        {
            if (Teleprompter* teleprompter = services->GetTeleprompter())
                teleprompter->SetPosition(point);
        }
        else if (DroneCamera* drone = services->GetDroneCamera())
        {
            drone->SetDronePosition(point);
            if (MultiplayerClient* client = services->GetMultiplayerClient())
                client->UpdateDroneCameraTransform(drone->GetTransform());
        }
        MarkMenusDirty();
    }
    if (auto* radial = m_tool->Find<HexaRadialMenuComponent>())
        radial->SetButtonIcon(HexaButtonSlot(kCameraButton), m_cameraOffIcon);
    m_isPlacing = false;
    return true;
}

void DroneDirectorToolLogic::Update(float seconds)
{
    DroneDirectorToolServices* services = Services();
    if (!services)
        return;
    KeyFrameManager* keys = services->GetToolKeyFrames();
    if (keys && keys->GetIsCapturing())
        return;
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!controller)
        return;
    MenuStateMachine* menus = services->GetMenuStateMachine();
    VirtualDisplay* display = services->GetVirtualDisplay();
    if (menus && menus->IsMenuOpen() && display &&
        display->GetIntersection(controller, true).distance > 0.0f)
        return;

    if (m_isShortening || m_isExtending)
    {
        m_hapticTimer += seconds;
        // The bound is tested before the change: the length may end just past it.
        const bool atBound =
            m_isShortening ? m_stickLength < kMinLength : m_stickLength > kMaxLength;
        if (atBound)
            controller->TriggerHaptic(kPulse, 0);
        else
        {
            m_stickLength += (m_isShortening ? -kRate : kRate) * seconds;
            if (m_hapticTimer > kTickSeconds)
            {
                controller->TriggerHaptic(kPulse, 0);
                m_hapticTimer = 0.0f;
            }
        }
    }

    const glm::mat4& m = controller->GetOrientation();
    const glm::vec3 position = m_tool->GetHost()->GetVRWorldTransform().TransformPoint(
        controller->GetPosition() + glm::vec3(m[3]));
    const glm::vec3 end = StickEnd(*controller);
    // A release the tool did not hear still ends the placing.
    if (m_isPlacing && !IsPressed(*controller, Qe::VR::IController::Trigger))
        m_isPlacing = false;
    if (!m_isPlacing && !IsRadialViewShown(*controller))
        return;
    ToolchainHost* host = m_tool->GetHost();
    if (GeometryRenderer* renderer = host->GetGeometryRenderer())
    {
        renderer->AddVertex(position, kStickVertexSize, kStickColour);
        renderer->AddVertex(end, kStickVertexSize, kStickColour);
        // The sync encodes what was added since the renderer's mark, which emitting moves.
        if (UserGeometrySync* sync = host->GetUserGeometrySync())
            sync->SyncCylinders();
        renderer->EmitCylinders();
    }
    if (!m_isPlacing)
        return;
    const glm::vec3 point = end + glm::vec3(0.0f, 0.0f, kRaise);
    if (IsPressed(*controller, Qe::VR::IController::Grip))
    {
        if (Teleprompter* teleprompter = services->GetTeleprompter())
            teleprompter->SetPosition(point);
    }
    else if (DroneCamera* drone = services->GetDroneCamera())
        drone->SetDronePosition(point);
}
