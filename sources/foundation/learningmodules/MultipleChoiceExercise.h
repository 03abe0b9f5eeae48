#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/ExerciseVersions.h"
#include "foundation/learningmodules/IExercise.h"

#include <string>
#include <vector>

class MultipleChoiceMenu;

// A question with answer options and one correct answer; the question type is kept for the
// host and not interpreted.
class VE_API MultipleChoiceExercise : public IExercise
{
public:
    MultipleChoiceExercise() = default;
    MultipleChoiceExercise(ExerciseServices* core, const std::string& prompt,
                           const std::string& explanation, int32_t possiblePoints,
                           const std::vector<std::string>& possibleAnswers,
                           const std::string& correctAnswer);
    MultipleChoiceExercise(const std::string& prompt, const std::vector<std::string>& options,
                           const std::string& answer, int32_t questionType);

    Types GetExerciseType() override { return MultipleChoice; }
    bool RequiresVR() override { return false; }
    // Also makes the answer the results' correct answer.
    void Init(ExerciseServices* core) override;
    // Shows the question on the multiple-choice menu, pushing it for the first question of
    // a sequence (the menu's open flag and the six views' visibility are kept until the
    // sequence ends).
    void Start() override;
    // Pops the menu after the last question of the sequence (or the first, going back).
    void Complete() override;
    // Pops the menu when this sequence pushed it.
    void Stop() override;
    // The answer picked on the menu: completes, then scores an exact match.
    void Answer(const std::string& option);
    // Fills a menu the caller holds with this question, as Start fills the one it shows: a
    // submitted answer runs Answer.
    void SetMenu(MultipleChoiceMenu* menu);
    // {"version", "prompt", "type", "options", "answer"}.
    VE_INTERNAL Json::Value GetAsJson() override;
    // Needs "version", an "options" list and "answer"; "prompt" and "type" may be missing.
    VE_INTERNAL bool LoadFromJson(const Json::Value& json) override;

    std::string GetAnswer() const { return m_answer; }
    // The correct answer as the only element.
    std::vector<std::string> GetAnswers() const { return {m_answer}; }
    std::vector<std::string> GetOptions() const { return m_options; }
    int32_t GetQuestionType() const { return m_questionType; }
    int32_t GetSequence() const { return m_sequence; }
    void SetSequence(int32_t sequence) { m_sequence = sequence; }
    int32_t GetTotalSequenceCount() const { return m_totalSequenceCount; }
    void SetTotalSequenceCount(int32_t count) { m_totalSequenceCount = count; }
    int32_t GetVersion() const { return m_version; }

private:
    void CloseMenu();

    int32_t m_version = k_mutipleChoiceExerciseVersion;
    std::vector<std::string> m_options;
    std::string m_answer;
    std::string m_selectedAnswer;
    int32_t m_sequence = 0;
    int32_t m_totalSequenceCount = 0;
    int32_t m_questionType = 1;

    friend class ExerciseBodies;
};
