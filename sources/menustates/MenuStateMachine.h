#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/octreedriver/MenuStackServices.h"
#include "menustates/ChannelToggleList.h"
#include "menustates/IState.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qevr/IController.h"
#include "qeframework/qevr/ScreenBufferSizes.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

class GuiElement;
struct GuiViewport;
class InputManager;
class MultiplayerClient;
class ProjectServices;
class Toolchain;
class VirtualDisplay;
namespace Qe
{
class Camera;
class FBO;
class Texture;
} // namespace Qe

// The stack of menu states and the frame of the menus: the application ticks it, has it
// render the documents of the visible views of the virtual display and draw the display,
// and hands it the menu and action buttons. The bottom state is a DefaultMenuState; while a
// project is open a ProjectViewerMenuState lies above it. A popped state leaves the
// dispatchers and key tables at once and is deleted at the next tick, since pops usually
// happen inside the state's own handlers. Main (window) thread only.
class VE_API MenuStateMachine
#ifndef SWIG
    : public EventReceiver<Qe::BasicEvents::GUIAction>,
      public EventReceiver<Qe::BasicEvents::GUIPress>,
      public EventReceiver<Qe::BasicEvents::GUIHover>,
      public MenuStackServices
#endif
{
public:
    // Event masks of the machine's receivers: every machine document but the wrist menu;
    // the navigation bar and viewer podium; the viewer podium.
    static constexpr uint64_t kActionMask = 3994;
    static constexpr uint64_t kPressMask = 2050;
    static constexpr uint64_t kHoverMask = 2048;

    // Loads the radial menus' document, the seek preview and the podium's tick mark; needs
    // a current GL context for the seek preview's target.
    explicit MenuStateMachine(VirtualDisplay* display, bool mostDerived = true);
    ~MenuStateMachine() override;
    MenuStateMachine(const MenuStateMachine&) = delete;
    MenuStateMachine& operator=(const MenuStateMachine&) = delete;

    // Takes the managers of the core, binds the Control keys to the menu button and
    // registers the receivers. Once.
    void InjectCore(ProjectServices* core);
    void SetNarratorVirtualDisplay(VirtualDisplay* display);
    void SetToolchain(const std::shared_ptr<Toolchain>& toolchain);

    ProjectServices* GetCore() const { return m_core; }
    Qe::EventManager* GetEventManager() const { return m_eventManager; }
    InputManager* GetInputManager() const { return m_inputManager; }
    VirtualDisplay* GetVirtualDisplay() const { return m_display; }
    VirtualDisplay* GetNarratorVirtualDisplay() const { return m_narratorDisplay; }
    const std::shared_ptr<Toolchain>& GetToolchain() const { return m_toolchain; }

    // The stack. PushState creates, pauses the front state, appends, loads and attaches the
    // new state; a push asked for while a state loads runs once that push is complete.
    template <typename T> T* PushState()
    {
        T* state = new T(this, true);
        PushCreated(state);
        return state;
    }
    // Pops the front state; the last state stays (logged): only Reset empties the stack.
    void PopState();
    // Pops down to the project viewer while a project is current, else to the default state.
    void PopToBaseState();
    // Exits and deletes every state at once; callers push a DefaultMenuState afterwards.
    void Reset();
    IState* GetFrontState() const { return m_states.empty() ? nullptr : m_states.back(); }
    size_t GetStateCount() const { return m_states.size(); }
    bool IsBaseState() const { return m_states.size() == 1; }
    bool IsGivenState(uint8_t id) const override;
    bool IsStateOnStack(uint8_t id) const override;
    bool IsProjectBaseState() const { return IsGivenState(IState::DenseVoxelAction); }
    bool IsProjectViewerState() const { return IsGivenState(IState::ProjectViewer); }
    bool IsDeleteComplete() const { return m_deleteComplete; }
    // Publishes the front state's id to the session (recording or connected).
    void SendNarrationMenuState();

    // The frame.
    void OnTick(float dt);
    void OnUIPreRender();
    void OnUIRender(Qe::Camera* camera);
    void OnNonUIRender();
    // The narrator display: the mirrored user's menu rendered into its views with that
    // user's pointer rays; then drawn into the scene, with the radial menus of the others.
    void OnNarratorUIPreRender();
    void OnNarratorUIRender(Qe::Camera* camera);

    // The menu button opens or closes the menu; with the default state in front it pushes
    // the main menu, with the project viewer the volume action menu.
    void OnMenuButton();
    // The same with demo mode off while it runs (the Control keys).
    void OnMenuButtonOverrideDemo();
    void SetIsMenuOpen(bool open, bool reposition = true);
    bool IsMenuOpen() const override { return m_menuOpen; }
    void SetMenuButtonEnabled(bool enabled) { m_menuButtonEnabled = enabled; }
    bool GetMenuButtonEnabled() const { return m_menuButtonEnabled; }
    // The host's action button was released: a release of hand 0's pointer button.
    void OnAction();
    // Closes the open project through the states: pops until the project viewer has left,
    // then opens the main menu.
    void CloseProject();

    // Tools and the lists the tool chain fills.
    void SetAreHiddenToolsDirty(bool dirty) override { m_hiddenToolsDirty = dirty; }
    bool GetAreHiddenToolsDirty() const { return m_hiddenToolsDirty; }
    void RefreshHiddenTools();
    // Gives the hand (primary: the right one) the named tool in its active slot and shows it
    // in the hand's toolbar and tool menu, whose content becomes the tool's own menu (or its
    // description); the menu replaced is deleted at the next tick. A name the tool chain does
    // not know for that hand is reported and changes nothing.
    void SetTool(bool primary, const std::string& toolName);
    // Blocks the menu handler of the hand's current tool (its menu is about to be replaced).
    void PauseToolMenuHandler(bool primary);
    void SetRadialMenuRoot(GuiElement* root, bool primary);
    GuiElement* GetRadialMenuRoot(bool primary) const { return m_radialRoots[primary ? 1 : 0]; }
    // The virtual display closed its tool list: the dropdown buttons of both toolbars lose
    // their highlight.
    void ToolListClosed();

    // The tool list (view 8): one button per tool of the tool chain on a grid of five
    // columns, rebuilt by every ReloadToolbar. The hand setter makes every button send the
    // hand's action; the tick refreshes every button's look.
    void BuildToolList();
    void SetToolListHand(bool primary);
    void SetToolListButtonHand(bool primary, GuiElement* button);
    void RefreshToolListButton(GuiElement* button);
    GuiElement* GetToolListElement() const { return m_toolListElement; }
    GuiElement* GetToolListRoot() const { return m_documents[kToolListDocument]; }
    // The label of a tool-list button: at the indices of the last column's two-line
    // buttons, the words of the display name on lines of their own.
    static std::string ToolListLabel(const std::string& displayName, size_t index);
    // Prompts on view 7, one at a time: each refuses (false) while a prompt is shown. A
    // question shows an option button for each callable given (the third narrows the other
    // two) and the picture when given; a notice shows its text for the seconds given; the
    // voice text box shows "VoicePrompt.xml" for the voice prompt to fill. A chosen option
    // hides the prompt and runs its callable among the next frame's main-thread jobs.
    bool ShowPrompt(const std::string& label, const std::string& title, const std::string& option1,
                    const std::string& option2, const std::string& option3,
                    std::function<void()> callable1, std::function<void()> callable2,
                    std::function<void()> callable3, std::shared_ptr<Qe::Texture> picture = {});
    bool ShowPrompt(const std::string& text, float seconds);
    bool ShowVoicePrompt(const std::string& label, const std::string& option1,
                         const std::string& option2, std::function<void()> callable1,
                         std::function<void()> callable2);
    GuiElement* GetPromptRoot() const { return m_promptRoot; }

    // (Re)loads the navigation bar, toolbars, tool menus, viewer podium, an empty prompt and
    // the tool list, each attached to the event manager under its view's mask, and the
    // narrator's copies of the toolbars and tool menus (never attached), in their neutral
    // look.
    void ReloadToolbar(Qe::EventManager* eventManager);
    // The hand's tool menu document (primary: the right one); null before the toolchain.
    GuiElement* GetToolMenuRoot(bool primary) const
    {
        return primary ? m_documents[kRightMenuDocument] : m_documents[kLeftMenuDocument];
    }
    GuiElement* GetToolbarRoot(bool primary) const
    {
        return primary ? m_documents[kRightBarDocument] : m_documents[kLeftBarDocument];
    }
    GuiElement* GetWristMenuRoot() const { return m_wristRoot; }
    GuiElement* GetNavigationBarRoot() const { return m_documents[kNavigationDocument]; }
    GuiElement* GetViewerPodiumRoot() const { return m_documents[kPodiumDocument]; }
    // A project was opened: the wrist menu for its channels (none beside an attached
    // project), the tool menus that depend on the project, and both hands' tools again.
    void ReloadProjectDependentMenus(int32_t channelCount);

    // The wrist menu and the layers below.
    void ReloadWristMenu(int32_t channelCount, bool hide) override;
    ChannelToggleList* GetWristMenu() const override { return m_wristMenu.get(); }
    // Both rebuild the volume action menu when it is in front, and nothing else: a front
    // state of another kind has no such controls.
    void RefreshFrontStateControls() override;
    void RebuildDenseVoxelMenu() override;
    void UpdateScreenSize(const Qe::ScreenBufferSizes& sizes);
    // Applies a shared narration menu state (menu id in the low byte, its owner in the high
    // byte): builds the mirrored menu state outside the stack, or lets it go a frame later.
    // An owner outside the 32 user slots is ignored.
    void UpdateNarrationMenuState(uint16_t value);
    // Sends the visible panels to the session when they changed.
    void PublishMenuPanelVisibility();
    IState* GetMirroredState() const { return m_mirroredState; }
    int32_t GetMirroredUser() const { return m_mirroredUser; }
    bool IsMenuMirrored() const { return m_menuMirrored; }
    bool IsMirrorShown() const { return m_mirrorShown; }
    const std::string& GetMirroredToolName(bool primary) const
    {
        return primary ? m_mirroredPrimaryTool : m_mirroredSecondaryTool;
    }
    GuiElement* GetNarratorCopy(size_t index) const
    {
        return index < 4 ? m_narratorCopies[index] : nullptr;
    }

    // Receivers of the machine's documents.
    void OnEvent(const Qe::BasicEvents::GUIAction& event) override;
    void OnEvent(const Qe::BasicEvents::GUIPress& event) override;
    void OnEvent(const Qe::BasicEvents::GUIHover& event) override;

    // The viewer podium. The time sentinel stands for the playing presentation's or
    // narration's own time.
    static constexpr float kPodiumTimeSentinel = -2147483648.0f;
    // Sets the podium up for what plays now: speed, times, name, controls and, for a
    // seekable presentation, a mark on the seek bar at each boundary between its items.
    void ReloadViewerPodium();
    // Moves the seek bar and the current time to the time, clamped to the total.
    void UpdateCurrentPresentationTime(float seconds = kPodiumTimeSentinel);
    void UpdatePlaybackSpeed();
    // "m:ss" of the time truncated towards zero (minutes without leading zeros).
    static std::string PodiumTimeText(float seconds);
    bool IsSeekHovered() const { return m_seekHover; }
    // "m:ss" of whole seconds (0 for negative or no time).
    static std::string SeekTimeText(float seconds);
    float GetSeekFraction() const { return m_seekFraction; }
    float GetSavedVolume() const { return m_savedVolume; }

    // The time left before the prompt view hides itself (seconds).
    void SetPromptTimer(float seconds) { m_promptTimer = seconds; }
    float GetPromptTimer() const { return m_promptTimer; }

private:
    void PushCreated(IState* state);
    void CompletePush(IState* state);
    // Takes a state out of the dispatchers and key tables and exits it.
    void Withdraw(IState* state);
    void MenuButtonSteps();
    MultiplayerClient* Client() const;
    int NarrationState() const;
    // A 32-bit value of the current world state (0 without one).
    uint32_t SharedValue(size_t offset) const;
    // The narrator's display shows the panels the presenter shows.
    void MirrorNarratorPanels();
    void SendMenusOpen();
    // Frees the element at the next tick; the tools' menu handlers whose menu lies in it
    // forget their menu, so that none of them reaches it after it is freed.
    void RetireMenu(GuiElement* element);
    GuiElement* ViewDocument(int32_t view) const;
    GuiViewport ViewportOf(int32_t view) const;
    void DrawView(int32_t view, GuiElement* document, bool cursors);
    // The common start of every prompt: refuses while one is shown, else retires the shown
    // document and attaches the new one.
    bool BeginPrompt(const char* document, float seconds);
    void SetPromptText(const char* element, const std::string& text);
    void SetPromptElementShown(const char* element, bool shown);
    void AnswerPrompt(int option);
    // What the machine's documents ask for (see the receivers).
    template <typename State> void NavigateTo(IState::MenuID id);
    void OpenImageSettings();
    void AskToExitProject();
    void PressSlotButton(bool primary, size_t slot);
    void OpenToolList(bool primary, size_t slot);
    void ChooseFromToolList(bool primary, const std::string& tool);
    void ToggleToolMenuLock(bool primary);
    void TogglePin();
    void PodiumStep(bool next);
    void SetPlaybackVolume(float volume);
    void ToggleSound();
    void SeekPodium(float fraction, bool dragging);
    void JumpPodium(double seconds);
    // The per-tick refresh: the panels before they are laid out, the podium afterwards.
    void RefreshPanels();
    void RefreshPodium();
    void RefreshPodiumControls();
    void RebuildPodiumTickMarks(const std::vector<float>& durations, float total);
    // An element's laid-out half-width in points of the main display.
    float PodiumHalfWidthPoints(GuiElement* element) const;
    void DrawSeekPreview(bool presenting);
    IState* CreateMirroredState(uint8_t id);
    // The pointer ray of a mirrored user's hand from the shared hand matrices; false for a
    // matrix or ray that is not finite.
    bool MirroredPointer(int32_t user, bool primary, glm::vec3& origin, glm::vec3& direction) const;
    void SetNarratorToolMenu(bool primary);

    // The fixed documents, by the view that shows them.
    enum Document
    {
        kNavigationDocument,
        kRightBarDocument,
        kLeftBarDocument,
        kRightMenuDocument,
        kLeftMenuDocument,
        kPodiumDocument,
        kToolListDocument,
        kDocumentCount
    };
    GuiElement* m_documents[kDocumentCount] = {};
    GuiElement* m_narratorCopies[4] = {}; // right and left toolbar, right and left tool menu

    std::function<void()> m_promptOptions[3];
    std::vector<IState*> m_states;
    std::vector<IState*> m_pendingDelete;
    std::vector<IState*> m_pendingPushes;
    int m_loading = 0;
    InputManager* m_inputManager = nullptr;
    Qe::EventManager* m_eventManager = nullptr;
    VirtualDisplay* m_display = nullptr;
    VirtualDisplay* m_narratorDisplay = nullptr;
    std::unique_ptr<ChannelToggleList> m_wristMenu;
    bool m_panelsShown = false;
    ProjectServices* m_core = nullptr;
    GuiElement* m_radialDocument = nullptr; // owned: the secondary hand's radial menu
    GuiElement* m_radialCopy = nullptr;     // owned: the primary hand's copy
    GuiElement* m_radialRoots[2] = {nullptr, nullptr};
    GuiElement* m_promptRoot = nullptr;
    // Replaced prompt and wrist documents, deleted at the next tick (one of them may be
    // handling the event that replaced it).
    std::vector<GuiElement*> m_retired;
    std::string m_promptDocument;
    GuiElement* m_wristRoot = nullptr;
    std::shared_ptr<Toolchain> m_toolchain;
    GuiElement* m_toolListElement = nullptr;
    std::function<void(GuiElement*)> m_toolListRefresh;
    std::function<void(bool)> m_toolListHandSetter;
    bool m_hiddenToolsDirty = false;
    bool m_deleteComplete = true;
    int32_t m_lastPanelMask = 0;
    bool m_menuOpen = false;
    bool m_menuButtonEnabled = true;
    float m_promptTimer = 0.0f;
    float m_savedVolume = 1.0f;
    bool m_seekHover = false;
    int32_t m_seekHoverHand = 0;
    float m_seekFraction = 0.0f;
    // "viewer_podium_close" during a learning module keeps the podium away until the module
    // has ended.
    bool m_podiumDismissed = false;
    IState* m_mirroredState = nullptr; // owned; never on the stack
    uint64_t m_mirrorGeneration = 0;
    int32_t m_mirroredUser = 0;
    uint8_t m_mirroredMenuId = 0; // the menu id of the last value applied
    bool m_menuMirrored = false;
    bool m_mirrorShown = false;
    std::string m_mirroredPrimaryTool;
    std::string m_mirroredSecondaryTool;
    uint32_t m_leftRadialOpen = 0;
    uint32_t m_rightRadialOpen = 0;
    glm::mat4 m_leftRadialTransforms[32] = {};
    glm::mat4 m_rightRadialTransforms[32] = {};
    // The deferred deletion of the mirrored state checks that the machine still exists.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<Qe::FBO> m_seekTarget;
    GuiElement* m_seekThumbnail = nullptr;
    GuiElement* m_tickMark = nullptr;
    Qe::VR::IControllerPtr m_narratorControllers[2];
};
