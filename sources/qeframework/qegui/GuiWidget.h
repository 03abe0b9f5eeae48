#pragma once
#include "common/VeApi.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiInput.h"

#include <string>

// Base of the widgets that send GUI events: the manager and the mask they were registered
// with, the listener registration and the send.
class VE_API GuiWidget : public GuiElement, public GuiCursorListener, public GuiButtonListener
{
public:
    // The children first, then the cursor and button listeners under the mask, which also
    // becomes the mask of the events the widget sends.
    void RegisterInput(Qe::EventManager* eventManager, uint64_t mask) override;
    void UnregisterInput() override;
    void SetEnabled(bool enabled) override;
    bool IsEnabled() const { return m_enabled; }
    void SetAction(const std::string& action) { m_action = action; }
    void SetArgument(const std::string& argument) { m_argument = argument; }
    const std::string& GetAction() const { return m_action; }
    const std::string& GetArgument() const { return m_argument; }

protected:
    GuiWidget(const std::string& action, const std::string& argument)
        : m_action(action), m_argument(argument)
    {
    }
    GuiWidget(const GuiWidget& other);
    // The scroll part of widgets that have one (sliders), registered with the others.
    virtual GuiScrollListener* ScrollListener() { return nullptr; }
    template <typename Event> void Send(const Event& event)
    {
        if (m_eventManager)
            m_eventManager->Dispatch(event, m_eventMask);
    }

    bool m_enabled = true;
    std::string m_action;
    std::string m_argument;
    Qe::EventManager* m_eventManager = nullptr;
};
