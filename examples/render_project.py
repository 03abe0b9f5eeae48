"""Opens a converted project in the engine, lets the frames stream its blocks and
renders it off screen into a PNG file that shows what is inside the volume.

    render_project.py PROJECT.veg OUTPUT.png [WIDTH HEIGHT]

The picture is a maximum-intensity projection in a dark room, windowed by the project's
automatic window (the GPU histogram of the drawn view), seen across the volume's face
from where it fills most of the picture. The meeting room is hidden while the picture
is taken, so that the volume stands alone on the dark ground. All of that is chosen for
this picture alone: the project's stored settings and the user's configuration stay as
they were.

Then the picture is checked against a maximum projection that NumPy computes from the
project's own stored voxels along the same rays (picture_check.py): a blank or misplaced
picture ends the script with an error instead of being written as if rendered.

The engine needs its resource archive data.qe in the working folder or the one above
it: run this from the build folder (examples/run-example.sh does). It needs an X
display; run-example.sh starts one with xvfb-run when none is set."""
import math
import os
import sys
import time

import dorvask
import picture_check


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
            raise RuntimeError("%s did not finish within %d seconds" % (what, seconds))
        driver.Update()


def streamed(core):
    """The bound volume project once it has loaded every block its view asks for."""
    project = core.GetProject()
    if project is None:
        return None
    voxels = project.ToVoxelProject()
    if voxels.IsBusy() or voxels.GetOctree().GetCountOfMissingBlock() != 0:
        return None
    return voxels


def frame_volume(core, voxels, size, fov_y):
    """Puts the camera in front of the volume's face, looking along +y as the seat does,
    or down onto it when it lies flat (its box is thinnest upwards), at the distance where
    the box fills about 85 % of the picture."""
    transformation = voxels.GetTransformation()
    low, high = dorvask.vec3(), dorvask.vec3()
    transformation.GetBoundingBox(low, high)
    corners = [transformation.LocalToWorld(dorvask.vec3(x, y, z))
               for x in (low.x, high.x) for y in (low.y, high.y) for z in (low.z, high.z)]
    corners = [(c.x, c.y, c.z) for c in corners]
    centre = [sum(c[a] for c in corners) / 8.0 for a in range(3)]
    extent = [max(c[a] for c in corners) - min(c[a] for c in corners) for a in range(3)]
    # The view's direction as (axis, sign) and the world axes across and up the picture.
    if extent[2] < min(extent[0], extent[1]):
        view, right, up = (2, -1.0), 0, 1
    else:
        view, right, up = (1, 1.0), 0, 2
    tan_y = math.tan(math.radians(fov_y) / 2.0)
    tan_x = tan_y * size[0] / float(size[1])
    distance = 0.0
    for c in corners:
        offset = [c[a] - centre[a] for a in range(3)]
        # Far enough that this corner lies inside 85 % of the view.
        across = max(abs(offset[right]) / tan_x, abs(offset[up]) / tan_y) / 0.85
        distance = max(distance, across - view[1] * offset[view[0]])
    position = list(centre)
    position[view[0]] -= view[1] * distance
    if view[0] == 2:
        # The desktop view keeps the world's z up: looking down, the camera stands a
        # hair behind, so that +y is the picture's up.
        position[1] -= 0.001 * distance
    camera = core.GetCamera()
    camera.SetUp(dorvask.vec3(0.0, 0.0, 1.0))
    camera.SetPosition(dorvask.vec3(*position))
    camera.LookAt(dorvask.vec3(*centre))
    camera.UpdateViewMatrix()
    return picture_check.View(position, centre, (0.0, 0.0, 1.0), fov_y)


def show_structure(voxels):
    """The render of this picture: the maximum projection at unit brightness, so that
    the window maps the brightest value to white, and the automatic window, which the
    next drawn view computes."""
    render = voxels.GetRenderSchemes().GetCurrentRender()
    render.EnableOption("MAXPROJECTION", True, True)
    render.FindFloatSlider("Brightness").value = 0.0  # stored as its logarithm: 1
    voxels.AutoWindow()


def render_picture(driver, app, size, fov_y=30.0, room=False):
    """The picture of the bound project, streamed, windowed and framed as above, and the
    view it was taken from; an RGB8 raster, bottom row first. Works with the window shown
    or hidden. With `room` the meeting room stays as it is for the picture."""
    core = app.GetCore()
    run_frames(driver, lambda: streamed(core) is not None, 300, "streaming the project")
    voxels = streamed(core)
    view = frame_volume(core, voxels, size, fov_y)
    run_frames(driver, lambda: streamed(core) is not None, 300, "streaming the view")
    show_structure(voxels)
    # The window comes from the histogram of a drawn view: one picture draws it.
    for _ in range(10):
        take_picture(app, size, fov_y, room)
        if not voxels.GetOctree().GetCreateHistogram():
            break
    else:
        raise RuntimeError("the automatic window was not computed")
    return take_picture(app, size, fov_y, room), view


def take_picture(app, size, fov_y, room_as_it_is=False):
    """One off-screen picture of the current view with the meeting room hidden for it
    alone (unless room_as_it_is); -1: no sky, the dark room of this picture."""
    if room_as_it_is:
        return app.OffScreenRender(size, False, fov_y, -1)
    room = app.GetCore().GetRoom()
    room_shown = room.GetRoomVisibilityState()
    room.SetRoomVisibleState(False)
    try:
        return app.OffScreenRender(size, False, fov_y, -1)
    finally:
        room.SetRoomVisibleState(room_shown)


def check_picture(image, core, project_path, view, size):
    """Holds the picture to NumPy's projection of the stored voxels: prints the figure,
    raises with the reason when the picture does not show the volume."""
    if not image.Valid():
        raise RuntimeError("the off-screen render failed")
    voxels = core.GetProject().ToVoxelProject()
    figure, pixels = picture_check.compare(image, voxels, project_path, view, size)
    print("Checked against NumPy's maximum projection of the stored voxels: rank "
          "correlation %.3f over %d pixels of the volume (at least %.2f wanted)" %
          (figure, pixels, picture_check.THRESHOLD))
    if figure < picture_check.THRESHOLD:
        raise RuntimeError("the picture does not show the volume: its rank correlation with "
                           "the projection of the stored voxels is %.3f, below %.2f" %
                           (figure, picture_check.THRESHOLD))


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
        started = time.time()
        try:
            image, view = render_picture(driver, app, size)
            print("Opened %s and streamed it in %.1f s" % (project_path, time.time() - started))
            check_picture(image, core, project_path, view, size)
        except RuntimeError as error:
            fail(str(error))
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
