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

MenuExercise::MenuExercise(const MenuExercise& other)
    : IExercise(other), m_version(other.m_version), m_events(other.m_events),
      m_currentEvent(other.m_currentEvent)
{
}

MenuExercise& MenuExercise::operator=(const MenuExercise& other)
{
    if (this != &other)
    {
        StopListening();
        IExercise::operator=(other);
        m_version = other.m_version;
        m_events = other.m_events;
        m_currentEvent = other.m_currentEvent;
    }
    return *this;
}

MenuExercise::~MenuExercise()
{
    StopListening();
}

void MenuExercise::StopListening()
{
    if (m_listener >= 0 && m_core)
        m_core->RemoveGuiActionListener(m_listener);
    m_listener = -1;
}

void MenuExercise::Init(ExerciseServices* core)
{
    StopListening();
    IExercise::Init(core);
    m_currentEvent = 0;
}

void MenuExercise::Start()
{
    IExercise::Start();
    StopListening();
    if (m_core)
        m_listener = m_core->AddGuiActionListener([this](const ExerciseGuiAction& action)
                                                  { OnEvent(action); });
}

void MenuExercise::Update(float /*deltaSeconds*/)
{
    if (m_currentEvent >= m_events.size())
    {
        Complete();
        return;
    }
    if (m_core)
        m_core->ShowHudText(m_events[m_currentEvent].prompt, 500, glm::vec2(0.0f, 0.1f));
}

namespace
{
bool FlagMatches(const std::string& wanted, bool value)
{
    return wanted.empty() || (wanted == "true" && value) || (wanted == "false" && !value);
}
} // namespace

bool MenuExercise::Matches(const MenuEvent& event, const ExerciseGuiAction& action)
{
    return (event.action.empty() || event.action == action.action) &&
           (event.argument.empty() || event.argument == action.argument) &&
           FlagMatches(event.checked, action.checked) && FlagMatches(event.pressed, action.pressed);
}

void MenuExercise::OnEvent(const ExerciseGuiAction& action)
{
    if (m_currentEvent < m_events.size() && Matches(m_events[m_currentEvent], action))
        ++m_currentEvent;
}

void MenuExercise::Stop()
{
    IExercise::Stop();
    StopListening();
}

void MenuExercise::Complete()
{
    IExercise::Complete();
    StopListening();
    m_results.earnedPoints = m_possiblePoints;
}

void MenuExercise::Reset()
{
    IExercise::Reset();
    StopListening();
}
