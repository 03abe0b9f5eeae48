#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/IExerciseRecorder.h"

#include <vector>

// Records a controller exercise: the buttons pressed (either hand, each once, in the order
// of their first press) until the first release.
class VE_API ControllerExerciseRecorder : public IExerciseRecorder
{
public:
    void Init(ExerciseServices* core) override;
    void Update(float deltaSeconds) override;
    bool OnPress(Qe::VR::IControllerPtr controller, Qe::VR::IControllerPtr otherController,
                 Qe::VR::IController::Button button) override;
    bool OnUnpress(Qe::VR::IControllerPtr controller, Qe::VR::IControllerPtr otherController,
                   Qe::VR::IController::Button button) override;

private:
    std::vector<Qe::VR::IController::Button> m_buttons;
};

// Records a label-dragging exercise: the author places the current project's labels and
// presses "Complete"; each placed label becomes a target.
class VE_API LabelDraggingExerciseRecorder : public IExerciseRecorder
{
public:
    void Init(ExerciseServices* core) override;
    void Start() override;
    void Update(float deltaSeconds) override;
    void Finish() override;
    void Cancel() override;
    int32_t GetExerciseType() override { return IExercise::LabelDragging; }
    const ExerciseButton& GetCompleteButton() const { return m_completeButton; }

private:
    ExerciseButton m_completeButton;
};

// Records a mesh-selection exercise: the first surface the author selects.
class VE_API MeshSelectionExerciseRecorder : public IExerciseRecorder
{
public:
    void Init(ExerciseServices* core) override;
    void Start() override;
    void Update(float deltaSeconds) override;
    void Finish() override;
    void Cancel() override;
};
