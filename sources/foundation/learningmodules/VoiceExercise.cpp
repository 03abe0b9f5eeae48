#include "foundation/learningmodules/VoiceExercise.h"

VoiceExercise::VoiceExercise(const std::string& prompt) : PromptExercise(nullptr, prompt, "", 1) {}

VoiceExercise::VoiceExercise(ExerciseServices* core, const std::string& prompt,
                             const std::string& explanation, int32_t possiblePoints)
    : PromptExercise(core, prompt, explanation, possiblePoints)
{
}

void VoiceExercise::Complete()
{
    IExercise::Complete();
}

void VoiceExercise::SetSaveLocation(const std::filesystem::path& path, Qe::Location::Type type)
{
    m_saveLocation = path;
    m_saveLocationType = type;
}
