"""A room of engines for the session tests: a session server and engine processes under one
X display, inside a private user and network namespace (`unshare -rn`) that the rig makes,
so that the server's ports are the test's alone and nothing leaves the namespace. The
loopback device gets the broadcast route by which engines find the server.

A scenario is Python text run in the namespace beside the server, with:
  server               the running dorvask.MultiplayerServer (access code CODE)
  engine(name)         starts an engine process with a home of its own under the test's
                       folder (its log is that home's engine.log)
  ask(process, code)   runs the code in that engine between frames; `result` there is the
                       answer (JSON)
  out                  a dictionary that comes back to the test
and the arguments the test gave, by name.
Every engine and the server are ended afterwards, the engines by their process ids.

In an engine the code sees `driver`, `app`, `core`, `client`, `menus`, `world` and:
  frames(done, seconds) frames until done() or the time is up; whether done() came true
  join()               finds the server, joins with the code; [found, slot]
and the arguments the test gave, by name; it answers by assigning `result`.

    out = meeting_journey_rig.run(self, scenario, arguments={"path": path})
"""
import json
import os
import shutil
import subprocess
import sys

CODE = "k7x2p9"

ENGINE = r"""
import json, os, select, sys, time
import numpy
import dorvask
arguments = json.loads(sys.argv[1])
driver = dorvask.ExecutionDriver()
assert driver.Initialize(False) == 0
app = driver.GetApp()
core = app.GetCore()
client = core.GetMultiplayerClient()
menus = core.GetMenuStateMachine()
world = core.GetWorldState()

def frames(done=lambda: False, seconds=10.0):
    end = time.time() + seconds
    while time.time() < end:
        driver.Update()
        if done():
            return True
    return False

def join():
    client.Init()
    client.DiscoverLocalServers()
    found = frames(lambda: len(client.GetLocalServerList()) > 0, 10)
    if not found:
        return [False, -1]
    client.Connect(client.GetLocalServerList()[0], CODE)
    frames(lambda: client.GetUserId() >= 1, 10)
    return [True, client.GetUserId()]

scope = dict(globals())
scope.update(arguments)
print("MEET " + json.dumps("ready"), flush=True)
while True:
    # The frames go on while the room's next request is awaited.
    if not select.select([sys.stdin], [], [], 0)[0]:
        driver.Update()
        continue
    line = sys.stdin.readline()
    if not line:
        break
    scope["result"] = None
    try:
        exec(json.loads(line), scope)
        answer = {"result": scope["result"]}
    except Exception as error:
        answer = {"error": "%s: %s" % (type(error).__name__, error)}
    print("MEET " + json.dumps(answer), flush=True)
core.CloseProjects()
client.Disconnect()
driver.Close()
""".replace("CODE", repr(CODE))

ROOM = r"""
import json, os, subprocess, sys, time
import dorvask
engine_text, scenario, folder, arguments = sys.argv[1:5]
server = dorvask.MultiplayerServer()
server.SetAccessCode(CODE)
server.Run("classroom")
out = {}
processes = []

def engine(name):
    home = os.path.join(folder, name)
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700)
    with open(os.path.join(home, "engine.log"), "w") as log:
        process = subprocess.Popen(
            ["timeout", "150", sys.executable, "-u", "-c", engine_text, arguments],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, text=True,
            env=dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime,
                     XDG_PICTURES_DIR=os.path.join(home, "Pictures")))
    processes.append(process)
    answer(process)
    return process

def answer(process):
    for text in process.stdout:
        if text.startswith("MEET "):
            return json.loads(text[5:])
    raise RuntimeError("engine %d ended without answering" % process.pid)

def ask(process, code):
    process.stdin.write(json.dumps(code) + "\n")
    process.stdin.flush()
    reply = answer(process)
    if "error" in reply:
        raise RuntimeError("engine %d: %s" % (process.pid, reply["error"]))
    return reply["result"]

try:
    exec(scenario, dict(globals(), **json.loads(arguments)))
finally:
    for process in processes:
        try:
            process.stdin.close()
        except OSError:
            pass
    for process in processes:
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            # timeout passes the request on to the engine it started.
            process.terminate()
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    server.Stop()
print("OUT " + json.dumps(out))
""".replace("CODE", repr(CODE))

NAMESPACE = ('ip link set lo up && ip route add broadcast 255.255.255.255 dev lo scope link '
             'src 127.0.0.1 table local && exec "$0" "$@"')


def run(test, scenario, arguments=None, timeout=240):
    """Runs the scenario in a namespace of its own (skipping the test without the tools);
    returns its `out`. The test fails with the room's error and the engines' logs."""
    missing = [tool for tool in ("unshare", "ip", "ss") if not shutil.which(tool)]
    if missing:
        test.skipTest("%s needed for a private network namespace" % ", ".join(missing))
    folder = os.path.join(test.folder, "room")
    os.makedirs(folder)
    run = subprocess.run(
        ["timeout", str(timeout), "unshare", "-rn", "sh", "-c", NAMESPACE, sys.executable, "-c",
         ROOM, ENGINE, scenario, folder, json.dumps(arguments or {})],
        capture_output=True, text=True)
    test.logs = logs(folder)
    lines = [line for line in run.stdout.splitlines() if line.startswith("OUT ")]
    test.assertEqual(run.returncode, 0, run.stderr[-3000:] + test.logs)
    test.assertTrue(lines, run.stdout[-2000:] + test.logs)
    return json.loads(lines[-1][4:])


def logs(folder):
    """The ends of the engines' logs, for a failure's message."""
    text = ""
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name, "engine.log")
        if os.path.isfile(path):
            with open(path, errors="replace") as log:
                text += "\n--- engine %s ---\n%s" % (name, log.read()[-2500:])
    return text
