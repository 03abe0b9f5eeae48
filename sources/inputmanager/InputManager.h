#pragma once
#include "common/VeApi.h"
#include "inputmanager/InputCallback.h"
#include "inputmanager/InputCode.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"

#include <functional>
#include <map>
#include <vector>

// Turns window input into calls of bound commands: a component binds a command to
// one input code, and the command fires when an action in its mask arrives for that
// code. Core registers the three receiving parts with the event manager on all
// channels right after construction. Main thread only.
//
//   core->GetInputManager()->BindKey(InputCode_N, InputAction_Release,
//       InputCallback::Member(InputAction_Release, app, &veApplication::ToggleVisibleRoom));
class VE_API InputManager : public EventReceiver<Qe::BasicEvents::OnKeyEvent>,
                            public EventReceiver<Qe::BasicEvents::OnMouseButtonEvent>,
                            public EventReceiver<Qe::BasicEvents::OnScrollEvent>
{
public:
    InputManager() = default;
    ~InputManager() override;
    InputManager(const InputManager&) = delete;
    InputManager& operator=(const InputManager&) = delete;

    // Appends the callback to the code's bindings and takes ownership. The action is
    // not used: the callback's own mask decides when it fires.
    void BindKey(int32_t code, int32_t action, InputCallback* callback);
    // Deletes every binding whose owner is the given one (a component that goes
    // before the input manager withdraws its bindings so). Safe from inside a
    // command: the bindings are switched off at once and deleted after the dispatch.
    void RemoveBindings(const void* owner);
    // Switches every binding of the owner on or off, keeping it in its place (a menu
    // that is covered by another keeps its keys but they do nothing).
    void SetBindingsEnabled(const void* owner, bool enabled);

    void OnEvent(const Qe::BasicEvents::OnKeyEvent& event) override;
    void OnEvent(const Qe::BasicEvents::OnMouseButtonEvent& event) override;
    void OnEvent(const Qe::BasicEvents::OnScrollEvent& event) override;

    // Fires the bindings of code whose mask matches the action: they share a press,
    // release or repeat bit, or both are exactly wheel up (8) or exactly wheel down (16).
    void Dispatch(int32_t code, int32_t action);

    size_t GetBindingCount(int32_t code) const;
    float GetWheelAccumulator() const { return m_wheelAccumulator; }

private:
    void InvokeCollected();

    std::map<int32_t, std::vector<InputCallback*>> m_bindings;
    std::vector<InputCallback*> m_toCall;
    std::vector<InputCallback*> m_retired;
    int m_dispatching = 0;
    float m_wheelAccumulator = 0.0f;
};

// Binds a function of the owner to the code for the actions of the mask: an enabled
// binding that the owner later switches with SetBindingsEnabled and withdraws with
// RemoveBindings. Nothing without a manager.
VE_API void BindKeyFunction(InputManager* manager, int32_t code, int32_t actionMask,
                            const void* owner, std::function<void()> function);
