#include "foundation/learningmodules/LabelDraggingExercise.h"

#include "interactiveobject/InteractiveObject.h"

#include <algorithm>
#include <glm/geometric.hpp>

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

void LabelDraggingExercise::Init(ExerciseServices* core)
{
    InitWithWrappedPrompt(core);
}

bool LabelDraggingExercise::IsProjectCurrent()
{
    return m_core && m_core->HasCurrentProject() &&
           m_core->GetCurrentProjectName() == m_projectName;
}

float LabelDraggingExercise::GetReach()
{
    return m_core ? 0.02f * m_core->GetProjectZoom() : 0.02f;
}

glm::vec3 LabelDraggingExercise::GetPositionCollision(const glm::vec3& worldPosition)
{
    if (!m_core || !m_core->HasCurrentProject())
        return worldPosition;
    const float reach = GetReach();
    float best = 1.0f;
    glm::vec3 result = worldPosition;
    for (const glm::vec3& target : m_labelPositions)
    {
        const glm::vec3 world = m_core->ProjectToWorld(target);
        const float distance = glm::distance(world, worldPosition);
        if (distance < reach && distance < best)
        {
            best = distance;
            result = world;
        }
    }
    return result;
}

void LabelDraggingExercise::Start()
{
    m_isStarted = true;
    ExerciseScene::EnsureExerciseProject(m_core, m_projectName);
    ExerciseScene::SelectTransformTools(m_core, m_toolchain.lock().get());
    if (!m_core)
        return;
    m_core->SetHandToolSlot(m_toolchain.lock().get(), true, 1);
    m_core->SetTool(true, "LabelTool");
    if (m_core->IsMenuOpen())
        m_core->PressMenuButton();
    m_core->SetMenuButtonEnabled(false);
    RemoveButton();
    m_continueButton = ExerciseScene::CreateButton(
        m_core, [this] { Complete(); }, GetButtonGroup(), "Continue");
}

void LabelDraggingExercise::Update(float /*deltaSeconds*/)
{
    if (!IsProjectCurrent())
        return;
    if (!m_labelsLoaded)
    {
        m_labelsLoaded = true;
        if (m_savedPlacement.empty())
        {
            m_core->LoadLabels(m_labelTexts, {});
        }
        else
        {
            std::vector<std::string> remaining;
            for (const std::string& text : m_labelTexts)
                if (std::none_of(m_savedPlacement.begin(), m_savedPlacement.end(),
                                 [&](const ExercisePlacedLabel& placed)
                                 { return placed.text == text; }))
                    remaining.push_back(text);
            m_core->LoadLabels(remaining, m_savedPlacement);
        }
    }
    const std::vector<ExercisePlacedLabel> placed = m_core->GetPlacedLabels();
    std::vector<glm::vec3> placedWorld;
    placedWorld.reserve(placed.size());
    for (const ExercisePlacedLabel& label : placed)
        placedWorld.push_back(m_core->ProjectToWorld(label.position));
    std::vector<glm::vec3> freeTargets;
    for (const glm::vec3& target : m_labelPositions)
    {
        const glm::vec3 world = m_core->ProjectToWorld(target);
        const bool taken = std::any_of(placedWorld.begin(), placedWorld.end(),
                                       [&](const glm::vec3& label)
                                       { return glm::distance(label, world) < 0.02f; });
        if (!taken)
            freeTargets.push_back(world);
    }
    m_core->DrawTargetSpheres(freeTargets, GetReach());
    if (m_continueButton)
    {
        const bool allPlaced = placed.size() == m_labelTexts.size();
        m_continueButton.sphere->SetEnabled(allPlaced);
        if (allPlaced)
            ExerciseScene::PlaceContinueButton(m_core, m_continueButton, 0.16f, 0.05f,
                                               ExerciseScene::k_completeColour,
                                               ExerciseScene::k_completeHoverColour);
    }
    ExerciseScene::ShowPrompt(m_core, m_prompt);
}

void LabelDraggingExercise::RemoveButton()
{
    ExerciseScene::RemoveButton(m_core, m_continueButton, GetButtonGroup());
}

void LabelDraggingExercise::Complete()
{
    IExercise::Complete();
    m_labelsLoaded = false;
    if (!m_core)
        return;
    m_core->SetMenuButtonEnabled(true);
    if (m_core->HasCurrentProject())
    {
        m_savedPlacement = m_core->GetPlacedLabels();
        int32_t earned = 0;
        for (const ExercisePlacedLabel& label : m_savedPlacement)
        {
            const auto target = std::find(m_labelTexts.begin(), m_labelTexts.end(), label.text);
            if (target == m_labelTexts.end())
                continue;
            const size_t index = size_t(target - m_labelTexts.begin());
            if (index < m_labelPositions.size() &&
                glm::distance(m_labelPositions[index], label.position) < 0.001f)
                ++earned;
        }
        m_results.earnedPoints = earned;
        m_core->LoadLabelsFromDB();
    }
    RemoveButton();
}

void LabelDraggingExercise::Stop()
{
    IExercise::Stop();
    m_labelsLoaded = false;
    if (!m_core)
        return;
    m_core->SetMenuButtonEnabled(true);
    if (m_core->HasCurrentProject())
        m_core->LoadLabelsFromDB();
    RemoveButton();
}
