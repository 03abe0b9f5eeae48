#include "foundation/learningmodules/MultipleChoiceExercise.h"

#include "foundation/learningmodules/MultipleChoiceMenu.h"
#include "foundation/learningmodules/detail/ExerciseJson.h"

MultipleChoiceExercise::MultipleChoiceExercise(ExerciseServices* core, const std::string& prompt,
                                               const std::string& explanation,
                                               int32_t possiblePoints,
                                               const std::vector<std::string>& possibleAnswers,
                                               const std::string& correctAnswer)
    : IExercise(core, prompt, explanation, possiblePoints, ""), m_options(possibleAnswers),
      m_answer(correctAnswer)
{
}

MultipleChoiceExercise::MultipleChoiceExercise(const std::string& prompt,
                                               const std::vector<std::string>& options,
                                               const std::string& answer, int32_t questionType)
    : IExercise(nullptr, prompt, "", 1, ""), m_options(options), m_answer(answer),
      m_questionType(questionType)
{
}

namespace
{
// The menu context of the running sequence, one for the process: what the first question
// found before it pushed the menu.
struct SavedMenuContext
{
    bool pushed = false;
    bool menuOpen = false;
    bool views[6] = {};
};
SavedMenuContext s_context;
} // namespace

void MultipleChoiceExercise::Init(ExerciseServices* core)
{
    IExercise::Init(core);
    m_results.correctAnswer = m_answer;
}

void MultipleChoiceExercise::Start()
{
    m_isStarted = true;
    if (!m_core)
        return;
    if (!m_core->IsMultipleChoiceMenuInFront())
    {
        m_core->PushMultipleChoiceMenu();
        s_context.pushed = true;
        s_context.menuOpen = m_core->IsMenuOpen();
        m_core->SetMenuOpen(true);
        for (int32_t view = 0; view < 6; ++view)
        {
            s_context.views[view] = m_core->IsViewVisible(view);
            m_core->SetViewVisible(view, view == 0);
        }
    }
    m_core->SetMultipleChoiceQuestion(m_options, m_prompt, m_sequence, m_totalSequenceCount,
                                      m_selectedAnswer,
                                      [this](const std::string& option) { Answer(option); });
    m_core->SetMenuButtonEnabled(false);
}

void MultipleChoiceExercise::Answer(const std::string& option)
{
    Complete();
    m_results.selectedAnswer = option;
    m_results.earnedPoints = option == m_answer ? m_possiblePoints : 0;
    m_selectedAnswer = option;
}

void MultipleChoiceExercise::SetMenu(MultipleChoiceMenu* menu)
{
    if (!menu)
        return;
    menu->SetSubmitCallback([this](const std::string& option) { Answer(option); });
    menu->SetQuestion(m_options, m_prompt, m_sequence, m_totalSequenceCount, m_selectedAnswer);
}

void MultipleChoiceExercise::CloseMenu()
{
    // Only the menu that this sequence pushed goes, with the context it found.
    if (!m_core || !s_context.pushed)
        return;
    s_context.pushed = false;
    m_core->PopMultipleChoiceMenu();
    m_core->SetMenuOpen(s_context.menuOpen);
    for (int32_t view = 0; view < 6; ++view)
        m_core->SetViewVisible(view, s_context.views[view]);
}

void MultipleChoiceExercise::Complete()
{
    IExercise::Complete();
    if (m_core)
        m_core->SetMenuButtonEnabled(true);
    if (m_sequence == m_totalSequenceCount || (m_isBackPressed && m_sequence == 1))
        CloseMenu();
}

void MultipleChoiceExercise::Stop()
{
    IExercise::Stop();
    if (m_core)
        m_core->SetMenuButtonEnabled(true);
    CloseMenu();
}

Json::Value MultipleChoiceExercise::GetAsJson()
{
    Json::Value json(Json::objectValue);
    json["version"] = m_version;
    json["prompt"] = m_prompt;
    json["type"] = m_questionType;
    json["options"] = ExerciseJson::TextArray(m_options);
    json["answer"] = m_answer;
    return json;
}

bool MultipleChoiceExercise::LoadFromJson(const Json::Value& json)
{
    int32_t version = 0;
    const Json::Value* options = nullptr;
    if (!ExerciseJson::ReadInt(json, "version", version) ||
        !ExerciseJson::ReadArray(json, "options", options) || !ExerciseJson::Has(json, "answer"))
        return false;
    int32_t type = 0;
    if (ExerciseJson::Has(json, "type") && !ExerciseJson::ReadInt(json, "type", type))
        type = 0;
    m_version = version;
    m_prompt = ExerciseJson::TextMember(json, "prompt");
    m_questionType = type;
    m_options = ExerciseJson::TextElements(*options, "options");
    m_answer = ExerciseJson::TextMember(json, "answer");
    return true;
}
