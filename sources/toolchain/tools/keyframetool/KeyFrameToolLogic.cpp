#include "toolchain/tools/keyframetool/KeyFrameToolLogic.h"

#include "keyframes/ITrack.h"
#include "keyframes/KeyFrameManager.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/BaseProject.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/IController.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/tools/keyframetool/KeyFrameCameraMarker.h"
#include "toolchain/tools/keyframetool/KeyFrameToolMenuHandler.h"
#include "toolchain/tools/keyframetool/KeyFrameToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <glm/gtc/quaternion.hpp>

namespace
{
constexpr int kUp = 0;
constexpr int kDown = 1;
constexpr int kLeft = 2;
constexpr int kRight = 3;
const glm::ivec3 kMarkerColour(200, 200, 200);

bool IsPressed(Qe::VR::IController& controller, int button)
{
    const std::vector<int32_t>& states = controller.GetButtonStates();
    return size_t(button) < states.size() &&
           (states[size_t(button)] & Qe::VR::IController::kPressed);
}
} // namespace

KeyFrameToolLogic::KeyFrameToolLogic(Tool* tool) : ToolchainComponent(tool) {}

KeyFrameToolLogic::~KeyFrameToolLogic() = default;

KeyFrameToolServices* KeyFrameToolLogic::Services() const
{
    return ToolServicesOf<KeyFrameToolServices>(m_tool->GetHost());
}

void KeyFrameToolLogic::ReadParameters(const pugi::xml_node&)
{
    // Without a GL context (tools read without a window) the icons could not be made.
    if (OpenGL::Get().IsLoaded())
    {
        TextureManager& textures = TextureManager::Instance();
        m_showIcon = textures.GetTexture("show.pvr", true);
        m_hideIcon = textures.GetTexture("hide.pvr", true);
        m_nextIcon = textures.GetTexture("next_icon.pvr", true);
        m_previousIcon = textures.GetTexture("previous_icon.pvr", true);
        m_captureIcon = textures.GetTexture("captureButton.pvr", true);
    }
    auto* radial = m_tool->Find<HexaRadialMenuComponent>();
    if (!radial)
        return;
    KeyFrameToolServices* services = Services();
    KeyFrameManager* keys = services ? services->GetToolKeyFrames() : nullptr;
    m_keyFramesShown = keys && keys->GetAreKeyFramesActive();
    ShowKeyFramesButton(m_keyFramesShown);
    radial->SetButtonCallback(HexaButtonSlot(kUp), RadialMenuBase::Select,
                              [this] { ToggleKeyFrames(); });
    const RadialSlot down = HexaButtonSlot(kDown);
    radial->SetButtonIcon(down, m_captureIcon);
    radial->SetButtonLabel(down, "Copy Previous Keyframe");
    radial->SetButtonCallback(down, RadialMenuBase::Select, [this] { CopyPreviousKeyFrame(); });
    for (const bool forward : {true, false})
    {
        const RadialSlot slot = HexaButtonSlot(forward ? kRight : kLeft);
        radial->SetButtonIcon(slot, forward ? m_nextIcon : m_previousIcon);
        radial->SetButtonLabel(slot, forward ? "Increase Place On Timeline"
                                             : "Decrease Place On Timeline");
        radial->SetButtonCallback(slot, RadialMenuBase::Enter,
                                  [this, forward] { StartStepping(forward); });
        radial->SetButtonCallback(slot, RadialMenuBase::Leave, [this] { StopStepping(); });
        radial->SetButtonCallback(slot, RadialMenuBase::Select, [this] { StopStepping(); });
    }
}

void KeyFrameToolLogic::ShowKeyFramesButton(bool active)
{
    auto* radial = m_tool->Find<HexaRadialMenuComponent>();
    if (!radial)
        return;
    const RadialSlot up = HexaButtonSlot(kUp);
    radial->SetButtonIcon(up, active ? m_hideIcon : m_showIcon);
    radial->SetButtonLabel(up, active ? "Turn Off Key Frames" : "Turn On Key Frames");
}

void KeyFrameToolLogic::StartStepping(bool forward)
{
    (forward ? m_stepForward : m_stepBackward) = true;
    m_stepTimer = 0.0f;
}

void KeyFrameToolLogic::StopStepping()
{
    m_stepForward = false;
    m_stepBackward = false;
}

void KeyFrameToolLogic::RefreshMenu() const
{
    if (auto* menu = m_tool->Find<KeyFrameToolMenuHandler>())
        menu->Refresh();
}

bool KeyFrameToolLogic::CanAddKeyFrames() const
{
    KeyFrameToolServices* services = Services();
    KeyFrameManager* keys = services ? services->GetToolKeyFrames() : nullptr;
    return keys && !keys->GetIsCapturing() && services->GetProject();
}

glm::mat4 KeyFrameToolLogic::ControllerWorldPose(const Qe::VR::IController& controller) const
{
    glm::mat4 pose = controller.GetOrientation();
    pose[3] = glm::vec4(controller.GetPosition() + glm::vec3(pose[3]), 1.0f);
    const Qe::VRWorldTransform& transform = m_tool->GetHost()->GetVRWorldTransform();
    // The world transform's rotation turns the pose; its translation moves the position.
    glm::mat4 out = transform.GetRotationMatrix() * pose;
    out[3] += glm::vec4(transform.GetTranslation(), 0.0f);
    return out;
}

void KeyFrameToolLogic::PrepareKeyFrame() const
{
    KeyFrameToolServices* services = Services();
    services->GetToolKeyFrames()->SetAreKeyFramesActive(true);
    BaseProject* project = services->GetProject();
    VoxelProject* attached = services->GetAttachedProject();
    if (VoxelProject* main = BaseProject::ToVoxelProject(project))
        main->ShareProjectSettings();
    // The attached project is published once, also when it is the current one.
    if (attached && attached != BaseProject::ToVoxelProject(project))
        attached->ShareProjectSettings();
    if (MultiplayerClient* client = services->GetMultiplayerClient())
    {
        client->UpdateRotationCount(0);
        client->UpdateRotationDirection(glm::vec3(0.0f));
        client->UpdateRotationPoint(glm::vec3(0.0f));
    }
}

void KeyFrameToolLogic::AddKeyFrameAtController(const Qe::VR::IController& controller)
{
    KeyFrameToolServices* services = Services();
    KeyFrameManager* keys = services->GetToolKeyFrames();
    PrepareKeyFrame();
    keys->SetIsCapturingPreview(true);
    if (StateSync::WorldState* world = services->GetWorldState())
        world->Set(StateSync::WorldStateBlock::HeadTransform, ControllerWorldPose(controller));
    if (const std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(kWorldStateTrack))
        track->AddKeyFrame(keys->GetTime(), 0, true);
    keys->SetAreMenusDirty(true, true);
    RefreshMenu();
}

void KeyFrameToolLogic::CopyPreviousKeyFrame()
{
    if (!CanAddKeyFrames())
        return;
    KeyFrameManager* keys = Services()->GetToolKeyFrames();
    PrepareKeyFrame();
    keys->SetUsePrevCamera(true);
    keys->SetIsCapturingPreview(true);
    if (const std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(kWorldStateTrack))
        track->AddKeyFrame(keys->GetTime(), 0, true);
    keys->SetAreMenusDirty(true, true);
}

void KeyFrameToolLogic::ToggleKeyFrames()
{
    KeyFrameToolServices* services = Services();
    KeyFrameManager* keys = services ? services->GetToolKeyFrames() : nullptr;
    if (!keys)
        return;
    keys->SetAreKeyFramesActive(!keys->GetAreKeyFramesActive());
    ShowKeyFramesButton(keys->GetAreKeyFramesActive());
}

bool KeyFrameToolLogic::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                      int32_t button)
{
    if (!CanAddKeyFrames() || button != Qe::VR::IController::Trigger)
        return false;
    m_isTriggerHeld = true;
    return true;
}

bool KeyFrameToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                        int32_t button)
{
    if (!CanAddKeyFrames() || button != Qe::VR::IController::Trigger || !m_isTriggerHeld)
        return false;
    m_isTriggerHeld = false;
    if (device)
        AddKeyFrameAtController(*device);
    return true;
}

void KeyFrameToolLogic::Update(float seconds)
{
    KeyFrameToolServices* services = Services();
    KeyFrameManager* keys = services ? services->GetToolKeyFrames() : nullptr;
    if (!keys)
        return;
    if (m_keyFramesShown != keys->GetAreKeyFramesActive())
    {
        m_keyFramesShown = !m_keyFramesShown;
        ShowKeyFramesButton(m_keyFramesShown);
    }
    m_stepTimer += seconds;
    int32_t delta = 0;
    if ((m_stepForward || m_stepBackward) && m_stepTimer > kStepSeconds)
    {
        const int n = int(m_stepTimer * 20.0f);
        delta = (m_stepForward ? kStepMilliseconds : -kStepMilliseconds) * n;
        m_stepTimer -= kStepSeconds * float(n);
    }
    const int32_t time = keys->GetTime() + delta;
    if (m_moveKeyFrame)
        keys->SetTimeAndMoveKeyFrame(kWorldStateTrack, time);
    else
        keys->SetTime(time, false);
    if (delta != 0)
        RefreshMenu();

    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!controller || !IsPressed(*controller, Qe::VR::IController::Trigger))
    {
        m_isTriggerHeld = false;
        return;
    }
    if (!m_isTriggerHeld)
        return;
    const glm::mat4 pose = ControllerWorldPose(*controller);
    KeyFrameCameraMarker::Draw(m_tool->GetHost()->GetGeometryRenderer(),
                               services->GetProject() != nullptr, glm::vec3(pose[3]),
                               glm::quat_cast(glm::mat3(pose)), kMarkerColour, "");
}
