#include "menustates/ConfirmationPrompt.h"

#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "virtualdisplay/VirtualDisplay.h"

ConfirmationPrompt::ConfirmationPrompt(MenuStateMachine* menus) : m_menus(menus) {}

void ConfirmationPrompt::SetMessage(const std::string& text, const std::string& title)
{
    m_text = text;
    m_title = title;
}

std::function<void()> ConfirmationPrompt::Wrap(std::function<void()> action)
{
    return [this, action = std::move(action)]
    {
        // Reset first, so that an action that asks again finds the prompt free; the
        // machine runs a copy of this wrapper, which the reset leaves alone.
        Reset();
        if (action)
            action();
        else
            Print(LogLevel::Warning, "A prompt button without an action was pressed");
    };
}

void ConfirmationPrompt::SetFirstButtonCallback(std::function<void()> action)
{
    m_first = Wrap(std::move(action));
}

void ConfirmationPrompt::SetSecondButtonCallback(std::function<void()> action)
{
    m_second = Wrap(std::move(action));
}

void ConfirmationPrompt::SetThirdButtonCallback(std::function<void()> action)
{
    m_third = Wrap(std::move(action));
}

void ConfirmationPrompt::Show()
{
    if (m_showing || !m_menus)
        return;
    m_showing = true;
    const bool shown = m_menus->ShowPrompt(m_text, m_title, m_secondText, m_firstText, m_thirdText,
                                           m_second, m_first, m_third, m_icon);
    if (!shown)
    {
        // Left marked as showing, every later question of every tool would be ignored.
        m_showing = false;
        Print(LogLevel::Warning, "The question \"%s\" was not shown: another prompt is up",
              m_title.c_str());
    }
}

void ConfirmationPrompt::Reset()
{
    m_showing = false;
    m_first = nullptr;
    m_second = nullptr;
    m_third = nullptr;
    m_icon.reset();
    m_text.clear();
    m_firstText.clear();
    m_secondText.clear();
    m_thirdText.clear();
}

void ConfirmationPrompt::SetIsShowing(bool showing)
{
    m_showing = showing;
    if (VirtualDisplay* display = m_menus ? m_menus->GetVirtualDisplay() : nullptr)
        display->SetViewVisible(VirtualDisplay::kPrompt, showing);
}
