"""What the host tests share that start a session server and two engine processes under
one X display, inside a private user and network namespace (`unshare -rn`) so that the
server's ports are the test's alone and nothing leaves the namespace.

A test hands `run_room` two scripts. The room script runs inside the namespace after
`ROOM_START` (the session server "classroom" with the code "k7x2p9" and the helpers that
start, ask and stop the engines) and ends by printing its findings, `out`, as one JSON
line. The engine script runs in each engine process after `ENGINE_START` (the engine,
its core and session client, frames until a condition holds, marked answer lines and
`join`).

A test that goes through a meeting step by step hands `run_scenario` a scenario instead:
Python text run in the room beside the server, with `server`, `out`, the arguments the
test gave, by name, and
  engine(name)         starts engine "a" or "b" (its home is the room's home of that name)
  ask(process, code)   runs the code in that engine between frames; what the code assigns
                       to `result` there is the answer (JSON), an exception fails the room
There the code sees `driver`, `app`, `core`, `client`, `menus`, `world`, `numpy`, the
test's arguments by name and
  frames(done, seconds) frames until done() or the time is up; whether done() came true
  join()               finds the server and joins with the code: [found, slot]
Between requests the engine goes on with its frames.

    out, logs, homes = meeting_rig.run_scenario(self, scenario, {"path": path})"""
import json
import os
import shutil
import subprocess
import sys

from bindingtest import CHILD_END_PROCESS, CHILD_FRAMES

ACCESS_CODE = "k7x2p9"

# The start of every engine process: `role` ("A" or "B") and `args` (the rest of its
# command line) come from the room's `start`.
ENGINE_START = r"""
import json, os, select, sys, time
import dorvask
role, args = sys.argv[1], sys.argv[2:]
driver = dorvask.ExecutionDriver()
assert driver.Initialize(False) == 0
app = driver.GetApp()
core = app.GetCore()
client = core.GetMultiplayerClient()
""" + CHILD_FRAMES + r"""
def say(**values):
    # Marked: the engine prints lines of its own too.
    print("ROOM " + json.dumps(values), flush=True)

def join():
    # Finds the room's server and joins it with its code: whether one was found, and it.
    client.Init()
    client.DiscoverLocalServers()
    found = frames(lambda: len(client.GetLocalServerList()) > 0, 10)
    server = client.GetLocalServerList()[0]
    client.Connect(server, "%s")
    frames(lambda: client.GetUserId() >= 1, 10)
    return found, server
""" % ACCESS_CODE

# The start of the room: `engine` is the engine script, `home_a` and `home_b` the engines'
# homes, `args` the rest of the room's command line.
ROOM_START = (r"""
import json, os, subprocess, sys, time
import dorvask
engine, home_a, home_b, args = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
server = dorvask.MultiplayerServer()
server.SetAccessCode("%s")
server.Run("classroom")
out = {}

def start(role, home, engine_args, seconds=180, **env):
    # The engine's log goes to a file of its home, read back when the test fails.
    with open(os.path.join(home, "engine.log"), "w") as log:
        return subprocess.Popen(
            ["timeout", str(seconds), sys.executable, "-u", "-c", engine, role]
            + [str(arg) for arg in engine_args],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True,
            env=dict(os.environ, HOME=home, **env))

def line(process):
    for text in process.stdout:
        if text.startswith("ROOM "):
            return json.loads(text[5:])
    return None

def tell(process, word):
    process.stdin.write(word + "\n")
    process.stdin.flush()

def ask(process, command):
    tell(process, command)
    return line(process)

""" % ACCESS_CODE) + CHILD_END_PROCESS + r"""
def leave(*processes):
    # Each engine is told to end and waited for; then the server stops.
    for process in processes:
        if process is None:
            continue
        try:
            tell(process, "done")
        except OSError:
            pass
        end_process(process, 60, 20)
    server.Stop()
"""


def run_room(test, room, engine, args=(), tools=(), seconds=240):
    """Runs the room script with the engine script in a private namespace, the engines'
    homes "a" and "b" made in the test's folder; skips the test when unshare, ip or one
    of tools is missing. The room's findings, the engines' log tails and the homes, once
    the room has ended well (a failure of the test otherwise, with the logs)."""
    needed = ("unshare", "ip") + tuple(tools)
    if not all(shutil.which(tool) for tool in needed):
        test.skipTest(", ".join(needed) + " are needed for a private network namespace")
    homes = [os.path.join(test.folder, name) for name in ("a", "b")]
    for home in homes:
        os.makedirs(home)
    run = subprocess.run(
        ["timeout", str(seconds), "unshare", "-rn", "sh", "-c",
         'ip link set lo up && ip route add broadcast 255.255.255.255 dev lo scope link '
         'src 127.0.0.1 table local && exec "$0" -c "$@"', sys.executable, ROOM_START + room,
         ENGINE_START + engine] + homes + [str(arg) for arg in args],
        capture_output=True, text=True, cwd=test.work)
    logs = ""
    for role, home in zip("AB", homes):
        name = os.path.join(home, "engine.log")
        if os.path.isfile(name):
            with open(name, errors="replace") as log:
                logs += "\n--- engine %s ---\n%s" % (role, log.read()[-2500:])
    test.assertEqual(run.returncode, 0, run.stderr[-3000:] + logs)
    return json.loads(run.stdout.splitlines()[-1]), logs, homes


# A scenario's engine: `args` is the test's arguments as JSON. It answers each request, a
# line of the code as JSON, and ends on "done" or at the end of its input.
SCENARIO_ENGINE = r"""
import numpy
arguments = json.loads(args[0])
menus = core.GetMenuStateMachine()
world = core.GetWorldState()

def join_slot():
    found, _ = join()
    return [found, client.GetUserId()]

scope = dict(globals(), join=join_slot)
scope.update(arguments)
say(ready=True)
while True:
    if not select.select([sys.stdin], [], [], 0)[0]:
        driver.Update()
        continue
    text = sys.stdin.readline()
    if not text or text.strip() == "done":
        break
    scope["result"] = None
    try:
        exec(json.loads(text), scope)
        say(result=scope["result"])
    except Exception as error:
        say(error="%s: %s" % (type(error).__name__, error))
core.CloseProjects()
client.Disconnect()
driver.Close()
"""

# A scenario's room: `args` is the scenario and the test's arguments as JSON.
SCENARIO_ROOM = r"""
scenario, arguments = args
homes = {"a": home_a, "b": home_b}
processes = []

def reply(process):
    answer = line(process)
    if answer is None:
        raise RuntimeError("engine %d ended without answering" % process.pid)
    return answer

def open_engine(name):
    home = homes[name]
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700)
    process = start(name, home, [arguments], XDG_RUNTIME_DIR=runtime,
                    XDG_PICTURES_DIR=os.path.join(home, "Pictures"))
    processes.append(process)
    reply(process)
    return process

def run(process, code):
    tell(process, json.dumps(code))
    answer = reply(process)
    if "error" in answer:
        raise RuntimeError("engine %d: %s" % (process.pid, answer["error"]))
    return answer["result"]

try:
    exec(scenario, dict(globals(), engine=open_engine, ask=run, **json.loads(arguments)))
finally:
    leave(*processes)
print(json.dumps(out))
"""


def run_scenario(test, scenario, arguments=None, seconds=240):
    """Runs the scenario in a room of its own with `run_room` (its skips and failures); the
    scenario's `out`, the engines' log tails and their homes."""
    return run_room(test, SCENARIO_ROOM, SCENARIO_ENGINE, [scenario, json.dumps(arguments or {})],
                    seconds=seconds)
