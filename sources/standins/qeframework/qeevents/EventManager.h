#pragma once
#include <algorithm>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

// Stand-in: the typed event dispatch of the engine shell, reduced to what the GUI widgets
// use (receivers by type with channel masks, dispatch in registration order, and the
// calling thread's sets of GUI input listeners).
namespace Qe
{
class EventManager;
inline constexpr uint64_t AllChannels = 0x7FFFFFFFFFFFFFFFull;
} // namespace Qe

class EventReceiverBase
{
public:
    virtual ~EventReceiverBase() = default;
    bool m_blocked = false;
};

template <typename T> class EventReceiver : public virtual EventReceiverBase
{
public:
    virtual ~EventReceiver();
    virtual void OnEvent(const T& event) = 0;
    Qe::EventManager* m_eventManager = nullptr;
};

namespace Qe
{
template <typename Listener> struct GuiListenerSet
{
    std::list<Listener*> listeners;
    std::map<Listener*, uint64_t> masks;
};

class EventManager
{
public:
    template <typename T> struct Receivers
    {
        ~Receivers()
        {
            for (EventReceiver<T>* receiver : listeners)
                receiver->m_eventManager = nullptr;
        }
        std::list<EventReceiver<T>*> listeners;
        std::map<EventReceiver<T>*, uint64_t> masks;
    };

    EventManager() = default;
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    template <typename T> Receivers<T>& GetDispatcher()
    {
        static const char tag = 0;
        std::shared_ptr<void>& slot = m_dispatchers[&tag];
        if (!slot)
            slot = std::make_shared<Receivers<T>>();
        return *static_cast<Receivers<T>*>(slot.get());
    }
    template <typename T>
    uint64_t& AddListener(EventReceiver<T>* receiver, uint64_t mask = AllChannels)
    {
        Receivers<T>& d = GetDispatcher<T>();
        if (std::find(d.listeners.begin(), d.listeners.end(), receiver) == d.listeners.end())
            d.listeners.push_back(receiver);
        receiver->m_eventManager = this;
        return d.masks[receiver] = mask;
    }
    template <typename T> void RemoveListener(EventReceiver<T>* receiver)
    {
        Receivers<T>& d = GetDispatcher<T>();
        d.listeners.remove(receiver);
        d.masks.erase(receiver);
    }
    template <typename T> void Dispatch(const T& event, uint64_t channels)
    {
        Receivers<T>& d = GetDispatcher<T>();
        const std::vector<EventReceiver<T>*> walk(d.listeners.begin(), d.listeners.end());
        for (EventReceiver<T>* receiver : walk)
        {
            auto mask = d.masks.find(receiver);
            if (mask != d.masks.end() && !receiver->m_blocked && (mask->second & channels) != 0)
                receiver->OnEvent(event);
        }
    }

    template <typename Listener> static GuiListenerSet<Listener>& GetGuiListenersForThisThread()
    {
        static thread_local GuiListenerSet<Listener> set;
        return set;
    }
    template <typename Listener> void AddGuiListener(Listener* listener, uint64_t mask)
    {
        GuiListenerSet<Listener>& set = GetGuiListenersForThisThread<Listener>();
        if (std::find(set.listeners.begin(), set.listeners.end(), listener) == set.listeners.end())
            set.listeners.push_back(listener);
        set.masks[listener] = mask;
        listener->m_eventManager = this;
    }
    template <typename Listener> void RemoveGuiListener(Listener* listener)
    {
        GuiListenerSet<Listener>& set = GetGuiListenersForThisThread<Listener>();
        set.listeners.remove(listener);
        set.masks.erase(listener);
    }
    template <typename Listener> void AddGuiListenerSecond(Listener* listener, uint64_t mask)
    {
        AddGuiListener(listener, mask);
    }
    template <typename Listener> void RemoveGuiListenerSecond(Listener* listener)
    {
        RemoveGuiListener(listener);
    }

private:
    std::map<const void*, std::shared_ptr<void>> m_dispatchers;
};
} // namespace Qe

template <typename T> EventReceiver<T>::~EventReceiver()
{
    if (m_eventManager)
        m_eventManager->RemoveListener<T>(this);
}
