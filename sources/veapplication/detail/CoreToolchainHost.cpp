#include "veapplication/detail/CoreToolchainHost.h"

#include "core/Core.h"
#include "foundation/learningmodules/LearningModuleRecorderState.h"
#include "foundation/learningmodules/LearningModuleState.h"
#include "keyframes/KeyFrameManager.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MirrorMode.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projects/BaseProject.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateFields.h"
#include "studio/ImageArc.h"
#include "studio/Podium.h"
#include "tutorial/Tutorial.h"
#include "virtualdisplay/FlipMenu.h"
#include "virtualdisplay/PointerRay.h"
#include "virtualdisplay/Tablet.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/Wristwatch.h"
#include "virtualdisplay/vrselector/VRSelector.h"

namespace
{
// The controller's ray: from its tip along its tilted pointing axis, in world space.
void Ray(const Qe::VRWorldTransform& world, const Qe::VR::IController& controller,
         glm::vec3& origin, glm::vec3& direction)
{
    PointerRay(controller, &world, origin, direction);
}

using Block = StateSync::WorldStateBlock;
} // namespace

Qe::VRWorldTransform& CoreToolchainHost::GetVRWorldTransform()
{
    return *m_core->GetVRWorldTransform();
}

bool CoreToolchainHost::WorldToCurrentProject(const glm::vec3& world, glm::vec3& project) const
{
    VoxelProject* current = m_core->GetCurrentProject();
    ITransformation* transformation = current ? current->GetTransformation() : nullptr;
    if (!transformation)
        return false;
    project = transformation->WorldToLocal(world);
    return true;
}

Qe::IMaterialFactory* CoreToolchainHost::GetMaterialFactory() const
{
    return m_core->GetMaterialFactory();
}

ObjectScene* CoreToolchainHost::GetObjectScene() const
{
    return m_core->GetObjectScene();
}

GeometryRenderer* CoreToolchainHost::GetGeometryRenderer() const
{
    return m_core->GetGeometryRenderer();
}

UserGeometrySync* CoreToolchainHost::GetUserGeometrySync() const
{
    return m_core->GetUserGeometrySync();
}

Qe::VR::IVR* CoreToolchainHost::GetVR() const
{
    VRSelector* selector = m_core->GetVRSelector();
    return selector ? selector->GetVR().get() : nullptr;
}

bool CoreToolchainHost::ShouldUseVirtualDisplay() const
{
    VRSelector* selector = m_core->GetVRSelector();
    return selector && selector->ShouldUseVirtualDisplay();
}

void CoreToolchainHost::SetTool(int hand, const std::string& name)
{
    m_core->GetMenuStateMachine()->SetTool(hand == 1, name);
}

bool CoreToolchainHost::IsMenuOpen() const
{
    return m_core->GetMenuStateMachine()->IsMenuOpen();
}

void CoreToolchainHost::OnMenuButton()
{
    m_core->GetMenuStateMachine()->OnMenuButton();
}

bool CoreToolchainHost::IsTabletOpen() const
{
    return m_core->GetTablet()->IsOpen();
}

PanelHit CoreToolchainHost::GetTabletIntersection(const Qe::VR::IControllerPtr& controller)
{
    // The tablet casts the panels' pointer ray and counts the primary controller as hand 0.
    const MenuViewIntersection found = m_core->GetTablet()->GetIntersection(controller);
    PanelHit hit;
    hit.distance = found.distance;
    hit.position = found.normalizedPosition;
    hit.view = found.view;
    hit.cursor = found.id;
    return hit;
}

namespace
{
// A hand's hit of a panel as the view it lies on takes it.
MenuViewIntersection ToViewHit(const PanelHit& hit, int32_t view)
{
    MenuViewIntersection found;
    found.distance = hit.distance;
    found.normalizedPosition = hit.position;
    found.view = view;
    found.id = hit.cursor;
    return found;
}

MenuViewIntersection ToTabletHit(const PanelHit& hit)
{
    return ToViewHit(hit, Tablet::kView);
}
} // namespace

void CoreToolchainHost::TabletCursorMove(const PanelHit& hit)
{
    m_core->GetTablet()->CursorMove(ToTabletHit(hit));
}

void CoreToolchainHost::TabletCursorDown(const PanelHit& hit)
{
    m_core->GetTablet()->CursorDown(ToTabletHit(hit));
}

void CoreToolchainHost::TabletCursorUp(const PanelHit& hit)
{
    m_core->GetTablet()->CursorUp(ToTabletHit(hit));
}

PanelHit CoreToolchainHost::GetDisplayIntersection(const Qe::VR::IControllerPtr& controller,
                                                   bool menuOpen)
{
    PanelHit hit;
    if (!controller)
        return hit;
    glm::vec3 origin, direction;
    Ray(*m_core->GetVRWorldTransform(), *controller, origin, direction);
    // The panels count the primary (right) controller as hand 0.
    const int hand = controller->GetIsRight() ? 0 : 1;
    const MenuViewIntersection found =
        m_core->GetVirtualDisplay()->GetIntersection(origin, direction, hand, menuOpen, false);
    hit.distance = found.distance;
    hit.position = found.normalizedPosition;
    hit.view = found.view;
    hit.cursor = found.id;
    return hit;
}

void CoreToolchainHost::DisplayCursorMove(const PanelHit& hit)
{
    m_core->GetVirtualDisplay()->CursorMove(ToViewHit(hit, hit.view));
}

void CoreToolchainHost::DisplayCursorDown(const PanelHit& hit)
{
    m_core->GetVirtualDisplay()->CursorDown(ToViewHit(hit, hit.view));
}

void CoreToolchainHost::DisplayCursorUp(const PanelHit& hit)
{
    m_core->GetVirtualDisplay()->CursorUp(ToViewHit(hit, hit.view));
}

void CoreToolchainHost::HideCursor(int32_t cursor)
{
    m_core->GetVirtualDisplay()->HideCursor(cursor);
}

void CoreToolchainHost::ReleaseCursor(int32_t cursor)
{
    m_core->GetVirtualDisplay()->ReleaseCursor(cursor);
}

int32_t CoreToolchainHost::GetPrevIntersection(int32_t cursor) const
{
    return m_core->GetVirtualDisplay()->GetPrevIntersection(cursor);
}

bool CoreToolchainHost::IsViewVisible(int32_t view) const
{
    return m_core->GetVirtualDisplay()->IsViewVisible(view);
}

void CoreToolchainHost::SetDisplayControllers(const Qe::VR::IControllerPtr& primary,
                                              const Qe::VR::IControllerPtr& secondary)
{
    m_core->GetVirtualDisplay()->SetControllers(primary, secondary);
}

void CoreToolchainHost::SendScrollEvent(float offset, int32_t, int32_t cursor, int32_t view)
{
    if (Qe::EventManager* events = m_core->GetEventManager())
        events->Dispatch(Qe::BasicEvents::OnScrollEvent{offset, true, cursor},
                         m_core->GetVirtualDisplay()->GetMask(view));
}

glm::vec4 CoreToolchainHost::GetColorVariable(const std::string& name) const
{
    return GUILoader::Instance().GetColorVariable(name);
}

Qe::TexturePtr CoreToolchainHost::GetLabelTexture(const std::string& text,
                                                  const glm::vec4& textColor,
                                                  const glm::vec4& backgroundColor,
                                                  int32_t fontStyle, const glm::ivec2& size)
{
    LabelTextureFactory* labels = m_core->GetLabelTextureFactory();
    return labels
               ? labels->GetLabelTexture(text, textColor, backgroundColor, fontStyle, &size, true)
               : nullptr;
}

bool CoreToolchainHost::IsGrabToMoveEnabled() const
{
    return m_core->GetFlipMenu()->GetIsGrabMoveEnabled();
}

void CoreToolchainHost::SetWristMenuActive(bool active)
{
    m_core->GetFlipMenu()->SetIsShown(active);
}

void CoreToolchainHost::SetWristTransform(const glm::mat4& transform)
{
    m_core->GetWristwatch()->UpdateTransform(transform);
    m_core->GetFlipMenu()->SetTransform(m_core->GetWristwatch()->GetTransform());
}

bool CoreToolchainHost::IsCapturingKeyFrames() const
{
    return m_core->GetKeyFrameManager()->GetIsCapturing();
}

bool CoreToolchainHost::IsCapturingPreview() const
{
    return m_core->GetKeyFrameManager()->GetIsCapturingPreview();
}

void CoreToolchainHost::StopIntroSequence()
{
    m_core->GetKeyFrameManager()->SetPlayIntroSequence(false);
}

int32_t CoreToolchainHost::GetNarrationState() const
{
    return m_core->GetNarrationPlayer()->GetState();
}

int32_t CoreToolchainHost::GetClientState() const
{
    return m_core->GetMultiplayerClient()->GetState();
}

bool CoreToolchainHost::IsActiveState() const
{
    return m_core->GetMultiplayerClient()->IsActiveState();
}

int32_t CoreToolchainHost::GetUserId() const
{
    return m_core->GetMultiplayerClient()->GetUserId();
}

uint32_t CoreToolchainHost::GetClientSlots() const
{
    return m_core->GetMultiplayerClient()->GetClientSlots();
}

void CoreToolchainHost::UpdateToolNames(const std::string& secondary, const std::string& primary)
{
    m_core->GetMultiplayerClient()->UpdateToolNames(secondary, primary);
}

void CoreToolchainHost::UpdateHardwareType(int32_t type)
{
    m_core->GetMultiplayerClient()->UpdateHardwareType(type);
}

void CoreToolchainHost::UpdateCutplaneAngleOffset(float offset)
{
    m_core->GetMultiplayerClient()->UpdateCutplaneAngleOffset(offset);
}

void CoreToolchainHost::UpdateHandleTransforms(const glm::mat4& secondary, const glm::mat4& primary)
{
    m_core->GetMultiplayerClient()->UpdateHandleTransforms(secondary, primary);
}

bool CoreToolchainHost::IsMirrorModeEnabled() const
{
    const StateSync::WorldState* state = m_core->GetWorldState();
    return state && state->Get<bool>(Block::IsMirrorModeEnabled);
}

glm::mat4 CoreToolchainHost::GetHandleTransform(int32_t slot, int32_t hand) const
{
    const StateSync::WorldState* state = m_core->GetWorldState();
    if (!state || slot < 0 || slot >= 32)
        return glm::mat4(1.0f);
    return state->Get<glm::mat4>((hand ? Block::HandleTransforms2 : Block::HandleTransforms) +
                                 size_t(slot) * sizeof(glm::mat4));
}

glm::mat4 CoreToolchainHost::GetHeadTransform(int32_t slot) const
{
    const StateSync::WorldState* state = m_core->GetWorldState();
    if (!state || slot < 0 || slot >= 32)
        return glm::mat4(1.0f);
    return state->Get<glm::mat4>(Block::HeadTransform + size_t(slot) * sizeof(glm::mat4));
}

std::string CoreToolchainHost::GetToolName(int32_t slot, int32_t hand) const
{
    const StateSync::WorldState* state = m_core->GetWorldState();
    if (!state || slot < 0)
        return std::string();
    StateSync::StringList names;
    if (!StateSync::WorldStateFields::GetStringListField(
            state->m_sections,
            hand ? StateSync::SecondToolNamesSection : StateSync::FirstToolNamesSection, names))
        return std::string();
    return size_t(slot) < names.size() ? names[size_t(slot)] : std::string();
}

int32_t CoreToolchainHost::GetHardwareType(int32_t slot) const
{
    const StateSync::WorldState* state = m_core->GetWorldState();
    if (!state || slot < 0 || slot >= 32)
        return 5;
    return state->Get<uint8_t>(Block::HardwareType + size_t(slot));
}

float CoreToolchainHost::GetCutplaneAngleOffset(int32_t slot) const
{
    const StateSync::WorldState* state = m_core->GetWorldState();
    if (!state || slot < 0 || slot >= 32)
        return 0.0f;
    return state->Get<float>(Block::CutplaneAngleOffset + size_t(slot) * sizeof(float));
}

glm::mat4 CoreToolchainHost::MirrorSeatTransform(const glm::mat4& pose, int32_t slot,
                                                 int32_t localSlot) const
{
    glm::mat4 placed = pose;
    // A pose that is not finite comes back as it is; the tool chain draws none of those.
    MirrorMode::PlaceHand(placed, slot, localSlot, m_core->GetRoom());
    return placed;
}

bool CoreToolchainHost::LearningModuleButton(bool press, const Qe::VR::IControllerPtr& controller,
                                             const Qe::VR::IControllerPtr& other, int32_t button)
{
    LearningModuleState* state = m_core->GetLearningModuleState();
    const auto code = Qe::VR::IController::Button(button);
    return press ? state->OnPress(controller, other, code)
                 : state->OnUnpress(controller, other, code);
}

bool CoreToolchainHost::LearningRecorderButton(bool press, const Qe::VR::IControllerPtr& controller,
                                               const Qe::VR::IControllerPtr& other, int32_t button)
{
    LearningModuleRecorderState* state = m_core->GetLearningModuleRecorderState();
    const auto code = Qe::VR::IController::Button(button);
    return press ? state->OnPress(controller, other, code)
                 : state->OnUnpress(controller, other, code);
}

void CoreToolchainHost::SetHandPose(bool primary, const glm::vec3& position,
                                    const glm::mat4& rotation)
{
    Podium* podium = m_core->GetPodium();
    ImageArc* arc = m_core->GetImageArc();
    if (primary)
    {
        podium->SetFirstHandPosition(position);
        podium->SetFirstHandRotation(rotation);
        arc->SetFirstHandPosition(position);
    }
    else
    {
        arc->SetSecondHandPosition(position);
        podium->SetSecondHandPosition(position);
        podium->SetSecondHandRotation(rotation);
    }
}

void CoreToolchainHost::BeginImageArcSwipe(bool primary, const glm::vec3& position)
{
    m_core->GetImageArc()->SetGrabHand(primary);
    m_core->GetImageArc()->BeginSwipe(position);
}

bool CoreToolchainHost::IsTutorialRunning() const
{
    return Tutorial::Instance().IsRunning();
}

bool CoreToolchainHost::IsTutorialButtonHighlighted(const std::string& name) const
{
    return Tutorial::Instance().IsButtonHighlighted(name);
}

void CoreToolchainHost::OnTutorialEvent(const std::string& name)
{
    Tutorial::Instance().OnEvent(name);
}

ToolModuleServices* CoreToolchainHost::GetToolServices() const
{
    return m_core;
}
