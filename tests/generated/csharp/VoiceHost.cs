// Voice commands and the speech runner from the C# host: Core's grammar matches a sentence
// with its keywords, and Core's speech runner turns a spoken wave file (espeak-ng) into
// subtitles through the interpreter the engine starts, where the whisper package is missing.
using System;
using System.Diagnostics;
using System.IO;

static class VoiceHost
{
    public static void CheckCore(Core core, string folder, Action<bool, string> check)
    {
        VoiceCommandManager commands = core.GetVoiceCommandManager();
        IntStringMap keywords = commands.MatchKeywords("set the lower threshold to 45");
        check(commands.MatchCommand("set the lower threshold to 45") == 5 &&
                  keywords[7] == "lower" && keywords[10] == "threshold" && keywords[5] == "45",
              "a sentence is matched with its keywords");
        check(commands.MatchCommand("please order a pizza") == 28,
              "a sentence outside the grammar matches nothing");

        WhisperRunner runner = core.GetWhisperRunner();
        check(runner.IsLoading() && runner.Transcribe("voicePrompt", false) == "",
              "outside torch mode a request answers nothing");
        string spoken = Path.Combine(folder, "spoken.wav");
        var start = new ProcessStartInfo(
            "espeak-ng", "-v en-us+klatt4 -s 160 -w \"" + spoken + "\" \"she has three children\"") {
            UseShellExecute = false };
        // Without the sanitiser a sanitised build preloads, under which espeak-ng hangs.
        start.EnvironmentVariables.Remove("LD_PRELOAD");
        var speak = Process.Start(start);
        if (speak == null || !speak.WaitForExit(60000) || speak.ExitCode != 0)
        {
            check(false, "espeak-ng speaks the wave file");
            return;
        }
        string subtitles = Path.Combine(folder, "subtitles.json");
        check(runner.TranscribeFile(spoken, subtitles) && File.Exists(subtitles) &&
                  File.ReadAllText(subtitles).Contains("\"text\": \"she has three children\""),
              "a wave file becomes subtitles: " +
                  (File.Exists(subtitles) ? File.ReadAllText(subtitles) : "none"));
    }
}
