"""Opens a converted project in the engine, lets the frames stream its blocks and
renders it off screen into a PNG file.

    render_project.py PROJECT.veg OUTPUT.png [WIDTH HEIGHT]

The engine needs its resource archive data.qe in the working folder or the one above
it: run this from the build folder (examples/run-example.sh does). It needs an X
display; run-example.sh starts one with xvfb-run when none is set."""
import os
import sys
import time

import dorvask


def fail(message):
    print("render_project: " + message, file=sys.stderr)
    sys.exit(1)


class PrintingSink(dorvask.LogSink):
    """Shows the engine's errors and warnings; the rest of its log stays quiet. Each
    call brings one whole line, from whichever engine thread logged it."""

    def Write(self, text):
        if text.startswith(("E: ", "W: ")):
            sys.stderr.write(text)


def run_frames(driver, done, seconds, what):
    deadline = time.time() + seconds
    while not done():
        if time.time() > deadline:
            fail("%s did not finish within %d seconds" % (what, seconds))
        driver.Update()


def main():
    if len(sys.argv) not in (3, 5):
        fail("usage: render_project.py PROJECT.veg OUTPUT.png [WIDTH HEIGHT]")
    project_path = os.path.abspath(sys.argv[1])
    output = os.path.abspath(sys.argv[2])
    size = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) == 5 else (480, 320)
    if not os.environ.get("DISPLAY"):
        fail("no X display (DISPLAY is not set)")
    if not os.path.isdir(os.path.dirname(output)):
        fail("the output folder %s does not exist" % os.path.dirname(output))

    sink = PrintingSink()
    dorvask.InstallLogSink(sink)
    driver = dorvask.ExecutionDriver()
    if driver.Initialize(False) != 0:
        fail("the engine did not start")
    app = driver.GetApp()
    core = app.GetCore()
    try:
        if not app.OpenProjectByPath(project_path):
            fail("%s is not a project the engine can open" % project_path)

        def streamed():
            project = core.GetProject()
            if project is None:
                return False
            voxels = project.ToVoxelProject()
            return not voxels.IsBusy() and voxels.GetOctree().GetCountOfMissingBlock() == 0

        started = time.time()
        run_frames(driver, streamed, 300, "streaming the project")
        # Shown, the frames also draw into the window; a few more let the level of
        # detail settle for the view.
        driver.BringForeground()
        for _ in range(5):
            driver.Update()
        run_frames(driver, streamed, 300, "streaming the view")
        print("Opened %s and streamed it in %.1f s" % (project_path, time.time() - started))

        image = app.OffScreenRender(size, False, 60.0)
        if not image.Valid():
            fail("the off-screen render failed")
        dorvask.WritePngFile(image, output, dorvask.WorkingDir, False)
        if not os.path.isfile(output):
            fail("%s was not written" % output)
        print("Rendered %d x %d pixels: %s" % (size[0], size[1], output))
    finally:
        dorvask.InstallLogSink(None)
        core.CloseProjects()
        driver.Close()
        del driver


if __name__ == "__main__":
    main()
