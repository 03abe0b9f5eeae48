#include "foundation/learningmodules/ControllerExercise.h"
#include "foundation/learningmodules/LabelDraggingExercise.h"
#include "foundation/learningmodules/MenuExercise.h"
#include "foundation/learningmodules/MeshSelectionExercise.h"
#include "foundation/learningmodules/MultipleChoiceExercise.h"
#include "foundation/learningmodules/PromptExercise.h"
#include "foundation/learningmodules/ToolSelectionExercise.h"
#include "foundation/learningmodules/VoiceExercise.h"

#include <gtest/gtest.h>

#include <json/reader.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Button = Qe::VR::IController::Button;

Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

struct Kind
{
    const char* name;
    IExercise::Types type;
    std::function<IExercisePtr()> filled;
    std::function<IExercisePtr()> emptyLists;
    std::vector<const char*> requiredKeys;
};

std::vector<Kind> Kinds()
{
    return {
        {"menu",
         IExercise::Menu,
         []
         {
             return std::make_shared<MenuExercise>(
                 nullptr, "p", "e", 3,
                 std::vector<MenuExercise::MenuEvent>{{"open", "x", "true", "", "Open it"},
                                                      {"", "", "", "false", "Any"}});
         },
         [] { return std::make_shared<MenuExercise>(); },
         {"version", "events"}},
        {"multiple choice",
         IExercise::MultipleChoice,
         []
         {
             return std::make_shared<MultipleChoiceExercise>(
                 "Which?", std::vector<std::string>{"a", "b"}, "b", 4);
         },
         [] { return std::make_shared<MultipleChoiceExercise>(); },
         {"version", "options", "answer"}},
        {"controller",
         IExercise::Controller,
         []
         {
             return std::make_shared<ControllerExercise>(
                 "Press", std::vector<ControllerExercise::ButtonEvent>{
                              ControllerExercise::ButtonEvent(Button(4)),
                              ControllerExercise::ButtonEvent(Button(2))});
         },
         [] { return std::make_shared<ControllerExercise>(); },
         {"version", "buttons"}},
        {"prompt",
         IExercise::Prompt,
         [] { return std::make_shared<PromptExercise>("Read"); },
         [] { return std::make_shared<PromptExercise>(); },
         {"version", "prompt"}},
        {"mesh selection",
         IExercise::MeshSelection,
         [] { return std::make_shared<MeshSelectionExercise>("Pick", "Liver", "Body"); },
         [] { return std::make_shared<MeshSelectionExercise>(); },
         {"version", "mesh"}},
        {"tool selection",
         IExercise::ToolSelection,
         []
         { return std::make_shared<ToolSelectionExercise>(nullptr, "Take", "", 2, "Ruler", ""); },
         [] { return std::make_shared<ToolSelectionExercise>(); },
         {"version", "prompt", "tool1", "tool2"}},
        {"label dragging",
         IExercise::LabelDragging,
         []
         {
             return std::make_shared<LabelDraggingExercise>(
                 "Drag", "Body", std::vector<std::string>{"Heart", "Lung"},
                 std::vector<glm::vec3>{{1.5f, 2, 3}, {-4, 0.25f, 6}}, std::vector<float>{0.5f, 2});
         },
         [] { return std::make_shared<LabelDraggingExercise>(); },
         {"version", "labels"}},
        {"voice",
         IExercise::Voice,
         [] { return std::make_shared<VoiceExercise>("Say"); },
         [] { return std::make_shared<VoiceExercise>(); },
         {"version", "prompt"}},
    };
}

TEST(ExerciseJson, EveryKindRoundTripsThroughANewExerciseEmptyListsToo)
{
    for (const Kind& kind : Kinds())
    {
        SCOPED_TRACE(kind.name);
        for (const auto& make : {kind.filled, kind.emptyLists})
        {
            IExercisePtr source = make();
            EXPECT_EQ(source->GetExerciseType(), kind.type);
            const Json::Value json = source->GetAsJson();
            IExercisePtr back = CreateExercise(kind.type);
            ASSERT_TRUE(back->LoadFromJson(json));
            EXPECT_EQ(back->GetAsJson(), json);
            // The menu exercise keeps its prompts in its events.
            if (kind.type != IExercise::Menu)
            {
                EXPECT_EQ(back->GetPrompt(), source->GetPrompt());
            }
        }
    }
}

TEST(ExerciseJson, AMissingNullOrWrongTypedRequiredKeyAnswersFalseAndChangesNothing)
{
    for (const Kind& kind : Kinds())
    {
        SCOPED_TRACE(kind.name);
        const Json::Value full = kind.filled()->GetAsJson();
        for (const char* key : kind.requiredKeys)
        {
            SCOPED_TRACE(key);
            Json::Value missing = full;
            missing.removeMember(key);
            Json::Value null = full;
            null[key] = Json::Value();
            IExercisePtr target = kind.emptyLists();
            const Json::Value before = target->GetAsJson();
            EXPECT_FALSE(target->LoadFromJson(missing));
            EXPECT_FALSE(target->LoadFromJson(null));
            EXPECT_EQ(target->GetAsJson(), before);
        }
        IExercisePtr target = kind.emptyLists();
        // Documents that are no objects, and members JsonCpp could not convert.
        for (const char* text : {"[]", "3", "\"x\"", "null", R"({"version": "one"})",
                                 R"({"version": {}, "events": [], "buttons": [], "labels": []})"})
            EXPECT_FALSE(target->LoadFromJson(ParseJson(text))) << text;
    }
}

TEST(ExerciseJson, WrongTypedElementsAreSkippedNotConverted)
{
    MenuExercise menu;
    ASSERT_TRUE(menu.LoadFromJson(ParseJson(
        R"({"version": 1, "events": [3, {"action": ["x"], "checked": true, "prompt": "go"}]})")));
    ASSERT_EQ(menu.GetEvents().size(), 1u);
    EXPECT_EQ(menu.GetEvents()[0], (MenuExercise::MenuEvent{"", "", "true", "", "go"}));

    ControllerExercise controller;
    ASSERT_TRUE(controller.LoadFromJson(
        ParseJson(R"({"version": 1, "prompt": "p", "buttons": [4, "x", {}, 1]})")));
    ASSERT_EQ(controller.GetButtonEvents().size(), 2u);
    EXPECT_EQ(controller.GetButtonEvents()[1].button, Button(1));
    EXPECT_FALSE(controller.GetButtonEvents()[1].isTouched);

    MultipleChoiceExercise choice;
    ASSERT_TRUE(choice.LoadFromJson(
        ParseJson(R"({"version": 2, "options": ["a", [1], 2], "answer": "a", "type": "q"})")));
    EXPECT_EQ(choice.GetOptions(), (std::vector<std::string>{"a", "2"}));
    EXPECT_EQ(choice.GetQuestionType(), 0);
}

TEST(ExerciseJson, LabelsReplaceTheOldOnes)
{
    LabelDraggingExercise labels("p", "q", {"a", "b"}, {{0, 0, 0}, {1, 1, 1}}, {1, 1});
    ASSERT_TRUE(labels.LoadFromJson(ParseJson(
        R"({"version": 2, "labels": [{"label": "c", "pos": {"x": 1, "y": 2, "z": 3}, "size": 4}]})")));
    EXPECT_EQ(labels.GetLabelTexts(), std::vector<std::string>{"c"});
    EXPECT_EQ(labels.GetLabelPositions(), std::vector<glm::vec3>{glm::vec3(1, 2, 3)});
    EXPECT_EQ(labels.GetLabelPositionSizes(), std::vector<float>{4});
    EXPECT_EQ(labels.GetProjectName(), "");
}

TEST(ExerciseJson, NewExercisesHaveTheBaseStateAndTheirVersions)
{
    const std::vector<std::pair<IExercisePtr, int>> versions = {
        {std::make_shared<MenuExercise>(), 1},
        {std::make_shared<ControllerExercise>(), 1},
        {std::make_shared<MultipleChoiceExercise>(), 2},
        {std::make_shared<MeshSelectionExercise>(), 2},
        {std::make_shared<LabelDraggingExercise>(), 2},
        {std::make_shared<PromptExercise>(), 1},
        {std::make_shared<ToolSelectionExercise>(), 1},
        {std::make_shared<VoiceExercise>(), 1}};
    for (const auto& [exercise, version] : versions)
    {
        EXPECT_EQ(exercise->GetAsJson()["version"].asInt(), version);
        const IExercise::Results results = exercise->GetResults();
        EXPECT_EQ(results.explanation, "N/A");
        EXPECT_EQ(results.possiblePoints, 1);
        EXPECT_FALSE(exercise->GetIsStarted() || exercise->GetIsCompleted());
    }
    EXPECT_EQ(CreateExercise(8), nullptr);
    EXPECT_EQ(CreateExercise(IExercise::NoType), nullptr);
}
} // namespace
