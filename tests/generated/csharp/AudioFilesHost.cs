// The audio files and the recorder from the C# host: a recording of the host's samples,
// cut and measured as the narration editor does, and a file that cannot be read.
using System;
using System.IO;

static class AudioFilesHost
{
    public static void Check(string folder, Action<bool, string> check)
    {
        var recorder = new AudioRecorder();
        string note = Path.Combine(folder, "note");
        check(recorder.StartRecording(note, 1) && recorder.GetState() == 1,
              "the recorder starts a WAV recording");
        var samples = new Int16Vector();
        for (int i = 0; i < 12000 * 3; ++i)
            samples.Add((short)(8000 * Math.Sin(2 * Math.PI * 440 * i / 12000.0)));
        recorder.WriteSamples(samples);
        check(recorder.StopRecording() && recorder.GetState() == 0 &&
                  recorder.GetFileName() == note + ".wav" && File.Exists(note + ".wav"),
              "the recording is complete under its name");

        string cut = Path.Combine(folder, "cut.wav");
        check(MP3Utils.TrimAudioFile(note + ".wav", 0.5f, 2.0f, cut),
              "the recording is trimmed");
        FloatIntListPair curve = MP3Utils.GetAudioMagnitudes(cut);
        // 1.5 s at 12 kHz in groups of 300 samples.
        check(curve.second.Count == 60 && curve.first > 1.0f && curve.second[10] > 4000,
              "the waveform of the cut has 60 values");
        check(!MP3Utils.CombineAudioFiles(Path.Combine(folder, "none.wav"), cut,
                                          Path.Combine(folder, "mix.mp3")) &&
                  !File.Exists(Path.Combine(folder, "mix.mp3")),
              "a missing input mixes nothing");
        recorder.SetRecordingsChanged(new BoolPair(true, true));
        check(recorder.GetRecordingsChanged().first && recorder.GetRecordingsChanged().second,
              "the menus' flags are set and read");
        recorder.Dispose();
    }
}
