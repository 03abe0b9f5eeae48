"""Voice commands and the speech runner from Python: Core's grammar matches a sentence and
carries it out, and Core's speech runner turns a spoken wave file (espeak-ng) into timed
subtitles with the interpreter that runs the host, where the whisper package is missing."""
import json
import os
import shutil
import subprocess
import unittest

import dorvask
from bindingtest import StartedEngineTest


@unittest.skipUnless(os.environ.get("DISPLAY"), "no X display")
class VoiceCommandsTest(StartedEngineTest):
    def test_a_sentence_is_matched_with_its_keywords_and_carried_out(self):
        commands = self.core.GetVoiceCommandManager()
        self.assertEqual(commands.MatchCommand("set the lower threshold to 45"), 5)
        keywords = dict(commands.MatchKeywords("set the lower threshold to 45"))
        self.assertEqual((keywords[7], keywords[10], keywords[5]), ("lower", "threshold", "45"))
        self.assertEqual(commands.MatchCommand("please order a pizza"), 28)
        self.assertEqual(list(dict(commands.MatchKeywords("please order a pizza"))), [0])

        dorvask.ConfigManager.SetBoolVariable("interpolateVoxels", False)
        commands.ProcessText(self.core.GetEventManager(), "turn on voxel interpolation")
        self.assertTrue(dorvask.ConfigManager.GetBoolVariable("interpolateVoxels"))
        commands.ProcessText(self.core.GetEventManager(), "turn off voxel interpolation")
        self.assertFalse(dorvask.ConfigManager.GetBoolVariable("interpolateVoxels"))

    @unittest.skipUnless(shutil.which("espeak-ng"), "no espeak-ng")
    def test_a_wave_file_becomes_timed_subtitles(self):
        runner = self.core.GetWhisperRunner()
        # Outside torch mode nothing is recorded or loaded: a request answers nothing.
        self.assertTrue(runner.IsLoading())
        self.assertEqual(runner.Transcribe("voicePrompt", False), "")

        spoken = os.path.join(self.folder, "spoken.wav")
        # Without the sanitiser a sanitised build preloads, under which espeak-ng hangs.
        plain = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
        subprocess.run(["espeak-ng", "-v", "en-us+klatt4", "-s", "160", "-w", spoken,
                        "i would like a cup of coffee"], check=True, timeout=60, env=plain)
        subtitles = os.path.join(self.folder, "subtitles.json")
        self.assertTrue(runner.TranscribeFile(spoken, subtitles))
        with open(subtitles, encoding="utf-8") as f:
            lines = json.load(f)
        self.assertEqual(list(lines), ["0"])
        self.assertEqual(lines["0"]["text"], "i would like a cup of coffee")
        words = lines["0"]["words"]
        self.assertEqual([w["word"] for w in words], "i would like a cup of coffee".split())
        self.assertTrue(all(0.0 <= w["start"] < w["end"] <= lines["0"]["end"] for w in words))

        # A file that is not audio: false, and no subtitles.
        broken = os.path.join(self.folder, "broken.wav")
        with open(broken, "w") as f:
            f.write("not audio")
        self.assertFalse(runner.TranscribeFile(broken, os.path.join(self.folder, "none.json")))
        self.assertFalse(os.path.exists(os.path.join(self.folder, "none.json")))
        self.assertIn("The transcription of", self.log.text())


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
