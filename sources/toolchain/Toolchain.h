#pragma once
#include "common/VeApi.h"
#include "qeframework/qescene/RenderQueue.h"
#include "qeframework/qevr/IControllerListener.h"
#include "toolchain/toolfactory/ToolFactory.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ControllerButtonLabels;
class Tool;
class ToolchainComponent;
class ToolchainHost;
class UsageReporter;
namespace Qe
{
class Camera;
}

// The tools in the user's hands: three slots per hand with an active one, the two hand
// controllers, and the tool factory that holds every tool of the tool document twice. It
// listens to the VR back end's controller events and offers each to the active tool of the
// hand that raised it, cycles the slots with the A/X button (or a short grip click on
// controllers without one), updates and draws the active tools every frame and draws the
// tools of the other participants of a session. Owned by a shared pointer (Init hands weak
// pointers of it to the tools). Main thread.
class VE_API Toolchain : public Qe::VR::IControllerListener,
                         public std::enable_shared_from_this<Toolchain>
{
public:
    static constexpr float kShortGripSeconds = 0.25f;

    explicit Toolchain(ToolchainHost* host);
    ~Toolchain() override;
    Toolchain(const Toolchain&) = delete;
    Toolchain& operator=(const Toolchain&) = delete;

    void OnButtonPress(Qe::VR::IControllerPtr controller, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    void OnButtonUnpress(Qe::VR::IControllerPtr controller, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    void OnButtonTouch(Qe::VR::IControllerPtr controller, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    void OnButtonUntouch(Qe::VR::IControllerPtr controller, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    // The back end's devices and its secondary (first) and primary (second) hands.
    void OnControllersChanged(const Qe::VR::IControllerList& devices,
                              Qe::VR::IControllerPtr secondary,
                              Qe::VR::IControllerPtr primary) override;

    // Reads the tool document ("Toolchain.xml") and the controller button labels, and lends the
    // remote transform tools the controller that poses the other participants' hands. Throws
    // std::bad_weak_ptr when the tool chain is not owned by a shared pointer.
    void Init();
    // The same from a document's text, for hosts and tests that bring their own.
    void InitFromText(const std::string& text, const std::string& name);
    void SetUsageReporter(UsageReporter* reporter) { m_usageReporter = reporter; }
    UsageReporter* GetUsageReporter() const { return m_usageReporter; }

    // The tool in the active slot of the controller's hand; empty for an empty controller.
    std::shared_ptr<Tool> GetActiveTool(const Qe::VR::IControllerPtr& controller) const;
    std::shared_ptr<Tool> GetActiveTool(bool primary) const;
    Qe::VR::IControllerPtr GetPrimaryController() const { return m_primaryController; }
    Qe::VR::IControllerPtr GetSecondaryController() const { return m_secondaryController; }
    ToolFactory& GetToolFactory() { return m_toolFactory; }
    ControllerButtonLabels& GetButtonLabels() { return *m_buttonLabels; }
    const ToolFactory& GetToolFactory() const { return m_toolFactory; }
    std::vector<std::string> GetDisabledTools() const { return m_disabledTools; }
    // The active tool's name; "" without a controller or tool in the hand.
    const std::string& GetPrimaryToolName() const;
    const std::string& GetSecondaryToolName() const;
    // The tool in a slot of a hand (1 primary), or empty.
    std::shared_ptr<Tool> GetSlotTool(int hand, size_t slot) const;
    size_t GetActiveSlot(int hand) const { return hand ? m_primarySlot : m_secondarySlot; }
    bool IsHandReady(int hand) const { return hand ? m_primaryReady : m_secondaryReady; }

    // Puts the hand's instance of the named tool into the hand's active slot; the tool, or
    // empty for an unknown name (then nothing changes).
    std::shared_ptr<Tool> SelectPrimaryTool(const std::string& name);
    std::shared_ptr<Tool> SelectSecondaryTool(const std::string& name);
    // Makes the slot active and shows its tool in the menus; empty for a hand whose slots
    // are not filled yet.
    std::shared_ptr<Tool> ActivateSlot(int hand, size_t slot);
    // The next slot holding a tool other than "None".
    std::shared_ptr<Tool> CycleTool(int hand);
    void SetPrimarySlot(size_t slot) { m_primarySlot = slot % 3; }
    void SetSecondarySlot(size_t slot) { m_secondarySlot = slot % 3; }
    // "transformTool" in the active slot of each hand that has a controller.
    void ResetHandTools();
    void RefreshDisabledTools();
    void MarkScenesPending();

    // Per frame (see ToolchainUpdate.cpp).
    void Update(float seconds);
    void UpdateWristTransform();
    void Draw(const Qe::Camera* camera);
    void DrawRemoteTools(const Qe::Camera* camera);

    // The controller's world pose T(p) x (V x C).
    glm::mat4 WorldPose(const Qe::VR::IController& controller) const;
    float GetGripTime(int hand) const { return hand ? m_primaryGripTime : m_secondaryGripTime; }
    const Qe::VR::IControllerPtr& GetFakeController() const { return m_fakeController; }
    // Whether a participant's cut plane is drawn from the controller's own pose (Oculus
    // controllers, hardware type 1) rather than from its pointer pose.
    static bool UsesOwnPoseForRemoteCutPlane(int32_t hardwareType) { return hardwareType == 1; }

private:
    std::shared_ptr<Tool> SelectTool(bool primary, const std::string& name);
    void Dispatch(const Qe::VR::IControllerPtr& controller,
                  const std::function<bool(ToolchainComponent&)>& offer);
    void PublishToolNames();
    bool HasFaceButton() const;
    void FillSlots(bool primary);
    void FinishInit();

    std::array<std::shared_ptr<Tool>, 3> m_primarySlots;
    std::array<std::shared_ptr<Tool>, 3> m_secondarySlots;
    size_t m_primarySlot = 0;
    size_t m_secondarySlot = 0;
    Qe::VR::IControllerPtr m_secondaryController;
    Qe::VR::IControllerPtr m_primaryController;
    Qe::VR::IControllerPtr m_fakeController;
    std::vector<std::string> m_disabledTools;
    Qe::VR::IControllerList m_controllers;
    RenderQueue m_renderQueue;
    ToolFactory m_toolFactory;
    std::unique_ptr<ControllerButtonLabels> m_buttonLabels;
    ToolchainHost* m_host;
    UsageReporter* m_usageReporter = nullptr;
    bool m_primaryGripHeld = false;
    bool m_secondaryGripHeld = false;
    float m_primaryGripTime = 0.0f;
    float m_secondaryGripTime = 0.0f;
    bool m_primaryReady = false;
    bool m_secondaryReady = false;
};
