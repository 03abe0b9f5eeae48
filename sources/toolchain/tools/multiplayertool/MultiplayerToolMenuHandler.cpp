#include "toolchain/tools/multiplayertool/MultiplayerToolMenuHandler.h"

#include "audio/AudioScene.h"
#include "configsettings/ConfigManager.h"
#include "logging/Print.h"
#include "menustates/IState.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/Slider.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "statesync/WorldStateFields.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/multiplayertool/MultiplayerToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"
#include "toolchain/tools/toolshared/ToolParameters.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <glm/gtc/constants.hpp>

namespace
{
using B = StateSync::WorldStateBlock;
constexpr int k_connected = 2;
const std::array<const char*, 5> k_emotions = {"neutral", "happy", "sad", "angry", "party"};

template <typename T> T* Element(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

std::string Gain(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.1fx", double(value));
    return text;
}
} // namespace

MultiplayerToolMenuHandler::MultiplayerToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

MultiplayerToolMenuHandler::~MultiplayerToolMenuHandler() = default;

std::vector<int> MultiplayerToolMenuHandler::ListedSlots(int clientState, uint32_t slots,
                                                         int ownSlot)
{
    std::vector<int> listed;
    if (clientState != k_connected)
        return listed;
    for (int j = 0; j < kSlots; ++j)
        if ((slots & (1u << j)) && j != ownSlot)
            listed.push_back(j);
    return listed;
}

int MultiplayerToolMenuHandler::LeaderSlot(uint16_t narrationMenuState)
{
    const int byte = narrationMenuState >> 8;
    return byte == 0 ? -1 : byte - 1;
}

uint16_t MultiplayerToolMenuHandler::LeaderValue(int slot, uint8_t menuType)
{
    if (slot < 0 || slot >= kSlots)
        return 0;
    return uint16_t(((slot + 1) << 8) | menuType);
}

float MultiplayerToolMenuHandler::TeleportAngle(const glm::mat4& userHead, const glm::mat4& ownBase)
{
    glm::vec2 f = -glm::vec2(userHead[2]);
    glm::vec2 b = -glm::vec2(ownBase[2]);
    if (glm::length(f) <= 0.0f || glm::length(b) <= 0.0f)
        return 0.0f;
    f = glm::normalize(f);
    b = glm::normalize(b);
    float angle = std::asin(glm::clamp(f.y * b.x - f.x * b.y, -1.0f, 1.0f));
    if (glm::dot(f, b) < 0.0f)
        angle = glm::pi<float>() - angle;
    return angle;
}

int MultiplayerToolMenuHandler::EmotionCode(const std::string& name)
{
    for (size_t i = 0; i < k_emotions.size(); ++i)
        if (name == k_emotions[i])
            return int(i);
    return 0;
}

std::optional<int> MultiplayerToolMenuHandler::ParseSlot(const std::string& text)
{
    return ParseWholeInteger(text, 0, kSlots - 1);
}

MultiplayerToolServices* MultiplayerToolMenuHandler::Services() const
{
    return ToolServicesOf<MultiplayerToolServices>(m_tool->GetHost());
}

MultiplayerClient* MultiplayerToolMenuHandler::Client() const
{
    MultiplayerToolServices* services = Services();
    return services ? services->GetMultiplayerClient() : nullptr;
}

void MultiplayerToolMenuHandler::MarkOtherHandDirty() const
{
    MultiplayerClient* client = Client();
    if (!client)
        return;
    std::pair<bool, bool> dirty = client->GetAreMenusDirty();
    (m_tool->IsPrimary() ? dirty.second : dirty.first) = true;
    client->SetAreMenusDirty(dirty);
}

void MultiplayerToolMenuHandler::SetButton(const char* name, bool enabled)
{
    ShowMenuButtonEnabled(m_menuRoot, name, enabled);
}

void MultiplayerToolMenuHandler::RemoveUserItems()
{
    auto* list = m_menuRoot ? m_menuRoot->FindChild("user_volumes_scrollwindow") : nullptr;
    if (!list)
        return;
    while (GuiElement* item = list->RemoveChildByName("item_root"))
    {
        item->UnregisterInput();
        delete item;
    }
    m_rows.clear();
}

void MultiplayerToolMenuHandler::BuildUserList()
{
    MultiplayerToolServices* services = Services();
    MultiplayerClient* client = Client();
    auto* list = Element<ScrollWindow>(m_menuRoot, "user_volumes_scrollwindow");
    if (!services || !client)
        return;
    if (!list)
    {
        MarkOtherHandDirty();
        return;
    }
    RemoveUserItems();
    // The item template is read with the first list, not when the tool document is read.
    if (!m_itemTemplate)
        m_itemTemplate.reset(GUILoader::Instance().LoadDOC("MultiplayerUserItemTemplate.xml"));
    const StateSync::WorldState* world = services->GetWorldState();
    StateSync::StringList names;
    if (world)
        StateSync::WorldStateFields::GetStringListField(world->m_sections,
                                                        StateSync::UserNamesSection, names);
    const int leader =
        LeaderSlot(world ? world->Get<uint16_t>(B::NarrationMenuState) : uint16_t(0));
    AudioScene* audio = services->GetAudioScene();
    const std::vector<int> slots =
        ListedSlots(client->GetState(), client->GetClientSlots(), client->GetUserId());
    float top = 0.0f;
    for (int slot : slots)
    {
        if (!m_itemTemplate)
            break;
        GuiElement* item = m_itemTemplate->CloneTree();
        item->SetName("item_root");
        item->SetLayoutRule(LayoutRule::Top, LayoutRule::Pt, top);
        const std::string name = size_t(slot) < names.size() ? names[size_t(slot)] : std::string();
        if (name.empty())
            // The name has not arrived: the list is built again later.
            client->SetAreMenusDirty({true, true});
        if (auto* label = Element<Label>(item, "username"))
            label->SetText(name, false);
        const uint32_t colour =
            world ? uint32_t(world->Get<int32_t>(B::UserColors + size_t(slot) * 4)) : 0u;
        if (GuiElement* swatch = item->FindChild("user_color"))
            swatch->GetRenderProxy().SetColor(glm::vec4(float((colour >> 16) & 0xFF) / 255.0f,
                                                        float((colour >> 8) & 0xFF) / 255.0f,
                                                        float(colour & 0xFF) / 255.0f, 1.0f));
        const float gain = audio ? audio->GetUserGain(slot) : 1.0f;
        const std::string argument = std::to_string(slot);
        if (auto* slider = Element<Slider>(item, "user_volume_slider"))
        {
            slider->SetArgument(argument);
            slider->SetValue(gain);
        }
        if (auto* value = Element<Label>(item, "user_volume_value"))
        {
            value->SetText(Gain(gain), false);
            value->SetName("user_volume_value_" + argument);
        }
        if (auto* teleport = Element<GuiWidget>(item, "multiplayer_teleport_button"))
            teleport->SetArgument(argument);
        if (GuiElement* mute = item->FindChild("mute_icon"))
        {
            mute->SetName("mute_icon_" + argument);
            mute->SetVisible(gain == 0.0f);
        }
        if (GuiElement* icon = item->FindChild("leader_icon"))
            icon->SetVisible(slot == leader);
        list->AddChild(item);
        m_rows.emplace_back(slot, top);
        top += kRowHeight;
    }
    list->SetContentLength(float(slots.size()) * kRowHeight);
    const bool connected = client->GetState() == k_connected;
    SetButton("set_teacher_button", leader < 0);
    SetButton("reset_teacher_button", leader >= 0 && leader == client->GetUserId());
    SetButton("disconnect_server_button", connected);
    if (Qe::EventManager* events = services->GetEventManager())
    {
        m_menuRoot->UnregisterInput();
        m_menuRoot->RegisterInput(events, m_tool->IsPrimary() ? 8 : 16);
    }
}

void MultiplayerToolMenuHandler::ColourFaces()
{
    const int emotion = ConfigManager::GetIntVariable("avatarEmotion");
    GUILoader& gui = GUILoader::Instance();
    for (size_t i = 0; i < k_emotions.size(); ++i)
        if (GuiElement* face =
                m_menuRoot ? m_menuRoot->FindChild(std::string(k_emotions[i]) + "_face") : nullptr)
            face->GetRenderProxy().SetColor(
                gui.GetColorVariable(int(i) == emotion ? "AccentSolid" : "White"));
    MultiplayerClient* client = Client();
    // The rows' markers carry their slot in their names: this is the panel's own.
    GuiElement* mute = m_menuRoot ? m_menuRoot->FindChild("mute_icon") : nullptr;
    if (mute)
        mute->GetRenderProxy().SetColor(
            gui.GetColorVariable(client && client->GetIsMuted() ? "LightRedSolid" : "White"));
}

GuiElement* MultiplayerToolMenuHandler::CreateMenuCopy()
{
    return GUILoader::Instance().LoadDOC("MultiplayerToolMenu.xml");
}

GuiElement* MultiplayerToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("MultiplayerToolMenu.xml");
    BuildUserList();
    ColourFaces();
    return m_menuRoot;
}

void MultiplayerToolMenuHandler::TeleportTo(int slot)
{
    MultiplayerToolServices* services = Services();
    MultiplayerClient* client = Client();
    ToolchainHost* host = m_tool->GetHost();
    host->OnMenuButton();
    if (!services || !client || client->GetState() != k_connected)
        return;
    const StateSync::WorldState* world = services->GetWorldState();
    if (!world || !world->GetFieldData())
        return;
    const glm::mat4 head =
        world->Get<glm::mat4>(B::HeadTransform + size_t(slot) * sizeof(glm::mat4));
    Qe::VRWorldTransform& transform = host->GetVRWorldTransform();
    transform.SetRotation(TeleportAngle(head, transform.GetBaseMatrix()));
    const glm::vec3 target(head[3]);
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z))
        return;
    transform.SetTranslation(transform.GetTranslation() + target -
                             transform.GetTrackedWorldPosition());
    transform.StopAnimation();
}

void MultiplayerToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    MultiplayerToolServices* services = Services();
    MultiplayerClient* client = Client();
    if (!services || !client)
        return;
    const std::string& a = action.action;
    if (a == "user_volume")
    {
        const std::optional<int> slot = ParseSlot(action.argument);
        if (!slot || !std::isfinite(action.valueA))
        {
            VE_LOG_WARNING("The volume of user \"%s\" is ignored", action.argument.c_str());
            return;
        }
        if (AudioScene* audio = services->GetAudioScene())
            audio->SetUserGain(*slot, action.valueA);
        const std::string suffix = std::to_string(*slot);
        if (auto* value = Element<Label>(m_menuRoot, ("user_volume_value_" + suffix).c_str()))
            value->SetText(Gain(action.valueA), false);
        if (GuiElement* mute = m_menuRoot ? m_menuRoot->FindChild("mute_icon_" + suffix) : nullptr)
            mute->SetVisible(action.valueA == 0.0f);
        if (!action.ongoing)
            MarkOtherHandDirty();
    }
    else if (a == "disconnect_multiplayer")
    {
        // The client is torn down outside the GUI action that asked for it.
        TaskManager::GetInstance().AddMainThreadTask(
            [this]
            {
                MultiplayerClient* c = Client();
                if (!c || c->GetState() == 0)
                    return;
                c->Disconnect();
                c->Deinit();
                RemoveUserItems();
                MultiplayerToolServices* s = Services();
                if (Qe::EventManager* events = s ? s->GetEventManager() : nullptr)
                    if (m_menuRoot)
                    {
                        m_menuRoot->UnregisterInput();
                        m_menuRoot->RegisterInput(events, m_tool->IsPrimary() ? 8 : 16);
                    }
            });
    }
    else if (a == "teleport_to")
    {
        const std::optional<int> slot = ParseSlot(action.argument);
        if (!slot)
        {
            m_tool->GetHost()->OnMenuButton();
            VE_LOG_WARNING("No teleport to user \"%s\"", action.argument.c_str());
            return;
        }
        TeleportTo(*slot);
    }
    else if (a == "emotion")
    {
        const int code = EmotionCode(action.argument);
        // Stores, saves and tells the host.
        ConfigManager::SetIntVariable("avatarEmotion", code);
        ColourFaces();
        client->UpdateAvatarEmotion(uint8_t(code));
        MarkOtherHandDirty();
    }
    else if (a == "mute")
    {
        client->SetIsMuted(!client->GetIsMuted());
        ColourFaces();
        MarkOtherHandDirty();
    }
    else if (a == "set_teacher")
    {
        MenuStateMachine* menus = services->GetMenuStateMachine();
        IState* front = menus ? menus->GetFrontState() : nullptr;
        const uint8_t type = front ? uint8_t(int(front->GetMenuID()) & 0xFF) : 0;
        client->UpdateNarrationMenuState(LeaderValue(client->GetUserId(), type));
    }
    else if (a == "reset_teacher")
        client->UpdateNarrationMenuState(0);
    else if (a == "enable_mirror_mode")
    {
        client->UpdateIsMirrorModeEnabled(action.checked);
        client->UpdateConferenceTableID(1);
        client->UpdateChairCount(10);
        if (auto* box = Element<Button>(m_menuRoot, "enable_mirror_mode_checkbox"))
            box->SetChecked(!action.checked);
    }
    else if (a == "enable_passthrough_mode")
    {
        client->UpdateIsPassthroughModeEnabled(action.checked);
        if (auto* box = Element<Button>(m_menuRoot, "enable_passthrough_mode_checkbox"))
            box->SetChecked(!action.checked);
    }
}

void MultiplayerToolMenuHandler::Update(float)
{
    MultiplayerToolServices* services = Services();
    MultiplayerClient* client = Client();
    if (!services || !client)
        return;
    const StateSync::WorldState* world = services->GetWorldState();
    const uint32_t slots = client->GetClientSlots();
    const uint8_t state = uint8_t(client->GetState() & 0xFF);
    const uint8_t leader = uint8_t(world ? world->Get<uint16_t>(B::NarrationMenuState) >> 8 : 0);
    std::pair<bool, bool> dirty = client->GetAreMenusDirty();
    bool& mine = m_tool->IsPrimary() ? dirty.first : dirty.second;
    if (slots != m_lastClientSlots || state != m_lastClientState || leader != m_lastLeaderSlot)
    {
        m_lastClientSlots = slots;
        m_lastClientState = state;
        m_lastLeaderSlot = leader;
        BuildUserList();
    }
    else if (mine)
    {
        BuildUserList();
        ColourFaces();
        dirty = client->GetAreMenusDirty();
        (m_tool->IsPrimary() ? dirty.first : dirty.second) = false;
        client->SetAreMenusDirty(dirty);
    }
    if (world)
    {
        if (auto* box = Element<Button>(m_menuRoot, "enable_mirror_mode_checkbox"))
            box->SetChecked(world->Get<bool>(B::IsMirrorModeEnabled));
        if (auto* box = Element<Button>(m_menuRoot, "enable_passthrough_mode_checkbox"))
            box->SetChecked(world->Get<bool>(B::IsPassthroughModeEnabled));
    }
}
