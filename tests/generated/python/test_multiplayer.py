"""A session through the bindings: the host starts a server with an access code, two
clients discover it, join with the code and see each other's changes, and a client with
a wrong code stays outside. The engine runs in a Python process of its own inside a
private user and network namespace (`unshare -rn`), so that the server's port 80 and its
stream ports are the test's alone and nothing leaves the namespace."""
import json
import os
import shutil
import subprocess
import sys

from bindingtest import BindingTest

SHADER_VARIANT = 6440  # the field block offset of the shader variant

SCRIPT = r"""
import struct, sys, time
import dorvask
server = dorvask.MultiplayerServer()
server.SetAccessCode("k7x2p9")
server.Run("classroom")
worlds = [dorvask.WorldState() for _ in range(3)]
for world in worlds:
    world.Reset()
clients = [dorvask.MultiplayerClient(world) for world in worlds]

def frames(condition, seconds=5.0):
    end = time.time() + seconds
    while time.time() < end:
        for client in clients:
            client.Update(0.02)
        if condition():
            return True
        time.sleep(0.01)
    return False

a, b, c = clients
a.Init()
a.DiscoverLocalServers()
found = frames(lambda: len(a.GetLocalServerList()) > 0)
info = a.GetLocalServerList()[0]
print("found", found, info.name, info.accessCode, info.procHash == dorvask.StateProcessorRegister.GetProcessorHash())
a.Connect(info, "k7x2p9")
print("a", frames(lambda: a.GetUserId() == 1))
b.Init()
b.Connect(info, "k7x2p9")
c.Init()
c.Connect(info, "zzzzzz")
print("b", frames(lambda: b.GetUserId() == 2))
a.UpdateShaderVariant(7)
a.UpdateOpenedProject("brain")
def shared():
    fields = worlds[1].GetFieldBytes()
    return (struct.unpack_from("<i", fields, OFFSET)[0] == 7 and
            worlds[1].GetSectionBytes(0) == struct.pack("<i", 5) + b"brain")
print("shared", frames(shared))
print("outside", c.GetUserId(), len(server.GetClientInfo()), server.GetClientSlots())
for client in clients:
    client.Disconnect()
server.Stop()
print("stopped", server.IsRunning())
""".replace("OFFSET", str(SHADER_VARIANT))


# A peer written from the wire format alone (with the patch rules of the reference in
# tests/multiplayer/bdelta), speaking to the engine's server.
PEER = r"""
import json, socket, struct, sys, time
sys.path.insert(0, sys.argv[1])
import bdelta_reference as bd
import dorvask

server = dorvask.MultiplayerServer()
server.SetAccessCode("k7x2p9")
server.Run("reference")
out = {}

def header(seq, ack, bits, kind, gid=0, gsize=1):
    return b"ve01" + struct.pack("<IIIBBQIHH", seq, ack, bits, kind, 0, int(time.time()), 0, gid, gsize)

def text(value):
    return struct.pack("<i", len(value)) + value

def peer():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(0.3)
    return s

def receive(s, seconds):
    got, end = [], time.time() + seconds
    while time.time() < end:
        try:
            got.append(s.recv(65536))
        except socket.timeout:
            pass
    return got

def world_states(datagrams):
    # Complete 'g' messages by sequence: (sequence, merged payload).
    groups = {}
    for d in datagrams:
        seq, kind, gid, gsize = struct.unpack_from("<I", d, 4)[0], d[16], *struct.unpack_from("<HH", d, 30)
        if kind == 103:
            groups.setdefault(seq, {})[gid] = (gsize, d)
    done = []
    for seq, parts in sorted(groups.items()):
        size = next(iter(parts.values()))[0]
        if len(parts) == size:
            done.append((seq, b"".join(parts[i][1][34 if i == 0 else 42:] for i in range(size))))
    return done

SERVER = ("127.0.0.1", 80)
alice = peer()
alice.sendto(header(0, 0, 0, 100) + text(b"wrong1"), SERVER)
out["wrong code answered"] = len(receive(alice, 0.5))
alice.sendto(header(1, 0, 0, 100) + text(b"k7x2p9"), SERVER)
states = world_states(receive(alice, 0.6))
seq, merged = states[0]
slot, snap, base, first = struct.unpack_from("<iIIi", merged, 0)
fields = merged[16:16 + first]
second = struct.unpack_from("<i", merged, 16 + first)[0]
sections = merged[20 + first:20 + first + second]
out["first"] = [slot, base, first, second == len(sections) and second > 0]

# Acknowledge it in an update that changes a room value and claims another's head.
head = struct.pack("<16f", *([2.0] * 16))
messages = (struct.pack("<ii", 206, 5) + struct.pack("<i", 500) + text(b"brain") +
            struct.pack("<ii", 204, 5) + head)
alice.sendto(header(2, seq, 0, 104) + messages, SERVER)
later = world_states(receive(alice, 0.5))
follow = [m for q, m in later if struct.unpack_from("<I", m, 8)[0] == snap]
out["delta against the acknowledged"] = bool(follow)
if follow:
    m = follow[0]
    first = struct.unpack_from("<i", m, 12)[0]
    new_fields = bd.apply(fields, m[16:16 + first])
    second = struct.unpack_from("<i", m, 16 + first)[0]
    new_sections = bd.apply(sections, m[20 + first:20 + first + second])
    out["patched"] = [struct.unpack_from("<i", new_fields, 6440)[0], b"brain" in new_sections,
                      new_fields[296 + 64:296 + 128] == head, new_fields[296 + 320:296 + 384] == head]

alice.sendto(header(3, 0, 0xFFFF, 100), SERVER)
time.sleep(0.1)
out["loss"] = server.GetClientInfo()[0].loss
others = [peer() for _ in range(31)]
for i, s in enumerate(others):
    s.sendto(header(0, 0, 0, 100) + text(b"k7x2p9"), SERVER)
time.sleep(0.5)
out["slots"] = server.GetClientSlots()
out["refused answered"] = sum(1 for d in receive(others[-1], 0.3) if d[16] == 100)
server.Stop()
print(json.dumps(out))
"""


class ReferencePeer(BindingTest):
    def test_a_peer_from_the_wire_format_joins_acknowledges_and_is_kept_to_its_slot(self):
        if not shutil.which("unshare") or not shutil.which("ip"):
            self.skipTest("unshare and ip are needed for a private network namespace")
        bdelta = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                              "multiplayer", "bdelta")
        run = subprocess.run(
            ["timeout", "120", "unshare", "-rn", "sh", "-c",
             'ip link set lo up && exec "$0" -c "$1" "$2"', sys.executable, PEER, bdelta],
            capture_output=True, text=True, env=dict(os.environ, HOME=self.folder))
        self.assertEqual(run.returncode, 0, run.stderr[-2000:])
        out = json.loads(run.stdout.splitlines()[-1])
        self.assertEqual(out["wrong code answered"], 0)
        self.assertEqual(out["first"], [1, 0, 8210, True])
        self.assertTrue(out["delta against the acknowledged"])
        # The room value and the project are patched in; the head lands in the sender's
        # slot 1, not the slot 5 it claimed.
        self.assertEqual(out["patched"], [5, True, True, False])
        self.assertEqual(out["loss"], 50)
        self.assertEqual(out["slots"], 0xFFFFFFFE)
        self.assertEqual(out["refused answered"], 0)


class SessionThroughTheBindings(BindingTest):
    def test_two_clients_share_a_room_and_a_wrong_code_stays_outside(self):
        if not shutil.which("unshare") or not shutil.which("ip"):
            self.skipTest("unshare and ip are needed for a private network namespace")
        run = subprocess.run(
            ["timeout", "120", "unshare", "-rn", "sh", "-c",
             'ip link set lo up && ip route add broadcast 255.255.255.255 dev lo scope link '
             'src 127.0.0.1 table local && exec "$0" -c "$1"', sys.executable, SCRIPT],
            capture_output=True, text=True, env=dict(os.environ, HOME=self.folder))
        self.assertEqual(run.returncode, 0, run.stderr[-2000:])
        lines = run.stdout.splitlines()
        self.assertIn("found True classroom * True", lines)
        self.assertIn("a True", lines)
        self.assertIn("b True", lines)
        self.assertIn("shared True", lines)
        self.assertIn("outside -1 2 6", lines)
        self.assertIn("stopped False", lines)


if __name__ == "__main__":
    import bindingtest

    bindingtest.main()
