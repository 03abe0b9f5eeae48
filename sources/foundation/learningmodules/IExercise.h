#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/ExerciseServices.h"
#include "qeframework/qevr/IController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <json/value.h>

class CSharpCallback;
class ExerciseBodies;
class Toolchain;

// One exercise of a learning module: what every kind shares (prompt, explanation, points,
// project, the run flags and the results), its type code and its JSON form. A kind adds
// its own fields and its own format version. Exercises are always made as shared objects
// of their concrete class and shared between modules, their copies and the host.
class VE_API IExercise
{
public:
    // The type codes stored in learning-module files and answered by GetExerciseType;
    // NoType marks "no exercise".
    enum Types : int32_t
    {
        Menu = 0,
        MultipleChoice = 1,
        Controller = 2,
        Prompt = 3,
        MeshSelection = 4,
        ToolSelection = 5,
        LabelDragging = 6,
        Voice = 7,
        NoType = 2048
    };
    static constexpr int32_t NumberOfExerciseTypes = 8;

    // What an exercise reports when it is done.
    struct Results
    {
        std::string explanation = "N/A";
        float elapsedTimeSeconds = 0.0f;
        int32_t earnedPoints = 0;
        int32_t possiblePoints = 1;
        std::string selectedAnswer = "N/A";
        std::string correctAnswer = "N/A";
    };

    IExercise() = default;
    virtual ~IExercise() = default;
    IExercise(const IExercise&) = default;
    IExercise& operator=(const IExercise&) = default;
    IExercise(ExerciseServices* core, std::string prompt, std::string explanation,
              int32_t possiblePoints, std::string projectName);

    virtual void Update(float deltaSeconds);
    // Stores the services and prepares the results: their explanation is the explanation,
    // or the prompt when there is none, and their possible points the exercise's.
    virtual void Init(ExerciseServices* core);
    virtual bool OnPress(Qe::VR::IControllerPtr controller, Qe::VR::IControllerPtr otherController,
                         Qe::VR::IController::Button button);
    virtual bool OnUnpress(Qe::VR::IControllerPtr controller,
                           Qe::VR::IControllerPtr otherController,
                           Qe::VR::IController::Button button);
    virtual bool GetIsFailable() { return false; }
    virtual void Start();
    // Sets the stopped flag and hides the heads-up display's text.
    virtual void Stop();
    // Sets the completed flag and hides the heads-up display's text.
    virtual void Complete();
    virtual bool GetIsStarted() { return m_isStarted; }
    virtual bool GetIsCompleted() { return m_isCompleted; }
    virtual std::string GetPrompt() { return m_prompt; }
    virtual std::string GetExplanation() { return m_explanation; }
    virtual Results GetResults() { return m_results; }
    virtual bool RequiresVR() { return true; }
    virtual bool RequiresProject() { return false; }
    virtual void SetCallback(std::function<void()> callback);
    virtual void SetCSharpCallback(CSharpCallback* callback);
    virtual Types GetExerciseType() { return NoType; }
    // The exercise's content as one JSON object in the form of its kind.
    VE_INTERNAL virtual Json::Value GetAsJson() = 0;
    // Replaces the content by the object's; false, changing nothing, when the value holds
    // no exercise of the kind (a required key missing, null or of the wrong type).
    VE_INTERNAL virtual bool LoadFromJson(const Json::Value& json) = 0;
    // The two above as the hosts have them: the object as compact JSON text, and the
    // content replaced by a text's (false when the text is no JSON or holds no exercise of
    // the kind).
    std::string GetAsJsonText();
    bool LoadFromJsonText(const std::string& text);

    // Adds to the elapsed time of the results.
    void ElapseTime(float seconds) { m_results.elapsedTimeSeconds += seconds; }
    int32_t GetPossiblePoints() const { return m_possiblePoints; }
    std::string GetProjectName() const { return m_projectName; }
    // Clears the four run flags; the results stay. Kinds that hold on to a component while
    // they run let go of it here too.
    virtual void Reset();
    // The shared tool chain whose hands the exercise asks and changes.
    void SetToolchain(const std::shared_ptr<Toolchain>& toolchain) { m_toolchain = toolchain; }
    // The exercise's position in its running module, which names its scene objects.
    void SetIndex(int32_t index) { m_index = index; }
    int32_t GetIndex() const { return m_index; }
    void SetIsBackPressed() { m_isBackPressed = true; }
    bool GetIsBackPressed() const { return m_isBackPressed; }
    bool GetIsStopped() const { return m_isStopped; }
    void SetPrompt(const std::string& prompt) { m_prompt = prompt; }

protected:
    // Copies the results' pattern of Init for the kinds that override it.
    void PrepareResults();
    // Init of the kinds whose prompt is shown as a heading: the prompt then wraps at 1800.
    void InitWithWrappedPrompt(ExerciseServices* core);

    ExerciseServices* m_core = nullptr;
    std::function<void()> m_callback;
    std::string m_prompt;
    std::string m_explanation;
    bool m_isStarted = false;
    bool m_isCompleted = false;
    bool m_isStopped = false;
    bool m_isBackPressed = false;
    int32_t m_possiblePoints = 0;
    std::string m_projectName;
    Results m_results;
    CSharpCallback* m_csharpCallback = nullptr;
    // Not owned: exercises live in modules that hosts may keep after the application.
    std::weak_ptr<Toolchain> m_toolchain;
    int32_t m_index = 0;

    // The learning-module file reads and writes the fields of every kind.
    friend class ExerciseBodies;
};

using IExercisePtr = std::shared_ptr<IExercise>;

// A new exercise of the kind with its defaults; null for a code that names none.
VE_API IExercisePtr CreateExercise(int32_t type);
