#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/ExerciseButton.h"
#include "foundation/learningmodules/IExercise.h"

#include <functional>
#include <memory>
#include <string>

class ExerciseServices;
class Toolchain;

// One recording of a new exercise in VR: instructions on the heads-up display and a
// "Cancel" button in front of the author; it ends cancelled, or finished with the exercise
// it made. The recorder state makes one per recording and drops it when it has ended.
class VE_API IExerciseRecorder
{
public:
    virtual ~IExerciseRecorder() = default;

    virtual void Update(float deltaSeconds) = 0;
    virtual void Init(ExerciseServices* core) = 0;
    virtual bool OnPress(Qe::VR::IControllerPtr controller, Qe::VR::IControllerPtr otherController,
                         Qe::VR::IController::Button button);
    virtual bool OnUnpress(Qe::VR::IControllerPtr controller,
                           Qe::VR::IControllerPtr otherController,
                           Qe::VR::IController::Button button);
    virtual void Start() { m_isStarted = true; }
    // Abandons the recording; the recorder buttons go and the menu opens.
    virtual void Cancel();
    // Ends the recording; the recorder buttons go and the menu opens.
    virtual void Finish();
    virtual bool GetIsStarted() { return m_isStarted; }
    virtual bool GetIsFinished() { return m_isFinished; }
    virtual bool GetIsCancelled() { return m_isCancelled; }
    virtual bool RequiresVR() { return true; }
    virtual int32_t GetExerciseType() { return IExercise::NoType; }
    // What the recording hand held, so that it can be given back.
    virtual void SetPreviousTool(const std::string& toolName, bool isPrimaryHand, int32_t toolSlot);
    const std::string& GetPreviousToolName() const { return m_previousToolName; }
    bool GetIsPrimaryHand() const { return m_isPrimaryHand; }

    IExercisePtr GetRecordedExercise() const { return m_recordedExercise; }
    void SetToolchain(const std::shared_ptr<Toolchain>& toolchain) { m_toolchain = toolchain; }
    // Told when the recording ends, so that the host rebuilds its menus.
    void SetOnEnded(std::function<void()> onEnded) { m_onEnded = std::move(onEnded); }
    const ExerciseButton& GetCancelButton() const { return m_cancelButton; }

    // The scene group of every recorder button.
    static constexpr const char* k_buttonGroup = "ExerciseRecorderCancel";

protected:
    void CreateCancelButton();
    void DrawCancelButton(float deltaSeconds);
    void EndRecording();
    void RestorePreviousTool();

    ExerciseButton m_cancelButton;
    ExerciseServices* m_core = nullptr;
    bool m_isStarted = false;
    bool m_isFinished = false;
    bool m_isCancelled = false;
    IExercisePtr m_recordedExercise;
    // Not owned, as the exercises' tool chain.
    std::weak_ptr<Toolchain> m_toolchain;
    std::string m_previousToolName;
    bool m_isPrimaryHand = false;
    int32_t m_previousToolSlot = 0;
    std::function<void()> m_onEnded;
};

using IExerciseRecorderPtr = std::shared_ptr<IExerciseRecorder>;
