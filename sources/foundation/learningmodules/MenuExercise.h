#pragma once
#include "common/VeApi.h"
#include "foundation/learningmodules/ExerciseVersions.h"
#include "foundation/learningmodules/IExercise.h"

#include <string>
#include <vector>

// An exercise that replays a sequence of menu actions: each event names the action and
// argument a GUI element sends, the checked and pressed states it must have ("true",
// "false" or empty for any) and the prompt shown while it is expected.
class VE_API MenuExercise : public IExercise
{
public:
    struct MenuEvent
    {
        std::string action;
        std::string argument;
        std::string checked;
        std::string pressed;
        std::string prompt;

        bool operator==(const MenuEvent&) const = default;
    };

    MenuExercise() = default;
    MenuExercise(ExerciseServices* core, const std::string& prompt, const std::string& explanation,
                 int32_t possiblePoints, const std::vector<MenuEvent>& events);
    MenuExercise(const MenuExercise& other);
    MenuExercise& operator=(const MenuExercise& other);
    ~MenuExercise() override;

    Types GetExerciseType() override { return Menu; }
    // {"version", "events": [{"action", "argument", "checked", "pressed", "prompt"}]}; the
    // list is written also when it is empty.
    VE_INTERNAL Json::Value GetAsJson() override;
    // Needs "version" and an "events" list (an empty one too); elements that are no
    // objects are skipped.
    VE_INTERNAL bool LoadFromJson(const Json::Value& json) override;
    // Rewinds to the first event.
    void Init(ExerciseServices* core) override;
    // Starts listening to the menus' GUI actions: only the running exercise hears them.
    void Start() override;
    // Completes once every event was matched, else shows the next event's prompt.
    void Update(float deltaSeconds) override;
    void Stop() override;
    void Complete() override;
    void Reset() override;
    // A GUI action: the next expected event moves on when the action matches it.
    void OnEvent(const ExerciseGuiAction& action);
    // Whether an action matches an event (the prompt takes no part).
    static bool Matches(const MenuEvent& event, const ExerciseGuiAction& action);

    int32_t GetVersion() const { return m_version; }
    std::vector<MenuEvent> GetEvents() const { return m_events; }
    // The number of events matched so far.
    size_t GetCurrentEvent() const { return m_currentEvent; }
    bool IsListening() const { return m_listener >= 0; }

private:
    void StopListening();

    int32_t m_version = k_menuExerciseVersion;
    std::vector<MenuEvent> m_events;
    size_t m_currentEvent = 0;
    int32_t m_listener = -1;

    friend class ExerciseBodies;
};
