#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/ExerciseVersions.h"
#include "foundation/learningmodules/PromptExercise.h"
#include "qeframework/qefilesystem/Location.h"

#include <filesystem>
#include <string>
#include <vector>

// An exercise the user answers in words; its JSON and file forms are the prompt
// exercise's. The recording of the answer is copied to the save location.
class VE_API VoiceExercise : public PromptExercise
{
public:
    // One possible point, as the other constructors give.
    VoiceExercise();
    explicit VoiceExercise(const std::string& prompt);
    VoiceExercise(ExerciseServices* core, const std::string& prompt, const std::string& explanation,
                  int32_t possiblePoints);

    Types GetExerciseType() override { return Voice; }
    bool RequiresVR() override { return false; }
    // The prompt is shown as it stands (no wrapping).
    void Init(ExerciseServices* core) override;
    // Opens the voice prompt with "Skip" and "Save", both completing; a returning learner
    // sees the last answer in the text box.
    void Start() override;
    void Update(float deltaSeconds) override;
    void Stop() override;
    // A new answer (neither the last one nor the placeholder) is stored quoted, earns the
    // points and its recording is copied to the save location and uploaded.
    void Complete() override;
    // The cloud keys of an answer file: under the admin and user ids while SteamVR binds
    // automatically, and under the class and user ids in a class; only plain key parts.
    static std::vector<std::string> GetUploadKeys(ExerciseServices* services,
                                                  const std::string& fileName);

    void SetSaveLocation(const std::filesystem::path& path,
                         Qe::Location::Type type = Qe::Location::Documents);
    std::filesystem::path GetSaveLocation() const { return m_saveLocation; }
    Qe::Location::Type GetSaveLocationType() const { return m_saveLocationType; }
    std::string GetLastAnswer() const { return m_lastAnswer; }

private:
    void UploadAnswer();
    void HidePrompt();

    std::filesystem::path m_saveLocation = "voiceExercise.wav";
    Qe::Location::Type m_saveLocationType = Qe::Location::Documents;
    std::string m_lastAnswer;
};
