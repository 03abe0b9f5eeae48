"""A session through the bindings: the host starts a server with an access code, two
clients discover it, join with the code and see each other's changes, and a client with
a wrong code stays outside. The engine runs in a Python process of its own inside a
private user and network namespace (`unshare -rn`), so that the server's port 80 and its
stream ports are the test's alone and nothing leaves the namespace."""
import os
import shutil
import subprocess
import sys
import unittest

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
    unittest.main()
