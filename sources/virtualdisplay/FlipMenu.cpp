#include "virtualdisplay/FlipMenu.h"

#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "interactiveobject/InteractiveObject.h"
#include "interactiveobject/ObjectScene.h"
#include "multiplayer/MultiplayerClient.h"
#include "primativemeshrenderer/PrimativeMeshRenderer.h"
#include "qeframework/qescene/ModelLoader.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qevr/VRModeServices.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "studio/Podium.h"
#include "virtualdisplay/FlipMenuServices.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
const glm::vec3 kOffColor(0.235f, 0.235f, 0.235f);
const glm::vec3 kOnColor(0.87f, 0.7f, 0.34f);
const glm::vec3 kMutedColor(1.0f, 0.0f, 0.0f);

void SetNodeVisible(SceneNode* root, const char* name, bool visible)
{
    if (SceneNode* node = root ? root->FindByName(name) : nullptr)
        node->m_visible = visible;
}
} // namespace

FlipMenuItem::FlipMenuItem(FlipMenuServices* core, const std::string& model)
    : m_core(core), m_sphere(std::make_shared<InteractiveFixedSphere>())
{
    ModelLoader loader;
    if (m_core)
        loader.SetMaterialFactory(m_core->GetMaterialFactory());
    m_model.reset(loader.Load(model, false));
    if (m_model)
    {
        m_model->UploadMeshes(true);
        m_model->m_visible = true;
    }
    m_sphere->SetRadius(kSphereRadius);
    if (ObjectScene* scene = m_core ? m_core->GetObjectScene() : nullptr)
        scene->AddObject(m_sphere, "Default");
    m_color = kOffColor;
}

// The scene lets go of the grab target once nothing else holds it.
FlipMenuItem::~FlipMenuItem() = default;

void FlipMenuItem::SetState(bool state)
{
    m_state = state;
    m_color = state ? kOnColor : kOffColor;
}

void FlipMenuItem::SetLabel(const std::string& label)
{
    m_label = label;
    LabelTextureFactory* labels = m_core ? m_core->GetLabelTextureFactory() : nullptr;
    if (!labels || label.empty())
        return;
    TextEngine& text = TextEngine::Instance();
    const glm::ivec2 dpi = text.GetDPI();
    text.SetDPI(72, 72);
    const int32_t style = text.GetFontStyle("ControllerLabel");
    m_labelSize = text.MeasureText(label, style);
    if (m_labelSize.x > 0 && m_labelSize.y > 0)
        m_labelTexture = labels->GetLabelTexture(label, glm::vec4(255.0f), glm::vec4(0.0f), style,
                                                 &m_labelSize, false);
    text.SetDPI(dpi.x, dpi.y);
}

void FlipMenuItem::SetAction(std::function<void()> action)
{
    m_sphere->SetOnGrab(std::move(action));
}

void FlipMenuItem::UpdateTransform(float cos)
{
    const glm::vec3 at = glm::vec3(m_rotation * glm::vec4(m_offset, 1.0f)) + m_position;
    m_sphere->SetTransform(at, m_rotation);
    glm::mat4 placed = m_rotation;
    placed[3] = glm::vec4(at, 1.0f);
    const float k = std::min((cos - 0.8f) * 10.0f, 1.0f);
    m_modelMatrix = glm::scale(placed, glm::vec3(k));
}

void FlipMenuItem::Draw(RenderQueue& queue)
{
    if (GeometryRenderer* geometry = m_core ? m_core->GetGeometryRenderer() : nullptr;
        geometry && !m_label.empty() && m_labelTexture)
    {
        const glm::vec3 at = glm::vec3(m_rotation * glm::vec4(m_offset, 1.0f)) + m_position +
                             0.04f * glm::vec3(m_rotation[1]) - 0.02f * glm::vec3(m_rotation[2]);
        geometry->SetBillboardTexture(m_labelTexture, m_labelSize, m_labelSize / 2);
        geometry->AddVertex(at, 0.0005f, glm::ivec4(255));
        geometry->EmitBillboards();
    }
    if (m_model)
    {
        m_model->MarkTransformDirty();
        m_model->m_localMatrices.front() = m_modelMatrix;
        std::function<void(SceneNode*)> paint = [&paint](SceneNode* node)
        {
            for (RenderProxy& proxy : node->m_renderProxies)
                proxy.SetColor(glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
            for (const auto& child : node->m_children)
                paint(child.get());
        };
        paint(m_model.get());
        if (Qe::Camera* camera = m_core->GetCamera())
        {
            queue.Add(m_model.get());
            queue.Draw(camera);
        }
    }
    if (PrimativeMeshRenderer* spheres = m_core ? m_core->GetInstancedMeshRenderer() : nullptr)
    {
        const bool hovered = m_sphere->GetHoveredPrimary() || m_sphere->GetHoveredSecondary();
        const glm::vec3 color = hovered ? m_color * 1.5f : m_color;
        spheres->AddInstance(m_modelMatrix, glm::vec4(color, 0.275f));
    }
}

FlipMenu::FlipMenu(FlipMenuServices* core) : m_core(core)
{
    const std::pair<const char*, const char*> models[] = {
        {"GrabMove", "models/FlipMenu/Hand.bdae"},
        {"Podium", "models/FlipMenu/Podium.bdae"},
        {"CutSurfaces", "models/FlipMenu/Cut.bdae"},
        {"Mute", "models/Microphone/Microphone.bdae"}};
    for (const auto& [key, model] : models)
        m_items[key] = std::make_unique<FlipMenuItem>(core, model);

    FlipMenuItem& grab = *m_items["GrabMove"];
    grab.SetOffset(glm::vec3(0.0f, 0.0f, -0.1f));
    grab.SetState(m_grabMove && !MirrorMode());
    grab.SetLabel("Grab-To-Move");
    grab.SetAction([this] { ToggleGrabMove(); });

    FlipMenuItem& podium = *m_items["Podium"];
    podium.SetOffset(glm::vec3(0.0f, 0.0f, 0.1f));
    Podium* stand = m_core ? m_core->GetPodium() : nullptr;
    podium.SetState(stand && stand->GetIsEnabled());
    podium.SetLabel("Podium");
    podium.SetAction(
        [this, &podium]
        {
            if (Podium* shown = m_core ? m_core->GetPodium() : nullptr)
            {
                shown->SetIsEnabled(!shown->GetIsEnabled());
                podium.SetState(shown->GetIsEnabled());
            }
        });

    FlipMenuItem& cut = *m_items["CutSurfaces"];
    cut.SetOffset(glm::vec3(0.1f, 0.0f, 0.0f));
    cut.SetState(ConfigManager::GetBoolVariable("cutMesh"));
    cut.SetLabel("Cut Surfaces");
    cut.SetAction(
        [this, &cut]
        {
            // Stores, saves and tells the change callback.
            ConfigManager::SetBoolVariable("cutMesh", !ConfigManager::GetBoolVariable("cutMesh"));
            const bool on = ConfigManager::GetBoolVariable("cutMesh");
            if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
                client->UpdateCutMeshes(on);
            cut.SetState(on);
        });

    FlipMenuItem& mute = *m_items["Mute"];
    mute.SetOffset(glm::vec3(-0.1f, 0.0f, 0.0f));
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    mute.SetState(client && client->GetIsMuted());
    mute.SetLabel("Mute/Unmute");
    mute.SetAction([this] { ToggleMute(); });
}

FlipMenu::~FlipMenu() = default;

bool FlipMenu::MirrorMode() const
{
    const StateSync::WorldState* world = m_core ? m_core->GetWorldState() : nullptr;
    return world && world->Get<bool>(StateSync::WorldStateBlock::IsMirrorModeEnabled);
}

void FlipMenu::ShowGrabMoveHand(bool closed)
{
    SceneNode* hand = m_items["GrabMove"]->GetModel();
    SetNodeVisible(hand, "Open", !closed);
    SetNodeVisible(hand, "Closed", closed);
}

void FlipMenu::Init()
{
    const bool on = m_grabMove && !MirrorMode();
    m_items["GrabMove"]->SetState(on);
    ShowGrabMoveHand(on);
}

FlipMenuItem* FlipMenu::GetItem(const std::string& key) const
{
    const auto found = m_items.find(key);
    return found == m_items.end() ? nullptr : found->second.get();
}

void FlipMenu::ToggleGrabMove()
{
    if (MirrorMode())
        return;
    m_grabMove = !m_grabMove;
    m_items["GrabMove"]->SetState(m_grabMove);
    ShowGrabMoveHand(m_grabMove);
}

void FlipMenu::ToggleMute()
{
    if (ConfigManager::GetBoolVariable("demoMode"))
        return;
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    if (!client)
        return;
    client->SetIsMuted(!client->GetIsMuted());
    FlipMenuItem& mute = *m_items["Mute"];
    mute.SetState(client->GetIsMuted());
    mute.SetColor(client->GetIsMuted() ? kMutedColor : kOffColor);
}

void FlipMenu::SetItemState(const std::string& key, bool state)
{
    if (FlipMenuItem* item = GetItem(key))
        item->SetState(state);
}

void FlipMenu::Update(float /*dt*/)
{
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    m_items["Mute"]->SetColor(client && client->GetIsMuted() ? kMutedColor : kOffColor);
    m_items["CutSurfaces"]->SetState(ConfigManager::GetBoolVariable("cutMesh"));
    Podium* podium = m_core ? m_core->GetPodium() : nullptr;
    m_items["Podium"]->SetState(podium && podium->GetIsEnabled());

    // The spheres follow the open test of the frame before.
    for (auto& [key, item] : m_items)
        item->GetSphere()->SetEnabled(m_open && m_shown);

    VRModeServices* selector = m_core ? m_core->GetVRSelector() : nullptr;
    Qe::VRWorldTransform* head = m_core ? m_core->GetVRWorldTransform() : nullptr;
    if (!m_shown || !selector || !selector->ShouldUseVirtualDisplay() || !head)
    {
        m_open = false;
        return;
    }
    glm::mat4 rotation = m_wrist;
    rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    rotation = glm::rotate(rotation, glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    rotation = glm::rotate(rotation, glm::radians(180.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 normal = glm::normalize(glm::vec3(rotation[1]));
    const glm::vec3 back = glm::normalize(glm::vec3(head->GetMatrix()[2]));
    const float cos = glm::dot(back, normal);
    m_open = cos > kOpenCos;
    const glm::vec3 centre = glm::vec3(m_wrist[3]) + 0.031f * normal;
    for (auto& [key, item] : m_items)
    {
        item->m_rotation = rotation;
        item->m_position = centre;
        item->UpdateTransform(cos);
    }
}

void FlipMenu::NonGUIDraw(RenderQueue& queue)
{
    if (!m_open || !m_shown)
        return;
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    SetNodeVisible(m_items["Mute"]->GetModel(), "MicSign", client && client->GetIsMuted());
    for (const char* key : {"GrabMove", "Podium", "CutSurfaces", "Mute"})
        m_items[key]->Draw(queue);
}
