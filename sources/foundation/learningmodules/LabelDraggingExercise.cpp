#include "foundation/learningmodules/LabelDraggingExercise.h"

#include "foundation/learningmodules/detail/ExerciseJson.h"

LabelDraggingExercise::LabelDraggingExercise(const std::string& prompt,
                                             const std::string& projectName,
                                             const std::vector<std::string>& labelTexts,
                                             const std::vector<glm::vec3>& labelPositions,
                                             const std::vector<float>& labelSizes)
    : IExercise(nullptr, prompt, "", int32_t(labelTexts.size()), projectName),
      m_labelTexts(labelTexts), m_labelPositions(labelPositions), m_labelSizes(labelSizes)
{
}

LabelDraggingExercise::LabelDraggingExercise(ExerciseServices* core, const std::string& prompt,
                                             const std::string& explanation, int32_t possiblePoints,
                                             const std::string& projectName,
                                             const std::vector<std::string>& labelTexts,
                                             const std::vector<glm::vec3>& labelPositions,
                                             const std::vector<float>& labelSizes)
    : IExercise(core, prompt, explanation, possiblePoints, projectName), m_labelTexts(labelTexts),
      m_labelPositions(labelPositions), m_labelSizes(labelSizes)
{
}

Json::Value LabelDraggingExercise::GetAsJson()
{
    Json::Value json(Json::objectValue);
    json["version"] = m_version;
    json["prompt"] = m_prompt;
    json["project"] = m_projectName;
    Json::Value labels(Json::arrayValue);
    for (size_t i = 0; i < m_labelTexts.size(); ++i)
    {
        Json::Value label(Json::objectValue);
        label["label"] = m_labelTexts[i];
        const glm::vec3 position = i < m_labelPositions.size() ? m_labelPositions[i] : glm::vec3(0);
        Json::Value pos(Json::objectValue);
        pos["x"] = position.x;
        pos["y"] = position.y;
        pos["z"] = position.z;
        label["pos"] = pos;
        label["size"] = i < m_labelSizes.size() ? m_labelSizes[i] : 0.0f;
        labels.append(label);
    }
    json["labels"] = labels;
    return json;
}

bool LabelDraggingExercise::LoadFromJson(const Json::Value& json)
{
    int32_t version = 0;
    const Json::Value* labels = nullptr;
    if (!ExerciseJson::ReadInt(json, "version", version) ||
        !ExerciseJson::ReadArray(json, "labels", labels))
        return false;
    std::vector<std::string> texts;
    std::vector<glm::vec3> positions;
    std::vector<float> sizes;
    for (const Json::Value& label : *labels)
    {
        if (!label.isObject())
            continue;
        glm::vec3 position(0.0f);
        if (label.isMember("pos") && label["pos"].isObject())
        {
            const Json::Value& pos = label["pos"];
            ExerciseJson::ReadFloat(pos, "x", position.x);
            ExerciseJson::ReadFloat(pos, "y", position.y);
            ExerciseJson::ReadFloat(pos, "z", position.z);
        }
        float size = 0.0f;
        ExerciseJson::ReadFloat(label, "size", size);
        texts.push_back(ExerciseJson::TextMember(label, "label"));
        positions.push_back(position);
        sizes.push_back(size);
    }
    m_version = version;
    m_prompt = ExerciseJson::TextMember(json, "prompt");
    m_projectName = ExerciseJson::TextMember(json, "project");
    m_labelTexts = std::move(texts);
    m_labelPositions = std::move(positions);
    m_labelSizes = std::move(sizes);
    return true;
}
