"""Speech to text for the engine's spoken commands where the `whisper` package is
missing: the three calls of whisper the speech runner makes (load_model, load_audio,
and the model's transcribe), answered by pocketsphinx restricted to a grammar of the
command phrases. Speech outside the phrases, quiet audio and noise give the empty
text rather than the nearest command."""
import math
import os
import wave

import numpy

SAMPLE_RATE = 16000

# Each phrase of the voice-command grammar as spoken, and the sentence it stands for
# (numbers as digits): written here at build from the grammar, its one source.
_PHRASES = {}  # generated at build


def command_phrases():
    """Every phrase the recogniser may answer, lower case, as spoken."""
    return sorted(_PHRASES)


def load_audio(file, sr=SAMPLE_RATE):
    """A RIFF/WAVE file of 8, 16 or 32-bit PCM as mono float samples in [-1, 1) at
    `sr` samples per second."""
    with wave.open(file, "rb") as w:
        channels, rate, width = w.getnchannels(), w.getframerate(), w.getsampwidth()
        raw = w.readframes(w.getnframes())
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


class CommandModel:
    """A pocketsphinx decoder over the command grammar."""

    # Below this level (root mean square of the samples) nobody spoke.
    QUIET = 0.005
    # A word that takes longer than this many 10 ms frames per phone absorbed other
    # speech: the utterance was not the phrase the grammar forced it into.
    MAX_FRAMES_PER_PHONE = 13
    # Words of the phrases that the dictionary lacks.
    _EXTRA_WORDS = {"voxel": "V AA K S AH L", "voxels": "V AA K S AH L Z"}

    def __init__(self):
        import pocketsphinx

        models = pocketsphinx.get_model_path()
        config = pocketsphinx.Decoder.default_config()
        config.set_string("-hmm", os.path.join(models, "en-us"))
        config.set_string("-dict", os.path.join(models, "cmudict-en-us.dict"))
        config.set_string("-logfn", os.devnull)
        # Fillers between words let the search skip what it cannot place, which maps
        # stray speech onto commands.
        config.set_boolean("-fsgusefiller", False)
        self._decoder = pocketsphinx.Decoder(config)
        for word, phones in self._EXTRA_WORDS.items():
            if self._decoder.lookup_word(word) is None:
                self._decoder.add_word(word, phones, True)
        self.phrases = command_phrases()
        grammar = "#JSGF V1.0;\ngrammar commands;\npublic <command> = %s ;\n" % " | ".join(
            "( %s )" % p for p in self.phrases)
        self._decoder.set_jsgf_string("commands", grammar)
        self._decoder.set_search("commands")

    def transcribe(self, audio, **options):
        samples = numpy.asarray(audio, numpy.float32)
        text = self._decode(self._trim(samples))
        return {"text": text, "segments": [], "language": "en"}

    @classmethod
    def _trim(cls, samples):
        """The samples without the quiet at both ends (20 ms frames under a tenth of
        the loudest frame's level); empty when all of it is quiet."""
        frame = SAMPLE_RATE // 50
        count = len(samples) // frame
        if count == 0:
            return samples[:0]
        levels = numpy.sqrt(numpy.mean(samples[: count * frame].reshape(count, frame) ** 2, axis=1))
        loudest = float(levels.max())
        if loudest < cls.QUIET:
            return samples[:0]
        voiced = numpy.nonzero(levels >= loudest * 0.1)[0]
        first, last = max(int(voiced[0]) - 2, 0), min(int(voiced[-1]) + 3, count)
        return samples[first * frame:last * frame]

    def _decode(self, samples):
        if len(samples) == 0:
            return ""
        pcm = (numpy.clip(samples, -1.0, 0.99997) * 32768.0).astype("<i2").tobytes()
        d = self._decoder
        d.start_utt()
        d.process_raw(pcm, False, True)
        d.end_utt()
        hypothesis = d.hyp()
        if hypothesis is None or hypothesis.hypstr not in _PHRASES:
            return ""
        for segment in d.seg():
            pronunciation = d.lookup_word(segment.word)
            phones = len(pronunciation.split()) if pronunciation else 0
            frames = segment.end_frame - segment.start_frame + 1
            if phones and frames > self.MAX_FRAMES_PER_PHONE * phones:
                return ""
        return _PHRASES[hypothesis.hypstr]


def load_model(name, device=None, download_root=None, in_memory=False):
    """The command model, whatever whisper model was named: no files are fetched."""
    return CommandModel()
