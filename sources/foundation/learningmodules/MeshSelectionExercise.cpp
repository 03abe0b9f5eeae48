#include "foundation/learningmodules/MeshSelectionExercise.h"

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
