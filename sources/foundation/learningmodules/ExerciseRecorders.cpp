#include "foundation/learningmodules/ExerciseRecorders.h"

#include "foundation/learningmodules/ControllerExercise.h"
#include "foundation/learningmodules/ExerciseServices.h"
#include "foundation/learningmodules/LabelDraggingExercise.h"
#include "foundation/learningmodules/MeshSelectionExercise.h"

#include <algorithm>

namespace
{
constexpr const char* k_projectRequired = "A project is required for this exercise";
const glm::vec2 k_messagePosition(0.0f, 0.03f);
} // namespace

void ControllerExerciseRecorder::Init(ExerciseServices* core)
{
    m_core = core;
    CreateCancelButton();
}

void ControllerExerciseRecorder::Update(float deltaSeconds)
{
    if (m_core)
        m_core->ShowHudText("Press a button or combination of buttons to record", 500,
                            glm::vec2(0.0f, 0.1f));
    DrawCancelButton(deltaSeconds);
}

bool ControllerExerciseRecorder::OnPress(Qe::VR::IControllerPtr /*controller*/,
                                         Qe::VR::IControllerPtr /*otherController*/,
                                         Qe::VR::IController::Button button)
{
    if (std::find(m_buttons.begin(), m_buttons.end(), button) == m_buttons.end())
        m_buttons.push_back(button);
    return false;
}

bool ControllerExerciseRecorder::OnUnpress(Qe::VR::IControllerPtr /*controller*/,
                                           Qe::VR::IControllerPtr /*otherController*/,
                                           Qe::VR::IController::Button /*button*/)
{
    if (m_isFinished || m_isCancelled)
        return false;
    std::vector<ControllerExercise::ButtonEvent> events;
    for (const Qe::VR::IController::Button button : m_buttons)
        events.emplace_back(button);
    m_recordedExercise = std::make_shared<ControllerExercise>(m_core, "Controller Exercise",
                                                              "Controller Exercise", 100, events);
    Finish();
    return false;
}

void LabelDraggingExerciseRecorder::Init(ExerciseServices* core)
{
    m_core = core;
    if (!m_core || !m_core->HasCurrentProject())
    {
        if (m_core)
            m_core->ShowHudText(k_projectRequired, 5000, k_messagePosition);
        Cancel();
        return;
    }
    const std::vector<std::string> available = m_core->GetAvailableLabels();
    if (available.empty())
    {
        Cancel();
        m_core->ShowHudText("The current project does not contain any labels", 5000,
                            k_messagePosition);
        return;
    }
    // The project's placed labels are put away while the author places the exercise's.
    m_core->LoadLabels(available, {});
    m_completeButton = ExerciseScene::CreateButton(
        m_core, [this] { Finish(); }, k_buttonGroup, "Complete");
    CreateCancelButton();
}

void LabelDraggingExerciseRecorder::Start()
{
    m_isStarted = true;
    if (m_core)
        m_core->SetTool(m_isPrimaryHand, "LabelTool");
}

void LabelDraggingExerciseRecorder::Update(float deltaSeconds)
{
    if (!m_core || !m_core->HasCurrentProject())
    {
        Cancel();
        return;
    }
    if (m_isCancelled)
        return;
    ExerciseScene::PlaceButtonInFront(m_core, m_completeButton, glm::vec3(0.125f, 0.125f, -0.5f),
                                      deltaSeconds);
    ExerciseScene::DrawButton(m_core, m_completeButton, ExerciseScene::k_completeColour,
                              ExerciseScene::k_completeHoverColour);
    DrawCancelButton(deltaSeconds);
    m_core->ShowHudText("Place labels", 500, glm::vec2(0.0f, 0.1f));
}

void LabelDraggingExerciseRecorder::Finish()
{
    if (m_isFinished || m_isCancelled)
        return;
    IExerciseRecorder::Finish();
    if (!m_core || !m_core->HasCurrentProject())
        return;
    std::vector<std::string> texts;
    std::vector<glm::vec3> positions;
    std::vector<float> sizes;
    for (const ExercisePlacedLabel& label : m_core->GetPlacedLabels())
    {
        texts.push_back(label.text);
        positions.push_back(label.position);
        sizes.push_back(1.0f);
    }
    m_recordedExercise = std::make_shared<LabelDraggingExercise>(
        m_core, "Place the labels in the correct locations", "Label Dragging Exercise",
        int32_t(texts.size()), m_core->GetCurrentProjectName(), texts, positions, sizes);
    m_core->LoadLabelsFromDB();
    RestorePreviousTool();
}

void LabelDraggingExerciseRecorder::Cancel()
{
    if (m_isCancelled)
        return;
    IExerciseRecorder::Cancel();
    if (m_core && m_core->HasCurrentProject())
        m_core->LoadLabelsFromDB();
    RestorePreviousTool();
}

void MeshSelectionExerciseRecorder::Init(ExerciseServices* core)
{
    m_core = core;
    CreateCancelButton();
    if (!m_core)
        return;
    if (!m_core->HasCurrentProject())
    {
        m_core->ShowHudText(k_projectRequired, 5000, k_messagePosition);
        Cancel();
    }
    else if (!m_core->CurrentProjectHasMeshes())
    {
        m_core->ShowHudText("A project with surfaces is required for this exercise", 5000,
                            k_messagePosition);
        Cancel();
    }
    else
    {
        m_core->ClearMeshSelection();
    }
}

void MeshSelectionExerciseRecorder::Start()
{
    m_isStarted = true;
    if (m_core)
        m_core->SetTool(m_isPrimaryHand, "MeshSelectorTool");
}

void MeshSelectionExerciseRecorder::Update(float deltaSeconds)
{
    if (!m_core)
        return;
    m_core->ShowHudText("Select a surface", 500, glm::vec2(0.0f, 0.1f));
    DrawCancelButton(deltaSeconds);
    std::string name;
    if (m_isFinished || m_isCancelled || !m_core->HasCurrentProject() ||
        !m_core->GetSelectedMeshName(name))
        return;
    m_recordedExercise = std::make_shared<MeshSelectionExercise>(
        m_core, "Select surface " + name, "Surface Selection Exercise", 1, name,
        m_core->GetCurrentProjectName());
    m_core->ShowHudText(m_core->WordWrap("Selected surface " + name, 2000, "Heading1"), 3000,
                        glm::vec2(0.0f));
    Finish();
}

void MeshSelectionExerciseRecorder::Finish()
{
    IExerciseRecorder::Finish();
    RestorePreviousTool();
}

void MeshSelectionExerciseRecorder::Cancel()
{
    IExerciseRecorder::Cancel();
    RestorePreviousTool();
}
