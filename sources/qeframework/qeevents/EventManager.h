#pragma once
#include "common/VeApi.h"
#include "qeframework/qeevents/EventTypeId.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

// Typed publish and subscribe: for every event record type the manager keeps the
// receivers in registration order, each with a 64-bit channel mask; a sender names
// the channels of one event, and every receiver whose mask shares a bit with them
// hears it, in registration order. Nothing stops propagation and there are no
// priorities. Everything here runs on the thread that owns the window; no locks.
//
//   struct Keys : EventReceiver<Qe::BasicEvents::OnKeyEvent>
//   {
//       void OnEvent(const Qe::BasicEvents::OnKeyEvent& e) override { ... }
//   };
//   Keys keys;
//   manager.AddListener<Qe::BasicEvents::OnKeyEvent>(&keys, Qe::AllChannels);
//   manager.Dispatch(Qe::BasicEvents::OnKeyEvent{14, 79, 2}, Qe::AllChannels);

namespace Qe
{
class EventManager;

// Every channel but the top bit: window input and the components use it.
inline constexpr uint64_t AllChannels = 0x7FFFFFFFFFFFFFFFull;
} // namespace Qe

// What all receiving parts of one object share: while blocked the object hears no
// event of any type, and keeps its places in the lists (menu states block
// themselves while paused).
class EventReceiverBase
{
public:
    virtual ~EventReceiverBase() = default;
    bool m_blocked = false;
};

// The receiving part for events of type T. An object that hears several types
// derives from one part per type, all sharing one EventReceiverBase. Constructing
// a part registers nothing; destroying a registered part removes it.
template <typename T> class EventReceiver : public virtual EventReceiverBase
{
public:
    EventReceiver() = default;
    EventReceiver(const EventReceiver&) : EventReceiverBase() {}
    EventReceiver& operator=(const EventReceiver&) { return *this; }
    virtual ~EventReceiver();
    virtual void OnEvent(const T& event) = 0;

    // The manager this part is registered with; null when it is not.
    Qe::EventManager* m_eventManager = nullptr;
};

namespace Qe
{
// One per event type, owned by the manager and kept until the manager goes.
class EventDispatcher
{
public:
    virtual ~EventDispatcher() = default;
    // Removes every occurrence of the receiver (given as its EventReceiver<T>*).
    virtual void Remove(void* receiver) = 0;
};

template <typename T> class TypedEventDispatcher final : public EventDispatcher
{
public:
    using Receiver = EventReceiver<T>;

    ~TypedEventDispatcher() override
    {
        // Receivers that outlive the manager must not reach back into it.
        for (Receiver* receiver : listeners)
            receiver->m_eventManager = nullptr;
    }
    void Remove(void* receiver) override
    {
        Receiver* r = static_cast<Receiver*>(receiver);
        listeners.remove(r);
        masks.erase(r);
    }

    std::list<Receiver*> listeners;
    // Refilled by every dispatch of this type that is not nested in another one.
    std::vector<Receiver*> snapshot;
    std::map<Receiver*, uint64_t> masks;
    int depth = 0;
};

// One process-wide set of GUI input listeners per listener type and thread: the
// listeners in registration order and the mask each was registered with. The
// owners of input (tablet, menu state machine, virtual displays) deliver cursor
// and button events to the set of their thread.
template <typename Listener> struct GuiListenerSet
{
    std::list<Listener*> listeners;
    std::map<Listener*, uint64_t> masks;
    // Where each listener stands in `listeners`: adding and removing one never walks the
    // list, so a menu of thousands of buttons registers and goes in linear time.
    std::map<Listener*, typename std::list<Listener*>::iterator> places;
};

class VE_API EventManager
{
public:
    EventManager() = default;
    ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // T's dispatcher, made empty and kept on first use.
    template <typename T> TypedEventDispatcher<T>& GetDispatcher()
    {
        const int id = EventTypeId<T>();
        auto found = m_dispatchers.find(id);
        if (found == m_dispatchers.end())
            found = m_dispatchers.emplace(id, std::make_unique<TypedEventDispatcher<T>>()).first;
        return static_cast<TypedEventDispatcher<T>&>(*found->second);
    }

    // Appends the receiver unless it is there already (then only its mask changes)
    // and records this manager in it. Returns the receiver's mask entry.
    template <typename T>
    uint64_t& AddListener(EventReceiver<T>* receiver, uint64_t mask = AllChannels)
    {
        TypedEventDispatcher<T>& dispatcher = GetDispatcher<T>();
        if (std::find(dispatcher.listeners.begin(), dispatcher.listeners.end(), receiver) ==
            dispatcher.listeners.end())
            dispatcher.listeners.push_back(receiver);
        uint64_t& entry = dispatcher.masks[receiver];
        entry = mask;
        receiver->m_eventManager = this;
        return entry;
    }

    // Removes every occurrence of the receiver and its mask; an unregistered
    // receiver changes nothing.
    template <typename T> void RemoveListener(EventReceiver<T>* receiver)
    {
        GetDispatcher<T>().Remove(receiver);
        if (receiver->m_eventManager == this)
            receiver->m_eventManager = nullptr;
    }

    // Delivers the event to T's receivers, in registration order, whose mask shares
    // a bit with channels and whose object is not blocked. Receivers added during the
    // delivery hear only later events; receivers removed during it are not called
    // again (they are not even touched: they may be gone). A dispatch of T from inside
    // a handler of T walks a list of its own.
    template <typename T> void Dispatch(const T& event, uint64_t channels)
    {
        TypedEventDispatcher<T>& dispatcher = GetDispatcher<T>();
        std::vector<EventReceiver<T>*> nested;
        std::vector<EventReceiver<T>*>& walk = dispatcher.depth == 0 ? dispatcher.snapshot : nested;
        walk.assign(dispatcher.listeners.begin(), dispatcher.listeners.end());
        ++dispatcher.depth;
        struct DepthGuard
        {
            int& depth;
            ~DepthGuard() { --depth; }
        } guard{dispatcher.depth};
        for (EventReceiver<T>* receiver : walk)
        {
            auto mask = dispatcher.masks.find(receiver);
            if (mask == dispatcher.masks.end())
                continue;
            if (receiver->m_blocked)
                continue;
            if ((mask->second & channels) != 0)
                receiver->OnEvent(event);
        }
    }

    // The calling thread's set of GUI listeners of one listener type (cursor,
    // button or scroll listeners), created on first use.
    template <typename Listener> static GuiListenerSet<Listener>& GetGuiListenersForThisThread()
    {
        static thread_local GuiListenerSet<Listener> set;
        return set;
    }

    // Adds the listener to its type's set of this thread (once: a listener already
    // there only takes the new mask) and records this manager in it.
    template <typename Listener> void AddGuiListener(Listener* listener, uint64_t mask)
    {
        GuiListenerSet<Listener>& set = GetGuiListenersForThisThread<Listener>();
        const auto [place, added] = set.places.try_emplace(listener);
        if (added)
            place->second = set.listeners.insert(set.listeners.end(), listener);
        set.masks[listener] = mask;
        listener->m_eventManager = this;
    }
    template <typename Listener> void RemoveGuiListener(Listener* listener)
    {
        GuiListenerSet<Listener>& set = GetGuiListenersForThisThread<Listener>();
        if (const auto place = set.places.find(listener); place != set.places.end())
        {
            set.listeners.erase(place->second);
            set.places.erase(place);
        }
        set.masks.erase(listener);
    }
    // The button set: the same operations, kept apart by the listener type.
    template <typename Listener> void AddGuiListenerSecond(Listener* listener, uint64_t mask)
    {
        AddGuiListener(listener, mask);
    }
    template <typename Listener> void RemoveGuiListenerSecond(Listener* listener)
    {
        RemoveGuiListener(listener);
    }

    size_t GetDispatcherCount() const { return m_dispatchers.size(); }

private:
    std::map<int, std::unique_ptr<EventDispatcher>> m_dispatchers;
};
} // namespace Qe

template <typename T> EventReceiver<T>::~EventReceiver()
{
    if (m_eventManager)
        m_eventManager->RemoveListener<T>(this);
}
