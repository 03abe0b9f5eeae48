#pragma once
#include "qeframework/qeevents/EventManager.h"
#include "sphinxvoicecontroller/VoiceCommandEvent.h"

#include <cstdint>
#include <functional>
#include <string>

class VoiceCommandServices;

// The base of the voice-command handlers: each registers its commands with the manager,
// listens to every voice-command event and acts on its own ids. The shared answers go to
// the HUD. Leaves the event manager when destroyed.
class VoiceCommandHandler : public EventReceiver<VoiceCmd::VoiceCommandEvent>
{
public:
    explicit VoiceCommandHandler(VoiceCommandServices* core) : m_core(core) {}
    ~VoiceCommandHandler() override;
    VoiceCommandHandler(const VoiceCommandHandler&) = delete;
    VoiceCommandHandler& operator=(const VoiceCommandHandler&) = delete;

    // "show", "enable", "on" and "use" ask for on; every other word (also "toggle") not.
    static bool IsOnWord(const std::string& word);

protected:
    // Registers the grammar's command of that id with the manager.
    void Register(int32_t id);
    // Listens to every voice-command event.
    void Subscribe();
    void ShowMessage(const std::string& message) const;
    // "I didn't catch that. Try to say: " and the example in double quotes.
    void ShowDidNotCatch(const std::string& example) const;
    // The keyword's text in the event; "" when the event lacks it.
    static const std::string& Keyword(const VoiceCmd::VoiceCommandEvent& event, int32_t id);
    // The switch rule of the boolean features: an empty word shows the example (with
    // ShowDidNotCatch, or ShowMessage when asked) and answers Answered; "toggle" asks for
    // the opposite of the state and answers Write; an on or off word answers Already when
    // it asks for the state, else Write. `asked` is the state the word asked for.
    enum class SwitchResult
    {
        Answered,
        Already,
        Write,
    };
    SwitchResult ApplySwitch(const std::string& word, bool current, const std::string& example,
                             bool exampleAsMessage, bool& asked) const;
    // The switch rule with its answers: the "already" text of the state asked for, the
    // write of the new state and the confirmation of it ("" shows nothing).
    struct SwitchAnswers
    {
        std::string example;
        bool exampleAsMessage = false;
        std::function<std::string(bool asked)> already;
        std::function<void(bool on)> write;
        std::function<std::string(bool on)> confirm;
    };
    void Switch(const std::string& word, bool current, const SwitchAnswers& answers) const;

    VoiceCommandServices* m_core;
};
