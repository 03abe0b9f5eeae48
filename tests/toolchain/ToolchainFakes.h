#pragma once
// A recording host of the tool chain and a scripted hand controller, for the tool chain's
// tests: the host answers as a headset session would (virtual display in use, a back end of
// the chosen type) and forwards the menus' tool choice to the tool chain as the menu state
// machine does.
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "interactiveobject/ObjectScene.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/PlainController.h"
#include "qeframework/qevr/TypeOnlyVR.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Toolchain.h"
#include "toolchain/ToolchainHost.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VeTest
{
// A hand controller whose buttons, axes and pose the test sets (poses unsmoothed).
class ScriptedController : public Qe::VR::PlainController
{
public:
    explicit ScriptedController(std::string name) : PlainController(std::move(name))
    {
        buttons.assign(6, 0);
        axes.assign(3, Axis(0.0f, 0.0f));
    }
    const std::vector<Axis>& GetAxes() override { return axes; }
    const std::vector<int32_t>& GetButtonStates() override { return buttons; }
    void TriggerHaptic(float duration, int32_t axis) override
    {
        pulses.emplace_back(duration, axis);
    }
    void Press(int button, bool pressed)
    {
        buttons[size_t(button)] = pressed ? (kPressed | kTouched) : 0;
    }
    std::vector<int32_t> buttons;
    std::vector<Axis> axes;
    std::vector<std::pair<float, int32_t>> pulses;
};

class FakeToolchainHost : public ToolchainHost
{
public:
    // Script.
    Qe::VRWorldTransform world;
    ObjectScene objects;
    GeometryRenderer renderer;
    UserGeometrySync sync;
    Qe::VR::TypeOnlyVR vr;
    bool hasVR = true;
    bool virtualDisplay = true;
    bool menuOpen = false;
    bool grabToMove = false;
    bool mirror = false;
    bool tutorialRunning = false;
    std::vector<std::string> highlightedButtons;
    bool hasProject = false;
    glm::vec3 projectOffset{0.0f};
    PanelHit tabletHit;
    bool tabletOpen = false;
    PanelHit displayHit;
    uint32_t visibleViews = 0;
    std::map<std::string, glm::vec4> colors{{"Accent", glm::vec4(38, 132, 255, 255) / 255.0f},
                                            {"RedSolid", glm::vec4(220, 30, 30, 255) / 255.0f}};
    int32_t clientState = 0;
    bool activeState = false;
    int32_t userId = -1;
    uint32_t clientSlots = 0;
    int32_t narrationState = 0;
    bool capturing = false;
    bool learningAnswer = false;
    std::weak_ptr<Toolchain> toolchain;

    // What happened, in order ("SetTool 1 transformTool", "CursorDown display", ...).
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::string>> toolNames;
    std::vector<int32_t> hardwareTypes;
    std::vector<float> cutplaneOffsets;
    glm::mat4 wrist{1.0f};
    bool wristMenuActive = true;
    std::vector<float> scrolls;

    Qe::VRWorldTransform& GetVRWorldTransform() override { return world; }
    bool WorldToCurrentProject(const glm::vec3& w, glm::vec3& project) const override
    {
        project = w - projectOffset;
        return hasProject;
    }
    Qe::IMaterialFactory* GetMaterialFactory() const override { return materialFactory; }
    Qe::IMaterialFactory* materialFactory = nullptr;
    ObjectScene* GetObjectScene() const override { return const_cast<ObjectScene*>(&objects); }
    GeometryRenderer* GetGeometryRenderer() const override
    {
        return const_cast<GeometryRenderer*>(&renderer);
    }
    UserGeometrySync* GetUserGeometrySync() const override
    {
        return const_cast<UserGeometrySync*>(&sync);
    }
    Qe::VR::IVR* GetVR() const override
    {
        return hasVR ? const_cast<Qe::VR::TypeOnlyVR*>(&vr) : nullptr;
    }
    bool ShouldUseVirtualDisplay() const override { return virtualDisplay; }
    void SetTool(int hand, const std::string& name) override
    {
        calls.push_back("SetTool " + std::to_string(hand) + " " + name);
        if (std::shared_ptr<Toolchain> tools = toolchain.lock())
            hand ? tools->SelectPrimaryTool(name) : tools->SelectSecondaryTool(name);
    }
    bool IsMenuOpen() const override { return menuOpen; }
    void OnMenuButton() override { calls.emplace_back("OnMenuButton"); }
    bool IsTabletOpen() const override { return tabletOpen; }
    PanelHit GetTabletIntersection(const Qe::VR::IControllerPtr&) override { return tabletHit; }
    void TabletCursorMove(const PanelHit&) override { calls.emplace_back("CursorMove tablet"); }
    void TabletCursorDown(const PanelHit&) override { calls.emplace_back("CursorDown tablet"); }
    void TabletCursorUp(const PanelHit&) override { calls.emplace_back("CursorUp tablet"); }
    PanelHit GetDisplayIntersection(const Qe::VR::IControllerPtr&, bool) override
    {
        return displayHit;
    }
    void DisplayCursorMove(const PanelHit&) override { calls.emplace_back("CursorMove display"); }
    void DisplayCursorDown(const PanelHit&) override { calls.emplace_back("CursorDown display"); }
    void DisplayCursorUp(const PanelHit&) override { calls.emplace_back("CursorUp display"); }
    void HideCursor(int32_t) override { calls.emplace_back("HideCursor"); }
    void ReleaseCursor(int32_t) override { calls.emplace_back("ReleaseCursor"); }
    int32_t GetPrevIntersection(int32_t) const override { return prevIntersection; }
    int32_t prevIntersection = -1;
    bool IsViewVisible(int32_t view) const override { return (visibleViews >> view) & 1u; }
    void SetDisplayControllers(const Qe::VR::IControllerPtr&,
                               const Qe::VR::IControllerPtr&) override
    {
        calls.emplace_back("SetDisplayControllers");
    }
    void SendScrollEvent(float offset, int32_t, int32_t, int32_t) override
    {
        scrolls.push_back(offset);
    }
    glm::vec4 GetColorVariable(const std::string& name) const override
    {
        auto it = colors.find(name);
        return it == colors.end() ? glm::vec4(0.0f) : it->second;
    }
    Qe::TexturePtr GetLabelTexture(const std::string& text, const glm::vec4&, const glm::vec4&,
                                   int32_t, const glm::ivec2&) override
    {
        calls.push_back("Label " + text);
        return nullptr;
    }
    bool IsGrabToMoveEnabled() const override { return grabToMove; }
    void SetWristMenuActive(bool active) override { wristMenuActive = active; }
    void SetWristTransform(const glm::mat4& transform) override { wrist = transform; }
    bool IsCapturingKeyFrames() const override { return capturing; }
    bool IsCapturingPreview() const override { return false; }
    void StopIntroSequence() override { calls.emplace_back("StopIntroSequence"); }
    int32_t GetNarrationState() const override { return narrationState; }
    int32_t GetClientState() const override { return clientState; }
    bool IsActiveState() const override { return activeState; }
    int32_t GetUserId() const override { return userId; }
    uint32_t GetClientSlots() const override { return clientSlots; }
    void UpdateToolNames(const std::string& secondary, const std::string& primary) override
    {
        toolNames.emplace_back(secondary, primary);
    }
    void UpdateHardwareType(int32_t type) override { hardwareTypes.push_back(type); }
    void UpdateCutplaneAngleOffset(float offset) override { cutplaneOffsets.push_back(offset); }
    void UpdateHandleTransforms(const glm::mat4& secondary, const glm::mat4& primary) override
    {
        handles = {secondary, primary};
    }
    std::pair<glm::mat4, glm::mat4> handles{glm::mat4(1.0f), glm::mat4(1.0f)};
    bool IsMirrorModeEnabled() const override { return mirror; }
    // Participants: slot -> (hand matrices, tool names, hardware type).
    struct Participant
    {
        glm::mat4 hands[2] = {glm::mat4(1.0f), glm::mat4(1.0f)};
        glm::mat4 head{1.0f};
        std::string tools[2];
        int32_t hardware = 0;
    };
    std::map<int32_t, Participant> participants;
    glm::mat4 GetHandleTransform(int32_t slot, int32_t hand) const override
    {
        auto it = participants.find(slot);
        return it == participants.end() ? glm::mat4(1.0f) : it->second.hands[hand];
    }
    glm::mat4 GetHeadTransform(int32_t slot) const override
    {
        auto it = participants.find(slot);
        return it == participants.end() ? glm::mat4(1.0f) : it->second.head;
    }
    std::string GetToolName(int32_t slot, int32_t hand) const override
    {
        auto it = participants.find(slot);
        return it == participants.end() ? std::string() : it->second.tools[hand];
    }
    int32_t GetHardwareType(int32_t slot) const override
    {
        auto it = participants.find(slot);
        return it == participants.end() ? 5 : it->second.hardware;
    }
    float GetCutplaneAngleOffset(int32_t) const override { return 0.0f; }
    glm::mat4 MirrorSeatTransform(const glm::mat4& pose, int32_t, int32_t) const override
    {
        return pose;
    }
    bool LearningModuleButton(bool press, const Qe::VR::IControllerPtr&,
                              const Qe::VR::IControllerPtr&, int32_t button) override
    {
        calls.push_back(std::string(press ? "LearningPress " : "LearningUnpress ") +
                        std::to_string(button));
        return learningAnswer;
    }
    bool LearningRecorderButton(bool press, const Qe::VR::IControllerPtr&,
                                const Qe::VR::IControllerPtr&, int32_t button) override
    {
        calls.push_back(std::string(press ? "RecorderPress " : "RecorderUnpress ") +
                        std::to_string(button));
        return learningAnswer;
    }
    void SetHandPose(bool, const glm::vec3&, const glm::mat4&) override {}
    void BeginImageArcSwipe(bool, const glm::vec3&) override
    {
        calls.emplace_back("BeginImageArcSwipe");
    }
    bool IsTutorialRunning() const override { return tutorialRunning; }
    bool IsTutorialButtonHighlighted(const std::string& name) const override
    {
        for (const std::string& b : highlightedButtons)
            if (b == name)
                return true;
        return false;
    }
    void OnTutorialEvent(const std::string& name) override { calls.push_back("Tutorial " + name); }

    // Radial views, the session's radial state, selector and the voice road.
    void SetViewVisible(int32_t view, bool visible) override
    {
        visible ? visibleViews |= 1u << view : visibleViews &= ~(1u << view);
    }
    void SetRadialTransform(const glm::mat4& transform, bool primary) override
    {
        radialTransforms[primary ? 1 : 0] = transform;
    }
    glm::mat4 GetRadialTransform(bool primary) const override
    {
        return radialTransforms[primary ? 1 : 0];
    }
    void SetSelectedRadial(int32_t slot, bool primary) override
    {
        selectedRadial[primary ? 1 : 0] = slot;
    }
    void SetActiveRadialSections(uint32_t mask, bool primary) override
    {
        activeSections[primary ? 1 : 0] = mask;
    }
    void ResetRadialAnimation(bool primary) override
    {
        calls.push_back(std::string("ResetRadialAnimation ") + (primary ? "1" : "0"));
    }
    void SetRadialMenuRoot(GuiElement* root, bool primary) override
    {
        radialRoots[primary ? 1 : 0] = root;
    }
    void UpdateRadialMenuOpen(bool primary, bool open) override
    {
        radialOpen.emplace_back(primary, open);
    }
    void UpdateRadialSelection(bool primary, uint8_t slot) override
    {
        radialSelections.emplace_back(primary, slot);
    }
    bool IsExhibitMode() const override { return exhibitMode; }
    int32_t GetVRSelectorState() const override { return selectorState; }
    bool GetTorchMode() const override { return torchMode; }
    bool IsVoicePromptShown() const override { return voicePrompt; }
    void ShowHudMessage(const std::string& text, int32_t durationMs) override
    {
        hudMessages.emplace_back(text, durationMs);
    }
    bool IsVoiceDetected() const override { return voiceDetected; }
    void QueueCommandTone() override { ++commandTones; }
    void StartVoiceRecording(const std::string& file) override { recordingFile = file; }
    void StopVoiceRecording() override { ++recordingsStopped; }
    std::string TranscribeVoiceCommand() override
    {
        ++transcriptions;
        return transcript;
    }
    void ProcessVoiceCommand(const std::string& text) override { commands.push_back(text); }
    bool torchMode = true;
    bool voicePrompt = false;
    bool voiceDetected = false;
    std::vector<std::pair<std::string, int32_t>> hudMessages;
    int commandTones = 0;
    std::string recordingFile;
    int recordingsStopped = 0;
    std::atomic<int> transcriptions{0};
    std::string transcript;
    std::vector<std::string> commands;
    glm::mat4 radialTransforms[2] = {glm::mat4(1.0f), glm::mat4(1.0f)};
    int32_t selectedRadial[2] = {-1, -1};
    uint32_t activeSections[2] = {0, 0};
    GuiElement* radialRoots[2] = {nullptr, nullptr};
    std::vector<std::pair<bool, bool>> radialOpen;
    std::vector<std::pair<bool, uint8_t>> radialSelections;
    bool exhibitMode = false;
    int32_t selectorState = 2;

    size_t CountCalls(const std::string& call) const
    {
        size_t n = 0;
        for (const std::string& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }
};

// The shipped tool document of the source tree.
std::string ShippedToolDocument();

// A tool chain over the host, initialised from the document text and given two scripted
// hands (secondary first, as the back ends report them).
struct ToolchainRig
{
    explicit ToolchainRig(const std::string& document);
    void Connect();

    FakeToolchainHost host;
    std::shared_ptr<Toolchain> toolchain;
    std::shared_ptr<ScriptedController> left = std::make_shared<ScriptedController>("left");
    std::shared_ptr<ScriptedController> right = std::make_shared<ScriptedController>("right");
    Qe::VR::IControllerList devices;
};
} // namespace VeTest
