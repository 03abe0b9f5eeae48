#include "foundation/learningmodules/MenuExercise.h"

#include "foundation/learningmodules/detail/ExerciseJson.h"

MenuExercise::MenuExercise(ExerciseServices* core, const std::string& prompt,
                           const std::string& explanation, int32_t possiblePoints,
                           const std::vector<MenuEvent>& events)
    : IExercise(core, prompt, explanation, possiblePoints, ""), m_events(events)
{
}

Json::Value MenuExercise::GetAsJson()
{
    Json::Value json(Json::objectValue);
    json["version"] = m_version;
    Json::Value events(Json::arrayValue);
    for (const MenuEvent& event : m_events)
    {
        Json::Value item(Json::objectValue);
        item["action"] = event.action;
        item["argument"] = event.argument;
        item["checked"] = event.checked;
        item["pressed"] = event.pressed;
        item["prompt"] = event.prompt;
        events.append(item);
    }
    json["events"] = events;
    return json;
}

bool MenuExercise::LoadFromJson(const Json::Value& json)
{
    int32_t version = 0;
    const Json::Value* events = nullptr;
    if (!ExerciseJson::ReadInt(json, "version", version) ||
        !ExerciseJson::ReadArray(json, "events", events))
        return false;
    std::vector<MenuEvent> read;
    for (const Json::Value& item : *events)
    {
        if (!item.isObject())
            continue;
        read.push_back(
            {ExerciseJson::TextMember(item, "action"), ExerciseJson::TextMember(item, "argument"),
             ExerciseJson::TextMember(item, "checked"), ExerciseJson::TextMember(item, "pressed"),
             ExerciseJson::TextMember(item, "prompt")});
    }
    m_version = version;
    m_events = std::move(read);
    return true;
}

void MenuExercise::Complete()
{
    IExercise::Complete();
    m_results.earnedPoints = m_possiblePoints;
}
