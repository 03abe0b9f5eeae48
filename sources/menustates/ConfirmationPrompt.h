#pragma once
#include "common/VeApi.h"

#include <functional>
#include <memory>
#include <string>

class MenuStateMachine;
namespace Qe
{
class Texture;
}

// A question in VR with a title, a text, up to three buttons each with its own action and an
// optional picture, shown through the menu state machine's prompt view. Callers set the
// texts, actions and picture, then Show; a pressed button runs its action once the prompt
// has been reset, so that the action may ask the next question. The first button is shown
// as the prompt view's second option and the second button as its first; the third only
// when it has an action. Main thread only.
class VE_API ConfirmationPrompt
{
public:
    explicit ConfirmationPrompt(MenuStateMachine* menus);

    void SetMessage(const std::string& text, const std::string& title);
    void SetFirstButtonText(const std::string& text) { m_firstText = text; }
    void SetSecondButtonText(const std::string& text) { m_secondText = text; }
    void SetThirdButtonText(const std::string& text) { m_thirdText = text; }
    void SetFirstButtonCallback(std::function<void()> action);
    void SetSecondButtonCallback(std::function<void()> action);
    void SetThirdButtonCallback(std::function<void()> action);
    void SetIcon(std::shared_ptr<Qe::Texture> icon) { m_icon = std::move(icon); }
    // The buttons show text only.
    void SetButtonImage(std::shared_ptr<Qe::Texture> /*image*/) {}

    // Asks the machine for the prompt; while a prompt is already up the request is refused
    // (logged) and nothing stays pending.
    void Show();
    // Forgets the texts, actions and picture.
    void Reset();
    void SetIsShowing(bool showing);
    bool IsShowing() const { return m_showing; }

    const std::string& GetText() const { return m_text; }
    const std::string& GetTitle() const { return m_title; }

private:
    // The action the machine runs for a button: resets the prompt, then runs the caller's
    // action (an empty one is reported and does nothing).
    std::function<void()> Wrap(std::function<void()> action);

    MenuStateMachine* m_menus;
    bool m_showing = false;
    std::function<void()> m_first;
    std::function<void()> m_second;
    std::function<void()> m_third;
    std::shared_ptr<Qe::Texture> m_icon;
    std::string m_text;
    std::string m_title;
    std::string m_firstText;
    std::string m_secondText;
    std::string m_thirdText;
};
