"""Pictures and voices of a session between processes: one server and two or three
participants, each a Python process of its own with a client from the bindings, inside a
private user and network namespace (`unshare -rn`), every process under `timeout` and
ended by its id. A relay written here stands in the stream between the server and some
participants (nft sends their stream connections to it): it cuts what the server sends at
random offsets, inside the 8-byte lengths too, and can put frames of its own on the
stream. The voice samples are unscrambled here from the scrambler's definition (xxHash64
seeds and xorshift128+), not by the engine."""
import ctypes
import ctypes.util
import hashlib
import json
import os
import random
import shutil
import struct
import subprocess
import sys

import numpy

from bindingtest import CHILD_END_PROCESS, BindingTest

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.abspath(os.path.join(HERE, "..", "..", "..", "data"))

CODE = "k7x2p9"
STREAM_BASE = 27028  # the stream of slot s is served on STREAM_BASE + s
RELAY_BASE = 41000   # the relay's own port for slot s: RELAY_BASE + s
MEANS = 7850         # field block offset of the per-slot voice loudness (i32)
SHADER_VARIANT = 6440

# One participant. It runs the Python it is sent (one JSON string a line on stdin), with
# `result` as its answer (one "MEDIA " line on stdout), and drives its client between
# requests.
PARTICIPANT = r"""
import hashlib, json, select, struct, sys, time
import dorvask

class Sink(dorvask.LogSink):
    def __init__(self):
        super().__init__()
        self.texts = []
    def Write(self, text):
        self.texts.append(text)
        sys.stderr.write(text)

sink = Sink()
dorvask.InstallLogSink(sink)
dorvask.SetSettingsFolder(sys.argv[1])
dorvask.FileSystem.AddResourcesSearchPath(sys.argv[2])
dorvask.ConfigManager.Init()
dorvask.ConfigManager.LoadConfig()
world = dorvask.WorldState()
world.Reset()
client = dorvask.MultiplayerClient(world)

def frames(done=lambda: False, seconds=10.0):
    end = time.time() + seconds
    while time.time() < end:
        client.Update(0.02)
        if done():
            return True
        time.sleep(0.005)
    return False

def join():
    client.Init()
    server = dorvask.ServerInfo()
    server.address = 0x7F000001
    server.name = "room"
    client.Connect(server, CODE)
    client.SetIsMuted(False)
    frames(lambda: client.GetUserId() >= 1)
    return client.GetUserId()

def picture():
    data = world.GetSupplementalImageBytes()
    return {"name": world.m_supplementalImageName, "size": len(data),
            "sha": hashlib.sha256(data).hexdigest()}

def field(form, offset):
    return struct.unpack_from(form, world.GetFieldBytes(), offset)[0]

def voice(slot):
    frame = world.GetAudioFrameBytes(slot)
    return {"samples": frame[:2708].hex(), "time": struct.unpack_from("<d", frame, 2712)[0],
            "mean": field("<i", MEANS + 4 * slot)}

def refusals():
    return [t for t in sink.texts if "Stream frame" in t]

scope = dict(globals())
while True:
    if not select.select([sys.stdin], [], [], 0.01)[0]:
        client.Update(0.02)
        continue
    line = sys.stdin.readline()
    if not line:
        break
    scope["result"] = None
    exec(json.loads(line), scope)
    print("MEDIA " + json.dumps(scope["result"]), flush=True)
client.Disconnect()
dorvask.InstallLogSink(None)
""".replace("CODE", repr(CODE)).replace("MEANS", str(MEANS))

# The stream relay: for each [own port, upstream port, mode] it takes one connection,
# connects upstream (from a port nft leaves alone) and carries both directions. Mode
# "cut": the server's bytes go on in pieces with a pause between them, cut inside every
# frame's length and at random offsets; "pass": as read. Requests on stdin, one JSON
# object a line: {"inject": port, "bytes": hex} puts the bytes on that stream in one send
# between the server's frames; {"report": true} answers with the frame lengths seen from
# the server, the cuts made inside lengths and the streams the participants closed.
RELAY = r"""
import json, random, socket, struct, sys, threading, time
routes = json.loads(sys.argv[1])
random.seed(int(sys.argv[2]))

class Route:
    def __init__(self, port, upstream, mode):
        self.port, self.upstream, self.mode = port, upstream, mode
        self.lock = threading.Lock()
        self.down = None
        self.left = 0        # bytes of the current frame still to come
        self.head = b""      # the part of a length read so far
        self.lengths = []
        self.inside = 0      # cuts made inside a length
        self.closed = False
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(1)
        threading.Thread(target=self.serve, daemon=True).start()

    def starts(self, data):
        # Offsets in data where a frame of the server begins.
        found, i = [], 0
        while i < len(data):
            if self.left:
                step = min(self.left, len(data) - i)
                self.left -= step
                i += step
                continue
            if not self.head:
                found.append(i)
            take = min(8 - len(self.head), len(data) - i)
            self.head += data[i:i + take]
            i += take
            if len(self.head) == 8:
                length = struct.unpack("<Q", self.head)[0]
                self.head = b""
                if length:
                    self.lengths.append(length)
                self.left = length - 8 if length > 8 else 0
        return found

    def serve(self):
        self.down, _ = self.listener.accept()
        self.down.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        up = socket.create_connection(("127.0.0.1", self.upstream))
        threading.Thread(target=self.toward_server, args=(up,), daemon=True).start()
        while True:
            data = up.recv(1 << 16)
            if not data:
                return
            with self.lock:
                starts, cuts = self.starts(data), set()
                if self.mode == "cut":
                    cuts = {start + random.randint(1, 7) for start in starts}
                    cuts.update(random.randrange(1, len(data)) for _ in range(3) if len(data) > 1)
                    self.inside += sum(1 for c in cuts if any(0 < c - s < 8 for s in starts))
                edges = [0] + sorted(c for c in cuts if 0 < c < len(data)) + [len(data)]
                try:
                    for a, b in zip(edges, edges[1:]):
                        self.down.sendall(data[a:b])
                        if self.mode == "cut":
                            time.sleep(0.002)
                except OSError:
                    return

    def toward_server(self, up):
        while True:
            try:
                data = self.down.recv(1 << 16)
            except OSError:
                data = b""
            if not data:
                self.closed = True
                return
            up.sendall(data)

    def inject(self, data):
        with self.lock:
            if self.down is None or self.left or self.head:
                return False
            self.down.sendall(data)
            return True

table = {port: Route(port, upstream, mode) for port, upstream, mode in routes}
print("RELAY \"ready\"", flush=True)
for line in sys.stdin:
    request = json.loads(line)
    if "inject" in request:
        answer = table[request["inject"]].inject(bytes.fromhex(request["bytes"]))
    else:
        answer = {str(p): {"lengths": r.lengths, "inside": r.inside, "closed": r.closed}
                  for p, r in table.items()}
    print("RELAY " + json.dumps(answer), flush=True)
"""

# Inside the namespace: nft rules for the relayed slots, the server, the relay and the
# participants; the scenario (a Python text run here with `ask`, `relay` and `out`) says
# what happens, and `out` comes back as the last line.
ROOM = r"""
import json, os, subprocess, sys, time
import dorvask
""" + CHILD_END_PROCESS + r"""
participant, relay_text, scenario, data, home, relayed, seed = sys.argv[1:8]
relayed = {int(slot): mode for slot, mode in json.loads(relayed).items()}
out = {}
processes = []

def start(arguments, log):
    with open(log, "w") as stream:
        process = subprocess.Popen(["timeout", "120", sys.executable, "-u", "-c"] + arguments,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stream,
                                   text=True)
    processes.append(process)
    return process

def answer(process, mark):
    for text in process.stdout:
        if text.startswith(mark):
            return json.loads(text[len(mark):])
    raise RuntimeError("process %d ended without answering" % process.pid)

def ask(process, code):
    process.stdin.write(json.dumps(code) + "\n")
    process.stdin.flush()
    return answer(process, "MEDIA ")

def relay(request):
    relay.process.stdin.write(json.dumps(request) + "\n")
    relay.process.stdin.flush()
    return answer(relay.process, "RELAY ")

def participant_named(name):
    folder = os.path.join(home, name)
    os.makedirs(folder, exist_ok=True)
    return start([participant, folder, data], os.path.join(home, name + ".log"))

if relayed:
    rules = ["table ip media {", " chain out {", "  type nat hook output priority -100;"]
    for slot in relayed:
        # Only the participants' streams, whose local ports lie in 27017-27027.
        rules.append("  ip daddr 127.0.0.1 tcp sport 27017-27027 tcp dport %d redirect to :%d"
                     % (27028 + slot, 41000 + slot))
    rules += [" }", "}"]
    subprocess.run(["nft", "-f", "-"], input="\n".join(rules), text=True, check=True)
    routes = [[41000 + slot, 27028 + slot, mode] for slot, mode in relayed.items()]
    relay.process = start([relay_text, json.dumps(routes), seed], os.path.join(home, "relay.log"))
    answer(relay.process, "RELAY ")

server = dorvask.MultiplayerServer()
server.SetAccessCode("k7x2p9")
server.Run("media")
try:
    exec(scenario)
finally:
    for process in processes:
        try:
            process.stdin.close()
        except OSError:
            pass
    for process in processes:
        end_process(process, 30, 10)
    server.Stop()
print(json.dumps(out))
"""


def unscramble(data, key):
    """The keyed scrambler, from its definition: a xorshift128+ stream seeded with two
    xxHash64 values of the key, XORed over the bytes in little-endian words."""
    library = ctypes.CDLL(ctypes.util.find_library("xxhash") or "libxxhash.so.0")
    library.XXH64.restype = ctypes.c_uint64
    library.XXH64.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_uint64]
    raw = key.encode()
    s0 = library.XXH64(raw, len(raw), 0x3C6EF372FE94F82B)
    s1 = library.XXH64(raw, len(raw), 0xA54FF53A5F1D36F1)
    mask = (1 << 64) - 1

    def next_word():
        nonlocal s0, s1
        x, y = s0, s1
        s0 = y
        x ^= (x << 23) & mask
        s1 = x ^ y ^ (x >> 17) ^ (y >> 26)
        return (s1 + y) & mask

    stream = b"".join(struct.pack("<Q", next_word()) for _ in range(len(data) // 8 + 1))
    return bytes(a ^ b for a, b in zip(data, stream))


class SessionMedia(BindingTest):
    def run_room(self, scenario, relayed=None):
        """Runs the scenario in a namespace of its own; returns its `out`."""
        needed = ["unshare", "ip"] + (["nft"] if relayed else [])
        missing = [tool for tool in needed if not shutil.which(tool)]
        if missing:
            self.skipTest("%s needed for a private network namespace" % ", ".join(missing))
        run = subprocess.run(
            ["timeout", "240", "unshare", "-rn", "sh", "-c", 'ip link set lo up && exec "$0" "$@"',
             sys.executable, "-c", ROOM, PARTICIPANT, RELAY, scenario, DATA, self.folder,
             json.dumps(relayed or {}), "1729"],
            capture_output=True, text=True, env=dict(os.environ, HOME=self.folder))
        logs = ""
        for name in sorted(os.listdir(self.folder)):
            if name.endswith(".log"):
                with open(os.path.join(self.folder, name), errors="replace") as log:
                    logs += "\n--- %s ---\n%s" % (name, log.read()[-2000:])
        self.assertEqual(run.returncode, 0, run.stderr[-3000:] + logs)
        self.logs = logs
        return json.loads(run.stdout.splitlines()[-1])

    def test_a_picture_reaches_a_cut_stream_and_a_late_joiner_byte_for_byte(self):
        picture = bytes(random.Random(9).getrandbits(8) for _ in range(100000))
        path = os.path.join(self.folder, "slide.bin")
        with open(path, "wb") as file:
            file.write(picture)
        # The relay's two frames in one send, short enough for one chunk of the stream: a
        # small picture, then a voice frame for slot 9, which no snapshot overwrites.
        note = bytes(range(200)) * 3
        voice = bytes((i * 37) & 0xFF for i in range(200))
        first = struct.pack("<ii", 700, 8) + b"note.png" + struct.pack("<Q", len(note)) + note
        second = struct.pack("<iidi", 400, 9, 4.25, len(voice)) + voice
        both = b"".join(struct.pack("<Q", len(m) + 8) + m for m in (first, second))
        scenario = r"""
a, b = participant_named("a"), participant_named("b")
out["slots"] = [ask(a, "result = join()"), ask(b, "result = join()")]
ask(a, "client.UpdateSupplementalImageBytes('slide.png', open(%r, 'rb').read())")
want = "lambda: picture()['sha'] == %r"
out["a"] = ask(a, "frames(" + want + ", 10); result = picture()")
out["b"] = ask(b, "frames(" + want + ", 10); result = picture()")
out["two in one"] = relay({"inject": 41002, "bytes": %r})
out["b after two"] = ask(b, "frames(lambda: picture()['name'] == 'note.png', 5); "
                            "result = [picture(), voice(9)]")
c = participant_named("c")
out["slots"].append(ask(c, "result = join()"))
out["c"] = ask(c, "frames(" + want + ", 10); result = picture()")
out["b kept"] = ask(b, "frames(seconds=0.5); result = picture()")
out["refused"] = [relay({"inject": 41002, "bytes": (2**40).to_bytes(8, "little").hex() + "00" * 8}),
                  relay({"inject": 41003, "bytes": (5).to_bytes(8, "little").hex() + "00" * 8})]
ask(a, "client.UpdateShaderVariant(7)")
goes_on = "frames(lambda: field('<i', %d) == 7, 10); result = [field('<i', %d), refusals()]"
out["b goes on"] = ask(b, goes_on)
out["c goes on"] = ask(c, goes_on)
out["relay"] = relay({"report": True})
""" % (path, hashlib.sha256(picture).hexdigest(), both.hex(), SHADER_VARIANT, SHADER_VARIANT)
        out = self.run_room(scenario, relayed={2: "cut", 3: "pass"})
        logs = self.logs
        self.assertEqual(out["slots"], [1, 2, 3], logs)
        whole = {"name": "slide.png", "size": 100000, "sha": hashlib.sha256(picture).hexdigest()}
        self.assertEqual(out["a"], whole, "the sender's own world state" + logs)
        self.assertEqual(out["b"], whole, "through the cutting relay" + logs)
        self.assertEqual(out["c"], whole, "the late joiner" + logs)
        report = out["relay"]
        # One frame of 24 bytes more than name and picture on each stream (B, there before
        # the picture, was first told of the room's empty one: 24 bytes).
        self.assertEqual(report["41002"]["lengths"], [24, 100033])
        self.assertEqual(report["41003"]["lengths"], [100033])
        self.assertGreaterEqual(report["41002"]["inside"], 1)

        self.assertTrue(out["two in one"])
        shown, slot9 = out["b after two"]
        self.assertEqual(shown, {"name": "note.png", "size": len(note),
                                 "sha": hashlib.sha256(note).hexdigest()})
        self.assertEqual(bytes.fromhex(slot9["samples"])[:len(voice)], voice,
                         "the second frame of the send")
        self.assertEqual(slot9["time"], 4.25)
        # The late joiner's picture goes to the late joiner alone.
        self.assertEqual(out["b kept"]["name"], "note.png")

        # An impossible length closes that stream with one warning; the session goes on.
        self.assertEqual(out["refused"], [True, True])
        for name, length in (("b goes on", 2**40), ("c goes on", 5)):
            variant, refusals = out[name]
            self.assertEqual(variant, 7, name + logs)
            self.assertEqual(len(refusals), 1, refusals)
            self.assertIn("of %d bytes refused" % length, refusals[0])
        self.assertTrue(report["41002"]["closed"])
        self.assertTrue(report["41003"]["closed"])

    def test_a_voice_reaches_the_other_participant_and_its_mean_drives_the_mouth(self):
        rng = numpy.random.default_rng(1354)
        speech = rng.integers(-20000, 20000, 1354, dtype=numpy.int16)
        alternating = numpy.tile(numpy.array([100, -100], numpy.int16), 677)
        almost_silent = numpy.zeros(1354, numpy.int16)
        almost_silent[600] = 1353
        short = numpy.full(1000, -300, numpy.int16)
        # (samples, time, muted, the mean B should see)
        blocks = [(speech, 1.5, False, int(numpy.abs(speech.astype(numpy.int64)).sum() // 1354)),
                  (alternating, 2.5, True, 100),
                  (almost_silent, 3.5, False, 0),
                  # A shorter block: the mean over the samples given, the frame padded.
                  (short, 4.5, False, 300)]
        paused = numpy.full(1354, 500, numpy.int16)
        scenario = r"""
a, b = participant_named("a"), participant_named("b")
out["slots"] = [ask(a, "result = join()"), ask(b, "result = join()")]
out["key"] = ask(a, "result = dorvask.ConfigManager.GetStringVariable('audioEncryptionKey')")
out["b"] = []
for samples, at, muted, mean in %s:
    ask(a, "client.SetIsMuted(%%r); client.UpdateAudioSamples(bytes.fromhex(%%r), %%r)"
        %% (muted, samples, at))
    heard = "lambda: voice(1)['time'] == %%r and voice(1)['mean'] == %%d" %% (at, mean)
    out["b"].append(ask(b, "frames(" + heard + ", 5); result = voice(1)"))
# Paused: slot 0 of A's own state changes (until the server's next snapshot and voices
# replace it), nothing reaches B.
out["a paused"] = ask(a, "client.Pause(); client.UpdateAudioSamples(bytes.fromhex(%r), 5.5); "
                         "result = voice(0); frames(seconds=1.0)")
out["b paused"] = ask(b, "frames(seconds=0.5); result = voice(1)")
# Recording, after leaving: the picture's name without its bytes, the voice's mean only.
out["record"] = ask(a, "client.Disconnect(); "
                       "stream = dorvask.StateProcessorRegister.MessageStream(b''); "
                       "client.Record(stream); "
                       "client.UpdateSupplementalImageBytes('slide.png', bytes(1000)); "
                       "client.UpdateAudioSamples(bytes.fromhex(%r), 6.5); frames(seconds=0.2); "
                       "stream.Seek(0); result = stream.ReadBytes(stream.GetSize()).hex()")
""" % (repr([[b.tobytes().hex(), t, m, n] for b, t, m, n in blocks]),
       paused.tobytes().hex(), alternating.tobytes().hex())
        out = self.run_room(scenario)
        logs = self.logs
        self.assertEqual(out["slots"], [1, 2], logs)
        key = out["key"]
        self.assertEqual(len(key), 32)
        for (samples, at, muted, mean), seen in zip(blocks, out["b"]):
            sent = numpy.zeros(1354, numpy.int16) if muted else samples
            frame = numpy.frombuffer(unscramble(bytes.fromhex(seen["samples"]), key), numpy.int16)
            expected = numpy.zeros(1354, numpy.int16)
            expected[:len(sent)] = sent
            self.assertEqual(seen["time"], at, logs)
            numpy.testing.assert_array_equal(frame, expected, "the block of time %s" % at)
            self.assertEqual(seen["mean"], mean, "the mean of the block of time %s" % at)
        # The scrambled frame is not the samples themselves.
        self.assertNotEqual(bytes.fromhex(out["b"][0]["samples"]), speech.tobytes())

        own = out["a paused"]
        self.assertEqual(bytes.fromhex(own["samples"]), paused.tobytes())
        self.assertEqual((own["time"], own["mean"]), (5.5, 500))
        self.assertEqual((out["b paused"]["time"], out["b paused"]["mean"]), (4.5, 300))

        record, records = bytes.fromhex(out["record"]), []
        while record:
            (length,) = struct.unpack_from("<i", record, 8)
            records.append(record[12:12 + length])
            record = record[12 + length:]
        self.assertIn(struct.pack("<ii", 700, 9) + b"slide.png" + struct.pack("<Q", 0), records)
        rest = b"".join(r for r in records if not r.startswith(struct.pack("<i", 700)))
        self.assertIn(struct.pack("<iii", 254, 0, 100), rest)
        self.assertLess(len(rest), 2708, "no samples are recorded")
        self.assertFalse(any(r.startswith(struct.pack("<i", 400)) for r in records))


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
