// Lessons and cards from the C# host: a lesson file the host writes loaded into modules with
// the loader's report, its questions read, answered and scored, the names the runner and the
// recorder make from outside text, and a card's fields set, passed out as JSON text and read
// back.
using System;
using System.IO;

static class CardsHost
{
    public static void Check(string folder, Action<bool, string> check)
    {
        string lesson = Path.Combine(folder, "lesson.xml");
        File.WriteAllText(lesson, "<LearningModule name=\"tour\"><PromptExercise prompt=\"Look\"/>" +
                                      "<ControllerExercise><button value=\"Thumbstick\"/>" +
                                      "</ControllerExercise></LearningModule>");
        var loader = new LearningModuleLoader(null);
        LearningModuleList modules = loader.LoadFromXML(lesson);
        check(modules.Count == 1 && modules[0].GetName() == "tour" &&
                  modules[0].GetExercises().Count == 2,
              "a lesson file loads into its module");
        check(loader.GetErrorMessage() == "  Thumbstick is not a recognized button\n",
              "the loader names the button it does not know");

        string quiz = Path.Combine(folder, "quiz.xml");
        File.WriteAllText(quiz, "<LearningModule name=\"colours\"><PromptExercise prompt=\"Look\"/>" +
                                    "<MultipleChoiceExercise prompt=\"Which colour is the sky?\" " +
                                    "points=\"3\" answer=\"Blue\"><option value=\"Red\"/>" +
                                    "<option value=\"Blue\"/></MultipleChoiceExercise>" +
                                    "</LearningModule>");
        LearningModuleList quizzes = new LearningModuleLoader(null).LoadFromXML(quiz);
        MultipleChoiceExerciseList questions = quizzes.Count == 1
                                                   ? quizzes[0].GetMultipleChoiceExercises()
                                                   : new MultipleChoiceExerciseList();
        check(questions.Count == 1, "the lesson's one question is listed");
        if (questions.Count == 1)
        {
            MultipleChoiceExercise sky = questions[0];
            StringVector options = sky.GetOptions();
            check(sky.GetPrompt() == "Which colour is the sky?" && options.Count == 2 &&
                      options[0] == "Red" && options[1] == "Blue" && sky.GetAnswer() == "Blue",
                  "a loaded question reads its prompt, options and answer");
            sky.Answer("Red");
            IExercise.ExerciseResults wrong = sky.GetResults();
            check(wrong.selectedAnswer == "Red" && wrong.earnedPoints == 0 && sky.GetIsCompleted(),
                  "a wrong answer completes the question with no points");
            sky.Answer("Blue");
            check(sky.GetResults().selectedAnswer == "Blue" && sky.GetResults().earnedPoints == 3,
                  "the right answer earns the question's points");
        }

        check(LearningModuleState.VoiceAnswerFileName("../M", 1, "D") == "__M_1_D.wav",
              "a voice answer's name stays a plain file name");
        check(LearningModuleRecorderState.StripFileNameCharacters("my: lesson?") == "my lesson",
              "a dictated title loses what a file name cannot hold");

        var card = new CardRecord();
        card.m_title = "Overview";
        card.m_user_position = new vec3(1.0f, 2.0f, 3.0f);
        card.m_currentFrame = 4;
        var back = new CardRecord();
        back.FromJsonText(card.ToJsonText());
        check(back.m_title == "Overview" && back.m_user_position.y == 2.0f &&
                  back.m_currentFrame == 4 && back.m_hasPose,
              "a card comes back from its JSON text");
        check(!back.PoseFromJsonText("{\"title\":1}"), "a document without a pose reads none");
        var cards = new ProjectCards();
        cards["1"] = back;
        check(cards.Count == 1 && cards["1"].m_title == "Overview", "a project's cards by id");
    }
}
