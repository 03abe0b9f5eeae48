// The learning libraries from the C# host, in a home folder of their own: a narration the
// narration library writes and a second library lists, a presentation the presentation
// library writes and lists, a picture the supplemental library takes in by its format, and
// quiz questions the question library keeps that the exercise library takes over once, as
// multiple-choice exercises with their answer.
using System;
using System.IO;
using System.Linq;

static class LearningLibrariesHost
{
    // One white pixel.
    const string OnePixelPng =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4//8/AAX+Av4N70a4AAAAAElFTkSuQmCC";

    public static void Check(string folder, Action<bool, string> check)
    {
        string home = Path.Combine(folder, "learning-home");
        Directory.CreateDirectory(home);
        string previousHome = Environment.GetEnvironmentVariable("HOME");
        string previousData = Environment.GetEnvironmentVariable("XDG_DATA_HOME");
        Environment.SetEnvironmentVariable("HOME", home);
        Environment.SetEnvironmentVariable("XDG_DATA_HOME", null);
        string root = Path.Combine(home, ".local/share/Veltrin");
        try
        {
            var narrations = new NarrationLibrary();
            narrations.ReloadLibrary();
            var narration = new NarrationFile();
            narration.SetFormatVersion(5);
            string tour = narrations.CreateNarrationFile(narration, "Tour");
            string second = narrations.CreateNarrationFile(narration, "Tour");
            var listed = new NarrationLibrary();
            listed.ReloadLibrary();
            check(tour == "narration/Tour.ven" && second != tour && File.Exists(Path.Combine(root, tour)),
                  "narrations are written under new names: " + tour + ", " + second);
            check(listed.HasFile("Tour.ven") && !listed.HasFile("Tour") && listed.GetFileNames().Count == 2,
                  "a second library lists the narrations: " + string.Join(",", listed.GetFileNames()));
            check(NarrationLibrary.GetNarrationFormatVersion(tour) == 5 &&
                      NarrationLibrary.GetNarrationFormatVersion("../" + tour) == 0,
                  "the written narration is of format 5, and none outside the library: " +
                      NarrationLibrary.GetNarrationFormatVersion(tour));
            check(listed.RemoveFile(second) && !File.Exists(Path.Combine(root, second)) &&
                      !listed.RemoveFile(second),
                  "a narration is removed once");

            var presentations = new PresentationLibrary();
            presentations.ReloadLibrary();
            string talk = presentations.CreatePresentationFile(
                "Talk", "Me", "About", 0, new NarrationProjectList(), new SupplementaryFileList(),
                new PresentationOrderList(), new PresentationNarrationList(), new LearningModuleList());
            var again = new PresentationLibrary();
            again.ReloadLibrary();
            check(talk == "presentation/Talk.vep" && again.HasFile("Talk.vep") &&
                      again.GetEntries().Select(e => e.fileName).SequenceEqual(new[] { "Talk.vep" }) &&
                      again.GetPresentationFile("Talk").header.title == "Talk",
                  "a presentation written by the library is listed by a second one");
            check(PresentationLibrary.GetFileFormat("a.PDF") == PresentationFile.SupplementaryFileFormat.PDF &&
                      PresentationLibrary.GetFileFormat("a.jpeg") ==
                          PresentationFile.SupplementaryFileFormat.Unknown,
                  "supplementary formats by extension");

            string picture = Path.Combine(folder, "slide.png");
            File.WriteAllBytes(picture, Convert.FromBase64String(OnePixelPng));
            var supplemental = new SupplementalLibrary();
            supplemental.ReloadLibrary();
            check(supplemental.AddFile(picture, "") && supplemental.HasFile("slide.png") &&
                      File.Exists(Path.Combine(root, "supplemental", "slide.png")) &&
                      supplemental.GetFilesOfFormat(SupplementalLibrary.SupplementalFileFormat.Image).Count == 1 &&
                      SupplementalLibrary.GetFileFormat("a.vex") == SupplementalLibrary.SupplementalFileFormat.Card,
                  "a picture is taken into the supplemental library");

            var questions = new QuestionLibrary();
            questions.ReloadLibrary();
            questions.AddEntry("Colour", "Which colour?", 0, new StringVector(new[] { "red", "blue" }),
                               new StringVector(new[] { "blue" }));
            var keptQuestions = new QuestionLibrary();
            keptQuestions.ReloadLibrary();
            QuestionLibraryList kept = keptQuestions.GetEntries();
            check(kept.Count == 1 && kept[0].title == "Colour" &&
                      kept[0].possibleAnswers.SequenceEqual(new[] { "red", "blue" }) &&
                      File.Exists(Path.Combine(root, "questionLibrary.json")),
                  "a question is kept in its library's file");

            var exercises = new ExerciseLibrary();
            exercises.ReloadLibrary();
            exercises.ConvertFromQuestionLibrary(kept);
            var taken = new ExerciseLibrary();
            taken.ReloadLibrary();
            ExerciseLibraryList entries = taken.GetEntries();
            check(entries.Count == 1 && taken.HasEntry("Colour") &&
                      entries[0].exercise.GetExerciseType() == IExercise.Types.MultipleChoice &&
                      entries[0].exercise.GetAsJsonText().Contains("\"blue\""),
                  "a question becomes a multiple-choice exercise");
            taken.RemoveEntry("Colour");
            taken.ConvertFromQuestionLibrary(kept);
            var after = new ExerciseLibrary();
            after.ReloadLibrary();
            check(!after.HasEntry("Colour") && after.GetEntries().Count == 0,
                  "a question taken over once stays gone once removed");
        }
        finally
        {
            Environment.SetEnvironmentVariable("HOME", previousHome);
            Environment.SetEnvironmentVariable("XDG_DATA_HOME", previousData);
        }
    }
}
