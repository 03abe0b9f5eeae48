#include "sphinxvoicecontroller/voicecommandhandlers/VoiceCommandHandler.h"

#include "sphinxvoicecontroller/VoiceCommandManager.h"
#include "sphinxvoicecontroller/VoiceCommandServices.h"
#include "sphinxvoicecontroller/detail/VoiceCommandDetail.h"
#include "sphinxvoicecontroller/grammar/VoiceGrammar.h"

VoiceCommandHandler::~VoiceCommandHandler()
{
    if (m_eventManager)
        m_eventManager->RemoveListener<VoiceCmd::VoiceCommandEvent>(this);
}

bool VoiceCommandHandler::IsOnWord(const std::string& word)
{
    return word == "show" || word == "enable" || word == "on" || word == "use";
}

void VoiceCommandHandler::Register(int32_t id)
{
    const VoiceCmd::Grammar::Command& command = VoiceCmd::Grammar::CommandById(id);
    m_core->GetVoiceCommandManager()->RegisterCommand(id, command.pattern, command.keywords);
}

void VoiceCommandHandler::Subscribe()
{
    if (Qe::EventManager* events = m_core->GetEventManager())
        events->AddListener<VoiceCmd::VoiceCommandEvent>(this, Qe::AllChannels);
}

void VoiceCommandHandler::ShowMessage(const std::string& message) const
{
    VoiceCmd::Detail::ShowOnHud(m_core, message);
}

void VoiceCommandHandler::ShowDidNotCatch(const std::string& example) const
{
    VoiceCmd::Detail::ShowOnHud(m_core, "I didn't catch that. Try to say: \"" + example + "\"");
}

const std::string& VoiceCommandHandler::Keyword(const VoiceCmd::VoiceCommandEvent& event,
                                                int32_t id)
{
    static const std::string empty;
    auto found = event.keywords.find(id);
    return found != event.keywords.end() ? found->second : empty;
}

VoiceCommandHandler::SwitchResult
VoiceCommandHandler::ApplySwitch(const std::string& word, bool current, const std::string& example,
                                 bool exampleAsMessage, bool& asked) const
{
    if (word.empty())
    {
        if (exampleAsMessage)
            ShowMessage(example);
        else
            ShowDidNotCatch(example);
        return SwitchResult::Answered;
    }
    asked = word == "toggle" ? !current : IsOnWord(word);
    if (word != "toggle" && asked == current)
        return SwitchResult::Already;
    return SwitchResult::Write;
}

void VoiceCommandHandler::Switch(const std::string& word, bool current,
                                 const SwitchAnswers& answers) const
{
    bool on = false;
    switch (ApplySwitch(word, current, answers.example, answers.exampleAsMessage, on))
    {
    case SwitchResult::Answered:
        return;
    case SwitchResult::Already:
        ShowMessage(answers.already(on));
        return;
    case SwitchResult::Write:
        answers.write(on);
        if (answers.confirm)
            if (const std::string text = answers.confirm(on); !text.empty())
                ShowMessage(text);
        return;
    }
}
