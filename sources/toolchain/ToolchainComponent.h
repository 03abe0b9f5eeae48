#pragma once
#include "common/VeApi.h"
#include "qeframework/qevr/IController.h"

#include <cstdint>
#include <glm/glm.hpp>

class DefaultToolDevices;
namespace Qe
{
class Camera;
}
class DefaultToolScene;
class LinePointerComponent;
class Tool;
namespace pugi
{
class xml_node;
}

// One hand of another participant (or of the recorded user of a narration being played
// back) as the tool chain draws it: the participant's slot, the hand (1 primary), what the
// session publishes for it, and the view. The tool's controller is posed at that hand.
struct RemoteHand
{
    int32_t slot = 0;
    int32_t hand = 0;
    int32_t hardwareType = 0;
    float cutplaneAngleOffset = 0.0f;
    const Qe::Camera* camera = nullptr;
};

// The base of every part of a tool (logics, menu handlers, scenes, shared components). A
// component is created for its tool by the class registry, configured once from its element
// of the tool document, then offered the controller events of its hand in its input mode and
// priority and updated every frame. Main thread.
//
// Where a component sits in its tool's table is its class's type index: a class that takes a
// place of its own declares `static int GetTypeIndex() { return TypeIndexOf<Class>(); }`;
// scene classes inherit the index of DefaultToolScene and menu handlers that of
// ToolMenuHandler, so a tool holds at most one of each.
class VE_API ToolchainComponent
{
public:
    enum InputMode : int32_t
    {
        Queue = 0,
        Always = 1,
    };

    explicit ToolchainComponent(Tool* tool) : m_tool(tool) {}
    virtual ~ToolchainComponent() = default;
    ToolchainComponent(const ToolchainComponent&) = delete;
    ToolchainComponent& operator=(const ToolchainComponent&) = delete;

    // True when the component handled the event. `other` is the other hand's controller;
    // either may be empty.
    virtual bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                               int32_t button);
    virtual bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                                 int32_t button);
    virtual bool OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                               int32_t button);
    virtual bool OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                                 int32_t button);
    virtual void OnDevicesChanged(const Qe::VR::IControllerList& devices,
                                  Qe::VR::IControllerPtr secondary, Qe::VR::IControllerPtr primary);
    // Once, right after creation, with the component's element of the tool document.
    VE_INTERNAL virtual void ReadParameters(const pugi::xml_node& element);
    virtual void Update(float seconds);
    // Draws what the participant's hand shows beside the scene (a plane, a label); called on
    // every component of a remote tool after its scene. Default: nothing.
    virtual void DrawRemote(const RemoteHand& remote);
    // A hidden scene is neither loaded nor drawn.
    virtual bool IsHidden() { return true; }
    // The tool cannot be used in the present state.
    virtual bool IsDisabled() { return false; }

    // The controller's tip, 0.07 along its pointing axis from its tracked pose, in world
    // coordinates; and in the current project's coordinates ((0, 0, 0) without a project).
    glm::vec3 GetTip(Qe::VR::IControllerPtr controller) const;
    glm::vec3 GetTipInProject(Qe::VR::IControllerPtr controller) const;
    // The components of the own tool of those classes, or null.
    DefaultToolDevices* GetDevices() const;
    DefaultToolScene* GetScene() const;
    LinePointerComponent* GetLinePointer() const;

    Tool* GetTool() const { return m_tool; }
    InputMode GetInputMode() const { return m_inputMode; }
    void SetInputMode(InputMode mode) { m_inputMode = mode; }
    int32_t GetPriority() const { return m_priority; }
    void SetPriority(int32_t priority) { m_priority = priority; }

    // The next free index; taken once per declaring class, in the order of first use.
    static int NextTypeIndex();

protected:
    InputMode m_inputMode = Always;
    int32_t m_priority = 0;
    Tool* m_tool;
};

// The table index of a declaring class: taken on its first use in the process, under the
// thread-safe initialisation of function statics.
template <typename T> int TypeIndexOf()
{
    static const int index = ToolchainComponent::NextTypeIndex();
    return index;
}
