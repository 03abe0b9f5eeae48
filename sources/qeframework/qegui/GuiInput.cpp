#include "qeframework/qegui/GuiInput.h"

namespace
{
template <typename Listener, typename Event, typename Call>
void Deliver(Event& event, uint64_t mask, Call call)
{
    auto& set = Qe::EventManager::GetGuiListenersForThisThread<Listener>();
    const std::vector<Listener*> walk(set.listeners.begin(), set.listeners.end());
    for (Listener* listener : walk)
    {
        const auto found = set.masks.find(listener);
        if (found == set.masks.end() || listener->m_paused || (found->second & mask) == 0)
            continue;
        call(*listener, event);
    }
}
} // namespace

GuiCursorListener::~GuiCursorListener()
{
    if (m_eventManager)
        m_eventManager->RemoveGuiListener(this);
}

GuiButtonListener::~GuiButtonListener()
{
    if (m_eventManager)
        m_eventManager->RemoveGuiListenerSecond(this);
}

GuiScrollListener::~GuiScrollListener()
{
    if (m_eventManager)
        m_eventManager->RemoveGuiListener(this);
}

void AddGuiListeners(Qe::EventManager& manager, uint64_t mask, GuiCursorListener* cursor,
                     GuiButtonListener* button, GuiScrollListener* scroll)
{
    if (cursor)
        manager.AddGuiListener(cursor, mask);
    if (button)
        manager.AddGuiListenerSecond(button, mask);
    if (scroll)
        manager.AddGuiListener(scroll, mask);
}

void RemoveGuiListeners(GuiCursorListener* cursor, GuiButtonListener* button,
                        GuiScrollListener* scroll)
{
    if (cursor && cursor->m_eventManager)
    {
        cursor->m_eventManager->RemoveGuiListener(cursor);
        cursor->m_eventManager = nullptr;
    }
    if (button && button->m_eventManager)
    {
        button->m_eventManager->RemoveGuiListenerSecond(button);
        button->m_eventManager = nullptr;
    }
    if (scroll && scroll->m_eventManager)
    {
        scroll->m_eventManager->RemoveGuiListener(scroll);
        scroll->m_eventManager = nullptr;
    }
}

void DeliverGuiCursor(GuiCursorEvent& event, uint64_t mask)
{
    Deliver<GuiCursorListener>(event, mask,
                               [](GuiCursorListener& l, GuiCursorEvent& e) { l.OnGuiCursor(e); });
}

void DeliverGuiButton(GuiButtonEvent& event, uint64_t mask)
{
    Deliver<GuiButtonListener>(event, mask,
                               [](GuiButtonListener& l, GuiButtonEvent& e) { l.OnGuiButton(e); });
}

void DeliverGuiScroll(GuiScrollEvent& event, uint64_t mask)
{
    Deliver<GuiScrollListener>(event, mask,
                               [](GuiScrollListener& l, GuiScrollEvent& e) { l.OnGuiScroll(e); });
}
