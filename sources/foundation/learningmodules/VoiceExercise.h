#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/ExerciseVersions.h"
#include "foundation/learningmodules/PromptExercise.h"
#include "qeframework/qefilesystem/Location.h"

#include <filesystem>
#include <string>

// An exercise the user answers in words; its JSON and file forms are the prompt
// exercise's. The recording of the answer is copied to the save location.
class VE_API VoiceExercise : public PromptExercise
{
public:
    VoiceExercise() = default;
    explicit VoiceExercise(const std::string& prompt);
    VoiceExercise(ExerciseServices* core, const std::string& prompt, const std::string& explanation,
                  int32_t possiblePoints);

    Types GetExerciseType() override { return Voice; }
    bool RequiresVR() override { return false; }
    void Complete() override;

    void SetSaveLocation(const std::filesystem::path& path,
                         Qe::Location::Type type = Qe::Location::Documents);
    std::filesystem::path GetSaveLocation() const { return m_saveLocation; }
    Qe::Location::Type GetSaveLocationType() const { return m_saveLocationType; }
    std::string GetLastAnswer() const { return m_lastAnswer; }

private:
    std::filesystem::path m_saveLocation = "voiceExercise.wav";
    Qe::Location::Type m_saveLocationType = Qe::Location::Documents;
    std::string m_lastAnswer;
};
