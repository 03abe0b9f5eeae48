#include "foundation/learningmodules/MeshSelectionExercise.h"

#include "foundation/learningmodules/ExerciseButton.h"

#include "foundation/learningmodules/detail/ExerciseJson.h"

MeshSelectionExercise::MeshSelectionExercise(const std::string& prompt, const std::string& meshName,
                                             const std::string& projectName)
    : IExercise(nullptr, prompt, "", 1, projectName), m_meshName(meshName)
{
}

MeshSelectionExercise::MeshSelectionExercise(ExerciseServices* core, const std::string& prompt,
                                             const std::string& explanation, int32_t possiblePoints,
                                             const std::string& meshName,
                                             const std::string& projectName)
    : IExercise(core, prompt, explanation, possiblePoints, projectName), m_meshName(meshName)
{
}

Json::Value MeshSelectionExercise::GetAsJson()
{
    Json::Value json(Json::objectValue);
    json["version"] = m_version;
    json["prompt"] = m_prompt;
    json["project"] = m_projectName;
    json["mesh"] = m_meshName;
    return json;
}

bool MeshSelectionExercise::LoadFromJson(const Json::Value& json)
{
    int32_t version = 0;
    if (!ExerciseJson::ReadInt(json, "version", version) || !ExerciseJson::Has(json, "mesh"))
        return false;
    m_version = version;
    m_prompt = ExerciseJson::TextMember(json, "prompt");
    m_projectName = ExerciseJson::TextMember(json, "project");
    m_meshName = ExerciseJson::TextMember(json, "mesh");
    return true;
}

void MeshSelectionExercise::Init(ExerciseServices* core)
{
    InitWithWrappedPrompt(core);
}

void MeshSelectionExercise::Start()
{
    m_isStarted = true;
    // A rerun scores only its own selection.
    m_selectedMeshName.clear();
    ExerciseScene::EnsureExerciseProject(m_core, m_projectName);
    ExerciseScene::SelectTransformTools(m_core, m_toolchain.lock().get());
    if (!m_core)
        return;
    m_core->SetHandToolSlot(m_toolchain.lock().get(), true, 1);
    m_core->SetTool(true, "MeshSelectorTool");
    if (m_core->IsMenuOpen())
        m_core->PressMenuButton();
    m_core->SetMenuButtonEnabled(false);
}

void MeshSelectionExercise::Update(float /*deltaSeconds*/)
{
    ExerciseScene::ShowPrompt(m_core, m_prompt);
    if (!m_core || !m_core->HasCurrentProject() || m_core->GetCurrentProjectName() != m_projectName)
        return;
    if (!m_selectionCleared)
    {
        m_selectionCleared = true;
        m_core->ClearMeshSelection();
    }
    std::string selected;
    if (m_core->GetSelectedMeshName(selected) && selected == m_meshName)
    {
        m_selectedMeshName = selected;
        Complete();
    }
}

void MeshSelectionExercise::Complete()
{
    IExercise::Complete();
    m_selectionCleared = false;
    m_results.earnedPoints = m_selectedMeshName == m_meshName ? m_possiblePoints : 0;
    if (m_core)
        m_core->SetMenuButtonEnabled(true);
}

void MeshSelectionExercise::Stop()
{
    IExercise::Stop();
    m_selectionCleared = false;
    if (m_core)
        m_core->SetMenuButtonEnabled(true);
}
