// What the other users of a session, and the viewers of a narration, see of the presenter's
// menus: the mirrored menu state built from the shared "NarrationMenuState", the panels the
// presenter shows ("MenuPanelVisibility"), and the narrator display that draws both with
// the presenter's pointer rays and the radial menus of every other user.
#include "menustates/MenuStateMachine.h"

#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "menustates/colorswitch/ColorSwitchMenuState.h"
#include "menustates/config/ConfigMenuState.h"
#include "menustates/densevoxelaction/DenseVoxelActionMenuState.h"
#include "menustates/help/HelpMenuState.h"
#include "menustates/mainmenu/MainMenuState.h"
#include "menustates/transferfunction/TransferFunctionMenuState.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projects/ProjectServices.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateFields.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolMenuHandler.h"
#include "toolchain/Toolchain.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <cmath>

namespace
{
using MirrorBlock = StateSync::WorldStateBlock;
constexpr int kMirrorUsers = 32;

bool FiniteMatrix(const glm::mat4& m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r]))
                return false;
    return true;
}

// The turn of -30 degrees about X by which a tracked controller becomes its pointer.
const glm::mat3 kPointerTilt(glm::vec3(1.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.8660254f, -0.5f),
                             glm::vec3(0.0f, 0.5f, 0.8660254f));

bool MirroredMenu(uint8_t id)
{
    return id != IState::Default && id != IState::ProjectViewer;
}
} // namespace

IState* MenuStateMachine::CreateMirroredState(uint8_t id)
{
    switch (id)
    {
    case IState::MainMenu:
        return new MainMenuState(this, true);
    case IState::Config:
        return new ConfigMenuState(this, true);
    case IState::DenseVoxelAction:
        return new DenseVoxelActionMenuState(this, true);
    case IState::ColorSwitch:
        return new ColorSwitchMenuState(this, true);
    case IState::TransferFunction:
        return new TransferFunctionMenuState(this, true);
    case IState::Help:
        return new HelpMenuState(this, true);
    default:
        return nullptr;
    }
}

void MenuStateMachine::UpdateNarrationMenuState(uint16_t value)
{
    const uint8_t lo = uint8_t(value & 0xFF);
    const int hi = value >> 8;
    // The owner indexes per-user data of 32 slots: a value naming another owner is a peer's
    // mistake or an attack, and changes nothing.
    if (hi >= kMirrorUsers)
        return;
    if (hi != m_mirroredUser || (MirroredMenu(lo) && !m_menuMirrored))
    {
        m_mirroredPrimaryTool.clear();
        m_mirroredSecondaryTool.clear();
        m_mirroredUser = hi;
    }
    m_menuMirrored = MirroredMenu(lo);
    m_mirroredMenuId = lo;
    if (m_mirroredState && m_mirroredState->GetMenuID() == lo)
        return;
    if (!m_mirroredState && lo == 0)
        return;
    if (lo >= IState::MainMenu && lo <= IState::Help)
    {
        delete m_mirroredState;
        m_mirroredState = CreateMirroredState(lo);
        ++m_mirrorGeneration;
        if (m_mirroredState)
        {
            m_mirroredState->Load();
            if (GuiElement* root = m_mirroredState->GetRoot())
                if (m_eventManager)
                    root->RegisterInput(m_eventManager, 1);
            m_mirroredState->Pause();
        }
        return;
    }
    // The state may still be drawn in this frame: it goes in a later frame, unless a value
    // has meanwhile built another state or asked for this one again.
    const uint64_t generation = m_mirrorGeneration;
    std::weak_ptr<bool> alive = m_alive;
    TaskManager::GetInstance().AddTask(TaskManager::Task(
        [](TaskManager::Task::Completion&) {},
        [this, alive, generation]
        {
            if (alive.expired() || generation != m_mirrorGeneration || !m_mirroredState ||
                m_mirroredState->GetMenuID() == m_mirroredMenuId)
                return;
            delete m_mirroredState;
            m_mirroredState = nullptr;
        }));
}

void MenuStateMachine::PublishMenuPanelVisibility()
{
    VirtualDisplay* d = m_display;
    if (!d)
        return;
    auto bit = [d](int32_t view, int shift) { return int32_t(d->IsViewVisible(view)) << shift; };
    int32_t v = 0;
    bool toolList = true;
    if (m_menuOpen)
        v = bit(VirtualDisplay::kMainView, 0) | bit(VirtualDisplay::kNavigationBar, 1) |
            bit(VirtualDisplay::kRightToolMenu, 3) | bit(VirtualDisplay::kLeftToolMenu, 4) |
            bit(VirtualDisplay::kRightToolbar, 8) | bit(VirtualDisplay::kLeftToolbar, 9);
    else if (d->IsViewLocked(VirtualDisplay::kRightToolMenu) ||
             d->IsViewLocked(VirtualDisplay::kLeftToolMenu))
    {
        if (d->IsViewLocked(VirtualDisplay::kRightToolMenu))
            v |= bit(VirtualDisplay::kRightToolMenu, 3) | 1 << 8;
        if (d->IsViewLocked(VirtualDisplay::kLeftToolMenu))
            v |= bit(VirtualDisplay::kLeftToolMenu, 4) | 1 << 9;
    }
    else
        toolList = false;
    if (toolList && d->IsViewVisible(VirtualDisplay::kToolList))
        v |= 1 << 10 | int32_t(d->GetIsToolListPrimary()) << 30;
    if (v == m_lastPanelMask)
        return;
    if (MultiplayerClient* client = Client())
        client->UpdateMenuPanelVisibility(uint32_t(v));
    m_lastPanelMask = v;
}

bool MenuStateMachine::MirroredPointer(int32_t user, bool primary, glm::vec3& origin,
                                       glm::vec3& direction) const
{
    const StateSync::WorldState* ws = m_core ? m_core->GetWorldState() : nullptr;
    if (!ws || user < 0 || user >= kMirrorUsers)
        return false;
    // The first block holds each user's secondary hand, the second the primary.
    const size_t base = primary ? MirrorBlock::HandleTransforms2 : MirrorBlock::HandleTransforms;
    const glm::mat4 m = ws->Get<glm::mat4>(base + size_t(user) * sizeof(glm::mat4));
    if (!FiniteMatrix(m))
        return false;
    const int32_t version = ws->Get<int32_t>(MirrorBlock::Version);
    if (version >= 24)
    {
        const Qe::VRWorldTransform* world = m_core->GetVRWorldTransform();
        const glm::mat3 rotation(world ? world->ApplyInverseRotation(m) : m);
        const glm::vec3 tracked =
            world ? world->InverseTransformPoint(glm::vec3(m[3])) : glm::vec3(m[3]);
        const glm::vec3 tip =
            tracked + rotation * kPointerTilt * glm::vec3(0.0f, -0.0380414f, 0.0703765f);
        origin = world ? world->TransformPoint(tip) : tip;
        direction = -(glm::mat3(m) * kPointerTilt)[2];
    }
    else
    {
        origin = glm::vec3(m[3]);
        direction = -glm::vec3(m[2]);
    }
    return std::isfinite(origin.x + origin.y + origin.z) &&
           std::isfinite(direction.x + direction.y + direction.z) &&
           glm::dot(direction, direction) > 0.0f;
}

void MenuStateMachine::OnNarratorUIPreRender()
{
    VirtualDisplay* d = m_narratorDisplay;
    if (!m_mirroredState || !m_menuMirrored || !d || !m_core)
    {
        m_mirrorShown = m_menuMirrored;
        return;
    }
    const int32_t u = m_mirroredUser;
    MultiplayerClient* client = Client();
    if (client && client->GetUserId() == u)
        return;
    const StateSync::WorldState* ws = m_core->GetWorldState();
    if (m_mirrorShown && ws)
    {
        const glm::mat4 handle = ws->Get<glm::mat4>(MirrorBlock::NarrationMenuTransform);
        if (FiniteMatrix(handle))
            d->SetHandleObjectTransform(handle);
        const bool menusOpen = (ws->Get<uint32_t>(MirrorBlock::AreMenusOpen) >> u) & 1u;
        const bool screenshotTools = ConfigManager::GetBoolVariable("RenderToolsForScreenshot");
        KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
        const bool capturing = keyFrames && keyFrames->GetIsCapturing();
        GeometryRenderer* renderer = m_core->GetGeometryRenderer();
        const glm::vec4 accent = GUILoader::Instance().GetColorVariable("Accent");
        const glm::ivec4 color(int(accent.r * 255.0f), int(accent.g * 255.0f),
                               int(accent.b * 255.0f), int(accent.a * 255.0f));
        for (int hand = 0; hand < 2; ++hand)
        {
            glm::vec3 origin;
            glm::vec3 direction;
            if (!MirroredPointer(u, hand == 0, origin, direction))
                continue;
            const MenuViewIntersection hit =
                d->GetIntersection(origin, direction, hand, menusOpen, true);
            if (hit.distance > 0.0f && (screenshotTools || !capturing) && renderer)
            {
                renderer->AddVertex(origin + 0.05f * direction, 0.002f, color);
                renderer->AddVertex(origin + hit.distance * direction, 0.002f, color);
                renderer->EmitLines();
            }
        }
    }
    else
        d->SetHandleObjectTransform(glm::mat4(1.0f) * 0.001f);

    if (ws)
    {
        StateSync::StringList names;
        if (StateSync::WorldStateFields::GetStringListField(
                ws->m_sections, StateSync::SecondToolNamesSection, names) &&
            size_t(u) < names.size() && !names[size_t(u)].empty() &&
            names[size_t(u)] != m_mirroredPrimaryTool)
        {
            m_mirroredPrimaryTool = names[size_t(u)];
            SetNarratorToolMenu(true);
        }
        names.clear();
        if (StateSync::WorldStateFields::GetStringListField(
                ws->m_sections, StateSync::FirstToolNamesSection, names) &&
            size_t(u) < names.size() && !names[size_t(u)].empty() &&
            names[size_t(u)] != m_mirroredSecondaryTool)
        {
            m_mirroredSecondaryTool = names[size_t(u)];
            SetNarratorToolMenu(false);
        }
    }
    m_mirrorShown = true;

    if (!m_mirroredState->GetRoot())
    {
        const uint8_t id = m_mirroredState->GetMenuID();
        delete m_mirroredState;
        m_mirroredState = nullptr;
        UpdateNarrationMenuState(uint16_t(u * 256 + id));
        if (!m_mirroredState)
            return;
    }

    GuiElement* documents[] = {m_mirroredState->GetRoot(),    m_documents[kNavigationDocument],
                               m_narratorCopies[0],           m_narratorCopies[1],
                               m_narratorCopies[2],           m_narratorCopies[3],
                               m_documents[kToolListDocument]};
    const int32_t views[] = {0, 1, 2, 3, 4, 5, 8};
    const glm::ivec2 dpi = d->GetDPI();
    for (size_t i = 0; i < 7; ++i)
    {
        GuiElement* document = documents[i];
        const int32_t view = views[i];
        if (!document || !d->IsViewVisible(view))
            continue;
        const ViewSurface view_ = d->GetSurface(view);
        GuiViewport surface;
        surface.widthPixels = view_.width;
        surface.heightPixels = view_.height;
        surface.pointScaleX = 72.0f / float(dpi.x > 0 ? dpi.x : 72);
        surface.pointScaleY = 72.0f / float(dpi.y > 0 ? dpi.y : 72);
        surface.aspect = view_.height > 0 ? float(view_.width) / float(view_.height) : 1.0f;
        document->Layout(surface, 0.1f, true);
        d->Bind(view);
        document->Draw(d->GetProjectionMatrix(view), true);
        TextEngine::Instance().Flush();
        d->DrawCursor(view);
        d->UnBind();
    }
}

void MenuStateMachine::SetNarratorToolMenu(bool primary)
{
    const std::string& name = primary ? m_mirroredPrimaryTool : m_mirroredSecondaryTool;
    if (name.empty() || !m_toolchain)
        return;
    const ToolFactory& factory = m_toolchain->GetToolFactory();
    const std::shared_ptr<Tool> tool =
        primary ? factory.GetPrimaryTool(name) : factory.GetSecondaryTool(name);
    if (!tool)
    {
        // Tool names come from peers and recordings.
        Print(LogLevel::Warning, "Mirrored menu: no tool \"%s\" for the %s hand", name.c_str(),
              primary ? "primary" : "secondary");
        return;
    }
    GuiElement* menu = m_narratorCopies[primary ? 2 : 3];
    if (!menu)
        return;
    std::string icon;
    std::string displayName;
    std::string description;
    tool->GetInfo(icon, displayName, description);
    if (auto* label =
            dynamic_cast<Label*>(menu->FindChild(primary ? "ToolNameRight" : "ToolNameLeft")))
        label->SetText(displayName, false);
    if (GuiElement* iconElement = menu->FindChild(primary ? "ToolIconRight" : "ToolIconLeft"))
    {
        if (const MaterialPtr& material = iconElement->GetRenderProxy().GetMaterial())
            material->m_textures.assign(1, TextureManager::Instance().GetTexture(icon, false));
        iconElement->GetRenderProxy().SetColor(GUILoader::Instance().GetColorVariable("Button"));
    }
    GuiElement* content = menu->FindChild(primary ? "UserContentRight" : "UserContentLeft");
    if (!content)
        return;
    while (content->GetChildCount() > 0)
        m_retired.push_back(content->RemoveChild(content->GetChild(0)));
    if (ToolMenuHandler* handler = tool->GetMenuHandler())
        if (GuiElement* copy = handler->CreateMenuCopy())
            content->AddChild(copy);
}

void MenuStateMachine::OnNarratorUIRender(Qe::Camera* camera)
{
    VirtualDisplay* d = m_narratorDisplay;
    if (!d || !m_core)
        return;
    MultiplayerClient* client = Client();
    const int32_t me = client ? client->GetUserId() : -1;
    if (m_mirroredUser != me && m_menuMirrored)
        d->Draw(camera, true, true);
    const int mode = client ? client->GetState() : 0;
    const bool playing = NarrationState() == 2;
    if (!(mode == 2 || mode == 4 || playing))
        return;
    const StateSync::WorldState* ws = m_core->GetWorldState();
    if (!ws)
        return;
    const uint32_t slots = client ? client->GetClientSlots() : 0u;
    const uint32_t leftOpen = ws->Get<uint32_t>(MirrorBlock::AreLeftRadialMenusOpen);
    const uint32_t rightOpen = ws->Get<uint32_t>(MirrorBlock::AreRightRadialMenusOpen);
    const Qe::VRWorldTransform* world = m_core->GetVRWorldTransform();
    const Qe::VR::IControllerPtr& left = m_narratorControllers[0];
    const Qe::VR::IControllerPtr& right = m_narratorControllers[1];
    if (!left || !right)
        return;
    for (int32_t j = 0; j < kMirrorUsers; ++j)
    {
        const uint32_t b = 1u << j;
        if (!((j != me && (slots & b)) || (playing && j == 0)))
            continue;
        const glm::mat4 L =
            ws->Get<glm::mat4>(MirrorBlock::HandleTransforms + size_t(j) * sizeof(glm::mat4));
        const glm::mat4 R =
            ws->Get<glm::mat4>(MirrorBlock::HandleTransforms2 + size_t(j) * sizeof(glm::mat4));
        if (!FiniteMatrix(L) || !FiniteMatrix(R))
            continue;
        if (!(m_leftRadialOpen & b) && (leftOpen & b))
            m_leftRadialTransforms[j] = L;
        if (!(m_rightRadialOpen & b) && (rightOpen & b))
            m_rightRadialTransforms[j] = R;
        m_leftRadialOpen = (m_leftRadialOpen & ~b) | (leftOpen & b);
        m_rightRadialOpen = (m_rightRadialOpen & ~b) | (rightOpen & b);
        auto place = [world](const Qe::VR::IControllerPtr& controller, glm::mat4 hand)
        {
            const glm::vec3 position(hand[3]);
            hand[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
            controller->SetPosition(world ? world->InverseTransformPoint(position) : position);
            controller->SetOrientation(world ? world->ApplyInverseRotation(hand) : hand);
        };
        place(left, L);
        place(right, R);
        d->SetViewVisible(VirtualDisplay::kSecondaryMarkers, (leftOpen & b) != 0);
        d->SetViewVisible(VirtualDisplay::kPrimaryMarkers, (rightOpen & b) != 0);
        const int32_t selL =
            leftOpen != 0 ? ws->Get<uint8_t>(MirrorBlock::LeftRadialMenuSelection + size_t(j)) : 0;
        const int32_t selR =
            rightOpen != 0 ? ws->Get<uint8_t>(MirrorBlock::RightRadialMenuSelection + size_t(j))
                           : 0;
        if (d->IsViewVisible(VirtualDisplay::kSecondaryMarkers))
        {
            const bool h = left->GetIsRight();
            d->SetActiveRadialSections(h, 15);
            d->SetSelectedRadial(selL, h);
            d->SetRadialTransform(m_leftRadialTransforms[j], h);
        }
        if (d->IsViewVisible(VirtualDisplay::kPrimaryMarkers))
        {
            const bool h = right->GetIsRight();
            d->SetActiveRadialSections(h, 15);
            d->SetSelectedRadial(selR, h);
            d->SetRadialTransform(m_rightRadialTransforms[j], h);
        }
        d->SetControllers(right, left);
        d->Draw(camera, false, true);
    }
}
