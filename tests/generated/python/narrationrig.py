"""What the narration tests share: the fields of a stored narration read with struct, the
codes of its records walked by the engine's own state processors, the process's sound rig
(espeak-ng speaking into ALSA's file plugin as the microphone, OpenAL playing into a wave
file) and outside programs run without the sanitizer's preload."""
import atexit
import math
import os
import shutil
import struct
import subprocess
import tempfile

import numpy

import dorvask
from bindingtest import EngineTest


def head_record_message(position):
    """The narrator's head in slot 0, as every frame a recording draws writes it: level,
    looking along +y, at `position`."""
    columns = (1.0, 0.0, 0.0, 0.0), (0.0, 0.0, 1.0, 0.0), (0.0, -1.0, 0.0, 0.0), tuple(position) + (1.0,)
    return struct.pack("<ii16f", 204, 0, *[v for column in columns for v in column])


class NarrationFields:
    """The fields of a ".ven" file of version 5, read with struct."""

    def __init__(self, data):
        self.data, self.at = data, 0
        self.version, self.build = self.take("<HI")
        self.projects = self.strings()
        self.supplemental = self.strings()
        (self.duration,) = self.take("<i")
        self.recording = self.blob()
        self.preview = self.blob()
        self.audio = self.blob()

    def take(self, fmt):
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += struct.calcsize(fmt)
        return values

    def strings(self):
        (count,) = self.take("<i")
        out = []
        for _ in range(count):
            (n,) = self.take("<i")
            out.append(self.data[self.at:self.at + n].decode())
            self.at += n
        return out

    def blob(self):
        (n,) = self.take("<Q")
        value = self.data[self.at:self.at + n]
        self.at += n
        return value


def tool(arguments, **options):
    """Runs an outside program without the sanitizer's preload of this process."""
    env = {k: v for k, v in os.environ.items() if k not in ("LD_PRELOAD", "ASAN_OPTIONS")}
    return subprocess.run(arguments, env=env, check=True, **options)


# OpenAL reads its configuration once per process: one wave file for every case.
SPEAKERS = tempfile.mkdtemp(prefix="veltrin-speakers-")
atexit.register(shutil.rmtree, SPEAKERS, True)


def sound_rig():
    """The process's sound (OpenAL and ALSA read their configuration once): OpenAL plays
    into a wave file and captures through ALSA, whose default capture device is the file
    plugin reading espeak-ng's speech at 12 kHz. Returns the two configuration paths and
    the speech."""
    conf = os.path.join(SPEAKERS, "alsoft.conf")
    alsa = os.path.join(SPEAKERS, "asound.conf")
    speech = os.path.join(SPEAKERS, "speech.raw")
    if not os.path.exists(alsa):
        spoken = os.path.join(SPEAKERS, "spoken.wav")
        tool(["espeak-ng", "-w", spoken, "the cells divide along the spindle"])
        # ALSA's null slave gives the file plugin no clock: the engine takes four blocks a
        # frame however fast it runs, so the speech must outlast any run.
        tool(["sox", spoken, "-r", "12000", "-b", "16", "-c", "1", "-e", "signed", "-t", "raw",
              speech, "repeat", "700", "trim", "0", "1800"], stderr=subprocess.DEVNULL)
        with open(conf, "w") as f:
            f.write("[general]\ndrivers = wave,alsa\nhrtf = false\n[wave]\nfile = %s\n"
                    % os.path.join(SPEAKERS, "speakers.wav"))
        with open(alsa, "w") as f:
            f.write('pcm.!default { type asym playback.pcm "rignull" capture.pcm "rigfile" }\n'
                    'pcm.rignull { type null }\n'
                    'pcm.rigfile { type file slave.pcm "rignull" file "/dev/null" infile "%s" '
                    'format "raw" }\n' % speech)
    return conf, "/usr/share/alsa/alsa.conf:" + alsa, speech


def rms(samples):
    samples = numpy.asarray(samples, numpy.float64)
    return math.sqrt(float((samples * samples).mean())) if samples.size else 0.0


# The offset of the users' voice levels in the world state's field block.
AUDIO_MEANS = 7850


def recorded_codes(recording, scratch=None):
    """The codes of the state messages of every record, in order, walked by the engine's
    own processors on a scratch state (a fresh one unless given)."""
    register = dorvask.StateProcessorRegister
    if scratch is None:
        scratch = dorvask.WorldState()
        scratch.Reset()
    codes, at = [], 0
    while at + 12 <= len(recording):
        _, size = struct.unpack_from("<di", recording, at)
        body = recording[at + 12:at + 12 + size]
        at += 12 + size
        stream = register.MessageStream(body)
        offset = 0
        while offset + 4 <= len(body):
            codes.append(struct.unpack_from("<i", body, offset)[0])
            status = register.ProcessState(scratch, stream, False)
            if not status.IsOk() and status.Code() != register.k_valueDropped:
                return codes
            offset = stream.Tell()
    return codes


class SoundRigEngineTest(EngineTest):
    """An engine test in the process's sound rig (self.speech: the microphone's speech),
    whose two configuration variables come back when it ends."""

    def setUp(self):
        super().setUp()
        conf, alsa, self.speech = sound_rig()
        self.set_environment(ALSOFT_CONF=conf, ALSA_CONFIG_PATH=alsa)

    def program_data(self, *parts):
        return os.path.join(self.folder, ".local", "share", "Veltrin", *parts)
