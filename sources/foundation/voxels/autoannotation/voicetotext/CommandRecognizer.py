"""Speech to text where the `whisper` package is missing: the three calls of whisper the
speech runner makes (load_model, load_audio, and the model's transcribe), answered by
pocketsphinx. Spoken commands are decoded against a grammar of the command phrases, so
that talk outside them gives the empty text rather than the nearest command; every other
transcription (dictation, voice answers, subtitles) goes through the general US-English
language model with its pronouncing dictionary. Quiet audio and steady noise give the
empty text in both."""
import json
import math
import os
import subprocess
import threading
import wave

import numpy

SAMPLE_RATE = 16000

# Each phrase of the voice-command grammar as spoken, and the sentence it stands for
# (numbers as digits): written here at build from the grammar, its one source.
_PHRASES = {}  # generated at build


def command_phrases():
    """Every phrase the recogniser may answer, lower case, as spoken."""
    return sorted(_PHRASES)


def _decode_with_ffmpeg(file, sr):
    """Any audio file ffmpeg reads (the narrations' MP3 tracks), as mono 16-bit samples
    at `sr`. The "file:" protocol keeps a name from being read as another protocol."""
    command = ["ffmpeg", "-nostdin", "-loglevel", "error", "-i", "file:" + os.path.abspath(file),
               "-f", "s16le", "-ac", "1", "-ar", str(sr), "-"]
    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=False)
    if done.returncode != 0:
        raise ValueError("ffmpeg cannot read %s: %s" % (file, done.stderr.decode(errors="replace").strip()))
    return numpy.frombuffer(done.stdout, "<i2").astype(numpy.float32) / 32768.0


def load_audio(file, sr=SAMPLE_RATE):
    """An audio file as mono float samples in [-1, 1) at `sr` samples per second: a
    RIFF/WAVE file of 8, 16 or 32-bit PCM directly, any other through ffmpeg."""
    try:
        with wave.open(file, "rb") as w:
            channels, rate, width = w.getnchannels(), w.getframerate(), w.getsampwidth()
            raw = w.readframes(w.getnframes())
    except (wave.Error, EOFError):
        return _decode_with_ffmpeg(file, sr)
    if width == 1:
        samples = (numpy.frombuffer(raw, numpy.uint8).astype(numpy.float32) - 128.0) / 128.0
    elif width == 2:
        samples = numpy.frombuffer(raw, "<i2").astype(numpy.float32) / 32768.0
    elif width == 4:
        samples = numpy.frombuffer(raw, "<i4").astype(numpy.float32) / 2147483648.0
    else:
        raise ValueError("unsupported sample width %d in %s" % (width, file))
    if channels > 1:
        samples = samples[: len(samples) // channels * channels].reshape(-1, channels).mean(axis=1)
    if rate != sr and len(samples):
        from scipy.signal import resample_poly

        g = math.gcd(rate, sr)
        samples = resample_poly(samples, sr // g, rate // g).astype(numpy.float32)
    return samples


def _levels(samples):
    """The root mean square level of each 20 ms frame."""
    frame = SAMPLE_RATE // 50
    count = len(samples) // frame
    if count == 0:
        return numpy.zeros(0, numpy.float32)
    return numpy.sqrt(numpy.mean(samples[: count * frame].reshape(count, frame) ** 2, axis=1))


def _words(decoder, offset):
    """The words of the decoder's last utterance as (word, start, end) in seconds from
    the audio's start, without silences, fillers and the marks of alternative
    pronunciations ("read(2)")."""
    words = []
    for segment in decoder.seg():
        word = segment.word
        if word.startswith("<") or word.startswith("[") or word.startswith("++"):
            continue
        if word.endswith(")") and "(" in word:
            word = word[: word.index("(")]
        words.append((word, offset + segment.start_frame / 100.0, offset + (segment.end_frame + 1) / 100.0))
    return words


class SpeechModel:
    """One pocketsphinx decoder with two searches: the command grammar and the general
    language model. A lock keeps one utterance at a time in the decoder, whichever
    thread asks."""

    # Below this level (root mean square of the samples) nobody spoke.
    QUIET = 0.005
    # A frame is voiced at this share of the loudest frame's level.
    VOICED = 0.1
    # Pauses shorter than this (20 ms frames) stay inside one stretch of speech.
    PAUSE_FRAMES = 25
    # Speech rises and falls from syllable to syllable; a stretch whose loud frames are
    # less than this many times its quiet ones is steady noise, not speech.
    MIN_CONTRAST = 3.0
    # A word that takes longer than this many 10 ms frames per phone absorbed other
    # speech: the utterance was not the phrase the grammar forced it into.
    MAX_FRAMES_PER_PHONE = 13
    # The general model mishears speech between stretches of exact digital silence (a
    # synthesised or edited file); a microphone's faint hiss restores what it expects.
    DITHER = 0.0005
    # Words of the phrases that the dictionary lacks.
    _EXTRA_WORDS = {"voxel": "V AA K S AH L", "voxels": "V AA K S AH L Z"}

    def __init__(self):
        import pocketsphinx

        models = pocketsphinx.get_model_path()
        config = pocketsphinx.Decoder.default_config()
        config.set_string("-hmm", os.path.join(models, "en-us"))
        config.set_string("-dict", os.path.join(models, "cmudict-en-us.dict"))
        config.set_string("-logfn", os.devnull)
        # Each request is a whole recording: its cepstral mean is taken over all of it
        # rather than carried over from the previous one.
        config.set_string("-cmn", "batch")
        # Fillers between words let the search skip what it cannot place, which maps
        # stray speech onto commands.
        config.set_boolean("-fsgusefiller", False)
        self._decoder = pocketsphinx.Decoder(config)
        self._lock = threading.Lock()
        for word, phones in self._EXTRA_WORDS.items():
            if self._decoder.lookup_word(word) is None:
                self._decoder.add_word(word, phones, True)
        self.phrases = command_phrases()
        grammar = "#JSGF V1.0;\ngrammar commands;\npublic <command> = %s ;\n" % " | ".join(
            "( %s )" % p for p in self.phrases)
        self._decoder.set_jsgf_string("commands", grammar)
        self._decoder.set_lm_file("general", os.path.join(models, "en-us.lm.bin"))

    def transcribe(self, audio, commands=False, **options):
        """whisper's result for the samples: "text", and "segments" of the stretches of
        speech, each with its "start", "end", "text" and "words" (each "word" with its
        "start" and "end"), times in seconds. With `commands` the text is one of the
        command phrases or empty, and there are no segments."""
        samples = numpy.asarray(audio, numpy.float32)
        with self._lock:
            if commands:
                return {"text": self._command(self._trim(samples)), "segments": [], "language": "en"}
            segments = []
            for first, last in self._stretches(samples):
                words = self._general(samples[first:last], first / SAMPLE_RATE)
                if words:
                    segments.append({"id": len(segments), "start": words[0][1], "end": words[-1][2],
                                     "text": " ".join(w for w, _, _ in words),
                                     "words": [{"word": w, "start": s, "end": e} for w, s, e in words]})
        return {"text": " ".join(s["text"] for s in segments), "segments": segments, "language": "en"}

    @classmethod
    def _trim(cls, samples):
        """The samples without the quiet at both ends (frames under a tenth of the
        loudest frame's level); empty when all of it is quiet."""
        stretches = cls._stretches(samples, len(samples))
        if not stretches:
            return samples[:0]
        return samples[stretches[0][0]:stretches[-1][1]]

    @classmethod
    def _stretches(cls, samples, pause=None):
        """(first, last) sample ranges of speech: voiced frames joined across pauses
        shorter than PAUSE_FRAMES (`pause` samples when given), with a little of the
        quiet around them; steady noise is left out."""
        frame = SAMPLE_RATE // 50
        levels = _levels(samples)
        if len(levels) == 0 or float(levels.max()) < cls.QUIET:
            return []
        loudest = float(levels.max())
        voiced = numpy.nonzero(levels >= loudest * cls.VOICED)[0]
        gap = cls.PAUSE_FRAMES if pause is None else pause // frame + 1
        runs = []
        for index in voiced:
            if runs and index - runs[-1][1] <= gap:
                runs[-1][1] = int(index)
            else:
                runs.append([int(index), int(index)])
        stretches = []
        for first, last in runs:
            first, last = max(first - 2, 0), min(last + 3, len(levels))
            quiet = float(numpy.percentile(levels[max(first - 10, 0):min(last + 10, len(levels))], 10))
            if float(levels[first:last].max()) < cls.MIN_CONTRAST * max(quiet, 1e-6):
                continue
            stretches.append((first * frame, last * frame))
        return stretches

    def _utterance(self, search, samples):
        pcm = (numpy.clip(samples, -1.0, 0.99997) * 32768.0).astype("<i2").tobytes()
        d = self._decoder
        d.set_search(search)
        d.start_utt()
        d.process_raw(pcm, False, True)
        d.end_utt()
        return d.hyp()

    def _general(self, samples, offset):
        hiss = numpy.random.default_rng(len(samples)).normal(0.0, self.DITHER, len(samples))
        if self._utterance("general", samples + hiss.astype(numpy.float32)) is None:
            return []
        return _words(self._decoder, offset)

    def _command(self, samples):
        if len(samples) == 0:
            return ""
        hypothesis = self._utterance("commands", samples)
        d = self._decoder
        if hypothesis is None or hypothesis.hypstr not in _PHRASES:
            return ""
        for segment in d.seg():
            pronunciation = d.lookup_word(segment.word)
            phones = len(pronunciation.split()) if pronunciation else 0
            frames = segment.end_frame - segment.start_frame + 1
            if phones and frames > self.MAX_FRAMES_PER_PHONE * phones:
                return ""
        return _PHRASES[hypothesis.hypstr]


_model = None
_model_lock = threading.Lock()


def load_model(name, device=None, download_root=None, in_memory=False):
    """The one speech model of the process, whatever whisper model was named: no files
    are fetched."""
    global _model
    with _model_lock:
        if _model is None:
            _model = SpeechModel()
        return _model


def transcribe_file(input_path, output_path, model="base.en"):
    """Subtitles of a whole audio file: a JSON object of the stretches of speech in
    order, members "0", "1", ..., each with "text", "start", "end" and its "words".
    Silence gives the empty object. The file appears whole or not at all."""
    result = load_model(model).transcribe(load_audio(input_path))
    subtitles = {str(n): {"text": s["text"], "start": s["start"], "end": s["end"], "words": s["words"]}
                 for n, s in enumerate(result["segments"])}
    partial = output_path + ".partial"
    with open(partial, "w", encoding="utf-8") as out:
        json.dump(subtitles, out, indent=3, ensure_ascii=False)
    os.replace(partial, output_path)
    return True
