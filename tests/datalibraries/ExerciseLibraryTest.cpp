#include "datalibraries/ExerciseLibrary.h"
#include "LibraryTestSupport.h"
#include "datalibraries/QuestionLibrary.h"
#include "foundation/learningmodules/MultipleChoiceExercise.h"
#include "foundation/learningmodules/PromptExercise.h"

#include <json/reader.h>

namespace
{
using namespace LibraryTests;

Json::Value ParsedFile(const fs::path& path)
{
    Json::Value value;
    Json::Reader().parse(ReadBytes(path), value);
    return value;
}

using ExerciseLibraryTest = LibraryTest;

TEST_F(ExerciseLibraryTest, SectionsLoadGroupedByTypeAndTitleAndTheFileIsNotRewritten)
{
    const std::string text = R"({
        "Version": "1.0",
        "Prompt": {"b": {"version": 1, "prompt": "pb"}, "Same": {"version": 1, "prompt": "ps"}},
        "Menu": {"Same": {"version": 1, "events": []}},
        "Voice": {"a": {"version": 1, "prompt": "v"}, "broken": {"prompt": "no version"}},
        "Controller": ["not", "an", "object"],
        "Extra": 1
    })";
    WriteBytes(Root() / "exerciseLibrary.json", text);
    ExerciseLibrary library;
    library.ReloadLibrary();
    std::vector<std::string> titles;
    for (const ExerciseLibrary::ExerciseEntry& entry : library.GetEntries())
        titles.push_back(entry.title + "/" + std::to_string(entry.exercise->GetExerciseType()));
    EXPECT_EQ(titles, (std::vector<std::string>{"Same/0", "Same/3", "b/3", "a/7"}));
    EXPECT_EQ(ReadBytes(Root() / "exerciseLibrary.json"), text);
    EXPECT_TRUE(m_log.Contains("broken"));

    // The first of a repeated title is replaced; removing takes both.
    EXPECT_TRUE(library.HasEntry("Same"));
    library.AddEntry("Same", std::make_shared<PromptExercise>("new"));
    EXPECT_EQ(library.GetEntries()[0].exercise->GetExerciseType(), IExercise::Prompt);
    EXPECT_EQ(library.GetEntries()[1].exercise->GetPrompt(), "ps");
    library.RemoveEntry("Same");
    EXPECT_FALSE(library.HasEntry("Same"));
    const Json::Value saved = ParsedFile(Root() / "exerciseLibrary.json");
    EXPECT_EQ(saved.getMemberNames(), (std::vector<std::string>{"Prompt", "Version", "Voice"}));
    EXPECT_EQ(saved["Prompt"]["b"]["prompt"].asString(), "pb");
}

TEST_F(ExerciseLibraryTest, OtherVersionsAndDamagedFilesLoadNothingAndAreKept)
{
    for (const std::string& text :
         {std::string(R"({"Version": "1.1", "Prompt": {}})"), std::string(R"({"Prompt": {}})"),
          std::string("{\"Vers"), std::string("[1]"),
          "{\"Version\": \"1.2\", \"Prompt\": " + std::string(100000, '[')})
    {
        SCOPED_TRACE(text);
        WriteBytes(Root() / "exerciseLibrary.json", text);
        fs::remove(Root() / "exerciseLibrary.json.damaged");
        ExerciseLibrary library;
        library.ReloadLibrary();
        EXPECT_TRUE(library.GetEntries().empty());
        // Questions are not taken over at the start: the file stays as it is.
        library.ConvertFromQuestionLibrary({{0, "q", "?", {"a"}, {"a"}}});
        EXPECT_TRUE(library.GetEntries().empty());
        EXPECT_EQ(ReadBytes(Root() / "exerciseLibrary.json"), text);
        EXPECT_FALSE(fs::exists(Root() / "exerciseLibrary.json.damaged"));
        library.AddEntry("p", std::make_shared<PromptExercise>("x"));
        EXPECT_EQ(ReadBytes(Root() / "exerciseLibrary.json.damaged"), text);
        EXPECT_EQ(ParsedFile(Root() / "exerciseLibrary.json")["Prompt"]["p"]["prompt"].asString(),
                  "x");
    }
}

TEST_F(ExerciseLibraryTest, NoFileStaysNoFileAndAnEmptyLibrarySavesItsVersionOnly)
{
    ExerciseLibrary library;
    library.ReloadLibrary();
    EXPECT_FALSE(fs::exists(Root() / "exerciseLibrary.json"));
    ASSERT_TRUE(library.SaveLibrary());
    EXPECT_EQ(ReadBytes(Root() / "exerciseLibrary.json"), "{\n   \"Version\" : \"1.0\"\n}\n");
    EXPECT_EQ(library.GetExerciseTypeNames().size(), size_t(IExercise::NumberOfExerciseTypes));
    EXPECT_EQ(library.GetExerciseTypeNames()[4], "Surface Selection");
}

TEST_F(ExerciseLibraryTest, QuestionsAreTakenOverOnce)
{
    const std::vector<QuestionLibrary::QuestionEntry> questions = {
        {2, "Q1", "Which?", {"a", "b"}, {"b", "a"}},
        {0, "Q1", "Again", {"x"}, {"x"}},
        {0, "Empty", "None right", {"x"}, {}},
        {0, "Taken", "Exists", {"x"}, {"x"}}};
    {
        ExerciseLibrary library;
        library.AddEntry("Taken", std::make_shared<PromptExercise>("mine"));
        library.ConvertFromQuestionLibrary(questions);
        ASSERT_EQ(library.GetEntries().size(), 3u);
        auto* q1 = dynamic_cast<MultipleChoiceExercise*>(library.GetEntries()[1].exercise.get());
        ASSERT_NE(q1, nullptr);
        EXPECT_EQ(q1->GetPrompt(), "Which?");
        EXPECT_EQ(q1->GetAnswer(), "b");
        EXPECT_EQ(q1->GetOptions(), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(q1->GetPossiblePoints(), 1);
        auto* empty = dynamic_cast<MultipleChoiceExercise*>(library.GetEntries()[2].exercise.get());
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->GetAnswer(), "");
        library.RemoveEntry("Q1");
        library.RemoveEntry("Taken");
    }
    // The next start converts again: the removed ones stay gone.
    ExerciseLibrary restarted;
    restarted.ReloadLibrary();
    const std::string before = ReadBytes(Root() / "exerciseLibrary.json");
    restarted.ConvertFromQuestionLibrary(questions);
    ASSERT_EQ(restarted.GetEntries().size(), 1u);
    EXPECT_EQ(restarted.GetEntries()[0].title, "Empty");
    EXPECT_EQ(ReadBytes(Root() / "exerciseLibrary.json"), before);
}

using QuestionLibraryTest = LibraryTest;

TEST_F(QuestionLibraryTest, EntriesLoadUpdateInPlaceAndSaveInTheirForm)
{
    WriteBytes(Root() / "questionLibrary.json", R"({"Version": "1.0", "Questions": [
        {"Title": "a", "Question": "qa", "QuestionType": 3, "PossibleAnswers": ["x", "y"]},
        {"Title": "b", "Question": {"wrong": 1}, "QuestionType": "2", "CorrectAnswers": ["y", 4]},
        {"Title": "a", "Question": "second"},
        7]})");
    QuestionLibrary library;
    library.ReloadLibrary();
    ASSERT_EQ(library.GetEntries().size(), 3u);
    EXPECT_EQ(library.GetEntries()[0].questionType, 3);
    EXPECT_TRUE(library.GetEntries()[0].correctAnswers.empty());
    EXPECT_EQ(library.GetEntries()[1].question, "");
    EXPECT_EQ(library.GetEntries()[1].questionType, 0);
    EXPECT_EQ(library.GetEntries()[1].correctAnswers, std::vector<std::string>{"y"});

    library.AddEntry("a", "new", 5, {"p"}, {"p"});
    EXPECT_EQ(library.GetEntries()[0].question, "new");
    EXPECT_EQ(library.GetEntries()[2].question, "second");
    library.RemoveEntry("a");
    ASSERT_EQ(library.GetEntries().size(), 1u);
    const Json::Value saved = ParsedFile(Root() / "questionLibrary.json");
    EXPECT_EQ(saved["Questions"][0]["Title"].asString(), "b");
    EXPECT_TRUE(saved["Questions"][0]["PossibleAnswers"].isArray());

    library.RemoveEntry("b");
    EXPECT_EQ(ReadBytes(Root() / "questionLibrary.json"),
              "{\n   \"Questions\" : null,\n   \"Version\" : \"1.0\"\n}\n");
    library.DeleteLibrary();
    EXPECT_FALSE(fs::exists(Root() / "questionLibrary.json"));
    library.ReloadLibrary();
    EXPECT_TRUE(library.GetEntries().empty());
}

TEST_F(QuestionLibraryTest, OtherVersionsAndDamagedFilesLoadNothingAndAreKept)
{
    for (const std::string& text :
         {std::string(R"({"Version": "2.0", "Questions": []})"),
          std::string(R"({"Version": "1.0", "Questions": 5})"), std::string("not json"),
          std::string(3000, '[') + std::string(3000, ']')})
    {
        SCOPED_TRACE(text);
        WriteBytes(Root() / "questionLibrary.json", text);
        fs::remove(Root() / "questionLibrary.json.damaged");
        QuestionLibrary library;
        library.ReloadLibrary();
        EXPECT_TRUE(library.GetEntries().empty());
        EXPECT_EQ(ReadBytes(Root() / "questionLibrary.json"), text);
        library.AddEntry({0, "t", "q", {}, {}});
        EXPECT_EQ(ReadBytes(Root() / "questionLibrary.json.damaged"), text);
    }
}
} // namespace
