#include "foundation/learningmodules/LearningModuleLoader.h"

#include "datalibraries/indexedlibrary/LibraryTestSupport.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "foundation/learningmodules/ControllerExercise.h"
#include "foundation/learningmodules/LabelDraggingExercise.h"
#include "foundation/learningmodules/MultipleChoiceExercise.h"
#include "foundation/learningmodules/PromptExercise.h"
#include "foundation/learningmodules/ToolSelectionExercise.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace
{
namespace fs = std::filesystem;

struct LoadedLesson
{
    LearningModuleList modules;
    std::string errors;
};

LoadedLesson LoadLesson(const LibraryTest::ScopedHome& home, const std::string& xml)
{
    const fs::path path = home.Path() / "lesson.xml";
    std::ofstream(path, std::ios::binary) << xml;
    LearningModuleLoader loader(nullptr);
    LoadedLesson loaded;
    loaded.modules = loader.LoadFromXML(path.string());
    loaded.errors = loader.GetErrorMessage();
    return loaded;
}

template <typename T> std::shared_ptr<T> Exercise(const LearningModule& module, size_t index)
{
    return std::dynamic_pointer_cast<T>(module.GetExercises().at(index).exercise);
}
} // namespace

TEST(LearningModuleLoaderXml, EveryProblemIsOneLineAndTheRestLoads)
{
    LibraryTest::ScopedHome home;
    struct Case
    {
        const char* xml;
        size_t modules;
        std::string errors;
    };
    const Case cases[] = {
        {"<Lesson/>", 0, "  Lesson is an invalid tag\n"},
        {"<LearningModule name='a'/><LearningModule/>", 2, ""},
        {"<LearningModule>text</LearningModule>", 1, "   is not a recognized exercise type\n"},
        {"<LearningModule><Quiz/><PromptExercise prompt='p'/></LearningModule>", 1,
         "  Quiz is not a recognized exercise type\n"},
        {"<LearningModule><ControllerExercise><button value='Thumbstick'/></ControllerExercise>"
         "</LearningModule>",
         1, "  Thumbstick is not a recognized button\n"},
        {"<LearningModule><ToolSelectionExercise><tool value=''/></ToolSelectionExercise>"
         "</LearningModule>",
         1, "The tool name entered is empty\nNo valid tool found\n"},
        {"<LearningModule><LabelDraggingExercise/></LearningModule>", 1,
         " No valid labels found\n"},
        {"<LearningModule><MultipleChoiceExercise><opt/></MultipleChoiceExercise></LearningModule>",
         1, "  opt is not a recognized MultipleChoiceExercise tag\n"},
    };
    for (const Case& c : cases)
    {
        const LoadedLesson loaded = LoadLesson(home, c.xml);
        EXPECT_EQ(loaded.modules.size(), c.modules) << c.xml;
        EXPECT_EQ(loaded.errors, c.errors) << c.xml;
    }

    const LoadedLesson two = LoadLesson(home, "<LearningModule name='a'/><LearningModule/>");
    EXPECT_EQ(two.modules[0].GetName(), "a");
    EXPECT_EQ(two.modules[1].GetName(), "");
}

TEST(LearningModuleLoaderXml, ExercisesCarryTheirAttributes)
{
    LibraryTest::ScopedHome home;
    const LoadedLesson loaded = LoadLesson(home, R"(<LearningModule name="m">
  <MultipleChoiceExercise prompt="q" answer="b"><option value="a"/><option value="b"/></MultipleChoiceExercise>
  <MultipleChoiceExercise points="0x10"/>
  <MultipleChoiceExercise points="abc"/>
  <ControllerExercise><button value="Thumbstick"/></ControllerExercise>
  <ControllerExercise><button value="Grip" action="untouch"/><button value="Trigger"/></ControllerExercise>
  <ToolSelectionExercise><tool value="a"/><tool value="b"/><tool value="c"/></ToolSelectionExercise>
  <LabelDraggingExercise><label value="x"/><label value="y"/><label value="x"/></LabelDraggingExercise>
  <LabelDraggingExercise projectName="p"><label value="x" y="2" size="0"/><label value="y" size="3"/></LabelDraggingExercise>
  <PromptExercise prompt="end" explanation="e"/>
</LearningModule>)");
    ASSERT_EQ(loaded.modules.size(), 1u);
    const LearningModule& module = loaded.modules[0];
    ASSERT_EQ(module.GetExercises().size(), 8u);
    EXPECT_EQ(loaded.errors, "  Thumbstick is not a recognized button\n"
                             " The label x is already in the list\n");

    auto choice = Exercise<MultipleChoiceExercise>(module, 0);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->GetPossiblePoints(), 1);
    EXPECT_EQ(choice->GetPrompt(), "q");
    EXPECT_EQ(Exercise<MultipleChoiceExercise>(module, 1)->GetPossiblePoints(), 16);
    EXPECT_EQ(Exercise<MultipleChoiceExercise>(module, 2)->GetPossiblePoints(), 0);

    EXPECT_TRUE(Exercise<ControllerExercise>(module, 3)->GetButtonEvents().empty());
    const auto buttons = Exercise<ControllerExercise>(module, 4)->GetButtonEvents();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(int(buttons[0].button), 2);
    EXPECT_FALSE(buttons[0].isTouched);
    EXPECT_EQ(int(buttons[1].button), 4);
    EXPECT_TRUE(buttons[1].isTouched);

    auto tools = Exercise<ToolSelectionExercise>(module, 5);
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->GetTool1(), "a");
    EXPECT_EQ(tools->GetTool2(), "c");

    auto labels = Exercise<LabelDraggingExercise>(module, 6);
    ASSERT_TRUE(labels);
    EXPECT_EQ(labels->GetPossiblePoints(), 2);
    EXPECT_EQ(labels->GetLabelPositionSizes(), (std::vector<float>{1.0f, 3.0f}));
    EXPECT_EQ(labels->GetLabelPositions()[0], glm::vec3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(module.GetExercises()[7].type, IExercise::Prompt);
}

TEST(LearningModuleLoaderXml, MissingAndDamagedFilesReplaceTheMessage)
{
    LibraryTest::ScopedHome home;
    const fs::path path = home.Path() / "lesson.xml";
    std::ofstream(path, std::ios::binary) << "<Other/>";
    LearningModuleLoader loader(nullptr);
    EXPECT_TRUE(loader.LoadFromXML(path.string()).empty());
    EXPECT_EQ(loader.GetErrorMessage(), "  Other is an invalid tag\n");
    {
        VeTest::LogCapture log;
        EXPECT_TRUE(loader.LoadFromXML((home.Path() / "none.xml").string()).empty());
        EXPECT_TRUE(log.Contains("Missing file: "));
    }
    EXPECT_EQ(loader.GetErrorMessage(), "  The file is invalid");
    std::ofstream(path, std::ios::binary) << "<LearningModule><PromptExercise></LearningModule>";
    EXPECT_TRUE(loader.LoadFromXML(path.string()).empty());
    EXPECT_EQ(loader.GetErrorMessage().substr(0, 2), "  ");
    EXPECT_GT(loader.GetErrorMessage().size(), 2u);
}

TEST(LearningModuleLoaderVea, ByPathAndByLibraryName)
{
    LibraryTest::ScopedHome home;
    LearningModule module("abc");
    module.AddExercise(
        LearningModule::ExerciseInfo(std::make_shared<PromptExercise>(nullptr, "p", "e", 2)));
    const fs::path stored = module.WriteFile(std::string("abc"));
    ASSERT_EQ(stored, fs::path("narration/abc.vea"));

    NarrationLibrary library;
    library.ReloadLibrary();
    LearningModuleLoader loader(&library);
    for (const LearningModule& back : {loader.LoadFromVEA("abc.vea"),
                                       loader.LoadFromVEA((home.Root() / stored).string(), false)})
    {
        EXPECT_EQ(EncodeLearningModule(back), EncodeLearningModule(module));
    }
    EXPECT_EQ(loader.GetErrorMessage(), "");

    {
        VeTest::LogCapture log;
        const LearningModule missing = loader.LoadFromVEA("unknown.vea");
        EXPECT_TRUE(log.Contains("Missing file: unknown.vea"));
        EXPECT_EQ(missing.GetName(), "");
        EXPECT_TRUE(missing.GetExercises().empty());
    }
    EXPECT_EQ(loader.GetErrorMessage(), "  The file is invalid");

    // A damaged file gives the default module with the same message.
    const fs::path damaged = home.Path() / "damaged.vea";
    std::ofstream(damaged, std::ios::binary) << std::string("\x01\0\0\0\xff\xff\xff\x7f", 8);
    LearningModuleLoader fresh(nullptr);
    VeTest::LogCapture log;
    EXPECT_EQ(fresh.LoadFromVEA(damaged.string(), false).GetName(), "");
    EXPECT_EQ(fresh.GetErrorMessage(), "  The file is invalid");
    EXPECT_TRUE(fresh.LoadFromVEA("abc.vea").GetExercises().empty());
}
