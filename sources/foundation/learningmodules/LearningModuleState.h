#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/IExercise.h"
#include "foundation/learningmodules/LearningModule.h"

#include <memory>
#include <string>
#include <vector>

class CSharpCallback;
class ExerciseServices;
class Toolchain;

// Runs one learning module at a time, exercise by exercise: each frame it starts, updates
// and times the current exercise and moves on once it reports itself completed; a VR
// exercise waits, unstarted, while no headset mode is in use. It does not score: every
// exercise keeps its own results. The application's frame update drives it on the main
// thread, after the narration player and before the recorder.
class VE_API LearningModuleState
{
public:
    explicit LearningModuleState(ExerciseServices* core);
    LearningModuleState(const LearningModuleState&) = delete;
    LearningModuleState& operator=(const LearningModuleState&) = delete;

    // Runs "<name>.vea" of the narration library; a module that is not there, cannot be
    // read or holds no more than its 12-byte header shows "Failed to run learning module"
    // and changes nothing.
    void RunLearningModule(const std::string& name);
    // Runs a copy of the module at once (a presentation's item).
    void RunPresentationLearningModule(const LearningModule& module);
    void Update(float deltaSeconds);
    void Stop();
    // Stops the run and whatever narration or presentation plays.
    void ClearState();
    void GoToNextExercise();
    // Back to the previous exercise; on the first one it starts again, or, with
    // stopWhenAtFirst, the run stops.
    void GoToPreviousExercise(bool stopWhenAtFirst);
    bool IsRunning() const;
    IExercisePtr GetCurrentExercise() const;
    LearningModule GetCurrentLearningModule() const { return m_learningModule; }
    std::string GetCurrentLearningModuleName() const { return m_learningModule.GetName(); }
    // The current exercise's answer to a controller button; false while idle.
    bool OnPress(const Qe::VR::IControllerPtr& controller,
                 const Qe::VR::IControllerPtr& otherController, Qe::VR::IController::Button button);
    bool OnUnpress(const Qe::VR::IControllerPtr& controller,
                   const Qe::VR::IControllerPtr& otherController,
                   Qe::VR::IController::Button button);
    void SetToolchain(const std::shared_ptr<Toolchain>& toolchain) { m_toolchain = toolchain; }
    // Host objects told when a run starts and stops (not owned; null for none).
    void SetLearningModulePlayCallback(CSharpCallback* callback) { m_playCallback = callback; }
    void SetLearningModuleStopCallback(CSharpCallback* callback) { m_stopCallback = callback; }

    // The file name of the index-th voice answer of a module: the module's name made a
    // plain file name (separators, "..", ':' and control characters become '_'), the index
    // and the local date and time.
    static std::string VoiceAnswerFileName(const std::string& moduleName, int32_t index,
                                           const std::string& dateTime);

private:
    void StartLearningModule();

    ExerciseServices* m_core;
    LearningModule m_learningModule;
    std::vector<LearningModule::ExerciseInfo> m_exercises;
    size_t m_current = 0;
    std::shared_ptr<Toolchain> m_toolchain;
    CSharpCallback* m_playCallback = nullptr;
    CSharpCallback* m_stopCallback = nullptr;
};
