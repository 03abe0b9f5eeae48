#include "menustates/MenuStateMachine.h"

#include "configsettings/ConfigManager.h"
#include "inputmanager/InputCallback.h"
#include "inputmanager/InputManager.h"
#include "interactiveobject/InteractiveObject.h"
#include "logging/Print.h"
#include "menustates/ChannelToggleList.h"
#include "menustates/densevoxelaction/DenseVoxelActionMenuState.h"
#include "menustates/mainmenu/MainMenuState.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "projects/ProjectServices.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiInput.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qevr/PlainController.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Toolchain.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <algorithm>
#include <iostream>

namespace
{
// Application key codes of the two Control keys and the release action.
constexpr int32_t kLeftControl = 36;
constexpr int32_t kRightControl = 37;
constexpr int32_t kReleaseAction = 2;
} // namespace

MenuStateMachine::MenuStateMachine(VirtualDisplay* display, bool mostDerived) : m_display(display)
{
    if (mostDerived)
        m_blocked = false;
    GUILoader& loader = GUILoader::Instance();
    m_radialDocument = loader.LoadDOC("RadialMenu.xml");
    m_radialCopy = m_radialDocument ? m_radialDocument->CloneTree() : nullptr;
    m_radialRoots[0] = m_radialDocument;
    m_radialRoots[1] = m_radialCopy;
    m_seekThumbnail = loader.LoadDOC("seekThumbnail.xml");
    m_seekTarget = std::make_unique<Qe::FBO>();
    m_seekTarget->Init(320, 225, false, true, true, false);
    if (GuiElement* marks = loader.LoadDOC("SceneChangeTickMark.xml"))
    {
        GuiElement* tick = marks->FindChild("tick_mark");
        m_tickMark = tick && tick != marks ? marks->RemoveChild(tick) : nullptr;
        delete marks;
    }
}

MenuStateMachine::~MenuStateMachine()
{
    for (IState* state : m_states)
    {
        Withdraw(state);
        delete state;
    }
    m_states.clear();
    for (IState* state : m_pendingPushes)
        delete state;
    for (IState* state : m_pendingDelete)
        delete state;
    if (m_inputManager)
        m_inputManager->RemoveBindings(this);
    if (m_wristRoot)
        m_wristRoot->UnregisterInput();
    delete m_wristRoot;
    if (m_promptRoot)
        m_promptRoot->UnregisterInput();
    delete m_promptRoot;
    for (GuiElement* prompt : m_retired)
        delete prompt;
    for (GuiElement*& document : m_documents)
    {
        if (document)
            document->UnregisterInput();
        delete document;
    }
    for (GuiElement* copy : m_narratorCopies)
        delete copy;
    delete m_mirroredState;
    delete m_seekThumbnail;
    delete m_tickMark;
    delete m_radialCopy;
    delete m_radialDocument;
}

void MenuStateMachine::InjectCore(ProjectServices* core)
{
    m_core = core;
    m_inputManager = core ? core->GetInputManager() : nullptr;
    m_eventManager = core ? core->GetEventManager() : nullptr;
    if (m_inputManager)
        for (int32_t key : {kLeftControl, kRightControl})
            m_inputManager->BindKey(
                key, kReleaseAction,
                InputCallback::Member(kReleaseAction, this,
                                      &MenuStateMachine::OnMenuButtonOverrideDemo));
    if (m_eventManager)
    {
        m_eventManager->AddListener<Qe::BasicEvents::GUIAction>(this, kActionMask);
        m_eventManager->AddListener<Qe::BasicEvents::GUIPress>(this, kPressMask);
        m_eventManager->AddListener<Qe::BasicEvents::GUIHover>(this, kHoverMask);
    }
    m_wristMenu = std::make_unique<ChannelToggleList>(core);
}

void MenuStateMachine::SetNarratorVirtualDisplay(VirtualDisplay* display)
{
    m_narratorDisplay = display;
    auto left = std::make_shared<Qe::VR::PlainController>("left");
    auto right = std::make_shared<Qe::VR::PlainController>("right");
    right->SetIsRight(true);
    m_narratorControllers[0] = left;
    m_narratorControllers[1] = right;
}

void MenuStateMachine::SetToolchain(const std::shared_ptr<Toolchain>& toolchain)
{
    m_toolchain = toolchain;
    ReloadToolbar(m_eventManager);
}

void MenuStateMachine::PushCreated(IState* state)
{
    state->SetToolchain(m_toolchain);
    // A state that pushes another while it loads gets its own push completed first, so that
    // the state it covers is the one paused.
    if (m_loading > 0)
    {
        m_pendingPushes.push_back(state);
        return;
    }
    CompletePush(state);
    while (!m_pendingPushes.empty() && m_loading == 0)
    {
        IState* next = m_pendingPushes.front();
        m_pendingPushes.erase(m_pendingPushes.begin());
        CompletePush(next);
    }
}

void MenuStateMachine::CompletePush(IState* state)
{
    std::cout << "PushState: " << m_states.size() << std::endl;
    if (IState* front = GetFrontState())
        front->Pause();
    m_states.push_back(state);
    ++m_loading;
    state->Load();
    --m_loading;
    if (GuiElement* root = state->GetRoot())
        if (m_eventManager)
            root->RegisterInput(m_eventManager, 1);
    SendNarrationMenuState();
}

void MenuStateMachine::Withdraw(IState* state)
{
    if (GuiElement* root = state->GetRoot())
        root->UnregisterInput();
    if (m_inputManager)
        m_inputManager->RemoveBindings(state);
    state->Exit();
}

void MenuStateMachine::PopState()
{
    if (m_states.empty())
        return;
    if (m_states.size() == 1)
    {
        // The bottom state is what the menu button and the project paths rely on.
        Print(LogLevel::Warning, "PopState: the last menu state stays");
        return;
    }
    IState* state = m_states.back();
    std::cout << "PopState: " << m_states.size() << std::endl;
    Withdraw(state);
    m_pendingDelete.push_back(state);
    m_states.pop_back();
    m_deleteComplete = false;
    if (IState* front = GetFrontState())
        front->Resume();
    SendNarrationMenuState();
}

void MenuStateMachine::PopToBaseState()
{
    const bool project = m_core && m_core->GetCurrentProject();
    const uint8_t base = project ? IState::ProjectViewer : IState::Default;
    while (m_states.size() > 1 && !IsGivenState(base))
        PopState();
}

void MenuStateMachine::Reset()
{
    while (!m_states.empty())
    {
        IState* state = m_states.back();
        Withdraw(state);
        m_states.pop_back();
        delete state;
    }
}

bool MenuStateMachine::IsGivenState(uint8_t id) const
{
    return !m_states.empty() && m_states.back()->GetMenuID() == id;
}

bool MenuStateMachine::IsStateOnStack(uint8_t id) const
{
    return std::any_of(m_states.begin(), m_states.end(),
                       [id](const IState* state) { return state->GetMenuID() == id; });
}

void MenuStateMachine::SendNarrationMenuState()
{
    MultiplayerClient* client = Client();
    IState* front = GetFrontState();
    if (!client || !front)
        return;
    const uint16_t id = uint16_t(front->GetMenuID());
    if (client->GetState() == MultiplayerClient::Recording)
    {
        client->UpdateNarrationMenuState(id);
        client->UpdateAreMenusOpen(0, m_menuOpen);
    }
    else if (client->GetState() == MultiplayerClient::Connected)
    {
        // Only the presenter the session's value names moves the mirrored menu; the high byte
        // holds the owner's slot + 1, 0 when nobody owns the menu.
        const int user = client->GetUserId();
        const uint16_t shared =
            uint16_t(SharedValue(StateSync::WorldStateBlock::NarrationMenuState));
        if (user >= 0 && user < 255 && (shared >> 8) == user + 1)
            client->UpdateNarrationMenuState(uint16_t((user + 1) * 256 + id));
    }
}

MultiplayerClient* MenuStateMachine::Client() const
{
    return m_core ? m_core->GetMultiplayerClient() : nullptr;
}

int MenuStateMachine::NarrationState() const
{
    NarrationPlayer* player = m_core ? m_core->GetNarrationPlayer() : nullptr;
    return player ? player->GetState() : 0;
}

uint32_t MenuStateMachine::SharedValue(size_t offset) const
{
    const StateSync::WorldState* state = m_core ? m_core->GetWorldState() : nullptr;
    return state ? state->Get<uint32_t>(offset) : 0u;
}

void MenuStateMachine::MirrorNarratorPanels()
{
    const uint32_t v = SharedValue(StateSync::WorldStateBlock::MenuPanelVisibility);
    VirtualDisplay* narrator = m_narratorDisplay;
    if (!narrator)
        return;
    const struct
    {
        int32_t view;
        int bit;
    } mirrored[] = {{VirtualDisplay::kMainView, 0},      {VirtualDisplay::kNavigationBar, 1},
                    {VirtualDisplay::kRightToolMenu, 3}, {VirtualDisplay::kLeftToolMenu, 4},
                    {VirtualDisplay::kRightToolbar, 8},  {VirtualDisplay::kLeftToolbar, 9},
                    {VirtualDisplay::kToolList, 10}};
    for (const auto& m : mirrored)
        narrator->SetViewVisible(m.view, (v >> m.bit) & 1u);
    if ((v >> 10) & 1u)
    {
        // The presenter's tool list covers that hand's tool menu.
        const bool primary = (v >> 30) & 1u;
        narrator->SetToolListPrimary(primary);
        narrator->SetViewVisible(
            primary ? VirtualDisplay::kRightToolMenu : VirtualDisplay::kLeftToolMenu, false);
    }
}

void MenuStateMachine::SendMenusOpen()
{
    if (MultiplayerClient* client = Client())
        client->UpdateAreMenusOpen(SharedValue(StateSync::WorldStateBlock::AreMenusOpen),
                                   m_menuOpen);
}

void MenuStateMachine::OnTick(float dt)
{
    for (GuiElement* prompt : m_retired)
        delete prompt;
    m_retired.clear();
    MultiplayerClient* client = Client();
    if (client && client->IsActiveState())
        PublishMenuPanelVisibility();
    else
        m_lastPanelMask = -1;
    const int clientState = client ? client->GetState() : 0;
    if (NarrationState() == 2 || clientState == 2)
        MirrorNarratorPanels();
    if (m_states.empty())
        return;
    if (IsProjectViewerState() && m_core && !m_core->GetCurrentProject())
    {
        PopToBaseState();
        PushState<MainMenuState>();
    }
    if (IState* front = GetFrontState())
        front->Tick(dt);
    RefreshPanels();

    if (m_display)
        for (int32_t view = 0; view < VirtualDisplay::kViewCount; ++view)
        {
            GuiElement* document = ViewDocument(view);
            if (!document || !m_display->IsViewVisible(view))
                continue;
            document->Layout(ViewportOf(view), dt, true);
        }
    if (m_display)
        m_display->SetEnabled(m_menuOpen ||
                              m_display->IsViewVisible(VirtualDisplay::kViewerPodium));

    while (!m_pendingDelete.empty())
    {
        delete m_pendingDelete.back();
        m_pendingDelete.pop_back();
        m_deleteComplete = true;
    }
    if (m_hiddenToolsDirty)
    {
        RefreshHiddenTools();
        m_hiddenToolsDirty = false;
    }
    if (client && client->GetState() == 2)
    {
        const int32_t user = client->GetUserId();
        const uint32_t open = SharedValue(StateSync::WorldStateBlock::AreMenusOpen);
        if (user >= 0 && bool((open >> (user % 32)) & 1u) != m_menuOpen)
            client->UpdateAreMenusOpen(open, m_menuOpen);
    }
    if (m_toolListElement && m_toolListRefresh)
        m_toolListElement->ForEachChild(m_toolListRefresh);
    if (m_promptTimer > 0.0f)
    {
        m_promptTimer -= dt;
        if (m_promptTimer <= 0.0f && m_display)
            m_display->SetViewVisible(VirtualDisplay::kPrompt, false);
    }
    RefreshPodium();
}

GuiElement* MenuStateMachine::ViewDocument(int32_t view) const
{
    switch (view)
    {
    case VirtualDisplay::kMainView:
        return GetFrontState() ? GetFrontState()->GetRoot() : nullptr;
    case VirtualDisplay::kNavigationBar:
        return m_documents[kNavigationDocument];
    case VirtualDisplay::kRightToolbar:
        return m_documents[kRightBarDocument];
    case VirtualDisplay::kLeftToolbar:
        return m_documents[kLeftBarDocument];
    case VirtualDisplay::kRightToolMenu:
        return m_documents[kRightMenuDocument];
    case VirtualDisplay::kLeftToolMenu:
        return m_documents[kLeftMenuDocument];
    case VirtualDisplay::kViewerPodium:
        return m_documents[kPodiumDocument];
    case VirtualDisplay::kToolList:
        return m_documents[kToolListDocument];
    case VirtualDisplay::kPrompt:
        return m_promptRoot;
    case VirtualDisplay::kWristMenu:
        return m_wristRoot;
    case VirtualDisplay::kSecondaryRadial:
        return m_radialRoots[0];
    case VirtualDisplay::kPrimaryRadial:
        return m_radialRoots[1];
    default:
        return nullptr;
    }
}

void MenuStateMachine::DrawView(int32_t view, GuiElement* document, bool cursors)
{
    m_display->Bind(view);
    document->Draw(m_display->GetProjectionMatrix(view), true);
    TextEngine::Instance().Flush();
    if (cursors)
        m_display->DrawCursor(view);
    m_display->UnBind();
}

void MenuStateMachine::OnUIPreRender()
{
    if (m_states.empty() || !m_display)
        return;
    if (m_menuOpen || m_display->IsViewLocked(VirtualDisplay::kRightToolMenu) ||
        m_display->IsViewLocked(VirtualDisplay::kLeftToolMenu))
    {
        if (!m_panelsShown)
            m_display->TrigerFadeOut();
        for (int32_t view = 0; view <= VirtualDisplay::kViewerPodium; ++view)
            if (GuiElement* document = ViewDocument(view))
                if (m_display->IsViewVisible(view))
                    DrawView(view, document, true);
        m_panelsShown = true;
    }
    else
        m_panelsShown = false;
    for (int32_t view : {9, 10, 11, 7, 8, 6})
        if (GuiElement* document = ViewDocument(view))
            if (m_display->IsViewVisible(view))
                DrawView(view, document, view != 10 && view != 11);
    if (IState* front = GetFrontState())
        front->OnUIPreRender();
    MultiplayerClient* client = Client();
    if (m_menuOpen && client && m_display->GetHandleObject())
    {
        const int state = client->GetState();
        // The high byte holds the owner's slot + 1, 0 when nobody owns the menu.
        const int owner =
            int(SharedValue(StateSync::WorldStateBlock::NarrationMenuState) >> 8 & 0xFF) - 1;
        if (state == 3 || (state == 2 && client->GetUserId() == owner))
            client->UpdateNarrationMenuTransform(m_display->GetHandleObject()->GetModelMatrix());
    }
}

void MenuStateMachine::OnUIRender(Qe::Camera* camera)
{
    if (m_states.empty())
        return;
    if (m_display)
    {
        if (m_menuOpen)
            m_display->Draw(camera, true, false);
        else if (m_display->HasHandleMenu())
            m_display->Draw(camera, false, false);
    }
    if (IState* front = GetFrontState())
        front->OnUIRender(camera);
}

void MenuStateMachine::OnNonUIRender()
{
    if (IState* front = GetFrontState())
        if (front->WantsNonUIRender())
            front->OnNonUIRender();
}

void MenuStateMachine::MenuButtonSteps()
{
    if (m_display)
    {
        m_display->ResetPosition(false, false);
        m_display->SetViewVisible(VirtualDisplay::kToolList, false);
    }
    m_menuOpen = !m_menuOpen;
    if (m_display)
        m_display->ResetPosition(false, false);
    if (IsGivenState(IState::Default))
        PushState<MainMenuState>();
    else if (IsGivenState(IState::ProjectViewer))
        PushState<DenseVoxelActionMenuState>();
    MultiplayerClient* client = Client();
    const int state = client ? client->GetState() : 0;
    if (state == 2 || state == 3)
        SendMenusOpen();
}

void MenuStateMachine::OnMenuButton()
{
    if (!m_menuButtonEnabled)
        return;
    MenuButtonSteps();
}

void MenuStateMachine::OnMenuButtonOverrideDemo()
{
    const bool demo = ConfigManager::GetBoolVariable("demoMode");
    if (demo)
        ConfigManager::SetBoolVariable("demoMode", false);
    OnMenuButton();
    if (demo)
        ConfigManager::SetBoolVariable("demoMode", true);
}

void MenuStateMachine::SetIsMenuOpen(bool open, bool reposition)
{
    if (m_display)
    {
        if (reposition)
            m_display->ResetPosition(false, false);
        m_display->SetViewVisible(VirtualDisplay::kToolList, false);
    }
    m_menuOpen = open;
}

void MenuStateMachine::OnAction()
{
    if (IState* front = GetFrontState())
        front->OnAction();
    GuiButtonEvent release;
    release.pressed = false;
    release.pointer = 0;
    DeliverGuiButton(release, ~0ull >> 1);
}

void MenuStateMachine::CloseProject()
{
    if (m_wristRoot)
        m_wristRoot->UnregisterInput();
    const int narration = NarrationState();
    if (narration == 2 || narration == 3)
        m_core->GetNarrationPlayer()->StopPlaying();
    PresentationManager* presentations = m_core ? m_core->GetPresentationManager() : nullptr;
    if (presentations && presentations->GetState() == 1)
        presentations->StopPlaying(false);
    if (MultiplayerClient* client = Client(); client && client->IsActiveState())
    {
        client->UpdateOpenedProject("\n");
        client->UpdateAttachedProject("\n");
        client->UpdateShaderUniforms(std::string());
        client->UpdateAttachedShaderUniforms(std::string());
        client->UpdateShaderVariant(-1);
        client->UpdateAttachedShaderVariant(-1);
        client->UpdateColorMatrix(glm::ivec4(-1));
        client->UpdateAttachedColorMatrix(glm::ivec4(-1));
        client->UpdateColorPalette(-1);
        client->UpdateNewColorPalette(std::string());
        client->UpdateAttachedColorPalette(-1);
        client->UpdateNewAttachedColorPalette(std::string());
        // In a connected session the project closes when the shared state comes back.
        if (client->GetState() != 3)
            return;
    }
    if (VoxelProject* project = m_core ? m_core->GetCurrentProject() : nullptr)
        project->SetPlayState(false, true);
    // Pop until the project viewer has left: states above it may share the default id.
    bool viewerLeft = false;
    while (m_states.size() > 1 && !viewerLeft)
    {
        viewerLeft = IsProjectViewerState();
        PopState();
    }
    PushState<MainMenuState>();
    if (m_display)
        m_display->SetViewVisible(VirtualDisplay::kMainView, true);
}

void MenuStateMachine::UpdateScreenSize(const Qe::ScreenBufferSizes& sizes)
{
    if (m_display)
        m_display->SetScreenSize(sizes);
}

bool MenuStateMachine::BeginPrompt(const char* document, float seconds)
{
    if (!m_display || m_display->IsViewVisible(VirtualDisplay::kPrompt))
        return false;
    GuiElement* loaded = GUILoader::Instance().LoadDOC(document);
    if (!loaded)
        return false;
    if (m_promptRoot)
    {
        m_promptRoot->UnregisterInput();
        m_retired.push_back(m_promptRoot);
    }
    m_promptRoot = loaded;
    m_promptDocument = document;
    if (m_eventManager)
        m_promptRoot->RegisterInput(m_eventManager,
                                    VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
    m_promptTimer = seconds;
    return true;
}

void MenuStateMachine::SetPromptText(const char* element, const std::string& text)
{
    if (auto* label =
            dynamic_cast<Label*>(m_promptRoot ? m_promptRoot->FindChild(element) : nullptr))
        label->SetText(text, false);
    else
        Print(LogLevel::Warning, "The prompt document \"%s\" has no label \"%s\"",
              m_promptDocument.c_str(), element);
}

void MenuStateMachine::SetPromptElementShown(const char* element, bool shown)
{
    GuiElement* found = m_promptRoot ? m_promptRoot->FindChild(element) : nullptr;
    if (!found)
    {
        Print(LogLevel::Warning, "The prompt document \"%s\" has no element \"%s\"",
              m_promptDocument.c_str(), element);
        return;
    }
    found->SetVisible(shown);
    found->SetEnabled(shown);
}

bool MenuStateMachine::ShowPrompt(const std::string& label, const std::string& title,
                                  const std::string& option1, const std::string& option2,
                                  const std::string& option3, std::function<void()> callable1,
                                  std::function<void()> callable2, std::function<void()> callable3,
                                  std::shared_ptr<Qe::Texture> picture)
{
    if (!BeginPrompt("Prompt.xml", -1.0f))
        return false;
    m_promptOptions[0] = std::move(callable1);
    m_promptOptions[1] = std::move(callable2);
    m_promptOptions[2] = std::move(callable3);
    SetPromptElementShown("Option1Button", bool(m_promptOptions[0]));
    SetPromptElementShown("Option2Button", bool(m_promptOptions[1]));
    const bool third = bool(m_promptOptions[2]);
    SetPromptElementShown("Option3Button", third);
    GuiElement* first = m_promptRoot->FindChild("Option1Button");
    GuiElement* second = m_promptRoot->FindChild("Option2Button");
    const float width = third ? 270.0f : 400.0f;
    if (first)
        first->SetLayoutRule(LayoutRule::Width, LayoutRule::Pt, width);
    if (second)
    {
        second->SetLayoutRule(LayoutRule::Width, LayoutRule::Pt, width);
        second->SetLayoutRule(LayoutRule::Left, LayoutRule::Pt, third ? 355.0f : 500.0f);
    }
    SetPromptText("promptLabel", label);
    SetPromptText("promptTitle", title);
    SetPromptText("option1Label", option1);
    SetPromptText("option2Label", option2);
    SetPromptText("option3Label", option3);
    float height = 0.175f;
    GuiElement* icon = m_promptRoot->FindChild("Icon");
    if (icon)
    {
        icon->SetVisible(picture != nullptr);
        const MaterialPtr& material = icon->GetRenderProxy().GetMaterial();
        if (picture && material)
        {
            if (material->m_textures.empty())
                material->m_textures.push_back(picture);
            else
                material->m_textures[0] = picture;
        }
    }
    if (picture)
        height = 0.175f * 1.5f;
    m_display->SetPromptHeight(height, true);
    m_display->SetViewVisible(VirtualDisplay::kPrompt, true);
    return true;
}

bool MenuStateMachine::ShowPrompt(const std::string& text, float seconds)
{
    if (!BeginPrompt("Prompt.xml", seconds))
        return false;
    SetPromptText("promptTitle", text);
    SetPromptText("promptLabel", std::string());
    for (const char* button : {"Option1Button", "Option2Button", "Option3Button"})
        if (GuiElement* found = m_promptRoot->FindChild(button))
            found->SetVisible(false);
    m_display->SetPromptHeight(0.06f, true);
    if (GuiElement* icon = m_promptRoot->FindChild("Icon"))
        icon->SetVisible(false);
    m_display->SetViewVisible(VirtualDisplay::kPrompt, true);
    return true;
}

bool MenuStateMachine::ShowVoicePrompt(const std::string& label, const std::string& option1,
                                       const std::string& option2, std::function<void()> callable1,
                                       std::function<void()> callable2)
{
    if (!BeginPrompt("VoicePrompt.xml", -1.0f))
        return false;
    m_promptOptions[0] = std::move(callable1);
    m_promptOptions[1] = std::move(callable2);
    SetPromptText("promptLabel", label);
    SetPromptText("option1Label", option1);
    SetPromptText("option2Label", option2);
    m_display->SetPromptHeight(0.175f * 0.8f, true);
    m_display->SetViewVisible(VirtualDisplay::kPrompt, true);
    SetPromptElementShown("RemoveTextButton", false);
    return true;
}
