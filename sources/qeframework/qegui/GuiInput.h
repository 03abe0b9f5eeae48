#pragma once
#include "common/VeApi.h"
#include "qeframework/qeevents/EventManager.h"

#include <cstdint>
#include <vector>

// Pointer input of GUI trees. The owners of input (menu state machine, tablet, virtual
// displays) turn pointer positions into the GUI space of a tree and deliver these events to
// the listener sets of their thread (Qe::EventManager::GetGuiListenersForThisThread) with a
// mask naming the input source; a listener hears an event when it is not paused and its
// registered mask shares a bit with that mask, in registration order. Pointers are 0 and 1
// (the mouse, or the two VR lasers).

// The pointer moved: x, y in GUI units of the tree.
struct GuiCursorEvent
{
    float x = 0.0f;
    float y = 0.0f;
    int32_t pointer = 0;
};

// A button was pressed or released. A listener that takes a press may mark it consumed.
struct GuiButtonEvent
{
    bool pressed = false;
    bool consumed = false;
    int32_t pointer = 0;
};

// The wheel or touchpad scrolled by delta; with requireHover only a listener under the
// pointer reacts.
struct GuiScrollEvent
{
    float delta = 0.0f;
    bool requireHover = true;
    int32_t pointer = 0;
};

// What the listener parts of one widget share: while paused the dispatcher skips them.
class VE_API GuiListenerBase
{
public:
    virtual ~GuiListenerBase() = default;
    bool m_paused = false;
};

// The listener parts: each remembers the manager it is registered with and leaves that
// manager's set of this thread when destroyed.
class VE_API GuiCursorListener : public virtual GuiListenerBase
{
public:
    GuiCursorListener() = default;
    GuiCursorListener(const GuiCursorListener&) : GuiListenerBase() {}
    GuiCursorListener& operator=(const GuiCursorListener&) { return *this; }
    ~GuiCursorListener() override;
    virtual void OnGuiCursor(GuiCursorEvent& event) = 0;
    Qe::EventManager* m_eventManager = nullptr;
};

class VE_API GuiButtonListener : public virtual GuiListenerBase
{
public:
    GuiButtonListener() = default;
    GuiButtonListener(const GuiButtonListener&) : GuiListenerBase() {}
    GuiButtonListener& operator=(const GuiButtonListener&) { return *this; }
    ~GuiButtonListener() override;
    virtual void OnGuiButton(GuiButtonEvent& event) = 0;
    Qe::EventManager* m_eventManager = nullptr;
};

class VE_API GuiScrollListener : public virtual GuiListenerBase
{
public:
    GuiScrollListener() = default;
    GuiScrollListener(const GuiScrollListener&) : GuiListenerBase() {}
    GuiScrollListener& operator=(const GuiScrollListener&) { return *this; }
    ~GuiScrollListener() override;
    virtual void OnGuiScroll(GuiScrollEvent& event) = 0;
    Qe::EventManager* m_eventManager = nullptr;
};

// Registers the listener parts a widget has (null for those it lacks) with the manager under
// the mask, in the calling thread's sets; RemoveGuiListeners takes them out of the sets of
// the manager each was registered with.
VE_API void AddGuiListeners(Qe::EventManager& manager, uint64_t mask, GuiCursorListener* cursor,
                            GuiButtonListener* button, GuiScrollListener* scroll = nullptr);
VE_API void RemoveGuiListeners(GuiCursorListener* cursor, GuiButtonListener* button,
                               GuiScrollListener* scroll = nullptr);

// Delivery to the calling thread's sets, for the owners of input. The set is walked as it
// was when delivery began; a listener removed by an earlier handler is not called.
VE_API void DeliverGuiCursor(GuiCursorEvent& event, uint64_t mask);
VE_API void DeliverGuiButton(GuiButtonEvent& event, uint64_t mask);
VE_API void DeliverGuiScroll(GuiScrollEvent& event, uint64_t mask);
