#include "vrroom/RoomManager.h"

#include "configsettings/ConfigManager.h"
#include "logging/Print.h"
#include "qeframework/qescene/Mesh.h"
#include "qeframework/qescene/ModelLoader.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/FBO.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "vrroom/RoomServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>

namespace
{
using Block = StateSync::WorldStateBlock;

// The fade between full light and the dimmed room, in seconds.
constexpr float kFadeSeconds = 3.0f;
constexpr float kDimLevel = 0.4f;

// Grows the box by every vertex of the tree's meshes in world coordinates.
void GrowByVertices(SceneNode* node, glm::vec3& low, glm::vec3& high)
{
    const glm::mat4 world = node->GetWorldMatrix();
    for (const RenderProxy& proxy : node->m_renderProxies)
    {
        const Mesh* mesh = dynamic_cast<const Mesh*>(proxy.GetMesh().get());
        if (!mesh || !mesh->m_rawVertices || mesh->m_positionOffset < 0)
            continue;
        for (int32_t i = 0; i < mesh->m_verticesCount; ++i)
        {
            float local[3];
            std::memcpy(local,
                        mesh->m_rawVertices.get() + size_t(i) * size_t(mesh->m_vertexStride) +
                            size_t(mesh->m_positionOffset),
                        sizeof(local));
            const glm::vec3 point(world * glm::vec4(local[0], local[1], local[2], 1.0f));
            low = glm::min(low, point);
            high = glm::max(high, point);
        }
    }
    for (const auto& child : node->m_children)
        GrowByVertices(child.get(), low, high);
}

// The model, its meshes on the GPU; the box of its vertices when asked for (measured
// before the upload frees the meshes' CPU copies).
std::unique_ptr<SceneNode> LoadModel(const char* file, Qe::IMaterialFactory* factory,
                                     glm::vec3* low = nullptr, glm::vec3* high = nullptr)
{
    ModelLoader loader;
    loader.SetMaterialFactory(factory);
    std::unique_ptr<SceneNode> model(loader.Load(file, false));
    if (!model)
    {
        VE_LOG_ERROR("The room cannot load %s.", file);
        return nullptr;
    }
    if (low && high)
        GrowByVertices(model.get(), *low, *high);
    model->UploadMeshes(true);
    return model;
}

// Twelve more instances for every node of the chair and, for those with proxies, a
// colour each: the chair is drawn once for all its instances.
void ReserveInstances(SceneNode* node, int extra)
{
    for (int i = 0; i < extra; ++i)
    {
        node->m_localMatrices.push_back(node->m_localMatrices.front());
        if (!node->m_renderProxies.empty())
            node->m_renderProxies.front().AddInstanceColor(glm::vec4(1.0f));
    }
    for (const auto& child : node->m_children)
        ReserveInstances(child.get(), extra);
    node->MarkTransformDirty();
}

void SetLocalScale(SceneNode* node, float scale)
{
    if (!node)
        return;
    node->m_localMatrices.front() = glm::scale(glm::mat4(1.0f), glm::vec3(scale));
    node->MarkTransformDirty();
}

// Restarts a fade so that a reversed one continues from the level reached.
void RestartFade(float& timer)
{
    timer = std::max(kFadeSeconds - timer, 0.0f);
}
} // namespace

RoomManager::RoomManager() = default;

RoomManager::~RoomManager() = default;

void RoomManager::Init(RoomServices* services)
{
    m_services = services;
    Qe::IMaterialFactory* factory = services ? services->GetMaterialFactory() : nullptr;
    glm::vec3 low(std::numeric_limits<float>::max());
    glm::vec3 high(-std::numeric_limits<float>::max());
    m_roomNode = LoadModel("models/room/room_0_windows.bdae", factory, &low, &high);
    if (m_roomNode && glm::all(glm::lessThan(low, high)))
    {
        m_roomLow = low;
        m_roomHigh = high;
        m_hasRoomBox = true;
    }
    if (m_roomNode)
        HideWindows(ConfigManager::GetIntVariable("skyboxID") < 0);
    m_highlightShader =
        ShaderCache::Instance().GetProgram("HighlightedSurface.fs", "HighlightedSurface.vs");
    m_conferenceTableModel = LoadModel("models/ConferenceTable/ConferenceTable.bdae", factory);
    m_roundTableModel = LoadModel("models/RoundTable/RoundTable.bdae", factory);
    m_chairModel = LoadModel("models/OfficeChair/OfficeChair.bdae", factory);
    m_conferenceTable = m_conferenceTableModel.get();
    m_roundTable = m_roundTableModel.get();
    m_chair = m_chairModel.get();

    SetLocalScale(m_roomNode.get(), 1.0f);
    SetLocalScale(m_conferenceTable, 0.8f);
    SetLocalScale(m_roundTable, 1.1f);
    for (SceneNode* node : {m_conferenceTable, m_roundTable, m_chair})
        if (node)
            node->m_visible = false;

    if (m_roomNode)
    {
        for (const char* name : {"Object004", "Object006", "Object007", "Object008", "Object009",
                                 "Object010", "Object011"})
        {
            SceneNode* node = m_roomNode->FindByName(name);
            if (node && !node->m_renderProxies.empty())
                node->m_renderProxies.front().SetFullyLit(true);
        }
    }
    if (m_chair)
        ReserveInstances(m_chair, kMaxChairs - 1);

    if (m_roomNode)
    {
        SceneNode* most = m_roomNode->FindByName("WalkingDummyMax");
        SceneNode* least = m_roomNode->FindByName("WalkingDummyMin");
        if (most)
            m_maxWalkingArea = glm::vec3(most->GetWorldMatrix() * glm::vec4(0, 0, 0, 1));
        if (least)
            m_minWalkingArea = glm::vec3(least->GetWorldMatrix() * glm::vec4(0, 0, 0, 1));
        m_tvNodes.clear();
        for (const char* name : {"TV", "TV001", "TV002"})
            if (SceneNode* node = m_roomNode->FindByName(name))
                m_tvNodes.push_back(node);
        if (m_tvNodes.empty())
            VE_LOG_ERROR("The room model has no node \"TV\".");
    }

    m_fontStyle = TextEngine::Instance().GetFontStyle("Regular");
    m_displayWidth = 640;
    m_displayHeight = 420;
    m_displayBuffer = std::make_unique<Qe::FBO>();
    m_displayBuffer->Init(m_displayWidth, m_displayHeight, false, true, false, true);

    m_brightnessState = Bright;
    m_displayState = 0;
    m_brightness = 1.0f;
    m_brightnessTimer = 0.0f;
    m_chairCount = 0;
}

bool RoomManager::IsShared() const
{
    if (!m_services || !m_services->GetWorldState())
        return false;
    const int narration = m_services->GetNarrationState();
    return m_services->GetClientState() == 2 || narration == 2 || narration == 3;
}

void RoomManager::ReadSharedSettings()
{
    const StateSync::WorldState& world = *m_services->GetWorldState();
    const uint8_t furniture = world.Get<uint8_t>(Block::FurnitureSettingID);
    if (furniture <= 3)
        m_tableMode = furniture;
    else if (m_refusedFurniture != furniture)
    {
        m_refusedFurniture = furniture;
        VE_LOG_WARNING("The session's furniture setting %d is unknown; the room keeps its own.",
                       int(furniture));
    }
    m_chairCount = world.Get<uint8_t>(Block::ChairCount);
}

void RoomManager::Update(float dt)
{
    m_brightnessTimer += dt;
    const bool shared = IsShared();
    bool automatic = false;
    if (shared)
    {
        automatic = m_services->GetWorldState()->Get<bool>(Block::UseAutoBrightness);
        ReadSharedSettings();
    }
    else
        automatic = ConfigManager::GetBoolVariable("useAutoRoomBrightness");

    const bool project = m_services && m_services->HasOpenProject();
    if (!automatic)
    {
        m_brightnessState = Manual;
        m_isBrightnessManual = true;
    }
    else if (m_isBrightnessManual)
    {
        m_brightnessState = project ? Bright : Dim;
        m_isBrightnessManual = false;
    }
    StepBrightness();

    if (m_displayState == 0)
    {
        if (m_displayBuffer)
            m_displayBuffer->Resize(640, 420);
        m_displayWidth = 640;
        m_displayHeight = 420;
        UpdateDisplayContent();
    }
    m_shownText.swap(m_textLines);
    m_textLines.clear();
    ArrangeChairs();

    if (m_services && m_services->GetClientState() == 2 && m_services->GetWorldState() &&
        m_services->GetWorldState()->Get<bool>(Block::IsPassthroughModeEnabled))
        ShowPassthroughTV();
}

void RoomManager::StepBrightness()
{
    const bool project = m_services && m_services->HasOpenProject();
    const float t = m_brightnessTimer;
    switch (m_brightnessState)
    {
    case Bright:
        if (project)
        {
            m_brightnessState = Dimming;
            RestartFade(m_brightnessTimer);
        }
        break;
    case Dimming:
    {
        float level = (kDimLevel - 1.0f) * t * 0.33333334f + 1.0f;
        if (t > kFadeSeconds)
        {
            m_brightnessState = Dim;
            level = kDimLevel;
        }
        SetBrightness(level);
        if (!project)
        {
            m_brightnessState = Brightening;
            RestartFade(m_brightnessTimer);
        }
        break;
    }
    case Dim:
        if (!project)
        {
            m_brightnessState = Brightening;
            RestartFade(m_brightnessTimer);
        }
        break;
    case Brightening:
    {
        float level = (1.0f - kDimLevel) * t * 0.33333334f + kDimLevel;
        if (t > kFadeSeconds)
        {
            m_brightnessState = Bright;
            level = 1.0f;
        }
        SetBrightness(level);
        if (project)
        {
            m_brightnessState = Dimming;
            RestartFade(m_brightnessTimer);
        }
        break;
    }
    case Manual:
    {
        const float target = IsShared()
                                 ? m_services->GetWorldState()->Get<float>(Block::RoomBrightness)
                                 : ConfigManager::GetFloatVariable("roomBrightness");
        // A level that is not a number (a peer's value) is never applied.
        if (std::isfinite(target) && target != m_brightness)
            SetBrightness(target);
        break;
    }
    default:
        m_brightnessState = Bright;
        break;
    }
}

void RoomManager::SetBrightness(float brightness)
{
    m_brightness = brightness;
    if (!m_roomNode)
        return;
    std::vector<SceneNode*> stack{m_roomNode.get()};
    while (!stack.empty())
    {
        SceneNode* node = stack.back();
        stack.pop_back();
        const bool tv = std::find(m_tvNodes.begin(), m_tvNodes.end(), node) != m_tvNodes.end();
        const float intensity = tv ? 1.0f : brightness;
        for (RenderProxy& proxy : node->m_renderProxies)
            proxy.SetColor(glm::vec4(intensity, intensity, intensity, 1.0f));
        for (const auto& child : node->m_children)
            stack.push_back(child.get());
    }
}

SceneNode* RoomManager::GetNode()
{
    if (!m_roomNode)
        return nullptr;
    if (m_isRoomVisible && m_services && m_services->IsCapturing())
        return m_roomNode.get();
    const StateSync::WorldState* world = m_services ? m_services->GetWorldState() : nullptr;
    if (m_services && m_services->GetClientState() == 2 && world &&
        world->Get<bool>(Block::IsPassthroughModeEnabled))
        return nullptr;
    bool visible = m_isRoomVisible;
    int skybox = ConfigManager::GetIntVariable("skyboxID");
    if (IsShared())
    {
        visible = world->Get<bool>(Block::IsRoomOn);
        skybox = world->Get<int32_t>(Block::SkyboxID) % 8;
    }
    if (m_keepTVandFloor || (visible && skybox != -2))
        return m_roomNode.get();
    return nullptr;
}

void RoomManager::KeepFloorAndTV(bool keep)
{
    const int skybox = IsShared() ? m_services->GetWorldState()->Get<int32_t>(Block::SkyboxID) % 8
                                  : ConfigManager::GetIntVariable("skyboxID");
    const bool hidden = !m_isRoomVisible || skybox == -2;
    if (m_roomNode)
    {
        for (const auto& child : m_roomNode->m_children)
        {
            const std::string& name = child->m_name;
            if (hidden && keep)
                child->m_visible = name == "Box001" || name == "Box002" || name == "Box003" ||
                                   name == "Plane014" || name == "Plane007";
            else
                child->m_visible = true;
        }
    }
    if (!(hidden && keep))
        HideWindows(skybox < 0);
    m_keepTVandFloor = keep;
}

void RoomManager::SetRoomVisibleState(bool visible)
{
    if (visible == m_isRoomVisible)
        return;
    m_isRoomVisible = visible;
    if (IsShared())
        KeepFloorAndTV(m_services->GetWorldState()->Get<int32_t>(Block::SkyboxID) / 8 != 0);
    else
        KeepFloorAndTV(m_keepTVandFloor);
}

void RoomManager::HideWindows(bool hide)
{
    if (!m_roomNode)
        return;
    SceneNode* closed = m_roomNode->FindByName("wall_px001");
    SceneNode* open = m_roomNode->FindByName("wall_px002");
    if (!closed || !open || (!closed->m_visible && !open->m_visible))
        return;
    closed->m_visible = hide;
    open->m_visible = !hide;
}
