#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/IExerciseRecorder.h"

#include <memory>
#include <string>
#include <utility>

class ExerciseServices;
class Toolchain;

// Lets an author make a new exercise by doing it in VR (a controller combination, a
// surface selection or a label placement): one recording at a time, driven every frame
// after the runner; a finished recording is offered for the exercise library under a
// proposed title, a dictated one, or not at all.
class VE_API LearningModuleRecorderState
{
public:
    explicit LearningModuleRecorderState(ExerciseServices* core);
    LearningModuleRecorderState(const LearningModuleRecorderState&) = delete;
    LearningModuleRecorderState& operator=(const LearningModuleRecorderState&) = delete;

    // Starts a recording of type 2 (controller), 4 (mesh selection) or 6 (label dragging);
    // other types, or a call while a recording exists, do nothing.
    void RecordExercise(int32_t type, bool isPrimaryHand = false);
    // Cancels the recording; the next update drops it.
    void Stop();
    void Update(float deltaSeconds);
    bool IsRunning() const;
    bool OnPress(const Qe::VR::IControllerPtr& controller,
                 const Qe::VR::IControllerPtr& otherController, Qe::VR::IController::Button button);
    bool OnUnpress(const Qe::VR::IControllerPtr& controller,
                   const Qe::VR::IControllerPtr& otherController,
                   Qe::VR::IController::Button button);
    std::pair<bool, bool> GetAreMenusDirty() const { return m_areMenusDirty; }
    void SetAreMenusDirty(const std::pair<bool, bool>& dirty) { m_areMenusDirty = dirty; }
    void SetToolchain(const std::shared_ptr<Toolchain>& toolchain) { m_toolchain = toolchain; }
    IExerciseRecorderPtr GetRecorder() const { return m_recorder; }

    // The exercise's type name (after its project's name and "_" when it needs one), made
    // unique in the exercise library.
    std::string ProposeExerciseTitle(const IExercisePtr& exercise);
    // The title, else the title followed by "_1", "_2", ... : the first the library lacks.
    std::string MakeUniqueTitle(const std::string& title);
    // Asks whether to save the exercise: "Save As" dictates a title, "Cancel" drops it,
    // "Save" stores it under the proposed title.
    void ShowSaveQuestion(const IExercisePtr& exercise);
    void DictateExerciseTitle(const IExercisePtr& exercise);
    // Removes what a file name cannot hold: \ / : * ? " < > | and '.'.
    static std::string StripFileNameCharacters(const std::string& text);

private:
    ExerciseServices* m_core;
    IExerciseRecorderPtr m_recorder;
    std::shared_ptr<Toolchain> m_toolchain;
    std::pair<bool, bool> m_areMenusDirty{false, false};
};
