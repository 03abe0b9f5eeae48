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

    Types GetExerciseType() override { return Menu; }
    // {"version", "events": [{"action", "argument", "checked", "pressed", "prompt"}]}; the
    // list is written also when it is empty.
    Json::Value GetAsJson() override;
    // Needs "version" and an "events" list (an empty one too); elements that are no
    // objects are skipped.
    bool LoadFromJson(const Json::Value& json) override;
    void Complete() override;

    int32_t GetVersion() const { return m_version; }
    std::vector<MenuEvent> GetEvents() const { return m_events; }

private:
    int32_t m_version = k_menuExerciseVersion;
    std::vector<MenuEvent> m_events;

    friend class ExerciseBodies;
};
