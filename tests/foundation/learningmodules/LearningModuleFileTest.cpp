#include "foundation/learningmodules/LearningModuleFile.h"
#include "foundation/learningmodules/ControllerExercise.h"
#include "foundation/learningmodules/LabelDraggingExercise.h"
#include "foundation/learningmodules/LearningModule.h"
#include "foundation/learningmodules/MenuExercise.h"
#include "foundation/learningmodules/MeshSelectionExercise.h"
#include "foundation/learningmodules/MultipleChoiceExercise.h"
#include "foundation/learningmodules/PromptExercise.h"
#include "foundation/learningmodules/ToolSelectionExercise.h"
#include "foundation/learningmodules/VoiceExercise.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace
{
// Little-endian pieces of an expected file.
std::string I32(int32_t value)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

std::string Str(const std::string& text)
{
    return I32(int32_t(text.size())) + text;
}

std::string F32(float value)
{
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

LearningModule Decode(const std::string& bytes)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    file.Write(bytes.data(), bytes.size());
    file.Seek(0);
    LearningModule module;
    ReadLearningModule(file, module);
    return module;
}

std::string FailureOf(const std::string& bytes)
{
    try
    {
        Decode(bytes);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "";
}

LearningModule OneExercise(const std::string& name, IExercisePtr exercise)
{
    LearningModule module(name);
    module.AddExercise(LearningModule::ExerciseInfo(std::move(exercise)));
    return module;
}

TEST(LearningModuleFile, EmptyModuleAndThePromptExampleAreByteExact)
{
    EXPECT_EQ(EncodeLearningModule(LearningModule()), I32(1) + I32(0) + I32(0));
    const std::string abc =
        I32(1) + Str("abc") + I32(1) + I32(1) + I32(3) + I32(1) + Str("p") + Str("") + I32(1);
    EXPECT_EQ(EncodeLearningModule(
                  OneExercise("abc", std::make_shared<PromptExercise>(nullptr, "p", "", 1))),
              abc);
    const LearningModule back = Decode(abc);
    EXPECT_EQ(back.GetName(), "abc");
    ASSERT_EQ(back.GetExercises().size(), 1u);
    EXPECT_EQ(back.GetExercises()[0].type, IExercise::Prompt);
    EXPECT_EQ(back.GetExercises()[0].exercise->GetPrompt(), "p");
    EXPECT_EQ(back.GetExercises()[0].exercise->GetPossiblePoints(), 1);
}

TEST(LearningModuleFile, BodiesHoldTheirKindsFieldsInFileOrder)
{
    using Button = Qe::VR::IController::Button;
    ControllerExercise::ButtonEvent event(Button(4));
    event.isTouched = true;
    const std::string head = I32(1) + Str("m") + I32(1) + I32(1);
    const struct
    {
        IExercisePtr exercise;
        std::string body;
    } cases[] = {
        {std::make_shared<ControllerExercise>(nullptr, "p", "e", 7,
                                              std::vector<ControllerExercise::ButtonEvent>{event}),
         I32(2) + I32(1) + Str("p") + I32(7) + Str("e") + I32(1) + I32(1) + I32(4) +
             std::string(1, '\1')},
        {std::make_shared<ToolSelectionExercise>(nullptr, "p", "e", 7, "A", "B"),
         I32(5) + I32(1) + Str("p") + Str("A") + Str("B")},
        {std::make_shared<MenuExercise>(
             nullptr, "p", "e", 7, std::vector<MenuExercise::MenuEvent>{{"a", "b", "c", "d", "f"}}),
         I32(0) + I32(1) + Str("p") + Str("e") + I32(7) + I32(1) + Str("a") + Str("b") + Str("c") +
             Str("d") + Str("f")},
        {std::make_shared<MultipleChoiceExercise>(nullptr, "p", "e", 7,
                                                  std::vector<std::string>{"x", "y"}, "y"),
         I32(1) + I32(2) + Str("p") + Str("e") + I32(2) + Str("x") + Str("y") + I32(7) + Str("y")},
        {std::make_shared<MeshSelectionExercise>(nullptr, "p", "e", 7, "M", "P"),
         I32(4) + I32(2) + Str("p") + Str("e") + I32(7) + Str("M") + Str("P")},
        {std::make_shared<LabelDraggingExercise>(
             nullptr, "p", "e", 7, "P", std::vector<std::string>{"L"},
             std::vector<glm::vec3>{{1, 2, 3}}, std::vector<float>{0.5f}),
         I32(6) + I32(2) + Str("p") + Str("e") + I32(7) + I32(1) + Str("L") + I32(1) + F32(1) +
             F32(2) + F32(3) + I32(1) + F32(0.5f) + Str("P")},
        {std::make_shared<VoiceExercise>(nullptr, "p", "e", 7),
         I32(7) + I32(1) + Str("p") + Str("e") + I32(7)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.exercise->GetExerciseType());
        const std::string bytes = EncodeLearningModule(OneExercise("m", c.exercise));
        EXPECT_EQ(bytes, head + c.body);
        const LearningModule back = Decode(bytes);
        EXPECT_EQ(EncodeLearningModule(back), bytes);
        EXPECT_EQ(back.GetExercises()[0].exercise->GetAsJson(), c.exercise->GetAsJson());
    }
}

TEST(LearningModuleFile, OldVersionsLeaveTheirConditionalFieldsOut)
{
    // A multiple-choice body of version 1 has no points: it reads as 1 and writes none.
    const std::string choice = I32(1) + Str("") + I32(1) + I32(1) + I32(1) + I32(1) + Str("q") +
                               Str("") + I32(1) + Str("a") + Str("a");
    const LearningModule module = Decode(choice);
    EXPECT_EQ(module.GetExercises()[0].exercise->GetPossiblePoints(), 1);
    EXPECT_EQ(EncodeLearningModule(module), choice);
    // Selections of version 1 have no project name.
    const std::string mesh = I32(1) + Str("") + I32(1) + I32(1) + I32(4) + I32(1) + Str("q") +
                             Str("") + I32(3) + Str("M");
    const LearningModule meshModule = Decode(mesh);
    EXPECT_EQ(meshModule.GetExercises()[0].exercise->GetProjectName(), "");
    EXPECT_EQ(EncodeLearningModule(meshModule), mesh);
    // Tool selection keeps the constructor's explanation and points.
    const std::string tools =
        I32(1) + Str("") + I32(1) + I32(1) + I32(5) + I32(1) + Str("q") + Str("A") + Str("");
    const IExercisePtr tool = Decode(tools).GetExercises()[0].exercise;
    EXPECT_EQ(tool->GetExplanation(), "");
    EXPECT_EQ(tool->GetPossiblePoints(), 0);
}

TEST(LearningModuleFile, DamagedFilesFailWithAReasonAtEveryCut)
{
    const std::string head = I32(1) + Str("m");
    const struct
    {
        std::string bytes;
        const char* reason;
    } cases[] = {
        {head + I32(-1), "negative count of exercises"},
        {head + I32(std::numeric_limits<int32_t>::max()), "more exercises than the file holds"},
        {head + I32(1) + I32(1) + I32(8) + std::string(20, '\0'), "invalid exercise type 8"},
        {head + I32(1) + I32(1) + I32(2048) + std::string(20, '\0'), "invalid exercise type 2048"},
        {head + I32(1) + I32(1) + I32(0) + I32(1) + Str("") + Str("") + I32(0) + I32(1 << 30),
         "more menu events"},
        {head + I32(1) + I32(1) + I32(6) + I32(2) + Str("") + Str("") + I32(0) + I32(-1),
         "negative count of label texts"},
    };
    for (const auto& c : cases)
        EXPECT_NE(FailureOf(c.bytes).find(c.reason), std::string::npos) << FailureOf(c.bytes);

    LearningModule full("full");
    full.AddExercise(LearningModule::ExerciseInfo(std::make_shared<LabelDraggingExercise>(
        "p", "P", std::vector<std::string>{"a"}, std::vector<glm::vec3>{{1, 2, 3}},
        std::vector<float>{1})));
    full.AddExercise(LearningModule::ExerciseInfo(std::make_shared<ControllerExercise>()));
    const std::string bytes = EncodeLearningModule(full);
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(FailureOf(bytes.substr(0, cut)).empty()) << cut;
}

TEST(LearningModuleFile, TheWriterRefusesARecordWithoutAnExerciseOrOfAnotherType)
{
    LearningModule empty("m");
    empty.AddExercise(LearningModule::ExerciseInfo());
    EXPECT_THROW(EncodeLearningModule(empty), std::runtime_error);
    LearningModule mismatched("m");
    LearningModule::ExerciseInfo info(std::make_shared<PromptExercise>("p"));
    info.type = IExercise::Menu;
    mismatched.AddExercise(info);
    EXPECT_THROW(EncodeLearningModule(mismatched), std::runtime_error);
}

TEST(LearningModuleFile, ModuleListsAndTheModulesQueries)
{
    LearningModule module("m");
    module.AddExercise(
        LearningModule::ExerciseInfo(std::make_shared<MeshSelectionExercise>("p", "x", "b")));
    module.AddExercise(LearningModule::ExerciseInfo(std::make_shared<LabelDraggingExercise>(
        "p", "a", std::vector<std::string>{}, std::vector<glm::vec3>{}, std::vector<float>{})));
    module.AddExercise(
        LearningModule::ExerciseInfo(std::make_shared<MeshSelectionExercise>("p", "x", "b")));
    module.AddExercise(LearningModule::ExerciseInfo(
        std::make_shared<MultipleChoiceExercise>("q", std::vector<std::string>{"a"}, "a", 1)));
    EXPECT_EQ(module.GetProjectNames(), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(module.GetMultipleChoiceExercises().size(), 1u);
    EXPECT_EQ(module.GetMultipleChoiceExercises()[0]->GetAnswer(), "a");
    EXPECT_TRUE(LearningModule("n").GetMultipleChoiceExercises().empty());

    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    const std::vector<LearningModule> modules = {module, LearningModule()};
    QeSerialisation::Serialiser out(file, true);
    QeSerialisation::WriteLearningModuleList(out, modules);
    file.Seek(0);
    std::vector<LearningModule> back;
    QeSerialisation::Serialiser in(file, false);
    QeSerialisation::ReadLearningModuleList(in, back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(EncodeLearningModule(back[0]), EncodeLearningModule(module));
    EXPECT_EQ(back[1].GetName(), "");
}
} // namespace
